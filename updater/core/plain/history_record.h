// One run's records in the outcome history: single lines of JSON, one
// written when the update begins and one when the run ends. No Windows API
// here: the conversion of the system's single-byte texts is handed in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Raised whenever a field changes its meaning; readers check it first.
constexpr int kHistoryFormat = 2;

enum class RunMode { Interactive, Silent, StressCycle, DefaultError };
enum class RunOutcome { Finished, Error, Cancelled, GaveUp, NotRun, Aborted };

// Something that went wrong during a run, in the order it happened.
struct RunFailure {
    enum class Kind { Image, RecoveryAttempt, ErrorReport, Note };
    Kind kind = Kind::Note;
    int32_t image = 0;    // of an image write: 1 radio, 2 extended, 4 operating system
    int32_t attempt = 0;  // of a recovery attempt, the first is 1
    int32_t code = 0;     // the write's result, the attempt's answer, the reported code
    std::string text;     // of a note, in the system's code page
};

// The failures of a run, bounded: a run whose image fails for ever loops
// through the recovery without end, and its record must still fit a line.
// The first and the last kKept are kept, with the number left out between.
class FailureList {
public:
    static constexpr size_t kKept = 32;
    void Add(RunFailure failure);
    std::vector<RunFailure> Kept() const;  // in order
    size_t LeftOut() const { return leftOut_; }
    bool Empty() const { return first_.empty(); }

private:
    std::vector<RunFailure> first_;
    std::vector<RunFailure> last_;  // ring of up to kKept, oldest at next_
    size_t next_ = 0;
    size_t leftOut_ = 0;
};

struct RunRecord {
    std::string run;          // the run's id; a started record and its end share it
    std::string start, end;   // UTC, "2026-12-21T01:10:33.123Z"
    std::string utcOffset;    // of local time from UTC at the start, "+01:00"
    uint32_t durationMs = 0;  // from start to end
    std::string machine;      // UTF-8 already (the system gives it in UTF-16)
    RunMode mode = RunMode::Interactive;
    int32_t cycle = 0;  // of a stress test, the first is 1
    std::string programVersion, kobVersion, uiVersion, platform;
    // The device as the session record last gave it; empty until a call
    // filled the record. Each text as its field holds it, up to its size.
    bool deviceKnown = false;
    std::vector<std::string> modelIds, customerIds, infoTexts;
    std::string identityCode;            // shown by the identity mismatch screen (512, 513)
    int32_t imagesDue = 0;               // bit set: 1 radio, 2 extended, 4 operating system
    std::vector<int32_t> imagesWritten;  // one bit per successful write, in order, repeats included
    int32_t recoveryAttempts = 0;        // sessions the recovery tried to open again
    FailureList failures;
    RunOutcome outcome = RunOutcome::Finished;
    int32_t code = 0;    // of an error
    std::string cbText;  // of an error: the record's cbText as the error title showed it
    std::string screen;  // of a cancel: "welcome", "confirmation", "power check"
    std::string reason;  // of a run that did not start, or that ended without an outcome
};

// Turns a text in the system's single-byte (ANSI) code page into UTF-8.
using TextToUtf8 = std::function<std::string(std::string_view)>;

// The record written as the update begins: who, where, what, when. A
// record "started" without an "ended" of the same run id is a run that was
// killed, crashed or hangs.
std::string FormatStartedLine(const RunRecord& record, const TextToUtf8& toUtf8);
// The record written as the run ends, with its failures and outcome.
std::string FormatHistoryLine(const RunRecord& record, const TextToUtf8& toUtf8);

// Both are one JSON object followed by a newline, in UTF-8: every text goes
// through toUtf8, and whatever comes back that is not UTF-8 becomes U+FFFD,
// so that the line is JSON whatever the conversion did. Control characters
// are \u escapes.

// The line with a "historyCut" field saying why older records were dropped,
// put right after the format number.
std::string WithHistoryCut(const std::string& line, std::string_view why, const TextToUtf8& toUtf8);

// Of a history's text, the end that a cut keeps: whole lines only, at most
// `limit` bytes of them, the newest.
std::string_view NewestWholeLines(std::string_view text, size_t limit);

// "+01:00", "-03:30", "+00:00" for minutes east of UTC.
std::string FormatUtcOffset(int32_t minutesEast);

// The records of a history file's text: every line that ends in a newline
// and holds one whole JSON object. A line that a crash cut short, or that
// was glued to one, is not a record.
std::vector<std::string> CompleteHistoryLines(std::string_view text);
