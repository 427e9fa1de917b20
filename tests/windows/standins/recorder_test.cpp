// The session recorder driven directly, without the wizard: over the device
// simulator it changes nothing that a caller sees, its recording replays
// call for call, and a real library it cannot use fails every operation.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "contracts/kob_library.h"
#include "recording.h"
#include "scenario/scenario.h"
#include "standin_test_support.h"
#include "scenario/bed_results.h"

using namespace standin_test;

namespace {

// Loads the recorder or the simulator by path, puts it through one fixed session in Drive, and
// compares what came back: the Seen values, the journal lines and the recording's text. A test
// sets the environment variables first and calls Drive afterwards, because Drive loads the library
// and lets it go again within the one call. Progress arrives through a window procedure that
// writes into the Seen progressSink points to, so sessions run one after another. Comparable and
// NewRecording turn the files a session leaves behind into values that can be compared. The two
// tests at the end load no library and check the text format alone, by reading keys and by writing
// a record and reading it back.
constexpr int32_t kNoLibrary = bed::kNoLibrary;

using RecordCall = int32_t(CONTRACT_CALL*)(SessionRecord*, int32_t);
using IndexCall = int32_t(CONTRACT_CALL*)(int32_t);
using PowerCall = int32_t(CONTRACT_CALL*)(int32_t, int32_t);
using HandleCall = int32_t(CONTRACT_CALL*)(void*, uint32_t, int32_t);

// Both paths are joined straight onto ExeDirectory(), which therefore has to end in a separator.
// The two files share the name KOB.dll and differ in their folder alone, so they must be loaded by
// full path.
std::string RecorderPath() { return ExeDirectory() + "recorder\\KOB.dll"; }
std::string SimulatorPath() { return ExeDirectory() + "KOB.dll"; }

// What a caller of the library sees: every result, the record after each
// call that fills it, and the progress values its window received.
struct Seen {
    // One entry for every library call, in call order: Drive makes 16 calls a pass and two passes,
    // so a full session leaves 32.
    std::vector<int32_t> results;
    // The raw bytes of the whole structure, not its texts, so a difference behind a terminator
    // counts too. Initialization and EnterBL add one each, four in a session.
    std::vector<std::string> records;
    std::vector<int32_t> progress;
    // Memberwise, so sessions are equal when all three lists match in length, order and content.
    // Two empty sessions are equal as well, which is why a failed load is reported inside Drive.
    bool operator==(const Seen&) const = default;
};

// Points to the local Seen of the running Drive and is null outside a session. The window
// procedure runs on the thread that created the window, the same one that sets this pointer, so no
// lock is needed.
Seen* progressSink = nullptr;
LRESULT CALLBACK ProgressWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == progressMessage && progressSink) {
        progressSink->progress.push_back(static_cast<int32_t>(wParam));
        // The value is stored before the answer is formed, so the first answer of a session is
        // 1001, the second 1002, and so on through both passes. As no two are equal, an answer
        // that got lost or went to the wrong value shows when the journals are compared.
        return 1000 + static_cast<LRESULT>(progressSink->progress.size());  // an answer the journal must show
    }
    // Creation messages take this way too: a window procedure that did not pass them on would make
    // CreateWindowExA fail.
    return DefWindowProcA(window, message, wParam, lParam);
}

// Created on the first call and reused by later sessions. The window belongs to the thread that
// makes that first call, and its messages are handled only while that thread pumps.
HWND ProgressWindow() {
    static HWND window = [] {
        WNDCLASSA c = {};
        c.lpfnWndProc = ProgressWindowProc;
        c.hInstance = GetModuleHandleA(nullptr);
        c.lpszClassName = "RecorderTestProgress";
        RegisterClassA(&c);
        // With HWND_MESSAGE as its parent the window is never shown and gets no broadcasts, but
        // messages sent to its handle arrive as usual.
        return CreateWindowExA(0, c.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, c.hInstance, nullptr);
    }();
    return window;
}

// Carries the operation into the worker thread and its result back. It lives on the stack of
// OnWorker, so it must not go out of use before the thread has ended.
struct Work {
    IndexCall write;
    int32_t result = 0;
};
DWORD WINAPI WorkerThread(LPVOID p) {
    auto* w = static_cast<Work*>(p);
    // Written by the worker and read by OnWorker after the thread's handle is signalled, which
    // orders the two accesses without a lock.
    w->result = w->write(0);
    return 0;
}

