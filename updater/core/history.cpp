#include "updater/core/history.h"

#include <shlobj.h>

#include <cstdio>
#include <vector>

#include "updater/core/plain/history_record.h"

namespace {

// A history that would pass this size is kept as history.old.jsonl and a
// new one is begun, so that endless stress cycles never fill the disk.
constexpr ULONGLONG kHistoryLimit = 1024 * 1024;
// What a run's first record leaves room for after it: the run's later
// records, which a rollover then never separates from it.
constexpr ULONGLONG kRunRoom = 64 * 1024;
// When history.old.jsonl cannot be replaced, the newest records of the
// history that fit in this much are kept and the older ones dropped.
constexpr ULONGLONG kKeptOnCut = kHistoryLimit / 2;

// Wide throughout, so that a profile folder of any name works whatever the
// system's code page (C:\Users\Влад on a Western system).
std::wstring LocalApplicationData() {
    std::vector<wchar_t> buffer(32768);
    DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n > 0 && n < buffer.size()) return std::wstring(buffer.data(), n);
    wchar_t folder[MAX_PATH];
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder))) {
        return folder;
    }
    return {};
}

// Past MAX_PATH only with the prefix that turns off the length limit.
std::wstring LongPath(const std::wstring& path) {
    if (path.size() < MAX_PATH - 12 || path.rfind(L"\\\\", 0) == 0) return path;
    return L"\\\\?\\" + path;
}

