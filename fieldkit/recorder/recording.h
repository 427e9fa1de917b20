// What the session recorder saw, and its text in the device simulator's
// scenario format. Plain C++: the recorder fills it call by call and writes
// the text out whole after every call.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "contracts/kob_library.h"
#include "scenario.h"

namespace kobrec {

using kobsim::kOperationCount;
using kobsim::Operation;

struct ProgressValue {
    int32_t value;      // as the program's window received it (wParam)
    uint32_t atMs;      // milliseconds after its image write began
};

struct Recording {
    std::string library;  // the real library's path
    std::string libraryVersion;
    std::string startedAt;  // local time of the first call
    uint32_t calls = 0;     // calls begun
    // Keyed by the operation's 1-based call number; a call is in results
    // and durationsMs only once it has returned.
    std::array<std::map<uint32_t, int32_t>, kOperationCount> results;
    std::array<std::map<uint32_t, uint32_t>, kOperationCount> durationsMs;
    std::array<std::map<uint32_t, std::vector<ProgressValue>>, kOperationCount> progress;
    std::array<std::map<uint32_t, SessionRecord>, kOperationCount> records;  // Initialization, EnterBL
    std::vector<std::string> notes;  // written as comments
};

// One record field as a scenario line: "key = text", "key.fill = text" for a
// field full to its last byte with no terminator, "key.hex = 41 42 ..." for
// bytes that a line cannot hold. Bytes after a terminator are not kept: no
// reader of the field ever sees them.
std::string FieldLine(const std::string& key, const char* field, size_t width);

// The scenario text: what the simulator needs to answer every recorded call
// as the real library did.
std::string FormatRecording(const Recording& recording);

}  // namespace kobrec
