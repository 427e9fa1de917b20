// Branches of the update flow that only a scenario brings out: a device
// already in its boot loader, images selected differently from pass to pass,
// the fixed waits, the recovery's calls in full, the screens that must not
// close or lose the foreground, the read-me launch, and the title versions.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "e2e_support.h"
#include "path_support.h"
#include "updater/resources/failure_ids.h"
#include "updater/resources/screen_ids.h"

namespace {

using path::Calls;
using path::Count;
using path::Operations;
using robot::LaunchOptions;
using robot::Program;
using robot::Window;

using e2e::TestName;

LaunchOptions Options(const std::string& suffix, const std::string& scenario, const std::string& args,
                      const std::string& pauseScale = "0") {
    LaunchOptions options;
    options.name = TestName() + suffix;
    options.args = args;
    // No text: the built-in healthy device (an empty file is refused).
    if (!scenario.empty()) options.scenario = scenario;
    options.env.push_back({"FLASHMEND_PAUSE_SCALE", pauseScale});
    return options;
}

using Sequence = std::vector<std::string>;

// The calls of the main thread, in order: the power poller's CheckAC and the
// image writes' own threads are left out, except the writes themselves.
Sequence MainCalls(const Program& program) {
    const auto calls = Calls(program);
    Sequence sequence;
    if (calls.empty()) return sequence;
    const std::string mainThread = calls.front().thread;
    for (const auto& call : calls) {
        const bool write =
            call.operation == "UpdateRadio" || call.operation == "UpdateExtended" || call.operation == "UpdateCE";
        if (call.thread == mainThread || write) sequence.push_back(call.operation);
    }
    return sequence;
}

// The screens a run meets, answered as a user who goes on everywhere would,
// until the program ends: OK, start, proceed, finish. Returns the screens in
// the order they appeared; the wait indicator and progress screens are
// noted, not answered.
std::vector<std::string> GoOnEverywhere(Program& program, robot::Ms timeout = robot::Ms(60000)) {
    const std::map<std::string, int> buttons = {
        {"messagebox", IDOK},
        {"103", IDOK},
        {"124", IDOK},
        {"105", IDOK},
        {"121", IDC_RECOVERY_START},
        {"303/304", IDC_RECOVERY_PROCEED},
        {"133", IDOK},
    };
    std::vector<std::string> shown;
    std::vector<HWND> answered;
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (program.running() && std::chrono::steady_clock::now() < end) {
        bool acted = false;
        for (const Window& window : program.screens()) {
            if (std::find(answered.begin(), answered.end(), window.handle()) != answered.end()) continue;
            // Once the screen answers messages its making is over and it
            // shows all its controls.
            if (!window.settle()) continue;
            const std::string name = window.screen();
            if (name.empty()) continue;  // ended meanwhile
            auto button = buttons.find(name);
            if (button == buttons.end()) {
                if (shown.empty() || shown.back() != name) shown.push_back(name);
                continue;
            }
            if (window.press(button->second)) {
                shown.push_back(name);
                answered.push_back(window.handle());
                acted = true;
            }
        }
        if (!acted) Sleep(10);
    }
    return shown;
}

// --- The boot loader -------------------------------------------------------------

struct BootLoaderCase {
    const char* isBl;
    bool enterBlCalled;
};

TEST(BootLoader, EnterBLOnlyWhenTheDeviceIsNotInItsBootLoaderYet) {
    // EnterBL fails with 517 here, so a call that should not be made also
    // ends the run on its error screen.
    const BootLoaderCase cases[] = {{"0", true}, {"1", false}, {"-1", false}, {"0x100", false}};
    for (const BootLoaderCase& c : cases) {
        SCOPED_TRACE(std::string("IsBL = ") + c.isBl);
        Program program(
            Options(c.isBl, std::string("UpdateWhatImage = 1\nEnterBL = 517\nIsBL = ") + c.isBl, "SilentMode"));
        Sequence expected = {"Initialization", "UpdateWhatImage", "CheckAC", "IsBL"};
        if (c.enterBlCalled) {
            auto error = program.waitScreen("141");
            ASSERT_TRUE(error) << "no error screen for EnterBL's 517";
            ASSERT_TRUE(error->press(IDCANCEL));
            for (const char* call : {"EnterBL", "BackCEMode", "UnInitialization"}) expected.push_back(call);
        } else {
            auto finish = program.waitScreen("133");
            ASSERT_TRUE(finish) << "no finish screen";
            ASSERT_TRUE(finish->press(IDOK));
            for (const char* call : {"SendHandle", "UpdateRadio", "FormatExtended", "BackCEMode", "UnInitialization"})
                expected.push_back(call);
        }
        ASSERT_TRUE(program.waitExit());
        EXPECT_EQ(MainCalls(program), expected);
        EXPECT_EQ(robot::ReadUseKob(), c.enterBlCalled ? 0u : 1u);
    }
}

// --- Images due from pass to pass ------------------------------------------------

struct CarryCase {
    const char* what;
    const char* args;
    const char* scenario;
    std::vector<Sequence> writesPerPass;  // the image writes between one UpdateWhatImage and the next
    Sequence screens;                     // those answered, in order
};

Sequence Writes(const Sequence& calls, size_t from, size_t to) {
    Sequence writes;
    for (size_t i = from; i < to; ++i) {
        if (calls[i] == "UpdateRadio" || calls[i] == "UpdateExtended" || calls[i] == "UpdateCE") {
            writes.push_back(calls[i]);
        }
    }
    return writes;
}

TEST(DueImages, AnImageSelectedOnceIsWrittenInEveryLaterPass) {
    const CarryCase cases[] = {
        {"retry after a recovery selects only the radio image",
         "SilentMode",
         "UpdateWhatImage = 7 1\nUpdateExtended = 5 0\nInitialization = 0 769 0",
         {{"UpdateRadio", "UpdateExtended"}, {"UpdateRadio", "UpdateExtended", "UpdateCE"}},
         {"121", "303/304", "303/304", "303/304", "303/304", "133"}},
        {"stress cycles select fewer images",
         "STRESSTEST 3",
         "UpdateWhatImage = 4 1 0",
         {{"UpdateCE"}, {"UpdateRadio", "UpdateCE"}, {"UpdateRadio", "UpdateCE"}},
         {"messagebox", "133"}},
    };
    for (const CarryCase& c : cases) {
        SCOPED_TRACE(c.what);
        Program program(Options(std::to_string(&c - cases), c.scenario, c.args));
        std::vector<std::string> shown = GoOnEverywhere(program);
        ASSERT_FALSE(program.running()) << "the run did not end";
        shown.erase(
            std::remove_if(shown.begin(), shown.end(), [](const std::string& s) { return s == "122" || s == "102"; }),
            shown.end());
        EXPECT_EQ(shown, c.screens);
        EXPECT_EQ(robot::ReadUseKob(), 1u);

        const Sequence calls = MainCalls(program);
        std::vector<size_t> passes;
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i] == "UpdateWhatImage") passes.push_back(i);
        }
        ASSERT_EQ(passes.size(), c.writesPerPass.size()) << "passes";
        passes.push_back(calls.size());
        for (size_t pass = 0; pass < c.writesPerPass.size(); ++pass) {
            EXPECT_EQ(Writes(calls, passes[pass], passes[pass + 1]), c.writesPerPass[pass]) << "pass " << pass + 1;
        }
    }
}

