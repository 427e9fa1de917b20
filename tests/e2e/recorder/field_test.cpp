// The session recorder in front of device libraries that misbehave as a
// field library may (it crashes inside a call, never returns from one, or
// sends its progress from a thread of its own), and what its recordings
// replay to: the call that never returned, the titles the user saw, the
// mode the wizard was started in; a run that cannot be recorded is said at
// once, and two runs leave two recordings.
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
#include "updater/resources/stage_ids.h"
#include "scenario/bed_results.h"

namespace {

using namespace recorder_test;
namespace fs = std::filesystem;

// What a person sees of a screen, title and all.
std::vector<std::string> ScreensWithTitles(const storyboard::Result& run) {
    std::vector<std::string> out;
    for (const storyboard::Shot& shot : run.shots) {
        if (shot.screen == "122" || shot.screen.empty()) continue;
        std::string seen = shot.screen + " | " + shot.title;
        for (const auto& [id, text] : shot.texts) seen += " | " + std::to_string(id) + "=" + text;
        out.push_back(seen);
    }
    return out;
}

bool Shows(const storyboard::Result& run, const std::string& screen) {
    return std::any_of(run.shots.begin(), run.shots.end(), [&](const storyboard::Shot& s) { return s.screen == screen; });
}

// A copy of the simulator as a device maker's library of another version:
// the titles tell the two apart.
std::string FieldSimulator() {
    const std::string folder = robot::WorkRoot() + "\\field-simulator";
    fs::create_directories(folder);
    const std::string copy = folder + "\\KOB.real.dll";
    EXPECT_TRUE(CopyFileA((robot::PackageDir() + "\\KOB.dll").c_str(), copy.c_str(), FALSE));
    std::string problem;
    EXPECT_TRUE(versionstamp::StampProductVersion(copy, {12, 34, 567, 8901}, problem)) << problem;
    return copy;
}

// The same session directly, through the recorder and replayed from its
// recording: the same screens with the same titles, down to where a full
// title is cut, and the history names the device maker's version each time.
TEST(Recorder, ADirectRunItsRecordingAndTheReplayShowTheSameScreensAndTitles) {
    const std::string real = FieldSimulator();
    std::string fullFields513 = Read(robot::WindowsPath(FLASHMEND_SCENARIOS) + "\\full-fields-mismatch.ini");
    fullFields513 = std::regex_replace(fullFields513, std::regex("Initialization = 512"), "Initialization = 513");
    ASSERT_NE(fullFields513.find("Initialization = 513"), std::string::npos);
    const std::vector<std::pair<std::string, std::string>> sessions = {
        {"healthy", Read(robot::WindowsPath(FLASHMEND_SCENARIOS) + "\\healthy.ini")},
        {"low-power-recovers", Read(robot::WindowsPath(FLASHMEND_SCENARIOS) + "\\low-power-recovers.ini")},
        {"model-mismatch", Read(robot::WindowsPath(FLASHMEND_SCENARIOS) + "\\model-mismatch.ini")},
        {"full-fields-513", fullFields513},
        {"image-fails-recovers", Read(robot::WindowsPath(FLASHMEND_SCENARIOS) + "\\image-fails-recovers.ini")},
    };
    const std::string appData = AppData("recorder-titles");
    for (const auto& [name, text] : sessions) {
        SCOPED_TRACE(name);
        storyboard::Options direct;
        direct.name = name + "-direct";
        direct.scenarioText = text;
        direct.env = {{"LOCALAPPDATA", appData}};
        direct.files = {{"KOB.dll", real}};
        storyboard::Result directRun = storyboard::Run(direct);
        ASSERT_TRUE(directRun.ended) << directRun.outcome;

        storyboard::Options record = direct;
        record.name = name + "-recorded";
        record.files = RecorderInPlace(real, "recorder-titles");
        storyboard::Result recordedRun = storyboard::Run(record);
        ASSERT_TRUE(recordedRun.ended) << recordedRun.outcome;
        const std::string recording = OnlyRecording(recordedRun);
        EXPECT_NE(recording.find("recorded.version.KOB = 12.34.567.8901"), std::string::npos) << recording;

        storyboard::Options replay;
        replay.name = name + "-replay";
        replay.scenarioText = recording;
        replay.args = storyboard::RecordedArguments(recording).value_or("(none)");
        replay.env = direct.env;
        storyboard::Result replayRun = storyboard::Run(replay);
        ASSERT_TRUE(replayRun.ended) << replayRun.outcome;

        const auto seen = ScreensWithTitles(directRun);
        ASSERT_FALSE(seen.empty());
        EXPECT_NE(seen.front().find("D:12345678901"), std::string::npos) << seen.front();
        EXPECT_EQ(ScreensWithTitles(recordedRun), seen);
        EXPECT_EQ(ScreensWithTitles(replayRun), seen);
        EXPECT_EQ(recordedRun.outcome, directRun.outcome);
        EXPECT_EQ(replayRun.outcome, directRun.outcome);
        for (const auto* run : {&directRun, &recordedRun, &replayRun}) {
            ASSERT_EQ(run->history.size(), 1u);
            EXPECT_EQ(Value(run->history[0], "KOB"), "\"12.34.567.8901\"");
        }
    }
}

// A field library that ends the process inside UpdateRadio, and one whose
// UpdateWhatImage never returns: the recording holds the call as begun and
// never returned, and the replay waits there as the wizard did, its journal
// naming the call, and never reaches the finish screen.
TEST(Recorder, ACallThatNeverReturnedIsRecordedAsSuchAndTheReplayWaitsThereWithoutEnd) {
    struct Case {
        const char* name;
        const char* library;
        const char* call;
        std::vector<std::string> pressed;  // screens the user went through before it
        const char* waitingOn;             // the screen the user was left with
    };
    const Case cases[] = {
        {"crash", FLASHMEND_CRASHING_LIBRARY, "UpdateRadio", {"103", "124"}, "102"},
        {"hang", FLASHMEND_HANGING_LIBRARY, "UpdateWhatImage", {"103"}, "122"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        robot::LaunchOptions launch;
        launch.name = std::string("recorder-") + c.name;
        launch.files = RecorderInPlace(robot::WindowsPath(c.library), launch.name);
        std::string recordingPath;
        {
            robot::Program program(launch);
            for (const std::string& screen : c.pressed) {
                auto window = program.waitScreen(screen);
                ASSERT_TRUE(window) << "no screen " << screen;
                ASSERT_TRUE(window->press(IDOK));
            }
            const std::string begun = std::string("begun.") + c.call + ".1 = ";
            ASSERT_TRUE(robot::WaitUntil([&] {
                auto found = Matching(program.workDir(), "kob_recorded-*.ini");
                if (found.size() == 1) recordingPath = found[0];
                return !recordingPath.empty() && Read(recordingPath).find(begun) != std::string::npos;
            }));
            if (std::string(c.name) == "crash") {
                EXPECT_TRUE(program.waitExit()) << "the crash did not end the program";
            } else {
                EXPECT_TRUE(program.waitScreen(c.waitingOn)) << program.describe();
                program.kill();
            }
        }
        const std::string recording = Read(recordingPath);
        EXPECT_EQ(recording.find(std::string("result.") + c.call + ".1 = "), std::string::npos) << recording;
        EXPECT_NE(recording.find("result.Initialization.1 = 0"), std::string::npos) << recording;
        if (std::string(c.name) == "crash") {
            EXPECT_NE(recording.find("sent.UpdateRadio.1.2 = 25 "), std::string::npos) << recording;
        }

        storyboard::Options replay;
        replay.name = std::string("recorder-") + c.name + "-replay";
        replay.scenarioText = recording;
        replay.args = storyboard::RecordedArguments(recording).value_or("(none)");
        storyboard::Result replayed = storyboard::Run(replay);
        EXPECT_FALSE(replayed.ended);
        EXPECT_EQ(replayed.outcome.rfind("hung: ", 0), 0u) << replayed.outcome;
        EXPECT_NE(replayed.neverReturned.find(std::string("the real library never returned from ") + c.call),
                  std::string::npos) << replayed.neverReturned;
        EXPECT_FALSE(Shows(replayed, "133")) << "the finish screen of a session that never finished";
        EXPECT_TRUE(Shows(replayed, c.waitingOn));
        EXPECT_FALSE(robot::ReadUseKob().has_value());
        if (std::string(c.name) == "crash" && !replayed.shots.empty()) {
            // Left as the user was left: the bar at the last value sent.
            std::string percent;
            for (const auto& [id, text] : replayed.shots.back().texts) {
                if (id == IDC_PROGRESS_PERCENTAGE) percent = text;
            }
            EXPECT_EQ(percent, "25");
        }
    }
}

// A call the recording does not hold is refused with the simulator's code
// for it, never answered as a healthy device would: here the recording of
// a cancelled welcome screen meets a user who goes on.
TEST(Recorder, ACallTheRecordingLacksEndsTheReplayWithItsCodeNeverTheFinishScreen) {
    const std::string recording =
        "recorded.file = cut-short\nrecorded.arguments =\nbegun.Initialization.1 = 1\nresult.Initialization.1 = 0\n"
        "begun.UpdateWhatImage.1 = 2\nresult.UpdateWhatImage.1 = 1\nbegun.CheckAC.1 = 3\nresult.CheckAC.1 = 1\n";
    storyboard::Options replay;
    replay.name = "recorder-cut-short";
    replay.scenarioText = recording;
    replay.env = {{"KOBSIM_NO_MESSAGEBOX", "1"}};
    storyboard::Result replayed = storyboard::Run(replay);
    EXPECT_FALSE(Shows(replayed, "133"));
    EXPECT_NE(replayed.exitCode, 0u);
    const std::string journal = Read(replayed.workDir + "\\kob_journal.log");
    EXPECT_NE(journal.find("not-recorded\tIsBL\tIsBL (its call 1, call 4 of this replay) is not in the recording"),
              std::string::npos) << journal;
    EXPECT_NE(journal.find("replay-ended"), std::string::npos) << journal;
    EXPECT_EQ(journal.find("\tFormatExtended\t"), std::string::npos) << "the replay went on past the refusal";

    // Initialization missing: the wizard's own error screen says it.
    storyboard::Options early;
    early.name = "recorder-no-calls";
    early.scenarioText = "recorded.file = no-calls\nbegun.CheckAC.1 = 1\nresult.CheckAC.1 = 1\n";
    storyboard::Result refused = storyboard::Run(early);
    ASSERT_TRUE(refused.ended) << refused.outcome;
    EXPECT_EQ(refused.outcome, "error");
    ASSERT_FALSE(refused.shots.empty());
    EXPECT_NE(refused.shots.back().title.find("EC:" + std::to_string(bed::kNotRecorded) + " CB:NOT RECORDED"), std::string::npos)
        << refused.shots.back().title;
}

// Each program run records to a file of its own: a second run in the same
// folder leaves the first recording as it was, and the journal marks both
// sessions.
TEST(Recorder, TwoRunsInOneFolderLeaveTwoRecordings) {
    const std::string folder = robot::WorkRoot() + "\\recorder-two-runs-folder";
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::string first;
    for (const char* scenario : {"error-general", "healthy"}) {
        SCOPED_TRACE(scenario);
        storyboard::Options run;
        run.name = std::string("recorder-two-runs-") + scenario;
        run.scenarioText = Read(robot::WindowsPath(FLASHMEND_SCENARIOS) + "\\" + scenario + ".ini");
        run.env = {{"KOBREC_FOLDER", folder}};
        run.files = RecorderInPlace(robot::PackageDir() + "\\KOB.dll", "recorder-two-runs");
        storyboard::Result result = storyboard::Run(run);
        ASSERT_TRUE(result.ended) << result.outcome;
        auto recordings = Matching(folder, "kob_recorded-*.ini");
        if (first.empty()) {
            ASSERT_EQ(recordings.size(), 1u);
            first = Read(recordings[0]);
        } else {
            ASSERT_EQ(recordings.size(), 2u);
            EXPECT_EQ(Read(recordings[0]), first) << "the first capture changed";
            EXPECT_NE(Read(recordings[1]).find("result.FormatExtended.1 = 0"), std::string::npos);
            EXPECT_NE(recordings[0], recordings[1]);
        }
    }
    EXPECT_NE(first.find("result.Initialization.1 = 1025"), std::string::npos) << first;
    size_t sessions = 0;
    for (const std::string& line : Lines(Read(folder + "\\kob_recorder_journal.log"))) {
        auto f = Fields(line);
        sessions += f.size() > 3 && f[1] == "session";
    }
    EXPECT_EQ(sessions, 2u);
}

// A recording that cannot be written is said at once, as an unusable real
// library is: a message box naming the path and the reason, the journal,
// and an error code that the history keeps; nothing reaches the device.
TEST(Recorder, AnUnwritableRecordingFolderIsSaidAtOnceAndNothingReachesTheDevice) {
    // The folder is missing, or a file stands where it should be.
    for (const bool fileInTheWay : {false, true}) {
        SCOPED_TRACE(fileInTheWay ? "a file in the folder's place" : "no such folder");
        robot::LaunchOptions launch;
        launch.name = "recorder-unwritable";
        launch.files = RecorderInPlace(robot::PackageDir() + "\\KOB.dll", launch.name);
        const std::string missing = robot::WorkRoot() + "\\recorder-unwritable-no-such-folder";
        fs::remove_all(missing);
        if (fileInTheWay) std::ofstream(missing) << "not a folder";
        const std::string journal = robot::WorkRoot() + "\\recorder-unwritable-journal.log";
        fs::remove(journal);
        const std::string appData = AppData(launch.name);
        launch.env = {{"KOBREC_FOLDER", missing}, {"KOBREC_JOURNAL", journal}, {"LOCALAPPDATA", appData}};
        launch.history = 1;
        robot::Program program(launch);
        auto welcome = program.waitScreen("103");
        ASSERT_TRUE(welcome);
        ASSERT_TRUE(welcome->press(IDOK));
        auto box = program.waitScreen("messagebox");
        ASSERT_TRUE(box) << program.describe();
        EXPECT_EQ(box->title(), "KOB session recorder");
        const std::string text = box->text(-1);
        EXPECT_NE(text.find(missing + "\\kob_recorded-"), std::string::npos) << text;
        EXPECT_NE(text.find("cannot be created"), std::string::npos) << text;
        // The system's own reason, with its number, so support can look it up.
        EXPECT_NE(text.find("cannot be created (error "), std::string::npos) << text;
        ASSERT_TRUE(box->press(IDOK));
        auto error = program.waitScreen("114");
        ASSERT_TRUE(error) << program.describe();
        EXPECT_NE(error->title().find("EC:" + std::to_string(bed::kNoRecording) + " CB:RECORDING NOT WRITABLE"), std::string::npos) << error->title();
        ASSERT_TRUE(error->press(IDCANCEL));
        ASSERT_TRUE(program.waitExit());
        EXPECT_EQ(robot::ReadUseKob(), 0u);
        EXPECT_EQ(fs::is_directory(missing), false);
        bool said = false;
        for (const std::string& line : Lines(Read(journal))) {
            auto f = Fields(line);
            said = said || (f.size() > 4 && f[1] == "error" && f[3].find(missing) != std::string::npos && f[4] == std::to_string(bed::kNoRecording));
        }
        EXPECT_TRUE(said) << Read(journal);
        // The simulator beneath was never called.
        EXPECT_FALSE(program.fileExists("kob_journal.log")) << program.file("kob_journal.log");
        auto history = CompleteHistoryLines(Read(appData + "\\Flashmend\\history.jsonl"));
        ASSERT_EQ(history.size(), 2u);
        EXPECT_EQ(Value(history[0], "record"), "\"started\"");
        const std::string& ended = history[1];
        EXPECT_EQ(Value(ended, "code"), std::to_string(bed::kNoRecording));
        EXPECT_NE(ended.find("RECORDING NOT WRITABLE"), std::string::npos) << ended;
        // A program that takes a library's note of the run's problem has it in
        // the record too, with the path.
        // (The export's name stands in the program's export table.)
        if (Read(robot::PackageDir() + "\\Flashmend.exe").find("FlashmendNoteRunProblem") != std::string::npos) {
            EXPECT_NE(ended.find("cannot write its recording"), std::string::npos) << ended;
            EXPECT_NE(ended.find("recorder-unwritable-no-such-folder"), std::string::npos) << ended;
        }
        fs::remove_all(missing);
    }
}

// The recording says how the wizard was started: a SilentMode session that
// ends on 512 replays silently, with the same three calls.
TEST(Recorder, ASilentRecordingReplaysSilentlyWithTheSameCalls) {
    storyboard::Options record;
    record.name = "recorder-silent-512";
    record.args = "SilentMode";
    record.scenarioText = Read(robot::WindowsPath(FLASHMEND_SCENARIOS) + "\\model-mismatch.ini");
    record.files = RecorderInPlace(robot::PackageDir() + "\\KOB.dll", record.name);
    storyboard::Result recorded = storyboard::Run(record);
    ASSERT_TRUE(recorded.ended) << recorded.outcome;
    const std::string recording = OnlyRecording(recorded);
    EXPECT_NE(recording.find("recorded.arguments = SilentMode"), std::string::npos) << recording;
    EXPECT_NE(recording.find("recorded.mode = silent"), std::string::npos) << recording;
    ASSERT_EQ(storyboard::RecordedArguments(recording), std::optional<std::string>("SilentMode"));

    storyboard::Options replay;
    replay.name = "recorder-silent-512-replay";
    replay.scenarioText = recording;
    replay.args = *storyboard::RecordedArguments(recording);
    storyboard::Result replayed = storyboard::Run(replay);
    ASSERT_TRUE(replayed.ended) << replayed.outcome;
    EXPECT_FALSE(Shows(replayed, "103")) << "a welcome screen in a silent replay";
    EXPECT_TRUE(Shows(replayed, "123"));
    const auto calls = Calls(Read(replayed.workDir + "\\kob_journal.log"));
    EXPECT_EQ(calls, Calls(Read(recorded.workDir + "\\kob_recorder_journal.log")));
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("end ", 0) == 0; }), 3);
}

