// The session recorder under the real wizard. Every ready scenario is run
// through the recorder over the simulator and its recording replayed: the
// two runs show the same screens and make the same calls. The recorder's
// own failures end in an error code, never the finish screen. Every run
// leaves its record in the outcome history.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "recorder_support.h"
#include "storyboard.h"
#include "updater/core/plain/history_record.h"
#include "version_stamp.h"
#include "scenario/bed_results.h"

namespace {

using namespace recorder_test;
namespace fs = std::filesystem;

// The outcome of a run as its record must give it: the registry's outcome,
// the code in the last screen's title, or how a run without a value ended.
void ExpectRecordTellsTheOutcome(const std::string& record, const storyboard::Result& run, const std::string& mode) {
    // Value hands back a JSON string with its quotes still on and a number bare, so the expected
    // texts here carry quotes. A field the record lacks comes back as (none) and fails the
    // comparison.
    EXPECT_EQ(Value(record, "mode"), "\"" + mode + "\"");
    const std::string outcome = Value(record, "outcome");
    if (run.outcome == "finished") {
        EXPECT_EQ(outcome, "\"finished\"");
    } else if (run.outcome == "error") {
        EXPECT_EQ(outcome, "\"error\"");
        std::smatch code;
        // back() on an empty list is undefined, so a run without a single shot gets an empty
        // title, which matches no code below.
        std::string title = run.shots.empty() ? "" : run.shots.back().title;
        // The code is compared as text: a title holding "EC:1794" must have a record whose code is
        // 1794. A title without "EC:" leaves the code unchecked.
        if (std::regex_search(title, code, std::regex("EC:(-?[0-9]+)"))) {
            EXPECT_EQ(Value(record, "code"), code[1].str());
        }
    } else {
        // Any other outcome of the run may stand in the record as cancelled or as gave up.
        // kRecordSays pins the exact word for the scenarios where it matters.
        EXPECT_TRUE(outcome == "\"cancelled\"" || outcome == "\"gave up\"") << outcome;
    }
}

// Replayed under the wizard as well as recorded: a session with a held
// image write (the storyboard holds every write halfway until its screen
// is seen), one whose power check recovers, a failed image with its
// recovery (replayed at the recorded pace, holds and all), a recovery
// that gives up, the power screen's second form and a full-field identity
// mismatch. Every library scenario replays call for call without the
// wizard (standins_recorder_test).
const std::map<std::string, const char*> kReplayed = {
    {"healthy", "full"},           {"low-power-recovers", "full"}, {"image-fails-recovers", "recorded"},
    {"recovery-gives-up", "full"}, {"power-second-form", "full"},  {"full-fields-mismatch", "full"},
};

// What the history record of a scenario's run must say beyond its outcome,
// interactive or silent.
const std::map<std::string, std::vector<std::string>> kRecordSays = {
    {"healthy",
     {"\"imagesDue\":[\"radio\",\"extended\",\"operating system\"],"
      "\"imagesWritten\":[\"radio\",\"extended\",\"operating system\"],\"recoveryAttempts\":0"}},
    {"nothing-due", {"\"imagesDue\":[],\"imagesWritten\":[]", "\"outcome\":\"finished\""}},
    {"image-fails-recovers",
     {"\"imagesWritten\":[\"radio\",\"radio\",\"extended\",\"operating system\"],\"recoveryAttempts\":1,"
      "\"outcome\":\"finished\""}},
    {"recovery-gives-up", {"\"imagesWritten\":[],\"recoveryAttempts\":3,\"outcome\":\"gave up\"}"}},
    {"power-second-form", {"\"outcome\":\"cancelled\",\"screen\":\"power check\"}"}},
    {"full-fields-mismatch", {"\"outcome\":\"error\",\"code\":512,\"cbText\":\"CBCBCBCBCBCBCBCBCBCBCBCBCBCBCBCB\"}"}},
    {"error-1794", {"\"outcome\":\"error\",\"code\":1794,\"cbText\":\"CB2417\"}"}},
    {"model-mismatch", {"\"platform\":\"HX4700\"", "\"UI\":\"1.5.2.0\"", "\"Flashmend\":\"1.4.0.0\""}},
};

// Does nothing for a scenario without an entry, so it can be called for every name. The fragments
// are sought as raw text, so they also fix the order of neighbouring fields, and one that ends in
// a brace requires that nothing follows: "gave up" and then the brace means no code after it.
void ExpectRecordSays(const std::string& name, const std::string& record) {
    auto says = kRecordSays.find(name);
    if (says == kRecordSays.end()) return;
    for (const std::string& fragment : says->second) EXPECT_NE(record.find(fragment), std::string::npos) << record;
}

// Each scenario is run under the recorder, then replayed from that recording if kReplayed names
// it, then run silently. All runs share one LOCALAPPDATA folder, so their records pile up in a
// single history that is counted at the end. A failed ASSERT leaves the whole test, with the
// remaining scenarios and that count.
TEST(Recorder, EveryLibraryScenarioRecordedUnderTheWizardReplaysToTheSameRunAndEveryRunLeavesItsRecord) {
    const std::string appData = AppData("recorder-library");
    const std::vector<std::pair<std::string, std::string>> env = {{"LOCALAPPDATA", appData}};
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(robot::WindowsPath(FLASHMEND_SCENARIOS))) {
        // The bare stem, "healthy" for healthy.ini, is the key of kReplayed and kRecordSays and
        // the start of each run's name.
        if (entry.path().extension() == ".ini") names.push_back(entry.path().stem().string());
    }
    // A directory is listed in no promised order; sorting keeps the order of the runs the same
    // from one machine to the next.
    std::sort(names.begin(), names.end());
    // Without this, a wrong or nearly empty folder would let the loop pass with little or nothing
    // run.
    ASSERT_GT(names.size(), 20u);
    // The slow demo differs from healthy only by its pause between values.
    names.erase(std::remove(names.begin(), names.end(), "healthy-slow"), names.end());

