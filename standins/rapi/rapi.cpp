// rapi.dll stand-in: the two remote API calls, answered from the
// environment and journaled for the tests.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "contracts/rapi_library.h"

namespace {

CRITICAL_SECTION journalLock;
LONG sequence = 0;

std::string Environment(const char* name) {
    char buffer[MAX_PATH * 2];
    DWORD n = GetEnvironmentVariableA(name, buffer, sizeof buffer);
    if (n == 0 || n >= sizeof buffer) return {};
    return std::string(buffer, n);
}

// RAPI_INIT_RESULT: decimal or 0x hexadecimal, as a 32-bit pattern so
// HRESULTs such as 0x80004005 can be given. Anything unreadable gives 0.
int32_t ScriptedInitResult() {
    std::string text = Environment("RAPI_INIT_RESULT");
    if (text.empty()) return 0;
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 0);
    if (end == text.c_str() || *end != '\0') return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// One line per call: sequence number, call, arguments, result, thread id.
void Journal(const char* call, const std::string& arguments, int32_t result) {
    std::string path = Environment("RAPI_JOURNAL");
    if (path.empty()) path = "rapi_journal.log";
    char line[512];
    int n = std::snprintf(line, sizeof line, "%ld\t%s\t%s\t%ld\t%lu\r\n", InterlockedIncrement(&sequence), call,
                          arguments.c_str(), static_cast<long>(result), GetCurrentThreadId());
    if (n < 0) return;
    if (n >= static_cast<int>(sizeof line)) n = sizeof line - 1;
    EnterCriticalSection(&journalLock);
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, line, static_cast<DWORD>(n), &written, nullptr);
        CloseHandle(file);
    }
    LeaveCriticalSection(&journalLock);
}

}  // namespace

CONTRACT_EXPORT int32_t RAPI_CALL CeRapiInitEx(RapiInit* init) {
    int32_t result = ScriptedInitResult();
    std::string arguments = "init=null";
    if (init) {
        char text[96];
        std::snprintf(text, sizeof text, "cbSize=%lu", static_cast<unsigned long>(init->cbSize));
        arguments = text;
        // A real service hands back an event it signals later; this one
        // hands back none and states the same result it returns.
        init->heRapiInit = nullptr;
        init->hrRapiInit = result;
    }
    Journal("CeRapiInitEx", arguments, result);
    return result;
}

CONTRACT_EXPORT int32_t RAPI_CALL CeRapiUninit() {
    Journal("CeRapiUninit", "", 0);
    return 0;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        InitializeCriticalSection(&journalLock);
    }
    return TRUE;
}
