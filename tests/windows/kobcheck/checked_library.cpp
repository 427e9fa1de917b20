// Device libraries for kobcheck's own test, one source built once per case
// with KOBCHECK_CASE set to one of the numbers below. Each is a healthy
// device, like the simulator without a scenario, but for its one fault.
#include <windows.h>

#include <cstdint>
#include <cstring>

#define CASE_HEALTHY 0
#define CASE_DLLMAIN_CRASHES 1
#define CASE_DLLMAIN_HANGS 2
#define CASE_DLLMAIN_EXITS 3
#define CASE_INIT_CRASHES 4
#define CASE_INIT_HANGS 5
#define CASE_INIT_EXITS 6
#define CASE_INIT_OVERRUNS 7  // writes 4 bytes past the record
#define CASE_STDCALL 8        // IsBL removes its own argument
#define CASE_EBX_LOST 9       // UpdateWhatImage does not keep EBX
#define CASE_POSTED 10        // progress posted, not sent
#define CASE_OTHER_THREAD 11  // progress sent from a thread of its own
#define CASE_THREAD_BOUND 12  // CheckAC faults on any thread but Initialization's

#if KOBCHECK_CASE == CASE_STDCALL
#define IsBL IsBLMadeByHand
#endif
#if KOBCHECK_CASE == CASE_EBX_LOST
#define UpdateWhatImage UpdateWhatImageMadeByHand
#endif
#include "tests/common/kob_test_library.h"

namespace {

HWND window = nullptr;
UINT message = 0;
DWORD initThread = 0;

void Crash() { *static_cast<volatile int*>(nullptr) = 1; }
void Hang() {
    for (;;) Sleep(INFINITE);
}

DWORD WINAPI SendFromOwnThread(LPVOID) {
    for (int value = 0; value <= 100; value += 50) SendMessageA(window, message, static_cast<WPARAM>(value), 0);
    return 0;
}

int32_t Write() {
    if (!window) return 0;
#if KOBCHECK_CASE == CASE_POSTED
    for (int value = 0; value <= 100; value += 50) PostMessageA(window, message, static_cast<WPARAM>(value), 0);
#elif KOBCHECK_CASE == CASE_OTHER_THREAD
    HANDLE thread = CreateThread(nullptr, 0, SendFromOwnThread, nullptr, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
#else
    for (int value = 0; value <= 100; value += 50) SendMessageA(window, message, static_cast<WPARAM>(value), 0);
#endif
    return 0;
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void*) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
#if KOBCHECK_CASE == CASE_DLLMAIN_CRASHES
    Crash();
#elif KOBCHECK_CASE == CASE_DLLMAIN_HANGS
    Hang();
#elif KOBCHECK_CASE == CASE_DLLMAIN_EXITS
    ExitProcess(0);
#endif
    return TRUE;
}

KOB_TEST_ANSWER(Initialization){static int32_t Answer(SessionRecord * record, int32_t){
#if KOBCHECK_CASE == CASE_INIT_CRASHES
    Crash();
#elif KOBCHECK_CASE == CASE_INIT_HANGS
    Hang();
#elif KOBCHECK_CASE == CASE_INIT_EXITS
    ExitProcess(0);
#endif
initThread = GetCurrentThreadId();
std::strcpy(record->modelIds[0], "CK-1");
std::strcpy(record->customerIds[0], "CHECKED");
std::strcpy(record->infoTexts[0], "1.0");
std::strcpy(record->cbText, "CB-CHECKED");
#if KOBCHECK_CASE == CASE_INIT_OVERRUNS
std::memset(reinterpret_cast<char*>(record) + sizeof *record, 'X', 4);
#endif
return 0;
}
}
;
#if KOBCHECK_CASE != CASE_EBX_LOST
KOB_TEST_ANSWER(UpdateWhatImage){static int32_t Answer(int32_t){return 7;
}
}
;
#endif
KOB_TEST_ANSWER(CheckAC){static int32_t Answer(int32_t, int32_t){
#if KOBCHECK_CASE == CASE_THREAD_BOUND
    // State kept for the thread that opened the session, as a library
    // built on thread-local storage does.
    if (GetCurrentThreadId() != initThread) Crash();
#endif
return 1;
}
}
;
KOB_TEST_ANSWER(SendHandle){
    static int32_t Answer(void* target, uint32_t number, int32_t){window = static_cast<HWND>(target);
message = number;
return 0;
}
}
;
KOB_TEST_ANSWER(UpdateRadio){static int32_t Answer(int32_t){return Write();
}
}
;
KOB_TEST_ANSWER(UpdateExtended){static int32_t Answer(int32_t){return Write();
}
}
;
KOB_TEST_ANSWER(UpdateCE){static int32_t Answer(int32_t){return Write();
}
}
;
KOB_TEST_EXPORTS

#if KOBCHECK_CASE == CASE_STDCALL
#undef IsBL
// Exported undecorated (the library links with --kill-at), as a maker's
// .def file would give it.
extern "C" __declspec(dllexport) int32_t __stdcall IsBL(int32_t) { return 0; }
#endif
#if KOBCHECK_CASE == CASE_EBX_LOST
// Answers 7 and leaves EBX changed.
asm(R"(
    .text
    .globl _UpdateWhatImage
    .def _UpdateWhatImage; .scl 2; .type 32; .endef
_UpdateWhatImage:
    movl $0x0BADF00D, %ebx
    movl $7, %eax
    ret
    .section .drectve
    .ascii " -export:UpdateWhatImage"
    .text
)");
#endif
