/*
 * Runs in the child process: loads the library, makes the program's calls on it, and sends what it
 * sees to the parent as records, leaving the judgement to the parent. RunLibraryChild sets the
 * order, and each call goes through Call, which measures it and reports its beginning and its
 * result. For image writes the main thread owns a window and handles messages while a worker makes
 * the call, and redirected imports note which thread sent each message. The clock, the lock and
 * the table of operations are shared by these parts and have to be set up before the first call.
 */
#include "library_child.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "checked_call.h"
#include "contracts/kob_library.h"
#include "fieldkit/isolation/child_side.h"
#include "fieldkit/pe/import_redirect.h"
#include "scenario/scenario.h"

namespace kobcheck {
namespace {

using isolation::ChildSide;
using kobsim::Operation;

// Indexed by the value of Operation and filled by RunLibraryChild, which makes no call unless each
// entry was found. Call therefore uses an entry without testing it for null.
FARPROC operations[kobsim::kOperationCount] = {};
// tickRate has to be set before MillisecondsSince is used, as it is the divisor there.
LARGE_INTEGER tickRate, startTime;

uint32_t MillisecondsSince(const LARGE_INTEGER& from) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // Multiplied before dividing, so that fractions of a second are not lost: 15,000 ticks at
    // 10,000,000 a second give 1.5, cut to 1 ms; dividing first would give 0.
    return static_cast<uint32_t>((now.QuadPart - from.QuadPart) * 1000 / tickRate.QuadPart);
}

// --- Calls ------------------------------------------------------------------

volatile LONG callsRunning = 0;

// Makes one call and reports it twice. The first record goes out before the library is entered, so
// the parent knows which call was running if this process dies or hangs in it. Runs on whichever
// thread calls it, and `caller` tells the parent which kind that was.
CallSeen Call(Operation op, std::vector<uint32_t> arguments, Caller caller) {
    const uint32_t index = static_cast<uint32_t>(op);
    ChildSide::Data(kBegun, &index, sizeof index);
    // Looked at on both sides of the call: a count above 1 here means another call was already
    // running, and one still above 0 after the decrement below means another is running yet.
    const bool overlapped = InterlockedIncrement(&callsRunning) > 1;
    CallFrame frame{};
    LARGE_INTEGER begun;
    QueryPerformanceCounter(&begun);
    const int32_t result = kobcheck_CheckedCall(reinterpret_cast<const void*>(operations[index]), arguments.data(),
                                                static_cast<uint32_t>(arguments.size()), &frame);
    // Read straight after the return, so the bookkeeping and the report are not counted in the
    // call's time.
    const uint32_t took = MillisecondsSince(begun);
    const bool othersRan = InterlockedDecrement(&callsRunning) > 0;
    CallSeen seen{};
    seen.operation = index;
    seen.result = result;
    seen.durationMs = took;
    seen.stackShift = StackShift(frame);
    // Sets bit r when register r differs after the call: a change in the first and third gives 1 +
    // 4 = 5.
    for (int r = 0; r < 4; ++r) {
        if (frame.registersBefore[r] != frame.registersAfter[r]) seen.changedRegisters |= 1u << r;
    }
    seen.caller = static_cast<uint32_t>(caller);
    seen.overlapped = overlapped || othersRan;
    ChildSide::Data(kCall, &seen, sizeof seen);
    return seen;
}

// A call on the main thread, bracketed for the parent's watchdog.
CallSeen Bracketed(Operation op, std::vector<uint32_t> arguments, const char* label = nullptr) {
    // A label other than an operation's name makes the parent print it as a heading. The call
    // inside is still reported under its real operation.
    const char* name = label ? label : kobsim::OperationName(op);
    ChildSide::Begin(name);
    CallSeen seen = Call(op, std::move(arguments), Caller::Main);
    ChildSide::End(name);
    return seen;
}

// Arguments are passed as 32-bit words. The cast loses nothing, because a process that loads a
// 32-bit library is itself 32-bit and so are its pointers.
uint32_t Address(const void* pointer) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)); }

// --- The record, with guard bytes and then memory no one may touch --------

