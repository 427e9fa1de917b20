// The keyboard where the user expects it. Every screen of a run opens with
// the focus on its default button, which is the one Enter presses; the power
// check waits on Close (Enter pressing nothing) until the poller enables OK,
// and then OK takes the focus, unless the user moved it; the recovery start
// screen opens on "Start recovery". Keys are delivered
// as the keyboard delivers them: to the control with the focus, through the
// dialog manager.
#include <gtest/gtest.h>

#include <string>

#include "e2e_support.h"
#include "robot.h"
#include "updater/resources/screen_ids.h"

namespace {

using robot::LaunchOptions;
using robot::Program;
using robot::Window;

using e2e::TestName;

// Low power at first; the poller's first CheckAC waits for the test.
constexpr char kLowPowerThenGood[] =
    "CheckAC = 0 1\n"
    "hold.CheckAC = 2\n"
    "UpdateWhatImage = 1\n";

std::string FocusName(const Window& screen) {
    const int id = screen.focusedControl();
    return id == 0 ? "no control" : "control " + std::to_string(id);
}

// Waits until the screen's focus is on control id.
::testing::AssertionResult FocusComesTo(const Window& screen, int id) {
    if (robot::WaitUntil([&] { return screen.focusedControl() == id; })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "screen " << screen.screen() << ": the focus is on " << FocusName(screen)
                                         << ", not on " << id;
}

struct KeyCase {
    const char* name;
    WORD key;
};

TEST(Keyboard, EveryScreenOfARunOpensOnItsDefaultButtonAndTheKeyPressesIt) {
    for (const KeyCase& key : {KeyCase{"Space", VK_SPACE}, KeyCase{"Enter", VK_RETURN}}) {
        SCOPED_TRACE(key.name);
        LaunchOptions options;
        options.name = TestName() + "-" + key.name;
        options.scenario = kLowPowerThenGood;
        Program program(options);

        // Welcome: Next, not the read-me button before it.
        auto welcome = program.waitScreen("103");
        ASSERT_TRUE(welcome) << program.describe();
        ASSERT_TRUE(FocusComesTo(*welcome, IDOK));
        EXPECT_TRUE(welcome->isDefaultButton(IDOK));
        EXPECT_FALSE(welcome->isDefaultButton(IDC_WELCOME_README));
        EXPECT_FALSE(welcome->isDefaultButton(IDCANCEL));
        welcome->keyToFocus(key.key);

        // Confirmation: Update.
        auto confirmation = program.waitScreen("124");
        ASSERT_TRUE(confirmation) << "the welcome screen's " << key.name << " did not proceed\n" << program.describe();
        ASSERT_TRUE(FocusComesTo(*confirmation, IDOK));
        EXPECT_TRUE(confirmation->isDefaultButton(IDOK));
        confirmation->keyToFocus(key.key);

        // Power check: OK disabled, the focus waits on Close, which is not
        // the default button; Enter presses nothing.
        auto power = program.waitScreen("105");
        ASSERT_TRUE(power) << "the confirmation's " << key.name << " did not proceed\n" << program.describe();
        ASSERT_TRUE(program.waitBegun("CheckAC"));
        ASSERT_TRUE(FocusComesTo(*power, IDCANCEL));
        EXPECT_FALSE(power->controlEnabled(IDOK));
        EXPECT_TRUE(power->isDefaultButton(IDOK));
        EXPECT_FALSE(power->isDefaultButton(IDCANCEL));
        if (key.key == VK_RETURN) power->keyToFocus(VK_RETURN);  // handled before the poll's answer
        program.release("CheckAC");
        // The poll enables OK, and OK takes the focus.
        ASSERT_TRUE(FocusComesTo(*power, IDOK)) << program.describe();
        EXPECT_TRUE(power->exists()) << "Enter on the power check with OK disabled ended it";
        EXPECT_TRUE(power->isDefaultButton(IDOK));
        power->keyToFocus(key.key);

        // Finish: its button.
        auto finish = program.waitScreen("133");
        ASSERT_TRUE(finish) << "the power check's " << key.name << " did not proceed\n" << program.describe();
        ASSERT_TRUE(FocusComesTo(*finish, IDOK));
        EXPECT_TRUE(finish->isDefaultButton(IDOK));
        finish->keyToFocus(key.key);
        ASSERT_TRUE(program.waitExit()) << "the finish screen's " << key.name << " did not end the run";
        EXPECT_EQ(robot::ReadUseKob(), 1u);
    }
}

// The recovery start screen, shown while the device is stuck: the focus on
// "Start recovery", the default button, so Space and Enter both start the
// recovery; the read-me is reached with Tab and stays a key away.
TEST(Keyboard, TheRecoveryStartScreenOpensOnStartRecoveryAndTheKeyStartsIt) {
    for (const KeyCase& key : {KeyCase{"Space", VK_SPACE}, KeyCase{"Enter", VK_RETURN}}) {
        SCOPED_TRACE(key.name);
        LaunchOptions options;
        options.name = TestName() + "-" + key.name;
        options.scenario = "UpdateWhatImage = 1\nUpdateRadio = 5 0\n";
        options.args = "SilentMode";
        Program program(options);

        auto start = program.waitScreen("121");
        ASSERT_TRUE(start) << program.describe();
        ASSERT_TRUE(FocusComesTo(*start, 1239));
        EXPECT_TRUE(start->isDefaultButton(1239));
        EXPECT_FALSE(start->isDefaultButton(1209));
        // Tab reaches the read-me and comes back to Start recovery.
        start->keyToFocus(VK_TAB);
        ASSERT_TRUE(FocusComesTo(*start, 1209));
        start->keyToFocus(VK_TAB);
        ASSERT_TRUE(FocusComesTo(*start, 1239));
        EXPECT_TRUE(start->isDefaultButton(1239));

        start->keyToFocus(key.key);
        auto step = program.waitScreen("303/304");
        ASSERT_TRUE(step) << "the recovery start screen's " << key.name << " did not start the recovery\n"
                          << program.describe();
        EXPECT_FALSE(start->exists());
        EXPECT_EQ(step->text(1240), "Next >") << "not the first step screen";
    }
}

TEST(Keyboard, ThePowerChecksFocusFollowsOkOnlyWhileTheUserHasNotMovedIt) {
    LaunchOptions options;
    options.name = TestName();
    // Six answers, the poller's five held one by one: good, low, good, low, good.
    options.scenario = "CheckAC = 0 1 0 1 0 1\nhold.CheckAC = 2 3 4 5 6\n";
    Program program(options);
    auto welcome = program.waitScreen("103");
    ASSERT_TRUE(welcome);
    ASSERT_TRUE(welcome->press(IDOK));
    auto confirmation = program.waitScreen("124");
    ASSERT_TRUE(confirmation);
    ASSERT_TRUE(confirmation->press(IDOK));
    auto power = program.waitScreen("105");
    ASSERT_TRUE(power) << program.describe();

    auto poll = [&](bool good) {
        EXPECT_TRUE(program.waitBegun("CheckAC"));
        program.release("CheckAC");
        return robot::WaitUntil([&] { return power->controlEnabled(IDOK) == good; });
    };
    ASSERT_TRUE(poll(true));
    EXPECT_TRUE(FocusComesTo(*power, IDOK));
    // A disabled button cannot keep the focus: back to Close, OK stays default.
    ASSERT_TRUE(poll(false));
    EXPECT_TRUE(FocusComesTo(*power, IDCANCEL));
    EXPECT_TRUE(power->isDefaultButton(IDOK));
    ASSERT_TRUE(poll(true));
    EXPECT_TRUE(FocusComesTo(*power, IDOK)) << "the focus, still where the screen put it, did not follow OK";

    // The user moves to Close: from then on the focus stays where he put it.
    power->keyToFocus(VK_TAB);
    ASSERT_TRUE(FocusComesTo(*power, IDCANCEL));
    ASSERT_TRUE(poll(false));
    ASSERT_TRUE(poll(true));
    EXPECT_EQ(power->focusedControl(), IDCANCEL) << "the poller took the focus away from where the user put it";

    ASSERT_TRUE(power->press(IDCANCEL));
    ASSERT_TRUE(program.waitExit());
    EXPECT_EQ(robot::ReadUseKob(), std::nullopt);
}

}  // namespace
