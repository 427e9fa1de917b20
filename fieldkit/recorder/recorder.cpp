// KOB.dll of the session recorder: stands between Flashmend.exe and the
// device maker's library, forwards every operation to it unchanged on the
// caller's thread, and writes what it saw as a scenario the device
// simulator replays, plus a journal in the simulator's format.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "contracts/kob_library.h"
#include "recording.h"
#include "standin_text.h"

using kobsim::Operation;

namespace {

using standin::Device;
using standin::Environment;
using standin::FullPath;
using standin::OneLine;
using standin::Pointer;

// Every operation answers this when the real library cannot be used, so the
// wizard reports the recorder's failure instead of pretending a device.
constexpr int32_t kNoLibraryResult = 0xBAE;
constexpr size_t kPathLimit = MAX_PATH - 1;  // what LoadLibrary takes without cutting
constexpr char kRelayClass[] = "KobRecorderProgressRelay";

CRITICAL_SECTION stateLock;   // recording, counters, windows
CRITICAL_SECTION outputLock;  // journal and recording files
LARGE_INTEGER loadTime;
LARGE_INTEGER tickRate;
HMODULE ownModule = nullptr;

bool started = false;
bool broken = false;
std::string problem;  // "<file>: <reason>" while broken
std::string brokenCbText;
std::string journalPath;
std::string recordingPath;
// Both files stay open: opening, closing and renaming a file for every call
// would cost more than the millisecond a call may take.
HANDLE journalFile = INVALID_HANDLE_VALUE;
HANDLE recordingFile = INVALID_HANDLE_VALUE;
FARPROC functions[kobsim::kOperationCount] = {};
uint32_t callCount = 0;
uint32_t operationCalls[kobsim::kOperationCount] = {};
kobrec::Recording recording;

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
    unsigned long long begunMs = 0;
} runningWrite;

std::string OwnFolder() {
    std::vector<char> buffer(32768);
    DWORD n = GetModuleFileNameA(ownModule, buffer.data(), static_cast<DWORD>(buffer.size()));
    std::string path(buffer.data(), n);
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

unsigned long long MillisecondsSinceLoad() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<unsigned long long>((now.QuadPart - loadTime.QuadPart) * 1000 / tickRate.QuadPart);
}

std::string LocalTimeText() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond);
    return buffer;
}

std::string ErrorText(DWORD error) {
    char* text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string out = "error " + std::to_string(error);
    if (text) {
        std::string message = text;
        LocalFree(text);
        // The reason goes inside a sentence of ours: no line end, no full stop.
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                                    message.back() == '.')) {
            message.pop_back();
        }
        if (!message.empty()) out += ": " + message;
    }
    return out;
}

// The simulator's journal format: call, event, operation, arguments, result,
// thread, milliseconds since load.
void Journal(uint32_t call, const char* event, const std::string& operation, const std::string& arguments,
             const std::string& result) {
    const std::string text =
        standin::JournalLine(call, event, operation, arguments, result, MillisecondsSinceLoad());
    EnterCriticalSection(&outputLock);
    // Opened for appending: each line is one write at the end, whole.
    if (journalFile == INVALID_HANDLE_VALUE) {
        journalFile = CreateFileA(journalPath.c_str(), FILE_APPEND_DATA,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    DWORD written = 0;
    if (journalFile != INVALID_HANDLE_VALUE) {
        WriteFile(journalFile, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
    LeaveCriticalSection(&outputLock);
}

// The whole scenario, written over the file after every call with one
// write from its start, so that the recording on disk is complete up to the
// last call that returned even when the program is ended in the middle of
// the next. The text only grows from call to call, so each write covers
// all of the one before.
void SaveRecording() {
    EnterCriticalSection(&outputLock);
    EnterCriticalSection(&stateLock);
    std::string text = kobrec::FormatRecording(recording);
    LeaveCriticalSection(&stateLock);
    if (recordingFile != INVALID_HANDLE_VALUE) {
        LARGE_INTEGER start{};
        DWORD written = 0;
        if (SetFilePointerEx(recordingFile, start, nullptr, FILE_BEGIN) &&
            WriteFile(recordingFile, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
            SetEndOfFile(recordingFile);
        }
    }
    LeaveCriticalSection(&outputLock);
}

std::string ProductVersion(const std::string& path) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0) return {};
    std::vector<char> data(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data()) ||
        !VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length) || !fixed) {
        return {};
    }
    char text[48];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", HIWORD(fixed->dwProductVersionMS),
                  LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS),
                  LOWORD(fixed->dwProductVersionLS));
    return text;
}

