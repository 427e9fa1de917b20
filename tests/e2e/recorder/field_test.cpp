// The session recorder in front of device libraries that misbehave as a
// field library may (it crashes inside a call, never returns from one, or
// sends its progress from a thread of its own), and what its recordings
// replay to: the call that never returned, the titles the user saw, the
// mode the wizard was started in; a run that cannot be recorded is said at
// once, and two runs leave two recordings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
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
    return std::any_of(run.shots.begin(), run.shots.end(),
                       [&](const storyboard::Shot& s) { return s.screen == screen; });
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

// recorder-setup.exe, run to its end: its exit status, and its output.
DWORD RunSetup(const std::string& arguments, std::string& output) {
    static int runs = 0;
    const std::string log = robot::WorkRoot() + "\\recorder-setup-output-" + std::to_string(++runs) + ".txt";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileA(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(out, INVALID_HANDLE_VALUE);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
    startup.hStdError = out;
    PROCESS_INFORMATION process{};
    std::string command = "\"" + robot::WindowsPath(FLASHMEND_RECORDER_SETUP) + "\" " + arguments;
    const bool started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                        nullptr, &startup, &process);
    CloseHandle(out);
    EXPECT_TRUE(started) << command;
    if (!started) return 99;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 99;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    output = Read(log);
    return status;
}

// A device maker's library without a version resource: the titles show
// "D:" with nothing after it when it is run directly, through the recorder
// that the kit's set-up put in place, and replayed from the recording, by
// the storyboard and by the kit's own replay route; the history names no
// version for any of them, never the recorder's or the simulator's.
TEST(Recorder, ALibraryWithoutAVersionShowsTheSameTitlesDirectRecordedAndReplayed) {
    const std::string real = robot::WindowsPath(FLASHMEND_UNVERSIONED_LIBRARY);
    ASSERT_EQ(versionstamp::ProductVersionText(real), "");
    // The set-up's folder: the recorder beside it, the program's folder with
    // the maker's library as KOB.dll.
    const std::string program = robot::WorkRoot() + "\\unversioned-program";
    fs::remove_all(program);
    fs::create_directories(program);
    ASSERT_TRUE(CopyFileA(real.c_str(), (program + "\\KOB.dll").c_str(), FALSE));
    std::string said;
    ASSERT_EQ(RunSetup("install \"" + program + "\"", said), 0u) << said;
    EXPECT_NE(said.find("product version none"), std::string::npos) << said;
    EXPECT_EQ(versionstamp::ProductVersionText(program + "\\KOB.dll"), "") << "the recorder carries a version";
    EXPECT_EQ(versionstamp::KitRole(program + "\\KOB.dll"), "KOB session recorder");

    const std::string appData = AppData("recorder-unversioned");
    storyboard::Options direct;
    direct.name = "unversioned-direct";
    direct.env = {{"LOCALAPPDATA", appData}};
    direct.files = {{"KOB.dll", real}};
    storyboard::Result directRun = storyboard::Run(direct);
    ASSERT_TRUE(directRun.ended) << directRun.outcome;

    storyboard::Options record = direct;
    record.name = "unversioned-recorded";
    record.files = {{"KOB.dll", program + "\\KOB.dll"}, {"KOB.real.dll", program + "\\KOB.real.dll"}};
    storyboard::Result recordedRun = storyboard::Run(record);
    ASSERT_TRUE(recordedRun.ended) << recordedRun.outcome;
    const std::string recording = OnlyRecording(recordedRun);
    EXPECT_NE(recording.find("recorded.version.KOB = \r\n# The real library has no version resource"),
              std::string::npos)
        << recording;

    storyboard::Options replay;
    replay.name = "unversioned-replay";
    replay.scenarioText = recording;
    replay.args = storyboard::RecordedArguments(recording).value_or("(none)");
    replay.env = direct.env;
    storyboard::Result replayRun = storyboard::Run(replay);
    ASSERT_TRUE(replayRun.ended) << replayRun.outcome;

    // The screens and their titles; the replay's simulator also stops each
    // image write halfway for its picture, which the maker's library does not.
    auto titles = [](const storyboard::Result& run) {
        std::vector<std::string> out;
        for (const std::string& seen : ScreensWithTitles(run)) {
            if (seen.rfind("102 ", 0) != 0) out.push_back(seen);
        }
        return out;
    };
    const auto seen = titles(directRun);
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::regex_search(seen.front(), std::regex("D:([^0-9]|$)"))) << seen.front();
    EXPECT_EQ(titles(recordedRun), seen);
    EXPECT_EQ(titles(replayRun), seen);
    for (const auto* run : {&directRun, &recordedRun, &replayRun}) {
        ASSERT_EQ(run->history.size(), 1u);
        EXPECT_EQ(Value(run->history[0], "KOB"), Value(directRun.history[0], "KOB"));
        EXPECT_EQ(Value(run->history[0], "KOB").find_first_of("0123456789"), std::string::npos) << run->history[0];
    }

    // The kit's replay route gives its simulator no version for this
    // recording, and the recorded version again for one that had one.
    const std::string kit = robot::WorkRoot() + "\\unversioned-kit";
    fs::remove_all(kit);
    fs::create_directories(kit);
    ASSERT_TRUE(CopyFileA((robot::PackageDir() + "\\KOB.dll").c_str(), (kit + "\\KOB.dll").c_str(), FALSE));
    const std::string saved = kit + "\\recording.ini";
    std::ofstream(saved, std::ios::binary) << recording;
    ASSERT_EQ(RunSetup("replay \"" + saved + "\" \"" + kit + "\"", said), 0u) << said;
    EXPECT_NE(said.find("the library's version none"), std::string::npos) << said;
    EXPECT_EQ(versionstamp::ProductVersionText(kit + "\\KOB.dll"), "");
    std::string versioned = std::regex_replace(recording, std::regex("recorded\\.version\\.KOB = \r\n"),
                                               "recorded.version.KOB = 12.34.567.8901\r\n");
    std::ofstream(saved, std::ios::binary | std::ios::trunc) << versioned;
    ASSERT_EQ(RunSetup("replay \"" + saved + "\" \"" + kit + "\"", said), 0u) << said;
    EXPECT_EQ(versionstamp::ProductVersionText(kit + "\\KOB.dll"), "12.34.567.8901");

    // The kit's route refuses what the run command refuses: an empty file, a
    // recording cut before its head, a name Windows opens as a device; the
    // kit's scenario stays the last one replayed.
    const std::string replayed = Read(kit + "\\kob_scenario.ini");
    // Cut inside the head's first key, as a disk that filled while it was written leaves it.
    const size_t headKey = recording.find("\r\nrecorded.file = ");
    ASSERT_NE(headKey, std::string::npos) << recording;
    const std::string cut = recording.substr(0, recording.find("\r\n", headKey + 2) - 1);
    for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
             {"empty.ini", ""}, {"headless.ini", cut}, {"nul.ini", recording}}) {
        const std::string given = kit + "\\" + name;
        if (name != "nul.ini") std::ofstream(given, std::ios::binary) << text;
        EXPECT_NE(RunSetup("replay \"" + given + "\" \"" + kit + "\"", said), 0u) << name << ": " << said;
        EXPECT_EQ(Read(kit + "\\kob_scenario.ini"), replayed) << name;
    }

    // Taken out again, the maker's library is as it was.
    ASSERT_EQ(RunSetup("remove \"" + program + "\"", said), 0u) << said;
    EXPECT_EQ(Read(program + "\\KOB.dll"), Read(real));
}