TEST(Recovery, EveryReinitialisationEndsTheOldSessionFirst) {
    // The extended image fails; the first attempt finds the device not
    // ready, the second opens the session; the repeated pass goes on without
    // Initialization of its own.
    Program program(Options("", "UpdateWhatImage = 3\nUpdateExtended = 5 0\nInitialization = 0 769 0", "SilentMode"));
    GoOnEverywhere(program);
    ASSERT_FALSE(program.running());
    const Sequence expected = {"Initialization", "UpdateWhatImage", "CheckAC", "IsBL", "EnterBL", "SendHandle",
                               "UpdateRadio", "SendHandle", "UpdateExtended",
                               // the recovery: its start screen ends the session, then each attempt
                               "UnInitialization", "UnInitialization", "Initialization", "UnInitialization",
                               "Initialization",
                               // the repeated pass
                               "UpdateWhatImage", "CheckAC", "IsBL", "EnterBL", "SendHandle", "UpdateRadio",
                               "SendHandle", "UpdateExtended", "FormatExtended", "BackCEMode", "UnInitialization"};
    EXPECT_EQ(MainCalls(program), expected);
}

// --- Fixed waits ------------------------------------------------------------------

struct Stamped {
    std::string event, operation, thread;
    long long ms;
};

std::vector<Stamped> Stamps(const Program& program) {
    std::vector<Stamped> stamps;
    for (const auto& line : program.journalLines()) {
        if (line.size() < 7 || (line[1] != "begin" && line[1] != "end")) continue;
        stamps.push_back({line[1], line[2], line[5], std::stoll(line[6])});
    }
    return stamps;
}

