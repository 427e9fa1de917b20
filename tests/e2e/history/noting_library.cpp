// A healthy device library that tells the program's run record of two
// problems through the program's export: one while it is being loaded
// (before the program's own start-up has run) and one from a thread of its
// own during Initialization, as the session recorder does when its capture
// cannot be written.
#include <windows.h>

#include <cstdint>

#include "contracts/kob_library.h"

namespace {

using NoteRunProblem = void (*)(const char*);

void Tell(const char* text) {
    auto note = reinterpret_cast<NoteRunProblem>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(nullptr), "FlashmendNoteRunProblem")));
    if (note != nullptr) note(text);
}

DWORD WINAPI TellFromOwnThread(void*) {
    // "\xC0" is a letter in both code pages the tests run under.
    Tell("told from the library's own thread: \xC0");
    return 0;
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) Tell("told while the library was loaded");
    return TRUE;
}

CONTRACT_EXPORT int32_t CONTRACT_CALL Initialization(SessionRecord*, int32_t) {
    HANDLE thread = CreateThread(nullptr, 0, TellFromOwnThread, nullptr, 0, nullptr);
    if (thread != nullptr) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    return 0;
}
CONTRACT_EXPORT int32_t CONTRACT_CALL UnInitialization(int32_t) { return 0; }
CONTRACT_EXPORT int32_t CONTRACT_CALL UpdateWhatImage(int32_t) { return 0; }
CONTRACT_EXPORT int32_t CONTRACT_CALL CheckAC(int32_t, int32_t) { return 1; }
CONTRACT_EXPORT int32_t CONTRACT_CALL IsBL(int32_t) { return 0; }
CONTRACT_EXPORT int32_t CONTRACT_CALL EnterBL(SessionRecord*, int32_t) { return 0; }
CONTRACT_EXPORT int32_t CONTRACT_CALL SendHandle(void*, uint32_t, int32_t) { return 0; }
CONTRACT_EXPORT int32_t CONTRACT_CALL UpdateRadio(int32_t) { return 0; }
CONTRACT_EXPORT int32_t CONTRACT_CALL UpdateExtended(int32_t) { return 0; }
CONTRACT_EXPORT int32_t CONTRACT_CALL UpdateCE(int32_t) { return 0; }
CONTRACT_EXPORT int32_t CONTRACT_CALL FormatExtended(int32_t) { return 0; }
CONTRACT_EXPORT int32_t CONTRACT_CALL BackCEMode(int32_t) { return 0; }
