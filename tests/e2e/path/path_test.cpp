// The update path end to end, with the device simulator: the calls the
// driver makes and their order, the screens a run meets when nothing fails,
// the titles, and the stage screens' behaviour.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "e2e_support.h"
#include "path_support.h"
#include "updater/resources/screen_ids.h"
#include "updater/resources/stage_ids.h"

namespace {

using path::Calls;
using path::Count;
using path::Operations;
using robot::LaunchOptions;
using robot::Program;
using robot::Window;

using e2e::TestName;

// The suffix keeps the names of several launches within one test apart. An empty scenario leaves
// the option at its default instead of setting an empty text.
LaunchOptions Options(const std::string& suffix, const std::string& scenario, const std::string& args = "") {
    LaunchOptions options;
    options.name = TestName() + suffix;
    options.args = args;
    if (!scenario.empty()) options.scenario = scenario;
    return options;
}

// A failed ASSERT leaves only this helper, and the calling test goes on. A test that uses the
// screen afterwards therefore asserts on it itself.
void Press(const std::optional<Window>& screen, int button) {
    ASSERT_TRUE(screen);
    ASSERT_TRUE(screen->press(button)) << "button " << button << " of " << screen->screen() << " cannot be pressed";
}

// The exit code means something only once the process has ended, so the wait comes first and a
// timeout skips the comparison.
void ExpectCleanExit(Program& program) {
    ASSERT_TRUE(program.waitExit()) << "the program is still running";
    EXPECT_EQ(program.exitCode(), 0u);
}

// Finish screen, "UseKOB" = 1 already while it shows, then the end.
void FinishRun(Program& program) {
    auto finish = program.waitScreen("133");
    ASSERT_TRUE(finish) << "no finish screen";
    EXPECT_EQ(robot::ReadUseKob(), 1u);
    Press(finish, IDOK);
    ExpectCleanExit(program);
}

// Builds the expected calls from the selection read as three bits: 1 for radio, 2 for extended, 4
// for CE. Selection 5 gives SendHandle, UpdateRadio, SendHandle, UpdateCE and then one
// FormatExtended. Values outside 1 to 7 give an empty list, without the format call.
std::vector<std::string> ImageCalls(int selection) {
    std::vector<std::string> calls;
    const char* writes[] = {"UpdateRadio", "UpdateExtended", "UpdateCE"};
    if (selection >= 1 && selection <= 7) {
        for (int bit = 0; bit < 3; ++bit) {
            if (selection & (1 << bit)) {
                calls.push_back("SendHandle");
                calls.push_back(writes[bit]);
            }
        }
        calls.push_back("FormatExtended");
    }
    return calls;
}

TEST(UpdatePath, InteractiveRunWritesTheSelectedImagesInOrder) {
    // 0 and 8 lie just outside the selections that write something. For them the expected list
    // goes straight from EnterBL to BackCEMode, and the run still has to reach the finish screen.
    for (int selection = 0; selection <= 8; ++selection) {
        SCOPED_TRACE("UpdateWhatImage = " + std::to_string(selection));
        Program program(Options(std::to_string(selection), "UpdateWhatImage = " + std::to_string(selection)));
        std::vector<std::string> seen;
        // The three waits share one list, so the screens between them are collected too and can be
        // checked after the run.
        Press(path::WaitScreenNoting(program, "103", seen), IDOK);
        Press(path::WaitScreenNoting(program, "124", seen), IDOK);
        ASSERT_TRUE(path::WaitScreenNoting(program, "133", seen));
        FinishRun(program);

        const auto calls = Calls(program);
        std::vector<std::string> expected = {"Initialization", "UpdateWhatImage", "CheckAC", "IsBL", "EnterBL"};
        for (const std::string& call : ImageCalls(selection)) expected.push_back(call);
        expected.push_back("BackCEMode");
        expected.push_back("UnInitialization");
        EXPECT_EQ(Operations(calls), expected);

        ASSERT_FALSE(calls.empty());
        // The first call, expected to be Initialization, sets the thread that the others are
        // compared with.
        const std::string mainThread = calls.front().thread;
        for (const auto& call : calls) {
            // UpdateWhatImage shares the prefix of the three image writes but only asks for the
            // selection, so it is excluded by name.
            const bool write = call.operation.rfind("Update", 0) == 0 && call.operation != "UpdateWhatImage";
            // Comparing two booleans checks both directions: an image write must run on another
            // thread, and every other call must stay on the first one.
            EXPECT_EQ(call.thread != mainThread, write) << call.operation << " on thread " << call.thread;
            EXPECT_NE(call.endLine, 0u) << call.operation << " never returned";
        }
        // The power check, 105, is not in the list, so its appearance in an ordinary run fails the
        // test.
        for (const std::string& screen : seen) {
            EXPECT_TRUE(screen == "103" || screen == "124" || screen == "122" || screen == "102" || screen == "133")
                << "unexpected screen " << screen;
        }
    }
}

// One place to cancel: the screen on which Cancel is pressed, the scenario that makes the run
// reach it, and the calls made by then.
struct CancelCase {
    const char* screen;
    const char* scenario;
    std::vector<std::string> calls;
};

TEST(UpdatePath, CancelEndsTheRunWithoutOutcome) {
    // The lists grow with the distance covered: no call before the welcome screen is accepted, two
    // before the confirmation is, and the power check after that. CheckAC = 0 is what brings up
    // screen 105.
    const CancelCase cases[] = {
        {"103", "", {}},
        {"124", "", {"Initialization", "UpdateWhatImage"}},
        {"105", "CheckAC = 0", {"Initialization", "UpdateWhatImage", "CheckAC"}},
    };
    for (const CancelCase& c : cases) {
        SCOPED_TRACE(std::string("cancel on ") + c.screen);
        Program program(Options(c.screen, c.scenario));
        // The screens are named in the order a run meets them. Each one before the case's own is
        // passed with OK; for 124 that means OK on 103 and then Cancel on 124.
        for (const char* screen : {"103", "124", "105"}) {
            auto shown = program.waitScreen(screen);
            ASSERT_TRUE(shown) << "no screen " << screen;
            if (std::string(screen) == c.screen) {
                Press(shown, IDCANCEL);
                break;
            }
            Press(shown, IDOK);
        }
        ExpectCleanExit(program);
        // A cancelled run must leave no value at all, which differs from a value of 0.
        EXPECT_EQ(robot::ReadUseKob(), std::nullopt);
        auto operations = Operations(Calls(program));
        // The power poller may have asked again while the screen showed.
        std::vector<std::string> withoutPolls;
        for (const auto& operation : operations) {
            // Folds a run of CheckAC entries into one, so that Initialization, UpdateWhatImage,
            // CheckAC, CheckAC compares equal to the list with a single CheckAC. Repeats of other
            // calls are kept and still fail the comparison.
            if (operation != "CheckAC" || withoutPolls.empty() || withoutPolls.back() != "CheckAC")
                withoutPolls.push_back(operation);
        }
        EXPECT_EQ(withoutPolls, c.calls);
    }
}

// These logs lie in the root of the drive, outside a run's own directory, so files from an earlier
// run would satisfy or break the existence checks. Numbers 1 to 4 reach past the three cycles the
// stress test starts. Deleting a file that is not there fails without effect.
void DeleteNumberedLogs() {
    for (int cycle = 1; cycle <= 4; ++cycle) {
        DeleteFileA(("c:\\KOB_" + std::to_string(cycle) + ".log").c_str());
        DeleteFileA(("c:\\KOBDBG_" + std::to_string(cycle) + ".log").c_str());
    }
}

bool Exists(const std::string& file) { return GetFileAttributesA(file.c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST(UpdatePath, SilentModeRunsOneCycleWithoutWelcomeOrConfirmation) {
    Program program(Options("", "", "SilentMode"));
    std::vector<std::string> seen;
    // Waiting straight for the finish screen presses nothing on the way, so a screen that needed
    // an answer would make this wait fail.
    ASSERT_TRUE(path::WaitScreenNoting(program, "133", seen));
    FinishRun(program);
    for (const std::string& screen : seen) {
        EXPECT_TRUE(screen != "103" && screen != "124" && screen != "messagebox") << screen;
    }
    EXPECT_EQ(Count(Calls(program), "Initialization"), 1);
}

TEST(UpdatePath, StressCyclesRenameTheLogsAndStopAtTheCountOrTheFirstIncompleteCycle) {
    {
        SCOPED_TRACE("STRESSTEST 2");
        DeleteNumberedLogs();
        // Two cycles need only one answer to the opening message box and one finish screen. The
        // logs are renamed after cycle 1 but not after the last, so KOB_1.log exists beside a
        // plain KOB.log.
        Program program(Options("2", "", "STRESSTEST 2"));
        Press(program.waitScreen("messagebox"), IDOK);
        FinishRun(program);
        EXPECT_EQ(Count(Calls(program), "Initialization"), 2);
        EXPECT_TRUE(Exists("c:\\KOB_1.log"));
        EXPECT_TRUE(Exists("c:\\KOBDBG_1.log"));
        EXPECT_FALSE(Exists("c:\\KOB_2.log")) << "the last cycle's logs keep their names";
        EXPECT_TRUE(Exists("c:\\KOB.log"));
    }
    {
        // Count 0 becomes -1 at the first cycle: cycles go on until one does
        // not complete, here the third, cancelled on its power check.
        SCOPED_TRACE("STRESSTEST 0");
        DeleteNumberedLogs();
        // The answers serve one cycle each: 1 and 1 let the first two pass, and 0 stops the third
        // at screen 105. That makes three Initialization calls but only two sets of renamed logs,
        // since the cancelled cycle does not rename its own.
        Program program(Options("0", "CheckAC = 1 1 0", "STRESSTEST 0"));
        Press(program.waitScreen("messagebox"), IDOK);
        Press(program.waitScreen("105"), IDCANCEL);
        ExpectCleanExit(program);
        EXPECT_EQ(robot::ReadUseKob(), std::nullopt);
        EXPECT_EQ(Count(Calls(program), "Initialization"), 3);
        EXPECT_TRUE(Exists("c:\\KOB_1.log"));
        EXPECT_TRUE(Exists("c:\\KOB_2.log"));
        EXPECT_FALSE(Exists("c:\\KOB_3.log"));
    }
    // Leaves no numbered logs behind for later runs.
    DeleteNumberedLogs();
}

// Every CheckAC of the poller has returned before the driver goes on.
void ExpectNoCheckAcOverlapsIsBl(const std::vector<path::Call>& calls) {
    size_t isBl = 0;
    for (const auto& call : calls) {
        // With several cycles the last IsBL counts. Index 0 can stand for not found, because a run
        // journals other calls before this one.
        if (call.operation == "IsBL") isBl = call.line;
    }
    ASSERT_NE(isBl, 0u);
    for (const auto& call : calls) {
        if (call.operation == "CheckAC") {
            // An open call has endLine 0, which would pass the comparison below, so it has to be
            // caught first.
            EXPECT_NE(call.endLine, 0u);
            EXPECT_LT(call.endLine, isBl) << "a CheckAC overlapped IsBL";
        }
    }
}

TEST(PowerCheck, FirstFormEnablesOkOnlyWhenAPollReportsGoodPower) {
    const TextTable texts = path::LoadTexts();
    // The first answer, 0, goes to the driver's own check and brings up the screen. The second and
    // third calls are polls answering 0 and 1, and both are held so that the button can be
    // examined between them.
    Program program(Options("", "CheckAC = 0 0 1\nhold.CheckAC = 2 3", "SilentMode"));
    auto screen = program.waitScreen("105");
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->text(IDC_POWER_HEADING), SLOT(texts, powerHeading));
    EXPECT_EQ(screen->text(IDC_POWER_BODY), SLOT(texts, powerBody));
    EXPECT_EQ(screen->text(IDC_POWER_NOTE), SLOT(texts, commonNote));
    EXPECT_EQ(screen->text(IDOK), SLOT(texts, proceedButtonText));
    EXPECT_EQ(screen->text(IDCANCEL), SLOT(texts, closeButtonText));
    // Position 0 means that the title begins with the table's text; whatever follows it is left
    // open here.
    EXPECT_EQ(screen->title().rfind(SLOT(texts, titleText), 0), 0u);
    EXPECT_TRUE(screen->controlVisible(IDOK));
    EXPECT_FALSE(screen->controlEnabled(IDOK));
    path::Snapshot(program, *screen, "power-check-first-form");

    ASSERT_TRUE(program.waitBegun("CheckAC"));  // first poll, answers 0
    program.release("CheckAC");
    // The third call has begun but is held, so the only poll that has answered so far reported 0.
    // The button must still be disabled at this point.
    ASSERT_TRUE(program.waitBegun("CheckAC"));  // second poll, answers 1
    ASSERT_TRUE(screen->settle());
    EXPECT_FALSE(screen->controlEnabled(IDOK)) << "a poll that reported 0 enabled OK";
    // Enter normally presses a dialog's default button, so this tries the way past the check that
    // does not need a click.
    screen->key(VK_RETURN);
    ASSERT_TRUE(screen->settle());
    EXPECT_TRUE(screen->exists()) << "Enter passed the power check with OK disabled";
    program.release("CheckAC");
    // The button changes some time after the held call is released, so its state is polled instead
    // of read once.
    ASSERT_TRUE(robot::WaitUntil([&] { return screen->controlEnabled(IDOK); })) << "OK never enabled";

    Press(screen, IDOK);
    FinishRun(program);
    ExpectNoCheckAcOverlapsIsBl(Calls(program));
}

TEST(PowerCheck, SecondFormOffersOnlyCancel) {
    const TextTable texts = path::LoadTexts();
    // The driver's check gets 2, which selects the alternative texts and hides OK; the polls then
    // get 1, the answer that would enable OK on the first form.
    Program program(Options("", "CheckAC = 2 1", "SilentMode"));
    auto screen = program.waitScreen("105");
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->text(IDC_POWER_HEADING), SLOT(texts, powerHeadingAlt));
    EXPECT_EQ(screen->text(IDC_POWER_BODY), SLOT(texts, powerBodyAlt));
    EXPECT_FALSE(screen->controlVisible(IDOK));
    path::Snapshot(program, *screen, "power-check-second-form");

    // The poller's good answers enable the hidden button; Enter still does not pass.
    ASSERT_TRUE(program.waitJournal("end\tCheckAC"));
    // Three begun calls are the driver's own and at least two polls, so a good answer has come
    // back before Enter is tried.
    ASSERT_TRUE(robot::WaitUntil([&] { return Count(Calls(program), "CheckAC") >= 3; }));
    screen->key(VK_RETURN);
    ASSERT_TRUE(screen->settle());
    EXPECT_TRUE(screen->exists()) << "Enter passed the second form";

    Press(screen, IDCANCEL);
    ExpectCleanExit(program);
    EXPECT_EQ(robot::ReadUseKob(), std::nullopt);
    // IsBL is the call that follows the power check, so a count of zero shows that the run did not
    // get beyond it.
    EXPECT_EQ(Count(Calls(program), "IsBL"), 0);
}

TEST(PowerCheck, LaterCycleGetsNoPollingOnceAPassWentBeyondThePowerCheck) {
    // The first cycle passes with 1 and the second gets 0, which shows the screen. The third
    // answer, 1, would enable OK if a poll asked for it, so a disabled button and a count of 2
    // both show that no poll ran.
    Program program(Options("", "CheckAC = 1 0 1", "STRESSTEST 2"));
    Press(program.waitScreen("messagebox"), IDOK);
    auto screen = program.waitScreen("105");
    ASSERT_TRUE(screen);
    ASSERT_TRUE(screen->settle());
    EXPECT_FALSE(screen->controlEnabled(IDOK));
    EXPECT_EQ(Count(Calls(program), "CheckAC"), 2) << "the poller polled in a later cycle";
    Press(screen, IDCANCEL);
    ExpectCleanExit(program);
    // Counted again after the exit, which also catches a poll that started between the first count
    // and the end.
    EXPECT_EQ(Count(Calls(program), "CheckAC"), 2);
    EXPECT_EQ(robot::ReadUseKob(), std::nullopt);
}

TEST(PowerCheck, OtherResultsShowNoScreen) {
    // Neither the good answer 1 nor the values 3 and -1 may bring up the power check; the tests
    // above get it with 0 and 2.
    for (const char* result : {"1", "3", "-1"}) {
        SCOPED_TRACE(result);
        Program program(Options(result, std::string("CheckAC = ") + result, "SilentMode"));
        std::vector<std::string> seen;
        ASSERT_TRUE(path::WaitScreenNoting(program, "133", seen));
        EXPECT_EQ(std::count(seen.begin(), seen.end(), "105"), 0);
        FinishRun(program);
        // Exactly one call means that the driver asked once and no polling followed.
        EXPECT_EQ(Count(Calls(program), "CheckAC"), 1);
    }
}

// One write with the progress values it reports. The timeline ends in a hold, which keeps the
// screen up while it is examined.
struct StageCase {
    const char* write;
    const char* timeline;
    int position;  // bar and percentage once the timeline reached its hold
    const char* name;
};

TEST(ProgressScreens, ShowEachStageAndApplyOnlyValuesUpTo100) {
    const TextTable texts = path::LoadTexts();
    // In the radio row 40 is applied and 101, -3 and 4294967295 are ignored, so the bar stays at
    // 40. The extended row goes from 55 back to 0, so a smaller value is accepted. The CE row ends
    // on 100, the highest value that is applied.
    const StageCase cases[] = {
        {"UpdateRadio", "40 101 -3 4294967295 hold", 40, "radio"},
        {"UpdateExtended", "55 0 hold", 0, "extended"},
        {"UpdateCE", "1 100 hold", 100, "operating-system"},
    };
    std::string scenario;
    for (const StageCase& c : cases) scenario += std::string("progress.") + c.write + " = " + c.timeline + "\n";
    Program program(Options("", scenario, "SilentMode"));

    // In the same order as the cases, because the loop picks the caption by a running row number.
    const std::string captions[] = {SLOT(texts, radioStageCaption), SLOT(texts, extendedStageCaption),
                                    SLOT(texts, ceStageCaption)};
    int row = 0;
    for (const StageCase& c : cases) {
        SCOPED_TRACE(c.write);
        // The write is now waiting at its hold, after its last value, so the position read below
        // can no longer move.
        ASSERT_TRUE(program.waitBegun(c.write)) << c.write << " never reached its hold";
        auto screen = program.waitScreen("102");
        ASSERT_TRUE(screen);
        ASSERT_TRUE(screen->settle());
        EXPECT_EQ(screen->text(IDC_PROGRESS_CAPTION), captions[row++]);
        EXPECT_EQ(screen->text(IDC_PROGRESS_BODY), SLOT(texts, stageBody));
        EXPECT_EQ(screen->text(IDC_PROGRESS_NOTE), SLOT(texts, stageNote));
        EXPECT_EQ(screen->progressPos(IDC_PROGRESS_BAR), c.position);
        EXPECT_EQ(screen->progressRange(IDC_PROGRESS_BAR), std::make_pair(0, 100));
        EXPECT_EQ(screen->text(IDC_PROGRESS_PERCENTAGE), std::to_string(c.position));
        EXPECT_EQ(screen->title(), "") << "the progress screen sets no title";
        EXPECT_EQ(GetWindowLongA(screen->handle(), GWL_STYLE) & WS_CAPTION, 0)
            << "the progress screen has no title bar";
        // No wait indicator left behind by a close that came too early.
        for (const Window& other : program.screens()) EXPECT_NE(other.screen(), "122");
        path::Snapshot(program, *screen, std::string("progress-") + c.name);

        // The release, the end line in the journal and the vanished window are checked in this
        // order, which ties the closing of the screen to the return of the write.
        program.release(c.write);
        ASSERT_TRUE(program.waitJournal(std::string("end\t") + c.write));
        EXPECT_TRUE(program.waitGone(*screen)) << "the screen stayed after the write returned";
    }
    FinishRun(program);
}

// Follows one run over three titles: the welcome screen carries the version suffix, while the
// confirmation and finish screens must show the bare title text. The comparisons are exact, so a
// suffix left on a later screen fails.
TEST(Titles, WelcomeShowsTheVersionSuffixAndTheReloadRemovesIt) {
    const TextTable texts = path::LoadTexts();
    Program program(Options("", ""));
    auto welcome = program.waitScreen("103");
    ASSERT_TRUE(welcome);
    EXPECT_EQ(welcome->title(), SLOT(texts, titleText) + path::TitleSuffix("HX4700"));
    EXPECT_EQ(welcome->text(IDC_WELCOME_HEADING), SLOT(texts, welcomeHeading));
    // The subheading has no identifier of its own and is read through -1, the id given to static
    // controls that code does not address.
    EXPECT_EQ(welcome->text(-1), SLOT(texts, welcomeSubheading));
    EXPECT_EQ(welcome->text(IDC_WELCOME_BODY), SLOT(texts, welcomeBody));
    EXPECT_EQ(welcome->text(IDC_WELCOME_NOTE), SLOT(texts, welcomeNote));
    EXPECT_EQ(welcome->text(IDC_WELCOME_README), SLOT(texts, readmeButtonText));
    EXPECT_EQ(welcome->text(IDOK), SLOT(texts, proceedButtonText));
    EXPECT_EQ(welcome->text(IDCANCEL), SLOT(texts, cancelButtonText));
    EXPECT_TRUE(welcome->controlEnabled(IDOK));
    path::Snapshot(program, *welcome, "welcome");
    Press(welcome, IDOK);

    auto confirmation = program.waitScreen("124");
    ASSERT_TRUE(confirmation);
    EXPECT_EQ(confirmation->title(), SLOT(texts, titleText));
    path::Snapshot(program, *confirmation, "confirmation");
    Press(confirmation, IDOK);

    auto finish = program.waitScreen("133");
    ASSERT_TRUE(finish);
    EXPECT_EQ(finish->title(), SLOT(texts, titleText));
    EXPECT_EQ(finish->text(IDC_FINISH_HEADING), SLOT(texts, finishHeading));
    EXPECT_EQ(finish->text(IDC_FINISH_BODY), SLOT(texts, finishBody));
    EXPECT_EQ(finish->text(IDC_FINISH_NOTE), SLOT(texts, finishNote));
    EXPECT_EQ(finish->text(IDC_FINISH_FOOTER), SLOT(texts, finishFooter));
    EXPECT_EQ(finish->text(IDOK), SLOT(texts, finishButtonText));
    path::Snapshot(program, *finish, "finish");
    // Escape ends the finish screen like its button.
    finish->key(VK_ESCAPE);
    ExpectCleanExit(program);
    EXPECT_EQ(robot::ReadUseKob(), 1u);
}

// One configuration file and the platform text that the welcome title must end with because of it.
struct PlatformCase {
    const char* name;
    const char* configuration;  // null: no KOB.conf
    std::string platform;
};

// The libraries that each bare run puts beside the executable. The executable is left out because
// the tests choose the name it is copied under.
const path::FileList kLibraries = {{"KOB.dll", "KOB.dll"}, {"UI.dll", "UI.dll"}, {"rapi.dll", "rapi.dll"}};

TEST(Titles, PlatformComesFromTheConfigurationFile) {
    const TextTable texts = path::LoadTexts();
    // Six characters are taken after the key and its equals sign. "HX4700" fills them exactly,
    // while "HX47" is followed by the line break, so both of its characters end up in the title.
    // The key may stand on a later line, but without its brackets, or without a file, the platform
    // is "0".
    const PlatformCase cases[] = {
        {"six", "[PLATFORM]=HX4700\r\n", "HX4700"},
        {"four", "[PLATFORM]=HX47\r\n", "HX47\r\n"},
        {"later", "; device\r\n[PLATFORM]=AB12CD", "AB12CD"},
        {"nokey", "PLATFORM=HX4700\r\n", "0"},
        {"missing", nullptr, "0"},
    };
    for (const PlatformCase& c : cases) {
        SCOPED_TRACE(c.name);
        path::FileList copied = kLibraries;
        copied.push_back({"Flashmend.exe", "Flashmend.exe"});
        path::FileList written;
        if (c.configuration) written.push_back({"KOB.conf", c.configuration});
        path::BareRun run(TestName() + "-" + c.name, copied, written, "Flashmend.exe");
        auto welcome = run.waitScreen("103");
        ASSERT_TRUE(welcome);
        EXPECT_EQ(welcome->title(), SLOT(texts, titleText) + path::TitleSuffix(c.platform));
        // The title is already complete on the first screen, so the run ends here without starting
        // an update.
        Press(welcome, IDCANCEL);
        ASSERT_TRUE(run.waitExit());
        EXPECT_EQ(run.exitCode(), 0u);
    }
}

// Windows finds the file under either spelling, so the process starts; the program itself insists
// on the exact name. It must report the error, end with code 0 and make no driver call.
TEST(Titles, ExecutableNamedInAnotherLetterCaseIsNotFound) {
    path::FileList copied = kLibraries;
    copied.push_back({"Flashmend.exe", "flashmend.exe"});
    path::BareRun run(TestName(), copied, {{"KOB.conf", "[PLATFORM]=HX4700\r\n"}}, "flashmend.exe");
    auto box = run.waitScreen("messagebox");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->title(), "Error");
    EXPECT_EQ(box->text(-1), "Error: Can't find Flashmend.exe");
    Press(box, IDOK);
    ASSERT_TRUE(run.waitExit()) << "the program went on after the error";
    EXPECT_EQ(run.exitCode(), 0u);
    // If the run wrote no journal, the stream does not open and the loop reads nothing, which also
    // counts as no calls.
    std::ifstream journal(run.workDir() + "\\kob_journal.log");
    std::string line;
    while (std::getline(journal, line)) EXPECT_EQ(line.find("\tbegin\t"), std::string::npos) << line;
}

