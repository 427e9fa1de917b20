// KOB.dll of the session recorder: stands between Flashmend.exe and the
// device maker's library, forwards every operation to it unchanged on the
// caller's thread, and writes what it saw as a scenario the device
// simulator replays, plus a journal in the simulator's format.
#include <windows.h>

#include <intrin.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "contracts/kob_library.h"
#include "fieldkit/pe/import_redirect.h"
#include "recording.h"
#include "standin_text.h"
#include "scenario/bed_results.h"

using kobsim::Operation;

namespace {

using standin::Device;
using standin::Environment;
using standin::FullPath;
using standin::Pointer;

// Every operation answers this when the real library cannot be used, so the
// wizard reports the recorder's failure instead of pretending a device.
constexpr int32_t kNoLibraryResult = bed::kNoLibrary;
// And this when the recording cannot be written before the first call has
// reached the device: a session is then not begun unrecorded. Once the
// device has been touched a failing recording changes nothing of the
// session; it is told when the session has ended.
constexpr int32_t kNoRecordingResult = bed::kNoRecording;
constexpr size_t kPathLimit = MAX_PATH - 1;  // what LoadLibrary takes without cutting
constexpr char kRelayClass[] = "KobRecorderProgressRelay";
constexpr char kCaption[] = "KOB session recorder";

CRITICAL_SECTION stateLock;   // counters, windows, the running write
CRITICAL_SECTION outputLock;  // journal and recording files
LARGE_INTEGER loadTime;
LARGE_INTEGER tickRate;
HMODULE ownModule = nullptr;

bool started = false;
bool libraryBroken = false;  // the real library cannot be used
bool deviceTouched = false;  // a call has gone to the real library (under stateLock)
bool captureBroken = false;  // the recording cannot be written (set once, under outputLock)
bool unattended = false;     // started with SilentMode or STRESSTEST: no message box waits for a person
std::string brokenCbText;
std::string journalPath;
std::string recordingPath;
// A recording that failed once the device was touched, told when the
// session has ended (under outputLock).
std::string failedAfterTouch;
bool failureTold = false;
// Only for tests (KOBREC_TEST_FULL_AFTER): the bytes the recording's disk
// still takes once the named operation has begun (or from the start), as
// if it filled.
std::optional<Operation> fullAfter;
std::optional<DWORD> testRoom;
// Both files stay open: opening, closing and renaming a file for every call
// would cost more than the millisecond a call may take.
HANDLE journalFile = INVALID_HANDLE_VALUE;
HANDLE recordingFile = INVALID_HANDLE_VALUE;
FARPROC functions[kobsim::kOperationCount] = {};
uint32_t callCount = 0;
uint32_t operationCalls[kobsim::kOperationCount] = {};

// Progress goes from the real library to relayWindow, and on to the
// program's window with the program's message.
HWND relayWindow = nullptr;
HWND programWindow = nullptr;
UINT programMessage = progressMessage;
struct RunningWrite {
    bool active = false;
    Operation operation = Operation::UpdateRadio;
    uint32_t call = 0;
    uint32_t callNumber = 0;
    uint32_t sent = 0;
    DWORD callerThread = 0;
    unsigned long long begunMs = 0;
} runningWrite;

// The threads that are sending to the relay right now, as the real
// library's own calls of SendMessage say (its imports are watched).
struct Sender {
    DWORD thread;
    WPARAM value;
};
std::vector<Sender> senders;

std::string OwnFolder() {
    std::vector<char> buffer(32768);
    DWORD n = GetModuleFileNameA(ownModule, buffer.data(), static_cast<DWORD>(buffer.size()));
    std::string path(buffer.data(), n);
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ModulePath(HMODULE module) {
    std::vector<char> buffer(32768);
    DWORD n = GetModuleFileNameA(module, buffer.data(), static_cast<DWORD>(buffer.size()));
    return std::string(buffer.data(), n);
}

unsigned long long MillisecondsSinceLoad() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<unsigned long long>((now.QuadPart - loadTime.QuadPart) * 1000 / tickRate.QuadPart);
}

// Local time with its offset from UTC, so a recording from another time
// zone reads right.
std::string LocalTimeText() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    TIME_ZONE_INFORMATION zone;
    DWORD kind = GetTimeZoneInformation(&zone);
    LONG bias = zone.Bias + (kind == TIME_ZONE_ID_DAYLIGHT   ? zone.DaylightBias
                             : kind == TIME_ZONE_ID_STANDARD ? zone.StandardBias
                                                             : 0);
    LONG offset = -bias;
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u %02u:%02u:%02u UTC%c%02ld:%02ld", t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, t.wSecond, offset < 0 ? '-' : '+', std::labs(offset) / 60,
                  std::labs(offset) % 60);
    return buffer;
}

