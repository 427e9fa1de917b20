// The scenario reader of the device simulator.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "scenario/scenario.h"

using kobsim::Operation;
using kobsim::ParseScenario;

namespace {

// Feeds scenario and recording text to ParseScenario and checks either the error, by its line and
// a fragment of its message, or the scenario that comes back. On a scenario, results, fates and
// timelines are asked for by operation and by call number, counted from 1. One test reads files,
// those in SCENARIO_DIR; the others work on text written in the test. AddStops is tried on
// scenarios already parsed, while GivenFileProblem and NamesDevice judge a text or a path without
// a parsed scenario.
TEST(ScenarioReader, ErrorsNameTheLineAndTheProblem) {
    struct Case {
        std::string text;
        // Counted from 1, with blank lines and comments included.
        int line;
        // A part of the message, so its other wording can change without touching the table.
        const char* fragment;
    };
    const Case cases[] = {
        {"CheckAC = 1\nFlashSpeed = 3\n", 2, "unknown key 'FlashSpeed'"},
        {"# comment\n\nCheckAC = 0 x1\n", 3, "bad number 'x1'"},
        {"CheckAC = 99999999999\n", 1, "bad number"},
        {"CheckAC = -2147483649\n", 1, "bad number"},
        {"CheckAC =\n", 1, "needs at least one result"},
        {"progress.UpdateFlash = 1 2\n", 1, "unknown operation 'UpdateFlash'"},
        {"progress.CheckAC = 1 2\n", 1, "only sent by UpdateRadio"},
        {"progress.UpdateRadio = 0 50 hold 70 hold\n", 1, "once"},
        {"progress.UpdateRadio = 0 fifty\n", 1, "bad progress value 'fifty'"},
        {"hold.UpdateCE = 0\n", 1, "bad call number '0'"},
        {"hold.UpdateCE =\n", 1, "needs call numbers"},
        {"hold.Reboot = 1\n", 1, "unknown operation 'Reboot'"},
        {"modelId5 = X\n", 1, "unknown key 'modelId5'"},
        {"modelId1 = 0123456789ABCDEF\n", 1, "the field holds 15"},
        {"cbText.fill =\n", 1, "needs a pattern"},
        {"cbText.repeat = A\n", 1, "unknown key"},
        {"IsBL = 1\r\nisbl = 0\r\n", 2, "given twice"},
        {"UpdateRadio 0\n", 1, "expected 'key = value'"},
        {" = 4\n", 1, "missing key"},
        {"holdTimeoutMs = 0\n", 1, "positive"},
        {"progressIntervalMs = 60001\n", 1, "from 0 to 60000"},
        // CR alone ends a line as CR LF and LF do.
        {"CheckAC = 1\rFlashSpeed = 3\r", 2, "unknown key 'FlashSpeed'"},
        {"IsBL = 1\r\rCheckAC = 0\r\nUpdateCE = x\n", 4, "bad number 'x'"},
        // A field is given as a text or as a pattern, never both.
        {"modelId1 = FM-X1\nmodelId1.fill = M\n", 2, "'modelId1' given in more than one way"},
        {"cbText.fill = AB\nCBTEXT = x\n", 2, "more than one way"},
        {"cbText.hex = 41 42\ncbText = x\n", 2, "more than one way"},
        {"record.Initialization.1.modelId1 = A\nrecord.Initialization.1.modelId1.fill = B\n", 2, "more than one way"},
        // A pattern longer than its field would be cut.
        {"cbText.fill = " + std::string(33, 'p') + "\n", 1, "has 33 characters, the field holds 32"},
        {"modelId4.fill = " + std::string(17, 'p') + "\n", 1, "the field holds 16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto outcome = ParseScenario(c.text);
        // Fatal, since the error is dereferenced in the next two checks.
        ASSERT_TRUE(outcome.error.has_value());
        EXPECT_EQ(outcome.error->line, c.line);
        EXPECT_NE(outcome.error->message.find(c.fragment), std::string::npos) << outcome.error->message;
    }
}

TEST(ScenarioReader, NoScenarioTextIsTheHealthyDevice) {
    // The last text is a UTF-8 byte order mark alone, which must not be taken for the start of a
    // key.
    for (const char* text : {"", "\n", "# only a comment\n; and another\n", "\xEF\xBB\xBF"}) {
        auto outcome = ParseScenario(text);
        ASSERT_FALSE(outcome.error.has_value()) << outcome.error->message;
        const auto& s = outcome.scenario;
        EXPECT_EQ(s.ResultFor(Operation::UpdateWhatImage, 1), 7);
        EXPECT_EQ(s.ResultFor(Operation::CheckAC, 1), 1);
        EXPECT_EQ(s.ResultFor(Operation::IsBL, 1), 0);
        // Call 5 of an operation with a single default answer: the answer holds for later calls
        // too.
        EXPECT_EQ(s.ResultFor(Operation::Initialization, 5), 0);
        const auto& timeline = s.progress[static_cast<size_t>(Operation::UpdateCE)];
        // Fatal, because front and back of an empty timeline must not be read.
        ASSERT_EQ(timeline.size(), 11u);
        EXPECT_EQ(timeline.front().value, 0);
        EXPECT_EQ(timeline.back().value, 100);
        EXPECT_FALSE(s.holds[static_cast<size_t>(Operation::UpdateCE)].Active());
    }
}

TEST(ScenarioReader, ResultSequencesAdvancePerCallAndRepeatTheLast) {
    // Key names are read without regard to case, and results may be parted by commas, blanks or
    // both.
    auto outcome = ParseScenario(
        "checkac = 0, 0 1\n"
        "Initialization = 0 769 0x301 -1 0xFFFFFFFF\n");
    ASSERT_FALSE(outcome.error.has_value()) << outcome.error->message;
    const auto& s = outcome.scenario;
    // Three results are given, so calls 4 and 5 get the third again.
    const int32_t power[] = {0, 0, 1, 1, 1};
    for (uint32_t call = 1; call <= 5; ++call) EXPECT_EQ(s.ResultFor(Operation::CheckAC, call), power[call - 1]);
    // 0x301 is 3 x 256 + 1 = 769, and 0xFFFFFFFF is read as the 32 bits of -1 rather than refused
    // as too large. Five results are given, so the sixth call repeats the last.
    const int32_t init[] = {0, 769, 769, -1, -1, -1};
    for (uint32_t call = 1; call <= 6; ++call) {
        EXPECT_EQ(s.ResultFor(Operation::Initialization, call), init[call - 1]);
    }
    // Operations the scenario leaves alone keep the healthy answers.
    EXPECT_EQ(s.ResultFor(Operation::UpdateWhatImage, 1), 7);
}

TEST(ScenarioReader, EveryLineEndReadsTheSameScenario) {
    for (const char* end : {"\n", "\r\n", "\r"}) {
        // Tells the three apart by the second character: a lone CR is followed by the string's
        // terminator, CR LF by the LF.
        SCOPED_TRACE(end[0] == '\r' ? (end[1] ? "CR LF" : "CR") : "LF");
        // The doubled line end makes an empty line in each of the three styles, and the last line
        // has none at all, so IsBL also shows that an unfinished last line is read.
        std::string text = std::string("checkac = 0 0 1") + end + "UpdateWhatImage = 5" + end + end +
                           "cbText.fill = " + std::string(32, 'c') + end + "IsBL = 1";
        auto outcome = ParseScenario(text);
        ASSERT_FALSE(outcome.error.has_value()) << outcome.error->line << ": " << outcome.error->message;
        const auto& s = outcome.scenario;
        EXPECT_EQ(s.ResultFor(Operation::CheckAC, 3), 1);
        EXPECT_EQ(s.ResultFor(Operation::UpdateWhatImage, 1), 5);
        EXPECT_EQ(s.cbText.text, std::string(32, 'c'));  // a pattern as long as its field
        EXPECT_EQ(s.ResultFor(Operation::IsBL, 1), 1);
    }
}

TEST(ScenarioReader, TimelinesKeepOutOfRangeValuesAndTheHoldPoint) {
    auto outcome = ParseScenario(
        "progress.UpdateRadio = 0 25 50 101 -3 hold 100\n"
        "progress.UpdateExtended =\n"
        "hold.UpdateCE = 2 all\n"
        "hold.CheckAC = 3\n");
    ASSERT_FALSE(outcome.error.has_value()) << outcome.error->message;
    const auto& s = outcome.scenario;
    const auto& radio = s.progress[static_cast<size_t>(Operation::UpdateRadio)];
    // Seven entries for six values, as the hold marker takes a place of its own at index 5. Values
    // outside 0 to 100 stay as written and are not clipped.
    ASSERT_EQ(radio.size(), 7u);
    EXPECT_EQ(radio[3].value, 101);
    EXPECT_EQ(radio[4].value, -3);
    EXPECT_TRUE(radio[5].isHold);
    // A hold point without a hold rule holds every call.
    EXPECT_TRUE(s.holds[static_cast<size_t>(Operation::UpdateRadio)].Holds(4));
    // A key with nothing after it means that no values are sent, which differs from leaving the
    // key out: that gives the default timeline of 11.
    EXPECT_TRUE(s.progress[static_cast<size_t>(Operation::UpdateExtended)].empty());
    // The rule reads "2 all", and all wins over the single number, so call 1 is held as well.
    EXPECT_TRUE(s.holds[static_cast<size_t>(Operation::UpdateCE)].Holds(1));
    const auto& power = s.holds[static_cast<size_t>(Operation::CheckAC)];
    // Without all, the rule applies to the named call and to neither neighbour.
    EXPECT_FALSE(power.Holds(2));
    EXPECT_TRUE(power.Holds(3));
    EXPECT_FALSE(power.Holds(4));
}

TEST(ScenarioReader, FieldsAreWrittenWithinTheirWidth) {
    auto outcome = ParseScenario(
        "modelId1 = 0123456789ABCDE\n"
        "modelId2.fill = XY\n"
        "customerId3 =\n"
        "infoText6 = \"  padded  \"\n"
        "cbText.fill = Z\n");
    ASSERT_FALSE(outcome.error.has_value()) << outcome.error->message;
    const auto& s = outcome.scenario;
    struct Case {
        // Refers into the parsed outcome, which must stay alive as long as the table is used.
        const kobsim::FieldText& field;
        size_t width;
        const char* expected;  // nullptr: filled to the last byte
        char fillFirst;
    };
    const Case cases[] = {
        {s.modelIds[0], kobsim::kModelIdWidth, "0123456789ABCDE", 0},
        {s.modelIds[1], kobsim::kModelIdWidth, nullptr, 'X'},
        {s.customerIds[2], kobsim::kCustomerIdWidth, "", 0},
        {s.infoTexts[5], kobsim::kInfoTextWidth, "  padded  ", 0},
        {s.cbText, kobsim::kCbTextWidth, nullptr, 'Z'},
    };
    for (const Case& c : cases) {
        // Larger than the widest field in the table, so there is a byte behind each one to watch.
        char buffer[80];
        // Filled with a mark first: a byte that still holds it was not written, which shows both
        // an overrun and a field left partly untouched.
        std::memset(buffer, '#', sizeof buffer);
        kobsim::WriteField(buffer, c.width, c.field);
        EXPECT_EQ(buffer[c.width], '#') << "wrote beyond the field";
        if (c.expected) {
            EXPECT_STREQ(buffer, c.expected);
            // A short text is followed by zeros to the end of the field, not by a single
            // terminator, so nothing of the earlier contents remains.
            for (size_t i = std::strlen(c.expected); i < c.width; ++i) EXPECT_EQ(buffer[i], '\0');
        } else {
            // A null result means no zero byte within the width, the state of a field that a
            // device filled completely.
            EXPECT_EQ(std::memchr(buffer, 0, c.width), nullptr) << "filled field has a terminator";
            EXPECT_EQ(buffer[0], c.fillFirst);
            EXPECT_NE(buffer[c.width - 1], '\0');
        }
    }
    // The scenario keeps the pattern as given; it is repeated across the 16 bytes only when the
    // field is written.
    EXPECT_EQ(std::string(s.modelIds[1].text), "XY");
}

}  // namespace

namespace {

// Every scenario of the library reads without error and says what it shows.
TEST(ScenarioLibrary, EveryScenarioReadsCleanly) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(SCENARIO_DIR "/*.ini", &found);
    // The search also fails when the folder holds no matching file, so an empty library ends the
    // test here.
    ASSERT_NE(search, INVALID_HANDLE_VALUE) << SCENARIO_DIR;
    int count = 0;
    do {
        // Binary mode hands the line ends to the reader as they are in the file; text mode would
        // turn CR LF into LF before it saw them.
        std::ifstream in(std::string(SCENARIO_DIR "/") + found.cFileName, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        auto outcome = ParseScenario(text.str());
        // The text after the check is evaluated only on failure, so the error is dereferenced only
        // when there is one.
        EXPECT_FALSE(outcome.error.has_value())
            << found.cFileName << ":" << outcome.error->line << ": " << outcome.error->message;
        EXPECT_FALSE(outcome.scenario.description.empty()) << found.cFileName;
        ++count;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    EXPECT_GE(count, 19);
}

}  // namespace

namespace {

// A recording made call by call answers only what it holds: each call's
// own result, a call that began and never returned as such, a call it
// lacks as not recorded, and only the power poll repeats its last answer.
TEST(RecordingReader, EachCallIsAnsweredAsRecordedAndNothingIsMadeUp) {
    // UpdateRadio has a begin, two values and a stop but no result, and UpdateWhatImage a begin
    // alone: two ways for a recording to end inside a call.
    auto outcome = ParseScenario(
        "recorded.arguments = SilentMode\nrecorded.version.KOB = 3.1.0.2\n"
        "begun.Initialization.1 = 1\nresult.Initialization.1 = 769\nbegun.Initialization.2 = 2\n"
        "result.Initialization.2 = 0\ndurationMs.Initialization.2 = 40\n"
        "begun.CheckAC.1 = 3\nresult.CheckAC.1 = 0\nbegun.CheckAC.2 = 4\nresult.CheckAC.2 = 1\n"
        "begun.UpdateRadio.1 = 5\nsent.UpdateRadio.1.1 = 0 0 caller\nsent.UpdateRadio.1.2 = 30 12 other\n"
        "stop.UpdateRadio.1 = 1\n"
        "begun.UpdateWhatImage.1 = 6\n");
    ASSERT_FALSE(outcome.error) << outcome.error->line << ": " << outcome.error->message;
    const auto& s = outcome.scenario;
    ASSERT_TRUE(s.IsRecording());
    struct Case {
        Operation op;
        uint32_t call;
        kobsim::Fate fate;
        int32_t result;
    };
    const Case cases[] = {
        {Operation::Initialization, 1, kobsim::Fate::Recorded, 769},
        {Operation::Initialization, 2, kobsim::Fate::Recorded, 0},
        {Operation::Initialization, 3, kobsim::Fate::NotRecorded, 0},
        {Operation::CheckAC, 2, kobsim::Fate::Recorded, 1},
        {Operation::CheckAC, 3, kobsim::Fate::RepeatedPoll, 1},
        {Operation::UpdateRadio, 1, kobsim::Fate::NeverReturned, 0},
        {Operation::UpdateWhatImage, 1, kobsim::Fate::NeverReturned, 0},
        {Operation::IsBL, 1, kobsim::Fate::NotRecorded, 0},
        {Operation::UpdateCE, 1, kobsim::Fate::NotRecorded, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(kobsim::OperationName(c.op)) + " " + std::to_string(c.call));
        auto answer = s.AnswerFor(c.op, c.call);
        EXPECT_EQ(answer.fate, c.fate);
        // The other two fates have no recorded result, so the zeros beside them in the table are
        // fillers and are not compared.
        if (c.fate != kobsim::Fate::NotRecorded && c.fate != kobsim::Fate::NeverReturned) {
            EXPECT_EQ(answer.result, c.result);
        }
    }
    // The recorded values, the stop after the first, their threads; a write
    // the recording does not hold sends nothing.
    const auto& radio = s.TimelineFor(Operation::UpdateRadio, 1);
    // Two sent values and the stop placed after the first make three entries: 0, hold, 30.
    ASSERT_EQ(radio.size(), 3u);
    EXPECT_FALSE(radio[0].isHold);
    EXPECT_TRUE(radio[1].isHold);
    EXPECT_EQ(radio[2].value, 30);
    // One thread for each value sent and none for the hold, so this list is shorter than the
    // timeline and must not be indexed with its positions.
    EXPECT_EQ(s.progressThreadsByCall[static_cast<size_t>(Operation::UpdateRadio)].at(1),
              (std::vector<kobsim::SenderThread>{kobsim::SenderThread::Caller, kobsim::SenderThread::Other}));
    // An operation missing from a recording has an empty timeline; the default values of a healthy
    // device are not put in its place.
    EXPECT_TRUE(s.TimelineFor(Operation::UpdateCE, 1).empty());
    EXPECT_EQ(s.recordedCalls[static_cast<size_t>(Operation::Initialization)].at(2).durationMs, 40u);
    EXPECT_EQ(s.recorded.at("arguments"), "SilentMode");
    // The key is stored in lower case, while the value keeps its spelling, as SilentMode above
    // shows.
    EXPECT_EQ(s.recorded.at("version.kob"), "3.1.0.2");

    // A scenario written by hand keeps its script: the last value repeats.
    auto scripted = ParseScenario("CheckAC = 0 1\n").scenario;
    // What makes the difference is the kind of keys in the text: begun and result lines make a
    // recording, a plain CheckAC line does not.
    EXPECT_FALSE(scripted.IsRecording());
    EXPECT_EQ(scripted.AnswerFor(Operation::CheckAC, 5).fate, kobsim::Fate::Scripted);
    EXPECT_EQ(scripted.AnswerFor(Operation::CheckAC, 5).result, 1);
}

// A recording cut while its last line was written (the program ended
// then) does not use that line, which may be cut anywhere; a scenario
// written by hand may end without a line end as editors leave it.
TEST(RecordingReader, ALastLineCutWhileItWasWrittenIsNotUsed) {
    // The 15 could be the first half of 1537, the value in the complete text further down. Since a
    // cut number still looks valid, the whole line is set aside and the call counts as not
    // returned.
    auto cut = ParseScenario("begun.UpdateRadio.1 = 5\r\nresult.UpdateRadio.1 = 15");
    ASSERT_FALSE(cut.error) << cut.error->message;
    EXPECT_EQ(cut.scenario.AnswerFor(Operation::UpdateRadio, 1).fate, kobsim::Fate::NeverReturned);
    // The unused line is kept, so its text remains available to whoever reports on the recording.
    EXPECT_EQ(cut.scenario.cutLine, "result.UpdateRadio.1 = 15");
    // Cut inside the key: without the rule this would be an error about an unknown key.
    auto half = ParseScenario("begun.UpdateRadio.1 = 5\nresult.Upd");
    ASSERT_FALSE(half.error) << half.error->message;
    EXPECT_EQ(half.scenario.AnswerFor(Operation::UpdateRadio, 1).fate, kobsim::Fate::NeverReturned);
    auto whole = ParseScenario("begun.UpdateRadio.1 = 5\nresult.UpdateRadio.1 = 1537\n");
    EXPECT_EQ(whole.scenario.AnswerFor(Operation::UpdateRadio, 1).result, 1537);
    EXPECT_TRUE(whole.scenario.cutLine.empty());
    // Not a recording, so its last line counts although no line end follows.
    auto byHand = ParseScenario("CheckAC = 0 1");
    EXPECT_EQ(byHand.scenario.ResultFor(Operation::CheckAC, 2), 1);
}

// A file given as a scenario that holds none, or a recording without the
// head the recorder writes before any call, is not a scenario: the
// healthy device must never stand in for it.
TEST(GivenFile, OnlyAFileThatHoldsAScenarioIsOne) {
    // The head ends with the recorded.file line, and the cases below cut it at different places to
    // find out when it counts as complete.
    const std::string head = std::string(kobsim::kRecordingMark) +
                             " from C:\\KOB.real.dll\r\n"
                             "description = recorded session r1\r\nrecorded.file = r1\r\n";
    struct Case {
        std::string text;
        const char* fragment;  // nullptr: a scenario
    };
    // Taking the last two characters off the head removes just the line end of recorded.file, and
    // that is enough to make the head incomplete. Once the head is whole, a cut further down is
    // accepted, as in the row that ends in the middle of a result key.
    const Case cases[] = {
        {"", "empty (0 bytes)"},
        {"\r\n\n", "holds no scenario"},
        {"\xEF\xBB\xBF# a comment\n; another\n", "holds no scenario"},
        {"description = only words\n", nullptr},
        {"CheckAC = 0 1", nullptr},
        // Cut while its head was written, at every place a disk could fill.
        {head.substr(0, 20), "holds no scenario"},
        {head.substr(0, head.find("recorded.file")), "recording without its head"},
        {head.substr(0, head.size() - 2), "recording without its head"},
        {"begun.CheckAC.1 = 1\nresult.CheckAC.1 = 1\n", "recording without its head"},
        {"RECORDED.at = 2026-12-21 02:13:54\n", "recording without its head"},
        {head, nullptr},
        {head + "begun.Initialization.1 = 1\r\nresult.Initiali", nullptr},
        {"\xEF\xBB\xBFrecorded.file = r2\nbegun.CheckAC.1 = 1\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto problem = kobsim::GivenFileProblem(c.text);
        // A null fragment stands for a text that must be accepted, so any problem returned fails
        // the case.
        if (!c.fragment) {
            EXPECT_FALSE(problem) << *problem;
            continue;
        }
        ASSERT_TRUE(problem);
        EXPECT_NE(problem->find(c.fragment), std::string::npos) << *problem;
    }
    // A recording whose head is all there is answers no call as a device
    // would: it holds none, and a cut last line of it is not used.
    auto headOnly = ParseScenario(head + "recorded.at = 2026-12-21 02:1");
    // The cut recorded.at line leaves a recording with a head and no calls, which has to read
    // without error.
    ASSERT_FALSE(headOnly.error) << headOnly.error->message;
    EXPECT_TRUE(headOnly.scenario.IsRecording());
    EXPECT_EQ(headOnly.scenario.AnswerFor(Operation::Initialization, 1).fate, kobsim::Fate::NotRecorded);
    EXPECT_EQ(headOnly.scenario.cutLine, "recorded.at = 2026-12-21 02:1");
}

TEST(GivenFile, NamesWindowsOpensAsDevicesAreKnownInEveryForm) {
    // What counts is the last part of the path up to its first dot, in any case, with blanks
    // before the dot and a closing colon ignored: "aux  .ini" and "con.txt.ini" are both devices.
    for (const char* path :
         {"nul", "NUL.ini", "aux.ini", "Aux", "con.txt.ini", "PRN", "com1.ini", "COM9", "lpt1.ini", "LPT9.log", "nul.",
          "aux  .ini", "con:", "C:\\work\\com3.ini", "/tmp/x/lpt2.ini", "dir\\sub/NuL.Ini"}) {
        EXPECT_TRUE(kobsim::NamesDevice(path)) << path;
    }
    // The near misses: com and lpt need one digit from 1 to 9, so com0 and com10 are ordinary
    // names, and a device name used as a folder or as the extension does not count.
    for (const char* path : {"null.ini", "auxiliary.ini", "com0.ini", "com10.ini", "lpt.ini", "console", "nul\\x.ini",
                             "aux/recording.ini", "a.nul", "my com1.ini", "", "kob_scenario.ini"}) {
        EXPECT_FALSE(kobsim::NamesDevice(path)) << path;
    }
}

// Photo stops travel beside the scenario: the scenario is read as it is,
// its cut last line still cut, and the stops hold each write where they say.
TEST(GivenFile, PhotoStopsBesideAScenarioHoldWhereTheySay) {
    auto outcome = ParseScenario(
        "recorded.file = r3\nbegun.UpdateRadio.1 = 1\nsent.UpdateRadio.1.1 = 0 0 caller\n"
        "sent.UpdateRadio.1.2 = 50 3 caller\nresult.UpdateRadio.1 = 0\nbegun.UpdateCE.1 = 2\n"
        "sent.UpdateCE.1.1 = 10 1 caller\nresult.Upda");
    ASSERT_FALSE(outcome.error) << outcome.error->message;
    kobsim::Scenario& s = outcome.scenario;
    // AddStops returns the problem it found, so an empty return means the stops were taken.
    ASSERT_FALSE(kobsim::AddStops(s, "stop.UpdateRadio.1 = 1\r\nstop.UpdateCE.1 = 0\r\nstop.UpdateExtended = 2\r\n"));
    // The cut line is still reported as it was. Joining the stops to the scenario's text before
    // reading would have run them into this unfinished line.
    EXPECT_EQ(s.cutLine, "result.Upda");
    EXPECT_EQ(s.AnswerFor(Operation::UpdateCE, 1).fate, kobsim::Fate::NeverReturned);
    const auto& radio = s.TimelineFor(Operation::UpdateRadio, 1);
    // The number of a stop says how many values go first: 1 puts the hold at index 1, between 0
    // and 50.
    ASSERT_EQ(radio.size(), 3u);
    EXPECT_TRUE(radio[1].isHold);
    // A stop of 0 holds before the first value is sent.
    EXPECT_TRUE(s.TimelineFor(Operation::UpdateCE, 1).front().isHold);
    EXPECT_TRUE(s.holds[static_cast<size_t>(Operation::UpdateRadio)].Holds(1));

    // The write's own timeline of a scenario written by hand; a hold of
    // the scenario's own stays where it was.
    auto scripted = ParseScenario("progress.UpdateCE = 0 hold 100\n").scenario;
    ASSERT_FALSE(kobsim::AddStops(scripted, "stop.UpdateRadio = 6\nstop.UpdateCE = 2\n"));
    const auto& own = scripted.progress[static_cast<size_t>(Operation::UpdateRadio)];
    // The 11 default values and one hold. Six values, 0 to 50, go first, so 50 stands at index 5
    // and the hold at index 6.
    ASSERT_EQ(own.size(), 12u);
    EXPECT_TRUE(own[6].isHold);
    EXPECT_EQ(own[5].value, 50);
    EXPECT_TRUE(scripted.holds[static_cast<size_t>(Operation::UpdateRadio)].every);
    const auto& ce = scripted.progress[static_cast<size_t>(Operation::UpdateCE)];
    // Still three entries: the stop after two values added no second hold, and the one from the
    // scenario stays at index 1.
    ASSERT_EQ(ce.size(), 3u);
    EXPECT_TRUE(ce[1].isHold);

    // Beside a scenario only stops are taken, each once.
    for (const char* stops : {"CheckAC = 1\n", "stop.UpdateRadio = 1\nstop.updateradio = 2\n", "stop.CheckAC = 1\n"}) {
        // Parsed anew for each text, so a refused set of stops cannot influence the next one.
        auto again = ParseScenario("").scenario;
        auto error = kobsim::AddStops(again, stops);
        EXPECT_TRUE(error) << stops;
    }
}

TEST(RecordingReader, ARecordingsCallKeysAreCheckedLikeEveryOther) {
    struct Case {
        const char* text;
        const char* fragment;
    };
    // Calls and values are numbered from 1 without gaps: a begun number of 0 is refused, and so is
    // a second value when the first has not been given.
    const Case cases[] = {
        {"begun.Initialization.1 = 0\n", "begun.<operation>.<call> needs"},
        {"begun.Reboot.1 = 1\n", "begun.<operation>.<call> needs"},
        {"result.CheckAC.1 = soon\n", "result.<operation>.<call> needs one result"},
        {"result.CheckAC.1 = 1\nresult.CheckAC.1 = 2\n", "given twice"},
        {"durationMs.CheckAC.1 = -4\n", "durationMs.<operation>.<call>"},
        {"sent.UpdateRadio.1.1 = 10 5\n", "sent.<write>.<call>.<n> needs"},
        {"sent.UpdateRadio.1.1 = 10 5 mine\n", "sent.<write>.<call>.<n> needs"},
        {"sent.CheckAC.1.1 = 10 5 caller\n", "sent.<write>.<call>.<n> needs"},
        {"sent.UpdateRadio.1.2 = 10 5 caller\n", "value 1 of this call comes next"},
        {"stop.UpdateRadio.1 = x\n", "stop.<write>.<call>"},
    };
    for (const Case& c : cases) {
        auto outcome = ParseScenario(c.text);
        // Fatal, so the message is read only when there is an error to read it from.
        ASSERT_TRUE(outcome.error.has_value()) << c.text;
        EXPECT_NE(outcome.error->message.find(c.fragment), std::string::npos) << c.text << outcome.error->message;
    }
}

}  // namespace