TEST(Confirmation, ShowsLabelBlankAndInfoTextBoundedByTheirFields) {
    // A pointer to member lets one loop read all six labels from whichever table was loaded.
    struct Line {
        int control;
        char (TextTable::*label)[64];
    };
    const Line lines[] = {
        {IDC_CONFIRM_LINE1, &TextTable::confirmLabel1}, {IDC_CONFIRM_LINE2, &TextTable::confirmLabel2},
        {IDC_CONFIRM_LINE3, &TextTable::confirmLabel3}, {IDC_CONFIRM_LINE4, &TextTable::confirmLabel4},
        {IDC_CONFIRM_LINE5, &TextTable::confirmLabel5}, {IDC_CONFIRM_LINE6, &TextTable::confirmLabel6}};
    // The second pass fills every text to its limit, to show that a label or info text ends at its
    // own field and does not run into the next.
    for (bool boundary : {false, true}) {
        SCOPED_TRACE(boundary ? "every field full" : "ordinary texts");
        const TextTable texts = path::LoadTexts(boundary);
        std::string scenario;
        std::string infos[6];
        for (int i = 0; i < 6; ++i) {
            const std::string pattern = "I" + std::to_string(i + 1) + "xyz";
            if (boundary) {
                scenario += "infoText" + std::to_string(i + 1) + ".fill = " + pattern + "\n";
                // Repeats the five-character pattern up to 31 characters: six whole rounds and
                // then a single "I".
                for (size_t k = 0; k < 31; ++k) infos[i] += pattern[k % pattern.size()];
            } else {
                scenario += "infoText" + std::to_string(i + 1) + " = " + pattern + "\n";
                infos[i] = pattern;
            }
        }
        LaunchOptions options = Options(boundary ? "-full" : "", scenario);
        // Makes the program load the same full texts that LoadTexts(true) gave the test; without
        // it the two sides would compare different tables.
        if (boundary) options.env.push_back({"UI_TEXTS", "boundary"});
        Program program(options);
        Press(program.waitScreen("103"), IDOK);
        auto screen = program.waitScreen("124");
        ASSERT_TRUE(screen);
        for (int i = 0; i < 6; ++i) {
            const Line& line = lines[i];
            // Reads at most 63 of the 64 bytes, leaving room for a terminator, so a full label
            // counts as 63 characters.
            std::string label = path::Slot(texts.*line.label, 63);
            EXPECT_EQ(screen->text(line.control), label + " " + infos[i]);
            if (boundary) {
                // 63 characters of label, one blank and 31 of info text make 95.
                EXPECT_EQ(screen->text(line.control).size(), 95u);
            }
        }
        EXPECT_EQ(screen->text(IDC_CONFIRM_HEADING1), SLOT(texts, confirmHeading1));
        EXPECT_EQ(screen->text(IDC_CONFIRM_HEADING2), SLOT(texts, confirmHeading2));
        EXPECT_EQ(screen->text(IDC_CONFIRM_NOTE), SLOT(texts, confirmNote));
        EXPECT_EQ(screen->text(IDOK), SLOT(texts, confirmButtonText));
        EXPECT_EQ(screen->text(IDCANCEL), SLOT(texts, cancelButtonText));
        // A title shows at most the 99 characters a terminated slot holds.
        EXPECT_EQ(screen->title(), path::Slot(texts.titleText, sizeof texts.titleText - 1));
        path::Snapshot(program, *screen, boundary ? "confirmation-full" : "confirmation");
        Press(screen, IDCANCEL);
        ExpectCleanExit(program);
    }
}

