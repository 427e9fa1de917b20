// KOB.dll stand-in: a device simulator answering the operations
// from a scenario, journaling every call for the tests that watch it.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "contracts/kob_library.h"
#include "scenario/scenario.h"
#include "standin_text.h"
#include "scenario/bed_results.h"

using kobsim::Operation;

namespace {

using standin::Device;
using standin::Environment;
using standin::FullPath;
using standin::OneLine;
using standin::Pointer;

// Every operation answers this while the scenario could not be used, so a
// broken scenario is never mistaken for a device's own result.
constexpr int32_t kBrokenScenarioResult = bed::kBrokenScenario;
// A replay answers this for a call its recording does not hold, and for
// every call after it: the replay has left what was recorded, and nothing
// it could answer would be what the device did.
constexpr int32_t kNotRecordedResult = bed::kNotRecorded;
constexpr size_t kMaxScenarioBytes = 1 << 20;

CRITICAL_SECTION stateLock;   // scenario, counters, registered window
CRITICAL_SECTION outputLock;  // journal and log files: whole lines only
LARGE_INTEGER loadTime;
LARGE_INTEGER tickRate;

bool loaded = false;
bool broken = false;
kobsim::Scenario scenario;
std::string scenarioName;  // path as given, or "" for the built-in device
std::string journalPath;
std::string logDirectory;
std::string eventTag;
bool recordedPace = false;  // KOBSIM_PACE=recorded: a recording's times are kept
uint32_t callCount = 0;
uint32_t operationCalls[kobsim::kOperationCount] = {};
HWND progressWindow = nullptr;
UINT progressMessageNumber = progressMessage;
HANDLE holdEvents[kobsim::kOperationCount][2] = {};  // begun, release; kept for the process
bool beyondRecording = false;                        // a call the recording lacks has been answered

// The longest path taken from KOBSIM_SCENARIO or KOBSIM_JOURNAL. A longer
// one is reported, never dropped: dropping it would run the healthy device
// in place of the scenario that was asked for.
constexpr size_t kMaxPathSetting = MAX_PATH * 2 - 1;

// "" when the setting's path is usable, else the problem.
std::string PathSettingProblem(const char* name, const std::string& value) {
    if (value.size() <= kMaxPathSetting) return {};
    return std::string(name) + " is " + std::to_string(value.size()) +
           " characters long; the simulator takes at most " + std::to_string(kMaxPathSetting);
}

// Event names are kernel object names: keep the tag to characters that
// cannot reach another namespace ("Global\...") or another object.
std::string SafeTag(std::string tag) {
    if (tag.empty()) tag = "default";
    if (tag.size() > 64) tag.resize(64);
    for (char& c : tag) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!plain) c = '_';
    }
    return tag;
}

unsigned long long MillisecondsSinceLoad() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<unsigned long long>((now.QuadPart - loadTime.QuadPart) * 1000 / tickRate.QuadPart);
}

void AppendFile(const std::string& path, const std::string& line) {
    // Opened and closed per line: the updater renames the logs between
    // cycles and tests read the journal while calls go on.
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
}

std::string LocalTimeText() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u %02u:%02u:%02u.%03u", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond, t.wMilliseconds);
    return buffer;
}

// One journal line: call number, event, operation, arguments, result,
// thread id, milliseconds since the library was loaded.
void Journal(uint32_t call, const char* event, const std::string& operation, const std::string& arguments,
             const std::string& result) {
    const std::string line = standin::JournalLine(call, event, operation, arguments, result, MillisecondsSinceLoad());
    EnterCriticalSection(&outputLock);
    AppendFile(journalPath, line);
    LeaveCriticalSection(&outputLock);
}

// Every line says that it comes from the simulator: the logs sit where the
// device maker's library writes its own, and a support person reading one
// must not take a rehearsal for an update of a real device.
constexpr char kLogMark[] = "[device simulator] ";