// The image writes run on a thread of their own while this one pumps
// messages, as in the program: progress crosses threads.
int32_t OnWorker(IndexCall write) {
    Work work{write};
    HANDLE thread = CreateThread(nullptr, 0, WorkerThread, &work, 0, nullptr);
    // The wait inside the condition has a timeout of zero, so it tests the thread without
    // blocking. The progress window belongs to this thread: a message that wants an answer is
    // completed only when this thread handles messages, and a plain wait for the worker would
    // leave each waiting for the other.
    PumpUntil([&] { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }, 60000, thread);
    CloseHandle(thread);
    return work.result;
}

// A session as the wizard makes one, with a second pass after a recovery:
// every operation at least twice, each image write twice.
Seen Drive(const std::string& library) {
    Seen seen;
    HMODULE module = LoadLibraryA(library.c_str());
    // A fatal assertion cannot be used in a function that returns a value, so a failed load is
    // noted here and an empty Seen goes back. Tests that index into the lists check first that
    // they are not empty.
    EXPECT_NE(module, nullptr) << library;
    if (!module) return seen;
    auto get = [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(module, name)); };
    auto init = reinterpret_cast<RecordCall>(get("Initialization"));
    auto enter = reinterpret_cast<RecordCall>(get("EnterBL"));
    auto check = reinterpret_cast<PowerCall>(get("CheckAC"));
    auto handle = reinterpret_cast<HandleCall>(get("SendHandle"));
    // The cast is not checked by anything: only operations that take a single int32_t may be
    // fetched by name through this helper. Those with a record, two numbers or a window have their
    // own pointers above.
    auto op = [&](const char* name) { return reinterpret_cast<IndexCall>(get(name)); };
    SessionRecord record{};
    // The twenty fields; the unused 64 bytes are nobody's.
    auto keep = [&](int32_t result) {
        seen.results.push_back(result);
        // The reserved bytes are cleared in a copy, so the record the library works on stays as
        // the library left it for the next call.
        SessionRecord fields = record;
        std::memset(fields.reserved, 0, sizeof fields.reserved);
        // Built from a pointer and a length: a string made from the pointer alone would end at the
        // first zero byte.
        seen.records.emplace_back(reinterpret_cast<const char*>(&fields), sizeof fields);
    };
    // Has to be set before the first image write, or its progress values would go to the default
    // handler and be missing from the session.
    progressSink = &seen;
    for (int pass = 0; pass < 2; ++pass) {
        // Cleared once a pass, not before each call: the copy kept after EnterBL therefore also
        // shows what Initialization wrote and EnterBL left alone.
        std::memset(&record, 0, sizeof record);
        keep(init(&record, 0));
        seen.results.push_back(op("UpdateWhatImage")(0));
        for (int i = 0; i < 3; ++i) seen.results.push_back(check(0, 50));
        seen.results.push_back(op("IsBL")(0));
        keep(enter(&record, 0));
        for (const char* write : {"UpdateRadio", "UpdateExtended", "UpdateCE"}) {
            // The window is handed over again before every write, and the result of doing so is
            // part of the comparison like any other.
            seen.results.push_back(handle(ProgressWindow(), progressMessage, 0));
            seen.results.push_back(OnWorker(op(write)));
        }
        seen.results.push_back(op("FormatExtended")(0));
        seen.results.push_back(op("BackCEMode")(0));
        seen.results.push_back(op("UnInitialization")(0));
    }
    // Cleared before the function ends, as the pointer would otherwise outlive the session it
    // points to.
    progressSink = nullptr;
    // The library named by the caller goes first, then the one the recorder holds. Looking a
    // module up by handle adds no reference, so the second release gives back the recorder's own;
    // after a session on the simulator alone there is nothing to find and nothing is released.
    FreeLibrary(module);
    // The recorder keeps the real library for the process; let it go too,
    // so that the next load starts a fresh device.
    if (HMODULE real = GetModuleHandleA((ExeDirectory() + "recorder\\KOB.real.dll").c_str())) FreeLibrary(real);
    return seen;
}

// The journal lines a replay must repeat: event, operation, arguments
// without addresses and handles, result.
std::vector<std::string> Comparable(const std::string& path) {
    std::vector<std::string> out;
    for (const auto& f : JournalLines(path)) {
        // The length is tested first, since the fields up to f[4] are read below. Lines of other
        // kinds, such as errors and messages, are dropped, as they belong to one library and have
        // no counterpart in the other's journal.
        if (f.size() < 5 || f[0] == "0" || (f[1] != "begin" && f[1] != "end" && f[1] != "progress")) continue;
        std::string arguments;
        for (const std::string& word : Split(f[3], ' ')) {
            bool address = word.rfind("record=", 0) == 0 || word.rfind("window=", 0) == 0;
            // The name stays and the value becomes a star, so window=1234 turns into window=*.
            // Addresses differ between runs, but an argument that is missing altogether still
            // makes the lines unequal.
            arguments += (arguments.empty() ? "" : " ") + (address ? word.substr(0, word.find('=') + 1) + "*" : word);
        }
        // A line reads like "end IsBL() = 0". Fields past the fifth are left out, among them the
        // time in f[6], so two sessions of different speed still compare equal.
        out.push_back(f[1] + " " + f[2] + "(" + arguments + ") = " + f[4]);
    }
    return out;
}

