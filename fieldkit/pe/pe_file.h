// What a Windows program or library says of itself in its file, read from
// the bytes alone: nothing of it is loaded or run. Plain C++, so it reads
// the same natively and under Wine. Every table is bounds-checked: a file
// whose headers or tables point outside it is refused with the reason, never
// read past.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pe {

inline constexpr uint16_t kMachineI386 = 0x014C;
inline constexpr uint16_t kMachineAmd64 = 0x8664;

// The functions one library of the import table supplies. An import by
// ordinal is "#N".
struct Import {
    std::string library;
    std::vector<std::string> names;
};

struct Export {
    std::string name;
    std::string forwardedTo;  // "LIBRARY.NAME" for a forwarded export, else ""
};

struct File {
    uint16_t machine = 0;
    bool dll = false;   // the file header's DLL characteristic
    bool pe32 = false;  // a 32-bit optional header (PE32, not PE32+)
    std::vector<Export> exports;
    std::vector<Import> imports;  // the load-time imports, in table order
    bool hasVersion = false;      // a version resource with its fixed part
    uint16_t productVersion[4] = {};
    uint16_t fileVersion[4] = {};

    bool Exports(const std::string& name) const;
    // The names imported from `library` (letter case ignored), in order.
    std::vector<std::string> ImportsFrom(const std::string& library) const;
};

// False, with the reason in `error`, when the bytes are not a PE image or
// one of its tables cannot be read.
bool Parse(const std::string& bytes, File& out, std::string& error);
bool ReadFile(const std::string& path, File& out, std::string& error);

// "the i386 (32-bit x86)", "the x64 (64-bit)", "machine 0x01C4".
std::string MachineName(uint16_t machine);

}  // namespace pe