void DeviceLogs(const std::string& summary, const std::string& detail) {
    std::string stamp = LocalTimeText();
    std::ostringstream debug;
    debug << stamp << " " << kLogMark << "[" << GetCurrentThreadId() << "] " << OneLine(detail) << "\r\n";
    EnterCriticalSection(&outputLock);
    AppendFile(logDirectory + "KOB.log", stamp + " " + kLogMark + OneLine(summary) + "\r\n");
    AppendFile(logDirectory + "KOBDBG.log", debug.str());
    LeaveCriticalSection(&outputLock);
}

// The size is asked before anything is read, so a huge file costs nothing;
// at most one byte past the limit is read, in case the file grows meanwhile.
bool ReadScenarioFile(const std::string& path, std::string& text, std::string& problem) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        problem = "cannot open the scenario file";
        return false;
    }
    LARGE_INTEGER size{};
    bool ok = GetFileSizeEx(file, &size) != 0;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        problem = "not a file on a disk (a device, pipe or console): not read";
        ok = false;
    } else if (!ok) {
        problem = "cannot read the scenario file's size";
    } else if (static_cast<unsigned long long>(size.QuadPart) > kMaxScenarioBytes) {
        problem = "the scenario file is larger than 1 MiB (" + std::to_string(size.QuadPart) + " bytes)";
        ok = false;
    } else {
        text.assign(kMaxScenarioBytes + 1, '\0');
        size_t got = 0;
        DWORD n = 0;
        while (got < text.size() &&
               ReadFile(file, text.data() + got, static_cast<DWORD>(text.size() - got), &n, nullptr) && n > 0) {
            got += n;
        }
        text.resize(got);
        if (got > kMaxScenarioBytes) {
            problem = "the scenario file is larger than 1 MiB";
            ok = false;
        }
    }
    CloseHandle(file);
    return ok;
}

// "" when the file at path was read into text, else why it was not. A
// path whose last part Windows takes for a device is never opened: AUX or
// COM1 would wait for a device without end and NUL would read as nothing.
// A scenario that is empty or a recording without its head is refused:
// the healthy device stands in only when no file is named.
std::string ReadGivenFile(const std::string& path, std::string& text, bool scenarioFile) {
    if (kobsim::NamesDevice(path)) {
        return path +
               ": the name is a device's (NUL, AUX, CON, PRN, COM1 to COM9, LPT1 to LPT9, with any "
               "extension), not a file's: not opened";
    }
    std::string problem;
    if (!ReadScenarioFile(path, text, problem)) return path + ": " + problem;
    if (scenarioFile) {
        if (auto unusable = kobsim::GivenFileProblem(text)) return path + ": " + *unusable;
    }
    return {};
}