// The recordings in a folder.
std::vector<std::string> Recordings(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // The name must begin with the prefix, not just contain it. Scenario files the tests put
        // in the same folder, such as slow.ini, are passed over for that reason.
        if (name.rfind("kob_recorded-", 0) == 0 && entry.path().extension() == ".ini")
            out.push_back(entry.path().string());
    }
    return out;
}

// The one recording that is in the folder now and was not in before.
std::string NewRecording(const std::string& folder, const std::vector<std::string>& before) {
    std::string found;
    for (const std::string& path : Recordings(folder)) {
        // The listing taken before the session is matched by full path, so both listings must come
        // from the same folder spelled the same way.
        if (std::find(before.begin(), before.end(), path) != before.end()) continue;
        // With two new files the test is marked failed and the later one in listing order is
        // returned; with none, the result is an empty string and the check below fails.
        EXPECT_TRUE(found.empty()) << "two new recordings: " << found << ", " << path;
        found = path;
    }
    EXPECT_FALSE(found.empty()) << "no new recording in " << folder;
    return found;
}

// Members are built in the order written, and logDir needs the path of dir, so dir has to stay
// first. They are destroyed in reverse, which leaves the scratch folder until last.
class RecorderTest : public ::testing::Test {
protected:
    ScratchDirectory dir;
    EnvironmentVariable noBox{"KOBSIM_NO_MESSAGEBOX", "1"};
    EnvironmentVariable noRecorderBox{"KOBREC_NO_MESSAGEBOX", "1"};
    // The tests that look for recordings look in this same folder while KOBREC_FOLDER stays unset.
    EnvironmentVariable logDir{"KOBSIM_LOG_DIR", dir.Path().c_str()};
    EnvironmentVariable journal{"KOBSIM_JOURNAL", nullptr};
    EnvironmentVariable scenario{"KOBSIM_SCENARIO", nullptr};
    EnvironmentVariable pace{"KOBSIM_PACE", nullptr};
    EnvironmentVariable real{"KOBREC_REAL", nullptr};
    EnvironmentVariable recorderJournal{"KOBREC_JOURNAL", nullptr};
    EnvironmentVariable recording{"KOBREC_FOLDER", nullptr};
};

