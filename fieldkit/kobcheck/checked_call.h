// A call into the maker's library that sees what the call did to the
// caller's stack and registers. The contract's operations use the C calling
// convention: the callee leaves the arguments where the caller pushed them
// (the caller removes them) and keeps EBX, ESI, EDI and EBP. A library built
// with __stdcall removes its own arguments, so the stack pointer is higher
// after the call by four bytes an argument; the program, removing them again,
// would then run on a stack that is no longer its own.
#pragma once

#include <cstdint>

namespace kobcheck {

struct CallFrame {
    uint32_t registersBefore[4];  // EBX, ESI, EDI, EBP
    uint32_t stackAtCall;         // ESP as the call instruction ran
    uint32_t stackAfter;          // ESP when the callee had returned
    uint32_t registersAfter[4];
};

inline constexpr const char* kRegisterNames[4] = {"EBX", "ESI", "EDI", "EBP"};

// Calls `function` with `count` 32-bit arguments, pushed right to left as a
// C caller pushes them, and fills `frame`. EBP is taken to be kept (every
// compiled function keeps it); a callee that does not brings the child down,
// which is reported as a fault in that call.
extern "C" int32_t kobcheck_CheckedCall(const void* function, const uint32_t* arguments, uint32_t count,
                                        CallFrame* frame);

// The stack pointer's move over the call: 0 as the convention requires;
// 4 * count for a callee that removed its arguments itself.
inline int32_t StackShift(const CallFrame& frame) { return static_cast<int32_t>(frame.stackAfter - frame.stackAtCall); }

}  // namespace kobcheck