TEST(WaitIndicator, ShowsDuringLongCallsAndEnterOrEscapeCloseItUntilTheNextShowing) {
    const TextTable texts = path::LoadTexts();
    // The two holds keep Initialization and the first CheckAC from returning, so the indicator can
    // be examined and closed while each call is still running.
    Program program(Options("", "UpdateWhatImage = 1\nhold.Initialization = 1\nhold.CheckAC = 1"));
    Press(program.waitScreen("103"), IDOK);

    ASSERT_TRUE(program.waitBegun("Initialization"));
    auto indicator = program.waitScreen("122");
    ASSERT_TRUE(indicator) << "no wait indicator during Initialization";
    EXPECT_EQ(indicator->text(IDC_WAIT_LINE1), SLOT(texts, waitLine1));
    EXPECT_EQ(indicator->text(IDC_WAIT_LINE2), SLOT(texts, waitLine2));
    EXPECT_EQ(indicator->title(), "");
    EXPECT_EQ(GetWindowLongA(indicator->handle(), GWL_STYLE) & WS_CAPTION, 0) << "the wait indicator has no title bar";
    path::Snapshot(program, *indicator, "wait-indicator");
    indicator->key(VK_ESCAPE);
    // Initialization is still held here, so only the key can have closed the window. The release
    // has to come after this check.
    ASSERT_TRUE(program.waitGone(*indicator)) << "Escape did not close the indicator";
    program.release("Initialization");

    // The close before the confirmation clears the ended indicator's handle,
    // so the next showing appears again.
    Press(program.waitScreen("124"), IDOK);
    ASSERT_TRUE(program.waitBegun("CheckAC"));
    auto again = program.waitScreen("122");
    ASSERT_TRUE(again) << "no wait indicator after the confirmation";
    // A different handle shows that this is a new window and not the first one made visible again.
    EXPECT_NE(again->handle(), indicator->handle());
    // Counts the indicators on screen, since finding one would not reveal a second beside it.
    int indicators = 0;
    for (const Window& window : program.screens()) indicators += window.screen() == "122" ? 1 : 0;
    EXPECT_EQ(indicators, 1);
    again->key(VK_RETURN);
    // CheckAC is still held, so this closing too is due to the key and not to the call's return.
    ASSERT_TRUE(program.waitGone(*again)) << "Enter did not close the indicator";
    program.release("CheckAC");

    FinishRun(program);
}

}  // namespace