// A library that sends its progress from a thread of its own: the
// recording says so for every value, and the replay sends each from a
// thread other than the one that called the write.
TEST(Recorder, ProgressFromTheLibrarysOwnThreadReplaysFromAnotherThread) {
    storyboard::Options record;
    record.name = "recorder-threaded";
    record.files = RecorderInPlace(robot::WindowsPath(FLASHMEND_THREADED_LIBRARY), record.name);
    storyboard::Result recorded = storyboard::Run(record);
    ASSERT_TRUE(recorded.ended) << recorded.outcome;
    EXPECT_EQ(recorded.outcome, "finished");
    const std::string recording = OnlyRecording(recorded);
    EXPECT_NE(recording.find("sent.UpdateCE.1.5 = 100 "), std::string::npos) << recording;
    EXPECT_EQ(recording.find(" caller\r\n"), std::string::npos) << "a value taken as the caller's";

    storyboard::Options replay;
    replay.name = "recorder-threaded-replay";
    replay.scenarioText = recording;
    replay.args = storyboard::RecordedArguments(recording).value_or("(none)");
    storyboard::Result replayed = storyboard::Run(replay);
    ASSERT_TRUE(replayed.ended) << replayed.outcome;
    std::map<std::string, std::string> callerThread;  // call number -> thread of its begin
    int fromOthers = 0, fromCallers = 0;
    for (const std::string& line : Lines(Read(replayed.workDir + "\\kob_journal.log"))) {
        auto f = Fields(line);
        if (f.size() < 6) continue;
        if (f[1] == "begin") callerThread[f[0]] = f[5];
        if (f[1] == "progress") (f[5] == callerThread[f[0]] ? fromCallers : fromOthers)++;
    }
    EXPECT_EQ(fromOthers, 15);
    EXPECT_EQ(fromCallers, 0);

    // The simulator under the recorder keeps to the caller's thread, and
    // the recording says that too.
    storyboard::Options plain;
    plain.name = "recorder-caller-thread";
    plain.files = RecorderInPlace(robot::PackageDir() + "\\KOB.dll", plain.name);
    storyboard::Result simulated = storyboard::Run(plain);
    const std::string simulatedRecording = OnlyRecording(simulated);
    EXPECT_EQ(simulatedRecording.find(" other\r\n"), std::string::npos) << simulatedRecording;
    EXPECT_NE(simulatedRecording.find(" caller\r\n"), std::string::npos);
}

}  // namespace
