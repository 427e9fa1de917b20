// The remote API stand-in, linked at load time as the updater links it, so
// the __stdcall references resolve to the plain exports.
#include <gtest/gtest.h>
#include <windows.h>

#include "contracts/rapi_library.h"
#include "standin_test_support.h"

using namespace standin_test;

TEST(RapiStandin, ScriptedResultIsReturnedStatedAndJournaled) {
    ScratchDirectory dir;
    EnvironmentVariable journal("RAPI_JOURNAL", dir.File("rapi.log").c_str());
    struct Case {
        const char* setting;  // nullptr: unset
        int32_t expected;
    };
    // The hexadecimal setting does not fit a positive 32-bit result and comes back as the negative
    // number with the same bits. Text that is no number counts as 0.
    const Case cases[] = {
        {nullptr, 0}, {"0", 0}, {"-5", -5}, {"0x80004005", static_cast<int32_t>(0x80004005u)}, {"not a number", 0},
    };
    for (const Case& c : cases) {
        EnvironmentVariable result("RAPI_INIT_RESULT", c.setting);
        // The handle and the result start with values other than the expected ones, so the checks
        // below prove that the call wrote both fields.
        RapiInit init{sizeof(RapiInit), reinterpret_cast<void*>(1), 12345};
        EXPECT_EQ(CeRapiInitEx(&init), c.expected) << (c.setting ? c.setting : "(unset)");
        EXPECT_EQ(init.hrRapiInit, c.expected);
        EXPECT_EQ(init.heRapiInit, nullptr);
    }
    EXPECT_EQ(CeRapiUninit(), 0);

    auto lines = JournalLines(dir.File("rapi.log"));
    // One line for each of the five cases and one for CeRapiUninit, numbered from 1.
    ASSERT_EQ(lines.size(), std::size(cases) + 1);
    for (size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(lines[i].size(), 5u);
        EXPECT_EQ(lines[i][0], std::to_string(i + 1));
        EXPECT_EQ(lines[i][4], std::to_string(GetCurrentThreadId()));
    }
    EXPECT_EQ(lines[0][1], "CeRapiInitEx");
    // Three fields of 4 bytes each, as pointers have 4 bytes in a 32-bit build.
    EXPECT_EQ(lines[0][2], "cbSize=12");
    // The journal states the result in signed decimal, even where the setting was hexadecimal.
    EXPECT_EQ(lines[3][3], std::to_string(static_cast<int32_t>(0x80004005u)));
    EXPECT_EQ(lines.back()[1], "CeRapiUninit");
}

TEST(RapiStandin, JournalDefaultsToTheWorkingDirectory) {
    ScratchDirectory dir;
    // With the variable unset, the journal must appear under its default name in the scratch
    // directory.
    EnvironmentVariable journal("RAPI_JOURNAL", nullptr);
    CeRapiUninit();
    auto lines = JournalLines(dir.File("rapi_journal.log"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0][1], "CeRapiUninit");
}