// The simulator's journal format: call, event, operation, arguments, result,
// thread, milliseconds since load.
void Journal(uint32_t call, const char* event, const std::string& operation, const std::string& arguments,
             const std::string& result) {
    const std::string text = standin::JournalLine(call, event, operation, arguments, result, MillisecondsSinceLoad());
    EnterCriticalSection(&outputLock);
    // Opened for appending: each line is one write at the end, whole. A
    // folder that takes no journal (the recording's folder unwritable, say)
    // sends it to the user's temporary folder, and journalPath says where.
    static bool opened = false;
    if (!opened) {
        opened = true;
        auto open = [](const std::string& path) {
            return CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        };
        journalFile = open(journalPath);
        if (journalFile == INVALID_HANDLE_VALUE) {
            char temporary[MAX_PATH + 1];
            const DWORD n = GetTempPathA(sizeof temporary, temporary);
            if (n > 0 && n < sizeof temporary) {
                const std::string elsewhere = std::string(temporary, n) + "kob_recorder_journal.log";
                journalFile = open(elsewhere);
                if (journalFile != INVALID_HANDLE_VALUE) journalPath = elsewhere;
            }
        }
    }
    DWORD written = 0;
    if (journalFile != INVALID_HANDLE_VALUE) {
        WriteFile(journalFile, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
    LeaveCriticalSection(&outputLock);
}

// The program's outcome history takes a problem of the run from a library
// in the process, where the program offers it: the record of the run then
// says why it failed. Older programs lack the export; then the message box,
// the journal and the error code say it.
void NoteInRunRecord(const std::string& text) {
    using NoteRunProblem = void (*)(const char*);
    auto note = reinterpret_cast<NoteRunProblem>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(nullptr), "FlashmendNoteRunProblem")));
    if (note) note(text.c_str());
}

