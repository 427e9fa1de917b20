// Cutting and upper-casing text by characters of the system's code page:
// in code page 932 a lead byte and its trail byte stay together; in UTF-8 a
// character's two, three or four bytes; in a single-byte code page every
// byte is cut and upper-cased as it always was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "code_pages.h"
#include "updater/core/plain/bounded_text.h"
#include "updater/core/plain/command_line.h"
#include "updater/core/plain/lead_bytes.h"

namespace {

using namespace cp932;

// The count covers all 256 byte values, so a stray lead byte outside the listed samples would
// still show. The two ranges hold 31 and 29 bytes, 60 in all.
TEST(LeadBytes, Cp932TableHoldsExactlyItsLeadRanges) {
    const LeadBytes table = Cp932();
    int count = 0;
    for (unsigned b = 0; b < 256; ++b) count += table.IsLead(static_cast<char>(b)) ? 1 : 0;
    EXPECT_EQ(count, (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1));
    // These bytes include the neighbours just outside both ranges (0x80, 0xA0, 0xDF, 0xFD), a
    // plain backslash (0x5C) and a half-width katakana (0xB1), so an off-by-one at a range's edge
    // fails here by name.
    for (unsigned char b : {0x00, 0x5C, 0x7F, 0x80, 0xA0, 0xB1, 0xDF, 0xFD, 0xFF}) {
        EXPECT_FALSE(table.IsLead(static_cast<char>(b))) << int(b);
    }
    for (unsigned char b : {0x81, 0x9F, 0xE0, 0xFC}) EXPECT_TRUE(table.IsLead(static_cast<char>(b))) << int(b);
    EXPECT_FALSE(table.None());
    EXPECT_TRUE(SingleByte().None());
}

// WholeLength gives the longest length within both the limit and the text that splits no
// character. Three two-byte characters make 6 bytes: with limit 5, code page 932 keeps 4, while a
// single-byte code page keeps all 5. The text's own end counts as a cut too, so "ab" and a lone
// lead byte keep 2 even with limit 9.
TEST(LeadBytes, WholeLengthEndsOnACharacterBoundary) {
    struct Case {
        const char* what;
        std::string text;
        size_t limit;
        size_t cp932;       // length kept in code page 932
        size_t singleByte;  // and in a single-byte code page
    } cases[] = {
        {"ASCII", "abcdef", 4, 4, 4},
        {"limit past the end", "abc", 10, 3, 3},
        {"limit 0", std::string(U), 0, 0, 0},
        {"cut between characters", Repeat(U, 3), 4, 4, 4},
        {"cut inside a character", Repeat(U, 3), 5, 4, 5},
        {"cut after a lead byte only", std::string(U), 1, 0, 1},
        {"trail byte is a backslash", std::string(SO) + "\\", 3, 3, 3},
        {"backslash trail cut", "a" + std::string(SO) + std::string(HYO), 4, 3, 4},
        {"lone lead byte at the end", "ab\x83", 3, 2, 3},
        {"lone lead byte at the end, limit past it", "ab\x83", 9, 2, 3},
        {"half-width katakana are single bytes", std::string(3, HALF_KANA[0]), 2, 2, 2},
        {"mixed", "A" + std::string(NI) + "B" + std::string(HON), 5, 4, 5},
        {"lead byte before a terminator", std::string("\x83\0b", 3), 3, 0, 3},
        {"empty", "", 5, 0, 0},
    };
    for (const Case& c : cases) {
        // A zero byte is never taken as a trail byte: in the row with a lead byte before a
        // terminator, code page 932 keeps 0 of the 3 bytes.
        EXPECT_EQ(Cp932().WholeLength(c.text, c.limit), c.cp932) << c.what;
        EXPECT_EQ(SingleByte().WholeLength(c.text, c.limit), c.singleByte) << c.what;
    }
}

// Two rules meet here. A character cut by the limit, the text's end or a terminator is dropped
// whole, but bytes that could never begin a character are kept one by one. The mixed row holds 2 +
// 3 + 4 + 4 bytes; limit 12 falls inside the last character, so 9 are kept.
TEST(LeadBytes, Utf8WholeLengthKeepsEveryCharacterWhole) {
    using namespace utf8;
    const std::string two(E_ACUTE), three(EURO), four(GRIN);
    struct Case {
        const char* what;
        std::string text;
        size_t limit;
        size_t kept;  // in UTF-8; a single-byte code page keeps min(limit, size)
    } cases[] = {
        {"ASCII", "abcdef", 4, 4},
        {"two-byte character whole", "a" + two, 3, 3},
        {"two-byte character cut", "ab" + two, 3, 2},
        {"three-byte character cut after one byte", "ab" + three, 3, 2},
        {"three-byte character cut after two bytes", "ab" + three, 4, 2},
        {"three-byte character whole", "ab" + three, 5, 5},
        {"four-byte character cut after one byte", "x" + four, 2, 1},
        {"four-byte character cut after two bytes", "x" + four, 3, 1},
        {"four-byte character cut after three bytes", "x" + four, 4, 1},
        {"four-byte character whole", "x" + four, 5, 5},
        {"cut between characters", Repeat(HAN, 3), 6, 6},
        {"mixed lengths, cut in the last", two + three + four + std::string(CLEF), 12, 9},
        {"limit past the end", two + three, 99, 5},
        // A text that arrives ending in part of a character: never kept.
        {"ends in the first three bytes of a four-byte character", "CB" + four.substr(0, 3), 99, 2},
        {"ends in a lone first byte", "CB\xE2", 99, 2},
        {"part of a character before a terminator", "CB" + four.substr(0, 2) + std::string(1, '\0') + "z", 99, 2},
        // Bytes that begin no well-formed character stand alone, kept as given.
        {"stray continuation byte",
         "a\x80"
         "b",
         3, 3},
        {"first byte followed by ASCII",
         "\xF0\x9F"
         "A",
         2, 2},
        {"overlong form", "\xE0\x80\x80", 2, 2},
        {"surrogate", "\xED\xA0\x80", 1, 1},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 3, 3},
        {"bytes that are never UTF-8", "\xC0\xC1\xF5\xFF", 3, 3},
        {"empty", "", 5, 0},
    };
    for (const Case& c : cases) {
        // The answer can depend on bytes beyond the limit. F0 9F followed by "A" with limit 2
        // keeps both bytes, because the "A" shows that no character was cut there; the same two
        // bytes at the end of a text are dropped.
        EXPECT_EQ(Utf8().WholeLength(c.text, c.limit), c.kept) << c.what;
        EXPECT_EQ(SingleByte().WholeLength(c.text, c.limit), std::min(c.limit, c.text.size())) << c.what;
    }
}