TEST(FixedWaits, EachWaitLastsAtLeastItsScaledTime) {
    // Scale 0.02: 2000 ms become 40, 1000 become 20, 100000 become 2000.
    // Only lower bounds: a loaded machine makes every gap longer, never shorter.
    constexpr double kScale = 0.02;
    const auto scaled = [&](int ms) { return static_cast<long long>(ms * kScale) - 1; };  // 1 ms of stamp rounding
    Program program(Options("", "CheckAC = 0 0 0 1", "STRESSTEST 2", "0.02"));
    GoOnEverywhere(program);
    ASSERT_FALSE(program.running());
    const auto stamps = Stamps(program);
    ASSERT_FALSE(stamps.empty());
    const std::string mainThread = stamps.front().thread;

    // The gap from the end of one call to the begin of the next one.
    struct Gap {
        std::string after, before;
        long long ms;
    };
    std::vector<Gap> gaps;      // main thread and image writes
    std::vector<Gap> pollGaps;  // each poll after the call before it
    const Stamped* lastEnd = nullptr;
    for (const Stamped& stamp : stamps) {
        const bool poll = stamp.operation == "CheckAC" && stamp.thread != mainThread;
        if (stamp.event == "begin" && lastEnd) {
            (poll ? pollGaps : gaps).push_back({lastEnd->operation, stamp.operation, stamp.ms - lastEnd->ms});
        }
        if (stamp.event == "end") lastEnd = &stamp;
    }
    std::map<std::pair<std::string, std::string>, long long> least;  // shortest gap seen between two calls
    for (const Gap& gap : gaps) {
        auto key = std::make_pair(gap.after, gap.before);
        auto found = least.find(key);
        if (found == least.end() || gap.ms < found->second) least[key] = gap.ms;
    }
    struct Bound {
        const char* after;
        const char* before;
        int designed;  // the designed wait between them, in ms
    };
    const Bound bounds[] = {
        {"EnterBL", "SendHandle", 2000},      // before the first stage
        {"UpdateRadio", "SendHandle", 4000},  // after a stage and before the next
        {"UpdateExtended", "SendHandle", 4000},
        {"UpdateCE", "FormatExtended", 2000},            // after the last stage
        {"UnInitialization", "Initialization", 100000},  // between the stress cycles
    };
    for (const Bound& bound : bounds) {
        SCOPED_TRACE(std::string(bound.after) + " to " + bound.before);
        auto found = least.find({bound.after, bound.before});
        ASSERT_NE(found, least.end()) << "no such gap in the journal";
        EXPECT_GE(found->second, scaled(bound.designed));
    }
    ASSERT_GE(pollGaps.size(), 3u) << "polls: 0, 0, then 1 enables OK";
    for (const Gap& gap : pollGaps) EXPECT_GE(gap.ms, scaled(1000)) << "poll after " << gap.after;
}

// --- Screens that hold their ground ------------------------------------------------

