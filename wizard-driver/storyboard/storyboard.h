// Drives one run of the wizard through its screens as a user who accepts
// every step would, and records a storyboard of it: a picture of every new
// screen in the order shown, what each showed, the device calls made up to
// it, and the outcome.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "robot.h"

namespace storyboard {

struct Options {
    std::string name = "storyboard";  // working directory of the run under robot::WorkRoot()
    // The scenario file's bytes, handed to the simulator as they are; none:
    // the built-in healthy device.
    std::optional<std::string> scenarioText;
    std::string scenarioName;  // shown in the page's heading
    std::string args;          // Flashmend.exe's argument text
    std::string outDir;        // pictures, index.html and the journal go here; "": none
    int maxScreens = 100;      // a stress run without end is cut here
    // Settings of the stand-ins for this run, e.g. {"UI_TEXTS", "boundary"};
    // the robot passes these and keeps every other stand-in setting away.
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::pair<std::string, std::string>> files;  // robot::LaunchOptions::files
    std::optional<DWORD> history = 1;                        // robot::LaunchOptions::history: on unless said
};

struct Shot {
    std::string screen;  // robot::IdentifyScreen name
    std::string title;
    std::string picture;                             // file name in outDir, "" when none was taken
    std::vector<std::pair<int, std::string>> texts;  // control id, text
    std::vector<std::string> calls;                  // device calls journaled since the previous shot
};

struct Result {
    std::vector<Shot> shots;
    // "finished", "error", "cancelled" (a cancel was seen), "gave up" (the
    // recovery did), "no screen: <why>", "ended without an outcome: <how>",
    // "hung: ..." or "did not end: ...".
    std::string outcome;
    bool ended = false;  // the program exited by itself
    unsigned long exitCode = 0;
    std::string workDir;                  // of the run, with the files it left
    std::vector<std::string> history;     // the records the run appended to the outcome history as it ended
    std::vector<std::string> started;     // the records it appended as the update began
    std::vector<std::string> recordings;  // recordings the session recorder left in workDir, oldest first
    // The simulator's words when the replay reached a call that the recorded
    // library never returned from: the wizard waits there without end, as it
    // did, and the run is stopped (outcome "hung: ...").
    std::string neverReturned;
};

// The lines of a scenario as the simulator reads them: a line ends at CR
// LF, at LF or at CR alone.
std::vector<std::string> ScenarioLines(const std::string& text);

// The argument text a recording says the wizard was started with, or
// nothing for a scenario that is not a recording.
std::optional<std::string> RecordedArguments(const std::string& scenarioText);

// The name a recording was written under (without ".ini"), "" for a
// scenario that is not a recording.
std::string RecordingName(const std::string& scenarioText);

// The files a replay of a recording adds to the run: a copy of the
// simulator carrying the recorded library's product version, and KOB.conf
// as the recorded run read it, so that the titles read as they did. None
// for a scenario that is not a recording, or when files already gives a
// KOB.dll. Throws std::runtime_error when the copy cannot be made.
std::vector<std::pair<std::string, std::string>> ReplayFiles(const Options& options);

// The session recorder as the kit's set-up puts it in place: as KOB.dll a
// copy of it carrying the real library's product version, and the real
// library beside it as KOB.real.dll. The copy is made under
// robot::WorkRoot()\<name>-recorder. Throws std::runtime_error when it
// cannot be made.
std::vector<std::pair<std::string, std::string>> RecorderInPlace(const std::string& recorder, const std::string& real,
                                                                 const std::string& name);

// The outcome history file the program writes under the LOCALAPPDATA it
// is given (env), or the one it inherits.
std::string HistoryPath(const std::vector<std::pair<std::string, std::string>>& env);

// The photo stops the storyboard gives the simulator beside the scenario
// (stop. lines, the scenario itself left as it is): every image write
// pauses halfway through its progress so that its screen can be
// photographed at a known point. A timeline with a hold of its own, or a
// write held by the scenario, keeps it.
std::string PhotoStops(const std::string& scenarioText);

Result Run(const Options& options);

// Starts the run as it is, with the program's own pauses, for a person to
// click through; waits for its end and gives the outcome.
std::string RunInteractive(const Options& options);

// Writes index.html into outDir for result; pictures are named there with
// the extension given (the script converts the BMPs to PNG).
bool WritePage(const Options& options, const Result& result, const std::string& pictureExtension);

}  // namespace storyboard
