// What the recorder makes of a session: how the wizard was started, and
// the head of its recording, which says how the session was made. The
// pieces that follow it (each call when it begins and when it returns,
// each progress value) are the scenario format's own (scenario/writer.h),
// so that a recording cut off anywhere (a crash, a hang, a killed program)
// still reads, and shows the call that began and never returned. Plain C++.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "contracts/kob_library.h"
#include "scenario/scenario.h"
#include "scenario/writer.h"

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
    std::string fileName;   // the recording's own name, without ".ini"
    std::string startedAt;  // local time with its offset from UTC
    std::string library;    // the real library's path
    std::string arguments;
    std::string programVersion, uiVersion, libraryVersion;  // product versions, "" when none
    bool confRead = false;
    std::string conf;  // the first 120 bytes of .\KOB.conf, as the program reads them
};
// The platform text the program takes from KOB.conf: the 6 bytes after
// "[PLATFORM]=", ending earlier only at a zero byte; "0" without the file.
std::string PlatformText(const Head& head);
std::string HeadText(const Head& head);

}  // namespace kobrec
