// The device simulator as a caller meets it: KOB.dll loaded afresh for each
// test in a scratch working directory, its answers, journal, logs, progress
// messages and holds.
#include <gtest/gtest.h>
#include <windows.h>
#include <psapi.h>
#include <winioctl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "contracts/kob_library.h"
#include "standin_test_support.h"
#include "scenario/bed_results.h"

using namespace standin_test;

namespace {

// The answer expected from each operation called once the library has refused its scenario or one
// of its settings.
constexpr int32_t kBroken = bed::kBrokenScenario;

// Every operation of one load of KOB.dll, from the contract's list: a
// pointer of the operation's own type, under its name.
struct Kob {
    HMODULE module = nullptr;
// Declares one member pointer per operation in the contract's list. The type is taken from the
// global declaration, and the leading :: is needed because the member being declared has the same
// name.
#define KOB_TEST_POINTER(name, shape, parameters, arguments) decltype(&::name) name = nullptr;
    KOB_OPERATIONS(KOB_TEST_POINTER)
#undef KOB_TEST_POINTER

    Kob() {
        // The full path takes the library beside the test program, whatever the working directory
        // is. If the load fails, every pointer stays null, so an operation can be called only
        // after a successful load.
        module = LoadLibraryA((ExeDirectory() + "KOB.dll").c_str());
        if (!module) return;
// Looks up each export by its plain name from the list. The step through void* lets the generic
// procedure pointer become the operation's own type without a complaint about unlike function
// types.
#define KOB_TEST_FIND(name, shape, parameters, arguments) \
    name = reinterpret_cast<decltype(&::name)>(reinterpret_cast<void*>(GetProcAddress(module, #name)));
        KOB_OPERATIONS(KOB_TEST_FIND)
#undef KOB_TEST_FIND
    }
    // Dropping the last reference unloads the library, so the next Kob starts from its initial
    // state. The tests count on this: call numbers begin at 1 and scripted answers at their first
    // value.
    ~Kob() {
        if (module) FreeLibrary(module);
    }
};

class KobTest : public ::testing::Test {
protected:
    // Must stay the first member, since logDir takes its path from it. Members are built in the
    // order declared and destroyed in reverse, so the directory also outlives the variables that
    // point into it.
    ScratchDirectory dir;
    EnvironmentVariable noBox{"KOBSIM_NO_MESSAGEBOX", "1"};
    EnvironmentVariable logDir{"KOBSIM_LOG_DIR", dir.Path().c_str()};
    // Null leaves this and the following settings unset, so values from the environment the tests
    // were started in don't reach the library. A test that needs one declares its own
    // EnvironmentVariable of that name before the library is loaded.
    EnvironmentVariable journal{"KOBSIM_JOURNAL", nullptr};
    EnvironmentVariable scenarioVar{"KOBSIM_SCENARIO", nullptr};
    EnvironmentVariable stopsVar{"KOBSIM_STOPS", nullptr};
    EnvironmentVariable tag{"KOBSIM_TAG", nullptr};

    // Each journal line comes back as its fields. The tests read 0 as the call number, 1 as the
    // event, 2 as the operation, 3 as the details, 4 as the result or the state of a progress
    // message, and 5 as the thread identifier.
    std::vector<std::vector<std::string>> Journal() const { return JournalLines(dir.File("kob_journal.log")); }
    // Keeps the lines of one event in journal order. A line with fewer than two fields is left
    // out, as it has no event to compare.
    static std::vector<std::vector<std::string>> Only(const std::vector<std::vector<std::string>>& lines,
                                                      const std::string& event) {
        std::vector<std::vector<std::string>> out;
        for (const auto& l : lines) {
            if (l.size() > 1 && l[1] == event) out.push_back(l);
        }
        return out;
    }
};

TEST_F(KobTest, WithoutScenarioItIsAHealthyDeviceNeedingAllImages) {
    Kob kob;
    ASSERT_NE(kob.module, nullptr);
    struct Row {
        const char* name;
        int32_t expected;
        int32_t actual;
    };
    SessionRecord record;
    // Zeroed first, so the length checks below pass only for fields the library really filled.
    std::memset(&record, 0, sizeof record);
    // The operations run while this table is built. A braced list is evaluated from left to right,
    // so the calls happen in row order, and the journal checks rely on that to match line i with
    // row i.
    const Row rows[] = {
        {"Initialization", 0, kob.Initialization(&record, 0)},
        {"UpdateWhatImage", 7, kob.UpdateWhatImage(0)},
        {"CheckAC", 1, kob.CheckAC(0, 50)},
        {"IsBL", 0, kob.IsBL(0)},
        {"EnterBL", 0, kob.EnterBL(&record, 0)},
        {"UpdateRadio", 0, kob.UpdateRadio(0)},
        {"UpdateExtended", 0, kob.UpdateExtended(0)},
        {"UpdateCE", 0, kob.UpdateCE(0)},
        {"FormatExtended", 0, kob.FormatExtended(0)},
        {"BackCEMode", 0, kob.BackCEMode(0)},
        {"UnInitialization", 0, kob.UnInitialization(0)},
    };
    for (const Row& r : rows) EXPECT_EQ(r.actual, r.expected) << r.name;
    for (const char* field :
         {record.modelIds[0], record.customerIds[0], record.infoTexts[0], record.infoTexts[5], record.cbText}) {
        EXPECT_GT(std::strlen(field), 0u);
    }

    // Every call has a begin and an end line with all seven fields, in
    // call order; without a window the writes still journal their progress.
    auto lines = Journal();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0][1], "load");
    EXPECT_NE(lines[0][3].find("built-in"), std::string::npos);
    auto ends = Only(lines, "end");
    ASSERT_EQ(ends.size(), std::size(rows));
    // The calls come one after another from one thread, so their end lines stand in row order and
    // the numbers run from 1: row 0 is call 1.
    for (size_t i = 0; i < ends.size(); ++i) {
        ASSERT_EQ(ends[i].size(), 7u);
        EXPECT_EQ(ends[i][0], std::to_string(i + 1));
        EXPECT_EQ(ends[i][2], rows[i].name);
        EXPECT_EQ(ends[i][4], std::to_string(rows[i].expected));
        EXPECT_EQ(ends[i][5], std::to_string(GetCurrentThreadId()));
    }
    EXPECT_EQ(Only(lines, "begin").size(), std::size(rows));
    // Index 2 is the CheckAC row, whose second argument was 50.
    EXPECT_NE(ends[2][3].find("fixedValue=50"), std::string::npos);
    // Only the three image writes report progress, 11 values each. FormatExtended adds none, or
    // the count would not be 33.
    auto progress = Only(lines, "progress");
    ASSERT_EQ(progress.size(), 33u);  // 0, 10, ... 100 for each of three images
    EXPECT_EQ(progress[0][4], "no-window");

    // Its own logs get a line per call, each saying it comes from the simulator.
    for (const char* log : {"KOB.log", "KOBDBG.log"}) {
        std::vector<std::string> logLines = Split(ReadFile(dir.File(log)), '\n');
        // Splitting after the final newline leaves an empty last piece, which is no log line. An
        // empty line anywhere else stays in and fails the check for the simulator's mark.
        if (!logLines.empty() && logLines.back().empty()) logLines.pop_back();
        EXPECT_GE(logLines.size(), std::size(rows)) << log;
        for (const std::string& line : logLines) {
            EXPECT_NE(line.find("[device simulator]"), std::string::npos) << log << ": " << line;
        }
    }
}

// Shipped under the device library's name, the simulator says what it is in
// the properties a person opens.
TEST(KobIdentity, VersionResourceNamesTheSimulator) {
    std::string path = ExeDirectory() + "KOB.dll";
    DWORD ignored = 0;
    // Reads the file's version data without loading the library. A size of 0 means that the file
    // or its version resource could not be found.
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> data(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, data.data()));
    for (const char* field : {"ProductName", "FileDescription"}) {
        char* text = nullptr;
        UINT length = 0;
        // The strings are looked up under one fixed language and code page, so moving the resource
        // to another language breaks this test. The returned text points into data, which must
        // outlive it.
        ASSERT_TRUE(VerQueryValueA(data.data(), (std::string("\\StringFileInfo\\040904B0\\") + field).c_str(),
                                   reinterpret_cast<void**>(&text), &length));
        EXPECT_NE(std::string(text).find("device simulator"), std::string::npos) << field << ": " << text;
    }
}

// A list of answers is used up one per call and its last value then repeats: "0 0 1" gives 0, 0,
// 1, 1 over four polls, and "769 0" gives 769, 0, 0. A ".fill" key repeats its text through the
// whole field and leaves no terminator.
TEST_F(KobTest, ScenarioInTheWorkingDirectoryScriptsAnswersAndIdentities) {
    dir.Write("kob_scenario.ini",
              "# low power that recovers on the third poll\n"
              "CheckAC = 0 0 1\n"
              "UpdateWhatImage = 5\n"
              "Initialization = 769 0\n"
              "modelId1 = FM-X1\n"
              "modelId2.fill = M\n"
              "customerId4.fill = ABC\n"
              "infoText2 =\n"
              "cbText.fill = 0123456789\n");
    Kob kob;
    // Canary bytes after the record: the library writes nothing beyond it.
    struct {
        SessionRecord record;
        char canary[16];
    } block;
    // The record is filled too, not just the canary. An empty infoText2 therefore reads as "" only
    // if the library wrote its terminator.
    std::memset(&block, 0x5A, sizeof block);
    EXPECT_EQ(kob.Initialization(&block.record, 0), 769);
    EXPECT_EQ(kob.Initialization(&block.record, 0), 0);
    EXPECT_EQ(kob.Initialization(&block.record, 0), 0);
    for (int32_t expected : {0, 0, 1, 1}) EXPECT_EQ(kob.CheckAC(0, 50), expected);
    EXPECT_EQ(kob.UpdateWhatImage(0), 5);

    const SessionRecord& r = block.record;
    EXPECT_STREQ(r.modelIds[0], "FM-X1");
    // A filled field has no terminating zero, so this and the following checks pass explicit
    // lengths instead of treating the field as a C string.
    EXPECT_EQ(std::memchr(r.modelIds[1], 0, sizeof r.modelIds[1]), nullptr);
    EXPECT_EQ(std::string(r.modelIds[1], sizeof r.modelIds[1]), std::string(16, 'M'));
    EXPECT_EQ(std::string(r.customerIds[3], 6), "ABCABC");
    EXPECT_EQ(r.customerIds[3][63], 'A');  // 64 = 21 * 3 + 1
    EXPECT_STREQ(r.infoTexts[1], "");
    EXPECT_EQ(std::string(r.cbText, 32), "01234567890123456789012345678901");
    for (char c : block.canary) EXPECT_EQ(c, 0x5A);

    auto lines = Journal();
    EXPECT_NE(lines.at(0)[3].find("kob_scenario.ini"), std::string::npos);
}

// A file of `size` bytes that holds none of them: the file system keeps it
// sparse, so it costs no disk and reading it would cost its whole size in
// memory.
bool MakeSparseFile(const std::string& path, LONGLONG size) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD ignored = 0;
    // Marked sparse before its size is set, so that extending the file reserves no disk space for
    // the empty range.
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = size;
    // SetEndOfFile puts the end where the file pointer stands, so the pointer has to be moved
    // first. If the move fails, the size is left alone.
    bool ok = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    return ok;
}

