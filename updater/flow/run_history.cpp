#include "updater/flow/run_history.h"

#include <cstdio>

#include "updater/core/history.h"
#include "updater/core/plain/bounded_text.h"
#include "updater/core/state.h"
#include "updater/core/titles.h"

namespace {

RunRecord current;
bool started = false;

std::string DottedVersion(const char* path) {
    uint16_t parts[4];
    if (!ReadProductVersionParts(path, parts)) return {};
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", parts[0], parts[1], parts[2], parts[3]);
    return text;
}

}  // namespace

void StartRunRecord() {
    current = RunRecord{};
    current.start = HistoryTimestamp();
    recoveryAttempts = 0;
    started = true;
}

void NoteImageWritten(int32_t bit) { current.imagesWritten.push_back(bit); }

void EndRunRecord(RunOutcome outcome, const char* detail) {
    if (!started) StartRunRecord();
    RunRecord& r = current;
    r.end = HistoryTimestamp();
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
    r.imagesDue = (radioStageDue ? 1 : 0) | (extendedStageDue ? 2 : 0) | (ceStageDue ? 4 : 0);
    r.recoveryAttempts = recoveryAttempts;
    r.outcome = errorReported ? RunOutcome::Error : outcome;
    if (r.outcome == RunOutcome::Error) {
        r.code = reportedErrorCode;
        r.cbText = std::string(FieldText(reportedCbText));
    } else if (r.outcome == RunOutcome::Cancelled) {
        r.screen = detail;
    } else if (r.outcome == RunOutcome::NotRun) {
        r.reason = detail;
    }
    AppendHistoryLine(FormatHistoryLine(r));
    started = false;
}
