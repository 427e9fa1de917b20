// storyboard.exe: one run of the wizard, driven to its end, recorded.
//   storyboard.exe --package=DIR --work=DIR --out=DIR [--scenario=FILE]
//                  [--name=TEXT] [--args=TEXT] [--max-screens=N]
//                  [--texts=NAME] [--pictures=NAME]
//                  [--recorder=FILE] [--pace=recorded]
//   storyboard.exe --interactive --package=DIR --work=DIR [--scenario=FILE]
//                  [--name=TEXT] [--args=TEXT] [--texts=NAME] [--pictures=NAME]
// --texts and --pictures set UI.dll's UI_TEXTS and UI_PICTURES for the run
// (boundary texts; marker pictures where the stand-in has them).
// Prints one line per screen and a last line "outcome: ...". Exit status 0
// when the program ended by itself with one of its outcomes, 1 when it
// showed no screen (the outcome says why), ended without an outcome, had to
// be stopped, or the scenario was refused ("refused: FILE: why" and
// "outcome: refused", nothing run: a file that holds no scenario, a
// recording without its head, a name Windows opens as a device), 2 for a
// wrong command line. --interactive only starts the run, with the program's
// real pauses, and waits for the person at the screen to finish it.
// --recorder puts the session recorder (FILE) in the place of KOB.dll, with
// the package's simulator beside it as KOB.real.dll, and copies each
// recording it made (under its own name) and recorder_journal.log to --out.
// --pace=recorded replays a recording at its recorded pace. A recording
// given as --scenario starts the wizard with the argument text it was
// recorded with unless --args is given, and the simulator carries the
// recorded library's version so that the titles read as they did.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "scenario/scenario.h"
#include "storyboard.h"

namespace {

bool Value(const std::string& argument, const char* name, std::string& out) {
    std::string prefix = std::string("--") + name + "=";
    if (argument.rfind(prefix, 0) != 0) return false;
    out = argument.substr(prefix.size());
    return true;
}

// A run that showed its screens and ended with one of the wizard's outcomes.
bool RanToAnOutcome(const std::string& outcome) {
    return outcome == "finished" || outcome == "error" || outcome == "cancelled" || outcome == "gave up";
}

int Usage(const char* message) {
    std::fprintf(stderr,
                 "storyboard: %s\nusage: storyboard.exe --package=DIR --work=DIR --out=DIR "
                 "[--scenario=FILE] [--name=TEXT] [--args=TEXT] [--max-screens=N] [--texts=NAME] "
                 "[--pictures=NAME]\n",
                 message);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string package, work, out, scenario, maxScreens, texts, pictures, recorder, pace, ui;
    storyboard::Options options;
    bool interactive = false, argsGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        argsGiven = argsGiven || a.rfind("--args=", 0) == 0;
        if (a == "--interactive") {
            interactive = true;
            continue;
        }
        if (Value(a, "package", package) || Value(a, "work", work) || Value(a, "out", out) ||
            Value(a, "scenario", scenario) || Value(a, "name", options.scenarioName) ||
            Value(a, "args", options.args) || Value(a, "max-screens", maxScreens) || Value(a, "texts", texts) ||
            Value(a, "pictures", pictures) || Value(a, "recorder", recorder) || Value(a, "pace", pace) ||
            Value(a, "ui", ui)) {
            continue;
        }
        return Usage(("unknown argument " + a).c_str());
    }
    if (package.empty() || work.empty() || (out.empty() && !interactive)) {
        return Usage("--package, --work and --out are needed");
    }
    if (!maxScreens.empty()) {
        options.maxScreens = std::atoi(maxScreens.c_str());
        if (options.maxScreens < 1) return Usage("--max-screens needs a positive number");
    }
    if (!texts.empty()) options.env.push_back({"UI_TEXTS", texts});
    if (!pictures.empty()) options.env.push_back({"UI_PICTURES", pictures});
    robot::Configure(package, work);
    if (!pace.empty() && pace != "recorded" && pace != "full") return Usage("--pace is recorded or full");
    if (pace == "recorded") options.env.push_back({"KOBSIM_PACE", "recorded"});
    if (!recorder.empty()) {
        try {
            options.files = storyboard::RecorderInPlace(robot::WindowsPath(recorder), robot::PackageDir() + "\\KOB.dll",
                                                        "storyboard");
        } catch (const std::exception& error) {
            std::fprintf(stderr, "storyboard: %s\n", error.what());
            return 1;
        }
    }
    // A maker's UI.dll in place of the package's.
    if (!ui.empty()) options.files.push_back({"UI.dll", robot::WindowsPath(ui)});
    options.outDir = out.empty() ? "" : robot::WindowsPath(out);
    if (!scenario.empty()) {
        // A file that is not a scenario is refused before anything runs:
        // the healthy device stands in only when no file is given.
        const std::string path = robot::WindowsPath(scenario);
        std::string problem;
        if (kobsim::NamesDevice(path)) {
            problem =
                "the name is a device's (NUL, AUX, CON, PRN, COM1 to COM9, LPT1 to LPT9, with any extension), "
                "not a file's: not opened; give it under another name";
        } else {
            std::ifstream in(path, std::ios::binary);
            std::ostringstream text;
            if (in) text << in.rdbuf();
            if (!in || in.bad()) {
                problem = "cannot be read";
            } else {
                options.scenarioText = text.str();
                if (auto unusable = kobsim::GivenFileProblem(*options.scenarioText)) problem = *unusable;
            }
        }
        if (!problem.empty()) {
            std::printf("refused: %s: %s\n", scenario.c_str(), problem.c_str());
            std::printf("outcome: refused\n");
            return 1;
        }
    }
    if (options.scenarioName.empty()) options.scenarioName = scenario.empty() ? "healthy device" : scenario;
    if (!argsGiven) {
        if (auto recorded = storyboard::RecordedArguments(options.scenarioText.value_or(""))) options.args = *recorded;
    }