// Loads the real library and finds all twelve operations; on failure says
// why, naming the file.
bool LoadRealLibrary(const std::string& path, std::string& reason, std::string& cbText) {
    cbText = "NO DEVICE LIBRARY";
    if (path.size() > kPathLimit) {
        reason = "the path has " + std::to_string(path.size()) + " characters, more than the " +
                 std::to_string(kPathLimit) + " a library path may have";
        return false;
    }
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        reason = "there is no such file (" + ErrorText(GetLastError()) + ")";
        return false;
    }
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        reason = "it cannot be loaded (" + ErrorText(GetLastError()) + ")";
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
        if (!found[i]) missing += std::string(missing.empty() ? "" : ", ") + kobsim::OperationName(static_cast<Operation>(i));
    }
    if (!missing.empty()) {
        FreeLibrary(module);
        cbText = "DEVICE LIBRARY INCOMPLETE";
        reason = "it lacks the operation" + std::string(missing.find(',') == std::string::npos ? " " : "s ") + missing;
        return false;
    }
    std::memcpy(functions, found, sizeof functions);
    return true;
}

// On the first call rather than at load: no library is loaded and no
// message box shown under the loader lock.
void EnsureStarted() {
    std::string errorText;
    EnterCriticalSection(&stateLock);
    if (started) {
        LeaveCriticalSection(&stateLock);
        return;
    }
    started = true;
    journalPath = Environment("KOBREC_JOURNAL");
    journalPath = FullPath(journalPath.empty() ? "kob_recorder_journal.log" : journalPath);
    recordingPath = Environment("KOBREC_SCENARIO");
    recordingPath = FullPath(recordingPath.empty() ? "kob_recorded.ini" : recordingPath);
    std::string real = Environment("KOBREC_REAL");
    real = real.empty() ? OwnFolder() + "KOB.real.dll" : FullPath(real);

    std::string reason;
    broken = !LoadRealLibrary(real, reason, brokenCbText);
    recording.library = real;
    recording.startedAt = LocalTimeText();
    if (!broken) recording.libraryVersion = ProductVersion(real);
    if (broken) problem = real + ": " + reason;
    LeaveCriticalSection(&stateLock);

    Journal(0, "load", "recorder", "real=" + real + " scenario=" + recordingPath,
            broken ? std::to_string(kNoLibraryResult) : "0");
    if (broken) {
        Journal(0, "error", "recorder", problem, std::to_string(kNoLibraryResult));
        if (Environment("KOBREC_NO_MESSAGEBOX") != "1") {
            std::string message = "The KOB session recorder cannot use the device library\n\n" + real +
                                  "\n\nbecause " + reason + ".\n\nNothing is recorded, and every device operation "
                                  "fails with code " + std::to_string(kNoLibraryResult) + ".";
            MessageBoxA(nullptr, message.c_str(), "KOB session recorder", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
        }
    } else {
        recordingFile = CreateFileA(recordingPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        SaveRecording();
    }
}

struct Call {
    Operation operation;
    std::string arguments;
    uint32_t call = 0;
    uint32_t callNumber = 0;
    unsigned long long begunMs = 0;
};

Call Begin(Operation op, std::string arguments) {
    EnsureStarted();
    Call c{op, std::move(arguments)};
    EnterCriticalSection(&stateLock);
    c.call = ++callCount;
    c.callNumber = ++operationCalls[static_cast<size_t>(op)];
    if (!broken) {
        recording.calls = callCount;
        // An image write always has a timeline, empty when nothing was sent.
        if (kobsim::IsImageWrite(op)) recording.progress[static_cast<size_t>(op)][c.callNumber];
    }
    LeaveCriticalSection(&stateLock);
    Journal(c.call, "begin", kobsim::OperationName(op), c.arguments, "-");
    c.begunMs = MillisecondsSinceLoad();
    return c;
}

int32_t End(const Call& c, int32_t result, const SessionRecord* record = nullptr) {
    const uint32_t took = static_cast<uint32_t>(MillisecondsSinceLoad() - c.begunMs);
    const size_t index = static_cast<size_t>(c.operation);
    Journal(c.call, "end", kobsim::OperationName(c.operation), c.arguments, std::to_string(result));
    if (broken) return result;
    EnterCriticalSection(&stateLock);
    recording.results[index][c.callNumber] = result;
    recording.durationsMs[index][c.callNumber] = took;
    if (record) recording.records[index][c.callNumber] = *record;
    LeaveCriticalSection(&stateLock);
    SaveRecording();
    return result;
}

template <typename Function>
Function Real(Operation op) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(functions[static_cast<size_t>(op)]));
}

using DeviceCall = int32_t(CONTRACT_CALL*)(int32_t);

int32_t Forward(Operation op, int32_t deviceIndex) {
    Call c = Begin(op, Device(deviceIndex));
    if (broken) return End(c, kNoLibraryResult);
    return End(c, Real<DeviceCall>(op)(deviceIndex));
}

