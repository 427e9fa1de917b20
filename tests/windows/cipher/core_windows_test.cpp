/*
 * Runs the log, shared-file and checksum code against the real Windows file and memory calls. Log
 * output is read back through ReadText and compared as a whole; shared files are opened side by
 * side to see which opens refuse each other; each checksum kernel available on the processor is
 * compared with the reference kernel on random data. Files are made in the temporary directory and
 * deleted at the end of their test.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "crc32.h"
#include "debug_log.h"
#include "file_io.h"

namespace {

// Gives an empty text for a file that cannot be opened. It shares only reading, so the open fails
// while anyone still has the file open for writing: the log must have closed its file by the time
// a test reads it.
std::string ReadText(const std::string& path) {
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::string text(::GetFileSize(file, nullptr), '\0');
    DWORD got = 0;
    if (!text.empty()) {
        ::ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &got, nullptr);
    }
    ::CloseHandle(file);
    text.resize(got);
    return text;
}

std::string TempPath(const char* name) {
    char temp[MAX_PATH];
    ::GetTempPathA(MAX_PATH, temp);
    // GetTempPathA ends its result with a backslash, so none is added.
    return std::string(temp) + name;
}

TEST(DebugLogOnWindows, LivesInTheTemporaryDirectory) {
    const kobenc::CDebugLog log;
    EXPECT_EQ(std::string(log.LogPath()), TempPath("BB_Log.txt"));
}

TEST(DebugLogOnWindows, WritesStampedLinesDumpsAndNarrowedWideText) {
    const std::string path = TempPath("kobenc_core_windows_test.txt");
    kobenc::CDebugLog log;
    log.SetLogFile(path.c_str(), 1);
    log.Print("value %d", 42);
    log.PrintW(L"wide %d \u00e9\u0101", 7);
    log.DumpHex("\x01\xab\xff", 3);
    // Printed lines carry a 13-byte stamp, the dump two blanks instead. U+00E9 becomes the single
    // byte E9 and U+0101 a question mark. The whole file must match, so any line left from an
    // earlier run would fail the test.
    const std::regex expected(
        "\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d value 42\r\n"
        "\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d wide 7 \xe9\\?\r\n"
        "  01,AB,FF,\r\n");
    const std::string text = ReadText(path);
    EXPECT_TRUE(std::regex_match(text, expected)) << text;

    const std::wstring longText(3000, L'x');
    // A null name keeps the path in use, and the file starts afresh: the long line is then its
    // only content.
    log.SetLogFile(nullptr, 1);
    log.PrintW(L"%ls", longText.c_str());
    const std::string cut = ReadText(path);
    // 13 stamp bytes, 1008 characters and two line-end bytes make 1023: the text is cut, the line
    // end is kept. Stopping here on a mismatch also keeps substr within the text.
    ASSERT_EQ(cut.size(), 1023u);
    EXPECT_EQ(cut.substr(13), std::string(1008, 'x') + "\r\n");
    ::DeleteFileA(path.c_str());
}

TEST(SharedFileOnWindows, WriterExcludesOthersReadersCoexist) {
    const std::string path = TempPath("kobenc_core_windows_share.txt");
    using Mode = kobenc::CSharedFile::Mode;
    {
        kobenc::CSharedFile writer, other;
        ASSERT_TRUE(writer.Open(path.c_str(), Mode::createTruncated));
        EXPECT_FALSE(other.Open(path.c_str(), Mode::readExisting));
        EXPECT_FALSE(other.Open(path.c_str(), Mode::openOrCreate));
    }
    {
        // Reading works only because the objects of the block above closed the file when they went
        // out of scope.
        kobenc::CSharedFile first, second, writer;
        ASSERT_TRUE(first.Open(path.c_str(), Mode::readExisting));
        EXPECT_TRUE(second.Open(path.c_str(), Mode::readExisting));
        EXPECT_FALSE(writer.Open(path.c_str(), Mode::createTruncated));
    }
    ::DeleteFileA(path.c_str());
}

// The 32-bit build has its own form of the wide kernel (four registers, not
// eight): every kernel this processor has matches the one-table reference,
// with the data ending right before a page that cannot be read.
TEST(CalcCrcOnWindows, EveryKernelMatchesTheReference) {
    const size_t page = 4096;
    const size_t span = 64 * page;
    auto* mapping =
        static_cast<uint8_t*>(::VirtualAlloc(nullptr, span + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(mapping, nullptr);
    DWORD old = 0;
    ASSERT_TRUE(::VirtualProtect(mapping + span, page, PAGE_NOACCESS, &old));
    std::mt19937 generator(5);
    using kobenc::CrcKernel;
    for (CrcKernel kernel : {CrcKernel::sliceBy8, CrcKernel::folding, CrcKernel::wideFolding, CrcKernel::folding512}) {
        if (!kobenc::IsCrcKernelAvailable(kernel)) {
            continue;
        }
        for (int round = 0; round < 300; ++round) {
            // 200 rounds use lengths below 3000, the last 100 lengths below 262144. The fixed seed
            // repeats the same rounds in every run.
            const size_t length = round < 200 ? generator() % 3000 : generator() % span;
            const size_t offset = generator() % 16;
            std::vector<uint8_t> bytes(length + offset);
            for (auto& b : bytes) {
                b = static_cast<uint8_t>(generator());
            }
            // The kernel's input starts length bytes before the closed page, so its alignment
            // varies with the length: 100 bytes start 12 past a multiple of 16.
            uint8_t* data = mapping + span - bytes.size();
            std::memcpy(data, bytes.data(), bytes.size());
            const uint32_t start = static_cast<uint32_t>(generator());
            EXPECT_EQ(kobenc::UpdateCrc(kernel, start, data + offset, length),
                      kobenc::UpdateCrc(CrcKernel::reference, start, bytes.data() + offset, length))
                << "kernel " << static_cast<int>(kernel) << " length " << length;
        }
    }
    ::VirtualFree(mapping, 0, MEM_RELEASE);
    std::printf("checksum kernel chosen: %d\n", static_cast<int>(kobenc::SelectedCrcKernel()));
}

// Two paths name one file when the file they lead to is one (volume and file
// index), or, where nothing is yet, when the folder they lead into is one and
// the names match without regard to letter case.
TEST(SharedFileOnWindows, TellsOneFileUnderTwoNamesExistingOrNot) {
    char unique[MAX_PATH];
    // With the number 0, GetTempFileNameA also creates the file, so it is deleted before a folder
    // takes the name.
    ASSERT_NE(::GetTempFileNameA(TempPath("").c_str(), "kob", 0, unique), 0u);
    ::DeleteFileA(unique);
    ASSERT_TRUE(::CreateDirectoryA(unique, nullptr));
    const std::string dir = unique;
    const auto path = [&](const char* name) { return dir + "\\" + name; };
    ASSERT_TRUE(::CreateDirectoryA(path("sub").c_str(), nullptr));
    HANDLE made = ::CreateFileA(path("file").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(made, INVALID_HANDLE_VALUE);
    ::CloseHandle(made);
    struct Case {
        const char* first;
        const char* second;
        bool same;
    };
    // The name file exists and new does not, so both ways of comparing are used. In a folder that
    // does not exist, new matches nothing, even though the last part of the name is equal.
    const Case cases[] = {
        {"new", "new", true},          {"new", "NEW", true},           {"new", ".\\new", true},
        {"new", "sub\\..\\nEw", true}, {"file", "FILE", true},         {"file", "sub\\..\\file", true},
        {"new", "other", false},       {"new", "sub\\new", false},     {"file", "new", false},
        {"file", "sub\\file", false},  {"new", "nowhere\\new", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kobenc::CSharedFile::NameOneFile(path(c.first).c_str(), path(c.second).c_str()), c.same)
            << c.first << " and " << c.second;
    }
    EXPECT_FALSE(::GetFileAttributesA(path("new").c_str()) != INVALID_FILE_ATTRIBUTES) << "nothing is made";
    ::DeleteFileA(path("file").c_str());
    ::RemoveDirectoryA(path("sub").c_str());
    ::RemoveDirectoryA(dir.c_str());
}

}  // namespace