// Reads the scenario on the first call rather than at load, so that a
// message box never runs under the loader lock.
void EnsureLoaded() {
    std::string errorText;
    EnterCriticalSection(&stateLock);
    if (!loaded) {
        loaded = true;
        journalPath = Environment("KOBSIM_JOURNAL");
        // A journal path too long to use: the journal, with the error, goes
        // to the working directory's default one.
        errorText = PathSettingProblem("KOBSIM_JOURNAL", journalPath);
        if (!errorText.empty()) journalPath.clear();
        journalPath = FullPath(journalPath.empty() ? "kob_journal.log" : journalPath);
        logDirectory = Environment("KOBSIM_LOG_DIR");
        if (logDirectory.empty()) logDirectory = "c:\\";
        if (logDirectory.back() != '\\' && logDirectory.back() != '/') logDirectory += '\\';
        eventTag = SafeTag(Environment("KOBSIM_TAG"));
        recordedPace = Environment("KOBSIM_PACE") == "recorded";

        std::string named = Environment("KOBSIM_SCENARIO");
        if (!named.empty()) {
            scenarioName = named;
        } else if (GetFileAttributesA("kob_scenario.ini") != INVALID_FILE_ATTRIBUTES) {
            scenarioName = "kob_scenario.ini";
        }
        // A storyboard's photo stops, kept beside the scenario so that its
        // bytes stay as given.
        const std::string stopsName = Environment("KOBSIM_STOPS");
        scenario = kobsim::Scenario::Healthy();
        if (errorText.empty()) errorText = PathSettingProblem("KOBSIM_SCENARIO", scenarioName);
        if (errorText.empty()) errorText = PathSettingProblem("KOBSIM_STOPS", stopsName);
        if (errorText.empty() && !scenarioName.empty()) {
            std::string text;
            errorText = ReadGivenFile(scenarioName, text, true);
            if (errorText.empty()) {
                kobsim::ParseOutcome outcome = kobsim::ParseScenario(text);
                if (outcome.error) {
                    errorText =
                        scenarioName + ":" + std::to_string(outcome.error->line) + ": " + outcome.error->message;
                } else {
                    scenario = std::move(outcome.scenario);
                }
            }
        }
        if (errorText.empty() && !stopsName.empty()) {
            std::string text;
            errorText = ReadGivenFile(stopsName, text, false);
            if (errorText.empty()) {
                if (auto error = kobsim::AddStops(scenario, text)) {
                    errorText = stopsName + ":" + std::to_string(error->line) + ": " + error->message;
                }
            }
        }
        broken = !errorText.empty();
        const std::string cutLine = broken ? std::string() : scenario.cutLine;
        std::string scenarioShown = scenarioName.empty()                    ? std::string("(built-in healthy device)")
                                    : scenarioName.size() > kMaxPathSetting ? scenarioName.substr(0, 64) + "..."
                                                                            : FullPath(scenarioName);
        Journal(0, "load", "KOB.dll", "scenario=" + scenarioShown,
                broken ? std::to_string(kBrokenScenarioResult) : "0");
        if (!cutLine.empty()) {
            Journal(0, "cut-line", "scenario",
                    "the recording's last line has no line end (the program was ended while it was written) and "
                    "is not used: " +
                        cutLine,
                    "-");
        }
        if (broken) {
            Journal(0, "error", "scenario", errorText, std::to_string(kBrokenScenarioResult));
            DeviceLogs("scenario error: " + errorText, "scenario error: " + errorText);
        }
    } else {
        LeaveCriticalSection(&stateLock);
        return;
    }
    LeaveCriticalSection(&stateLock);

    if (!errorText.empty() && Environment("KOBSIM_NO_MESSAGEBOX") != "1") {
        std::string message = "The device simulator cannot use its scenario:\n\n" + errorText +
                              "\n\nEvery device operation will fail with code " +
                              std::to_string(kBrokenScenarioResult) + ".";
        MessageBoxA(nullptr, message.c_str(), "KOB device simulator", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    }
}

HANDLE HoldEvent(Operation op, int which) {
    HANDLE& slot = holdEvents[static_cast<size_t>(op)][which];
    if (!slot) {
        std::string name =
            "KOBSIM_" + eventTag + "_" + kobsim::OperationName(op) + (which == 0 ? "_begun" : "_release");
        // Auto-reset on both sides: one begun signal per held call, one
        // release per SetEvent. Whoever creates first decides the kind, so
        // tests create them the same way.
        slot = CreateEventA(nullptr, FALSE, FALSE, name.c_str());
    }
    return slot;
}

void Hold(uint32_t call, Operation op, uint32_t timeoutMs) {
    EnterCriticalSection(&stateLock);
    HANDLE begun = HoldEvent(op, 0);
    HANDLE release = HoldEvent(op, 1);
    LeaveCriticalSection(&stateLock);
    if (!begun || !release) {
        Journal(call, "hold-failed", kobsim::OperationName(op), "error=" + std::to_string(GetLastError()), "-");
        return;
    }
    Journal(call, "held", kobsim::OperationName(op), "timeoutMs=" + std::to_string(timeoutMs), "-");
    SetEvent(begun);
    DWORD waited = WaitForSingleObject(release, timeoutMs);
    Journal(call, waited == WAIT_OBJECT_0 ? "released" : "hold-timeout", kobsim::OperationName(op), "", "-");
}

void SendProgress(uint32_t call, Operation op, int64_t value) {
    EnterCriticalSection(&stateLock);
    HWND window = progressWindow;
    UINT message = progressMessageNumber;
    LeaveCriticalSection(&stateLock);
    std::string argument = "value=" + std::to_string(value);
    if (!window) {
        Journal(call, "progress", kobsim::OperationName(op), argument, "no-window");
        return;
    }
    WPARAM wParam = static_cast<WPARAM>(static_cast<uint32_t>(value));
    LRESULT answer = SendMessageA(window, message, wParam, 0);
    Journal(call, "progress", kobsim::OperationName(op), argument, std::to_string(static_cast<long long>(answer)));
    DeviceLogs(std::string(kobsim::OperationName(op)) + " " + std::to_string(value) + "%",
               std::string(kobsim::OperationName(op)) + " progress " + argument);
}

struct SendJob {
    uint32_t call;
    Operation op;
    int64_t value;
};
DWORD WINAPI SendFromOwnThread(LPVOID parameter) {
    const SendJob* job = static_cast<const SendJob*>(parameter);
    SendProgress(job->call, job->op, job->value);
    return 0;
}

// A value the recorded library sent from a thread other than the caller's
// goes from another thread here too, in its turn.
void SendProgressFrom(kobsim::SenderThread sender, uint32_t call, Operation op, int64_t value) {
    if (sender == kobsim::SenderThread::Caller) {
        SendProgress(call, op, value);
        return;
    }
    SendJob job{call, op, value};
    HANDLE thread = CreateThread(nullptr, 0, SendFromOwnThread, &job, 0, nullptr);
    if (!thread) {
        Journal(call, "progress-thread-failed", kobsim::OperationName(op), "error=" + std::to_string(GetLastError()),
                "-");
        SendProgress(call, op, value);
        return;
    }
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

struct CallContext {
    uint32_t call;
    uint32_t callNumber;  // of this operation, 1-based
    int32_t result;
    bool held;
    std::vector<kobsim::ProgressStep> timeline;
    uint32_t holdTimeoutMs;
    uint32_t progressIntervalMs;
    unsigned long long begunMs;
    // At the recorded pace: when each progress value is sent and when the
    // call returns, in milliseconds after it began.
    std::vector<uint32_t> progressMs;
    std::optional<uint32_t> durationMs;
    std::optional<kobsim::RecordFields> record;  // the record this call left when recorded
    kobsim::Fate fate = kobsim::Fate::Scripted;
    bool firstRefusal = false;                          // the first call of the replay that its recording lacks
    uint32_t sessionCall = 0;                           // when recorded: its number in the recorded session
    std::string crash;                                  // when recorded: the exception that ended it, if one did
    std::vector<kobsim::SenderThread> progressThreads;  // when recorded: who sent each value
};

// A recorded time that has already passed (a hold, a slow machine) is not
// made up for: the replay only never runs ahead of the recording.
void WaitUntilRecorded(const CallContext& context, uint32_t offsetMs) {
    unsigned long long due = context.begunMs + offsetMs;
    unsigned long long now = MillisecondsSinceLoad();
    if (due > now) Sleep(static_cast<DWORD>(due - now));
}

CallContext Begin(Operation op, const std::string& arguments) {
    EnsureLoaded();
    CallContext context{};
    EnterCriticalSection(&stateLock);
    context.call = ++callCount;
    context.callNumber = ++operationCalls[static_cast<size_t>(op)];
    if (broken) {
        context.result = kBrokenScenarioResult;
    } else {
        const kobsim::Answer answer = scenario.AnswerFor(op, context.callNumber);
        context.firstRefusal = !beyondRecording && answer.fate == kobsim::Fate::NotRecorded;
        context.fate = beyondRecording ? kobsim::Fate::NotRecorded : answer.fate;
        context.result = context.fate == kobsim::Fate::NotRecorded ? kNotRecordedResult : answer.result;
        if (context.fate == kobsim::Fate::NotRecorded) beyondRecording = true;
        context.held = scenario.holds[static_cast<size_t>(op)].Holds(context.callNumber);
        context.timeline = scenario.TimelineFor(op, context.callNumber);
        context.holdTimeoutMs = scenario.holdTimeoutMs;
        context.progressIntervalMs = scenario.progressIntervalMs;
        const size_t index = static_cast<size_t>(op);
        if (auto it = scenario.recordByCall[index].find(context.callNumber); it != scenario.recordByCall[index].end()) {
            context.record = it->second;
        }
        if (auto it = scenario.recordedCalls[index].find(context.callNumber);
            it != scenario.recordedCalls[index].end()) {
            context.sessionCall = it->second.sessionCall;
            context.crash = it->second.crash;
        }
        if (auto it = scenario.progressThreadsByCall[index].find(context.callNumber);
            it != scenario.progressThreadsByCall[index].end()) {
            context.progressThreads = it->second;
        }
        if (recordedPace) {
            if (auto it = scenario.progressMsByCall[index].find(context.callNumber);
                it != scenario.progressMsByCall[index].end()) {
                context.progressMs = it->second;
            }
            const auto& durations = scenario.durationsMs[index];
            if (context.callNumber <= durations.size()) context.durationMs = durations[context.callNumber - 1];
            if (auto it = scenario.recordedCalls[index].find(context.callNumber);
                it != scenario.recordedCalls[index].end() && it->second.durationMs) {
                context.durationMs = it->second.durationMs;
            }
        }
    }
    context.begunMs = MillisecondsSinceLoad();
    LeaveCriticalSection(&stateLock);
    Journal(context.call, "begin", kobsim::OperationName(op), arguments, "-");
    return context;
}

int32_t End(Operation op, const CallContext& context, const std::string& arguments) {
    if (context.durationMs) WaitUntilRecorded(context, *context.durationMs);
    std::string result = std::to_string(context.result);
    Journal(context.call, "end", kobsim::OperationName(op), arguments, result);
    DeviceLogs(std::string(kobsim::OperationName(op)) + "(" + arguments + ") = " + result,
               "call " + std::to_string(context.call) + " " + kobsim::OperationName(op) + " #" +
                   std::to_string(context.callNumber) + " (" + arguments + ") = " + result);
    return context.result;
}

// What a replay does where its recording ends. A call that began and never
// returned is held without end, as the wizard waited for it; a call the
// recording does not hold is refused with its own code, and when that code
// could not stop the wizard (the results it does not examine, or reads as
// a device state) the replay is ended, so that it never goes on to a
// finish the recording does not show.
void KeepToTheRecording(Operation op, CallContext& context) {
    const std::string name = kobsim::OperationName(op);
    const std::string which = name + " (its call " + std::to_string(context.callNumber) + ", call " +
                              std::to_string(context.call) + " of this replay)";
    if (context.fate == kobsim::Fate::RepeatedPoll) {
        Journal(context.call, "repeated", name,
                which + " is beyond the recorded polls; the last recorded answer repeats",
                std::to_string(context.result));
        return;
    }
    if (context.fate == kobsim::Fate::NeverReturned) {
        // A crash is on record as such; a call with neither its end nor a
        // crash was cut off by the program's end: it ended (or was ended,
        // a hang killed, say) while the library had the call.
        const std::string which = "its call " + std::to_string(context.callNumber) + ", call " +
                                  std::to_string(context.sessionCall) + " of the recorded session";
        const std::string text =
            context.crash.empty() ? "the real library never returned from " + name + " (" + which +
                                        "): the program ended or was ended during it; the replay holds it without end"
                                  : "the real library crashed in " + name + " (" + context.crash + "; " + which +
                                        "); the replay holds it without end";
        Journal(context.call, "never-returned", name, text, "-");
        DeviceLogs(text, "call " + std::to_string(context.call) + " " + text);
        // No release of a test's reaches it: the recorded call never ended.
        for (;;) Sleep(INFINITE);
    }
    if (context.fate != kobsim::Fate::NotRecorded) return;
    const bool first = context.firstRefusal;
    const std::string text =
        first ? which + " is not in the recording; it answers " + std::to_string(kNotRecordedResult)
              : which + " comes after the replay left its recording; it answers " + std::to_string(kNotRecordedResult);
    Journal(context.call, "not-recorded", name, text, std::to_string(kNotRecordedResult));
    DeviceLogs("not recorded: " + text, "call " + std::to_string(context.call) + " not recorded: " + text);
    const bool stopsTheWizard = op == Operation::Initialization || op == Operation::EnterBL || kobsim::IsImageWrite(op);
    static LONG ended = 0;
    if (!first || stopsTheWizard || InterlockedExchange(&ended, 1) != 0) return;
    // Reached only by the first refused call, once: later calls of a replay
    // that has left its recording answer the code and nothing more.
    Journal(context.call, "replay-ended", name,
            "the replay ends here: the program is stopped with exit code " + std::to_string(kNotRecordedResult),
            std::to_string(kNotRecordedResult));
    if (Environment("KOBSIM_NO_MESSAGEBOX") != "1") {
        std::string message = "The recording being replayed holds no " + which +
                              ".\n\nWhat the device answered there was not recorded, so the replay ends here: "
                              "the program is stopped with exit code " +
                              std::to_string(kNotRecordedResult) + ".";
        MessageBoxA(nullptr, message.c_str(), "KOB device simulator", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    }
    TerminateProcess(GetCurrentProcess(), kNotRecordedResult);
}

// Operations without a record or a timeline: answer, holding first if asked.
int32_t Simple(Operation op, const std::string& arguments) {
    CallContext context = Begin(op, arguments);
    if (context.held) Hold(context.call, op, context.holdTimeoutMs);
    KeepToTheRecording(op, context);
    return End(op, context, arguments);
}

int32_t WriteImage(Operation op, const std::string& arguments) {
    CallContext context = Begin(op, arguments);
    bool marker = false;
    for (const auto& step : context.timeline) marker = marker || step.isHold;
    if (context.held && !marker) Hold(context.call, op, context.holdTimeoutMs);
    size_t sent = 0;
    for (const auto& step : context.timeline) {
        if (step.isHold) {
            if (context.held) Hold(context.call, op, context.holdTimeoutMs);
        } else {
            if (sent < context.progressMs.size()) WaitUntilRecorded(context, context.progressMs[sent]);
            const kobsim::SenderThread sender =
                sent < context.progressThreads.size() ? context.progressThreads[sent] : kobsim::SenderThread::Caller;
            ++sent;
            SendProgressFrom(sender, context.call, op, step.value);
            if (context.progressIntervalMs) Sleep(context.progressIntervalMs);
        }
    }
    KeepToTheRecording(op, context);
    return End(op, context, arguments);
}

void WriteFields(SessionRecord* record, const kobsim::RecordFields& content) {
    for (int i = 0; i < 4; ++i) kobsim::WriteField(record->modelIds[i], kobsim::kModelIdWidth, content.modelIds[i]);
    for (int i = 0; i < 4; ++i) {
        kobsim::WriteField(record->customerIds[i], kobsim::kCustomerIdWidth, content.customerIds[i]);
    }
    for (int i = 0; i < 6; ++i) kobsim::WriteField(record->infoTexts[i], kobsim::kInfoTextWidth, content.infoTexts[i]);
    kobsim::WriteField(record->cbText, kobsim::kCbTextWidth, content.cbText);
}

// The record of a call the recording lacks: empty but for the reason, so
// the error title reads EC:2991 CB:NOT RECORDED.
kobsim::RecordFields NotRecordedFields() {
    kobsim::RecordFields fields;
    fields.cbText.text = "NOT RECORDED";
    return fields;
}

void FillRecord(SessionRecord* record) {
    kobsim::Scenario content;
    EnterCriticalSection(&stateLock);
    if (broken) {
        content = kobsim::Scenario{};
        content.cbText.text = "BAD SCENARIO";
    } else {
        content = scenario;
    }
    LeaveCriticalSection(&stateLock);
    WriteFields(record, {content.modelIds, content.customerIds, content.infoTexts, content.cbText});
}

}  // namespace

CONTRACT_EXPORT int32_t CONTRACT_CALL Initialization(SessionRecord* record, int32_t deviceIndex) {
    std::string arguments = "record=" + Pointer(record) + " " + Device(deviceIndex);
    CallContext context = Begin(Operation::Initialization, arguments);
    if (context.held) Hold(context.call, Operation::Initialization, context.holdTimeoutMs);
    KeepToTheRecording(Operation::Initialization, context);
    if (record && context.fate == kobsim::Fate::NotRecorded)
        WriteFields(record, NotRecordedFields());
    else if (record && context.record)
        WriteFields(record, *context.record);
    else if (record)
        FillRecord(record);
    return End(Operation::Initialization, context, arguments);
}

CONTRACT_EXPORT int32_t CONTRACT_CALL EnterBL(SessionRecord* record, int32_t deviceIndex) {
    std::string arguments = "record=" + Pointer(record) + " " + Device(deviceIndex);
    CallContext context = Begin(Operation::EnterBL, arguments);
    if (context.held) Hold(context.call, Operation::EnterBL, context.holdTimeoutMs);
    KeepToTheRecording(Operation::EnterBL, context);
    // Only a recording says what EnterBL left in the record; otherwise it is untouched.
    if (record && context.fate == kobsim::Fate::NotRecorded)
        WriteFields(record, NotRecordedFields());
    else if (record && context.record)
        WriteFields(record, *context.record);
    return End(Operation::EnterBL, context, arguments);
}

CONTRACT_EXPORT int32_t CONTRACT_CALL SendHandle(void* window, uint32_t message, int32_t deviceIndex) {
    std::string arguments =
        "window=" + Pointer(window) + " message=" + std::to_string(message) + " " + Device(deviceIndex);
    CallContext context = Begin(Operation::SendHandle, arguments);
    EnterCriticalSection(&stateLock);
    progressWindow = static_cast<HWND>(window);
    progressMessageNumber = message;
    LeaveCriticalSection(&stateLock);
    if (context.held) Hold(context.call, Operation::SendHandle, context.holdTimeoutMs);
    KeepToTheRecording(Operation::SendHandle, context);
    return End(Operation::SendHandle, context, arguments);
}

// The operations that only answer, and the image writes, made from the
// contract's list; the others are above.
#define KOBSIM_ANSWER_plain(name, parameters, arguments)                   \
    CONTRACT_EXPORT int32_t CONTRACT_CALL name parameters {                \
        return Simple(Operation::name, STANDIN_ARGUMENTS_TEXT(arguments)); \
    }
#define KOBSIM_ANSWER_image(name, parameters, arguments)                       \
    CONTRACT_EXPORT int32_t CONTRACT_CALL name parameters {                    \
        return WriteImage(Operation::name, STANDIN_ARGUMENTS_TEXT(arguments)); \
    }
#define KOBSIM_ANSWER_own(name, parameters, arguments)
#define KOBSIM_ANSWER(name, shape, parameters, arguments) KOBSIM_ANSWER_##shape(name, parameters, arguments)
KOB_OPERATIONS(KOBSIM_ANSWER)

// Every operation of the list is exported: the address of each, one missing
// here fails the link.
#define KOBSIM_ADDRESS(name, shape, parameters, arguments) reinterpret_cast<const void*>(&name),
extern const void* const kobsimEveryOperation[];
const void* const kobsimEveryOperation[] = {KOB_OPERATIONS(KOBSIM_ADDRESS)};

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        QueryPerformanceFrequency(&tickRate);
        QueryPerformanceCounter(&loadTime);
        InitializeCriticalSection(&stateLock);
        InitializeCriticalSection(&outputLock);
    } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        // Unloaded by FreeLibrary (not process exit): a later load starts afresh.
        for (auto& pair : holdEvents) {
            for (HANDLE& event : pair) {
                if (event) CloseHandle(event);
                event = nullptr;
            }
        }
        DeleteCriticalSection(&outputLock);
        DeleteCriticalSection(&stateLock);
    }
    return TRUE;
}
