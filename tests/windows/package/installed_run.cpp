// installed_run.exe: one unattended run of an installed Flashmend.exe, in
// its own folder, as a fleet tool would start it.
//
//   installed_run.exe PROGRAM_DIR WORK_DIR REMOTE_API_DIR
//
// Starts PROGRAM_DIR\Flashmend.exe SilentMode in its own folder, as its
// Start menu entry does (the wizard reads its files from the working
// directory), with REMOTE_API_DIR on the search path, where the system's
// remote API library would be found on a user's machine; the device
// simulator and the remote API stand-in keep their journals and logs in
// WORK_DIR, so the run writes nothing into the installed folder. Presses OK
// on the finish screen and prints "outcome: finished", "outcome: error" or
// "outcome: cancelled" from the registry. Exit status 0 when the program
// ended by itself, 1 when it showed a message box, did not reach its finish
// screen or did not end.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "robot.h"

namespace {

struct Search {
    DWORD pid;
    std::vector<HWND> found;
};

BOOL CALLBACK Collect(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<Search*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->pid && IsWindowVisible(window)) search->found.push_back(window);
    return TRUE;
}

std::vector<HWND> WindowsOf(DWORD pid) {
    Search search{pid, {}};
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: installed_run.exe PROGRAM_DIR WORK_DIR REMOTE_API_DIR\n");
        return 2;
    }
    const std::string programDir = robot::WindowsPath(argv[1]);
    const std::string workDir = robot::WindowsPath(argv[2]);
    const std::string remoteApiDir = robot::WindowsPath(argv[3]);
    const std::string exe = programDir + "\\Flashmend.exe";

    char path[32768] = "";
    GetEnvironmentVariableA("PATH", path, sizeof path);
    SetEnvironmentVariableA("PATH", (remoteApiDir + ";" + path).c_str());
    SetEnvironmentVariableA("FLASHMEND_PAUSE_SCALE", "0");
    SetEnvironmentVariableA("KOBSIM_TAG", ("installed" + std::to_string(GetCurrentProcessId())).c_str());
    SetEnvironmentVariableA("KOBSIM_NO_MESSAGEBOX", "1");
    SetEnvironmentVariableA("KOBSIM_LOG_DIR", workDir.c_str());
    SetEnvironmentVariableA("KOBSIM_JOURNAL", (workDir + "\\kob_journal.log").c_str());
    SetEnvironmentVariableA("RAPI_JOURNAL", (workDir + "\\rapi_journal.log").c_str());
    SetEnvironmentVariableA("KOBSIM_SCENARIO", nullptr);
    robot::DeleteUseKob();

    // In a job that ends it with this program, should this one be ended.
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job) SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);

    std::string commandLine = "\"" + exe + "\" SilentMode";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                        programDir.c_str(), &startup, &info)) {
        std::printf("cannot start %s (error %lu)\n", exe.c_str(), GetLastError());
        return 1;
    }
    if (job) AssignProcessToJobObject(job, info.hProcess);
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);

    // The whole run, every screen of it, within the bound of a few screens.
    HWND finish = nullptr;
    bool messageBox = false;
    std::string lastSeen;
    robot::WaitUntil(
        [&] {
            if (WaitForSingleObject(info.hProcess, 0) == WAIT_OBJECT_0) return true;
            for (HWND window : WindowsOf(info.dwProcessId)) {
                robot::Window seen(window);
                const std::string screen = seen.screen();
                if (screen == "133") finish = window;
                if (screen == "messagebox") messageBox = true;
                if (!screen.empty()) lastSeen = seen.describe();
            }
            return finish != nullptr || messageBox;
        },
        4 * robot::kTimeout);
    if (!finish) {
        DWORD code = 0;
        const bool ended = GetExitCodeProcess(info.hProcess, &code) && code != STILL_ACTIVE;
        std::printf("no finish screen; %s; last screen seen: %s\n",
                    ended ? ("the program ended with " + std::to_string(code)).c_str() : "the program still runs",
                    lastSeen.empty() ? "none" : lastSeen.c_str());
        TerminateProcess(info.hProcess, 1);
        return 1;
    }
    if (!robot::Window(finish).press(IDOK)) {
        std::printf("the finish screen's OK could not be pressed\n");
        TerminateProcess(info.hProcess, 1);
        return 1;
    }
    if (WaitForSingleObject(info.hProcess, static_cast<DWORD>(robot::kTimeout.count())) != WAIT_OBJECT_0) {
        std::printf("the program did not end after its finish screen\n");
        TerminateProcess(info.hProcess, 1);
        return 1;
    }
    CloseHandle(info.hProcess);
    const auto useKob = robot::ReadUseKob();
    std::printf("outcome: %s\n", !useKob ? "cancelled" : *useKob == 1 ? "finished" : "error");
    return 0;
}