// The disk under the recording fills during UpdateCE (a setting for tests
// makes the recording's writes come short from there on, as a full disk
// makes them): the session goes on exactly as without the recorder, every
// later call reaching the device, and the failure is told once the session
// has ended, with the disk-full reason, in the history and the journal and,
// for a person watching, in a message box; no box waits in an unattended run.
TEST(Recorder, ARecordingThatFillsTheDiskMidSessionChangesNothingOfTheSessionAndIsToldAfterIt) {
    struct Case {
        const char* name;
        const char* args;
        bool box;
    };
    const Case cases[] = {
        {"interactive", "", true},
        {"silent", "SilentMode", false},
        {"stress", "STRESSTEST 1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string appData = AppData(std::string("recorder-disk-full-") + c.name);
        storyboard::Options plain;
        plain.name = std::string("recorder-disk-room-") + c.name;
        plain.args = c.args;
        plain.env = {{"LOCALAPPDATA", appData}};
        plain.files = RecorderInPlace(robot::PackageDir() + "\\KOB.dll", plain.name);
        storyboard::Result whole = storyboard::Run(plain);
        ASSERT_TRUE(whole.ended) << whole.outcome;
        const auto useKob = robot::ReadUseKob();

        storyboard::Options full = plain;
        full.name = std::string("recorder-disk-full-") + c.name;
        full.env.push_back({"KOBREC_TEST_FULL_AFTER", "UpdateCE"});
        storyboard::Result filled = storyboard::Run(full);
        ASSERT_TRUE(filled.ended) << filled.outcome;

        // The device was given every call, and the wizard heard every answer.
        const auto calls = Calls(Read(filled.workDir + "\\kob_journal.log"));
        EXPECT_EQ(calls, Calls(Read(whole.workDir + "\\kob_journal.log")));
        for (const char* last : {"FormatExtended", "BackCEMode", "UnInitialization"}) {
            EXPECT_NE(std::find_if(calls.begin(), calls.end(),
                                   [&](const std::string& call) {
                                       return call.rfind(std::string("end ") + last + "(", 0) == 0;
                                   }),
                      calls.end())
                << last << " never reached the device";
        }
        EXPECT_EQ(filled.outcome, whole.outcome);
        EXPECT_EQ(robot::ReadUseKob(), useKob);
        // What the program showed, the recorder's own box aside.
        storyboard::Result shown = filled;
        shown.shots.erase(
            std::remove_if(shown.shots.begin(), shown.shots.end(),
                           [](const storyboard::Shot& shot) { return shot.title == "KOB session recorder"; }),
            shown.shots.end());
        EXPECT_EQ(Screens(shown), Screens(whole));

        // The recording holds the session up to the failure.
        const std::string recording = OnlyRecording(filled);
        EXPECT_NE(recording.find("begun.UpdateCE.1 = "), std::string::npos) << recording;
        EXPECT_EQ(recording.find("result.UpdateCE.1 = "), std::string::npos) << recording;
        EXPECT_EQ(recording.find("FormatExtended"), std::string::npos) << recording;

        // Told: the journal and the history now, a person after the session.
        const std::string recordingPath = filled.recordings.empty() ? "(none)" : filled.recordings[0];
        bool journaled = false;
        for (const std::string& line : Lines(Read(filled.workDir + "\\kob_recorder_journal.log"))) {
            auto f = Fields(line);
            journaled =
                journaled || (f.size() > 4 && f[1] == "error" && f[3].find(recordingPath) != std::string::npos &&
                              f[3].find("error 112") != std::string::npos);
        }
        EXPECT_TRUE(journaled) << Read(filled.workDir + "\\kob_recorder_journal.log");
        ASSERT_EQ(filled.history.size(), whole.history.size());
        const std::string& record = filled.history.back();
        EXPECT_EQ(Value(record, "outcome"), Value(whole.history.back(), "outcome"));
        EXPECT_NE(record.find("could not write all of its recording"), std::string::npos) << record;
        EXPECT_NE(record.find("error 112"), std::string::npos) << record;

        // What the person is told, as the journal keeps it.
        std::string told;
        for (const std::string& line : Lines(Read(filled.workDir + "\\kob_recorder_journal.log"))) {
            auto f = Fields(line);
            if (f.size() > 4 && f[1] == "message") told = f[3] + " | " + f[4];
        }
        EXPECT_NE(told.find(recordingPath), std::string::npos) << told;
        EXPECT_NE(told.find("error 112"), std::string::npos) << told;
        EXPECT_NE(told.find("went on unchanged"), std::string::npos) << told;
        EXPECT_NE(told.find(filled.workDir + "\\kob_recorder_journal.log"), std::string::npos) << told;
        size_t boxAt = filled.shots.size(), finishAt = filled.shots.size();
        for (size_t i = 0; i < filled.shots.size(); ++i) {
            if (filled.shots[i].title == "KOB session recorder" && boxAt == filled.shots.size()) boxAt = i;
            if (filled.shots[i].screen == "133") finishAt = i;
        }
        if (!c.box) {
            EXPECT_EQ(boxAt, filled.shots.size()) << "a message box in an unattended run";
            EXPECT_NE(told.find("| not shown"), std::string::npos) << told;
            continue;
        }
        ASSERT_LT(boxAt, filled.shots.size()) << "the failure was never told";
        const storyboard::Shot& box = filled.shots[boxAt];
        EXPECT_EQ(box.screen, "messagebox");
        EXPECT_NE(told.find("| shown"), std::string::npos) << told;
        // Once the session has ended: after the last device call, before the
        // finish screen the program shows then. The call may land in the
        // shot of a screen taken between its end and the box.
        std::vector<std::string> before;
        for (size_t i = 0; i <= boxAt; ++i)
            before.insert(before.end(), filled.shots[i].calls.begin(), filled.shots[i].calls.end());
        EXPECT_NE(std::find_if(before.begin(), before.end(),
                               [](const std::string& call) { return call.rfind("UnInitialization(", 0) == 0; }),
                  before.end())
            << "the box came before the session ended";
        EXPECT_LT(boxAt, finishAt);
    }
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

// A field library that ends the process inside UpdateRadio with an access
// violation, and one whose UpdateWhatImage never returns until the program
// is killed: the recording holds the call as begun and never returned, the
// crash with its exception and where it was raised (and not the exception
// the library raised and handled itself in Initialization), and the replay
// waits there as the wizard did, its journal telling the crash from the
// kill, and never reaches the finish screen.
TEST(Recorder, ACallThatNeverReturnedIsRecordedAsSuchAndTheReplayWaitsThereWithoutEnd) {
    struct Case {
        const char* name;
        const char* library;
        const char* call;
        std::vector<std::string> pressed;  // screens the user went through before it
        const char* waitingOn;             // the screen the user was left with
        const char* replaySays;            // what the replay says of the call
    };
    const Case cases[] = {
        {"crash",
         FLASHMEND_CRASHING_LIBRARY,
         "UpdateRadio",
         {"103", "124"},
         "102",
         "the real library crashed in UpdateRadio (0xC0000005 at KOB.real.dll+0x"},
        {"hang",
         FLASHMEND_HANGING_LIBRARY,
         "UpdateWhatImage",
         {"103"},
         "122",
         "the real library never returned from UpdateWhatImage (its call 1, call 2 of the recorded session): the "
         "program ended or was ended during it"},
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
        const std::regex crashLine("crashed\\.([A-Za-z]+)\\.1 = 0xC0000005 at KOB\\.real\\.dll\\+0x([0-9A-F]+)\r\n");
        const auto crashes =
            std::distance(std::sregex_iterator(recording.begin(), recording.end(), crashLine), std::sregex_iterator());
        if (std::string(c.name) == "crash") {
            EXPECT_NE(recording.find("sent.UpdateRadio.1.2 = 25 "), std::string::npos) << recording;
            std::smatch crash;
            ASSERT_TRUE(std::regex_search(recording, crash, crashLine)) << recording;
            EXPECT_EQ(crash[1].str(), "UpdateRadio");
            EXPECT_EQ(crashes, 1);
            // The place is an offset inside the library, not an address: below
            // the size its header gives the loaded image.
            const std::string image = Read(robot::WindowsPath(c.library));
            ASSERT_GT(image.size(), 0x40u);
            uint32_t headers = 0, imageSize = 0;
            std::memcpy(&headers, image.data() + 0x3C, sizeof headers);
            ASSERT_LT(size_t{headers} + 24 + 60, image.size());
            std::memcpy(&imageSize, image.data() + headers + 24 + 56, sizeof imageSize);  // SizeOfImage
            EXPECT_LT(std::stoul(crash[2].str(), nullptr, 16), imageSize) << crash[0];
        } else {
            EXPECT_EQ(recording.find("crashed."), std::string::npos) << recording;
        }

        storyboard::Options replay;
        replay.name = std::string("recorder-") + c.name + "-replay";
        replay.scenarioText = recording;
        replay.args = storyboard::RecordedArguments(recording).value_or("(none)");
        storyboard::Result replayed = storyboard::Run(replay);
        EXPECT_FALSE(replayed.ended);
        EXPECT_EQ(replayed.outcome.rfind("hung: ", 0), 0u) << replayed.outcome;
        EXPECT_NE(replayed.neverReturned.find(c.replaySays), std::string::npos) << replayed.neverReturned;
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
              std::string::npos)
        << journal;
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
    EXPECT_NE(refused.shots.back().title.find("EC:" + std::to_string(bed::kNotRecorded) + " CB:NOT RECORDED"),
              std::string::npos)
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
        EXPECT_NE(error->title().find("EC:" + std::to_string(bed::kNoRecording) + " CB:RECORDING NOT WRITABLE"),
                  std::string::npos)
            << error->title();
        ASSERT_TRUE(error->press(IDCANCEL));
        ASSERT_TRUE(program.waitExit());
        EXPECT_EQ(robot::ReadUseKob(), 0u);
        EXPECT_EQ(fs::is_directory(missing), false);
        bool said = false;
        for (const std::string& line : Lines(Read(journal))) {
            auto f = Fields(line);
            said = said || (f.size() > 4 && f[1] == "error" && f[3].find(missing) != std::string::npos &&
                            f[4] == std::to_string(bed::kNoRecording));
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
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("end ", 0) == 0; }),
              3);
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
