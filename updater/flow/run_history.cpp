#include "updater/flow/run_history.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "updater/core/history.h"
#include "updater/core/history_notes.h"
#include "updater/core/plain/bounded_text.h"
#include "updater/core/state.h"
#include "updater/core/titles.h"

namespace {

HistoryMoment began;
bool open = false;
bool startedWritten = false;

// As the title shows it: the version resource of the file in the folder,
// which is the real library's whenever the session recorder carries it.
std::string DottedVersion(const char* path) {
    uint16_t parts[4];
    if (!ReadProductVersionParts(path, parts)) return {};
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", parts[0], parts[1], parts[2], parts[3]);
    return text;
}

// What both records say; read again at the end, as the files may change.
void FillWhoAndWhat(RunRecord& r) {
    if (defaultErrorRequested) {
        r.mode = RunMode::DefaultError;
    } else if (stressTest) {
        r.mode = RunMode::StressCycle;
        r.cycle = stressCycle;
    } else if (silentMode) {
        r.mode = RunMode::Silent;
    }
    if (exePath[0] == '\0') FindOwnExecutable();
    r.programVersion = exePath[0] != '\0' ? DottedVersion(exePath) : "";
    r.kobVersion = DottedVersion(".\\KOB.dll");
    r.uiVersion = DottedVersion(".\\UI.dll");
    char platform[kPlatformTextSize];
    ReadPlatform(platform);
    r.platform = platform;
}

template <size_t Count, size_t Size>
std::vector<std::string> Texts(const char (&fields)[Count][Size]) {
    std::vector<std::string> out;
    for (const auto& field : fields) out.emplace_back(FieldText(field));
    return out;
}

// The device as the session record gives it, once a call has filled it.
void FillDevice(RunRecord& r) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&sessionRecord);
    bool filled = false;
    for (size_t i = 0; i < sizeof sessionRecord && !filled; ++i) filled = bytes[i] != 0;
    // A screen that showed an identity code had a record, blank or not.
    if (!filled && r.identityCode.empty()) return;
    r.deviceKnown = true;
    r.modelIds = Texts(sessionRecord.modelIds);
    r.customerIds = Texts(sessionRecord.customerIds);
    r.infoTexts = Texts(sessionRecord.infoTexts);
}

}  // namespace

void StartRunRecord() {
    RunRecord& current = CurrentRunRecord();
    current = RunRecord{};
    began = HistoryNow();
    current.run = began.compact + "-" + [] {
        char pid[16];
        std::snprintf(pid, sizeof pid, "%08lX", GetCurrentProcessId());
        return std::string(pid);
    }();
    current.start = began.utc;
    current.utcOffset = began.utcOffset;
    current.machine = MachineName();
    recoveryAttempts = 0;
    open = true;
    startedWritten = false;
    TakePendingProblems();
}

void NoteUpdateBegins() {
    if (!open) StartRunRecord();
    if (startedWritten) return;
    startedWritten = true;
    FillWhoAndWhat(CurrentRunRecord());
    AppendHistoryLine(FormatStartedLine(CurrentRunRecord(), AnsiToUtf8), HistoryPlace::BeginsRun);
}

void EndRunRecord(RunOutcome outcome, const char* detail) {
    if (!open) StartRunRecord();
    TakePendingProblems();
    RunRecord& r = CurrentRunRecord();
    const HistoryMoment ended = HistoryNow();
    r.end = ended.utc;
    r.durationMs = ended.ticks - began.ticks;
    FillWhoAndWhat(r);
    FillDevice(r);
    r.imagesDue = (radioStageDue ? 1 : 0) | (extendedStageDue ? 2 : 0) | (ceStageDue ? 4 : 0);
    r.recoveryAttempts = recoveryAttempts;
    r.outcome = errorReported ? RunOutcome::Error : outcome;
    if (r.outcome == RunOutcome::Error) {
        r.code = reportedErrorCode;
        r.cbText = std::string(FieldText(reportedCbText));
    } else if (r.outcome == RunOutcome::Cancelled) {
        r.screen = detail;
    } else if (r.outcome == RunOutcome::NotRun || r.outcome == RunOutcome::Aborted) {
        r.reason = detail;
    }
    // After its started record, in the same file.
    AppendHistoryLine(FormatHistoryLine(r, AnsiToUtf8),
                      startedWritten ? HistoryPlace::WithinRun : HistoryPlace::BeginsRun);
    open = false;
}

void EndOpenRunRecord(const char* reason) {
    if (open) EndRunRecord(RunOutcome::Aborted, reason);
}
