/*
 * Exercises CDebugLog through the file it writes: the fixture points the log into a fresh
 * directory, a test logs something, and the whole file is read back and compared. Print and PrintW
 * add a time stamp and a line end, while WriteText and DumpHex add no stamp. Environment variables
 * and the allocation filter belong to the whole process, so a scoped object and TearDown put them
 * back for the tests that follow.
 */
#include "debug_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>

#include "memory.h"
#include "test_support.h"

namespace kobenc {
namespace {

class DebugLogTest : public testing::TempDirTest {
protected:
    // The base class goes first because Path needs its directory. Flag 0 does not create the file,
    // which the tests for a missing log rely on.
    void SetUp() override {
        TempDirTest::SetUp();
        log.SetLogFile(Path("log.txt").c_str(), 0);
    }
    void TearDown() override {
        // Runs even when a failed assertion has ended the test early; a filter left in place would
        // refuse allocations in later tests.
        SetAllocationFilterForTesting(nullptr);
        TempDirTest::TearDown();
    }
    std::string Log() const {
        const testing::Bytes bytes = ReadFile(Path("log.txt"));
        return std::string(bytes.begin(), bytes.end());
    }

    // Its constructor picks a path from the environment; SetUp replaces that path before a test
    // can write.
    CDebugLog log;
};

// Sets an environment variable for one test.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name(name) {
        if (const char* old = std::getenv(name)) {
            // Copied at once, since setenv may invalidate the pointer that getenv returned.
            saved = old;
            hadValue = true;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (hadValue) {
            ::setenv(name, saved.c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive this object; the tests pass literals.
    const char* name;
    std::string saved;
    // Tells a variable that was set to an empty string from one that was not set at all.
    bool hadValue = false;
};

TEST(TimeStamp, KeepsLeadingZerosInEveryField) {
    // Thirteen characters, the trailing space included, and the terminator.
    char stamp[14];
    FormatTimeStamp(stamp, 9, 5, 3, 7);
    EXPECT_STREQ(stamp, "09:05:03:007 ");
    FormatTimeStamp(stamp, 23, 59, 59, 999);
    EXPECT_STREQ(stamp, "23:59:59:999 ");
}

TEST(LogPath, IsTheTemporaryDirectoryAndTheFileName) {
    struct Case {
        std::string directory;
        std::string path;
    };
    // 251 characters here and 11 for "/BB_Log.txt" make 262, too long for a path.
    const std::string longDirectory = "/" + std::string(250, 'd');
    const Case cases[] = {
        {"/var/tmp", "/var/tmp/BB_Log.txt"},
        {"/var/tmp/", "/var/tmp/BB_Log.txt"},
        {"", "/tmp/BB_Log.txt"},
        {longDirectory, ""},  // no room for the file name: logging is off
    };
    for (const Case& c : cases) {
        // Must come before the log, whose constructor reads TMPDIR.
        const ScopedEnvironment environment("TMPDIR", c.directory);
        const CDebugLog log;
        EXPECT_EQ(std::string(log.LogPath()), c.path) << c.directory;
    }
}

TEST_F(DebugLogTest, PrintWritesOneStampedLine) {
    log.Print("value %d of %s", 42, "text");
    log.PrintW(L"wide %d %ls", 7, L"\u00e9\u0101");
    // The whole log has to match, so a stray line fails too. U+00E9 comes out as the single byte
    // E9, and U+0101, which has no such byte, as a question mark.
    const std::regex lines(
        "\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d value 42 of text\r\n"
        "\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d wide 7 \xe9\\?\r\n");
    EXPECT_TRUE(std::regex_match(Log(), lines)) << Log();
}

TEST_F(DebugLogTest, OverLongLinesAreCutBeforeTheirLineEnd) {
    const std::string longText(3000, 'x');
    log.Print("%s", longText.c_str());
    // In a wide format, %s takes a narrow string, so both calls log the same text.
    log.PrintW(L"%s", longText.c_str());
    const std::string text = Log();
    // Each line is 13 characters of stamp, 1008 of text and 2 of line end, 1023 together.
    ASSERT_EQ(text.size(), 2 * 1023u);
    for (size_t line = 0; line < 2; ++line) {
        const std::string one = text.substr(line * 1023, 1023);
        EXPECT_EQ(one.substr(13), std::string(1008, 'x') + "\r\n") << line;
    }
}

TEST_F(DebugLogTest, NothingIsWrittenWithoutPathOrFormat) {
    log.Print(nullptr);
    log.PrintW(nullptr);
    EXPECT_FALSE(Exists(Path("log.txt")));
    log.SetLogFile("", 0);
    log.Print("x");
    log.PrintW(L"x");
    log.DumpHex("x", 1);
    log.DumpHex(nullptr, 0);
    EXPECT_FALSE(Exists(Path("log.txt")));
}

TEST_F(DebugLogTest, DumpHexRowsOfEight) {
    struct Case {
        std::vector<uint8_t> bytes;
        std::string text;
    };
    // Every eighth byte ends its row, and the dump closes with one more line end. Eight bytes
    // therefore leave an empty line, while a ninth starts a row that the closing line end
    // finishes.
    const Case cases[] = {
        {{1, 171, 255}, "  01,AB,FF,\r\n"},
        {{0, 1, 2, 3, 4, 5, 6, 7}, "  00,01,02,03,04,05,06,07,\r\n\r\n"},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8}, "  00,01,02,03,04,05,06,07,\r\n  08,\r\n"},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, "  00,01,02,03,04,05,06,07,\r\n  08,09,\r\n"},
        {{}, "  { NULL }\r\n"},
    };
    for (const Case& c : cases) {
        // A null path keeps the current file, and flag 1 empties it for the next case.
        log.SetLogFile(nullptr, 1);
        log.DumpHex(c.bytes.empty() ? nullptr : c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        EXPECT_EQ(Log(), c.text);
    }
    log.SetLogFile(nullptr, 1);
    log.DumpHex("abc", 0);
    EXPECT_EQ(Log(), "  { NULL }\r\n");
}

bool RefuseAll(size_t) { return false; }

TEST_F(DebugLogTest, DumpHexReportsItsAllocationFailure) {
    SetAllocationFilterForTesting(RefuseAll);
    log.DumpHex("abc", 3);
    // The failure report itself must get by without the refused allocation.
    EXPECT_EQ(Log(), "## DumpHex(), LocalAlloc() Fail.\r\n");
}

TEST_F(DebugLogTest, TruncateFlagEmptiesOtherwiseAppends) {
    log.WriteText("one ");
    log.SetLogFile(Path("log.txt").c_str(), 0);
    log.WriteText("two");
    EXPECT_EQ(Log(), "one two");
    log.SetLogFile(Path("log.txt").c_str(), 1);
    // The file is emptied by SetLogFile itself, not by the next write.
    EXPECT_EQ(Log(), "");
    log.WriteText("three");
    EXPECT_EQ(Log(), "three");
    // The log may hold dumped data: it is its owner's alone.
    struct stat status {};
    ASSERT_EQ(::stat(Path("log.txt").c_str(), &status), 0);
    // The mask picks the permissions of group and others: mode 0600 gives 0, whereas 0644 would
    // give 044.
    EXPECT_EQ(status.st_mode & 077, 0u);
}

TEST_F(DebugLogTest, OverLongPathTurnsLoggingOff) {
    const std::string longPath = Path(std::string(300, 'p'));
    log.SetLogFile(longPath.c_str(), 1);
    EXPECT_STREQ(log.LogPath(), "");
    log.Print("lost");
    // A refused path does not leave the previous one in use.
    EXPECT_FALSE(Exists(Path("log.txt")));
    // 259 characters are still accepted; flag 0 keeps the call from creating a file there.
    const std::string fits = "/" + std::string(258, 'p');
    log.SetLogFile(fits.c_str(), 0);
    EXPECT_EQ(std::string(log.LogPath()), fits);
}

TEST_F(DebugLogTest, PlantedSymbolicLinkIsNotFollowed) {
    WriteFile(Path("victim"), testing::BytesOf("keep"));
    ASSERT_EQ(::symlink(Path("victim").c_str(), Path("link").c_str()), 0);
    log.SetLogFile(Path("link").c_str(), 1);
    log.WriteText("written");
    EXPECT_EQ(ReadFile(Path("victim")), testing::BytesOf("keep"));
}

// A stand-in opener on PATH records the arguments it was started with.
TEST_F(DebugLogTest, ShowLogFileStartsTheDesktopOpenerWithThePath) {
    const std::string bin = Path("bin");
    ASSERT_TRUE(std::filesystem::create_directory(bin));
    const std::string script = bin + "/xdg-open";
    // Each argument is followed by a bar, so the record shows where arguments end. The rename
    // makes the file appear only when complete, and mv has a full path because PATH holds nothing
    // but this directory.
    WriteFile(script, testing::BytesOf(
                          "#!/bin/sh\nprintf '%s|' \"$@\" > \"$0.args.tmp\"\n/bin/mv \"$0.args.tmp\" \"$0.args\"\n"));
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
    const ScopedEnvironment path("PATH", bin);

    // A relative path that looks like an option reaches the opener as a path.
    log.SetLogFile("-log; rm -rf x", 0);
    EXPECT_NE(log.ShowLogFile(), 0);
    // The opener runs on its own after ShowLogFile returns, so the test has to wait for its
    // record.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Exists(script + ".args") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    ASSERT_TRUE(Exists(script + ".args"));
    const testing::Bytes args = ReadFile(script + ".args");
    // A single bar means a single argument: no shell split the path at its spaces or semicolon.
    EXPECT_EQ(std::string(args.begin(), args.end()), "./-log; rm -rf x|");
}

TEST_F(DebugLogTest, ShowLogFileWithoutOpenerReportsFailure) {
    // This directory is never created, so no opener can be found.
    const ScopedEnvironment path("PATH", Path("empty-bin"));
    EXPECT_EQ(log.ShowLogFile(), 0);
    log.SetLogFile("", 0);
    EXPECT_EQ(log.ShowLogFile(), 0);
}

}  // namespace
}  // namespace kobenc