std::string Utf16ToUtf8(const wchar_t* text, int length) {
    if (length <= 0) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

bool PolicyValue(HKEY root, DWORD& value) {
    HKEY key;
    // The policies key is one for 32- and 64-bit programs; ask for the
    // native view anyway (ignored by 32-bit Windows).
    if (RegOpenKeyExW(root, kHistoryPolicyKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
        return false;
    }
    DWORD type = 0;
    DWORD data = 0;
    DWORD size = sizeof data;
    const bool read = RegQueryValueExW(key, kHistoryPolicyValue, nullptr, &type, reinterpret_cast<BYTE*>(&data),
                                       &size) == ERROR_SUCCESS &&
                      type == REG_DWORD && size == sizeof data;
    RegCloseKey(key);
    if (read) value = data;
    return read;
}

bool FileSize(const std::wstring& path, ULONGLONG& size) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
    size = static_cast<ULONGLONG>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    return true;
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

// The newest records of the history, at most kKeptOnCut bytes, in place of
// the whole: written beside it and moved over it, so that a failure on the
// way leaves the history as it was.
bool CutHistory(const std::wstring& path, const std::wstring& spare, ULONGLONG size) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // One byte more than is kept, to see whether the kept part begins a line.
    const ULONGLONG want = size > kKeptOnCut ? kKeptOnCut + 1 : size;
    LARGE_INTEGER from{};
    from.QuadPart = static_cast<LONGLONG>(size - want);
    std::string text(static_cast<size_t>(want), '\0');
    DWORD read = 0;
    const bool ok = SetFilePointerEx(file, from, nullptr, FILE_BEGIN) &&
                    ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
    CloseHandle(file);
    if (!ok) return false;
    text.resize(read);
    std::string_view kept = NewestWholeLines(text, static_cast<size_t>(kKeptOnCut));

    HANDLE out = CreateFileW(spare.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool wrote = WriteFile(out, kept.data(), static_cast<DWORD>(kept.size()), &written, nullptr) &&
                       written == kept.size() && FlushFileBuffers(out);
    CloseHandle(out);
    if (wrote && MoveFileExW(spare.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    DeleteFileW(spare.c_str());
    return false;
}

}  // namespace

bool HistoryEnabled() {
    static const bool enabled = [] {
        DWORD value = 0;
        if (PolicyValue(HKEY_LOCAL_MACHINE, value)) return value != 0;
        if (PolicyValue(HKEY_CURRENT_USER, value)) return value != 0;
        return false;
    }();
    return enabled;
}

bool AppendHistoryLine(const std::string& given, HistoryPlace place) {
    if (!HistoryEnabled()) return false;
    const std::wstring base = LocalApplicationData();
    if (base.empty()) return false;
    const std::wstring folder = LongPath(base + L"\\Flashmend");
    const std::wstring path = folder + L"\\history.jsonl";
    const std::wstring old = folder + L"\\history.old.jsonl";
    CreateDirectoryW(folder.c_str(), nullptr);

    std::string line = given;
    const ULONGLONG room = place == HistoryPlace::BeginsRun ? kRunRoom : 0;
    ULONGLONG size = 0;
    if (FileSize(path, size) && size + line.size() + room > kHistoryLimit) {
        const bool moved = MoveFileExW(path.c_str(), old.c_str(), MOVEFILE_REPLACE_EXISTING);
        const DWORD error = moved ? 0 : GetLastError();
        // Unless another copy moved it aside meanwhile, history.old.jsonl
        // is in the way (a folder, read-only, held open): the newest
        // records stay, and this one says the rest were dropped. A history
        // that cannot be cut either takes nothing more.
        if (!moved && FileSize(path, size) && size + line.size() + room > kHistoryLimit) {
            char why[128];
            std::snprintf(why, sizeof why,
                          "older records were dropped: history.old.jsonl could not be replaced (error %lu)", error);
            if (!CutHistory(path, folder + L"\\history.cut.tmp", size)) return false;
            line = WithHistoryCut(line, why, AnsiToUtf8);
            if (FileSize(path, size) && size + line.size() > kHistoryLimit) return false;
        }
    }

    // Appending access: every write goes to the end of the file, whoever
    // else appends at the same time.
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_READ_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const std::string whole = EndsWithNewline(file) ? line : "\n" + line;
    DWORD written = 0;
    const bool ok =
        WriteFile(file, whole.data(), static_cast<DWORD>(whole.size()), &written, nullptr) && written == whole.size();
    CloseHandle(file);
    return ok;
}

std::string AnsiToUtf8(std::string_view text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    const int wide = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
    if (wide <= 0) return {};
    std::wstring buffer(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), length, buffer.data(), wide);
    return Utf16ToUtf8(buffer.data(), wide);
}

HistoryMoment HistoryNow() {
    HistoryMoment now;
    now.ticks = GetTickCount();
    FILETIME utcFile;
    GetSystemTimeAsFileTime(&utcFile);
    SYSTEMTIME utc;
    FileTimeToSystemTime(&utcFile, &utc);
    char text[40];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", utc.wYear, utc.wMonth, utc.wDay, utc.wHour,
                  utc.wMinute, utc.wSecond, utc.wMilliseconds);
    now.utc = text;
    std::snprintf(text, sizeof text, "%04u%02u%02uT%02u%02u%02u%03uZ", utc.wYear, utc.wMonth, utc.wDay, utc.wHour,
                  utc.wMinute, utc.wSecond, utc.wMilliseconds);
    now.compact = text;

    // The offset at this moment, daylight saving time included.
    SYSTEMTIME local;
    FILETIME localFile;
    int32_t minutes = 0;
    if (SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) && SystemTimeToFileTime(&local, &localFile)) {
        const auto count = [](const FILETIME& f) {
            return static_cast<LONGLONG>(static_cast<ULONGLONG>(f.dwHighDateTime) << 32 | f.dwLowDateTime);
        };
        // In 100 ns units, rounded to whole minutes.
        const LONGLONG difference = count(localFile) - count(utcFile);
        const LONGLONG half = difference >= 0 ? 300000000 : -300000000;
        minutes = static_cast<int32_t>((difference + half) / 600000000);
    }
    now.utcOffset = FormatUtcOffset(minutes);
    return now;
}

std::string MachineName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &size)) return {};
    return Utf16ToUtf8(name, static_cast<int>(size));
}