    storyboard::Result result;
    try {
        if (interactive) {
            std::string outcome = storyboard::RunInteractive(options);
            std::printf("outcome: %s\n", outcome.c_str());
            return RanToAnOutcome(outcome) ? 0 : 1;
        }
        result = storyboard::Run(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "storyboard: %s\n", error.what());
        return 1;
    }
    int number = 0;
    for (const storyboard::Shot& shot : result.shots) {
        std::printf("%02d %-8s %s\n", ++number, shot.screen.c_str(), shot.title.c_str());
    }
    // The simulator's own words: a crash of the recorded library, or a call
    // the program ended (or was ended) during.
    if (result.outcome.rfind("hung: ", 0) == 0) {
        const bool crashed = result.neverReturned.find("crashed in ") != std::string::npos;
        std::printf("%s: %s\n", crashed ? "crashed" : "never returned", result.neverReturned.c_str());
    }
    if (!recorder.empty()) {
        for (const std::string& recording : result.recordings) {
            const std::string name = recording.substr(recording.find_last_of('\\') + 1);
            if (CopyFileA(recording.c_str(), (options.outDir + "\\" + name).c_str(), FALSE)) {
                std::printf("recording: %s\n", name.c_str());
            } else {
                std::fprintf(stderr, "storyboard: cannot copy %s to %s\n", recording.c_str(), options.outDir.c_str());
            }
        }
        CopyFileA((result.workDir + "\\kob_recorder_journal.log").c_str(),
                  (options.outDir + "\\recorder_journal.log").c_str(), FALSE);
    }
    if (!storyboard::WritePage(options, result, "png")) {
        std::fprintf(stderr, "storyboard: cannot write %s\\index.html\n", options.outDir.c_str());
        return 1;
    }
    std::printf("outcome: %s\n", result.outcome.c_str());
    return RanToAnOutcome(result.outcome) && result.ended ? 0 : 1;
}
