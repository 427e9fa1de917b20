/*
 * Turns what a run leaves behind into values a test can compare: file versions become a title
 * suffix, journal lines become calls, and visible windows become screen names. The journal and
 * noting helpers work on a robot::Program, whereas BareRun builds its own directory, starts the
 * executable there and finds its windows by process id. Calls reads the journal once, and
 * Operations and Count then work on that copy. The screen waits poll through robot::WaitUntil and
 * return an empty optional if the screen did not come.
 */
#include "e2e_support.h"
#include "path_support.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace path {

namespace {

std::string PackageFile(const std::string& name) { return robot::PackageDir() + "\\" + name; }

// The product version as the title shows it, read here independently of
// the program: the four parts back to back.
std::string ProductVersion(const std::string& file) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(file.c_str(), &ignored);
    // A file that is absent or has no version resource gives an empty string, so the title suffix
    // then shows nothing after that file's letter.
    if (size == 0) return "";
    std::vector<char> data(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The query for the root block sets fixed to point into data, so data must stay alive until
    // the parts have been read.
    if (!GetFileVersionInfoA(file.c_str(), 0, size, data.data()) ||
        !VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length) || !fixed) {
        return "";
    }
    return std::to_string(HIWORD(fixed->dwProductVersionMS)) + std::to_string(LOWORD(fixed->dwProductVersionMS)) +
           std::to_string(HIWORD(fixed->dwProductVersionLS)) + std::to_string(LOWORD(fixed->dwProductVersionLS));
}

// Carries two values through the single LPARAM of EnumWindows. The list is borrowed from the
// caller and must outlive the enumeration.
struct Enumeration {
    DWORD pid;
    std::vector<robot::Window>* found;
};

BOOL CALLBACK CollectVisible(HWND window, LPARAM context) {
    auto* enumeration = reinterpret_cast<Enumeration*>(context);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == enumeration->pid && IsWindowVisible(window)) enumeration->found->emplace_back(window);
    // TRUE keeps the enumeration going; FALSE would end it at this window.
    return TRUE;
}

}  // namespace

TextTable LoadTexts(bool boundary) { return e2e::PackageTexts(boundary ? "boundary" : nullptr); }

// strnlen stops at size, so a field filled to its last byte without a terminator is not read past
// its end.
std::string Slot(const char* slot, size_t size) { return std::string(slot, strnlen(slot, size)); }

std::string TitleSuffix(const std::string& platform) {
    return " -  R:" + ProductVersion(PackageFile("Flashmend.exe")) + "  D:" + ProductVersion(PackageFile("KOB.dll")) +
           "  U:" + ProductVersion(PackageFile("UI.dll")) + "  P:" + platform;
}

std::vector<Call> Calls(const robot::Program& program) {
    std::vector<Call> calls;
    const auto lines = program.journalLines();
    for (size_t i = 0; i < lines.size(); ++i) {
        // Short lines are skipped, which keeps the read of fields[5] in bounds, but they still
        // count in the line indexes.
        const auto& fields = lines[i];
        if (fields.size() < 6) continue;
        if (fields[1] == "begin") {
            calls.push_back({fields[2], fields[5], i, 0});
        } else if (fields[1] == "end") {
            for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
                if (it->operation == fields[2] && it->endLine == 0 && it->thread == fields[5]) {
                    it->endLine = i;
                    break;
                }
            }
        }
    }
    return calls;
}

std::vector<std::string> Operations(const std::vector<Call>& calls) {
    std::vector<std::string> operations;
    for (const Call& call : calls) operations.push_back(call.operation);
    return operations;
}

int Count(const std::vector<Call>& calls, const std::string& operation) {
    int count = 0;
    for (const Call& call : calls) count += call.operation == operation ? 1 : 0;
    return count;
}

std::optional<robot::Window> WaitScreenNoting(const robot::Program& program, const std::string& name,
                                              std::vector<std::string>& seen, robot::Ms timeout) {
    std::optional<robot::Window> found;
    robot::WaitUntil(
        [&] {
            for (const robot::Window& window : program.screens()) {
                const std::string screen = window.screen();
                if (screen.empty()) continue;  // still being built
                // Only a repeat of the last entry is dropped, so a screen that comes back later is
                // noted again. The list is not cleared, which lets several waits in a row share
                // one.
                if (seen.empty() || seen.back() != screen) seen.push_back(screen);
                if (screen == name) {
                    found = window;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

void Snapshot(const robot::Program& program, const robot::Window& window, const std::string& name) {
    window.settle();
    RECT area = window.rect();
    robot::SaveScreenshot(program.workDir() + "\\" + name + ".bmp", &area);
}

BareRun::BareRun(const std::string& name, const FileList& copied, const FileList& written, const std::string& exeName) {
    std::error_code error;
    fs::path dir = fs::path(robot::WorkRoot()) / name;
    // The error_code overloads do not throw; a directory that could not be made shows up at the
    // first write or copy below.
    fs::remove_all(dir, error);
    fs::create_directories(dir, error);
    workDir_ = dir.string();
    for (const auto& [file, content] : written) {
        std::ofstream out(workDir_ + "\\" + file, std::ios::binary);
        out << content;
        if (!out) throw std::runtime_error("cannot write " + file + " into " + workDir_);
    }
    for (const auto& [from, to] : copied) {
        const std::string target = workDir_ + "\\" + to;
        if (!CopyFileA(PackageFile(from).c_str(), target.c_str(), FALSE)) {
            throw std::runtime_error("cannot copy " + from + " into " + workDir_);
        }
    }
    // Set in the test process before the start, because the null environment argument below makes
    // the child inherit it.
    SetEnvironmentVariableA("FLASHMEND_PAUSE_SCALE", "0");
    const std::string exe = workDir_ + "\\" + exeName;
    // The quotes keep a path with spaces together as the program name.
    std::string commandLine = "\"" + exe + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, workDir_.c_str(),
                        &startup, &info_)) {
        throw std::runtime_error("cannot start " + exe);
    }
}

BareRun::~BareRun() {
    // TerminateProcess returns before the process is gone, hence the bounded wait before the
    // handles are closed.
    if (!exitCode()) {
        TerminateProcess(info_.hProcess, 1);
        WaitForSingleObject(info_.hProcess, 5000);
    }
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
}

std::vector<robot::Window> BareRun::screens() const {
    std::vector<robot::Window> found;
    Enumeration enumeration{info_.dwProcessId, &found};
    EnumWindows(CollectVisible, reinterpret_cast<LPARAM>(&enumeration));
    std::vector<robot::Window> named;
    for (const robot::Window& window : found) {
        if (!window.screen().empty()) named.push_back(window);
    }
    return named;
}

std::optional<robot::Window> BareRun::waitScreen(const std::string& name) const {
    std::optional<robot::Window> found;
    robot::WaitUntil([&] {
        for (const robot::Window& window : screens()) {
            if (window.screen() == name) {
                found = window;
                return true;
            }
        }
        return false;
    });
    return found;
}

bool BareRun::waitExit() {
    return WaitForSingleObject(info_.hProcess, static_cast<DWORD>(robot::kTimeout.count())) == WAIT_OBJECT_0;
}

std::optional<DWORD> BareRun::exitCode() const {
    DWORD code = 0;
    // Empty means still running or not readable; the destructor terminates the process in both
    // cases.
    if (!GetExitCodeProcess(info_.hProcess, &code) || code == STILL_ACTIVE) return std::nullopt;
    return code;
}

}  // namespace path
