// Not a test: runs Flashmend.exe through a long stress series (pauses scaled
// to 0) and prints, at fixed cycles, the memory the system reports for the
// program's process, so early and late cycles can be compared. Run it with
// stress_memory.sh, which adds the resident size the kernel reports.
//
//   stress_memory.exe --package=DIR --work=DIR [--cycles=N]
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "robot.h"

namespace {

// Counts the cycles begun so far by reading only what the journal gained.
class CycleCounter {
public:
    explicit CycleCounter(std::string path) : path_(std::move(path)) {}
    // Safe to call again and again while the program runs: each call picks up where the last one
    // stopped and returns the running total. A journal that cannot be opened, such as one not
    // created yet, leaves the total as it was.
    int Count() {
        // Sharing write access lets the open succeed while another process holds the journal open
        // for writing.
        HANDLE file = CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return cycles_;
        LARGE_INTEGER at;
        at.QuadPart = offset_;
        SetFilePointerEx(file, at, nullptr, FILE_BEGIN);
        char buffer[65536];
        DWORD read = 0;
        while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) {
            offset_ += read;
            pending_.append(buffer, read);
        }
        CloseHandle(file);
        size_t end;
        // Only whole lines are judged. A line caught half written stays in pending_ until a later
        // call reads the rest, so it is neither missed nor counted twice.
        while ((end = pending_.find('\n')) != std::string::npos) {
            // The search runs over all of pending_, so comparing with end keeps a match in a later
            // line from counting for this one; npos, the largest value, fails the test too.
            if (pending_.compare(0, end, "") != 0 && pending_.find("\tbegin\tInitialization\t") < end) ++cycles_;
            pending_.erase(0, end + 1);
        }
        return cycles_;
    }

private:
    std::string path_;
    long long offset_ = 0;
    std::string pending_;
    int cycles_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    std::string package, work;
    int cycles = 500;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument.rfind("--package=", 0) == 0)
            package = argument.substr(10);
        else if (argument.rfind("--work=", 0) == 0)
            work = argument.substr(7);
        else if (argument.rfind("--cycles=", 0) == 0)
            cycles = std::stoi(argument.substr(9));
    }
    if (package.empty() || work.empty() || cycles < 20) {
        std::fprintf(stderr, "usage: %s --package=DIR --work=DIR [--cycles=N, at least 20]\n", argv[0]);
        return 2;
    }
    robot::Configure(package, work);

    robot::LaunchOptions options;
    options.name = "stress";
    options.args = "STRESSTEST " + std::to_string(cycles);
    robot::Program program(options);
    auto box = program.waitScreen("messagebox");
    if (!box || !box->press(IDOK)) {
        std::fprintf(stderr, "no stress message box\n");
        return 1;
    }
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, program.pid());

    std::vector<int> checkpoints;
    // Integer division: 500 cycles give 10, 50, 125, 250, 375, 450 and 500. With the minimum of
    // 20, 2 percent rounds to 0 and is raised to 1, giving 1, 2, 5, 10, 15, 18 and 20, still all
    // different.
    for (int percent : {2, 10, 25, 50, 75, 90, 100}) checkpoints.push_back(std::max(1, cycles * percent / 100));
    CycleCounter counter(program.workDir() + "\\kob_journal.log");
    const auto perCycle = robot::Ms(5000);
    int previous = 0;
    for (int checkpoint : checkpoints) {
        // The time allowed grows with the distance from the last checkpoint, plus one cycle to
        // spare: from 0 to 10 it is 11 times perCycle.
        if (!robot::WaitUntil([&] { return counter.Count() >= checkpoint; }, perCycle * (checkpoint - previous + 1))) {
            std::fprintf(stderr, "stuck before cycle %d (at %d)\n", checkpoint, counter.Count());
            return 1;
        }
        previous = checkpoint;
        PROCESS_MEMORY_COUNTERS memory{};
        memory.cb = sizeof memory;
        GetProcessMemoryInfo(process, &memory, sizeof memory);
        // PagefileUsage is the memory committed to the process, whether resident or not.
        std::printf("cycle %d working-set-kb %lu private-kb %lu\n", checkpoint,
                    static_cast<unsigned long>(memory.WorkingSetSize / 1024),
                    static_cast<unsigned long>(memory.PagefileUsage / 1024));
        std::fflush(stdout);
    }
    // The counter counts cycles begun, so the last one may still be running here.
    auto finish = program.waitScreen("133", robot::Ms(60000));
    if (!finish || !finish->press(IDOK) || !program.waitExit()) {
        std::fprintf(stderr, "no finish screen after the last cycle\n");
        return 1;
    }
    std::printf("completed %d cycles, exit code %lu\n", counter.Count(),
                static_cast<unsigned long>(program.exitCode().value_or(~0ul)));
    CloseHandle(process);
    return 0;
}
