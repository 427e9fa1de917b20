// The device simulator's scenario: what Initialization puts into the
// session record, what each operation answers, how each image write moves
// the progress bar and which calls wait for a test. Plain C++ so the reader
// has no window or file dependency; the format is described in SCENARIOS.md.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contracts/kob_operations.h"

namespace kobsim {

// The device library's operations, in the contract's order.
enum class Operation {
#define KOBSIM_OPERATION(name, shape, parameters, arguments) name,
    KOB_OPERATIONS(KOBSIM_OPERATION)
#undef KOBSIM_OPERATION
};
#define KOBSIM_COUNT(name, shape, parameters, arguments) +1
inline constexpr int kOperationCount = 0 KOB_OPERATIONS(KOBSIM_COUNT);
#undef KOBSIM_COUNT

const char* OperationName(Operation operation);
std::optional<Operation> OperationByName(std::string_view name);  // any letter case
bool IsImageWrite(Operation operation);

// One field of the session record. When fillPattern is set the field is
// filled to its last byte by repeating it, with no terminator.
struct FieldText {
    std::string text;
    bool fill = false;
};

// A step of an image write's timeline: a progress value to send, or the
// point at which a held call waits for its release.
struct ProgressStep {
    bool isHold = false;
    int64_t value = 0;  // sent as the 32-bit pattern: -3 arrives as 0xFFFFFFFD
};

struct HoldRule {
    bool every = false;           // "all"
    std::vector<uint32_t> calls;  // 1-based call numbers of the operation
    bool Holds(uint32_t callNumber) const;
    bool Active() const { return every || !calls.empty(); }
};

// The session record fields of one call, as a recording gives them.
struct RecordFields {
    std::array<FieldText, 4> modelIds;
    std::array<FieldText, 4> customerIds;
    std::array<FieldText, 6> infoTexts;
    FieldText cbText;
};

// Which thread a recorded progress value came from: the thread that called
// the image write, or any other (a thread of the library's own, the
// screen's thread).
enum class SenderThread { Caller, Other };

// One call of a recording: it began, and, once it returned, its result.
struct RecordedCall {
    uint32_t sessionCall = 0;  // its number among all calls of the session
    std::optional<int32_t> result;
    std::optional<uint32_t> durationMs;
    // crashed.<op>.<n>: the exception that left the real library inside
    // the call and ended the process, "0xC0000005 at KOB.real.dll+0x1234";
    // empty when the recording ends in the call without one (the program
    // ended or was ended there).
    std::string crash;
};

// How a call is answered.
enum class Fate {
    Scripted,       // a scenario written by hand: its sequence, the last value repeating
    Recorded,       // the recording's own answer for this very call
    NeverReturned,  // the recording has the call begin and never return
    NotRecorded,    // the recording does not hold this call
    RepeatedPoll,   // a power poll beyond the recorded ones: the last recorded answer
};
struct Answer {
    Fate fate = Fate::Scripted;
    int32_t result = 0;
};

struct Scenario {
    std::array<FieldText, 4> modelIds;
    std::array<FieldText, 4> customerIds;
    std::array<FieldText, 6> infoTexts;
    FieldText cbText;
    std::array<std::vector<int32_t>, kOperationCount> results;
    std::array<std::vector<ProgressStep>, kOperationCount> progress;
    std::array<HoldRule, kOperationCount> holds;
    uint32_t holdTimeoutMs = 300000;
    uint32_t progressIntervalMs = 0;  // pause after each progress value, for people watching
    std::string description;

    // What a recording adds, keyed by the operation's 1-based call number:
    // the record a call of Initialization or EnterBL left, the timeline of
    // one image write, and the milliseconds since the call began at which
    // each of its values was sent. durationsMs holds each call's duration
    // in call order. Times are used only when the replay runs at the
    // recorded pace.
    std::array<std::map<uint32_t, RecordFields>, kOperationCount> recordByCall;
    std::array<std::map<uint32_t, std::vector<ProgressStep>>, kOperationCount> progressByCall;
    std::array<std::map<uint32_t, std::vector<uint32_t>>, kOperationCount> progressMsByCall;
    std::array<std::vector<uint32_t>, kOperationCount> durationsMs;

