// The outcome history's lines: one JSON object per record, in UTF-8 made by
// the conversion handed in, and the reader's rule that only a whole line is
// a record.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "updater/core/plain/history_record.h"

namespace {

// The conversion of code page 1251 for the letters the tests use, so the
// tests see that every text goes through it: 0xC0.. are А.., 0xE0.. а..
std::string Cp1251ToUtf8(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Plain char may be signed, in which case the letters would be negative and fail the
        // comparison with 0xC0.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0xC0) {
            // The sixty-four bytes 0xC0 to 0xFF follow the same order as U+0410 to U+044F, so one
            // addition maps them all, and every result fits a two-byte UTF-8 sequence.
            const unsigned point = 0x410 + (byte - 0xC0);
            // The shift binds tighter than the OR. For byte 0xD0 the point is 0x420: 0x420 >> 6 is
            // 0x10, giving lead byte 0xD0, and the low six bits 0x20 give 0xA0, together the
            // letter Р.
            out += static_cast<char>(0xC0 | point >> 6);
            out += static_cast<char>(0x80 | (point & 0x3F));
        } else if (byte == 0x88) {
            out += "\xE2\x82\xAC";  // the euro sign's place in 1251
        } else {
            // ASCII is the same in both encodings. Other bytes from 0x80 to 0xBF would also pass
            // unchanged and not be UTF-8, so a test that needs one must first add it above.
            out += c;
        }
    }
    return out;
}

const TextToUtf8 kCp1251 = Cp1251ToUtf8;

// A run that went well, which the tests then change field by field. Mode and outcome are not set
// here: the "finished" case expects "interactive" and "finished", so it also checks the defaults
// of RunRecord.
RunRecord Base() {
    RunRecord r;
    r.run = "20261221T011033123Z-00000A2C";
    r.start = "2026-12-21T01:10:33.123Z";
    r.end = "2026-12-21T01:10:40.007Z";
    r.utcOffset = "+01:00";
    // Must agree with the two times above: 40.007 s less 33.123 s is 6.884 s.
    r.durationMs = 6884;
    r.machine = "DESK-7";
    r.programVersion = "1.4.0.0";
    r.kobVersion = "2.3.0.7";
    r.uiVersion = "1.5.2.0";
    r.platform = "FMH300";
    // A set of bits, 1 + 2 + 4, which the line spells out as radio, extended and operating system.
    r.imagesDue = 7;
    // A list and not a set of bits, so that order and repeats survive: {1, 1} further down is
    // expected as "radio" twice.
    r.imagesWritten = {1, 2, 4};
    return r;
}

// Kept apart from kWhereAndWhat because an "ended" line has its end and duration between the two,
// while a "started" line joins them directly.
const std::string kHeading = "\"run\":\"20261221T011033123Z-00000A2C\",\"start\":\"2026-12-21T01:10:33.123Z\",";
// %MODE% is a placeholder that each case replaces with its own mode text before comparing.
const std::string kWhereAndWhat =
    "\"utcOffset\":\"+01:00\",\"machine\":\"DESK-7\",\"mode\":\"%MODE%\","
    "\"versions\":{\"Flashmend\":\"1.4.0.0\",\"KOB\":\"2.3.0.7\",\"UI\":\"1.5.2.0\"},\"platform\":\"FMH300\"";

// Every line the tests make goes through a real JSON parser as well, which
// also refuses text that is not UTF-8.
bool PythonParsesEachLine(const std::string& lines) {
    // The script decodes strictly, so one bad byte raises an exception, as does a line that is not
    // a JSON object, and Python then exits with a nonzero status. Its messages are thrown away;
    // the callers print the lines instead. Empty input passes, as there is no line to refuse.
    FILE* pipe = popen(
        "python3 -c 'import json,sys\n"
        "for line in sys.stdin.buffer.read().decode(\"utf-8\").splitlines():\n"
        "    assert isinstance(json.loads(line), dict)' 2>/dev/null",
        "w");
    if (pipe == nullptr) return false;
    std::fwrite(lines.data(), 1, lines.size(), pipe);
    // pclose waits for the script and returns its status. A machine without python3 gives a
    // nonzero status from the shell too, so the tests then fail instead of skipping the check.
    return pclose(pipe) == 0;
}