// The highest private memory use of the process so far. It never falls, so the difference between
// two readings can't be negative and shows how far the code between them raised the peak.
SIZE_T PeakPrivateBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PeakPagefileUsage;
}

TEST_F(KobTest, BrokenOrMissingScenarioFailsEveryOperationAndSaysWhere) {
    enum class Content { Text, Absent, Sparse2GiB };
    struct Case {
        std::string name;  // KOBSIM_SCENARIO; "" for none
        Content kind;
        std::string content;
        std::string expectedWhere;
        std::string journalSetting;  // KOBSIM_JOURNAL; "" for none
        std::string stops = "";      // KOBSIM_STOPS, written with stopsContent; "" for none
        std::string stopsContent = "";
    };
    // 600 letters and the 4 characters of ".ini" make the 604 that the expected message reports.
    const std::string longName = std::string(600, 'n') + ".ini";
    const Case cases[] = {
        {"typo.ini", Content::Text, "CheckAC = 1\nUpdateWhatImage = 7\nChekAC = 0\n",
         "typo.ini:3: unknown key 'ChekAC'", ""},
        {"number.ini", Content::Text, "IsBL = one\n", "number.ini:1: bad number 'one'", ""},
        {"absent.ini", Content::Absent, "", "absent.ini: cannot open", ""},
        // Too long to use: reported, not dropped for the healthy device.
        {longName, Content::Absent, "", "KOBSIM_SCENARIO is 604 characters long; the simulator takes at most 519", ""},
        {"", Content::Absent, "", "KOBSIM_JOURNAL is 700 characters long", std::string(700, 'j')},
        // Refused by its size, before a byte of it is read.
        {"huge.ini", Content::Sparse2GiB, "", "huge.ini: the scenario file is larger than 1 MiB (2147483648 bytes)",
         ""},
        // A file that holds no scenario is never the healthy device.
        {"empty.ini", Content::Text, "", "empty.ini: the file is empty (0 bytes)", ""},
        {"blank.ini", Content::Text, "\xEF\xBB\xBF\r\n# nothing yet\r\n", "blank.ini: the file holds no scenario", ""},
        {"headless.ini", Content::Text, "begun.Initialization.1 = 1\nresult.Initialization.1 = 0\n",
         "headless.ini: a recording without its head", ""},
        {"cut-head.ini", Content::Text,
         "# Recorded by the KOB session recorder from C:\\KOB.real.dll\r\ndescription = rec",
         "cut-head.ini: a recording without its head", ""},
        // Names Windows opens as devices are never opened (NUL would read
        // as an empty file, AUX and COM1 would wait for a device).
        {"nul.ini", Content::Absent, "", "nul.ini: the name is a device's", ""},
        {"AUX", Content::Absent, "", "AUX: the name is a device's", ""},
        {"sub\\com1.backup.ini", Content::Absent, "", "com1.backup.ini: the name is a device's", ""},
        {"Lpt9 .ini", Content::Absent, "", "Lpt9 .ini: the name is a device's", ""},
        // The photo stops beside a scenario hold stops and nothing else.
        {"", Content::Absent, "", "kob_stops.ini:2: unknown key 'CheckAC': only stop.", "", "kob_stops.ini",
         "stop.UpdateRadio = 3\nCheckAC = 1\n"},
        {"", Content::Absent, "", "con.txt: the name is a device's", "", "con.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedWhere);
        // Each case gets its own directory for files and logs, so the error lines counted below
        // come from that case alone. Files and variables are in place before the library is
        // loaded.
        ScratchDirectory own;
        EnvironmentVariable logs("KOBSIM_LOG_DIR", own.Path().c_str());
        if (c.kind == Content::Text) own.Write(c.name, c.content);
        if (c.kind == Content::Sparse2GiB) {
            ASSERT_TRUE(MakeSparseFile(own.File(c.name), 2LL << 30));
        }
        EnvironmentVariable named("KOBSIM_SCENARIO", c.name.empty() ? nullptr : c.name.c_str());
        EnvironmentVariable journal("KOBSIM_JOURNAL", c.journalSetting.empty() ? nullptr : c.journalSetting.c_str());
        // The con.txt case has no content, so no such file is made. Only the name is handed to the
        // library.
        if (!c.stopsContent.empty()) own.Write(c.stops, c.stopsContent);
        EnvironmentVariable stops("KOBSIM_STOPS", c.stops.empty() ? nullptr : c.stops.c_str());
        const SIZE_T peakBefore = PeakPrivateBytes();
        Kob kob;
        SessionRecord record;
        std::memset(&record, 0, sizeof record);
        // A refused scenario still fills in the record: cbText was zeroed above and must now hold
        // the marker text.
        EXPECT_EQ(kob.Initialization(&record, 0), kBroken);
        EXPECT_STREQ(record.cbText, "BAD SCENARIO");
        EXPECT_EQ(kob.UpdateWhatImage(0), kBroken);
        EXPECT_EQ(kob.CheckAC(0, 50), kBroken);
        EXPECT_EQ(kob.UpdateRadio(0), kBroken);
        // The bound of 16 MiB leaves room for the library's ordinary work, while reading the 2 GiB
        // file into memory would go far beyond it.
        EXPECT_LT(PeakPrivateBytes() - peakBefore, SIZE_T{16} << 20) << "the simulator read what it refused";
        // An unusable journal setting sends the journal to the default file.
        auto errors = Only(JournalLines(own.File("kob_journal.log")), "error");
        // Four operations have failed by now, yet the reason is journaled once. After a wrong
        // count the loop goes on to the next case, where an ASSERT would end the test with the
        // remaining cases untried.
        EXPECT_EQ(errors.size(), 1u);
        if (errors.size() != 1) continue;
        EXPECT_NE(errors[0][3].find(c.expectedWhere), std::string::npos) << errors[0][3];
        EXPECT_NE(ReadFile(own.File("KOB.log")).find(c.expectedWhere), std::string::npos);
    }
}

// The simulator's message box of this process; others may be showing theirs.
BOOL CALLBACK FindOwnMessageBox(HWND window, LPARAM out) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char title[64];
    // The order of these conditions matters: title holds nothing readable until GetWindowTextA has
    // succeeded, and a window without a title stops there.
    if (process == GetCurrentProcessId() && GetWindowTextA(window, title, sizeof title) &&
        std::string(title) == "KOB device simulator") {
        *reinterpret_cast<HWND*>(out) = window;
        // FALSE ends the enumeration at the first match.
        return FALSE;
    }
    return TRUE;
}