    // One for each run that must leave an outcome record: a scenario in kReplayed adds three, any
    // other two.
    size_t expectedRecords = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        storyboard::Options record;
        record.name = name + "-record";
        record.scenarioText = Read(robot::WindowsPath(FLASHMEND_SCENARIOS) + "\\" + name + ".ini");
        record.env = env;
        record.files = RecorderInPlace(robot::PackageDir() + "\\KOB.dll", "recorder-library");
        storyboard::Result recorded = storyboard::Run(record);
        ASSERT_TRUE(recorded.ended) << recorded.outcome;
        // Taken before the next run starts, because the replay's own value is read from the same
        // place and compared with this one.
        const auto useKob = robot::ReadUseKob();
        const std::string recording = OnlyRecording(recorded);
        // OnlyRecording gives an empty text for no recording or several, so the test stops here
        // rather than replay nothing.
        ASSERT_NE(recording.find("recorded session"), std::string::npos) << "no recording";
        ASSERT_EQ(recorded.history.size(), 1u);
        ExpectRecordTellsTheOutcome(recorded.history[0], recorded, "interactive");
        ExpectRecordSays(name, recorded.history[0]);
        EXPECT_EQ(Value(recorded.history[0], "KOB"), "\"2.3.0.7\"") << "not the real library's version";
        ++expectedRecords;

        if (auto replayedHere = kReplayed.find(name); replayedHere != kReplayed.end()) {
            storyboard::Options replay;
            replay.name = name + "-replay";
            replay.scenarioText = recording;
            replay.args = storyboard::RecordedArguments(recording).value_or("(none)");
            replay.env = env;
            // The map holds C strings; the std::string makes this a comparison of text and not of
            // pointers. Entries marked "full" leave KOBSIM_PACE unset.
            if (std::string(replayedHere->second) == "recorded") replay.env.push_back({"KOBSIM_PACE", "recorded"});
            storyboard::Result replayed = storyboard::Run(replay);
            ASSERT_TRUE(replayed.ended) << replayed.outcome;
            EXPECT_EQ(replayed.outcome, recorded.outcome);
            EXPECT_EQ(robot::ReadUseKob(), useKob);
            EXPECT_EQ(Screens(replayed), Screens(recorded));
            // The recorder and the replay write journals of different names. Calls masks the
            // addresses and folds equal polls, so the two lists can be compared directly.
            const auto recordedCalls = Calls(Read(recorded.workDir + "\\kob_recorder_journal.log"));
            EXPECT_EQ(Calls(Read(replayed.workDir + "\\kob_journal.log")), recordedCalls);
            // Read gives an empty text for a missing file, and two empty lists would be equal; the
            // minimum rules that out.
            EXPECT_GE(recordedCalls.size(), 4u);
            ASSERT_EQ(replayed.history.size(), 1u);
            EXPECT_EQ(Comparable(replayed.history[0]), Comparable(recorded.history[0]));
            EXPECT_EQ(Value(replayed.history[0], "KOB"), "\"2.3.0.7\"");
            ++expectedRecords;
        }

