/*
 * Checks the pieces of the title text and the names around it: version digits, the platform name
 * read from a file's first bytes, the suffix appended to a title, and the recognition and path of
 * the executable. The suffix takes the version and platform texts as ready strings, so each piece
 * is tested alone. Texts are cut to fixed-size slots, and the code page decides whether a cut may
 * leave half a character. Filler bytes in or after several buffers make a missing terminator or a
 * write past the end visible.
 */
#include "updater/core/plain/title_text.h"
#include "updater/core/plain/bounded_text.h"

#include <gtest/gtest.h>

#include "code_pages.h"

#include <cstring>
#include <string>

namespace {

// The parts are written in decimal without separators, so different versions can give one text:
// 1,11,1,1 and 11,1,1,1 both give 11111. The longest is four times five digits, so the buffer
// needs at least 21 bytes.
TEST(FormatVersionText, WritesPartsBackToBack) {
    struct Case {
        uint16_t parts[4];
        const char* text;
    };
    const Case cases[] = {
        {{1, 2, 30, 4}, "12304"},
        {{1, 11, 1, 1}, "11111"},
        {{11, 1, 1, 1}, "11111"},
        {{0, 0, 0, 0}, "0000"},
        {{65535, 65535, 65535, 65535}, "65535655356553565535"},
    };
    for (const Case& c : cases) {
        char text[kVersionTextSize];
        FormatVersionText(c.parts, text);
        EXPECT_STREQ(text, c.text);
    }
}

// The key is 11 bytes long. After 109 blanks it ends at byte 120, which leaves an empty name;
// after 110 it is cut and counts as missing, which gives 0. After 106 blanks three bytes of the
// name remain. The first key wins, and line ends count among the six bytes; a zero byte or the end
// of the bytes read stops earlier.
TEST(ReadPlatformText, TakesSixBytesAfterTheKey) {
    struct Case {
        std::string file;  // may hold zero bytes
        const char* platform;
    };
    const Case cases[] = {
        {"[PLATFORM]=HX4700", "HX4700"},
        {"[PLATFORM]=HX4700\r\n", "HX4700"},
        {"[PLATFORM]=HX47\r\n", "HX47\r\n"},
        {"[PLATFORM]=HX47\r\nX", "HX47\r\n"},
        {"[PLATFORM]=AB", "AB"},
        {std::string("[PLATFORM]=AB\0CD", 16), "AB"},
        {"[PLATFORM]=", ""},
        {"name=x\n[PLATFORM]=ABCDEFGH\n", "ABCDEF"},
        {"[PLATFORM]=ONE\n[PLATFORM]=TWO\n", "ONE\n[P"},
        {"no key here", "0"},
        {"", "0"},
        // Only the first 120 bytes are read.
        {std::string(110, ' ') + "[PLATFORM]=HX4700", "0"},
        {std::string(109, ' ') + "[PLATFORM]=HX4700", ""},
        {std::string(103, ' ') + "[PLATFORM]=HX4700", "HX4700"},
        {std::string(106, ' ') + "[PLATFORM]=HX4700", "HX4"},
        {std::string(300, 'x'), "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        char platform[kPlatformTextSize];
        std::memset(platform, 'Z', sizeof platform);
        ReadPlatformText(c.file.data(), c.file.size(), platform, SingleByte());
        EXPECT_STREQ(platform, c.platform);
    }
}

TEST(ReadPlatformText, SixthByteNeverCutsACharacterInCodePage932) {
    using namespace cp932;
    // HX470 and a two-byte character make seven bytes, so the sixth is a lone lead byte: code page
    // 932 drops it and keeps five bytes, a single-byte page keeps all six. The last row ends
    // exactly at the reading limit: 104 + 11 + 5 = 120.
    struct Case {
        std::string file;
        std::string cp932;
        std::string singleByte;
    } cases[] = {
        {"[PLATFORM]=" + Repeat(NI, 3), Repeat(NI, 3), Repeat(NI, 3)},
        {"[PLATFORM]=HX470" + std::string(NI), "HX470", "HX470\x93"},
        {"[PLATFORM]=H" + Repeat(SO, 3), "H" + Repeat(SO, 2), "H" + Repeat(SO, 2) + "\x83"},
        {"[PLATFORM]=HX47" + std::string(HALF_KANA) + "\x83", "HX47" + std::string(HALF_KANA),
         "HX47" + std::string(HALF_KANA) + "\x83"},
        // The key at the end of the bytes read: the zeros after them end the name.
        {std::string(104, ' ') + "[PLATFORM]=HX47\x83", "HX47", "HX47\x83"},
    };
    for (const Case& c : cases) {
        char platform[kPlatformTextSize];
        ReadPlatformText(c.file.data(), c.file.size(), platform, Cp932());
        EXPECT_EQ(std::string(platform), c.cp932) << c.file;
        ReadPlatformText(c.file.data(), c.file.size(), platform, SingleByte());
        EXPECT_EQ(std::string(platform), c.singleByte) << c.file;
    }
}

TEST(ReadPlatformText, MissingFileGivesZero) {
    char platform[kPlatformTextSize];
    // No data at all gives the same 0 as a file without the key.
    ReadPlatformText(nullptr, 0, platform, SingleByte());
    EXPECT_STREQ(platform, "0");
}

// A name matches when it holds the own file name, with or without other characters around it, but
// only in the same letter case. The path puts three characters in front: 28 + 3 and a terminator
// make 32 bytes, and a 29th character no longer fits. Matching does not depend on the fit.
TEST(OwnExecutable, MatchesCaseSensitivelyAndBoundsThePath) {
    struct Case {
        const char* name;
        bool matches;
        bool fits;
        const char* path;
    };
    const Case cases[] = {
        {"Flashmend.exe", true, true, ".\\\\Flashmend.exe"},
        {"NewFlashmend.exe", true, true, ".\\\\NewFlashmend.exe"},
        {"flashmend.exe", false, true, ".\\\\flashmend.exe"},
        {"FLASHMEND.EXE", false, true, ".\\\\FLASHMEND.EXE"},
        {"Flashmend.exe.bak.exe", true, true, ".\\\\Flashmend.exe.bak.exe"},
        {"123456789012345Flashmend.exe", true, true, ".\\\\123456789012345Flashmend.exe"},  // 28
        {"1234567890123456Flashmend.exe", true, false, nullptr},                            // 29
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NamesOwnExecutable(c.name), c.matches);
        char path[kExePathSize];
        std::memset(path, 'Z', sizeof path);
        EXPECT_EQ(FormatExePath(c.name, path), c.fits);
        if (c.fits) {
            EXPECT_STREQ(path, c.path);
        }
    }
}

// At most 15 characters and a terminator stay in the 16-byte slot. A slot filled without a
// terminator gives up its last character for one, even though nothing can be appended.
TEST(AppendText, NeverRunsIntoTheNextSlot) {
    struct Case {
        std::string slot;   // initial bytes; the rest of the slot is zero
        bool unterminated;  // slot filled to its last byte
        const char* piece;
        std::string result;
    };
    const std::string full(16, 'T');
    const Case cases[] = {
        {"Title", false, " -", "Title -"},
        {"", false, "abc", "abc"},
        {"Title", false, "", "Title"},
        {"0123456789", false, "ABCDEFGHIJ", "0123456789ABCDE"},  // 15 of 16 bytes
        {"012345678901234", false, "X", "012345678901234"},
        {full, true, "X", std::string(15, 'T')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot + " + " + c.piece);
        char record[16 + 4];
        std::memset(record, 0, sizeof record);
        std::memcpy(record, c.slot.data(), c.slot.size());
        std::memset(record + 16, '#', 4);  // the next slot
        AppendText(record, 16, c.piece, SingleByte());
        EXPECT_EQ(std::string(record), c.result);
        EXPECT_EQ(std::string(record + 16, 4), "####");
    }
}

TEST(AppendTitleSuffix, BuildsTheExactSuffixAndCutsAtTheSlot) {
    char slot[100] = "Updater";
    AppendTitleSuffix(slot, sizeof slot, "1400", "2100", "3000", "HX4700", SingleByte());
    EXPECT_STREQ(slot, "Updater -  R:1400  D:2100  U:3000  P:HX4700");

    // A title library text that fills the whole slot keeps 99 characters.
    char record[100 + 8];
    std::memset(record, 'T', 100);
    std::memset(record + 100, '#', 8);
    AppendTitleSuffix(record, 100, "1400", "2100", "3000", "HX4700", SingleByte());
    EXPECT_EQ(std::string(record), std::string(99, 'T'));
    EXPECT_EQ(std::string(record + 100, 8), "########");

    // A long title gets as much of the suffix as fits.
    char longTitle[100] = {};
    std::memset(longTitle, 'L', 80);
    AppendTitleSuffix(longTitle, sizeof longTitle, "1400", "2100", "3000", "HX4700", SingleByte());
    // 99 - 80 leaves 19 bytes, which end with the first blank after 2100.
    EXPECT_EQ(std::string(longTitle), std::string(80, 'L') + " -  R:1400  D:2100 ");
}

TEST(AppendTitleSuffix, KeepsWholeCharactersInCodePage932) {
    using namespace cp932;
    // A Japanese title of 98 bytes: only the blank of " -" fits.
    char japanese[100] = {};
    // 49 two-byte characters make 98 bytes, one short of the 99 that fit.
    const std::string title = Repeat(U, 49);
    std::memcpy(japanese, title.data(), title.size());
    AppendTitleSuffix(japanese, sizeof japanese, "1400", "2100", "3000", "HX4700", Cp932());
    EXPECT_EQ(std::string(japanese), title + " ");

    // The cut falls inside the platform name: " -  R:1400  D:2100  U:3000  P:"
    // is 30 bytes, 35 are left after a 64-byte title.
    const std::string platform = Repeat(NI, 3);
    for (const LeadBytes& codePage : {Cp932(), SingleByte()}) {
        char slot[100 + 4] = {};
        std::memset(slot, 'T', 64);
        std::memset(slot + 100, '#', 4);
        AppendTitleSuffix(slot, 100, "1400", "2100", "3000", platform.c_str(), codePage);
        // 35 - 30 leaves five bytes for a six-byte name: two characters and one lead byte.
        const std::string kept = codePage.None() ? Repeat(NI, 2) + "\x93" : Repeat(NI, 2);
        EXPECT_EQ(std::string(slot), std::string(64, 'T') + " -  R:1400  D:2100  U:3000  P:" + kept);
        EXPECT_EQ(std::string(slot + 100, 4), "####");
    }

    // A title ending in a lone lead byte keeps its blank before the suffix.
    char ending[100] = "Title\x83";
    // The byte 83 is dropped before the suffix is added; left in place, it would be taken as the
    // first half of a pair with the blank.
    AppendTitleSuffix(ending, sizeof ending, "1", "2", "3", "P", Cp932());
    EXPECT_EQ(std::string(ending), "Title -  R:1  D:2  U:3  P:P");
}

}  // namespace