// Joins the texts of all child windows without a separator, the button's caption among them, so
// the caller searches the result instead of comparing it whole.
BOOL CALLBACK CollectText(HWND child, LPARAM out) {
    char buffer[1024];
    GetWindowTextA(child, buffer, sizeof buffer);
    *reinterpret_cast<std::string*>(out) += buffer;
    return TRUE;
}

TEST_F(KobTest, BrokenScenarioShowsAMessageBoxNamingFileAndLine) {
    dir.Write("bad.ini", "CheckAC = 1\nprogress.UpdateFlash = 5\n");
    EnvironmentVariable named("KOBSIM_SCENARIO", "bad.ini");
    EnvironmentVariable box("KOBSIM_NO_MESSAGEBOX", nullptr);
    Kob kob;
    std::atomic<int32_t> result{-1};
    // The call does not return while its message box is open, so it runs on a second thread and
    // leaves this one free to find and close the box.
    std::thread caller([&] { result = kob.IsBL(0); });
    HWND found = nullptr;
    std::string text;
    bool shown = PumpUntil([&] {
        EnumWindows(FindOwnMessageBox, reinterpret_cast<LPARAM>(&found));
        return found != nullptr;
    });
    if (shown) {
        // The message box's text is its static control.
        EnumChildWindows(found, CollectText, reinterpret_cast<LPARAM>(&text));
        // Acts as a press of OK. It has to come before the join, which would otherwise wait for a
        // call that is still showing its box.
        PostMessageA(found, WM_COMMAND, IDOK, 0);
    }
    caller.join();
    // Checked only after the join, because a failed ASSERT leaves the function and destroying a
    // thread that is still joinable ends the process.
    ASSERT_TRUE(shown) << "no message box appeared";
    EXPECT_NE(text.find("bad.ini:2: unknown operation 'UpdateFlash'"), std::string::npos) << text;
    EXPECT_EQ(result.load(), kBroken);
}

