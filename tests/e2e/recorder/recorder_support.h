// What the recorder's end-to-end tests share: reading files and journals,
// the calls and screens two runs must have alike, and the recorder put in
// place as the kit's set-up puts it.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "storyboard.h"
#include "updater/core/plain/history_record.h"
#include "version_stamp.h"

namespace recorder_test {

namespace fs = std::filesystem;

inline std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

inline std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) out.push_back(field);
    return out;
}

// The calls of a journal as a replay must repeat them: event, operation,
// arguments without addresses and handles, result. The power poller's
// CheckAC comes as often as the time on the power screen allows, so a run
// of equal polls counts once.
inline std::vector<std::string> Calls(const std::string& journal) {
    std::vector<std::string> out;
    std::string lastPoll;
    for (const std::string& line : Lines(journal)) {
        auto f = Fields(line);
        if (f.size() < 5 || f[0] == "0" || (f[1] != "begin" && f[1] != "end" && f[1] != "progress")) continue;
        std::string arguments = std::regex_replace(f[3], std::regex("(record|window)=0x[0-9A-F]+"), "$1=*");
        std::string call = f[1] + " " + f[2] + "(" + arguments + ") = " + f[4];
        if (f[2] == "CheckAC") {
            if (f[1] == "begin") continue;
            if (call == lastPoll) continue;
            lastPoll = call;
        }
        out.push_back(call);
    }
    return out;
}

// What a person sees of a screen. The title's "D:" names the version of
// the KOB.dll in the folder, which is the recorder's in one run and the
// simulator's in the other. A wait indicator is caught or not, as the time
// falls, and so is a window caught between two screens: both are left out.
inline std::vector<std::string> Screens(const storyboard::Result& run) {
    std::vector<std::string> out;
    for (const storyboard::Shot& shot : run.shots) {
        if (shot.screen == "122" || shot.screen.empty()) continue;
        std::string seen = shot.screen + " | " + std::regex_replace(shot.title, std::regex("D:[0-9]*"), "D:*");
        for (const auto& [id, text] : shot.texts) seen += " | " + std::to_string(id) + "=" + text;
        out.push_back(seen);
    }
    return out;
}

// A history record without what differs between two runs of one session:
// the run id, the times and the library's version.
inline std::string Comparable(const std::string& record) {
    std::string out = std::regex_replace(record, std::regex("\"(run|start|end)\":\"[^\"]*\","), "");
    out = std::regex_replace(out, std::regex("\"durationMs\":[0-9]+,"), "");
    return std::regex_replace(out, std::regex("\"KOB\":\"[^\"]*\""), "\"KOB\":*");
}

inline std::string Value(const std::string& record, const std::string& name) {
    std::smatch m;
    if (std::regex_search(record, m, std::regex("\"" + name + "\":(\"[^\"]*\"|[-0-9]+)"))) return m[1];
    return "(none)";
}

inline std::string AppData(const std::string& name) {
    std::string dir = robot::WorkRoot() + "\\" + name + "-appdata";
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

inline std::vector<std::pair<std::string, std::string>> RecorderFiles(const std::string& real) {
    return {{"KOB.dll", robot::WindowsPath(FLASHMEND_RECORDER)}, {"KOB.real.dll", real}};
}

// The files of a folder whose names match a pattern, sorted.
inline std::vector<std::string> Matching(const std::string& folder, const std::string& pattern) {
    std::vector<std::string> out;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\" + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return out;
    do {
        out.push_back(folder + "\\" + found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(out.begin(), out.end());
    return out;
}

// The recorder as the kit's set-up puts it in place, carrying the real
// library's product version.
inline std::vector<std::pair<std::string, std::string>> RecorderInPlace(const std::string& real,
                                                                        const std::string& name) {
    return storyboard::RecorderInPlace(robot::WindowsPath(FLASHMEND_RECORDER), real, name);
}

// The one recording a run left, "" when there is none or more than one.
inline std::string OnlyRecording(const storyboard::Result& run) {
    EXPECT_EQ(run.recordings.size(), 1u);
    return run.recordings.size() == 1 ? Read(run.recordings[0]) : "";
}

}  // namespace recorder_test
