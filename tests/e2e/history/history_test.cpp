// The outcome history as an administrator gets it: off unless a policy
// value turns it on, records that say who, where, what and how it went,
// texts of the system's code page stored as the same characters, any
// profile folder, and a file that stays within its bound whatever is in
// the way of its rollover. The history files stay in the work folder,
// where a JSON parser outside Wine reads every line again
// (check_history.py).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "robot.h"
#include "storyboard.h"
#include "updater/core/plain/history_record.h"
#include "updater/resources/failure_ids.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kBound = 1024 * 1024;

using e2e::TestName;

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A LOCALAPPDATA of the test's own, empty.
fs::path FreshAppData(const std::string& name) {
    fs::path dir = fs::path(robot::WorkRoot()) / "history" / name;
    std::error_code ignored;
    fs::permissions(dir / "Flashmend" / "history.old.jsonl", fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir, ignored);
    fs::create_directories(dir);
    return dir;
}

std::string Value(const std::string& record, const std::string& name) {
    std::smatch m;
    if (std::regex_search(record, m, std::regex("\"" + name + "\":(\"[^\"]*\"|[-0-9]+)"))) return m[1];
    return "(none)";
}

// The policy value of the machine for one test, removed again afterwards.
class MachinePolicy {
public:
    explicit MachinePolicy(std::optional<DWORD> value) { robot::SetHistoryPolicy(HKEY_LOCAL_MACHINE, value); }
    ~MachinePolicy() { robot::SetHistoryPolicy(HKEY_LOCAL_MACHINE, std::nullopt); }
};

storyboard::Options Silent(const std::string& name, const fs::path& appData, const std::string& scenario = "") {
    storyboard::Options options;
    options.name = name;
    options.args = "SilentMode";
    // No text: the built-in healthy device (an empty file is refused).
    if (!scenario.empty()) options.scenarioText = scenario;
    options.env = {{"LOCALAPPDATA", appData.string()}};
    return options;
}

