// The program's loader of system libraries, in a process of its own: a
// library found only beside the program is never taken for a system one,
// before or after the search is restricted, and the system's own are found.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "updater/core/system_libraries.h"

namespace {

std::wstring OwnFolder() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring text(path, length);
    return text.substr(0, text.find_last_of(L"\\/") + 1);
}

// The planted library beside this program under a name no system has, so
// that only a search of this program's folder can find it.
class SystemLibraries : public ::testing::Test {
protected:
    void SetUp() override {
        planted_ = OwnFolder() + L"planted-beside.dll";
        marker_ = planted_ + L".loaded";
        DeleteFileW(marker_.c_str());
        ASSERT_TRUE(CopyFileW((OwnFolder() + L"planted\\version.dll").c_str(), planted_.c_str(), FALSE));
    }
    bool PlantedRan() const { return GetFileAttributesW(marker_.c_str()) != INVALID_FILE_ATTRIBUTES; }
    std::wstring planted_, marker_;
};

TEST_F(SystemLibraries, AreTakenFromTheSystemFolderOnly) {
    EXPECT_EQ(LoadSystemLibrary(L"planted-beside.dll"), nullptr);
    EXPECT_FALSE(PlantedRan());

    HMODULE version = LoadSystemLibrary(L"version.dll");
    ASSERT_NE(version, nullptr);
    wchar_t loaded[MAX_PATH] = {}, system[MAX_PATH] = {};
    GetModuleFileNameW(version, loaded, MAX_PATH);
    GetSystemDirectoryW(system, MAX_PATH);
    EXPECT_EQ(_wcsnicmp(loaded, system, wcslen(system)), 0) << "version.dll came from " << std::wstring(loaded).c_str();

    // The reading functions work through it: this program has no version
    // resource, the system's kernel32.dll has one.
    char kernel[MAX_PATH] = {};
    GetSystemDirectoryA(kernel, MAX_PATH);
    std::string kernelPath = std::string(kernel) + "\\kernel32.dll";
    DWORD ignored = 0;
    const DWORD size = SystemGetFileVersionInfoSizeA(kernelPath.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::string block(size, '\0');
    ASSERT_TRUE(SystemGetFileVersionInfoA(kernelPath.c_str(), 0, size, block.data()));
    void* fixed = nullptr;
    UINT fixedSize = 0;
    EXPECT_TRUE(SystemVerQueryValueA(block.data(), "\\", &fixed, &fixedSize));
    EXPECT_GE(fixedSize, sizeof(VS_FIXEDFILEINFO));

    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
    EXPECT_TRUE(SystemInitCommonControlsEx(&controls));
    WNDCLASSA progress{};
    EXPECT_TRUE(GetClassInfoA(nullptr, PROGRESS_CLASSA, &progress)) << "no progress bar class";
}

TEST_F(SystemLibraries, AfterTheRestrictionANameAloneNoLongerFindsTheProgramsFolder) {
    // Without the restriction this program's folder is searched first.
    HMODULE before = LoadLibraryW(L"planted-beside.dll");
    ASSERT_NE(before, nullptr) << "the planted library cannot be loaded at all, so the test proves nothing";
    FreeLibrary(before);
    ASSERT_TRUE(PlantedRan());
    DeleteFileW(marker_.c_str());

    RestrictLibrarySearchToSystemFolder();
    EXPECT_EQ(LoadLibraryW(L"planted-beside.dll"), nullptr);
    EXPECT_EQ(LoadLibraryExW(L"planted-beside.dll", nullptr, 0), nullptr);
    EXPECT_FALSE(PlantedRan());
    // The system's own libraries are still found by name.
    EXPECT_NE(LoadLibraryW(L"version.dll"), nullptr);
}

}  // namespace