// A message box for a person; none in a run that no person watches. The
// journal keeps what was said either way.
void Tell(const std::string& message) {
    std::string line = message;
    for (char& c : line) {
        if (c == '\n' || c == '\t') c = ' ';
    }
    const bool shown = !unattended && Environment("KOBREC_NO_MESSAGEBOX") != "1";
    Journal(0, "message", "recorder", line, shown ? "shown" : "not shown: no person watches");
    if (!shown) return;
    MessageBoxA(nullptr, message.c_str(), kCaption, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

bool DeviceTouched() {
    EnterCriticalSection(&stateLock);
    const bool touched = deviceTouched;
    LeaveCriticalSection(&stateLock);
    return touched;
}

// The recording cannot be written. Before the device is touched: said at
// once, in the journal, the run's record and a message box, and no call
// goes to the device. After: the session goes on as it would without the
// recorder, every call forwarded and answered as the real library answers;
// the journal and the run's record say it now, the message box once the
// session has ended.
void CaptureFailed(const std::string& reason) {
    EnterCriticalSection(&outputLock);
    const bool first = !captureBroken;
    captureBroken = true;
    LeaveCriticalSection(&outputLock);
    if (!first) return;
    const std::string problem = recordingPath + ": " + reason;
    if (!DeviceTouched()) {
        Journal(0, "error", "recorder", problem, std::to_string(kNoRecordingResult));
        NoteInRunRecord("the KOB session recorder cannot write its recording " + problem);
        Tell("The KOB session recorder cannot write its recording\n\n" + recordingPath + "\n\nbecause " + reason +
             ".\n\nNo device operation is passed to the device library: each fails with code " +
             std::to_string(kNoRecordingResult) + ".\n\nThe recorder's journal: " + journalPath);
        return;
    }
    Journal(0, "error", "recorder", problem + "; the recording stops here, the session goes on unchanged", "-");
    NoteInRunRecord("the KOB session recorder could not write all of its recording " + problem +
                    "; the session went on unchanged");
    EnterCriticalSection(&outputLock);
    failedAfterTouch = reason;
    LeaveCriticalSection(&outputLock);
}

// Once the session has ended (UnInitialization has returned from the real
// library), a recording that failed on the way is told to the person.
void TellFailureAfterSession() {
    EnterCriticalSection(&outputLock);
    const std::string reason = failedAfterTouch;
    const bool tell = !reason.empty() && !failureTold;
    failureTold = failureTold || tell;
    LeaveCriticalSection(&outputLock);
    if (!tell) return;
    Tell("The KOB session recorder could not write all of its recording\n\n" + recordingPath + "\n\nbecause " + reason +
         ".\n\nThe session went on unchanged: every device operation reached the device library and the "
         "program was given its answers. The recording holds the session up to the failure.\n\nThe recorder's "
         "journal: " +
         journalPath);
}

// One write of the recording's bytes, to the end: true when all of them
// are on disk. A write that takes only part of them is taken up again
// with the rest; one that takes nothing more is the disk being full, and
// error says the system's reason.
bool WriteCapture(const std::string& text, DWORD& written, DWORD& error) {
    written = 0;
    error = ERROR_SUCCESS;
    const DWORD size = static_cast<DWORD>(text.size());
    while (written < size) {
        DWORD want = size - written;
        if (testRoom) want = std::min(want, *testRoom);
        DWORD took = 0;
        if (want == 0) {
            error = ERROR_DISK_FULL;
            return false;
        }
        if (!WriteFile(recordingFile, text.data() + written, want, &took, nullptr)) {
            error = GetLastError();
            if (error == ERROR_SUCCESS) error = ERROR_WRITE_FAULT;
            return false;
        }
        if (testRoom) *testRoom -= took;
        if (took == 0) {
            error = ERROR_DISK_FULL;
            return false;
        }
        written += took;
    }
    return true;
}

// One piece of the recording, at its end, with one write: a call that
// began is on disk before the real library is asked, and its return
// before the program hears of it. True when it is all on disk.
bool Record(const std::string& text) {
    EnterCriticalSection(&outputLock);
    bool ok = !captureBroken && recordingFile != INVALID_HANDLE_VALUE;
    DWORD written = 0;
    DWORD error = ERROR_SUCCESS;
    if (ok) ok = WriteCapture(text, written, error);
    const bool wasBroken = captureBroken;
    LeaveCriticalSection(&outputLock);
    if (!ok && !wasBroken) {
        CaptureFailed("writing it failed after " + std::to_string(written) + " of " + std::to_string(text.size()) +
                      " bytes (" + standin::SystemErrorText(error) + ")");
    }
    return ok;
}

// VERSION.dll is not one of the libraries Windows always takes from the
// system folder, and the recorder sits in the program's folder: linked at
// load time, a version.dll put there would be loaded with it.
template <typename Function>
Function VersionFunction(const char* name) {
    static HMODULE library = LoadLibraryExW(L"version.dll", nullptr, 0x00000800 /* LOAD_LIBRARY_SEARCH_SYSTEM32 */);
    if (!library) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

std::string ProductVersion(const std::string& path) {
    static const auto sizeOf = VersionFunction<DWORD(WINAPI*)(const char*, DWORD*)>("GetFileVersionInfoSizeA");
    static const auto read = VersionFunction<BOOL(WINAPI*)(const char*, DWORD, DWORD, void*)>("GetFileVersionInfoA");
    static const auto query = VersionFunction<BOOL(WINAPI*)(const void*, const char*, void**, UINT*)>("VerQueryValueA");
    if (!sizeOf || !read || !query) return {};
    DWORD ignored = 0;
    DWORD size = sizeOf(path.c_str(), &ignored);
    if (size == 0) return {};
    std::vector<char> data(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!read(path.c_str(), 0, size, data.data()) ||
        !query(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length) || !fixed) {
        return {};
    }
    char text[48];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", HIWORD(fixed->dwProductVersionMS),
                  LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS),
                  LOWORD(fixed->dwProductVersionLS));
    return text;
}

// The real library's calls of SendMessage are routed through these, so the
// relay knows which thread sent each progress value.
using SendMessageFunction = LRESULT(WINAPI*)(HWND, UINT, WPARAM, LPARAM);
SendMessageFunction systemSendMessageA = nullptr;
SendMessageFunction systemSendMessageW = nullptr;

void NoteSender(HWND window, WPARAM value) {
    if (window != relayWindow || !window) return;
    EnterCriticalSection(&stateLock);
    senders.push_back({GetCurrentThreadId(), value});
    LeaveCriticalSection(&stateLock);
}

LRESULT WINAPI WatchedSendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    NoteSender(window, wParam);
    return systemSendMessageA(window, message, wParam, lParam);
}