// A 16-byte buffer with a guard after it, as the slots sit in a record.
struct Buffer16 {
    // The last 4 bytes are the guard. The calls under test are told of 16 bytes only, which leaves
    // room for 15 characters and the terminator.
    char bytes[16 + 4];
    // An unterminated start copies exactly 16 bytes, so the initial text must then hold at least
    // 16; a longer one is cut there, perhaps inside a character. Otherwise the text must be at
    // most 15 bytes, so that a zero byte from the memset still ends it.
    explicit Buffer16(const std::string& initial, bool unterminated = false) {
        std::memset(bytes, 0, sizeof bytes);
        std::memcpy(bytes, initial.data(), unterminated ? 16 : initial.size());
        std::memset(bytes + 16, '#', 4);
    }
    // FieldText gets the width because the slot may hold no terminator; reading it as a plain C
    // string could run on into the guard.
    std::string Text() const { return std::string(FieldText(bytes, 16)); }
    bool GuardIntact() const { return std::string(bytes + 16, 4) == "####"; }
};

// AppendText must mend the held text as well as cut the new piece. A lone lead byte at the end of
// the held text is dropped first, since it would otherwise take the first appended byte as its
// trail byte. Of three two-byte characters after ten digits only two fit: 14 bytes are used and
// the 15th stays free rather than hold half a character.
TEST(AppendText, KeepsWholeCharactersInCodePage932) {
    struct Case {
        const char* what;
        std::string held;
        // True means the slot arrives with all 16 bytes filled. The append then has to give up the
        // last byte for a terminator, which may split a character: eight two-byte characters
        // shrink to seven, and the freed byte takes the "X".
        bool unterminated;
        std::string piece;
        std::string cp932;
        std::string singleByte;  // what every single-byte system gets: the byte cut
    } cases[] = {
        {"fits", "Title", false, std::string(U), "Title" + std::string(U), "Title" + std::string(U)},
        {"last character would be cut", std::string(14, 'T'), false, std::string(U), std::string(14, 'T'),
         std::string(14, 'T') + "\x83"},
        {"cut inside the piece", "0123456789", false, Repeat(HYO, 3), "0123456789" + Repeat(HYO, 2),
         "0123456789" + Repeat(HYO, 2) + "\x95"},
        {"held text ends in a lone lead byte", "AB\x83", false, " -", "AB -", "AB\x83 -"},
        {"piece ends in a lone lead byte", "AB", false, "C\x95", "ABC", "ABC\x95"},
        {"full held text cut inside a character", Repeat(U, 8), true, "X", Repeat(U, 7) + "X", Repeat(U, 7) + "\x83"},
        {"full held text cut on a boundary", "T" + Repeat(U, 8), true, "X", "T" + Repeat(U, 7), "T" + Repeat(U, 7)},
    };
    for (const Case& c : cases) {
        Buffer16 japanese(c.held, c.unterminated);
        AppendText(japanese.bytes, 16, c.piece, Cp932());
        EXPECT_EQ(japanese.Text(), c.cp932) << c.what;
        // This tests the expected text too: a row of the table that itself held half a character
        // would pass the comparison above but fail here.
        EXPECT_TRUE(WholeCharacters(japanese.Text(), Cp932())) << c.what;
        EXPECT_TRUE(japanese.GuardIntact()) << c.what;

        Buffer16 western(c.held, c.unterminated);
        AppendText(western.bytes, 16, c.piece, SingleByte());
        EXPECT_EQ(western.Text(), c.singleByte) << c.what;
        EXPECT_TRUE(western.GuardIntact()) << c.what;
    }
}

