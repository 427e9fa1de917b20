/*
 * Turns settings, paths, system errors and journal entries into strings through the Windows ANSI
 * calls. A failed lookup gives a usable fallback instead of an error: an empty value, the path as
 * given, or the bare error number.
 */
#include "standin_text.h"

#include <windows.h>

#include <cstdio>
#include <sstream>

namespace standin {

std::string Environment(const char* name) {
    // The first call returns the size with the terminator, the second the length without it. A
    // second result of needed or more means the value grew in between, and the buffer is then not
    // used.
    DWORD needed = GetEnvironmentVariableA(name, nullptr, 0);
    if (needed == 0) return {};
    std::string value(needed, '\0');
    DWORD n = GetEnvironmentVariableA(name, value.data(), needed);
    if (n == 0 || n >= needed) return {};
    value.resize(n);
    return value;
}

std::string SystemErrorText(unsigned long error) {
    char* text = nullptr;
    // With ALLOCATE_BUFFER the system stores its own buffer's address in text, hence the cast and
    // the LocalFree; on failure text stays null.
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string out = "error " + std::to_string(error);
    if (text) {
        std::string message = text;
        LocalFree(text);
        while (!message.empty() &&
               (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' || message.back() == '.')) {
            message.pop_back();
        }
        if (!message.empty()) out += ": " + message;
    }
    return out;
}

std::string FullPath(const std::string& path) {
    DWORD size = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return path;
    std::string full(size, '\0');
    DWORD n = GetFullPathNameA(path.c_str(), size, full.data(), nullptr);
    // Same size rule as in Environment.
    if (n == 0 || n >= size) return path;
    full.resize(n);
    return full;
}

std::string OneLine(std::string text) {
    for (char& c : text) {
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    }
    return text;
}

std::string Pointer(const void* p) {
    if (!p) return "null";
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "0x%08lX", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)));
    return buffer;
}

std::string Device(int32_t deviceIndex) { return "deviceIndex=" + std::to_string(deviceIndex); }

std::string JournalLine(uint32_t call, const char* event, const std::string& operation, const std::string& arguments,
                        const std::string& result, unsigned long long milliseconds) {
    std::ostringstream line;
    // Six tabs part seven fields; event and operation are written as given, so they must hold no
    // tab or line break. The thread id is that of the thread calling this function.
    line << call << '\t' << event << '\t' << operation << '\t' << OneLine(arguments) << '\t' << OneLine(result) << '\t'
         << GetCurrentThreadId() << '\t' << milliseconds << "\r\n";
    return line.str();
}

}  // namespace standin