TEST(History, IsOffUnlessAPolicyValueTurnsItOnAndTheMachinesValueWins) {
    struct Case {
        const char* name;
        std::optional<DWORD> machine, user;
        bool written;
    };
    const Case cases[] = {
        {"no value", std::nullopt, std::nullopt, false},    {"the user's value 0", std::nullopt, 0, false},
        {"the machine's 0 over the user's 1", 0, 1, false}, {"the user's value 1", std::nullopt, 1, true},
        {"the machine's value 1", 1, std::nullopt, true},   {"the machine's 1 over the user's 0", 1, 0, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MachinePolicy machine(c.machine);
        const fs::path appData = FreshAppData(TestName() + std::to_string(++n));
        storyboard::Options options = Silent(TestName() + std::to_string(n), appData);
        options.history = c.user;
        const storyboard::Result run = storyboard::Run(options);
        ASSERT_TRUE(run.ended) << run.outcome;
        EXPECT_EQ(run.outcome, "finished");
        if (c.written) {
            EXPECT_EQ(run.started.size(), 1u);
            EXPECT_EQ(run.history.size(), 1u);
        } else {
            // Nothing anywhere: not even the folder in the profile, and no
            // file in the working directory that a run with it on lacks.
            EXPECT_TRUE(fs::is_empty(appData)) << fs::begin(fs::directory_iterator(appData))->path().string();
            for (const auto& entry : fs::directory_iterator(run.workDir)) {
                EXPECT_EQ(entry.path().filename().string().find("history"), std::string::npos) << entry.path().string();
            }
        }
    }
}

// Every failure in order, the device's identity as the session record gave
// it, the identity code the screen showed, and the started record of the
// same run id.
TEST(History, EachRecordTellsWhoWhereWhatAndEveryFailureInOrder) {
    struct Case {
        const char* name;
        const char* scenario;
        std::vector<std::string> fragments;  // of the ended record
        bool identityCode;
    };
    const Case cases[] = {
        {"an image fails, the recovery's second attempt opens the session",
         "modelId1 = FM-H300\nmodelId2 =\ncustomerId1 = TARNWICK-EU\ncustomerId2 =\ninfoText1 = 1.02.00\n"
         "infoText2 =\ninfoText3 =\ninfoText4 =\ninfoText5 =\ninfoText6 = last\n"
         "progress.UpdateExtended = 0 40\nUpdateExtended = 1537 0\nInitialization = 0 769 0\n",
         {"\"device\":{\"modelIds\":[\"FM-H300\",\"\",\"\",\"\"],\"customerIds\":[\"TARNWICK-EU\",\"\",\"\",\"\"],"
          "\"infoTexts\":[\"1.02.00\",\"\",\"\",\"\",\"\",\"last\"]}",
          "\"failures\":[{\"failure\":\"image\",\"image\":\"extended\",\"code\":1537},"
          "{\"failure\":\"recovery attempt\",\"attempt\":1,\"code\":769},"
          "{\"failure\":\"recovery attempt\",\"attempt\":2,\"code\":0}]",
          "\"imagesWritten\":[\"radio\",\"radio\",\"extended\",\"operating system\"],\"recoveryAttempts\":2,"
          "\"outcome\":\"finished\""},
         false},
        {"513: the customer identifiers and the code shown",
         "customerId1 = TARNWICK-EU\ncustomerId2 =\ncustomerId3 = NO CID\ncustomerId4 = NORDLAND-RETAIL\n"
         "cbText = CB7\nInitialization = 513\n",
         {"\"customerIds\":[\"TARNWICK-EU\",\"\",\"NO CID\",\"NORDLAND-RETAIL\"]",
          "\"failures\":[{\"failure\":\"error report\",\"code\":513}]",
          "\"outcome\":\"error\",\"code\":513,\"cbText\":\"CB7\""},
         true},
        {"512 with every field full to its last byte",
         "modelId1.fill = FM-H300-\nmodelId4.fill = M4\ncustomerId1.fill = TARNWICK-EU-\ninfoText6.fill = I6\n"
         "Initialization = 512\n",
         {"\"modelIds\":[\"FM-H300-FM-H300-\",\"FM-H300\",\"\",\"M4M4M4M4M4M4M4M4\"]",
          "\"customerIds\":[\"" + std::string("TARNWICK-EU-TARNWICK-EU-TARNWICK-EU-TARNWICK-EU-TARNWICK-EU-TARN") +
              "\"",
          "\"I6I6I6I6I6I6I6I6I6I6I6I6I6I6I6I6\"]", "\"outcome\":\"error\",\"code\":512"},
         true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path appData = FreshAppData(TestName() + std::to_string(++n));
        storyboard::Options options = Silent(TestName() + std::to_string(n), appData, c.scenario);
        options.args = "";
        const storyboard::Result run = storyboard::Run(options);
        ASSERT_TRUE(run.ended) << run.outcome;
        ASSERT_EQ(run.started.size(), 1u);
        ASSERT_EQ(run.history.size(), 1u);
        const std::string& started = run.started[0];
        const std::string& ended = run.history[0];
        for (const std::string& fragment : c.fragments)
            EXPECT_NE(ended.find(fragment), std::string::npos) << fragment << "\n" << ended;

        // Who, where, what and when, the same in both records.
        EXPECT_EQ(Value(started, "run"), Value(ended, "run"));
        EXPECT_TRUE(std::regex_match(Value(ended, "run"), std::regex("\"[0-9]{8}T[0-9]{9}Z-[0-9A-F]{8}\""))) << ended;
        for (const char* name : {"start", "utcOffset", "machine", "mode", "Flashmend", "KOB", "UI", "platform"}) {
            EXPECT_EQ(Value(started, name), Value(ended, name)) << name;
        }
        const std::regex utc("\"20[0-9]{2}-[01][0-9]-[0-3][0-9]T[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\\.[0-9]{3}Z\"");
        EXPECT_TRUE(std::regex_match(Value(ended, "start"), utc)) << ended;
        EXPECT_TRUE(std::regex_match(Value(ended, "end"), utc)) << ended;
        EXPECT_LE(Value(ended, "start"), Value(ended, "end"));
        EXPECT_TRUE(std::regex_match(Value(ended, "utcOffset"), std::regex("\"[-+][01][0-9]:[0-5][0-9]\"")));
        EXPECT_GE(std::stol(Value(ended, "durationMs")), 0);
        wchar_t machine[MAX_COMPUTERNAME_LENGTH + 1];
        DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
        ASSERT_TRUE(GetComputerNameW(machine, &size));
        EXPECT_EQ(Value(ended, "machine"), "\"" + fs::path(std::wstring(machine, size)).string() + "\"");
        EXPECT_EQ(Value(ended, "mode"), "\"interactive\"");
        EXPECT_EQ(Value(ended, "Flashmend"), "\"1.4.0.0\"");
        EXPECT_EQ(Value(ended, "KOB"), "\"2.3.0.7\"");
        EXPECT_EQ(Value(ended, "UI"), "\"1.5.2.0\"");
        EXPECT_EQ(Value(ended, "platform"), "\"HX4700\"");
        EXPECT_EQ(Value(ended, "format"), "2");
        EXPECT_EQ(Value(started, "record"), "\"started\"");
        EXPECT_EQ(Value(ended, "record"), "\"ended\"");

        // As the screen shows it, in the code page; the record has it in UTF-8.
        std::string shown = "(no identity screen)";
        for (const storyboard::Shot& shot : run.shots) {
            for (const auto& [id, text] : shot.texts) {
                if (shot.screen == "123" && id == IDC_MISMATCH_CODE) shown = text;
            }
        }
        std::wstring wide(shown.size(), L'\0');
        wide.resize(MultiByteToWideChar(CP_ACP, 0, shown.data(), static_cast<int>(shown.size()), wide.data(),
                                        static_cast<int>(wide.size())));
        const std::u8string utf8 = fs::path(wide).u8string();
        shown.assign(utf8.begin(), utf8.end());
        if (c.identityCode) {
            EXPECT_EQ(Value(ended, "identityCode"), "\"" + shown + "\"");
        } else {
            EXPECT_EQ(Value(ended, "identityCode"), "(none)");
        }
    }
}

// A run that is killed while the device holds a call leaves its started
// record, and no ended one: the reader sees a run that never ended.
TEST(History, ARunKilledInADeviceCallLeavesItsStartedRecord) {
    const fs::path appData = FreshAppData(TestName());
    robot::LaunchOptions options;
    options.name = TestName();
    options.args = "SilentMode";
    options.scenario = "hold.Initialization = 1\n";
    options.env = {{"LOCALAPPDATA", appData.string()}};
    options.history = 1;
    {
        robot::Program program(options);
        ASSERT_TRUE(program.waitBegun("Initialization"));
        program.kill();
        ASSERT_TRUE(program.waitExit());
    }
    const auto records = CompleteHistoryLines(Read(appData / "Flashmend" / "history.jsonl"));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(Value(records[0], "record"), "\"started\"");
    EXPECT_EQ(Value(records[0], "mode"), "\"silent\"");
}

// What another part of the program tells the record (here a library in
// the program, from its loading and from a thread of its own) is among the
// run's failures, in order and converted like every other text.
TEST(History, ProblemsToldByALibraryInTheProgramAreInTheRecordInOrder) {
    const fs::path appData = FreshAppData(TestName());
    storyboard::Options options = Silent(TestName(), appData);
    options.files = {{"KOB.dll", robot::WindowsPath(FLASHMEND_NOTING_LIBRARY)}};
    const storyboard::Result run = storyboard::Run(options);
    ASSERT_TRUE(run.ended) << run.outcome;
    ASSERT_EQ(run.history.size(), 1u);
    std::wstring letter(1, L'\0');
    MultiByteToWideChar(CP_ACP, 0, "\xC0", 1, letter.data(), 1);
    const std::u8string utf8 = fs::path(letter).u8string();
    EXPECT_NE(run.history[0].find("\"failures\":[{\"failure\":\"note\",\"text\":\"told while the library was "
                                  "loaded\"},{\"failure\":\"note\",\"text\":\"told from the library's own thread: " +
                                  std::string(utf8.begin(), utf8.end()) + "\"}]"),
              std::string::npos)
        << run.history[0];
    EXPECT_EQ(Value(run.history[0], "outcome"), "\"finished\"");
}

// Bytes of the code page the program runs under are stored as the
// characters they are there. The suite runs this under code page 1252 and
// again under 1251 (Wine takes it from the locale of LC_ALL).
TEST(History, TextInTheSystemsCodePageIsStoredAsTheSameCharacters) {
    struct Case {
        UINT codePage;
        std::string platform, infoText, platformUtf8, infoUtf8;
    };
    const Case cases[] = {
        {1251,
         "\xD0\xE0\xE4\xE8\xEE"
         "1",
         "\xC2\xE5\xF0\xF1\xE8\xFF \x88", "Радио1", "Версия €"},
        {1252,
         "Caf\xE9\x80"
         "1",
         "\x80 na\xEFve \xC5ngstr\xF6m \x9C", "Café€1", "€ naïve Ångström œ"},
    };
    const Case* c = nullptr;
    for (const Case& candidate : cases) {
        if (candidate.codePage == GetACP()) c = &candidate;
    }
    ASSERT_NE(c, nullptr) << "runs under code page " << GetACP() << ", which the test has no texts for";

    const fs::path appData = FreshAppData(TestName() + std::to_string(c->codePage));
    const fs::path conf = fs::path(robot::WorkRoot()) / "history" / ("KOB-" + std::to_string(c->codePage) + ".conf");
    Write(conf, "[PLATFORM]=" + c->platform);
    storyboard::Options options =
        Silent(TestName() + std::to_string(c->codePage), appData, "infoText2 = " + c->infoText + "\n");
    options.files = {{"KOB.conf", conf.string()}};
    const storyboard::Result run = storyboard::Run(options);
    ASSERT_TRUE(run.ended) << run.outcome;
    ASSERT_EQ(run.history.size(), 1u);
    EXPECT_EQ(Value(run.history[0], "platform"), "\"" + c->platformUtf8 + "\"") << run.history[0];
    EXPECT_NE(run.history[0].find("\"infoTexts\":[\"1.02.00\",\"" + c->infoUtf8 + "\","), std::string::npos)
        << run.history[0];
    ASSERT_EQ(run.started.size(), 1u);
    EXPECT_EQ(Value(run.started[0], "platform"), "\"" + c->platformUtf8 + "\"");

    // The local offset as the system's time zone gives it (the suite runs
    // this case again under a zone west of UTC by three and a half hours).
    TIME_ZONE_INFORMATION zone;
    const DWORD which = GetTimeZoneInformation(&zone);
    const LONG bias = zone.Bias + (which == TIME_ZONE_ID_DAYLIGHT ? zone.DaylightBias : zone.StandardBias);
    const LONG east = -bias;
    char offset[16];
    std::snprintf(offset, sizeof offset, "\"%c%02ld:%02ld\"", east < 0 ? '-' : '+', (east < 0 ? -east : east) / 60,
                  (east < 0 ? -east : east) % 60);
    EXPECT_EQ(Value(run.history[0], "utcOffset"), offset);
}

// A profile folder whose name the system's code page cannot write.
TEST(History, AProfileFolderOutsideTheCodePageWorks) {
    const fs::path base = FreshAppData(TestName());
    const fs::path appData = base / L"Users" / L"\u0412\u043B\u0430\u0434" / L"AppData" / L"Local";
    fs::create_directories(appData);
    wchar_t before[32768];
    const DWORD had = GetEnvironmentVariableW(L"LOCALAPPDATA", before, 32768);
    ASSERT_TRUE(SetEnvironmentVariableW(L"LOCALAPPDATA", appData.wstring().c_str()));
    storyboard::Options options = Silent(TestName(), appData);
    options.env.clear();  // inherited, in UTF-16: given here it would pass through the code page
    const storyboard::Result run = storyboard::Run(options);
    SetEnvironmentVariableW(L"LOCALAPPDATA", had > 0 && had < 32768 ? before : nullptr);
    ASSERT_TRUE(run.ended) << run.outcome;
    const auto records = CompleteHistoryLines(Read(appData / L"Flashmend" / L"history.jsonl"));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(Value(records[0], "record"), "\"started\"");
    EXPECT_EQ(Value(records[1], "outcome"), "\"finished\"");
}

// A history at its bound: the rollover moves it aside, and when the old
// file's place is taken (a folder, a file another program holds open) the
// newest records stay, the file keeps within its bound, and the next
// record says so. (A read-only old file is another such case on Windows;
// Wine replaces it all the same, so it is not one here.)
TEST(History, AnUnmovableOldFileKeepsTheHistoryWithinItsBound) {
    // Filler lines, each a whole record to the reader, up to 100 bytes
    // short of the bound: less than any record of a run.
    std::string filler;
    for (int i = 0; filler.size() + 2200 < kBound; ++i) {
        char line[1100];
        std::snprintf(line, sizeof line, "{\"filler\":\"%06d\",\"text\":\"%s\"}\n", i, std::string(990, 'x').c_str());
        filler += line;
    }
    filler += "{\"filler\":\"" + std::string(kBound - 100 - filler.size() - 14, 'y') + "\"}\n";
    ASSERT_EQ(filler.size(), kBound - 100);

    enum class Old { Movable, Folder, HeldOpen, NoRoomToCut };
    const std::pair<const char*, Old> cases[] = {{"nothing in the way", Old::Movable},
                                                 {"a folder", Old::Folder},
                                                 {"a file held open", Old::HeldOpen},
                                                 {"a folder, and one where the cut is written", Old::NoRoomToCut}};
    int n = 0;
    for (const auto& [name, old] : cases) {
        SCOPED_TRACE(name);
        const fs::path appData = FreshAppData(TestName() + std::to_string(++n));
        const fs::path folder = appData / "Flashmend";
        fs::create_directories(folder);
        Write(folder / "history.jsonl", filler);
        const std::string oldText = "{\"filler\":\"old\"}\n";
        if (old == Old::Folder || old == Old::NoRoomToCut) {
            fs::create_directories(folder / "history.old.jsonl" / "inside");
        }
        if (old == Old::NoRoomToCut) fs::create_directories(folder / "history.cut.tmp");
        HANDLE held = INVALID_HANDLE_VALUE;
        if (old == Old::HeldOpen) {
            Write(folder / "history.old.jsonl", oldText);
            held = CreateFileW((folder / "history.old.jsonl").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE);
        }

        // Two runs: the first meets the bound, the second appends after it.
        for (int runs = 1; runs <= 2; ++runs) {
            const storyboard::Result run = storyboard::Run(Silent(TestName() + std::to_string(n), appData));
            ASSERT_TRUE(run.ended) << run.outcome;
            EXPECT_LE(fs::file_size(folder / "history.jsonl"), kBound);
        }
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        const std::string history = Read(folder / "history.jsonl");
        if (old == Old::NoRoomToCut) {
            // Neither moved nor cut: the history takes nothing more, and
            // keeps every record it had.
            EXPECT_TRUE(history == filler) << "the history changed";
            continue;
        }
        const auto records = CompleteHistoryLines(history);
        ASSERT_GE(records.size(), 4u);
        std::vector<std::string> ours(records.end() - 4, records.end());
        for (size_t i = 0; i < ours.size(); ++i) {
            EXPECT_EQ(Value(ours[i], "record"), i % 2 == 0 ? "\"started\"" : "\"ended\"") << ours[i];
        }
        if (old == Old::Movable) {
            EXPECT_TRUE(Read(folder / "history.old.jsonl") == filler) << "the full history was not moved aside";
            EXPECT_EQ(records.size(), 4u);
            EXPECT_EQ(history.find("historyCut"), std::string::npos);
            continue;
        }
        // The first record after the cut says why; the older half is gone,
        // the newest filler records stay in order, and what was in the way
        // is untouched.
        EXPECT_NE(ours[0].find("\"historyCut\":\"older records were dropped: history.old.jsonl could not be "
                               "replaced"),
                  std::string::npos)
            << ours[0];
        for (size_t i = 1; i < ours.size(); ++i) EXPECT_EQ(ours[i].find("historyCut"), std::string::npos);
        const std::string keptFiller = history.substr(0, history.find("{\"format\""));
        EXPECT_GT(keptFiller.size(), kBound / 4);
        EXPECT_LE(keptFiller.size(), kBound / 2);
        EXPECT_TRUE(filler.substr(filler.size() - keptFiller.size()) == keptFiller) << "not the newest records";
        if (old == Old::Folder) {
            EXPECT_TRUE(fs::is_directory(folder / "history.old.jsonl" / "inside"));
        } else {
            EXPECT_TRUE(Read(folder / "history.old.jsonl") == oldText);
        }
    }
}

// A history with room for a run's started record but not for its ended
// one: the rollover comes before the run's first record, so that both are
// in the new file; with room for the whole run, none comes.
TEST(History, ARolloverNeverSeparatesARunsStartedAndEndedRecords) {
    // The records of one run, to size the room left.
    const fs::path measure = FreshAppData(TestName() + "-measure");
    const storyboard::Result sized = storyboard::Run(Silent(TestName() + "-measure", measure));
    ASSERT_TRUE(sized.ended) << sized.outcome;
    ASSERT_EQ(sized.started.size(), 1u);
    ASSERT_EQ(sized.history.size(), 1u);
    const size_t startedSize = sized.started[0].size() + 1, endedSize = sized.history[0].size() + 1;

    struct Case {
        const char* name;
        size_t room;  // bytes between the history and its bound
        bool rolls;
    };
    const Case cases[] = {
        {"room for the started record alone", startedSize + endedSize / 2, true},
        {"room for all but the ended record's last byte", startedSize + endedSize - 1, true},
        // A run's first record keeps 64 KiB for the rest of the run.
        {"room for the run's first record and the room it keeps", startedSize + 64 * 1024 + endedSize / 2, false},
        {"room for the run and more", startedSize + endedSize + 80 * 1024, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path appData = FreshAppData(TestName() + std::to_string(++n));
        const fs::path folder = appData / "Flashmend";
        fs::create_directories(folder);
        std::string filler;
        while (filler.size() + 1100 + c.room < kBound) filler += "{\"filler\":\"" + std::string(1000, 'x') + "\"}\n";
        filler += "{\"filler\":\"" + std::string(kBound - c.room - filler.size() - 14, 'y') + "\"}\n";
        ASSERT_EQ(filler.size(), kBound - c.room);
        Write(folder / "history.jsonl", filler);

        const storyboard::Result run = storyboard::Run(Silent(TestName() + std::to_string(n), appData));
        ASSERT_TRUE(run.ended) << run.outcome;
        const std::string now = Read(folder / "history.jsonl");
        const std::string old = Read(folder / "history.old.jsonl");
        EXPECT_LE(now.size(), kBound);
        // Both records of the run in the one file, none in the other.
        const auto records = CompleteHistoryLines(now);
        ASSERT_GE(records.size(), 2u);
        const std::string& started = records[records.size() - 2];
        EXPECT_EQ(Value(started, "record"), "\"started\"") << started;
        EXPECT_EQ(Value(records.back(), "record"), "\"ended\"") << records.back();
        const std::string id = Value(started, "run");
        EXPECT_EQ(Value(records.back(), "run"), id);
        EXPECT_EQ(old.find("\"run\":" + id), std::string::npos) << "a record of the run went into the old file";
        if (c.rolls) {
            EXPECT_TRUE(old == filler) << "the full history was not moved aside";
            EXPECT_EQ(records.size(), 2u);
        } else {
            EXPECT_FALSE(fs::exists(folder / "history.old.jsonl"));
            EXPECT_TRUE(now.substr(0, filler.size()) == filler);
        }
    }
}

}  // namespace
