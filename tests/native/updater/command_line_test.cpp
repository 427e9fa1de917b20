/*
 * Checks how ReadCommandLine turns an argument text into flags, by a table of texts with the flags
 * expected and the text as the call leaves it. The call upper-cases its buffer in place and
 * returns the default error text as a pointer into it, so a test needs a writable, terminated copy
 * that outlives its use of the flags. Null and very long texts have tests of their own, as does
 * the wording and cutting of the stress message.
 */
#include "updater/core/plain/command_line.h"

#include <gtest/gtest.h>

#include "code_pages.h"

#include <string>
#include <vector>

namespace {

struct Case {
    const char* arguments;
    int32_t silentMode;
    int32_t defaultErrorRequested;
    const char* defaultErrorText;  // null: not requested
    int32_t stressTest;
    int32_t stressCount;
    const char* upperCased;
};

// SilentMode must be the whole text, in any letter case; even a trailing blank turns it off.
// DefaultError may stand anywhere, but all in small letters it does not count. STRESSTEST alone
// ends at index 10, before the count's place at index 11, and must give 0.
const Case kCases[] = {
    {"", 0, 0, nullptr, 0, 0, ""},
    {"SilentMode", 1, 0, nullptr, 0, 0, "SILENTMODE"},
    {"sIlEnTmOdE", 1, 0, nullptr, 0, 0, "SILENTMODE"},
    {"SilentMode ", 0, 0, nullptr, 0, 0, "SILENTMODE "},
    {"SilentModeX", 0, 0, nullptr, 0, 0, "SILENTMODEX"},
    // The count is read from index 11 of the whole text, here the keyword.
    {"SilentMode STRESSTEST 3", 0, 0, nullptr, 1, 0, "SILENTMODE STRESSTEST 3"},
    {"defaulterror oops", 0, 0, nullptr, 0, 0, "DEFAULTERROR OOPS"},
    {"DefaultError oops", 0, 1, " OOPS", 0, 0, "DEFAULTERROR OOPS"},
    {"xxDefaultError", 0, 1, "", 0, 0, "XXDEFAULTERROR"},
    {"stresstest 3", 0, 0, nullptr, 1, 3, "STRESSTEST 3"},
    {"STRESSTEST 3", 0, 0, nullptr, 1, 3, "STRESSTEST 3"},
    {"STRESSTEST ", 0, 0, nullptr, 1, 0, "STRESSTEST "},
    {"STRESSTEST", 0, 0, nullptr, 1, 0, "STRESSTEST"},
    {"STRESSTEST 0", 0, 0, nullptr, 1, 0, "STRESSTEST 0"},
    {"STRESSTEST -2", 0, 0, nullptr, 1, -2, "STRESSTEST -2"},
    {"STRESSTEST    +42x", 0, 0, nullptr, 1, 42, "STRESSTEST    +42X"},
    {"STRESSTEST abc", 0, 0, nullptr, 1, 0, "STRESSTEST ABC"},
    // Seven characters count; the rest of a longer number is cut.
    {"STRESSTEST 123456789", 0, 0, nullptr, 1, 1234567, "STRESSTEST 123456789"},
    {"STRESSTEST 500", 0, 0, nullptr, 1, 500, "STRESSTEST 500"},
    {"DefaultError STRESSTEST", 0, 1, " STRESSTEST", 1, 0, "DEFAULTERROR STRESSTEST"},
};

TEST(ReadCommandLine, ReadsEachCase) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string("arguments: \"") + c.arguments + "\"");
        // The extra 1 takes in the terminator, so the vector is exactly the text and its end.
        std::vector<char> text(c.arguments, c.arguments + std::char_traits<char>::length(c.arguments) + 1);
        const CommandLineFlags flags = ReadCommandLine(text.data(), SingleByte());
        EXPECT_EQ(flags.silentMode, c.silentMode);
        EXPECT_EQ(flags.defaultErrorRequested, c.defaultErrorRequested);
        if (c.defaultErrorText == nullptr) {
            EXPECT_EQ(flags.defaultErrorText, nullptr);
        } else {
            ASSERT_NE(flags.defaultErrorText, nullptr);
            EXPECT_STREQ(flags.defaultErrorText, c.defaultErrorText);
            EXPECT_GE(flags.defaultErrorText, text.data());
            // Strictly less still holds for an empty error text, which points at the terminator,
            // the vector's last element.
            EXPECT_LT(flags.defaultErrorText, text.data() + text.size());
        }
        EXPECT_EQ(flags.stressTest, c.stressTest);
        EXPECT_EQ(flags.stressCount, c.stressCount);
        EXPECT_STREQ(text.data(), c.upperCased);
    }
}

TEST(ReadCommandLine, NullTextSetsNothing) {
    const CommandLineFlags flags = ReadCommandLine(nullptr, SingleByte());
    EXPECT_EQ(flags.silentMode + flags.defaultErrorRequested + flags.stressTest + flags.stressCount, 0);
}

TEST(ReadCommandLine, VeryLongTextIsReadWithoutOverrun) {
    std::string arguments = "STRESSTEST 7" + std::string(100000, '9');
    std::vector<char> text(arguments.begin(), arguments.end());
    text.push_back('\0');
    const CommandLineFlags flags = ReadCommandLine(text.data(), SingleByte());
    // Seven characters are read from index 11: the 7 and six nines.
    EXPECT_EQ(flags.stressCount, 7999999);
}

TEST(FormatStressMessage, FormatsAndCuts) {
    char message[64];
    FormatStressMessage(3, message, sizeof message);
    EXPECT_STREQ(message, "Ready stress test 3 time.");
    char tiny[6];
    // Six bytes hold five characters and the terminator.
    FormatStressMessage(3, tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "Ready");
}

}  // namespace