int32_t WriteImage(Operation op, int32_t deviceIndex) {
    Call c = Begin(op, Device(deviceIndex));
    if (broken) return End(c, kNoLibraryResult);
    EnterCriticalSection(&stateLock);
    runningWrite = {true, op, c.call, c.callNumber, c.begunMs};
    LeaveCriticalSection(&stateLock);
    const int32_t result = Real<DeviceCall>(op)(deviceIndex);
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
    RunningWrite write = runningWrite;
    LeaveCriticalSection(&stateLock);
    if (!progress) return DefWindowProcA(window, message, wParam, lParam);

    const int32_t value = static_cast<int32_t>(static_cast<uint32_t>(wParam));
    const unsigned long long now = MillisecondsSinceLoad();
    if (write.active) {
        EnterCriticalSection(&stateLock);
        recording.progress[static_cast<size_t>(write.operation)][write.callNumber].push_back(
            {value, static_cast<uint32_t>(now - write.begunMs)});
        LeaveCriticalSection(&stateLock);
    }
    LRESULT answer = SendMessageA(target, message, wParam, lParam);
    Journal(write.active ? write.call : 0, "progress",
            write.active ? kobsim::OperationName(write.operation) : "(no image write)", "value=" + std::to_string(value),
            std::to_string(static_cast<long long>(answer)));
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
        EnterCriticalSection(&stateLock);
        recording.notes.push_back("progress could not be watched (no relay window: " + ErrorText(GetLastError()) +
                                  "); the library sent it to the program directly");
        LeaveCriticalSection(&stateLock);
    }
    return relayWindow;
}

}  // namespace

CONTRACT_EXPORT int32_t CONTRACT_CALL Initialization(SessionRecord* record, int32_t deviceIndex) {
    Call c = Begin(Operation::Initialization, "record=" + Pointer(record) + " " + Device(deviceIndex));
    if (broken) {
        if (record) {
            std::memset(record, 0, offsetof(SessionRecord, reserved));
            std::memset(record->cbText, 0, sizeof record->cbText);
            std::memcpy(record->cbText, brokenCbText.data(), std::min(brokenCbText.size(), sizeof record->cbText - 1));
        }
        return End(c, kNoLibraryResult);
    }
    using Function = int32_t(CONTRACT_CALL*)(SessionRecord*, int32_t);
    const int32_t result = Real<Function>(Operation::Initialization)(record, deviceIndex);
    return End(c, result, record);
}

CONTRACT_EXPORT int32_t CONTRACT_CALL UnInitialization(int32_t deviceIndex) {
    return Forward(Operation::UnInitialization, deviceIndex);
}

CONTRACT_EXPORT int32_t CONTRACT_CALL UpdateWhatImage(int32_t deviceIndex) {
    return Forward(Operation::UpdateWhatImage, deviceIndex);
}

CONTRACT_EXPORT int32_t CONTRACT_CALL CheckAC(int32_t deviceIndex, int32_t fixedValue) {
    Call c = Begin(Operation::CheckAC, Device(deviceIndex) + " fixedValue=" + std::to_string(fixedValue));
    if (broken) return End(c, kNoLibraryResult);
    using Function = int32_t(CONTRACT_CALL*)(int32_t, int32_t);
    return End(c, Real<Function>(Operation::CheckAC)(deviceIndex, fixedValue));
}

CONTRACT_EXPORT int32_t CONTRACT_CALL IsBL(int32_t deviceIndex) { return Forward(Operation::IsBL, deviceIndex); }

CONTRACT_EXPORT int32_t CONTRACT_CALL EnterBL(SessionRecord* record, int32_t deviceIndex) {
    Call c = Begin(Operation::EnterBL, "record=" + Pointer(record) + " " + Device(deviceIndex));
    if (broken) return End(c, kNoLibraryResult);
    using Function = int32_t(CONTRACT_CALL*)(SessionRecord*, int32_t);
    const int32_t result = Real<Function>(Operation::EnterBL)(record, deviceIndex);
    return End(c, result, record);
}

CONTRACT_EXPORT int32_t CONTRACT_CALL SendHandle(void* window, uint32_t message, int32_t deviceIndex) {
    Call c = Begin(Operation::SendHandle, "window=" + Pointer(window) + " message=" + std::to_string(message) + " " +
                                              Device(deviceIndex));
    if (broken) return End(c, kNoLibraryResult);
    // No window asked for no progress: that is passed on as it is.
    HWND relay = window ? RelayWindow() : nullptr;
    EnterCriticalSection(&stateLock);
    programWindow = static_cast<HWND>(window);
    programMessage = message;
    LeaveCriticalSection(&stateLock);
    using Function = int32_t(CONTRACT_CALL*)(void*, uint32_t, int32_t);
    return End(c, Real<Function>(Operation::SendHandle)(relay ? relay : window, message, deviceIndex));
}

CONTRACT_EXPORT int32_t CONTRACT_CALL UpdateRadio(int32_t deviceIndex) {
    return WriteImage(Operation::UpdateRadio, deviceIndex);
}

CONTRACT_EXPORT int32_t CONTRACT_CALL UpdateExtended(int32_t deviceIndex) {
    return WriteImage(Operation::UpdateExtended, deviceIndex);
}

CONTRACT_EXPORT int32_t CONTRACT_CALL UpdateCE(int32_t deviceIndex) {
    return WriteImage(Operation::UpdateCE, deviceIndex);
}

CONTRACT_EXPORT int32_t CONTRACT_CALL FormatExtended(int32_t deviceIndex) {
    return Forward(Operation::FormatExtended, deviceIndex);
}

CONTRACT_EXPORT int32_t CONTRACT_CALL BackCEMode(int32_t deviceIndex) {
    return Forward(Operation::BackCEMode, deviceIndex);
}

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
