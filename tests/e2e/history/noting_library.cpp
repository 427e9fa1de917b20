// A healthy device library that tells the program's run record of two
// problems through the program's export: one while it is being loaded
// (before the program's own start-up has run) and one from a thread of its
// own during Initialization, as the session recorder does when its capture
// cannot be written.
#include <windows.h>

#include <cstdint>

#include "tests/common/kob_test_library.h"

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

// The operations this device answers; every other one of the list answers 0.
KOB_TEST_ANSWER(Initialization){static int32_t Answer(SessionRecord*, int32_t){
    HANDLE thread = CreateThread(nullptr, 0, TellFromOwnThread, nullptr, 0, nullptr);
if (thread != nullptr) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}
return 0;
}
}
;
KOB_TEST_ANSWER(CheckAC){static int32_t Answer(int32_t, int32_t){return 1;
}
}
;
KOB_TEST_EXPORTS