TEST(HistoryRecord, EachOutcomeIsOneLineOfJsonWithItsOwnFields) {
    // The tail is everything after the platform field, where the outcomes differ; the part before
    // it is built once in the loop below.
    struct Case {
        const char* name;
        RunRecord record;
        std::string mode, tail;
    };
    std::vector<Case> cases;
    cases.push_back({"finished", Base(), "interactive",
                     "\"failures\":[],\"imagesDue\":[\"radio\",\"extended\",\"operating system\"],"
                     "\"imagesWritten\":[\"radio\",\"extended\",\"operating system\"],\"recoveryAttempts\":0,"
                     "\"outcome\":\"finished\"}\n"});
    RunRecord error = Base();
    error.mode = RunMode::Silent;
    error.imagesWritten = {};
    error.outcome = RunOutcome::Error;
    error.code = 513;
    error.cbText = "CB\"2\\4\x01\x7F";
    // The device object is expected in this case alone; the others leave the flag at its default
    // and their tails have no "device".
    error.deviceKnown = true;
    error.modelIds = {"HX470", "", "", ""};
    error.customerIds = {"T-MOB", "NO CID", "", ""};
    // The last text is given as 1251 bytes, 0xD0 0xE0 0xE4 0xE8 0xEE, and must come out as Радио.
    // The empty texts between keep their places in the list.
    error.infoTexts = {"1.02", "", "", "", "", "\xD0\xE0\xE4\xE8\xEE"};
    error.identityCode = "7-7-No-N-N";
    // The fields are kind, image, attempt, code and text, and the kind decides which of them are
    // written: an error report gives its code and no image, attempt or text.
    error.failures.Add({RunFailure::Kind::ErrorReport, 0, 0, 513, ""});
    cases.push_back({"error", error, "silent",
                     "\"device\":{\"modelIds\":[\"HX470\",\"\",\"\",\"\"],\"customerIds\":[\"T-MOB\",\"NO CID\","
                     "\"\",\"\"],\"infoTexts\":[\"1.02\",\"\",\"\",\"\",\"\",\"Радио\"],\"identityCode\":"
                     "\"7-7-No-N-N\"},\"failures\":[{\"failure\":\"error report\",\"code\":513}],"
                     "\"imagesDue\":[\"radio\",\"extended\",\"operating system\"],"
                     "\"imagesWritten\":[],\"recoveryAttempts\":0,\"outcome\":\"error\",\"code\":513,"
                     "\"cbText\":\"CB\\\"2\\\\4\\u0001\\u007F\"}\n"});
    RunRecord cancelled = Base();
    cancelled.mode = RunMode::StressCycle;
    // The number becomes part of the mode text, "stress cycle 3", and is not a field of its own.
    cancelled.cycle = 3;
    cancelled.imagesWritten = {1};
    cancelled.outcome = RunOutcome::Cancelled;
    cancelled.screen = "power check";
    cases.push_back({"cancelled", cancelled, "stress cycle 3",
                     "\"failures\":[],\"imagesDue\":[\"radio\",\"extended\",\"operating system\"],"
                     "\"imagesWritten\":[\"radio\"],\"recoveryAttempts\":0,\"outcome\":\"cancelled\","
                     "\"screen\":\"power check\"}\n"});
    RunRecord gaveUp = Base();
    gaveUp.mode = RunMode::DefaultError;
    gaveUp.imagesWritten = {1, 1};
    // Agrees with the four recovery attempts added below, one before the second image failure and
    // three after it. The count is a field of the record and is set by hand here.
    gaveUp.recoveryAttempts = 4;
    gaveUp.failures.Add({RunFailure::Kind::Image, 1, 0, 1537, ""});
    // An attempt with code 0 is still listed with its code, and the numbering starts again at 1
    // after the next image failure.
    gaveUp.failures.Add({RunFailure::Kind::RecoveryAttempt, 0, 1, 0, ""});
    // Codes are signed: -3 must appear as -3 and not as a large positive number.
    gaveUp.failures.Add({RunFailure::Kind::Image, 4, 0, -3, ""});
    for (int attempt = 1; attempt <= 3; ++attempt) {
        gaveUp.failures.Add({RunFailure::Kind::RecoveryAttempt, 0, attempt, 769, ""});
    }
    gaveUp.outcome = RunOutcome::GaveUp;
    cases.push_back({"gave up", gaveUp, "default error",
                     "\"failures\":[{\"failure\":\"image\",\"image\":\"radio\",\"code\":1537},"
                     "{\"failure\":\"recovery attempt\",\"attempt\":1,\"code\":0},"
                     "{\"failure\":\"image\",\"image\":\"operating system\",\"code\":-3},"
                     "{\"failure\":\"recovery attempt\",\"attempt\":1,\"code\":769},"
                     "{\"failure\":\"recovery attempt\",\"attempt\":2,\"code\":769},"
                     "{\"failure\":\"recovery attempt\",\"attempt\":3,\"code\":769}],"
                     "\"imagesDue\":[\"radio\",\"extended\",\"operating system\"],"
                     "\"imagesWritten\":[\"radio\",\"radio\"],\"recoveryAttempts\":4,\"outcome\":\"gave up\"}\n"});
    RunRecord aborted = Base();
    // The text is both converted and escaped: the backslash of the path is doubled, and the four
    // bytes after it become Cyrillic letters.
    aborted.failures.Add({RunFailure::Kind::Note, 0, 0, 0, "the capture could not be written: C:\\\xC2\xEB\xE0\xE4"});
    aborted.outcome = RunOutcome::Aborted;
    aborted.reason = "an exception escaped";
    cases.push_back({"aborted", aborted, "interactive",
                     "\"failures\":[{\"failure\":\"note\",\"text\":\"the capture could not be written: "
                     "C:\\\\Влад\"}],\"imagesDue\":[\"radio\",\"extended\",\"operating system\"],"
                     "\"imagesWritten\":[\"radio\",\"extended\",\"operating system\"],\"recoveryAttempts\":0,"
                     "\"outcome\":\"aborted\",\"reason\":\"an exception escaped\"}\n"});
    // Collects both lines of every case so that Python is started once for all of them.
    std::string all;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string expected = "{\"format\":2,\"record\":\"ended\"," + kHeading +
                               "\"end\":\"2026-12-21T01:10:40.007Z\",\"durationMs\":6884," + kWhereAndWhat + ",";
        expected.replace(expected.find("%MODE%"), 6, c.mode);
        const std::string line = FormatHistoryLine(c.record, kCp1251);
        EXPECT_EQ(line, expected + c.tail);
        // Ties the writer to the reader: a change to the format that CompleteHistoryLines no
        // longer accepts fails here, even if the expected text was changed along with it.
        EXPECT_EQ(CompleteHistoryLines(line).size(), 1u) << "the writer's line is not a record to the reader";
        all += line;

        // Made from the same finished record, yet the line must stop after the platform: no end,
        // duration, failures or outcome.
        std::string started = "{\"format\":2,\"record\":\"started\"," + kHeading + kWhereAndWhat + "}\n";
        started.replace(started.find("%MODE%"), 6, c.mode);
        EXPECT_EQ(FormatStartedLine(c.record, kCp1251), started);
        all += FormatStartedLine(c.record, kCp1251);
    }
    EXPECT_TRUE(PythonParsesEachLine(all)) << all;
}