LRESULT WINAPI WatchedSendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    NoteSender(window, wParam);
    return systemSendMessageW(window, message, wParam, lParam);
}

// Points the real library's imports of SendMessageA and SendMessageW at the
// watchers above. Only its own import table changes; nothing else of the
// process sees a difference.
void WatchSends(HMODULE module) {
    HMODULE user32 = GetModuleHandleA("user32.dll");
    if (!user32) return;
    systemSendMessageA =
        reinterpret_cast<SendMessageFunction>(reinterpret_cast<void*>(GetProcAddress(user32, "SendMessageA")));
    systemSendMessageW =
        reinterpret_cast<SendMessageFunction>(reinterpret_cast<void*>(GetProcAddress(user32, "SendMessageW")));
    const pe::ImportRedirect redirects[] = {
        {reinterpret_cast<void*>(systemSendMessageA), reinterpret_cast<void*>(WatchedSendMessageA)},
        {reinterpret_cast<void*>(systemSendMessageW), reinterpret_cast<void*>(WatchedSendMessageW)}};
    pe::RedirectImports(module, redirects);
}

// Loads the real library and finds all its operations; on failure says
// why, naming the file.
bool LoadRealLibrary(const std::string& path, std::string& reason, std::string& cbText) {
    cbText = "NO DEVICE LIBRARY";
    if (path.size() > kPathLimit) {
        reason = "the path has " + std::to_string(path.size()) + " characters, more than the " +
                 std::to_string(kPathLimit) + " a library path may have";
        return false;
    }
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        reason = "there is no such file (" + standin::SystemErrorText(GetLastError()) + ")";
        return false;
    }
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        reason = "it cannot be loaded (" + standin::SystemErrorText(GetLastError()) + ")";
        return false;
    }
    if (module == ownModule) {
        FreeLibrary(module);
        reason = "it is the recorder itself; rename the device maker's library to it";
        return false;
    }
    std::string missing;
    FARPROC found[kobsim::kOperationCount] = {};
    for (int i = 0; i < kobsim::kOperationCount; ++i) {
        found[i] = GetProcAddress(module, kobsim::OperationName(static_cast<Operation>(i)));
        if (!found[i])
            missing += std::string(missing.empty() ? "" : ", ") + kobsim::OperationName(static_cast<Operation>(i));
    }
    if (!missing.empty()) {
        FreeLibrary(module);
        cbText = "DEVICE LIBRARY INCOMPLETE";
        reason = "it lacks the operation" + std::string(missing.find(',') == std::string::npos ? " " : "s ") + missing;
        return false;
    }
    std::memcpy(functions, found, sizeof functions);
    WatchSends(module);
    return true;
}

// The first 120 bytes of .\KOB.conf, as the program reads them for its titles.
bool ReadConf(std::string& conf) {
    HANDLE file = CreateFileA(".\\KOB.conf", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    char buffer[120];
    DWORD got = 0;
    const bool ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr) != 0;
    CloseHandle(file);
    conf.assign(buffer, ok ? got : 0);
    return ok;
}

std::string Folder(const std::string& setting) {
    std::string folder = FullPath(setting.empty() ? "." : setting);
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
    return folder;
}

// A file of this run's own: kob_recorded-<date>-<time>-<n>.ini, created new
// (never an existing file opened), the counter going up until a name is free.
HANDLE CreateRecording(const std::string& folder, std::string& path, std::string& stem, std::string& reason) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04u%02u%02u-%02u%02u%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    for (int n = 1; n <= 9999; ++n) {
        stem = std::string("kob_recorded-") + stamp + "-" + std::to_string(n);
        path = folder + stem + ".ini";
        HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) return file;
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            reason = "it cannot be created (" + standin::SystemErrorText(error) + ")";
            return INVALID_HANDLE_VALUE;
        }
    }
    reason = "9999 recordings of this second are there already";
    return INVALID_HANDLE_VALUE;
}

