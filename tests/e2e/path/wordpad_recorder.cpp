// Stands in for WordPad: appends one line per start to wordpad_calls.log in
// its working directory, and ends. The line holds, separated by tabs, the
// command line, the working directory and the show state it was given
// (STARTUPINFO's wShowWindow, or "default" when none was given).
#include <windows.h>

#include <string>

int main() {
    std::string line = GetCommandLineA();
    char directory[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, directory);
    line += "\t";
    line += directory;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    line += "\t";
    line += (startup.dwFlags & STARTF_USESHOWWINDOW) ? std::to_string(startup.wShowWindow) : "default";
    line += "\r\n";
    HANDLE log = CreateFileA("wordpad_calls.log", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    WriteFile(log, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(log);
    return 0;
}
