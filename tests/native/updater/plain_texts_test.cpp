/*
 * Runs the plain text and number helpers over tables of cases, each row giving an input and the
 * exact result. The confirmation line is built from two fixed-size fields that may lack a
 * terminator, and is checked under a single-byte code page and under code page 932. Version
 * classes and pause scaling are checked on ordinary values and at their limits. The tests share no
 * state.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "code_pages.h"
#include "updater/core/plain/pause_scale.h"
#include "updater/stages/plain/nt_version.h"
#include "updater/stages/plain/confirmation_text.h"

namespace {

// A field gives at most its size less one byte, 63 and 31 here, so a full field loses its last
// byte. The blank between the parts stays even when one of them is empty.
TEST(FormatConfirmationLine, JoinsLabelAndInfoWithinTheirFields) {
    struct Case {
        std::string label;  // bytes of the 64-byte label field
        std::string info;   // bytes of the 32-byte info field
        std::string line;
    };
    const Case cases[] = {
        {"Model:", "HX4700", "Model: HX4700"},
        {"Model:", "", "Model: "},
        {"", "HX4700", " HX4700"},
        {std::string(63, 'L'), std::string(31, 'i'), std::string(63, 'L') + " " + std::string(31, 'i')},
        // Fields filled to their last byte, without terminator.
        {std::string(64, 'L'), std::string(32, 'i'), std::string(63, 'L') + " " + std::string(31, 'i')},
    };
    for (const Case& c : cases) {
        // Zeroed first, so a shorter text is terminated; the rows of 64 and 32 bytes overwrite
        // every zero. No row may be longer than its field, since the copy does not check.
        char label[64] = {};
        char info[32] = {};
        std::memcpy(label, c.label.data(), c.label.size());
        std::memcpy(info, c.info.data(), c.info.size());
        char line[kConfirmationLineSize];
        FormatConfirmationLine(label, sizeof label, info, sizeof info, line, SingleByte());
        EXPECT_EQ(std::string(line), c.line);
    }
    char label[64] = {};
    std::memset(label, 'L', 63);
    char info[32] = {};
    std::memset(info, 'i', 31);
    char line[kConfirmationLineSize];
    FormatConfirmationLine(label, sizeof label, info, sizeof info, line, SingleByte());
    // 63 + 1 + 31 = 95 characters, so the line buffer needs at least 96 bytes with the terminator.
    EXPECT_EQ(std::strlen(line), 95u);
}

TEST(FormatConfirmationLine, KeepsWholeCharactersInCodePage932) {
    using namespace cp932;
    // The two expectations differ only where a lead byte is left alone at the end of a part.
    // Thirty-two two-byte characters fill 64 bytes; cut at 63 they leave 31 and the byte 83, which
    // code page 932 drops and a single-byte page keeps.
    struct Case {
        const char* what;
        std::string label;  // bytes of the 64-byte label field
        std::string info;   // bytes of the 32-byte info field
        std::string cp932;
        std::string singleByte;
    } cases[] = {
        {"shown as given", std::string(BI) + std::string(DE) + ":", std::string(SO) + std::string(HYO),
         std::string(BI) + std::string(DE) + ": " + std::string(SO) + std::string(HYO),
         std::string(BI) + std::string(DE) + ": " + std::string(SO) + std::string(HYO)},
        // Full fields: the 64th and 32nd bytes would end inside a character.
        {"full fields", Repeat(U, 32), Repeat(NI, 16), Repeat(U, 31) + " " + Repeat(NI, 15),
         Repeat(U, 31) + "\x83 " + Repeat(NI, 15) + "\x93"},
        {"full fields on a boundary", "L" + Repeat(U, 31) + "x", "i" + Repeat(NI, 15) + "x",
         "L" + Repeat(U, 31) + " i" + Repeat(NI, 15), "L" + Repeat(U, 31) + " i" + Repeat(NI, 15)},
        {"lone lead bytes at the ends", "Model\x83", "HX\x93", "Model HX", "Model\x83 HX\x93"},
    };
    for (const Case& c : cases) {
        char label[64] = {};
        char info[32] = {};
        std::memcpy(label, c.label.data(), c.label.size());
        std::memcpy(info, c.info.data(), c.info.size());
        char line[kConfirmationLineSize];
        FormatConfirmationLine(label, sizeof label, info, sizeof info, line, Cp932());
        EXPECT_EQ(std::string(line), c.cp932) << c.what;
        EXPECT_TRUE(WholeCharacters(line, Cp932())) << c.what;
        FormatConfirmationLine(label, sizeof label, info, sizeof info, line, SingleByte());
        EXPECT_EQ(std::string(line), c.singleByte) << c.what;
    }
}

TEST(ClassifyNtVersion, GivesTheClassOfEachVersion) {
    struct Case {
        const char* version;
        int32_t versionClass;
    };
    const Case cases[] = {
        {"4.0", 2}, {"3.51", 2}, {"5.0", 1}, {"5.1", 1},  {"5.2", 1},  {"6.0", 0},
        {"6.1", 0}, {"10.0", 0}, {"", 0},    {"5.4.", 2}, {"14.0", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // 100 is larger than each literal, so reading must also stop at the terminator.
        EXPECT_EQ(ClassifyNtVersion(c.version, 100), c.versionClass);
    }
    // A value that fills the buffer is read only within it.
    char unterminated[8];
    std::memset(unterminated, '6', sizeof unterminated);
    // With no terminator, the passed size of 8 is the only limit.
    EXPECT_EQ(ClassifyNtVersion(unterminated, sizeof unterminated), 0);
}

TEST(ScalePause, ScalesOnlyByAValidFactor) {
    struct Case {
        const char* scale;
        uint32_t milliseconds;
        uint32_t result;
    };
    // 2147483.6475 times 2000 is exactly 4294967295, and 43200 times 2000 is 86400000, just a day;
    // 43199.5 stays below and gives 86399000. An infinite, negative or only partly numeric scale
    // leaves the pause unchanged.
    const Case cases[] = {
        {nullptr, 2000, 2000},
        {"", 2000, 2000},
        {"0", 100000, 0},
        {"1", 1000, 1000},
        {"0.5", 2000, 1000},
        {"2", 2000, 4000},
        {"-1", 2000, 2000},
        {"fast", 2000, 2000},
        {"1x", 2000, 2000},
        {"nan", 2000, 2000},
        // A scale that reaches "wait forever" (0xFFFFFFFF ms) or beyond waits a day.
        {"1e30", 2000, 86400000u},
        {"inf", 2000, 2000},
        {"2147483.6475", 2000, 86400000u},
        {"43200", 2000, 86400000u},
        {"43199.5", 2000, 86399000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale ? c.scale : "(none)");
        EXPECT_EQ(ScalePause(c.milliseconds, c.scale), c.result);
    }
}

}  // namespace
