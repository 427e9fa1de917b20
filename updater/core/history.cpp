#include "updater/core/history.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdio>

namespace {

// A history past this size is kept as history.old.jsonl and a new one is
// begun, so that endless stress cycles never fill the disk.
constexpr ULONGLONG kHistoryLimit = 1024 * 1024;

std::string LocalApplicationData() {
    char buffer[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("LOCALAPPDATA", buffer, sizeof buffer);
    if (n > 0 && n < sizeof buffer) return std::string(buffer, n);
    if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer))) {
        return buffer;
    }
    return {};
}

// True when the file is empty or its last byte ends a line; a record that
// a crash cut short must not swallow the next one.
bool EndsWithNewline(HANDLE file) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || size.QuadPart == 0) return true;
    LARGE_INTEGER last{};
    last.QuadPart = size.QuadPart - 1;
    char byte = 0;
    DWORD read = 0;
    return !SetFilePointerEx(file, last, nullptr, FILE_BEGIN) || !ReadFile(file, &byte, 1, &read, nullptr) ||
           read != 1 || byte == '\n';
}

}  // namespace

bool AppendHistoryLine(const std::string& line) {
    const std::string base = LocalApplicationData();
    if (base.empty()) return false;
    const std::string folder = base + "\\Flashmend";
    const std::string path = folder + "\\history.jsonl";
    if (path.size() >= MAX_PATH - 16) return false;  // never a cut path
    CreateDirectoryA(folder.c_str(), nullptr);

    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) &&
        (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32 | data.nFileSizeLow) > kHistoryLimit) {
        MoveFileExA(path.c_str(), (folder + "\\history.old.jsonl").c_str(), MOVEFILE_REPLACE_EXISTING);
    }

    // Appending access: every write goes to the end of the file, whoever
    // else appends at the same time.
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA | FILE_READ_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const std::string whole = EndsWithNewline(file) ? line : "\n" + line;
    DWORD written = 0;
    const bool ok = WriteFile(file, whole.data(), static_cast<DWORD>(whole.size()), &written, nullptr) &&
                    written == whole.size();
    CloseHandle(file);
    return ok;
}

std::string HistoryTimestamp() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u.%03u", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond, t.wMilliseconds);
    return text;
}
