// A UI.dll that fails in one way, chosen when it is built: FAULTY_UI_CASE
// names one row of the table in CMakeLists.txt. Apart from its fault it
// fills a short title and nothing else, which the check would report as
// problems (exit 1), never as the unusable library (exit 2) it is. A write
// just past the table is a problem of its own (exit 1).
#include <windows.h>

#include <cstring>
#include <stdexcept>

#define CONTRACT_BUILDING_LIBRARY
#include "contracts/ui_library.h"

#define FAULT_NONE 0
#define FAULT_DLLMAIN_HANGS 1
#define FAULT_WRITES_NULL 2
#define FAULT_THROWS 3
#define FAULT_OVERFLOWS_STACK 4
#define FAULT_WRITES_PAST_TABLE 5
#define FAULT_EXITS 6
#define FAULT_DLLMAIN_WRITES_NULL 7
#define FAULT_REPLACES_FILTER 8
#define FAULT_LEAVES_PROCESS 9
#define FAULT_WRITES_JUST_PAST 10

namespace {

// Deep enough to pass any stack; the volatile frame keeps the compiler from
// turning the recursion into a loop.
__attribute__((noinline)) int Descend(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    return Descend(depth + 1) + frame[0];
}

HINSTANCE self = nullptr;

[[maybe_unused]] LONG WINAPI PassOn(EXCEPTION_POINTERS*) { return EXCEPTION_CONTINUE_SEARCH; }

// A process of its own that lives on, holding every handle it inherited.
[[maybe_unused]] void LeaveProcess() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(self, path, MAX_PATH);
    char line[MAX_PATH + 64];
    wsprintfA(line, "rundll32.exe \"%s\",Hold", path);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (CreateProcessA(nullptr, line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started)) {
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
    }
}

}  // namespace

// What the process LeaveProcess starts runs: nothing, for ever.
extern "C" __declspec(dllexport) void CALLBACK Hold(HWND, HINSTANCE, LPSTR, int) { Sleep(INFINITE); }

CONTRACT_EXPORT int32_t CONTRACT_CALL GetString(TextTable* table) {
#if FAULTY_UI_CASE == FAULT_WRITES_NULL
    *static_cast<volatile int*>(nullptr) = 1;
#elif FAULTY_UI_CASE == FAULT_THROWS
    throw std::runtime_error("the texts are not ready");
#elif FAULTY_UI_CASE == FAULT_OVERFLOWS_STACK
    return Descend(0);
#elif FAULTY_UI_CASE == FAULT_WRITES_PAST_TABLE
    std::memset(static_cast<void*>(table), 'x', sizeof *table + 64 * 1024);
#elif FAULTY_UI_CASE == FAULT_WRITES_JUST_PAST
    std::memset(reinterpret_cast<char*>(table) + sizeof *table, 'x', 16);
#elif FAULTY_UI_CASE == FAULT_EXITS
    ExitProcess(0);
#elif FAULTY_UI_CASE == FAULT_REPLACES_FILTER
    SetUnhandledExceptionFilter(PassOn);
    *static_cast<volatile int*>(nullptr) = 1;
#elif FAULTY_UI_CASE == FAULT_LEAVES_PROCESS
    LeaveProcess();
    ExitProcess(0);
#endif
    std::strcpy(table->titleText, "Faulty");
    return 0;
}

CONTRACT_EXPORT int32_t CONTRACT_CALL GetPic(PictureSet*) { return 0; }

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    self = instance;
#if FAULTY_UI_CASE == FAULT_DLLMAIN_HANGS
    Sleep(INFINITE);
#elif FAULTY_UI_CASE == FAULT_DLLMAIN_WRITES_NULL
    *static_cast<volatile int*>(nullptr) = 1;
#endif
    return TRUE;
}
