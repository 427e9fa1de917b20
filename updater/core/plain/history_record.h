// One run's record in the outcome history: a single line of JSON. No
// Windows API here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class RunMode { Interactive, Silent, StressCycle, DefaultError };
enum class RunOutcome { Finished, Error, Cancelled, GaveUp, NotRun };

struct RunRecord {
    std::string start, end;  // local time, "2026-12-21T02:10:33.123"
    RunMode mode = RunMode::Interactive;
    int32_t cycle = 0;  // of a stress test, the first is 1
    std::string programVersion, kobVersion, uiVersion, platform;
    int32_t imagesDue = 0;               // bit set: 1 radio, 2 extended, 4 operating system
    std::vector<int32_t> imagesWritten;  // one bit per successful write, in order, repeats included
    int32_t recoveryAttempts = 0;        // sessions the recovery tried to open again
    RunOutcome outcome = RunOutcome::Finished;
    int32_t code = 0;          // of an error
    std::string cbText;        // of an error: the record's cbText as the error title showed it
    std::string screen;        // of a cancel: "welcome", "confirmation", "power check"
    std::string reason;        // of a run that did not start
};

// The record as one JSON object followed by a newline. Texts are single
// bytes: each byte above 127 is written as the code point of the same
// number (\u00E9 for 0xE9), control characters as \u escapes.
std::string FormatHistoryLine(const RunRecord& record);

// The records of a history file's text: every line that ends in a newline
// and holds one whole JSON object. A line that a crash cut short, or that
// was glued to one, is not a record.
std::vector<std::string> CompleteHistoryLines(std::string_view text);
