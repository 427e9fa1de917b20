// A device library of someone else's, behind the session recorder: a
// healthy device that needs all three images, built in four ways by
// FIELD_FAULT: 1 the process crashes inside UpdateRadio after two progress
// values, 2 UpdateWhatImage never returns, 3 every image write sends its
// progress from a thread of the library's own; 0 none (built without a
// version resource, as some makers ship theirs).
#include <windows.h>
#include <intrin.h>

#include <cstdint>
#include <cstring>

#include "tests/common/kob_test_library.h"

namespace {

HWND window = nullptr;
UINT message = 0;

struct Progress {
    int from, to;
};

void Send(int from, int to) {
    for (int value = from; value <= to; value += 25) {
        if (window) SendMessageA(window, message, static_cast<WPARAM>(value), 0);
    }
}

DWORD WINAPI Sender(LPVOID parameter) {
    auto* p = static_cast<Progress*>(parameter);
    Send(p->from, p->to);
    return 0;
}

LONG WINAPI EndOnFault(EXCEPTION_POINTERS* fault) {
    TerminateProcess(GetCurrentProcess(), fault->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// An exception the library raises and handles itself, as some libraries do
// to leave a deep call: a handler frame of its own around it takes it, so
// nobody further out ever sees it.
constexpr DWORD kOwnException = 0xE0F1E1D0;

extern "C" EXCEPTION_DISPOSITION __cdecl OwnHandler(EXCEPTION_RECORD* exception, void*, CONTEXT*, void*) {
    if (exception->ExceptionCode == kOwnException && (exception->ExceptionFlags & 0x6) == 0) {
        return ExceptionContinueExecution;
    }
    return ExceptionContinueSearch;
}

void RaiseAndHandleOwnException() {
    struct Frame {
        Frame* next;
        void* handler;
    };
    volatile Frame frame{reinterpret_cast<Frame*>(__readfsdword(0)), reinterpret_cast<void*>(OwnHandler)};
    __writefsdword(0, static_cast<DWORD>(reinterpret_cast<uintptr_t>(&frame)));
    __asm__ __volatile__("" ::: "memory");
    RaiseException(kOwnException, 0, 0, nullptr);
    __asm__ __volatile__("" ::: "memory");
    __writefsdword(0, static_cast<DWORD>(reinterpret_cast<uintptr_t>(frame.next)));
}

int32_t Write() {
#if FIELD_FAULT == 3
    Progress all{0, 100};
    HANDLE thread = CreateThread(nullptr, 0, Sender, &all, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
#else
    Send(0, 100);
#endif
    return 0;
}

}  // namespace

// The operations this device answers; every other one of the list answers 0.
KOB_TEST_ANSWER(Initialization){static int32_t Answer(SessionRecord * record, int32_t){RaiseAndHandleOwnException();
std::memset(record, 0, sizeof *record);
std::strcpy(record->modelIds[0], "FL-9");
std::strcpy(record->customerIds[0], "FIELD");
std::strcpy(record->infoTexts[0], "9.9.9");
std::strcpy(record->cbText, "CB-FIELD");
return 0;
}
}
;
KOB_TEST_ANSWER(UpdateWhatImage){static int32_t Answer(int32_t){
#if FIELD_FAULT == 2
    for (;;) Sleep(INFINITE);
#endif
return 7;
}
}
;
KOB_TEST_ANSWER(CheckAC){static int32_t Answer(int32_t, int32_t){return 1;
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
KOB_TEST_ANSWER(UpdateRadio){static int32_t Answer(int32_t){
#if FIELD_FAULT == 1
    Send(0, 25);
// A fault of the library's own. The process ends with the fault's code
// as a crash reporter would end it, with no debugger to wait for.
SetUnhandledExceptionFilter(EndOnFault);
*static_cast<volatile int*>(nullptr) = 1;
#endif
return Write();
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
