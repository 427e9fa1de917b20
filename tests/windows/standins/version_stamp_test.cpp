// A library's product version given to a copy of another (the recorder in
// place of the device maker's library, the simulator replaying a
// recording), and recorder-setup.exe putting the recorder in place and
// taking it out.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "standin_test_support.h"
#include "version_block.h"
#include "version_stamp.h"

using namespace standin_test;

namespace {

std::string ProductName(const std::string& path) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    std::string data(size, '\0');
    char* name = nullptr;
    UINT length = 0;
    if (!size || !GetFileVersionInfoA(path.c_str(), 0, size, data.data()) ||
        !VerQueryValueA(data.data(), "\\StringFileInfo\\040904B0\\ProductName", reinterpret_cast<void**>(&name),
                        &length)) {
        return {};
    }
    return name;
}

TEST(VersionStamp, ACopyCarriesTheGivenProductVersionAndKeepsItsOwnName) {
    ScratchDirectory dir;
    const std::string copy = dir.File("KOB.dll");
    ASSERT_TRUE(CopyFileA((ExeDirectory() + "KOB.dll").c_str(), copy.c_str(), FALSE));
    const std::string name = ProductName(copy);
    ASSERT_NE(name.find("device simulator"), std::string::npos) << name;
    std::string problem;
    ASSERT_TRUE(versionstamp::StampProductVersion(copy, {12, 34, 567, 8901}, problem)) << problem;
    EXPECT_EQ(versionstamp::ProductVersionText(copy), "12.34.567.8901");
    EXPECT_EQ(ProductName(copy), name);
    // Stamped again, the new version wins; the library still loads and works.
    ASSERT_TRUE(versionstamp::StampProductVersion(copy, {1, 2, 30, 4}, problem)) << problem;
    EXPECT_EQ(versionstamp::ProductVersionText(copy), "1.2.30.4");
    HMODULE module = LoadLibraryA(copy.c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_NE(GetProcAddress(module, "UpdateWhatImage"), nullptr);
    FreeLibrary(module);

    dir.Write("plain.dll", "not a library");
    EXPECT_FALSE(versionstamp::StampProductVersion(dir.File("plain.dll"), {1, 0, 0, 0}, problem));
    EXPECT_NE(problem.find("plain.dll"), std::string::npos) << problem;
    EXPECT_FALSE(versionblock::WithProductVersion(std::string(40, 'x'), {1, 0, 0, 0}, problem));
}

TEST(VersionStamp, VersionTextsHaveFourNumbers) {
    EXPECT_EQ(versionblock::ParseVersion("1.2.30.4"), (versionblock::Version{1, 2, 30, 4}));
    EXPECT_EQ(versionblock::ParseVersion("65535.0.0.0"), (versionblock::Version{65535, 0, 0, 0}));
    for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "1.2..4", "1.2.3.65536", "a.b.c.d", "1.2.3.4 "}) {
        EXPECT_FALSE(versionblock::ParseVersion(bad)) << bad;
    }
}

DWORD RunSetup(const std::string& arguments) {
    std::string command = "\"" + ExeDirectory() + "recorder\\recorder-setup.exe\" " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &process)) {
        return 999;
    }
    WaitForSingleObject(process.hProcess, 60000);
    DWORD code = 999;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return code;
}

TEST(RecorderSetup, PutsTheRecorderInPlaceWithTheRealVersionAndTakesItOut) {
    ScratchDirectory dir;
    const std::string library = dir.File("KOB.dll"), real = dir.File("KOB.real.dll");
    ASSERT_TRUE(CopyFileA((ExeDirectory() + "KOB.dll").c_str(), library.c_str(), FALSE));
    std::string problem;
    ASSERT_TRUE(versionstamp::StampProductVersion(library, {3, 1, 0, 2}, problem)) << problem;
    const std::string folder = "\"" + dir.Path().substr(0, dir.Path().size() - 1) + "\"";

    EXPECT_EQ(RunSetup("install " + folder), 0u);
    EXPECT_NE(ProductName(library).find("KOB session recorder"), std::string::npos) << ProductName(library);
    EXPECT_EQ(versionstamp::ProductVersionText(library), "3.1.0.2");
    EXPECT_NE(ProductName(real).find("device simulator"), std::string::npos);
    EXPECT_EQ(RunSetup("install " + folder), 0u) << "in place already";
    EXPECT_NE(ProductName(real).find("device simulator"), std::string::npos) << "the real library was lost";

    EXPECT_EQ(RunSetup("remove " + folder), 0u);
    EXPECT_NE(ProductName(library).find("device simulator"), std::string::npos);
    EXPECT_EQ(GetFileAttributesA(real.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(RunSetup("remove " + folder), 1u) << "no recorder to take out";

    // A second real library is never overwritten.
    ASSERT_TRUE(CopyFileA(library.c_str(), real.c_str(), FALSE));
    EXPECT_EQ(RunSetup("install " + folder), 1u);
    EXPECT_NE(ProductName(library).find("device simulator"), std::string::npos);
    EXPECT_EQ(RunSetup("stamp"), 2u);
}

}  // namespace