class GuardedRecord {
public:
    GuardedRecord() {
        SYSTEM_INFO system;
        GetSystemInfo(&system);
        const size_t page = system.dwPageSize;
        // Rounds up to whole pages: with pages of 4096 bytes, a sum of 1 to 4096 gives one page
        // and 4097 gives two.
        const size_t used = (sizeof(SessionRecord) + kGuardBytes + page - 1) / page * page;
        // Reserves 1 MiB more than it commits. A write that runs on past the guard bytes hits that
        // part and faults at once, instead of silently damaging other memory of this process.
        base_ = static_cast<unsigned char*>(VirtualAlloc(nullptr, used + (1u << 20), MEM_RESERVE, PAGE_NOACCESS));
        if (base_ && VirtualAlloc(base_, used, MEM_COMMIT, PAGE_READWRITE)) {
            // Placed from the end backwards, so that the last guard byte is the last committed
            // byte. Short overruns show as changed guard bytes, long ones as a fault. If either
            // allocation fails, record_ stays null and RunLibraryChild gives up.
            record_ = base_ + used - kGuardBytes - sizeof(SessionRecord);
            std::memset(record_, 0, sizeof(SessionRecord));
            std::memset(record_ + sizeof(SessionRecord), kGuard, kGuardBytes);
        }
    }
    ~GuardedRecord() {
        if (base_) VirtualFree(base_, 0, MEM_RELEASE);
    }
    SessionRecord* record() const { return reinterpret_cast<SessionRecord*>(record_); }
    // Takes a copy, so the result does not change when later calls write to the record again.
    RecordSeen Seen() const {
        RecordSeen seen{};
        std::memcpy(seen.bytes, record_, sizeof seen.bytes);
        for (uint32_t i = 0; i < kGuardBytes; ++i) {
            if (record_[sizeof(SessionRecord) + i] != kGuard) {
                ++seen.guardBytesChanged;
                seen.lastChanged = i;
            }
        }
        return seen;
    }

private:
    unsigned char* base_ = nullptr;
    unsigned char* record_ = nullptr;
};

// --- Who sends the progress messages ----------------------------------------

// The library's calls of SendMessage and PostMessage go through these (its
// import table is pointed at them), so the window knows the thread of each.
using MessageFunction = LRESULT(WINAPI*)(HWND, UINT, WPARAM, LPARAM);
using PostFunction = BOOL(WINAPI*)(HWND, UINT, WPARAM, LPARAM);
// The real functions, looked up before the library's imports are redirected. The watching versions
// below pass each call on to them unchanged.
MessageFunction systemSendA = nullptr, systemSendW = nullptr;
PostFunction systemPostA = nullptr, systemPostW = nullptr;

struct Sent {
    DWORD thread;
    WPARAM value;
};
CRITICAL_SECTION sendersLock;
// Messages noted as sent but not yet matched by NoteProgress. Library threads add while the
// window's thread removes, hence the lock.
std::vector<Sent> senders;
HWND progressWindow = nullptr;

void NoteSender(HWND window, UINT message, WPARAM value) {
    // A null window is let through because a message posted to the thread has none. Other messages
    // and other windows are not recorded.
    if (message != progressMessage || (window != progressWindow && window != nullptr)) return;
    EnterCriticalSection(&sendersLock);
    senders.push_back({GetCurrentThreadId(), value});
    LeaveCriticalSection(&sendersLock);
}
LRESULT WINAPI WatchedSendA(HWND w, UINT m, WPARAM p, LPARAM l) {
    // The note has to come before the call: SendMessage returns after the window has handled the
    // message, and by then NoteProgress has already looked for the entry.
    NoteSender(w, m, p);
    return systemSendA(w, m, p, l);
}
LRESULT WINAPI WatchedSendW(HWND w, UINT m, WPARAM p, LPARAM l) {
    NoteSender(w, m, p);
    return systemSendW(w, m, p, l);
}
BOOL WINAPI WatchedPostA(HWND w, UINT m, WPARAM p, LPARAM l) {
    NoteSender(w, m, p);
    return systemPostA(w, m, p, l);
}
BOOL WINAPI WatchedPostW(HWND w, UINT m, WPARAM p, LPARAM l) {
    NoteSender(w, m, p);
    return systemPostW(w, m, p, l);
}