// A window on this thread, recording each progress message and the thread
// that handled it.
struct ProgressWindow {
    // Static because the window procedure is called without an object, so only one probe can be in
    // use at a time. No lock is needed: the procedure runs on the thread that made the window,
    // which is also the one that reads the values.
    static inline std::vector<uint32_t> values;
    static inline std::set<DWORD> threads;
    HWND window = nullptr;

    static LRESULT CALLBACK Procedure(HWND w, UINT m, WPARAM wp, LPARAM lp) {
        if (m == progressMessage) {
            // A negative progress value arrives as its unsigned 32-bit pattern: -3 becomes
            // 0xFFFFFFFD.
            values.push_back(static_cast<uint32_t>(wp));
            threads.insert(GetCurrentThreadId());
            return 0;
        }
        return DefWindowProcA(w, m, wp, lp);
    }

    ProgressWindow() {
        values.clear();
        threads.clear();
        WNDCLASSA wc{};
        wc.lpfnWndProc = Procedure;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "StandinProgressProbe";
        // The class stays registered as long as the process runs. For a later probe this call
        // fails and CreateWindowA uses the earlier registration.
        RegisterClassA(&wc);
        window = CreateWindowA("StandinProgressProbe", "probe", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                               wc.hInstance, nullptr);
    }
    // Windows lets only the creating thread destroy a window, so a probe has to end on the thread
    // that made it.
    ~ProgressWindow() { DestroyWindow(window); }
};

