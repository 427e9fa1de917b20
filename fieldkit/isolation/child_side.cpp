#include "child_side.h"

#include <windows.h>
#include <psapi.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "records.h"

namespace isolation {
namespace {

HANDLE channel = INVALID_HANDLE_VALUE;
CRITICAL_SECTION writing;

// What the faulting thread leaves for the reporter: copied out of its
// exception record, so the reporter never reads the faulting thread's stack.
struct FaultNote {
    DWORD code;
    void* address;
    ULONG_PTR access;  // access violation: 0 read, 1 write, 8 execute
    ULONG_PTR target;  // access violation: the address touched
    bool accessKnown;
    bool aborted;  // abort() rather than an exception
    DWORD thread;
};
FaultNote note;
volatile LONG faulted = 0;
HANDLE faultSeen = nullptr;

bool WriteAll(const void* data, DWORD size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(channel, p, size, &written, nullptr) || written == 0) return false;
        p += written;
        size -= written;
    }
    return true;
}

void Send(RecordKind kind, const char* name, const void* bytes, size_t size) {
    if (channel == INVALID_HANDLE_VALUE) return;
    const size_t nameSize = name ? std::strlen(name) : 0;
    RecordHeader header{static_cast<uint32_t>(kind), static_cast<uint32_t>(nameSize), static_cast<uint32_t>(size)};
    EnterCriticalSection(&writing);
    WriteAll(&header, sizeof header) && WriteAll(name, static_cast<DWORD>(nameSize)) &&
        WriteAll(bytes, static_cast<DWORD>(size));
    LeaveCriticalSection(&writing);
}

const char* CodeName(DWORD code) {
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
        return "an access violation";
    case EXCEPTION_STACK_OVERFLOW:
        return "a stack overflow";
    case EXCEPTION_ILLEGAL_INSTRUCTION:
        return "an illegal instruction";
    case EXCEPTION_PRIV_INSTRUCTION:
        return "a privileged instruction";
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
        return "an integer division by zero";
    case EXCEPTION_BREAKPOINT:
        return "a breakpoint";
    case EXCEPTION_IN_PAGE_ERROR:
        return "a page that could not be read in";
    case EXCEPTION_DATATYPE_MISALIGNMENT:
        return "a misaligned access";
    case EXCEPTION_NONCONTINUABLE_EXCEPTION:
        return "a noncontinuable exception";
    case 0xE06D7363:
        return "a C++ exception that nothing caught";
    case 0xC0000374:
        return "a corrupted heap";
    case 0xC0000409:
        return "a fast-fail (a broken stack cookie or another check of its runtime)";
    default:
        return nullptr;
    }
}

// "UI.dll+0x1234", or the bare address outside any mapped file. Only calls
// that take no loader lock: the faulting thread may hold it (in DllMain).
void Where(const void* address, char* out, size_t size) {
    MEMORY_BASIC_INFORMATION region{};
    wchar_t mapped[MAX_PATH] = {};
    if (VirtualQuery(address, &region, sizeof region) == sizeof region && region.AllocationBase != nullptr &&
        GetMappedFileNameW(GetCurrentProcess(), region.AllocationBase, mapped, MAX_PATH) > 0) {
        const wchar_t* name = mapped;
        for (const wchar_t* c = mapped; *c; ++c) {
            if (*c == L'\\' || *c == L'/') name = c + 1;
        }
        char narrow[MAX_PATH] = {};
        WideCharToMultiByte(CP_ACP, 0, name, -1, narrow, sizeof narrow, nullptr, nullptr);
        std::snprintf(out, size, "%s+0x%lX", narrow,
                      static_cast<unsigned long>(static_cast<const char*>(address) -
                                                 static_cast<const char*>(region.AllocationBase)));
        return;
    }
    std::snprintf(out, size, "0x%08lX", static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(address)));
}