// Done after the library is loaded, when its import table exists, and before its operations are
// called. A message that leaves by another way has no entry in `senders` and is reported as
// unseen.
void WatchMessages(HMODULE module) {
    HMODULE user32 = GetModuleHandleA("user32.dll");
    if (!user32) return;
    auto find = [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(user32, name)); };
    systemSendA = reinterpret_cast<MessageFunction>(find("SendMessageA"));
    systemSendW = reinterpret_cast<MessageFunction>(find("SendMessageW"));
    systemPostA = reinterpret_cast<PostFunction>(find("PostMessageA"));
    systemPostW = reinterpret_cast<PostFunction>(find("PostMessageW"));
    const pe::ImportRedirect redirects[] = {
        {reinterpret_cast<void*>(systemSendA), reinterpret_cast<void*>(WatchedSendA)},
        {reinterpret_cast<void*>(systemSendW), reinterpret_cast<void*>(WatchedSendW)},
        {reinterpret_cast<void*>(systemPostA), reinterpret_cast<void*>(WatchedPostA)},
        {reinterpret_cast<void*>(systemPostW), reinterpret_cast<void*>(WatchedPostW)}};
    pe::RedirectImports(module, redirects);
}

// --- The window that SendHandle registers -----------------------------------

struct Writing {
    Operation op = Operation::UpdateRadio;
    DWORD workerThread = 0;
    LARGE_INTEGER begun{};
    uint32_t sent = 0;
    bool returned = false;
    bool dispatchingPosted = false;
};
// State of the image write in progress, reset by WriteImage for each one. One is enough because
// the writes run one after another.
Writing writing;

void NoteProgress(HWND window, WPARAM wParam, bool posted) {
    DWORD thread = 0;
    EnterCriticalSection(&sendersLock);
    // Matches by value and takes the oldest entry, which is then removed. If two threads each send
    // 50, the two messages take one entry each. Thread 0 stands for no match, as Windows gives no
    // thread that number.
    for (auto it = senders.begin(); it != senders.end(); ++it) {
        if (it->value != wParam) continue;
        thread = it->thread;
        senders.erase(it);
        break;
    }
    LeaveCriticalSection(&sendersLock);
    ProgressSeen seen{};
    seen.operation = static_cast<uint32_t>(writing.op);
    seen.index = ++writing.sent;
    seen.value = static_cast<uint32_t>(wParam);
    seen.atMs = MillisecondsSince(writing.begun);
    seen.sender = static_cast<uint32_t>(thread == 0                      ? Sender::Unseen
                                        : thread == writing.workerThread ? Sender::Caller
                                                                         : Sender::Other);
    seen.posted = posted;
    seen.afterReturn = writing.returned;
    seen.window = window == progressWindow;
    ChildSide::Data(kProgress, &seen, sizeof seen);
}

LRESULT CALLBACK ProgressProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == progressMessage) {
        // While a posted message is being dispatched, one sent from another thread can arrive as
        // well. ISMEX_SEND tells the two apart, so that the sent one is not reported as posted.
        const bool posted = writing.dispatchingPosted && (InSendMessageEx(nullptr) & ISMEX_SEND) == 0;
        NoteProgress(window, wParam, posted);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeProgressWindow() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = ProgressProcedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "kobcheck progress";
    RegisterClassA(&windowClass);
    // Not visible, and no code here shows it. It belongs to the thread that creates it, so
    // messages sent from other threads are handled when this thread looks at its queue, as
    // WriteImage does.
    return CreateWindowExA(0, windowClass.lpszClassName, "kobcheck", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                           nullptr, windowClass.hInstance, nullptr);
}

void Dispatch(MSG& message) {
    if (message.message == progressMessage && message.hwnd == nullptr) {
        // Posted to the thread rather than to the window: no window sees it.
        NoteProgress(nullptr, message.wParam, true);
        return;
    }
    // Set just around the dispatch, so that the window procedure can tell a message taken from the
    // queue from one sent directly.
    writing.dispatchingPosted = message.message == progressMessage;
    DispatchMessageA(&message);
    writing.dispatchingPosted = false;
}