TEST_F(KobTest, ImageWritesSendTheScriptedTimelineToTheRegisteredWindow) {
    dir.Write("kob_scenario.ini",
              "progress.UpdateRadio = 0 25 50 101 -3 100\n"
              "progress.UpdateExtended =\n"
              "UpdateRadio = 0\n"
              "UpdateExtended = 1537\n"
              "UpdateCE = 0 -7\n");
    Kob kob;
    ProgressWindow probe;
    ASSERT_NE(probe.window, nullptr);
    EXPECT_EQ(kob.SendHandle(probe.window, progressMessage, 0), 0);

    struct Case {
        decltype(&::UpdateRadio) call;
        int32_t result;
        std::vector<uint32_t> values;
    };
    const std::vector<uint32_t> healthy = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    // UpdateCE appears twice to use up both answers of "0 -7". It has no progress key, so both
    // calls report the standard eleven steps, the failing one included. The empty key of
    // UpdateExtended means no messages at all.
    const Case cases[] = {
        {kob.UpdateRadio, 0, {0, 25, 50, 101, 0xFFFFFFFDu, 100}},
        {kob.UpdateExtended, 1537, {}},
        {kob.UpdateCE, 0, healthy},
        {kob.UpdateCE, -7, healthy},
    };
    for (const Case& c : cases) {
        // Only the values are cleared for each case. The set of threads keeps growing, so the
        // check after the loop covers every write.
        ProgressWindow::values.clear();
        std::atomic<bool> done{false};
        std::atomic<int32_t> result{0};
        DWORD writer = 0;
        // The write runs on another thread while this one pumps messages, as the progress messages
        // are handled here. The result is stored before done is set, so it is ready once the pump
        // stops.
        std::thread worker([&] {
            writer = GetCurrentThreadId();
            result = c.call(0);
            done = true;
        });
        bool finished = PumpUntil([&] { return done.load(); });
        worker.join();
        ASSERT_TRUE(finished);
        EXPECT_EQ(result.load(), c.result);
        EXPECT_EQ(ProgressWindow::values, c.values);
    }
    // Handled on the window's thread, sent from the writing thread.
    EXPECT_EQ(ProgressWindow::threads, std::set<DWORD>{GetCurrentThreadId()});
    auto progress = Only(Journal(), "progress");
    ASSERT_FALSE(progress.empty());
    EXPECT_NE(progress[0][5], std::to_string(GetCurrentThreadId()));
    // Index 4 is the fifth step of the first write, after 0, 25, 50 and 101. The journal keeps the
    // value signed, unlike the message.
    EXPECT_EQ(progress[4][3], "value=-3");
}