struct Request {
    const char* what;
    UINT message;
    WPARAM wParam;
    bool key;  // wParam is a virtual key sent as a key press
};

TEST(ProgressScreen, NeitherKeysNorCloseRequestsEndIt) {
    Program program(Options("", "UpdateWhatImage = 1\nprogress.UpdateRadio = 0 50 hold 100", "SilentMode"));
    ASSERT_TRUE(program.waitBegun("UpdateRadio"));
    auto screen = program.waitScreen("102");
    ASSERT_TRUE(screen);
    const RECT shown = screen->rect();
    const Request requests[] = {
        {"Escape", 0, VK_ESCAPE, true},
        {"Enter", 0, VK_RETURN, true},
        {"WM_CLOSE", WM_CLOSE, 0, false},
        {"SC_CLOSE", WM_SYSCOMMAND, SC_CLOSE, false},
        {"IDCANCEL", WM_COMMAND, IDCANCEL, false},
    };
    for (const Request& request : requests) {
        SCOPED_TRACE(request.what);
        if (request.key) {
            screen->key(static_cast<WORD>(request.wParam));
        } else {
            PostMessageA(screen->handle(), request.message, request.wParam, 0);
        }
        ASSERT_TRUE(screen->settle()) << "the screen is gone";
        EXPECT_TRUE(screen->visible());
        const RECT now = screen->rect();
        EXPECT_TRUE(EqualRect(&now, &shown)) << "the screen moved or shrank";
    }
    EXPECT_EQ(Count(Calls(program), "UpdateRadio"), 1);
    program.release("UpdateRadio");
    auto finish = program.waitScreen("133");
    ASSERT_TRUE(finish);
    ASSERT_TRUE(finish->press(IDOK));
    ASSERT_TRUE(program.waitExit());
}

// A window of the robot's own to take the foreground with.
LRESULT CALLBACK RivalProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE) {
        SetPropA(window, "activated", reinterpret_cast<HANDLE>(1));
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void Pump() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

TEST(Confirmation, TakesTheForegroundBackWhenAnotherWindowTakesIt) {
    Program program(Options("", "", ""));
    auto welcome = program.waitScreen("103");
    ASSERT_TRUE(welcome);
    ASSERT_TRUE(welcome->press(IDOK));
    auto confirmation = program.waitScreen("124");
    ASSERT_TRUE(confirmation);
    ASSERT_TRUE(confirmation->settle());
    ASSERT_TRUE(robot::WaitUntil([&] { return GetForegroundWindow() == confirmation->handle(); }))
        << "the confirmation screen never had the foreground";

    WNDCLASSA rivalClass{};
    rivalClass.lpfnWndProc = RivalProc;
    rivalClass.hInstance = GetModuleHandleA(nullptr);
    rivalClass.lpszClassName = "FlowTestRival";
    RegisterClassA(&rivalClass);
    HWND rival = CreateWindowExA(0, "FlowTestRival", "rival", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr, nullptr,
                                 rivalClass.hInstance, nullptr);
    ASSERT_NE(rival, nullptr);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        RemovePropA(rival, "activated");
        ShowWindow(rival, SW_SHOW);
        SetForegroundWindow(rival);
        ASSERT_TRUE(robot::WaitUntil([&] {
            Pump();
            return GetPropA(rival, "activated") != nullptr;
        })) << "the robot's window never became active";
        // Wine does not always tell a window of another process that it lost
        // the activation; the robot delivers what Windows would send.
        DWORD_PTR ignored = 0;
        SendMessageTimeoutA(confirmation->handle(), WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(rival),
                            SMTO_ABORTIFHUNG, 5000, &ignored);
        EXPECT_TRUE(robot::WaitUntil(
            [&] {
                Pump();
                return GetForegroundWindow() == confirmation->handle();
            },
            robot::Ms(5000)))
            << "the confirmation screen left the foreground to another window";
    }
    DestroyWindow(rival);
    Pump();
    ASSERT_TRUE(confirmation->press(IDCANCEL));
    ASSERT_TRUE(program.waitExit());
}