struct WorkerArguments {
    Operation op;
    CallSeen seen;
};

DWORD WINAPI WriteOnWorker(LPVOID parameter) {
    auto* work = static_cast<WorkerArguments*>(parameter);
    work->seen = Call(work->op, {0}, Caller::Worker);
    return 0;
}

// An image write as a progress screen makes it: on a worker thread of its
// own, while this thread, the window's, handles what the library sends.
CallSeen WriteImage(Operation op) {
    const char* name = kobsim::OperationName(op);
    ChildSide::Begin(name);
    WorkerArguments work{op, {}};
    // Cleared before the worker exists, since the window's thread reads it for each message that
    // arrives.
    writing = Writing{};
    writing.op = op;
    QueryPerformanceCounter(&writing.begun);
    // Created suspended, so that workerThread is stored before the library runs; otherwise its
    // first message could be compared with an id not yet set.
    HANDLE worker = CreateThread(nullptr, 0, WriteOnWorker, &work, CREATE_SUSPENDED, &writing.workerThread);
    if (!worker) {
        ChildSide::End(name);
        // No call was made. The nonzero result makes WriteSequence stop, as it would after a
        // failed write.
        work.seen.result = -1;
        return work.seen;
    }
    ResumeThread(worker);
    for (;;) {
        // Waits for the worker and for messages together. Waiting for the worker alone would
        // deadlock: the library's SendMessage waits for this thread, and this thread would be
        // waiting for the library.
        const DWORD woke = MsgWaitForMultipleObjects(1, &worker, FALSE, INFINITE, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0) break;
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) Dispatch(message);
    }
    CloseHandle(worker);
    // Set before the queue is emptied, so that NoteProgress marks what is handled from here on as
    // coming after the return.
    writing.returned = true;
    // What came after the call returned: queued messages, and sends that
    // wait for this thread.
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) Dispatch(message);
    ChildSide::End(name);
    return work.seen;
}

// --- CheckAC from a second thread while IsBL runs ---------------------------

struct Overlap {
    HANDLE go;
    CallSeen seen;
};

DWORD WINAPI PollOnSecondThread(LPVOID parameter) {
    auto* overlap = static_cast<Overlap*>(parameter);
    // Holds the thread until IsBL is about to be called, so that its start-up time does not keep
    // the two calls apart.
    WaitForSingleObject(overlap->go, INFINITE);
    overlap->seen = Call(Operation::CheckAC, {0, static_cast<uint32_t>(kPowerCheckArgument)}, Caller::Second);
    return 0;
}

CallSeen IsBLWithCheckACOverlapping() {
    const char* name = "IsBL with CheckAC from a second thread at the same time";
    ChildSide::Begin(name);
    Overlap overlap{CreateEventA(nullptr, TRUE, FALSE, nullptr), {}};
    // Without an event or a thread, IsBL is still called and reported, just with no second call
    // beside it.
    HANDLE second = overlap.go ? CreateThread(nullptr, 0, PollOnSecondThread, &overlap, 0, nullptr) : nullptr;
    if (overlap.go) SetEvent(overlap.go);
    CallSeen seen = Call(Operation::IsBL, {0}, Caller::Main);
    if (second) {
        // The thread uses `overlap`, which lives on this function's stack, and the event in it, so
        // it has to end before either goes away.
        WaitForSingleObject(second, INFINITE);
        CloseHandle(second);
    }
    if (overlap.go) CloseHandle(overlap.go);
    ChildSide::End(name);
    return seen;
}

void Stopped(const std::string& why) { ChildSide::Data(kStopped, why); }

