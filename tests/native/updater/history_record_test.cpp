// The outcome history's line: one JSON object per run, and the reader's rule
// that only a whole line is a record.
#include <gtest/gtest.h>

#include "updater/core/plain/history_record.h"

namespace {

RunRecord Base() {
    RunRecord r;
    r.start = "2026-12-21T02:10:33.123";
    r.end = "2026-12-21T02:10:40.007";
    r.programVersion = "1.4.0.0";
    r.kobVersion = "2.3.0.7";
    r.uiVersion = "1.5.2.0";
    r.platform = "FMH300";
    r.imagesDue = 7;
    r.imagesWritten = {1, 2, 4};
    return r;
}

TEST(HistoryRecord, EachOutcomeIsOneLineOfJsonWithItsOwnFields) {
    const std::string common =
        "{\"start\":\"2026-12-21T02:10:33.123\",\"end\":\"2026-12-21T02:10:40.007\",\"mode\":\"%MODE%\","
        "\"versions\":{\"Flashmend\":\"1.4.0.0\",\"KOB\":\"2.3.0.7\",\"UI\":\"1.5.2.0\"},\"platform\":\"FMH300\","
        "\"imagesDue\":[\"radio\",\"extended\",\"operating system\"],";
    struct Case {
        const char* name;
        RunRecord record;
        std::string mode, tail;
    };
    std::vector<Case> cases;
    cases.push_back({"finished", Base(), "interactive",
                     "\"imagesWritten\":[\"radio\",\"extended\",\"operating system\"],\"recoveryAttempts\":0,"
                     "\"outcome\":\"finished\"}\n"});
    RunRecord error = Base();
    error.mode = RunMode::Silent;
    error.imagesWritten = {};
    error.outcome = RunOutcome::Error;
    error.code = 512;
    error.cbText = "CB\"2\\4\x01\xE9";
    cases.push_back({"error", error, "silent",
                     "\"imagesWritten\":[],\"recoveryAttempts\":0,\"outcome\":\"error\",\"code\":512,"
                     "\"cbText\":\"CB\\\"2\\\\4\\u0001\\u00E9\"}\n"});
    RunRecord cancelled = Base();
    cancelled.mode = RunMode::StressCycle;
    cancelled.cycle = 3;
    cancelled.imagesWritten = {1};
    cancelled.outcome = RunOutcome::Cancelled;
    cancelled.screen = "power check";
    cases.push_back({"cancelled", cancelled, "stress cycle 3",
                     "\"imagesWritten\":[\"radio\"],\"recoveryAttempts\":0,\"outcome\":\"cancelled\","
                     "\"screen\":\"power check\"}\n"});
    RunRecord gaveUp = Base();
    gaveUp.mode = RunMode::DefaultError;
    gaveUp.imagesWritten = {1, 1};
    gaveUp.recoveryAttempts = 3;
    gaveUp.outcome = RunOutcome::GaveUp;
    cases.push_back({"gave up", gaveUp, "default error",
                     "\"imagesWritten\":[\"radio\",\"radio\"],\"recoveryAttempts\":3,\"outcome\":\"gave up\"}\n"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string expected = common;
        expected.replace(expected.find("%MODE%"), 6, c.mode);
        std::string line = FormatHistoryLine(c.record);
        EXPECT_EQ(line, expected + c.tail);
        EXPECT_EQ(CompleteHistoryLines(line).size(), 1u) << "the writer's line is not a record to the reader";
    }
}

TEST(HistoryRecord, OnlyWholeLinesAreRecords) {
    const std::string a = FormatHistoryLine(Base());
    RunRecord other = Base();
    other.outcome = RunOutcome::NotRun;
    other.reason = "another copy is running";
    const std::string b = FormatHistoryLine(other);
    struct Case {
        const char* name;
        std::string text;
        size_t records;
    };
    const Case cases[] = {
        {"two whole lines", a + b, 2},
        {"the last one cut short", a + b.substr(0, b.size() - 1), 1},
        {"cut in the middle", a + b.substr(0, b.size() / 2), 1},
        {"a cut line, then a new record after a newline", a.substr(0, 40) + "\n" + b, 1},
        {"a cut line with the next glued to it", a.substr(0, 40) + b, 0},
        {"empty and blank lines", "\n\n" + a + "   \n", 1},
        {"not an object", "[1,2]\n\"text\"\n" + a, 1},
        {"a string never closed", "{\"start\":\"x}\n" + b, 1},
        {"CR LF line ends", a.substr(0, a.size() - 1) + "\r\n", 1},
        {"nothing", "", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompleteHistoryLines(c.text).size(), c.records) << c.name;
    }
}

}  // namespace