DWORD WINAPI Reporter(LPVOID) {
    WaitForSingleObject(faultSeen, INFINITE);
    char text[512];
    if (note.aborted) {
        std::snprintf(text, sizeof text,
                      "called abort(): a C++ exception that nothing caught, or a failed check of its own (thread %lu)",
                      note.thread);
    } else {
        char where[MAX_PATH + 32];
        Where(note.address, where, sizeof where);
        const char* name = CodeName(note.code);
        int n = std::snprintf(text, sizeof text, "raised 0x%08lX%s%s%s at %s", note.code, name ? " (" : "",
                              name ? name : "", name ? ")" : "", where);
        if (note.accessKnown && n > 0 && static_cast<size_t>(n) < sizeof text) {
            const char* how = note.access == 1 ? "writing" : note.access == 8 ? "executing" : "reading";
            std::snprintf(text + n, sizeof text - n, ", %s address 0x%08lX", how,
                          static_cast<unsigned long>(note.target));
        }
    }
    Send(RecordKind::Fault, nullptr, text, std::strlen(text));
    TerminateProcess(GetCurrentProcess(), kFaultExitCode);
    return 0;
}

// The faulting thread's part: note what happened and stop. It does as
// little as it can, since its stack may be all but gone.
[[noreturn]] void Stop(const EXCEPTION_RECORD* record, bool aborted) {
    if (InterlockedExchange(&faulted, 1) == 0) {
        note.aborted = aborted;
        note.thread = GetCurrentThreadId();
        if (record) {
            note.code = record->ExceptionCode;
            note.address = record->ExceptionAddress;
            note.accessKnown = record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2;
            if (note.accessKnown) {
                note.access = record->ExceptionInformation[0];
                note.target = record->ExceptionInformation[1];
            }
        }
        SetEvent(faultSeen);
    }
    // The reporter ends the process; should it not, this thread does.
    Sleep(10000);
    TerminateProcess(GetCurrentProcess(), kFaultExitCode);
    for (;;) Sleep(INFINITE);
}

LONG WINAPI LastLook(EXCEPTION_POINTERS* pointers) { Stop(pointers->ExceptionRecord, false); }

// Sees every exception first. A stack overflow is never recovered from, and
// the unhandled-exception filter might not get the stack it needs to run,
// so it stops here; every other exception is left to the code's own
// handlers, our filter put back first in case the code replaced it.
LONG CALLBACK FirstLook(EXCEPTION_POINTERS* pointers) {
    if (pointers->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW) Stop(pointers->ExceptionRecord, false);
    SetUnhandledExceptionFilter(LastLook);
    return EXCEPTION_CONTINUE_SEARCH;
}

void OnAbort(int) { Stop(nullptr, true); }

void SetUp() {
    InitializeCriticalSection(&writing);
    // Inherited from the parent too, so it holds from the process's start.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    // The runtime's own message box for abort() and its kin goes to stderr.
    _set_error_mode(_OUT_TO_STDERR);
    faultSeen = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (HANDLE reporter = CreateThread(nullptr, 64 * 1024, Reporter, nullptr, 0, nullptr)) CloseHandle(reporter);
    // Room for the handlers once the stack has overflowed.
    ULONG guarantee = 64 * 1024;
    SetThreadStackGuarantee(&guarantee);
    AddVectoredExceptionHandler(1, FirstLook);
    SetUnhandledExceptionFilter(LastLook);
    std::signal(SIGABRT, OnAbort);
}

}  // namespace

bool ChildSide::Open(int argc, char** argv, const char* childSwitch, int& firstArgument) {
    if (argc < 3 || std::strcmp(argv[1], childSwitch) != 0) return false;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(argv[2], &end, 16);
    if (end == argv[2] || *end != '\0') return false;
    channel = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(value));
    SetUp();
    firstArgument = 3;
    return true;
}

void ChildSide::Begin(const char* call) {
    Rearm();
    Send(RecordKind::Begin, call, nullptr, 0);
}

void ChildSide::End(const char* call) { Send(RecordKind::End, call, nullptr, 0); }

void ChildSide::Data(const char* name, const void* bytes, size_t size) { Send(RecordKind::Data, name, bytes, size); }

void ChildSide::Final() {
    Send(RecordKind::Final, nullptr, nullptr, 0);
    FlushFileBuffers(channel);
}

void ChildSide::Rearm() {
    SetUnhandledExceptionFilter(LastLook);
    std::signal(SIGABRT, OnAbort);
}

void* ChildSide::LoadWatched(const char* path) {
    Begin("DllMain");
    HMODULE library = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD loadError = GetLastError();
    End("DllMain");
    if (!library) {
        Data(kLoadFailed, &loadError, sizeof loadError);
        Final();
    }
    return library;
}

}  // namespace isolation