// Creates the two events the way the simulator does (auto-reset).
struct HoldEvents {
    HANDLE begun, release;
    // Creating a named event that already exists opens the same object, so the test and the
    // library share both events whichever comes first. The library signals begun when it reaches
    // the hold, and the test signals release to let it go on.
    HoldEvents(const std::string& tag, const char* op) {
        std::string base = "KOBSIM_" + tag + "_" + op;
        begun = CreateEventA(nullptr, FALSE, FALSE, (base + "_begun").c_str());
        release = CreateEventA(nullptr, FALSE, FALSE, (base + "_release").c_str());
    }
    ~HoldEvents() {
        CloseHandle(begun);
        CloseHandle(release);
    }
};

TEST_F(KobTest, HeldWriteWaitsAtItsHoldPointWhileOtherCallsGoOn) {
    // Characters that could reach another object namespace become '_'.
    EnvironmentVariable tagged("KOBSIM_TAG", "Global\\hold test");
    dir.Write("kob_scenario.ini",
              "progress.UpdateExtended = 0 50 hold 100\n"
              "hold.UpdateExtended = 1\n"
              "CheckAC = 0 1\n");
    // The backslash and the space of the tag each turn into '_', which gives the name used here.
    HoldEvents events("Global_hold_test", "UpdateExtended");
    Kob kob;
    ProgressWindow probe;
    kob.SendHandle(probe.window, progressMessage, 0);

    std::atomic<bool> done{false};
    std::thread worker([&] {
        kob.UpdateExtended(0);
        done = true;
    });
    // Polls with a zero timeout inside the pump, because a blocking wait would leave the worker's
    // progress messages unhandled and the hold would never be reached. The successful wait also
    // resets the event.
    ASSERT_TRUE(PumpUntil([&] { return WaitForSingleObject(events.begun, 0) == WAIT_OBJECT_0; }));
    EXPECT_EQ(ProgressWindow::values, (std::vector<uint32_t>{0, 50}));
    EXPECT_FALSE(done.load());
    // The power poller's CheckAC may overlap a call in progress.
    EXPECT_EQ(kob.CheckAC(0, 50), 0);
    EXPECT_EQ(kob.CheckAC(0, 50), 1);
    auto held = Only(Journal(), "held");
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0][2], "UpdateExtended");

    SetEvent(events.release);
    ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(ProgressWindow::values, (std::vector<uint32_t>{0, 50, 100}));
    EXPECT_EQ(Only(Journal(), "released").size(), 1u);

    // Only the first call was held.
    done = false;
    std::thread second([&] {
        kob.UpdateExtended(0);
        done = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
    second.join();
    // The first hold's signal was consumed by the wait above, so a timeout here shows that the
    // second write did not signal again.
    EXPECT_EQ(WaitForSingleObject(events.begun, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST_F(KobTest, ConcurrentCallsJournalWholeLinesWithUniqueNumbers) {
    Kob kob;
    constexpr int kThreads = 4;
    constexpr int kCalls = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kCalls; ++i) kob.CheckAC(0, 50);
        });
    }
    // Read while the calls go on: every line read is complete.
    for (int reads = 0; reads < 20; ++reads) {
        // EXPECT rather than ASSERT, since leaving the test here would destroy threads that are
        // still running.
        for (const auto& line : Journal()) EXPECT_EQ(line.size(), 7u);
    }
    for (auto& t : threads) t.join();

    auto lines = Journal();
    // Counts the lines under each call number. 4 threads of 200 calls must give 800 different
    // numbers; a number used twice would both shrink the map and raise a count above 1.
    std::map<std::string, int> begins, ends;
    for (const auto& line : lines) {
        ASSERT_EQ(line.size(), 7u);
        if (line[1] == "begin") ++begins[line[0]];
        if (line[1] == "end") {
            ++ends[line[0]];
            EXPECT_EQ(line[4], "1");
        }
    }
    EXPECT_EQ(ends.size(), static_cast<size_t>(kThreads * kCalls));
    EXPECT_EQ(begins, ends);
    for (const auto& [call, count] : ends) EXPECT_EQ(count, 1) << "call " << call;
}

TEST_F(KobTest, DeviceLogsCanBeMovedAwayBetweenCalls) {
    Kob kob;
    kob.Initialization(nullptr, 0);
    // Windows refuses to move a file that is open without delete sharing, so the moves succeed
    // only if the library keeps no such handle between calls.
    ASSERT_TRUE(MoveFileA(dir.File("KOB.log").c_str(), dir.File("KOB_1.log").c_str()));
    ASSERT_TRUE(MoveFileA(dir.File("KOBDBG.log").c_str(), dir.File("KOBDBG_1.log").c_str()));
    kob.BackCEMode(0);
    EXPECT_NE(ReadFile(dir.File("KOB_1.log")).find("Initialization"), std::string::npos);
    std::string fresh = ReadFile(dir.File("KOB.log"));
    EXPECT_NE(fresh.find("BackCEMode"), std::string::npos);
    // The new log starts empty after the move: it has the later call but not the earlier one.
    EXPECT_EQ(fresh.find("Initialization"), std::string::npos);
    EXPECT_NE(ReadFile(dir.File("KOBDBG.log")).find("BackCEMode"), std::string::npos);
}

}  // namespace