TEST(HistoryRecord, EveryTextOfTheSystemsCodePageGoesThroughTheConversionAndTheLineStaysUtf8) {
    RunRecord r = Base();
    // Each field gets a different byte, so a letter found below shows which field was converted,
    // and a mix-up of two fields would be seen.
    r.programVersion = "\xC0";
    r.kobVersion = "\xC1";
    r.uiVersion = "\xC2";
    // The literal is split because a hex escape takes every hex digit after it: written in one
    // piece, the last escape would be read as \xEE1.
    r.platform =
        "P:\xD0\xE0\xE4\xE8\xEE"
        "1";
    r.machine = "\xD0\x92\xD0\xBB\xD0\xB0\xD0\xB4";  // given as UTF-8 already: not converted again
    r.deviceKnown = true;
    r.modelIds = {"\xC3"};
    r.customerIds = {"\xC4"};
    // Becomes a three-byte sequence, where the letters become two-byte ones, so the conversion may
    // make a text longer by different amounts.
    r.infoTexts = {"\x88 5"};
    r.identityCode = "\xC5";
    r.failures.Add({RunFailure::Kind::Note, 0, 0, 0, "\xC6"});
    // The text from cbText is expected in error records, so the outcome has to be Error for the
    // check of it to mean anything.
    r.outcome = RunOutcome::Error;
    r.cbText = "\xC7";
    const std::string line = FormatHistoryLine(r, kCp1251);
    for (const char* text :
         {"\"Flashmend\":\"А\"", "\"KOB\":\"Б\"", "\"UI\":\"В\"", "\"platform\":\"P:Радио1\"", "\"machine\":\"Влад\"",
          "\"modelIds\":[\"Г\"]", "\"customerIds\":[\"Д\"]", "\"infoTexts\":[\"€ 5\"]", "\"identityCode\":\"Е\"",
          "\"text\":\"Ж\"", "\"cbText\":\"З\""}) {
        EXPECT_NE(line.find(text), std::string::npos) << text << " not in " << line;
    }
    EXPECT_NE(FormatStartedLine(r, kCp1251).find("\"platform\":\"P:Радио1\""), std::string::npos);

    // A conversion that gives back what is not UTF-8 (here: none at all, the
    // bytes as they came) still leaves a line of UTF-8: each stray byte is
    // U+FFFD, whole sequences are kept.
    const TextToUtf8 none = [](std::string_view text) { return std::string(text); };
    struct Case {
        const char* bytes;
        const char* json;
    };
    // Every byte that is not part of a valid sequence is replaced by itself, not once for the
    // whole run: the four bytes 0xF0 0x80 0x80 0xAF give four U+FFFD, each written as EF BF BD.
    const Case cases[] = {
        {"\xE9", "\xEF\xBF\xBD"},
        {"a\xC3\xA9z", "a\xC3\xA9z"},
        {"\xC3", "\xEF\xBF\xBD"},                                                  // cut short
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // overlong, two bytes
        {"\xE0\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong, three bytes
        {"\xF0\x80\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // four
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // a surrogate
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // past U+10FFFF
    };
    std::string lines;
    for (const Case& c : cases) {
        RunRecord bad = Base();
        bad.outcome = RunOutcome::Error;
        bad.cbText = c.bytes;
        const std::string badLine = FormatHistoryLine(bad, none);
        // The closing quote and brace are part of the search, so a sequence cut short, such as a
        // lone 0xC3, must not swallow the quote after it.
        EXPECT_NE(badLine.find("\"cbText\":\"" + std::string(c.json) + "\"}"), std::string::npos) << badLine;
        lines += badLine;
    }
    EXPECT_TRUE(PythonParsesEachLine(lines)) << lines;
}

TEST(HistoryRecord, AFailureLoopWithoutEndKeepsTheFirstAndLastFailuresAndCountsTheRest) {
    RunRecord r = Base();
    const int total = 1000;
    // The code is the number of the failure, so the codes kept tell which ones survived and in
    // what order.
    for (int i = 1; i <= total; ++i) r.failures.Add({RunFailure::Kind::Image, 1, 0, i, ""});
    const std::vector<RunFailure> kept = r.failures.Kept();
    // kKept counts for each end. With 32 at each end, 64 of the 1000 failures stay and 936 are
    // left out.
    ASSERT_EQ(kept.size(), 2 * FailureList::kKept);
    EXPECT_EQ(r.failures.LeftOut(), total - 2 * FailureList::kKept);
    for (size_t i = 0; i < FailureList::kKept; ++i) {
        EXPECT_EQ(kept[i].code, static_cast<int32_t>(i + 1));
        // The second half starts at code 1000 - 32 + 1 = 969 and ends at 1000.
        EXPECT_EQ(kept[FailureList::kKept + i].code, static_cast<int32_t>(total - FailureList::kKept + i + 1));
    }
    const std::string line = FormatHistoryLine(r, kCp1251);
    // The gap is an entry of its own at the place where the failures are missing, so the list
    // still reads in order: 32, then 936 left out, then 969.
    EXPECT_NE(line.find("\"code\":32},{\"failure\":\"left out\",\"count\":936},{\"failure\":\"image\","
                        "\"image\":\"radio\",\"code\":969}"),
              std::string::npos)
        << line;
    EXPECT_NE(line.find("\"code\":1000}]"), std::string::npos);
    // An entry here takes about 45 characters, so all thousand would run far past this limit; the
    // line has to stay short however long the loop ran.
    EXPECT_LT(line.size(), 8000u);
    EXPECT_EQ(CompleteHistoryLines(line).size(), 1u);

    // Forty is more than one end holds but less than both, so the second half is only partly
    // filled: nothing may be lost, repeated or reported as left out.
    FailureList few;
    for (int i = 1; i <= 40; ++i) few.Add({RunFailure::Kind::Image, 2, 0, i, ""});
    ASSERT_EQ(few.Kept().size(), 40u);
    EXPECT_EQ(few.LeftOut(), 0u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(few.Kept()[i].code, i + 1);
}

TEST(HistoryRecord, ACutIsSaidInTheRecordAndKeepsTheNewestWholeLines) {
    const std::string line = FormatHistoryLine(Base(), kCp1251);
    // The reason goes through the conversion as well: its last letter is given as byte 0xC0 and
    // expected as А.
    const std::string marked = WithHistoryCut(line, "history.old.jsonl could not be replaced (\xC0)", kCp1251);
    const std::string front =
        "{\"format\":2,\"historyCut\":\"history.old.jsonl could not be replaced (А)\",\"record\":\"ended\",";
    EXPECT_EQ(marked.substr(0, front.size()), front);
    // Apart from the field put in after the format, the record must be unchanged to its last byte.
    EXPECT_EQ(marked.substr(front.size()), line.substr(std::string("{\"format\":2,\"record\":\"ended\",").size()));
    EXPECT_EQ(CompleteHistoryLines(marked).size(), 1u);
    EXPECT_TRUE(PythonParsesEachLine(marked));

    struct Case {
        const char* name;
        std::string text;
        size_t limit;
        std::string kept;
    };
    // The limit counts bytes, newlines included, and applies after an unfinished last line is
    // dropped. For "aa\nbb\ncc" with limit 6, dropping "cc" leaves six bytes, which all fit;
    // counting back from the raw end would have lost "aa" too.
    const Case cases[] = {
        {"all fits", "aa\nbb\n", 6, "aa\nbb\n"},
        {"the oldest line goes", "aa\nbb\ncc\n", 6, "bb\ncc\n"},
        {"a line cut by the limit goes whole", "aaaa\nbb\ncc\n", 7, "bb\ncc\n"},
        {"the limit falls just after a newline", "aa\nbb\ncc\n", 7, "bb\ncc\n"},
        {"a record cut short at the end is dropped", "aa\nbb\ncc", 6, "aa\nbb\n"},
        {"one line longer than the limit", "aaaaaaaa\n", 4, ""},
        {"no newline at all", "aaaa", 10, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(std::string(NewestWholeLines(c.text, c.limit)), c.kept) << c.name;
}

TEST(HistoryRecord, TheOffsetOfLocalTimeFromUtc) {
    // The sign belongs to the whole offset, and hours and minutes come from its size: -210 is 3
    // hours 30 minutes, so "-03:30". Division rounding down would give -4 hours and a remainder of
    // 30.
    const std::pair<int32_t, const char*> cases[] = {
        {0, "+00:00"}, {60, "+01:00"}, {-300, "-05:00"}, {330, "+05:30"}, {-210, "-03:30"}, {765, "+12:45"},
    };
    for (const auto& [minutes, text] : cases) EXPECT_EQ(FormatUtcOffset(minutes), text) << minutes;
}

TEST(HistoryRecord, OnlyWholeLinesAreRecords) {
    const std::string a = FormatHistoryLine(Base(), kCp1251);
    RunRecord other = Base();
    other.outcome = RunOutcome::NotRun;
    other.reason = "another copy is running";
    const std::string b = FormatHistoryLine(other, kCp1251);
    struct Case {
        const char* name;
        std::string text;
        size_t records;
    };
    // The newline is what makes a line whole: without it a complete object does not count. Forty
    // characters of a line end inside the value of "run", so that string is still open, and gluing
    // the next record to it spoils both. With a newline between them only the cut one is lost.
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