        // The silent run takes the scenario's own text, not the recording, and sets no files, so
        // the recorder is not put in place for it.
        storyboard::Options silent;
        silent.name = name + "-silent";
        silent.scenarioText = record.scenarioText;
        silent.args = "SilentMode";
        silent.env = env;
        storyboard::Result unattended = storyboard::Run(silent);
        ASSERT_TRUE(unattended.ended) << unattended.outcome;
        ASSERT_EQ(unattended.history.size(), 1u);
        ExpectRecordTellsTheOutcome(unattended.history[0], unattended, "silent");
        ExpectRecordSays(name, unattended.history[0]);
        ++expectedRecords;
    }
    // The history is where it belongs, and nothing else was appended to it.
    auto all = CompleteHistoryLines(Read(appData + "\\Flashmend\\history.jsonl"));
    // A run can append a "started" line besides its outcome, and only outcomes are counted.
    // remove_if merely moves the kept lines to the front; erase cuts off the rest.
    all.erase(
        std::remove_if(all.begin(), all.end(),
                       [](const std::string& r) { return r.find("\"record\":\"started\"") != std::string::npos; }),
        all.end());
    EXPECT_EQ(all.size(), expectedRecords);
}

TEST(Recorder, ARealLibraryItCannotUseEndsInItsErrorCodeNeverTheFinishScreen) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<std::pair<std::string, std::string>> env;
        const char* reason;
        const char* cbText;
    };
    // 3 + 280 + 8 makes 291 characters, well over the 259 the message speaks of.
    const std::string longPath = "C:\\" + std::string(280, 'k') + "\\KOB.dll";
    // The first and last cases end in the same CB text, so it is the reason, sought in the message
    // box and in the journal, that tells them apart.
    const Case cases[] = {
        {"no real library",
         {{"KOB.dll", robot::WindowsPath(FLASHMEND_RECORDER)}},
         {},
         "no such file",
         "NO DEVICE LIBRARY"},
        {"lacking an export",
         RecorderFiles(robot::WindowsPath(FLASHMEND_LACKING_LIBRARY)),
         {},
         "lacks the operation BackCEMode",
         "DEVICE LIBRARY INCOMPLETE"},
        {"path too long",
         {{"KOB.dll", robot::WindowsPath(FLASHMEND_RECORDER)}},
         {{"KOBREC_REAL", longPath}},
         "more than the 259",
         "NO DEVICE LIBRARY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        robot::LaunchOptions launch;
        launch.name = std::string("recorder-") + c.name;
        launch.files = c.files;
        launch.env = c.env;
        const std::string appData = AppData(launch.name);
        // Added after the case's own environment is assigned, since that assignment replaces the
        // whole list. The folder is emptied for each case, so the history read below holds this
        // case alone.
        launch.env.push_back({"LOCALAPPDATA", appData});
        launch.history = 1;
        robot::Program program(launch);
        std::vector<HWND> seen;
        // An ASSERT in a lambda leaves only the lambda, which must return void for it. A missing
        // screen is noted as a failure, and the wait after the call decides whether the test goes
        // on.
        auto press = [&](const std::string& screen, int button) {
            auto window = program.waitScreen(screen);
            ASSERT_TRUE(window) << "no screen " << screen;
            seen.push_back(window->handle());
            ASSERT_TRUE(window->press(button));
        };
        press("103", IDOK);
        auto box = program.waitScreen("messagebox");
        ASSERT_TRUE(box);
        EXPECT_EQ(box->title(), "KOB session recorder");
        EXPECT_NE(box->text(-1).find(c.reason), std::string::npos) << box->text(-1);
        ASSERT_TRUE(box->press(IDOK));
        auto error = program.waitScreen("114");
        ASSERT_TRUE(error) << "no error screen";
        EXPECT_NE(error->title().find("EC:" + std::to_string(bed::kNoLibrary) + " CB:" + c.cbText), std::string::npos)
            << error->title();
        ASSERT_TRUE(error->press(IDCANCEL));
        ASSERT_TRUE(program.waitExit());
        // A finished run leaves 1 here, as the history test below expects; a library that could
        // not be used must leave 0.
        EXPECT_EQ(robot::ReadUseKob(), 0u);
        EXPECT_TRUE(Matching(program.workDir(), "kob_recorded-*").empty()) << "a recording of no device";
        bool reported = false;
        for (const std::string& line : Lines(program.file("kob_recorder_journal.log"))) {
            auto f = Fields(line);
            // The size is tested first because a short line has no f[3]. One matching error line
            // among all the journal's lines is enough.
            reported = reported || (f.size() > 4 && f[1] == "error" && f[3].find(c.reason) != std::string::npos);
        }
        EXPECT_TRUE(reported) << program.file("kob_recorder_journal.log");
        for (const robot::Window& window : program.windows(false)) EXPECT_NE(window.screen(), "133");
        auto history = CompleteHistoryLines(Read(appData + "\\Flashmend\\history.jsonl"));
        // The "started" line comes first and the outcome second; both are indexed below, hence the
        // ASSERT.
        ASSERT_EQ(history.size(), 2u);
        EXPECT_EQ(Value(history[0], "record"), "\"started\"");
        EXPECT_EQ(Value(history[1], "outcome"), "\"error\"");
        EXPECT_EQ(Value(history[1], "code"), std::to_string(bed::kNoLibrary));
    }
}