// --- The read-me launch and the titles ----------------------------------------------

struct ReadmeCase {
    const char* screen;  // where the read-me button is pressed
    const char* scenario;
    const char* args;
    int readme;              // the read-me button
    int proceed;             // the screen's button that goes on
    const char* nextScreen;  // the screen it leads to
    const char* nextCall;    // the device call that comes with it, or none
};

// One line of wordpad_calls.log: command line, working directory, show state.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
        fields.push_back(line.substr(start, tab - start));
    }
    fields.push_back(line.substr(start));
    return fields;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// The welcome screen and the recovery start screen: each press of the
// read-me button starts WordPad once, with readme.doc, maximised, in the
// program's folder; the screen stays, no device call comes of it, and the
// screen's own button still goes on. A WordPad stand-in in the working
// directory records every start.
TEST(Readme, EachPressStartsWordPadOnceWithTheReadmeMaximisedInTheProgramsFolder) {
    const std::string recorder = [] {
        char self[MAX_PATH];
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        return (std::filesystem::path(self).parent_path() / "wordpad_recorder.exe").string();
    }();
    const ReadmeCase cases[] = {
        {"103", "", "", IDC_WELCOME_README, IDOK, "124", "Initialization"},
        {"121", "UpdateWhatImage = 1\nUpdateRadio = 5 0", "SilentMode", IDC_RECOVERY_README, IDC_RECOVERY_START,
         "303/304", nullptr},
    };
    for (const ReadmeCase& c : cases) {
        SCOPED_TRACE(c.screen);
        Program program(Options(c.screen, c.scenario, c.args));
        auto screen = program.waitScreen(c.screen);
        ASSERT_TRUE(screen);
        if (std::string(c.screen) == "103") {
            // The stand-ins' file versions differ from their product versions:
            // the title shows the product versions.
            EXPECT_NE(screen->title().find("  D:2307  U:1520  P:"), std::string::npos) << screen->title();
        }
        ASSERT_TRUE(CopyFileA(recorder.c_str(), (program.workDir() + "\\wordpad.exe").c_str(), FALSE));
        const size_t callsBefore = Calls(program).size();

        for (size_t presses = 1; presses <= 3; ++presses) {
            SCOPED_TRACE("press " + std::to_string(presses));
            ASSERT_TRUE(screen->press(c.readme));
            ASSERT_TRUE(robot::WaitUntil([&] { return Lines(program.file("wordpad_calls.log")).size() >= presses; }))
                << "no read-me launch: " << program.file("wordpad_calls.log");
            ASSERT_TRUE(screen->settle());
            EXPECT_TRUE(screen->visible()) << "the screen closed";
            EXPECT_EQ(program.screens().size(), 1u) << program.describe();
        }
        const std::vector<std::string> launches = Lines(program.file("wordpad_calls.log"));
        EXPECT_EQ(launches.size(), 3u) << "one launch per press";
        for (const std::string& launch : launches) {
            const std::vector<std::string> fields = Fields(launch);
            ASSERT_EQ(fields.size(), 3u) << launch;
            EXPECT_TRUE(fields[0].ends_with(" readme.doc")) << fields[0];
            EXPECT_NE(fields[0].find("wordpad.exe"), std::string::npos) << fields[0];
            EXPECT_EQ(fields[1], program.workDir()) << "working directory";
            EXPECT_EQ(fields[2], std::to_string(SW_SHOWMAXIMIZED)) << "show state";
        }
        EXPECT_EQ(Calls(program).size(), callsBefore) << "a device call came of the read-me button";

        // The screen's own button still leads on, and the device journal
        // sees what it leads to.
        ASSERT_TRUE(screen->press(c.proceed));
        ASSERT_TRUE(program.waitScreen(c.nextScreen)) << "no screen " << c.nextScreen << " after " << c.screen;
        if (c.nextCall) {
            EXPECT_EQ(Count(Calls(program), c.nextCall), 1) << c.nextCall << " after the button";
        }
        program.kill();
    }
}

}  // namespace