// Runs three sessions for each scenario: on the simulator directly, through the recorder over it,
// and on the simulator again with the new recording as its scenario. The first is the yardstick
// for what the caller sees in the other two. The journals are compared in pairs, direct with
// beneath and recorder with replay, since each pair should show the same calls.
TEST_F(RecorderTest, EveryLibraryScenarioIsForwardedUnchangedAndItsRecordingReplaysCallForCall) {
    int scenarios = 0;
    for (const auto& entry : std::filesystem::directory_iterator(SCENARIO_DIR)) {
        if (entry.path().extension() != ".ini") continue;
        ++scenarios;
        const std::string name = entry.path().stem().string();
        SCOPED_TRACE(name);
        // Without the pause a demo scenario makes between progress values:
        // it only slows the test.
        std::string text;
        for (const std::string& line : Split(ReadFile(entry.path().string()), '\n')) {
            // Only a line that begins with the key is dropped. Splitting at LF leaves a CR at the
            // end of a line in place, which the reader accepts as part of the line end.
            if (line.rfind("progressIntervalMs", 0) != 0) text += line + "\n";
        }
        // This is the shortened copy in the scratch folder, not the file in the library. The first
        // two sessions read it; the third reads the recording instead.
        const std::string original = dir.File(name + ".ini");
        dir.Write(name + ".ini", text);

        SetEnvironmentVariableA("KOBSIM_SCENARIO", original.c_str());
        SetEnvironmentVariableA("KOBSIM_JOURNAL", dir.File(name + "-direct.log").c_str());
        Seen direct = Drive(SimulatorPath());

        // The simulator writes this journal when it is called by the recorder, and the recorder
        // keeps one of its own. Separate names keep the two layers and the direct session apart.
        SetEnvironmentVariableA("KOBSIM_JOURNAL", dir.File(name + "-beneath.log").c_str());
        SetEnvironmentVariableA("KOBREC_JOURNAL", dir.File(name + "-recorder.log").c_str());
        // Recordings of the scenarios already run stay in the folder, so the listing has to be
        // taken right before this session.
        const auto before = Recordings(dir.Path());
        Seen recorded = Drive(RecorderPath());
        const std::string recordingFile = NewRecording(dir.Path(), before);
        EXPECT_EQ(recorded, direct) << "the recorder changed what the caller sees";
        // The program's answers to progress reach the library unchanged.
        EXPECT_EQ(Comparable(dir.File(name + "-beneath.log")), Comparable(dir.File(name + "-direct.log")));

        auto parsed = kobsim::ParseScenario(ReadFile(recordingFile));
        // Fatal, because the replay needs a readable recording; a failure here ends the test for
        // the remaining scenarios too.
        ASSERT_FALSE(parsed.error) << parsed.error->line << ": " << parsed.error->message;
        SetEnvironmentVariableA("KOBSIM_SCENARIO", recordingFile.c_str());
        SetEnvironmentVariableA("KOBSIM_JOURNAL", dir.File(name + "-replay.log").c_str());
        Seen replayed = Drive(SimulatorPath());
        EXPECT_EQ(replayed, direct) << "the replay differs from the recorded session";
        auto recorderLines = Comparable(dir.File(name + "-recorder.log"));
        EXPECT_EQ(Comparable(dir.File(name + "-replay.log")), recorderLines);
        // Two empty lists would compare equal, so the check above needs a lower limit. A begin and
        // an end line for each of the 32 calls make 64, even without progress.
        EXPECT_GT(recorderLines.size(), 60u);
    }
    // Without this, a wrong or empty scenario folder would let the test pass with no session run.
    EXPECT_GT(scenarios, 10);
}

TEST_F(RecorderTest, RecordedPaceKeepsTheTimeBetweenProgressValues) {
    // Three values 40 ms apart, so the last cannot come earlier than 2 x 40 = 80 ms after the
    // first. The other two writes send nothing, which keeps the session short.
    dir.Write(
        "slow.ini",
        "progressIntervalMs = 40\nprogress.UpdateRadio = 0 50 100\nprogress.UpdateExtended =\nprogress.UpdateCE =\n");
    SetEnvironmentVariableA("KOBSIM_SCENARIO", dir.File("slow.ini").c_str());
    SetEnvironmentVariableA("KOBSIM_JOURNAL", dir.File("beneath.log").c_str());
    Drive(RecorderPath());
    const std::string recordingFile = NewRecording(dir.Path(), {});
    const std::string recordedText = ReadFile(recordingFile);
    auto recorded = kobsim::ParseScenario(recordedText);
    ASSERT_FALSE(recorded.error);
    // Indexed by operation and then by call number counted from 1. Drive makes two UpdateRadio
    // calls, and the first alone is examined here.
    const auto& times = recorded.scenario.progressMsByCall[static_cast<size_t>(kobsim::Operation::UpdateRadio)];
    ASSERT_EQ(times.count(1), 1u) << recordedText;
    ASSERT_EQ(times.at(1).size(), 3u);
    // A lower limit without an upper one: a busy machine may stretch a pause but must not shorten
    // it.
    EXPECT_GE(times.at(1)[2], 80u);

    // The replay at the recorded pace never sends a value before its time.
    SetEnvironmentVariableA("KOBSIM_SCENARIO", recordingFile.c_str());
    SetEnvironmentVariableA("KOBSIM_PACE", "recorded");
    SetEnvironmentVariableA("KOBSIM_JOURNAL", dir.File("replay.log").c_str());
    Drive(SimulatorPath());
    unsigned long long begun = 0;
    std::vector<unsigned long long> sent;
    for (const auto& f : JournalLines(dir.File("replay.log"))) {
        if (f.size() < 7 || f[2] != "UpdateRadio") continue;
        // Takes the first begin line and the first three progress lines, all from the first pass.
        // The second UpdateRadio call writes lines of the same kind, which are left out.
        if (f[1] == "begin" && begun == 0) begun = std::stoull(f[6]);
        if (f[1] == "progress" && sent.size() < 3) sent.push_back(std::stoull(f[6]) - begun);
    }
    ASSERT_EQ(sent.size(), 3u);
    // One millisecond of tolerance, as the difference of two whole-millisecond readings can come
    // out one too small: for a recorded 80, a sent time of 79 passes and 78 does not.
    for (size_t i = 0; i < 3; ++i) EXPECT_GE(sent[i] + 1, times.at(1)[i]) << "value " << i;
}