    // A recording's calls as the session recorder wrote them, each when it
    // began and again when it returned (begun.<op>.<n>, result.<op>.<n>),
    // the thread of each progress value, and how the session was made
    // (recorded.<name>, names in lower case, values as written).
    std::array<std::map<uint32_t, RecordedCall>, kOperationCount> recordedCalls;
    std::array<std::map<uint32_t, std::vector<SenderThread>>, kOperationCount> progressThreadsByCall;
    std::map<std::string, std::string> recorded;
    // stop.<write>.<call> = n: a hold after the n-th recorded value of that
    // call, where a storyboard photographs its screen; stop.<write> = n the
    // same in the write's own timeline.
    std::array<std::map<uint32_t, uint32_t>, kOperationCount> stopAfterByCall;
    std::array<std::optional<uint32_t>, kOperationCount> stopAfter;

    // The last line of a recording made call by call when it has no line
    // end: the program was ended while the recorder wrote it, so it may be
    // cut anywhere ("= 15" of "= 1537") and is not used.
    std::string cutLine;

    // A recording made call by call (its head or any of its calls): only
    // what it holds is answered.
    bool IsRecording() const;

    // The healthy device that needs all three images.
    static Scenario Healthy();

    // The result of the callNumber-th call (1-based): the scripted sequence
    // is used in order and its last value repeats.
    int32_t ResultFor(Operation operation, uint32_t callNumber) const;

    // How the callNumber-th call is answered: by the script, or, in a
    // recording made call by call, by that call's own line, never by a
    // value made up for a call the recording lacks.
    Answer AnswerFor(Operation operation, uint32_t callNumber) const;

    // The timeline of the callNumber-th image write: its own when recorded,
    // otherwise the operation's (none in a recording made call by call).
    const std::vector<ProgressStep>& TimelineFor(Operation operation, uint32_t callNumber) const;
};

struct ParseError {
    int line = 0;  // 0: the file as a whole
    std::string message;
};

// Starts from Healthy() and applies every line; the first error wins and
// the scenario is then not to be used at all.
struct ParseOutcome {
    Scenario scenario;
    std::optional<ParseError> error;
};
ParseOutcome ParseScenario(std::string_view text);

// Photo stops kept beside a scenario rather than in it, so that the
// scenario's bytes stay as they were given: stop.<write> and
// stop.<write>.<call> lines only, applied to a scenario already read (its
// own holds and stops stay). The first error wins.
std::optional<ParseError> AddStops(Scenario& scenario, std::string_view text);

// The first line the session recorder writes into a recording.
inline constexpr std::string_view kRecordingMark = "# Recorded by the KOB session recorder";

// Why a file given as a scenario is not one, whatever its lines say: it is
// empty (0 bytes, or only blank lines and comments), or it is a recording
// (its first line is kRecordingMark, or it has recorded. or begun. keys)
// without its head, the whole recorded.file line the recorder writes before
// any call. Nothing when it is one. The built-in healthy device stands in
// only when no file is given, never for a file that holds nothing.
std::optional<std::string> GivenFileProblem(std::string_view text);

// Whether the last part of a path is a name that Windows opens as a device
// whatever folder it is in: NUL, AUX, CON, PRN, COM1 to COM9, LPT1 to LPT9,
// in any letter case, with any extension, with blanks or dots after it.
bool NamesDevice(std::string_view path);

// Field widths of the session record, terminator included.
inline constexpr size_t kModelIdWidth = 16;
inline constexpr size_t kCustomerIdWidth = 64;
inline constexpr size_t kInfoTextWidth = 32;
inline constexpr size_t kCbTextWidth = 32;

// Writes exactly width bytes: the text and zero padding, or the pattern
// repeated to the last byte. A text holds any byte but NUL (a field given
// by its bytes in hexadecimal too).
void WriteField(char* field, size_t width, const FieldText& value);

}  // namespace kobsim
