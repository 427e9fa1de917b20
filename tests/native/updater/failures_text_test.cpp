// Texts the failure side builds into fixed slots: the error title suffix and
// the default-error heading stay inside their 100 bytes, whatever they are
// given, and fields without a terminator are read within their width.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "code_pages.h"
#include "updater/core/plain/bounded_text.h"
#include "updater/failures/plain/error_text.h"

namespace {

// A 100-byte slot between two guards, as the slots sit in the text table.
struct GuardedSlot {
    char before[8];
    char slot[100];
    char after[8];
    GuardedSlot() {
        std::memset(before, 'G', sizeof before);
        std::memset(slot, 0, sizeof slot);
        std::memset(after, 'G', sizeof after);
    }
    bool GuardsIntact() const { return std::string(before, 8) == "GGGGGGGG" && std::string(after, 8) == "GGGGGGGG"; }
    std::string Text() const { return std::string(FieldText(slot)); }
};

TEST(ErrorTitleSuffix, AppendsCodeAndCbTextWithinTheSlot) {
    const std::string ninetyNine(99, 'T');
    struct Case {
        const char* what;
        std::string title;
        bool fillUnterminated;  // the slot arrives full to its last byte
        int32_t code;
        std::string cbText;
        std::string expected;
    } cases[] = {
        {"plain", "Update", false, 1025, "ABC", "Update EC:1025 CB:ABC"},
        {"code 0", "Update", false, 0, "ABC", "Update EC:0 CB:ABC"},
        {"negative", "Update", false, -5, "X", "Update EC:-5 CB:X"},
        {"smallest", "U", false, INT32_MIN, "X", "U EC:-2147483648 CB:X"},
        {"empty cbText", "Update", false, 519, "", "Update EC:519 CB:"},
        {"empty title", "", false, 7, "C", " EC:7 CB:C"},
        {"title cut to keep the suffix", ninetyNine, false, 513, "CB1", std::string(99 - 14, 'T') + " EC:513 CB:CB1"},
        {"unterminated title", std::string(100, 'T'), true, 769, "", std::string(99 - 11, 'T') + " EC:769 CB:"},
        {"full 32-character cbText", "Update", false, 1, std::string(32, 'c'),
         "Update EC:1 CB:" + std::string(32, 'c')},
    };
    for (const Case& c : cases) {
        GuardedSlot s;
        if (c.fillUnterminated) {
            std::memcpy(s.slot, c.title.data(), sizeof s.slot);
        } else {
            std::memcpy(s.slot, c.title.data(), c.title.size());
        }
        AppendErrorTitleSuffix(s.slot, c.code, c.cbText, SingleByte());
        EXPECT_EQ(s.Text(), c.expected) << c.what;
        EXPECT_LE(s.Text().size(), 99u) << c.what;
        EXPECT_EQ(s.slot[s.Text().size()], '\0') << c.what;
        EXPECT_TRUE(s.GuardsIntact()) << c.what;
    }
}

TEST(ErrorTitleSuffix, SecondSuffixOnALongTitleStillEndsWithTheLatestCode) {
    // The recovery appends to a title that may already carry a code.
    GuardedSlot s;
    std::string title = "Update -  R:1.4.0.0  D:2.0.0.0  U:3.0.0.0  P:PLATFORM-WITH-A-LONG-NAME";
    std::memcpy(s.slot, title.data(), title.size());
    AppendErrorTitleSuffix(s.slot, 1026, std::string(31, 'b'), SingleByte());
    AppendErrorTitleSuffix(s.slot, 769, std::string(31, 'b'), SingleByte());
    EXPECT_EQ(s.Text().size(), 99u);
    EXPECT_TRUE(s.Text().ends_with(" EC:769 CB:" + std::string(31, 'b')));
    EXPECT_TRUE(s.Text().starts_with("Update -"));
    EXPECT_TRUE(s.GuardsIntact());
}

TEST(FieldText, StopsAtTheTerminatorOrTheFieldsEnd) {
    char terminated[8] = {'a', 'b', 0, 'z', 'z', 'z', 'z', 'z'};
    char full[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    char empty[8] = {};
    EXPECT_EQ(FieldText(terminated), "ab");
    EXPECT_EQ(FieldText(full), "abcdefgh");
    EXPECT_EQ(FieldText(empty), "");
}

TEST(DefaultErrorHeading, SlotTextDashAndCommandLineTextCutAtTheBuffersEnd) {
    struct Case {
        const char* what;
        std::string slot;  // the 32-byte slot's bytes; 32 of them means unterminated
        std::string commandLine;
        std::string expected;
    } cases[] = {
        {"example", "Update stopped", " DISK FULL", "Update stopped - DISK FULL"},
        {"no text after the keyword", "Update stopped", "", "Update stopped -"},
        {"no space is put in", "Stop", "OOPS", "Stop -OOPS"},
        {"unterminated slot", std::string(32, 'H'), " X", std::string(32, 'H') + " - X"},
        {"long command line", "Stop", " " + std::string(300, 'Q'), "Stop - " + std::string(99 - 7, 'Q')},
        {"both at their longest", std::string(32, 'H'), std::string(300, 'Q'),
         std::string(32, 'H') + " -" + std::string(99 - 34, 'Q')},
    };
    for (const Case& c : cases) {
        char slot[32] = {};
        std::memcpy(slot, c.slot.data(), c.slot.size());
        GuardedSlot heading;
        std::memset(heading.slot, 'x', sizeof heading.slot);  // stale text from an earlier screen
        BuildDefaultErrorHeading(heading.slot, sizeof heading.slot, FieldText(slot), c.commandLine, SingleByte());
        EXPECT_EQ(heading.Text(), c.expected) << c.what;
        EXPECT_TRUE(heading.GuardsIntact()) << c.what;
    }
}

// The same cases in bytes above 127, as a German, Russian or other
// single-byte system has them: every result is byte for byte what the
// ASCII cases give, whatever code page 932 would make of those bytes.
TEST(ErrorTitleSuffix, SingleByteCodePageCutsHighBytesByteForByte) {
    const std::string accented(99, '\xE9');  // e acute in 1252, a lead byte in 932
    GuardedSlot s;
    std::memcpy(s.slot, accented.data(), accented.size());
    AppendErrorTitleSuffix(s.slot, 513, "CB1", SingleByte());
    EXPECT_EQ(s.Text(), std::string(99 - 14, '\xE9') + " EC:513 CB:CB1");

    GuardedSlot full;
    std::memset(full.slot, '\xE0', sizeof full.slot);  // cyrillic a in 1251, unterminated
    AppendErrorTitleSuffix(full.slot, 769, "\xC0\xC1", SingleByte());
    EXPECT_EQ(full.Text(), std::string(99 - 13, '\xE0') + " EC:769 CB:\xC0\xC1");
    EXPECT_TRUE(s.GuardsIntact() && full.GuardsIntact());
}

TEST(ErrorTitleSuffix, Cp932TitleIsCutOnACharacterBoundary) {
    using namespace cp932;
    struct Case {
        const char* what;
        std::string title;
        bool fillUnterminated;
        int32_t code;
        std::string cbText;
        std::string expected;
    } cases[] = {
        // 49 double-byte characters; the suffix leaves 81 bytes, an odd number.
        {"98-byte title, error 1025", Repeat(U, 49), false, 1025, "CB2417", Repeat(U, 40) + " EC:1025 CB:CB2417"},
        {"room for whole characters", Repeat(U, 49), false, 1025, "CB241", Repeat(U, 41) + " EC:1025 CB:CB241"},
        {"trail bytes that read as backslashes", "AB" + Repeat(SO, 30) + Repeat(HYO, 18), false, 512, "X",
         "AB" + Repeat(SO, 30) + Repeat(HYO, 12) + " EC:512 CB:X"},
        {"unterminated slot", Repeat(NI, 50), true, 769, "", Repeat(NI, 44) + " EC:769 CB:"},
        {"title ending in a lone lead byte", "Update\x83", false, 7, "C", "Update EC:7 CB:C"},
        {"cbText ending in a lone lead byte", "Update", false, 7, "AB\x83", "Update EC:7 CB:AB"},
        // ... which takes no room from the title.
        {"cbText ending in a lone lead byte after a long title", Repeat(U, 49), false, 1025, "CB241\x83",
         Repeat(U, 41) + " EC:1025 CB:CB241"},
        {"cbText of double-byte characters", "Update", false, 7, Repeat(HON, 16), "Update EC:7 CB:" + Repeat(HON, 16)},
    };
    for (const Case& c : cases) {
        GuardedSlot s;
        std::memcpy(s.slot, c.title.data(), c.fillUnterminated ? sizeof s.slot : c.title.size());
        AppendErrorTitleSuffix(s.slot, c.code, c.cbText, Cp932());
        EXPECT_EQ(s.Text(), c.expected) << c.what;
        EXPECT_TRUE(WholeCharacters(s.Text(), Cp932())) << c.what;
        EXPECT_LE(s.Text().size(), 99u) << c.what;
        EXPECT_TRUE(s.GuardsIntact()) << c.what;
    }
    // Without the code page the same 98-byte title leaves a lone lead byte
    // that takes the blank before "EC:" for its trail byte.
    GuardedSlot bytewise;
    const std::string title = Repeat(U, 49);
    std::memcpy(bytewise.slot, title.data(), title.size());
    AppendErrorTitleSuffix(bytewise.slot, 1025, "CB2417", SingleByte());
    EXPECT_EQ(bytewise.Text(), Repeat(U, 40) + "\x83 EC:1025 CB:CB2417");
}

TEST(ErrorTitleSuffix, Utf8TitleKeepsTheSuffixWholeAndNoPartOfACharacter) {
    using namespace utf8;
    const std::string cutGrin(GRIN.substr(0, 3));  // a four-byte character cut after three bytes
    struct Case {
        const char* what;
        std::string title;
        bool fillUnterminated;
        std::string cbText;
        std::string expected;
    } cases[] = {
        // " EC:1025 CB:CB2417" is 18 bytes; the 81 left end inside a character.
        {"four-byte characters, error 1025", "TT" + Repeat(GRIN, 24), false, "CB2417",
         "TT" + Repeat(GRIN, 19) + " EC:1025 CB:CB2417"},
        {"three-byte characters", "T" + Repeat(HAN, 32), false, "CB2417", "T" + Repeat(HAN, 26) + " EC:1025 CB:CB2417"},
        {"two-byte characters", "TT" + Repeat(E_ACUTE, 48), false, "CB2417",
         "TT" + Repeat(E_ACUTE, 39) + " EC:1025 CB:CB2417"},
        {"slot ending in a cut four-byte character", "Update" + cutGrin, false, "CB2417", "Update EC:1025 CB:CB2417"},
        // ... and a cbText ending in one, which takes no room from the title.
        {"cbText ending in a cut four-byte character", "TT" + Repeat(GRIN, 24), false, "CB" + cutGrin,
         "TT" + Repeat(GRIN, 20) + " EC:1025 CB:CB"},
        {"unterminated slot of four-byte characters", Repeat(CLEF, 25), true, "CB2417",
         Repeat(CLEF, 20) + " EC:1025 CB:CB2417"},
    };
    for (const Case& c : cases) {
        GuardedSlot s;
        std::memcpy(s.slot, c.title.data(), c.fillUnterminated ? sizeof s.slot : c.title.size());
        AppendErrorTitleSuffix(s.slot, 1025, c.cbText, Utf8());
        EXPECT_EQ(s.Text(), c.expected) << c.what;
        EXPECT_TRUE(WellFormedUtf8(s.Text())) << c.what;
        EXPECT_TRUE(s.GuardsIntact()) << c.what;
    }
    // Byte by byte, the cut leaves part of a character just before " EC:",
    // which the platform shows as U+FFFD.
    GuardedSlot bytewise;
    const std::string title = "TT" + Repeat(GRIN, 24);
    std::memcpy(bytewise.slot, title.data(), title.size());
    AppendErrorTitleSuffix(bytewise.slot, 1025, "CB2417", SingleByte());
    EXPECT_EQ(bytewise.Text(), "TT" + Repeat(GRIN, 19) + cutGrin + " EC:1025 CB:CB2417");
    EXPECT_FALSE(WellFormedUtf8(bytewise.Text()));
}

TEST(ErrorTitleSuffix, Cp932SuffixLongerThanTheSlotKeepsWholeCharacters) {
    using namespace cp932;
    char small[20 + 4];
    std::memset(small, 0, sizeof small);
    std::memset(small + 20, '#', 4);
    std::memcpy(small, "Title", 5);
    // " EC:1 CB:" is 9 bytes; 10 of the 19 are left, for 5 characters.
    AppendErrorTitleSuffix(small, 20, 1, Repeat(HON, 8), Cp932());
    EXPECT_EQ(std::string(FieldText(small, 20)), " EC:1 CB:" + Repeat(HON, 5));
    EXPECT_EQ(std::string(small + 20, 4), "####");
}

TEST(DefaultErrorHeading, Cp932TextIsCutOnACharacterBoundary) {
    using namespace cp932;
    struct Case {
        const char* what;
        std::string slot;
        std::string commandLine;
        std::string expected;
    } cases[] = {
        {"shown as given", "Update error", " " + std::string(kVideoTransferError),
         "Update error - " + std::string(kVideoTransferError)},
        // 14 + 2 + 1 = 17 bytes before the characters: 82 left, 41 characters.
        {"long text", "Update stopped", " " + Repeat(BI, 60), "Update stopped - " + Repeat(BI, 41)},
        {"odd room", "Update stoppe", " " + Repeat(BI, 60), "Update stoppe - " + Repeat(BI, 41)},
        {"slot ending in a lone lead byte", std::string(31, 'H') + "\x83", " X", std::string(31, 'H') + " - X"},
        {"slot of double-byte characters, unterminated", Repeat(DE, 16), " X", Repeat(DE, 16) + " - X"},
        {"text ending in a lone lead byte", "Stop", " AB\x83", "Stop - AB"},
    };
    for (const Case& c : cases) {
        char slot[32] = {};
        std::memcpy(slot, c.slot.data(), c.slot.size());
        GuardedSlot heading;
        BuildDefaultErrorHeading(heading.slot, sizeof heading.slot, FieldText(slot), c.commandLine, Cp932());
        EXPECT_EQ(heading.Text(), c.expected) << c.what;
        EXPECT_TRUE(WholeCharacters(heading.Text(), Cp932())) << c.what;
        EXPECT_TRUE(heading.GuardsIntact()) << c.what;
    }
}

TEST(CopyText, CutsToTheBufferAndTerminates) {
    GuardedSlot s;
    CopyText(s.slot, sizeof s.slot, std::string(150, 'w'), SingleByte());
    EXPECT_EQ(s.Text(), std::string(99, 'w'));
    CopyText(s.slot, sizeof s.slot, "short", SingleByte());
    EXPECT_EQ(s.Text(), "short");
    EXPECT_TRUE(s.GuardsIntact());
}

}  // namespace
