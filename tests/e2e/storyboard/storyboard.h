// Drives one run of the wizard through its screens as a user who accepts
// every step would, and records a storyboard of it: a picture of every new
// screen in the order shown, what each showed, the device calls made up to
// it, and the outcome.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "robot.h"

namespace storyboard {

struct Options {
    std::string name = "storyboard";  // working directory of the run under robot::WorkRoot()
    std::string scenarioText;         // the scenario file's text; empty: the healthy device
    std::string scenarioName;         // shown in the page's heading
    std::string args;                 // Flashmend.exe's argument text
    std::string outDir;               // pictures, index.html and the journal go here; "": none
    int maxScreens = 100;             // a stress run without end is cut here
    // Settings of the stand-ins for this run, e.g. {"UI_TEXTS", "boundary"};
    // the robot passes these and keeps every other stand-in setting away.
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::pair<std::string, std::string>> files;  // robot::LaunchOptions::files
    std::optional<DWORD> history = 1;  // robot::LaunchOptions::history: on unless said
};

struct Shot {
    std::string screen;  // robot::IdentifyScreen name
    std::string title;
    std::string picture;  // file name in outDir, "" when none was taken
    std::vector<std::pair<int, std::string>> texts;  // control id, text
    std::vector<std::string> calls;  // device calls journaled since the previous shot
};

struct Result {
    std::vector<Shot> shots;
    std::string outcome;  // "finished", "error", "cancelled", or "did not end: ..."
    bool ended = false;   // the program exited by itself
    unsigned long exitCode = 0;
    std::string workDir;               // of the run, with the files it left
    std::vector<std::string> history;  // the records the run appended to the outcome history as it ended
    std::vector<std::string> started;  // the records it appended as the update began
};

// The outcome history file the program writes under the LOCALAPPDATA it
// is given (env), or the one it inherits.
std::string HistoryPath(const std::vector<std::pair<std::string, std::string>>& env);

// The scenario as the storyboard runs it: every image write pauses halfway
// through its progress so that its screen can be photographed at a known
// point. Values, results and everything else stay as written.
std::string WithPhotoStops(const std::string& scenarioText);

Result Run(const Options& options);

// Starts the run as it is, with the program's own pauses, for a person to
// click through; waits for its end and gives the outcome.
std::string RunInteractive(const Options& options);

// Writes index.html into outDir for result; pictures are named there with
// the extension given (the script converts the BMPs to PNG).
bool WritePage(const Options& options, const Result& result, const std::string& pictureExtension);

}  // namespace storyboard