// On the first call rather than at load: no library is loaded and no
// message box shown under the loader lock.
void EnsureStarted() {
    EnterCriticalSection(&stateLock);
    if (started) {
        LeaveCriticalSection(&stateLock);
        return;
    }
    started = true;
    const std::string folder = Folder(Environment("KOBREC_FOLDER"));
    journalPath = Environment("KOBREC_JOURNAL");
    journalPath = journalPath.empty() ? folder + "kob_recorder_journal.log" : FullPath(journalPath);
    std::string real = Environment("KOBREC_REAL");
    real = real.empty() ? OwnFolder() + "KOB.real.dll" : FullPath(real);
    const kobrec::Mode mode = kobrec::ModeOf(kobrec::ArgumentText(GetCommandLineA()));
    unattended = mode.silent || mode.stressTest;
    const std::string fullAt = Environment("KOBREC_TEST_FULL_AFTER");
    fullAfter = kobsim::OperationByName(fullAt);
    if (fullAt == "start") testRoom = 0;

    std::string reason;
    libraryBroken = !LoadRealLibrary(real, reason, brokenCbText);
    kobrec::Head head;
    std::string stem, createReason;
    if (!libraryBroken) {
        recordingFile = CreateRecording(folder, recordingPath, stem, createReason);
        if (recordingFile == INVALID_HANDLE_VALUE) brokenCbText = "RECORDING NOT WRITABLE";
    }
    LeaveCriticalSection(&stateLock);

    const std::string arguments = kobrec::ArgumentText(GetCommandLineA());
    Journal(0, "session", "recorder",
            "real=" + real + " recording=" + (recordingPath.empty() ? "(none)" : recordingPath) +
                " pid=" + std::to_string(GetCurrentProcessId()) + " arguments=" + arguments,
            "-");
    if (libraryBroken) {
        const std::string problem = real + ": " + reason;
        Journal(0, "error", "recorder", problem, std::to_string(kNoLibraryResult));
        NoteInRunRecord("the KOB session recorder cannot use the device library " + problem);
        Tell("The KOB session recorder cannot use the device library\n\n" + real + "\n\nbecause " + reason +
             ".\n\nNothing is recorded, and every device operation fails with code " +
             std::to_string(kNoLibraryResult) + ".\n\nThe recorder's journal: " + journalPath);
        return;
    }
    if (recordingFile == INVALID_HANDLE_VALUE) {
        if (recordingPath.empty()) recordingPath = folder + "kob_recorded-<date>-<time>-<n>.ini";
        CaptureFailed(createReason);
        return;
    }
    head.fileName = stem;
    head.startedAt = LocalTimeText();
    head.library = real;
    head.arguments = arguments;
    head.programVersion = ProductVersion(ModulePath(nullptr));
    HMODULE ui = GetModuleHandleA("UI.dll");
    head.uiVersion = ProductVersion(ui ? ModulePath(ui) : std::string(".\\UI.dll"));
    head.libraryVersion = ProductVersion(real);
    head.confRead = ReadConf(head.conf);
    Record(kobrec::HeadText(head));
}

// The exception that leaves the real library inside a call, written to the
// recording before the process goes: its code, and the module and offset
// where it was raised.
void NoteCrash(Operation op, uint32_t callNumber, uint32_t call, const EXCEPTION_RECORD* exception) {
    const auto address = reinterpret_cast<uintptr_t>(exception->ExceptionAddress);
    HMODULE module = nullptr;
    char where[MAX_PATH + 32];
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<const char*>(exception->ExceptionAddress), &module) &&
        module) {
        const std::string path = ModulePath(module);
        const std::string name = path.substr(path.find_last_of("\\/") + 1);
        std::snprintf(where, sizeof where, "%s+0x%X", name.c_str(),
                      static_cast<unsigned>(address - reinterpret_cast<uintptr_t>(module)));
    } else {
        std::snprintf(where, sizeof where, "0x%08X", static_cast<unsigned>(address));
    }
    Record(kobsim::CrashedText(op, callNumber, exception->ExceptionCode, where));
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(exception->ExceptionCode));
    Journal(call, "crash", kobsim::OperationName(op), std::string(code) + " at " + where, "-");
}

