// System libraries come from the system folder only: version.dll and
// comctl32.dll planted beside the program are never loaded, with Wine's
// default choice and with Wine told to prefer a library found on the search
// path as Windows does, while the program still reads the product versions
// into its titles from the system's own version.dll.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "robot.h"

namespace {

using robot::LaunchOptions;
using robot::Program;

std::string TestDirectory() {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string text(path, length);
    return text.substr(0, text.find_last_of("\\/") + 1);
}

const std::vector<std::string> kPlanted = {"version.dll", "comctl32.dll"};

std::string PlantedPath(const std::string& name) { return TestDirectory() + "planted\\" + name; }

// What the planted libraries left in a folder: one line per library loaded.
std::string PlantedMarkers(const std::string& folder) {
    std::string found;
    for (const std::string& name : kPlanted) {
        const std::string marker = folder + "\\" + name + ".loaded";
        if (GetFileAttributesA(marker.c_str()) != INVALID_FILE_ATTRIBUTES) found += name + " was loaded\n";
    }
    return found;
}

// Runs a program from folder and waits for it; its exit code.
DWORD RunIn(const std::string& folder, const std::string& program) {
    std::string exe = folder + "\\" + program;
    std::string commandLine = "\"" + exe + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                        &info)) {
        return 0xFFFFFFFF;
    }
    WaitForSingleObject(info.hProcess, static_cast<DWORD>(robot::kTimeout.count()));
    DWORD code = 0xFFFFFFFE;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return code;
}

// Wine takes its own version.dll and comctl32.dll whatever lies beside a
// program, unless WINEDLLOVERRIDES says "n,b" for them: then it searches as
// Windows does, the program's folder first. Wine reads the variable when it
// starts a process, from the environment this test was started with, so the
// test runs twice: once as it is, once with that override.
bool SearchesAsWindows() {
    const char* overrides = std::getenv("WINEDLLOVERRIDES");
    return overrides != nullptr && std::string(overrides).find("version") != std::string::npos &&
           std::string(overrides).find("=n") != std::string::npos;
}

TEST(SystemLibraries, PlantedBesideTheProgramAreNotLoaded) {
    // The planted library does leave its mark when a process loads it (under
    // a name of its own: Wine would take its own version.dll for the name).
    {
        const std::string folder = robot::WorkRoot() + "\\planted-check";
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        const std::string copy = folder + "\\planted-check.dll";
        DeleteFileA((copy + ".loaded").c_str());
        ASSERT_TRUE(CopyFileA(PlantedPath("version.dll").c_str(), copy.c_str(), FALSE)) << PlantedPath("version.dll");
        HMODULE loaded = LoadLibraryA(copy.c_str());
        ASSERT_NE(loaded, nullptr);
        FreeLibrary(loaded);
        ASSERT_NE(GetFileAttributesA((copy + ".loaded").c_str()), INVALID_FILE_ATTRIBUTES);
    }

    LaunchOptions options;
    options.name = "planted";
    for (const std::string& name : kPlanted) options.files.push_back({name, PlantedPath(name)});
    options.files.push_back({"version_reader.exe", TestDirectory() + "version_reader.exe"});
    Program program(options);
    auto welcome = program.waitScreen("103");
    ASSERT_TRUE(welcome) << program.describe();
    // The versions come from the system's version.dll: the planted one would
    // give none.
    EXPECT_NE(welcome->title().find("  D:2307  U:1520  P:"), std::string::npos) << welcome->title();
    ASSERT_TRUE(welcome->press(IDCANCEL));
    ASSERT_TRUE(program.waitExit());
    EXPECT_EQ(PlantedMarkers(program.workDir()), "");

    // A program that links version.dll at load time, run from the same folder,
    // is the proof that this system would load a planted library.
    if (SearchesAsWindows()) {
        EXPECT_EQ(RunIn(program.workDir(), "version_reader.exe"), 1u)
            << "the planted version.dll answers every file with no version";
        EXPECT_EQ(PlantedMarkers(program.workDir()), "version.dll was loaded\n")
            << "this system does not load a planted version.dll, so the test proves nothing";
    }
}

}  // namespace
