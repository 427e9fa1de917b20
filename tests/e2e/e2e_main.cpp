// The main of every end-to-end test program:
//   <test>.exe [gtest flags] --package=DIR --work=DIR
// DIR may be a Unix path; FLASHMEND_PACKAGE and FLASHMEND_E2E_WORK stand in
// for missing arguments.
#include <gtest/gtest.h>

#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "robot.h"

namespace {

BOOL CALLBACK PrintWindow(HWND window, LPARAM) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    char className[128] = "", title[256] = "";
    GetClassNameA(window, className, sizeof className);
    GetWindowTextA(window, title, sizeof title);
    std::fprintf(stderr, "  window %p of process %lu: class \"%s\", title \"%s\"%s\n", static_cast<void*>(window),
                 static_cast<unsigned long>(pid), className, title, IsWindowVisible(window) ? ", visible" : "");
    return TRUE;
}

void PrintDesktop() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        std::fprintf(stderr, "  process %lu: %s\n", static_cast<unsigned long>(entry.th32ProcessID), entry.szExeFile);
    }
    CloseHandle(snapshot);
    EnumWindows(PrintWindow, 0);
}

// When one test has run for FLASHMEND_E2E_WATCHDOG seconds (default 200,
// short of ctest's time-out of 240), prints its name, the desktop's
// processes and its top-level windows: a run that ctest ends at its
// time-out still says where it stood. It only looks; the test goes on.
class Watchdog : public ::testing::EmptyTestEventListener {
public:
    explicit Watchdog(DWORD limitMs) : limitMs_(limitMs), changed_(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {
        std::thread([this] { Watch(); }).detach();
    }

private:
    void OnTestStart(const ::testing::TestInfo& info) override {
        Set(std::string(info.test_suite_name()) + "." + info.name());
    }
    void OnTestEnd(const ::testing::TestInfo&) override { Set(""); }

    void Set(const std::string& name) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            current_ = name;
            ++generation_;
        }
        SetEvent(changed_);
    }

    void Watch() {
        for (;;) {
            unsigned generation;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                generation = generation_;
            }
            if (WaitForSingleObject(changed_, limitMs_) != WAIT_TIMEOUT) continue;
            std::string name;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (generation != generation_ || current_.empty()) continue;
                name = current_;
            }
            std::fprintf(stderr, "watchdog: %s has run for %lu s; on the desktop:\n", name.c_str(),
                         static_cast<unsigned long>(limitMs_ / 1000));
            PrintDesktop();
            std::fflush(stderr);
            WaitForSingleObject(changed_, INFINITE);  // once per test
        }
    }

    const DWORD limitMs_;
    const HANDLE changed_;
    std::mutex mutex_;
    std::string current_;
    unsigned generation_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const char* fromEnv = std::getenv("FLASHMEND_PACKAGE");
    std::string package = fromEnv ? fromEnv : "";
    fromEnv = std::getenv("FLASHMEND_E2E_WORK");
    std::string work = fromEnv ? fromEnv : "";
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument.rfind("--package=", 0) == 0)
            package = argument.substr(10);
        else if (argument.rfind("--work=", 0) == 0)
            work = argument.substr(7);
    }
    if (package.empty() || work.empty()) {
        std::fprintf(stderr, "usage: %s [gtest flags] --package=DIR --work=DIR\n", argv[0]);
        return 2;
    }
    robot::Configure(package, work);
    const char* limit = std::getenv("FLASHMEND_E2E_WATCHDOG");
    const long seconds = limit && *limit ? std::strtol(limit, nullptr, 10) : 200;
    if (seconds > 0) {
        ::testing::UnitTest::GetInstance()->listeners().Append(new Watchdog(static_cast<DWORD>(seconds * 1000)));
    }
    return RUN_ALL_TESTS();
}
