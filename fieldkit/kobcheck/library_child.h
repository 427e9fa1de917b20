// kobcheck's child process: the one that loads the maker's KOB.dll and calls
// it (fieldkit/isolation). Everything it sees goes back to the parent as a
// record; the judging is done by the parent, which runs none of the
// library's code.
#pragma once

#include <cstdint>

#include "fieldkit/isolation/child_side.h"

namespace kobcheck {

inline constexpr char kChildSwitch[] = "--library-child";
inline constexpr char kWriteArgument[] = "--write";

// The child's records, by name.
using isolation::kLoadFailed;                    // the DWORD LoadLibrary's error was
inline constexpr char kMissing[] = "missing";    // an operation GetProcAddress did not find, as text
inline constexpr char kBegun[] = "begun";        // uint32_t: the operation about to be called
inline constexpr char kCall[] = "call";          // CallSeen, once the call returned
inline constexpr char kRecord[] = "record";      // RecordSeen, after Initialization
inline constexpr char kProgress[] = "progress";  // ProgressSeen, as each message arrives
inline constexpr char kStopped[] = "stopped";    // why the write sequence ended early, as text

// Which of the child's threads made a call.
enum class Caller : uint32_t { Main = 0, Second = 1, Worker = 2 };

struct CallSeen {
    uint32_t operation;  // kobsim::Operation
    int32_t result;
    uint32_t durationMs;
    int32_t stackShift;         // ESP after the call less ESP at it
    uint32_t changedRegisters;  // bit i: kRegisterNames[i] not kept
    uint32_t caller;            // Caller
    uint32_t overlapped;        // 1: made while another call was running
};

// 608 bytes of the record as Initialization left them, and what it did to
// the bytes after them.
inline constexpr uint32_t kGuardBytes = 256;
inline constexpr unsigned char kGuard = 0xA5;
struct RecordSeen {
    unsigned char bytes[608];
    uint32_t guardBytesChanged;  // how many of the kGuardBytes after the record
    uint32_t lastChanged;        // the offset past the record's end of the last one changed
};

// Who sent a progress message: the thread that called the write, another
// thread, or one that the watch on the library's SendMessage and
// PostMessage did not see (a send by another route).
enum class Sender : uint32_t { Caller = 0, Other = 1, Unseen = 2 };

struct ProgressSeen {
    uint32_t operation;
    uint32_t index;        // 1 for the call's first message
    uint32_t value;        // wParam as it came
    uint32_t atMs;         // after the call began
    uint32_t sender;       // Sender
    uint32_t posted;       // 1: it came through the message queue, not sent
    uint32_t afterReturn;  // 1: it came after the write had returned
    uint32_t window;       // 1: to the window given to SendHandle
};

int RunLibraryChild(const char* path, bool write);

}  // namespace kobcheck
