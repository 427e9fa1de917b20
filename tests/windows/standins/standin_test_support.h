// Helpers shared by the stand-in tests: a fresh working directory per test,
// environment set and restored, and journal reading.
#pragma once

#include <windows.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace standin_test {

inline std::string ExeDirectory() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path, n);
    return s.substr(0, s.find_last_of("\\/") + 1);
}

// A new empty directory under the temporary folder, made the current one
// for the test's lifetime.
class ScratchDirectory {
public:
    ScratchDirectory() {
        char base[MAX_PATH];
        GetTempPathA(MAX_PATH, base);
        static LONG counter = 0;
        for (;;) {
            path_ = std::string(base) + "standins_" + std::to_string(GetCurrentProcessId()) + "_" +
                    std::to_string(InterlockedIncrement(&counter));
            if (CreateDirectoryA(path_.c_str(), nullptr)) break;
        }
        path_ += "\\";
        char previous[MAX_PATH];
        GetCurrentDirectoryA(MAX_PATH, previous);
        previous_ = previous;
        SetCurrentDirectoryA(path_.c_str());
    }
    // The tests make plain files only, so one level of removal suffices.
    ~ScratchDirectory() {
        SetCurrentDirectoryA(previous_.c_str());
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((path_ + "*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    DeleteFileA((path_ + found.cFileName).c_str());
            } while (FindNextFileA(search, &found));
            FindClose(search);
        }
        RemoveDirectoryA(path_.c_str());
    }
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + name; }
    void Write(const std::string& name, const std::string& content) const {
        std::ofstream(File(name), std::ios::binary) << content;
    }

private:
    std::string path_;
    std::string previous_;
};

class EnvironmentVariable {
public:
    EnvironmentVariable(std::string name, const char* value) : name_(std::move(name)) {
        char buffer[4096];
        DWORD n = GetEnvironmentVariableA(name_.c_str(), buffer, sizeof buffer);
        had_ = n > 0 && n < sizeof buffer;
        if (had_) old_.assign(buffer, n);
        SetEnvironmentVariableA(name_.c_str(), value);
    }
    ~EnvironmentVariable() { SetEnvironmentVariableA(name_.c_str(), had_ ? old_.c_str() : nullptr); }

private:
    std::string name_;
    std::string old_;
    bool had_ = false;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(text);
    while (std::getline(in, field, separator)) out.push_back(field);
    if (!text.empty() && text.back() == separator) out.push_back("");
    return out;
}

// Complete lines only (ending in CR LF), each split at its tabs.
inline std::vector<std::vector<std::string>> JournalLines(const std::string& path) {
    std::string text = ReadFile(path);
    std::vector<std::vector<std::string>> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(Split(text.substr(start, end - start), '\t'));
    }
    return lines;
}

// Runs a message loop on this thread until done() holds or the timeout
// passes, so windows of this thread answer messages sent from others.
inline bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 20000, HANDLE wakeUp = nullptr) {
    ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (!done()) {
        ULONGLONG now = GetTickCount64();
        if (now >= deadline) return false;
        DWORD count = wakeUp ? 1 : 0;
        MsgWaitForMultipleObjects(count, wakeUp ? &wakeUp : nullptr, FALSE,
                                  static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 50)), QS_ALLINPUT);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    return true;
}

}  // namespace standin_test
