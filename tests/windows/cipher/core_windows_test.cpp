#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "debug_log.h"
#include "file_io.h"

namespace {

std::string ReadText(const std::string& path)
{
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

std::string TempPath(const char* name)
{
    char temp[MAX_PATH];
    ::GetTempPathA(MAX_PATH, temp);
    return std::string(temp) + name;
}

TEST(DebugLogOnWindows, LivesInTheTemporaryDirectory)
{
    const kobenc::CDebugLog log;
    EXPECT_EQ(std::string(log.LogPath()), TempPath("BB_Log.txt"));
}

TEST(DebugLogOnWindows, WritesStampedLinesDumpsAndNarrowedWideText)
{
    const std::string path = TempPath("kobenc_core_windows_test.txt");
    kobenc::CDebugLog log;
    log.SetLogFile(path.c_str(), 1);
    log.Print("value %d", 42);
    log.PrintW(L"wide %d \u00e9\u0101", 7);
    log.DumpHex("\x01\xab\xff", 3);
    const std::regex expected(
        "\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d value 42\r\n"
        "\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d wide 7 \xe9\\?\r\n"
        "  01,AB,FF,\r\n");
    const std::string text = ReadText(path);
    EXPECT_TRUE(std::regex_match(text, expected)) << text;

    const std::wstring longText(3000, L'x');
    log.SetLogFile(nullptr, 1);
    log.PrintW(L"%ls", longText.c_str());
    const std::string cut = ReadText(path);
    ASSERT_EQ(cut.size(), 1023u);
    EXPECT_EQ(cut.substr(13), std::string(1008, 'x') + "\r\n");
    ::DeleteFileA(path.c_str());
}

TEST(SharedFileOnWindows, WriterExcludesOthersReadersCoexist)
{
    const std::string path = TempPath("kobenc_core_windows_share.txt");
    using Mode = kobenc::CSharedFile::Mode;
    {
        kobenc::CSharedFile writer, other;
        ASSERT_TRUE(writer.Open(path.c_str(), Mode::createTruncated));
        EXPECT_FALSE(other.Open(path.c_str(), Mode::readExisting));
        EXPECT_FALSE(other.Open(path.c_str(), Mode::openOrCreate));
    }
    {
        kobenc::CSharedFile first, second, writer;
        ASSERT_TRUE(first.Open(path.c_str(), Mode::readExisting));
        EXPECT_TRUE(second.Open(path.c_str(), Mode::readExisting));
        EXPECT_FALSE(writer.Open(path.c_str(), Mode::createTruncated));
    }
    ::DeleteFileA(path.c_str());
}

}  // namespace