// Follows the program's decisions from the answers already collected. Each early return sends the
// reason first, and RunLibraryChild still ends the session afterwards with UnInitialization.
void WriteSequence(const CallSeen& init, const CallSeen& images, const CallSeen& power, const CallSeen& isBL,
                   SessionRecord* record) {
    if (init.result != 0) {
        Stopped("Initialization answered " + std::to_string(init.result) +
                ": the program reports that code and makes no other call but UnInitialization");
        return;
    }
    if (power.result == 0 || power.result == 2) {
        Stopped("CheckAC answered " + std::to_string(power.result) +
                ": the program waits on its power screen for good power; nothing was written");
        return;
    }
    // Any nonzero answer means that the device is already in the boot loader, and EnterBL is left
    // out.
    if (isBL.result == 0) {
        const CallSeen enter = Bracketed(Operation::EnterBL, {Address(record), 0});
        if (enter.result != 0) {
            Bracketed(Operation::BackCEMode, {0});
            Stopped("EnterBL answered " + std::to_string(enter.result) +
                    ": the program calls BackCEMode and reports that code; nothing was written");
            return;
        }
    }
    HWND window = MakeProgressWindow();
    progressWindow = window;
    // The bits count just within 1 to 7. An answer of 9 has bit 1 set but selects no image, so the
    // loop, and FormatExtended after it, are skipped while BackCEMode is still called.
    const bool any = images.result >= 1 && images.result <= 7;
    const struct {
        Operation op;
        int32_t bit;
    } stages[] = {{Operation::UpdateRadio, 1}, {Operation::UpdateExtended, 2}, {Operation::UpdateCE, 4}};
    for (const auto& stage : stages) {
        // Stages run in the order of the table: an answer of 6 is 2 + 4 and writes the extended
        // image, then the operating system.
        if (!any || !(images.result & stage.bit)) continue;
        // The window is registered again before each write, not once for the whole sequence.
        Bracketed(Operation::SendHandle, {Address(window), progressMessage, 0});
        const CallSeen written = WriteImage(stage.op);
        if (written.result != 0) {
            Stopped(std::string(kobsim::OperationName(stage.op)) + " answered " + std::to_string(written.result) +
                    ": the program starts its guided recovery; kobcheck writes no further image");
            return;
        }
    }
    if (any) Bracketed(Operation::FormatExtended, {0});
    Bracketed(Operation::BackCEMode, {0});
}

}  // namespace

int RunLibraryChild(const char* path, bool write) {
    // These three have to come first: calls divide by tickRate, and the redirected message
    // functions enter the lock.
    QueryPerformanceFrequency(&tickRate);
    QueryPerformanceCounter(&startTime);
    InitializeCriticalSection(&sendersLock);

    HMODULE library = static_cast<HMODULE>(ChildSide::LoadWatched(path));
    if (!library) return 0;
    bool complete = true;
    // Goes through the whole list even after a miss, so that the parent hears of each absent
    // operation.
    for (int i = 0; i < kobsim::kOperationCount; ++i) {
        operations[i] = GetProcAddress(library, kobsim::OperationName(static_cast<Operation>(i)));
        if (!operations[i]) {
            ChildSide::Data(kMissing, kobsim::OperationName(static_cast<Operation>(i)));
            complete = false;
        }
    }
    if (!complete) {
        ChildSide::Final();
        return 0;
    }
    WatchMessages(library);

    GuardedRecord guarded;
    if (!guarded.record()) return 1;  // the parent says the child ended without its report
    // UnInitialization is tried twice before any session exists, so a library that cannot bear
    // this shows it here, under its own label.
    Bracketed(Operation::UnInitialization, {0}, "UnInitialization with no session");
    Bracketed(Operation::UnInitialization, {0}, "UnInitialization with no session, again");
    const CallSeen init = Bracketed(Operation::Initialization, {Address(guarded.record()), 0});
    // Taken right after Initialization, before another operation can write to the record.
    const RecordSeen record = guarded.Seen();
    ChildSide::Data(kRecord, &record, sizeof record);
    const CallSeen images = Bracketed(Operation::UpdateWhatImage, {0});
    const CallSeen power = Bracketed(Operation::CheckAC, {0, static_cast<uint32_t>(kPowerCheckArgument)});
    const CallSeen isBL = IsBLWithCheckACOverlapping();
    // The calls above are made whatever Initialization answered; its result matters first in here.
    if (write) WriteSequence(init, images, power, isBL, guarded.record());
    Bracketed(Operation::UnInitialization, {0});
    ChildSide::Final();
    return 0;
}

}  // namespace kobcheck
