// What the update-path tests share: the texts UI.dll gives, the journal as a
// list of calls, and a bare run for working directories the robot's
// package copy cannot make.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "contracts/ui_library.h"
#include "robot.h"

namespace path {

// The table as UI.dll fills it for the program (boundary: every slot full).
TextTable LoadTexts(bool boundary = false);
std::string Slot(const char* slot, size_t size);
#define SLOT(table, name) ::path::Slot((table).name, sizeof((table).name))

// " -  R:<program>  D:<KOB.dll>  U:<UI.dll>  P:<platform>" for the package.
std::string TitleSuffix(const std::string& platform);

// Operations with a "begin" line, in journal order, and the thread of each.
struct Call {
    std::string operation;
    std::string thread;
    size_t line;     // index of the begin line
    size_t endLine;  // index of the end line; 0 when the call has not ended
};
std::vector<Call> Calls(const robot::Program& program);
std::vector<std::string> Operations(const std::vector<Call>& calls);
int Count(const std::vector<Call>& calls, const std::string& operation);

// Waits for a screen while noting every screen seen on the way.
std::optional<robot::Window> WaitScreenNoting(const robot::Program& program, const std::string& name,
                                              std::vector<std::string>& seen, robot::Ms timeout = robot::kTimeout);

// Saves the window's area as <workDir>\<name>.bmp for a look by eye.
void Snapshot(const robot::Program& program, const robot::Window& window, const std::string& name);

// A run in a working directory made here: files copied from the package
// under the names given (a name may differ in letter case, a file may be
// left out), files written with the given contents, then the program
// started as <exeName>.
using FileList = std::vector<std::pair<std::string, std::string>>;
class BareRun {
public:
    BareRun(const std::string& name, const FileList& copied, const FileList& written, const std::string& exeName);
    ~BareRun();
    BareRun(const BareRun&) = delete;
    BareRun& operator=(const BareRun&) = delete;

    std::vector<robot::Window> screens() const;
    std::optional<robot::Window> waitScreen(const std::string& name) const;
    bool waitExit();
    std::optional<DWORD> exitCode() const;
    const std::string& workDir() const { return workDir_; }

private:
    std::string workDir_;
    PROCESS_INFORMATION info_{};
};

}  // namespace path