// A frame of the thread's exception handler chain around each call of the
// real library. Frames are asked from the innermost out, so an exception
// that the library handles itself never reaches this one: what does has
// left the library, and ends the process unless something further out
// takes it. The frame only writes it down and lets the search go on, so
// the process goes exactly as it would without the recorder.
struct GuardFrame {
    GuardFrame* next;
    void* handler;
    Operation operation;
    uint32_t callNumber;
    uint32_t call;
};

extern "C" EXCEPTION_DISPOSITION __cdecl GuardHandler(EXCEPTION_RECORD* exception, void* frame, CONTEXT*, void*) {
    constexpr DWORD kUnwinding = 0x2 | 0x4;  // EXCEPTION_UNWINDING, EXCEPTION_EXIT_UNWIND
    if (exception->ExceptionFlags & kUnwinding) return ExceptionContinueSearch;
    auto* guard = static_cast<GuardFrame*>(frame);
    // Once per call: a search that comes by again (a nested exception) adds nothing.
    if (guard->call != 0) NoteCrash(guard->operation, guard->callNumber, guard->call, exception);
    guard->call = 0;
    return ExceptionContinueSearch;
}

struct Call {
    Operation operation;
    std::string arguments;
    uint32_t call = 0;
    uint32_t callNumber = 0;
    unsigned long long begunMs = 0;
    int32_t refusal = 0;  // non-zero: the call does not go to the real library
};

Call Begin(Operation op, std::string arguments) {
    EnsureStarted();
    Call c{op, std::move(arguments)};
    EnterCriticalSection(&stateLock);
    c.call = ++callCount;
    c.callNumber = ++operationCalls[static_cast<size_t>(op)];
    LeaveCriticalSection(&stateLock);
    Journal(c.call, "begin", kobsim::OperationName(op), c.arguments, "-");
    if (libraryBroken) {
        c.refusal = kNoLibraryResult;
    } else {
        const bool recorded = Record(kobsim::BegunText(op, c.callNumber, c.call));
        EnterCriticalSection(&stateLock);
        // A recording that failed before the device was touched keeps the
        // session from beginning; after, the call goes on regardless.
        if (!recorded && !deviceTouched) {
            c.refusal = kNoRecordingResult;
        } else {
            deviceTouched = true;
        }
        LeaveCriticalSection(&stateLock);
        if (recorded && fullAfter == op) {
            EnterCriticalSection(&outputLock);
            if (!testRoom) testRoom = 8;
            LeaveCriticalSection(&outputLock);
        }
    }
    c.begunMs = MillisecondsSinceLoad();
    return c;
}

// Calls the real library inside a guard frame (see GuardHandler).
template <typename RealCall>
int32_t Guarded(const Call& c, RealCall call) {
    volatile GuardFrame frame{reinterpret_cast<GuardFrame*>(__readfsdword(0)), reinterpret_cast<void*>(GuardHandler),
                              c.operation, c.callNumber, c.call};
    __writefsdword(0, static_cast<DWORD>(reinterpret_cast<uintptr_t>(&frame)));
    __asm__ __volatile__("" ::: "memory");
    const int32_t result = call();
    __asm__ __volatile__("" ::: "memory");
    __writefsdword(0, static_cast<DWORD>(reinterpret_cast<uintptr_t>(frame.next)));
    return result;
}

int32_t End(const Call& c, int32_t result, const SessionRecord* record = nullptr) {
    const uint32_t took = static_cast<uint32_t>(MillisecondsSinceLoad() - c.begunMs);
    if (!c.refusal) Record(kobsim::ReturnedText(c.operation, c.callNumber, result, took, record));
    Journal(c.call, "end", kobsim::OperationName(c.operation), c.arguments, std::to_string(result));
    return result;
}

template <typename Function>
Function Real(Operation op) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(functions[static_cast<size_t>(op)]));
}