TEST_F(RecorderTest, ARealLibraryItCannotUseFailsEveryOperationAndSaysWhy) {
    // A file that exists and has the right extension but no library inside, which separates
    // "cannot be loaded" from "no such file".
    dir.Write("text.dll", "not a library");
    struct Case {
        const char* what;
        std::string path;
        const char* reason;
        const char* cbText;
    };
    // The 300 letters in the fourth path exceed the 259 characters that MAX_PATH leaves beside its
    // terminator. The last case names the recorder's own file as the library it should forward to.
    const Case cases[] = {
        {"missing", dir.File("absent.dll"), "no such file", "NO DEVICE LIBRARY"},
        {"not a library", dir.File("text.dll"), "cannot be loaded", "NO DEVICE LIBRARY"},
        {"lacking an export", ExeDirectory() + "recorder\\lacking\\KOB.lacking.dll", "lacks the operation BackCEMode",
         "DEVICE LIBRARY INCOMPLETE"},
        {"path too long", dir.File(std::string(300, 'k') + ".dll"), "more than the 259", "NO DEVICE LIBRARY"},
        {"the recorder itself", RecorderPath(), "the recorder itself", "NO DEVICE LIBRARY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetEnvironmentVariableA("KOBREC_REAL", c.path.c_str());
        // A journal of its own for each case, so an error line left by the case before cannot
        // satisfy the check.
        const std::string journalFile = dir.File(std::string(c.what) + ".log");
        SetEnvironmentVariableA("KOBREC_JOURNAL", journalFile.c_str());
        Seen seen = Drive(RecorderPath());
        // Fatal, because records[0] is read below. Drive stores the first result and the first
        // record together, so results that are not empty mean a record is there.
        ASSERT_FALSE(seen.results.empty());
        for (int32_t result : seen.results) EXPECT_EQ(result, kNoLibrary);
        EXPECT_TRUE(seen.progress.empty());
        SessionRecord record{};
        std::memcpy(&record, seen.records[0].data(), sizeof record);
        EXPECT_STREQ(record.cbText, c.cbText);

        bool reported = false;
        for (const auto& f : JournalLines(journalFile)) {
            if (f.size() > 4 && f[1] == "error") {
                // Assigned anew at every error line, so the last one decides. The first 200
                // characters of the path are enough to match, which leaves room for a journal that
                // shortens the very long one.
                reported = f[3].find(c.path.substr(0, 200)) != std::string::npos &&
                           f[3].find(c.reason) != std::string::npos && f[4] == std::to_string(kNoLibrary);
            }
        }
        EXPECT_TRUE(reported) << ReadFile(journalFile);
        // The cases share one folder, so this also covers whatever an earlier case might have
        // left.
        EXPECT_TRUE(Recordings(dir.Path()).empty()) << "a recording of no device";
    }
}

// The disk under the recording full (a setting for tests makes its writes
// come short as a full disk does): from the start, the head cannot be
// written and no call reaches the device, each refused with 2992 and the
// reason that is so; once the device has been touched, nothing the caller
// sees changes and every call reaches the device. Both say the disk-full
// reason, never a stale one.
TEST_F(RecorderTest, AFullDiskRefusesASessionNotBegunAndChangesNothingOfOneBegun) {
    dir.Write("healthy.ini", "");
    SetEnvironmentVariableA("KOBSIM_SCENARIO", dir.File("healthy.ini").c_str());
    SetEnvironmentVariableA("KOBSIM_JOURNAL", dir.File("direct.log").c_str());
    // Taken once: every case uses the same scenario, so each is measured against this one session.
    const Seen direct = Drive(SimulatorPath());
    struct Case {
        const char* fullAfter;
        bool refused;
        const char* lastOnRecord;  // the last piece the recording holds whole
    };
    // The number after begun is the call's place in the session. In Drive, UpdateCE follows
    // Initialization, UpdateWhatImage, three CheckAC, IsBL, EnterBL, and the pairs of SendHandle
    // and write for the two images before it; its own SendHandle is the twelfth call, so the write
    // is the thirteenth.
    const Case cases[] = {
        {"start", true, nullptr},
        {"Initialization", false, "begun.Initialization.1 = 1\r\n"},
        {"UpdateCE", false, "begun.UpdateCE.1 = 13\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fullAfter);
        EnvironmentVariable full{"KOBREC_TEST_FULL_AFTER", c.fullAfter};
        const std::string beneath = dir.File(std::string(c.fullAfter) + "-beneath.log");
        const std::string journalFile = dir.File(std::string(c.fullAfter) + "-recorder.log");
        SetEnvironmentVariableA("KOBSIM_JOURNAL", beneath.c_str());
        SetEnvironmentVariableA("KOBREC_JOURNAL", journalFile.c_str());
        // Needed in the refused case as well, since an empty recording file is expected there too.
        const auto before = Recordings(dir.Path());
        Seen seen = Drive(RecorderPath());
        const std::string recordingFile = NewRecording(dir.Path(), before);
        const std::string recording = ReadFile(recordingFile);
        std::string error;
        for (const auto& f : JournalLines(journalFile)) {
            // Keeps the last error line, so the checks below apply to the final reason the
            // recorder gave.
            if (f.size() > 4 && f[1] == "error") error = f[3] + " = " + f[4];
        }
        EXPECT_NE(error.find(recordingFile), std::string::npos) << error;
        // 112 is the Windows code for a full disk. The closing bracket is left out so that text
        // may follow the number.
        EXPECT_NE(error.find("(error 112"), std::string::npos) << error;
        if (c.refused) {
            // 0xBB0 is 2992, the number the journal's error line is expected to end with below.
            for (int32_t result : seen.results) EXPECT_EQ(result, 0xBB0);
            SessionRecord record{};
            std::memcpy(&record, seen.records[0].data(), sizeof record);
            EXPECT_STREQ(record.cbText, "RECORDING NOT WRITABLE");
            EXPECT_TRUE(recording.empty()) << recording;
            // The simulator's journal appears once it is called, so a missing file shows that no
            // call got through.
            EXPECT_FALSE(std::filesystem::exists(beneath)) << "a call reached the device unrecorded";
            EXPECT_NE(error.find(" = 2992"), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(seen, direct) << "the caller saw another session";
        EXPECT_EQ(Comparable(beneath), Comparable(dir.File("direct.log"))) << "not every call reached the device";
        // Told at the piece that came short, with what of it went on disk.
        EXPECT_NE(error.find("writing it failed after 8 of "), std::string::npos) << error;
        // Finds the last whole piece from the end. What follows may hold no further line end, as
        // that would mean another piece was completed after the disk was full.
        const size_t last = recording.rfind(c.lastOnRecord);
        ASSERT_NE(last, std::string::npos) << recording;
        // What follows is the part of one piece that still went on disk.
        EXPECT_EQ(recording.find("\r\n", last + std::strlen(c.lastOnRecord)), std::string::npos) << recording;
        // The session went on to its end, as the comparison with the direct one shows, yet its
        // closing call is missing here: after the failed write the recording is not taken up
        // again.
        EXPECT_EQ(recording.find("result.UnInitialization"), std::string::npos) << recording;
    }
}

// A journal that cannot go where it is asked to (its folder is missing)
// goes to the user's temporary folder, and the recorder says so there.
TEST_F(RecorderTest, AJournalThatCannotBeWrittenWhereAskedGoesToTheTemporaryFolder) {
    // Only the name is formed; the folder is not created, and that is the condition under test.
    const std::string missing = dir.File("no-such-folder");
    SetEnvironmentVariableA("KOBSIM_SCENARIO", nullptr);
    SetEnvironmentVariableA("KOBSIM_JOURNAL", dir.File("beneath.log").c_str());
    SetEnvironmentVariableA("KOBREC_FOLDER", missing.c_str());
    char temporary[MAX_PATH + 1];
    const DWORD n = GetTempPathA(sizeof temporary, temporary);
    ASSERT_GT(n, 0u);
    // GetTempPathA returns a path that ends in a backslash and a length without the terminator, so
    // the file name can follow directly.
    const std::string fallback = std::string(temporary, n) + "kob_recorder_journal.log";
    Seen seen = Drive(RecorderPath());
    ASSERT_FALSE(seen.results.empty());
    for (int32_t result : seen.results) EXPECT_EQ(result, 0xBB0);
    bool said = false, toldWhere = false;
    for (const auto& f : JournalLines(fallback)) {
        // The fallback journal lies outside the scratch folder and may hold lines from other
        // sessions. The flags therefore gather over all lines, and each match requires this test's
        // own missing folder in the text.
        said = said || (f.size() > 4 && f[1] == "error" && f[3].find(missing + "\\kob_recorded-") != std::string::npos);
        toldWhere = toldWhere || (f.size() > 4 && f[1] == "message" && f[3].find(missing) != std::string::npos &&
                                  f[3].find("The recorder's journal: " + fallback) != std::string::npos);
    }
    EXPECT_TRUE(said) << ReadFile(fallback);
    EXPECT_TRUE(toldWhere) << ReadFile(fallback);
}

TEST(Recording, TheKeysOfARecordingAreCheckedLikeEveryOther) {
    struct Case {
        const char* text;
        const char* fragment;
    };
    // Text must leave room for a terminator, bytes given as hex need not: the cbText of 34
    // characters is refused against 31, while the hex list of 17 bytes is refused against the full
    // 16 of its field.
    const Case cases[] = {
        {"record.CheckAC.1.modelId1 = X\n", "record.Initialization.<call>.<field>"},
        {"record.Initialization.0.modelId1 = X\n", "record.Initialization.<call>.<field>"},
        {"record.Initialization.-1.modelId1 = X\n", "record.Initialization.<call>.<field>"},
        {"record.Initialization.1 = X\n", "record.Initialization.<call>.<field>"},
        {"record.Initialization.1.modelId9 = X\n", "unknown record field"},
        {"record.EnterBL.2.cbText = 0123456789012345678901234567890123\n", "the field holds 31"},
        {"record.Initialization.1.modelId1.hex = 4\n", "pairs of hexadecimal digits"},
        {"modelId1.hex = 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51\n", "at most 16 bytes"},
        {"progress.UpdateRadio.x = 1\n", "unknown key"},
        {"progress.CheckAC.1 = 1\n", "only sent by UpdateRadio"},
        {"progressMs.CheckAC.1 = 1\n", "progressMs.<write>.<call>"},
        {"progressMs.UpdateRadio.1 = -5\n", "progressMs.<write>.<call>"},
        {"durationMs.Reboot = 1\n", "durationMs.<operation>"},
        {"durationMs.IsBL = soon\n", "durationMs.<operation>"},
        {"record.EnterBL.1.cbText = A\nrecord.EnterBL.1.cbText.hex = 41\n", "more than one way"},
        {"crashed.UpdateRadio.1 = an access violation\n", "crashed.<operation>.<call>"},
        {"crashed.UpdateRadio.1 = 0xC0000005 at\n", "crashed.<operation>.<call>"},
        {"crashed.UpdateRadio.1 = 0xC000000G at KOB.real.dll+0x10\n", "crashed.<operation>.<call>"},
        {"crashed.Reboot.1 = 0xC0000005 at KOB.real.dll+0x10\n", "crashed.<operation>.<call>"},
    };
    for (const Case& c : cases) {
        auto outcome = kobsim::ParseScenario(c.text);
        ASSERT_TRUE(outcome.error.has_value()) << c.text;
        EXPECT_NE(outcome.error->message.find(c.fragment), std::string::npos) << c.text << outcome.error->message;
    }
    // A call's own timeline and times; the other calls keep the operation's.
    auto outcome = kobsim::ParseScenario(
        "progress.UpdateCE = 1 2\nprogress.UpdateCE.2 = 7 hold 8\nprogressMs.UpdateCE.2 = 3 9\n"
        "durationMs.UpdateCE = 5 12\nrecord.EnterBL.1.cbText.hex = 41 00 42\ncbText = X\n"
        "record.Initialization.1.cbText = Y\nrecord.Initialization.2.cbText = Z\n");
    ASSERT_FALSE(outcome.error) << outcome.error->message;
    const auto& s = outcome.scenario;
    EXPECT_EQ(s.TimelineFor(kobsim::Operation::UpdateCE, 1).size(), 2u);
    // The timeline of call 2 has three entries because the hold marker is one of them: 7, hold, 8.
    // Calls 1 and 3 have no line of their own and fall back to the operation's two values.
    EXPECT_EQ(s.TimelineFor(kobsim::Operation::UpdateCE, 2).size(), 3u);
    EXPECT_EQ(s.TimelineFor(kobsim::Operation::UpdateCE, 3).size(), 2u);
    EXPECT_TRUE(s.holds[static_cast<size_t>(kobsim::Operation::UpdateCE)].every) << "a marker holds every call";
    // Two times for the two values 7 and 8; the hold between them takes none.
    EXPECT_EQ(s.progressMsByCall[static_cast<size_t>(kobsim::Operation::UpdateCE)].at(2),
              (std::vector<uint32_t>{3, 9}));
    EXPECT_EQ(s.durationsMs[static_cast<size_t>(kobsim::Operation::UpdateCE)], (std::vector<uint32_t>{5, 12}));
    // The zero byte in the middle is part of the field, so the expected string is given its length
    // of 3; without it the string would end after the A.
    EXPECT_EQ(s.recordByCall[static_cast<size_t>(kobsim::Operation::EnterBL)].at(1).cbText.text,
              std::string("A\0B", 3));
    // A crash written by the scenario writer reads back as written.
    auto crashed = kobsim::ParseScenario(
        kobsim::BegunText(kobsim::Operation::UpdateRadio, 1, 7) +
        kobsim::CrashedText(kobsim::Operation::UpdateRadio, 1, 0xC0000005, "KOB.real.dll+0x172B"));
    ASSERT_FALSE(crashed.error) << crashed.error->message;
    EXPECT_EQ(crashed.scenario.recordedCalls[static_cast<size_t>(kobsim::Operation::UpdateRadio)].at(1).crash,
              "0xC0000005 at KOB.real.dll+0x172B");
    // A crash is kept as extra detail, but the call itself still counts as one that did not
    // return.
    EXPECT_EQ(crashed.scenario.AnswerFor(kobsim::Operation::UpdateRadio, 1).fate, kobsim::Fate::NeverReturned);
}

TEST(Recording, EveryFieldReadsBackAsTheRecordLeftIt) {
    // Each field as a device may leave it: full with no terminator, blanks
    // and quotes at the edges, bytes no line can hold, high bytes, empty.
    SessionRecord record{};
    std::memset(record.modelIds[0], 'M', 16);
    std::memcpy(record.modelIds[1], "  padded  ", 10);
    std::memcpy(record.modelIds[2], "\"quoted\"", 8);
    std::memcpy(record.customerIds[0], "line\r\nbreak", 11);
    std::memset(record.customerIds[1], '\n', 64);
    std::memcpy(record.customerIds[2], "caf\xE9 #1 = ;x", 12);
    std::memcpy(record.infoTexts[0], "1.02.00\0garbage", 15);
    std::memset(record.cbText, ' ', 32);
    kobrec::Head head;
    head.library = "Z:\\device\\KOB.real.dll";
    std::string text = kobrec::HeadText(head);
    text += kobsim::BegunText(kobsim::Operation::Initialization, 1, 1);
    // This call passes no record, so it adds a result and no record fields. That is why exactly
    // one record per operation is expected below, although Initialization is called twice.
    text += kobsim::ReturnedText(kobsim::Operation::Initialization, 1, 769, 5, nullptr);
    text += kobsim::BegunText(kobsim::Operation::Initialization, 2, 2);
    text += kobsim::ReturnedText(kobsim::Operation::Initialization, 2, 0, 5, &record);
    text += kobsim::BegunText(kobsim::Operation::EnterBL, 1, 3);
    text += kobsim::ReturnedText(kobsim::Operation::EnterBL, 1, 0, 5, &record);

    auto parsed = kobsim::ParseScenario(text);
    ASSERT_FALSE(parsed.error) << parsed.error->line << ": " << parsed.error->message << "\n" << text;
    EXPECT_EQ(parsed.scenario.AnswerFor(kobsim::Operation::Initialization, 1).result, 769);
    EXPECT_EQ(parsed.scenario.AnswerFor(kobsim::Operation::Initialization, 2).result, 0);
    EXPECT_EQ(parsed.scenario.AnswerFor(kobsim::Operation::Initialization, 3).fate, kobsim::Fate::NotRecorded);
    for (auto op : {kobsim::Operation::Initialization, kobsim::Operation::EnterBL}) {
        const auto& byCall = parsed.scenario.recordByCall[static_cast<size_t>(op)];
        // Fatal, because the first entry is taken next without asking for its call number.
        ASSERT_EQ(byCall.size(), 1u);
        const kobsim::RecordFields& f = byCall.begin()->second;
        SessionRecord back{};
        // The fields go back through WriteField at their full widths, so the comparison covers
        // padding and missing terminators as well as the text.
        for (int i = 0; i < 4; ++i) kobsim::WriteField(back.modelIds[i], 16, f.modelIds[i]);
        for (int i = 0; i < 4; ++i) kobsim::WriteField(back.customerIds[i], 64, f.customerIds[i]);
        for (int i = 0; i < 6; ++i) kobsim::WriteField(back.infoTexts[i], 32, f.infoTexts[i]);
        kobsim::WriteField(back.cbText, 32, f.cbText);
        SessionRecord expected = record;
        // The text 1.02.00 takes 7 bytes, so the remaining 25 of the 32 are expected as zeros,
        // including where the garbage stood.
        std::memset(expected.infoTexts[0] + 7, 0, 32 - 7);  // after a terminator nothing is kept
        EXPECT_EQ(std::memcmp(&back, &expected, sizeof back), 0) << text;
    }
}

}  // namespace
