// The text of a recording: the scenario format of the device simulator,
// written a piece at a time as the session goes on. Its head says how the
// session was made; then each call adds one piece when it begins and one
// when it returns, and each progress value one of its own, so that a
// recording cut off anywhere (a crash, a hang, a killed program) still
// reads, and shows the call that began and never returned. Plain C++.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "contracts/kob_library.h"
#include "scenario/scenario.h"

namespace kobrec {

using kobsim::Operation;

// How the wizard was started, as its command line says (read the way the
// program reads it).
struct Mode {
    bool silent = false;
    bool stressTest = false;
    int stressCount = 0;
    bool defaultError = false;
    std::string defaultErrorText;  // as the program shows it, in capitals
    std::string Text() const;      // "interactive", "silent", "stress test", "default error", joined by ", "
};
// The argument text of a whole command line: what follows the program's
// name and the blanks after it.
std::string ArgumentText(const std::string& commandLine);
Mode ModeOf(const std::string& arguments);

struct Head {
    std::string fileName;  // the recording's own name, without ".ini"
    std::string startedAt;  // local time with its offset from UTC
    std::string library;   // the real library's path
    std::string arguments;
    std::string programVersion, uiVersion, libraryVersion;  // product versions, "" when none
    bool confRead = false;
    std::string conf;  // the first 120 bytes of .\KOB.conf, as the program reads them
};
// The platform text the program takes from KOB.conf: the 6 bytes after
// "[PLATFORM]=", ending earlier only at a zero byte; "0" without the file.
std::string PlatformText(const Head& head);
std::string HeadText(const Head& head);

// One field as a scenario line: "key = text", "key.fill = text" for a field
// full to its last byte with no terminator, "key.hex = 41 42 ..." for bytes
// that a line cannot hold. Bytes after a terminator are not kept: no
// reader of the field ever sees them.
std::string FieldLine(const std::string& key, const char* field, size_t width);

// The pieces, each written with one write.
std::string BegunText(Operation op, uint32_t callNumber, uint32_t sessionCall);
std::string ReturnedText(Operation op, uint32_t callNumber, int32_t result, uint32_t durationMs,
                         const SessionRecord* record);
std::string SentText(Operation op, uint32_t callNumber, uint32_t index, int32_t value, uint32_t atMs,
                     bool fromCaller);
std::string NoteText(const std::string& note);  // a comment line

}  // namespace kobrec