// Forwards one operation; call passes the caller's arguments on to the real
// library's operation.
template <typename RealCall>
int32_t Forward(Operation op, std::string arguments, RealCall call) {
    Call c = Begin(op, std::move(arguments));
    if (c.refusal) return End(c, c.refusal);
    const int32_t result = End(c, Guarded(c, call));
    if (op == Operation::UnInitialization) TellFailureAfterSession();
    return result;
}

template <typename RealCall>
int32_t WriteImage(Operation op, std::string arguments, RealCall call) {
    Call c = Begin(op, std::move(arguments));
    if (c.refusal) return End(c, c.refusal);
    EnterCriticalSection(&stateLock);
    runningWrite = {true, op, c.call, c.callNumber, 0, GetCurrentThreadId(), c.begunMs};
    LeaveCriticalSection(&stateLock);
    const int32_t result = Guarded(c, call);
    EnterCriticalSection(&stateLock);
    runningWrite.active = false;
    LeaveCriticalSection(&stateLock);
    return End(c, result);
}

// The relay: each value the real library sends goes on to the program's
// window on this same thread, unchanged, and the program's answer goes back.
LRESULT CALLBACK RelayProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    EnterCriticalSection(&stateLock);
    const bool progress = message == programMessage && programWindow != nullptr;
    HWND target = programWindow;
    // Who sent it: the real library's send names its thread; a send the
    // watch did not see comes from this thread itself when it was not sent
    // from another, which is not the caller of the write either.
    DWORD sender = 0;
    for (auto it = senders.begin(); it != senders.end(); ++it) {
        if (it->value != wParam) continue;
        sender = it->thread;
        senders.erase(it);
        break;
    }
    const bool fromThisThread = (InSendMessageEx(nullptr) & ISMEX_SEND) == 0;
    RunningWrite write = runningWrite;
    uint32_t index = 0;
    if (progress && write.active) index = ++runningWrite.sent;
    LeaveCriticalSection(&stateLock);
    if (!progress) return DefWindowProcA(window, message, wParam, lParam);

    const int32_t value = static_cast<int32_t>(static_cast<uint32_t>(wParam));
    const unsigned long long now = MillisecondsSinceLoad();
    const bool fromCaller = !fromThisThread && (sender == 0 || sender == write.callerThread);
    if (write.active) {
        if (sender == 0 && !fromThisThread) {
            Record(kobsim::NoteText(std::string(kobsim::OperationName(write.operation)) + " call " +
                                    std::to_string(write.callNumber) + " value " + std::to_string(index) +
                                    ": its thread could not be seen; taken as the caller's"));
        }
        Record(kobsim::SentText(write.operation, write.callNumber, index, value,
                                static_cast<uint32_t>(now - write.begunMs), fromCaller));
    }
    LRESULT answer = SendMessageA(target, message, wParam, lParam);
    Journal(write.active ? write.call : 0, "progress",
            write.active ? kobsim::OperationName(write.operation) : "(no image write)",
            "value=" + std::to_string(value), std::to_string(static_cast<long long>(answer)));
    return answer;
}

// A message-only window of the thread that registers the program's window,
// made once: the program calls SendHandle from the thread of its screens.
HWND RelayWindow() {
    if (relayWindow) return relayWindow;
    WNDCLASSA relayClass = {};
    relayClass.lpfnWndProc = RelayProc;
    relayClass.hInstance = ownModule;
    relayClass.lpszClassName = kRelayClass;
    RegisterClassA(&relayClass);
    relayWindow = CreateWindowExA(0, kRelayClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ownModule, nullptr);
    if (!relayWindow) {
        Record(kobsim::NoteText(
            "progress could not be watched (no relay window: " + standin::SystemErrorText(GetLastError()) +
            "); the library sent it to the program directly"));
    }
    return relayWindow;
}

// The record of a call that is refused: empty but for the reason, so the
// wizard's title says it (EC:2990 CB:NO DEVICE LIBRARY).
void RefusalRecord(SessionRecord* record, int32_t refusal) {
    if (!record) return;
    std::memset(record, 0, offsetof(SessionRecord, reserved));
    std::memset(record->cbText, 0, sizeof record->cbText);
    EnterCriticalSection(&stateLock);
    std::string text = refusal == kNoLibraryResult ? brokenCbText : std::string("RECORDING NOT WRITABLE");
    LeaveCriticalSection(&stateLock);
    std::memcpy(record->cbText, text.data(), std::min(text.size(), sizeof record->cbText - 1));
}

}  // namespace

