// Appends the command line it was started with to wordpad_calls.log in its
// working directory, one line per start, and ends.
#include <windows.h>

#include <string>

int main() {
    std::string line = GetCommandLineA();
    line += "\r\n";
    HANDLE log = CreateFileA("wordpad_calls.log", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    WriteFile(log, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(log);
    return 0;
}