// The same rules with longer characters, where up to three bytes may go unused. Twelve letters
// leave 3 free bytes, so a four-byte character is left out altogether. In the last row 16 of 17
// bytes are held; the fourth CLEF is incomplete and dropped, leaving 13 bytes and room for "X".
TEST(AppendText, KeepsWholeCharactersInUtf8) {
    using namespace utf8;
    struct Case {
        const char* what;
        std::string held;
        bool unterminated;
        std::string piece;
        std::string kept;  // a single-byte code page cuts these at the 15th byte
    } cases[] = {
        {"fits", "Title", false, std::string(GRIN), "Title" + std::string(GRIN)},
        {"four-byte character would be cut", std::string(12, 'T'), false, std::string(GRIN), std::string(12, 'T')},
        {"cut inside the piece, three-byte characters", "0123", false, Repeat(EURO, 4), "0123" + Repeat(EURO, 3)},
        {"two-byte characters", "T", false, Repeat(E_ACUTE, 8), "T" + Repeat(E_ACUTE, 7)},
        {"held text ends in part of a four-byte character", "AB" + std::string(GRIN.substr(0, 2)), false, " EC",
         "AB EC"},
        {"piece ends in part of a three-byte character", "AB", false, "C" + std::string(HAN.substr(0, 2)), "ABC"},
        {"full held text cut inside a character", "T" + Repeat(CLEF, 4), true, "X", "T" + Repeat(CLEF, 3) + "X"},
    };
    for (const Case& c : cases) {
        Buffer16 b(c.held, c.unterminated);
        AppendText(b.bytes, 16, c.piece, Utf8());
        EXPECT_EQ(b.Text(), c.kept) << c.what;
        EXPECT_TRUE(WellFormedUtf8(b.Text())) << c.what;
        EXPECT_TRUE(b.GuardIntact()) << c.what;
    }
    // Byte by byte in a single-byte code page, as always.
    Buffer16 western(std::string(12, 'T'));
    AppendText(western.bytes, 16, std::string(GRIN), SingleByte());
    // Only 3 bytes are free after the twelve letters, so the four-byte character loses its last
    // byte here.
    EXPECT_EQ(western.Text(), std::string(12, 'T') + std::string(GRIN.substr(0, 3)));
}