TEST(History, AStressRunLeavesOneRecordPerCycleAndAnUnwritableHistoryChangesNothing) {
    {
        SCOPED_TRACE("STRESSTEST 3");
        storyboard::Options stress;
        stress.name = "history-stress";
        stress.args = "STRESSTEST 3";
        stress.env = {{"LOCALAPPDATA", AppData("history-stress")}};
        storyboard::Result run = storyboard::Run(stress);
        EXPECT_EQ(run.outcome, "finished");
        // The loop indexes one record per cycle: cycle 1 is history[0], cycle 3 is history[2].
        ASSERT_EQ(run.history.size(), 3u);
        for (int cycle = 1; cycle <= 3; ++cycle) {
            const std::string& record = run.history[cycle - 1];
            EXPECT_EQ(Value(record, "mode"), "\"stress cycle " + std::to_string(cycle) + "\"");
            EXPECT_EQ(Value(record, "outcome"), "\"finished\"");
            EXPECT_NE(record.find("\"imagesWritten\":[\"radio\",\"extended\",\"operating system\"]"), std::string::npos)
                << record;
        }
        // The records belong under LOCALAPPDATA, so the working folder must hold neither the file
        // nor its folder.
        EXPECT_FALSE(fs::exists(run.workDir + "\\history.jsonl"));
        EXPECT_FALSE(fs::exists(run.workDir + "\\Flashmend"));
    }

    // A history that cannot be written: a folder stands where the file
    // would be, or the folder for it cannot be made.
    std::vector<std::string> baseline, baselineCalls;
    // "writable" must stay first: its run supplies the baseline for the other two.
    const std::vector<std::string> ways = {"writable", "folder in the way", "no folder possible"};
    for (const std::string& way : ways) {
        SCOPED_TRACE(way);
        // The distance from the first element is the index, giving history-0 to history-2. It
        // holds only while way is a reference into the vector, not a copy.
        std::string appData = AppData("history-" + std::to_string(&way - &ways[0]));
        if (way == "folder in the way") fs::create_directories(appData + "\\Flashmend\\history.jsonl");
        if (way == "no folder possible") {
            // The unnamed stream is closed at the end of this statement, before the program
            // starts. LOCALAPPDATA then names a plain file, under which no folder can be made.
            std::ofstream(appData + "\\file") << "x";
            appData += "\\file";
        }
        storyboard::Options run;
        run.name = "history-unwritable";
        run.env = {{"LOCALAPPDATA", appData}};
        storyboard::Result result = storyboard::Run(run);
        EXPECT_EQ(result.outcome, "finished");
        EXPECT_EQ(robot::ReadUseKob(), 1u);
        EXPECT_EQ(result.history.size(), way == "writable" ? 1u : 0u);
        std::vector<std::string> screens = Screens(result), calls = Calls(Read(result.workDir + "\\kob_journal.log"));
        // Filled by the first run, which is thus compared with itself; the two unwritable runs
        // must then show the same screens and make the same calls.
        if (baseline.empty()) {
            baseline = screens;
            baselineCalls = calls;
        }
        EXPECT_EQ(screens, baseline);
        EXPECT_EQ(calls, baselineCalls);
    }
}

}  // namespace