CONTRACT_EXPORT int32_t CONTRACT_CALL Initialization(SessionRecord* record, int32_t deviceIndex) {
    Call c = Begin(Operation::Initialization, "record=" + Pointer(record) + " " + Device(deviceIndex));
    if (c.refusal) {
        RefusalRecord(record, c.refusal);
        return End(c, c.refusal);
    }
    using Function = int32_t(CONTRACT_CALL*)(SessionRecord*, int32_t);
    const int32_t result = Guarded(c, [&] { return Real<Function>(Operation::Initialization)(record, deviceIndex); });
    return End(c, result, record);
}

CONTRACT_EXPORT int32_t CONTRACT_CALL EnterBL(SessionRecord* record, int32_t deviceIndex) {
    Call c = Begin(Operation::EnterBL, "record=" + Pointer(record) + " " + Device(deviceIndex));
    if (c.refusal) {
        if (c.refusal == kNoRecordingResult) RefusalRecord(record, c.refusal);
        return End(c, c.refusal);
    }
    using Function = int32_t(CONTRACT_CALL*)(SessionRecord*, int32_t);
    const int32_t result = Guarded(c, [&] { return Real<Function>(Operation::EnterBL)(record, deviceIndex); });
    return End(c, result, record);
}

CONTRACT_EXPORT int32_t CONTRACT_CALL SendHandle(void* window, uint32_t message, int32_t deviceIndex) {
    Call c = Begin(Operation::SendHandle,
                   "window=" + Pointer(window) + " message=" + std::to_string(message) + " " + Device(deviceIndex));
    if (c.refusal) return End(c, c.refusal);
    // No window asked for no progress: that is passed on as it is.
    HWND relay = window ? RelayWindow() : nullptr;
    EnterCriticalSection(&stateLock);
    programWindow = static_cast<HWND>(window);
    programMessage = message;
    LeaveCriticalSection(&stateLock);
    using Function = int32_t(CONTRACT_CALL*)(void*, uint32_t, int32_t);
    return End(c, Guarded(c, [&] {
                   return Real<Function>(Operation::SendHandle)(relay ? relay : window, message, deviceIndex);
               }));
}

// The forwarders of the operations that only answer, and of the image
// writes, made from the contract's list; the others are above.
#define KOBREC_FORWARD_plain(name, parameters, arguments)                                 \
    CONTRACT_EXPORT int32_t CONTRACT_CALL name parameters {                               \
        return Forward(Operation::name, STANDIN_ARGUMENTS_TEXT(arguments),                \
                       [&] { return Real<decltype(&name)>(Operation::name) arguments; }); \
    }
#define KOBREC_FORWARD_image(name, parameters, arguments)                                    \
    CONTRACT_EXPORT int32_t CONTRACT_CALL name parameters {                                  \
        return WriteImage(Operation::name, STANDIN_ARGUMENTS_TEXT(arguments),                \
                          [&] { return Real<decltype(&name)>(Operation::name) arguments; }); \
    }
#define KOBREC_FORWARD_own(name, parameters, arguments)
#define KOBREC_FORWARD(name, shape, parameters, arguments) KOBREC_FORWARD_##shape(name, parameters, arguments)
KOB_OPERATIONS(KOBREC_FORWARD)

// Every operation of the list is exported: the address of each, one missing
// here fails the link.
#define KOBREC_ADDRESS(name, shape, parameters, arguments) reinterpret_cast<const void*>(&name),
extern const void* const kobrecEveryOperation[];
const void* const kobrecEveryOperation[] = {KOB_OPERATIONS(KOBREC_ADDRESS)};

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        ownModule = instance;
        QueryPerformanceFrequency(&tickRate);
        QueryPerformanceCounter(&loadTime);
        InitializeCriticalSection(&stateLock);
        InitializeCriticalSection(&outputLock);
    } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        // Unloaded by FreeLibrary, not at process exit: let the files go.
        if (journalFile != INVALID_HANDLE_VALUE) CloseHandle(journalFile);
        if (recordingFile != INVALID_HANDLE_VALUE) CloseHandle(recordingFile);
    }
    return TRUE;
}
