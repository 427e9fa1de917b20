/*
 * Finds the temporary directory, reads the local clock and opens a path through the shell, using
 * Win32 calls.
 */
#include "platform.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shellapi.h>

namespace kobenc {

DirectoryLookup TemporaryDirectory(char* directory, size_t capacity) {
    const DWORD length = ::GetTempPathA(static_cast<DWORD>(capacity), directory);
    if (length == 0) {
        return DirectoryLookup::missing;
    }
    // A buffer that is too small yields the size needed, terminator included; success yields the
    // length without it.
    if (length >= capacity) {
        return DirectoryLookup::tooLong;
    }
    return DirectoryLookup::found;
}

void CurrentLocalTime(LocalTime* now) {
    SYSTEMTIME time;
    ::GetLocalTime(&time);
    now->hours = time.wHour;
    now->minutes = time.wMinute;
    now->seconds = time.wSecond;
    now->milliseconds = time.wMilliseconds;
}

bool OpenWithDesktop(const char* path) {
    SHELLEXECUTEINFOA request{};
    request.cbSize = sizeof request;
    // Finishes the launch before returning, as a caller without a message loop needs.
    request.fMask = SEE_MASK_NOASYNC;
    request.lpVerb = "open";
    request.lpFile = path;
    request.nShow = SW_SHOWNORMAL;
    return ::ShellExecuteExA(&request) != FALSE;
}

}  // namespace kobenc