// One buffer serves all four copies, so each must fully replace the text before it. With the
// leading "A", seven characters fill exactly 15 bytes and both code pages agree; without it the
// 15th byte falls inside the eighth character and they differ.
TEST(CopyText, CutsOnACharacterBoundaryInCodePage932) {
    Buffer16 b("stale text here", false);
    CopyText(b.bytes, 16, "A" + Repeat(SO, 10), Cp932());
    EXPECT_EQ(b.Text(), "A" + Repeat(SO, 7));
    CopyText(b.bytes, 16, "A" + Repeat(SO, 10), SingleByte());
    EXPECT_EQ(b.Text(), "A" + Repeat(SO, 7));
    // This result is 14 bytes, one shorter than the text already there, so it also shows that a
    // new terminator is written and hides the old last byte.
    CopyText(b.bytes, 16, Repeat(SO, 10), Cp932());
    EXPECT_EQ(b.Text(), Repeat(SO, 7));
    CopyText(b.bytes, 16, Repeat(SO, 10), SingleByte());
    EXPECT_EQ(b.Text(), Repeat(SO, 7) + "\x83");
    EXPECT_TRUE(b.GuardIntact());
}

// The trail bytes of BI and DE are 0x72 and 0x66, "r" and "f" when read alone. Code page 932 must
// leave them, as changing them would turn the characters into others; the single-byte reading
// upper-cases them to "R" and "F".
TEST(UpperCaseLetters, PassesOverDoubleByteCharactersInCodePage932) {
    struct Case {
        std::string text;
        std::string cp932;
        std::string singleByte;
    } cases[] = {
        {std::string(kVideoTransferError), std::string(kVideoTransferError),
         "\x83R\x83"
         "F\x83I\x93]\x91\x97\x83G\x83\x89\x81["},
        {"abc" + std::string(BI) + "def", "ABC" + std::string(BI) + "DEF", "ABC\x83RDEF"},
        {std::string(DE) + "x", std::string(DE) + "X",
         "\x83"
         "FX"},
        // A half-width katakana byte is a character of its own: the letter after it is a letter.
        {std::string(HALF_KANA) + "r", std::string(HALF_KANA) + "R", std::string(HALF_KANA) + "R"},
        {"ab\x83", "AB\x83", "AB\x83"},
        // The same bytes as a single-byte text: an accented letter, then a letter.
        {"caf\xE9s", "CAF\xE9s", "CAF\xE9S"},
    };
    for (const Case& c : cases) {
        std::string japanese = c.text;
        // The call gets no length and works in place up to the terminator that data() provides. A
        // lone lead byte right before it, as in the "ab" row, must not carry the walk past the
        // end.
        UpperCaseLetters(japanese.data(), Cp932());
        EXPECT_EQ(japanese, c.cp932) << c.text;
        std::string western = c.text;
        UpperCaseLetters(western.data(), SingleByte());
        EXPECT_EQ(western, c.singleByte) << c.text;
    }
}

// Bytes of a longer UTF-8 character never look like ASCII letters, so the danger is skipping too
// many. F0 announces four bytes, but after F0 9F comes "a", which must still become "A".
TEST(UpperCaseLetters, PassesOverUtf8CharactersWhole) {
    using namespace utf8;
    struct Case {
        std::string text;
        std::string upper;
    } cases[] = {
        {"abc" + std::string(GRIN) + "def", "ABC" + std::string(GRIN) + "DEF"},
        {std::string(E_ACUTE) + "x" + std::string(HAN) + "y", std::string(E_ACUTE) + "X" + std::string(HAN) + "Y"},
        // A first byte whose sequence breaks off: the letter after it is a letter.
        {"\xF0\x9F"
         "ab",
         "\xF0\x9F"
         "AB"},
        {"ab" + std::string(EURO.substr(0, 2)), "AB" + std::string(EURO.substr(0, 2))},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        UpperCaseLetters(text.data(), Utf8());
        EXPECT_EQ(text, c.upper) << c.text;
    }
}

// Joins both parts: the keyword search and the upper-casing run over one buffer, and the error
// text found in it must keep its double-byte characters while "disk" becomes "DISK".
TEST(ReadCommandLine, DefaultErrorTextInCodePage932ReadsAsGiven) {
    std::string arguments = "DefaultError " + std::string(kVideoTransferError) + " disk";
    std::vector<char> text(arguments.begin(), arguments.end());
    text.push_back('\0');
    const CommandLineFlags flags = ReadCommandLine(text.data(), Cp932());
    // Stops the test here if the keyword was not found, because the next line builds a string from
    // the pointer, which is null when no text was requested.
    ASSERT_EQ(flags.defaultErrorRequested, 1);
    EXPECT_EQ(std::string(flags.defaultErrorText), " " + std::string(kVideoTransferError) + " DISK");
    EXPECT_EQ(std::string(text.data()), "DEFAULTERROR " + std::string(kVideoTransferError) + " DISK");
}

}  // namespace
