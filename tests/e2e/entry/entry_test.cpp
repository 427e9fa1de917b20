// The program's entry seen from outside: the stress message box, the
// outcome value cleared at start, one copy at a time, the remote API cycled
// at exit, and exit code 0 whatever happened.
#include <gtest/gtest.h>

#include "e2e_support.h"
#include "robot.h"

namespace {

using robot::LaunchOptions;
using robot::Program;

using e2e::TestName;

LaunchOptions Options(const std::string& suffix = "", const std::string& args = "") {
    LaunchOptions options;
    options.name = TestName() + suffix;
    options.args = args;
    return options;
}

// Calls the device simulator journaled as begun, of one operation or of all.
int DeviceCalls(const Program& program, const std::string& operation = "") {
    int calls = 0;
    for (const auto& line : program.journalLines()) {
        if (line.size() > 2 && line[1] == "begin" && (operation.empty() || line[2] == operation)) ++calls;
    }
    return calls;
}

// Ends an interactive run that shows the welcome screen by its cancel button.
void CancelAtWelcome(Program& program) {
    auto welcome = program.waitScreen("103");
    ASSERT_TRUE(welcome) << "no welcome screen";
    ASSERT_TRUE(welcome->press(IDCANCEL));
    ASSERT_TRUE(program.waitExit()) << "still running after the welcome screen was cancelled";
    EXPECT_EQ(program.exitCode(), 0u);
}

TEST(Entry, OutcomeLeftFromAnEarlierRunIsGoneOnceTheProgramHasStarted) {
    for (DWORD earlier : {0u, 1u}) {
        SCOPED_TRACE(earlier);
        robot::WriteUseKob(earlier);
        ASSERT_EQ(robot::ReadUseKob(), earlier);
        Program program(Options(std::to_string(earlier)));
        ASSERT_TRUE(program.waitScreen("103"));
        EXPECT_EQ(robot::ReadUseKob(), std::nullopt);
        CancelAtWelcome(program);
        EXPECT_EQ(robot::ReadUseKob(), std::nullopt) << "a cancelled run leaves no outcome";
    }
}

TEST(Entry, SecondCopyEndsWithExitCodeZeroAndShowsNoScreen) {
    Program first(Options("-first"));
    auto welcome = first.waitScreen("103");
    ASSERT_TRUE(welcome) << "the first copy shows no welcome screen";

    // The second copy still clears the outcome before it gives way.
    robot::WriteUseKob(1);
    Program second(Options("-second"));
    std::vector<std::string> shown;
    ASSERT_TRUE(robot::WaitUntil([&] {
        for (const robot::Window& window : second.windows())
            shown.push_back(window.className() + " \"" + window.title() + "\"");
        return !second.running();
    })) << "the second copy keeps running";
    EXPECT_EQ(second.exitCode(), 0u);
    EXPECT_TRUE(shown.empty()) << "the second copy showed " << shown.front();
    EXPECT_EQ(robot::ReadUseKob(), std::nullopt);
    EXPECT_EQ(DeviceCalls(second), 0) << "the second copy called the device:\n" << second.journal();

    // The first copy is undisturbed: still on its welcome screen, and only there.
    EXPECT_TRUE(welcome->visible());
    EXPECT_EQ(first.screens().size(), 1u);
    CancelAtWelcome(first);
}

struct StressCase {
    const char* args;
    int cycles;
    const char* message;
};

// A stress run starts with the count in a message box, then runs its cycles
// unattended to the finish screen.
TEST(Entry, StressTestAnnouncesItsCountThenRunsThatManyCycles) {
    const StressCase cases[] = {
        {"STRESSTEST 3", 3, "Ready stress test 3 time."},
        {"stresstest 1", 1, "Ready stress test 1 time."},
    };
    int row = 0;
    for (const StressCase& c : cases) {
        SCOPED_TRACE(c.args);
        Program program(Options(std::to_string(row++), c.args));
        auto box = program.waitScreen("messagebox");
        ASSERT_TRUE(box) << "no message box";
        EXPECT_EQ(box->title(), "Info");
        EXPECT_EQ(box->text(-1), c.message);
        EXPECT_EQ(DeviceCalls(program), 0) << "the device was called before the box was dismissed";
        ASSERT_TRUE(box->press(IDOK));

        auto finish = program.waitScreen("133", robot::Ms(60000));
        ASSERT_TRUE(finish) << "no finish screen after the cycles";
        EXPECT_EQ(DeviceCalls(program, "Initialization"), c.cycles);
        ASSERT_TRUE(finish->press(IDOK));
        ASSERT_TRUE(program.waitExit());
        EXPECT_EQ(program.exitCode(), 0u);
        EXPECT_EQ(robot::ReadUseKob(), 1u);
    }
}

struct RapiCase {
    const char* initResult;  // RAPI_INIT_RESULT; "" for the default (success)
    bool uninitExpected;
};

TEST(Entry, RemoteApiIsCycledAtExit) {
    const RapiCase cases[] = {{"", true}, {"0x8007001F", false}};
    int row = 0;
    for (const RapiCase& c : cases) {
        SCOPED_TRACE(c.initResult);
        LaunchOptions options = Options(std::to_string(row++));
        if (*c.initResult) options.env.push_back({"RAPI_INIT_RESULT", c.initResult});
        Program program(options);
        ASSERT_TRUE(program.waitScreen("103"));
        EXPECT_FALSE(program.fileExists("rapi_journal.log")) << "the remote API was called before the end";
        CancelAtWelcome(program);
        std::string journal = program.file("rapi_journal.log");
        EXPECT_NE(journal.find("CeRapiInitEx"), std::string::npos) << journal;
        EXPECT_EQ(journal.find("CeRapiUninit") != std::string::npos, c.uninitExpected) << journal;
    }
}

}  // namespace
