#include "storyboard.h"

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <map>
#include <set>
#include <sstream>

#include "scenario/scenario.h"
#include "updater/core/plain/history_record.h"
#include "version_stamp.h"
#include "updater/screenkit/plain/screen_catalogue.h"

namespace storyboard {
namespace {

using robot::Ms;
using robot::Window;

const char* const kImageWrites[] = {"UpdateRadio", "UpdateExtended", "UpdateCE"};

// The screen catalogue's entry of a screen the robot names ("303/304" by
// its first template); null for the message box and unknown names.
const catalogue::Screen* CatalogueEntry(const std::string& screen) {
    if (screen.empty() || screen[0] < '0' || screen[0] > '9') return nullptr;
    return catalogue::ScreenOf(std::atoi(screen.c_str()));
}

// The button a user who goes along with every step presses; 0 for the
// screens that close by themselves.
int ProceedButton(const std::string& screen) {
    if (screen == "messagebox") return IDOK;
    const catalogue::Screen* entry = CatalogueEntry(screen);
    return entry ? entry->proceed : 0;
}

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string Trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return {};
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Pictures of a window until two in a row are the same, so that a
// half-drawn screen is never kept.
bool CaptureSteady(const Window& window, const std::string& path) {
    std::string previous;
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (!window.settle()) return false;
        RECT area = window.rect();
        if (!robot::SaveScreenshot(path, &area)) return false;
        std::string now = ReadFileBytes(path);
        if (!previous.empty() && now == previous) return true;
        previous = std::move(now);
    }
    return true;  // a screen that keeps changing: the last picture stands
}

std::string Html(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The records the run appended to the outcome history after its first
// before bytes: as the update began (started), and as it ended.
void ReadRunRecords(const std::string& historyPath, size_t before, Result& result) {
    const std::string history = ReadFileBytes(historyPath);
    if (history.size() <= before) return;
    for (std::string& record : CompleteHistoryLines(history.substr(before))) {
        const bool started = record.find("\"record\":\"started\"") != std::string::npos;
        (started ? result.started : result.history).push_back(std::move(record));
    }
}

// A text field of a history record ("" when it has none), its escapes undone.
std::string RecordField(const std::string& record, const std::string& name) {
    const std::string key = "\"" + name + "\":\"";
    size_t at = record.find(key);
    if (at == std::string::npos) return {};
    std::string value;
    for (size_t i = at + key.size(); i < record.size() && record[i] != '"'; ++i) {
        if (record[i] == '\\' && i + 1 < record.size()) ++i;
        value += record[i];
    }
    return value;
}

std::string Ending(unsigned long exitCode) {
    char text[96];
    if (exitCode >= 0xC0000000ul) {
        std::snprintf(text, sizeof text, "the program crashed (exception 0x%08lX)", exitCode);
    } else {
        std::snprintf(text, sizeof text, "the program ended with exit code %lu", exitCode);
    }
    return text;
}

// The process of another Flashmend whose single-instance window (class
// "KOB") is on this desktop, or 0.
DWORD AnotherCopy(DWORD ours) {
    HWND window = FindWindowA("KOB", nullptr);
    DWORD process = 0;
    if (window) GetWindowThreadProcessId(window, &process);
    return process == ours ? 0 : process;
}

// Why a run that ended by itself showed no screen: the run's own record,
// the window of another copy, how the process ended, the display.
std::string NoScreenReason(const Result& result, DWORD pid) {
    const std::string record = result.history.empty() ? "" : result.history.back();
    const DWORD other = AnotherCopy(pid);
    std::string reason;
    if (RecordField(record, "outcome") == "not run")
        reason = "the program did not run: " + RecordField(record, "reason");
    if (other) {
        reason += (reason.empty() ? "" : "; ") +
                  std::string("another Flashmend is already running on this desktop (process ") +
                  std::to_string(other) + ", its window of class KOB), and a second copy ends at once";
    }
    if (!reason.empty()) return reason;
    if (result.exitCode != 0) return Ending(result.exitCode) + " before its first screen";
    // The wizard ends with exit code 0 when it cannot make its first window.
    HWND probe = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (!probe) {
        return "the display failed: no window can be made on it (error " + std::to_string(GetLastError()) + ")";
    }
    DestroyWindow(probe);
    return "the program ended with exit code 0 before its first screen: it could not make its first window "
           "(the display may have failed)";
}

// How a run that ended by itself ended. "cancelled" only when a cancel was
// seen: the run's record says so or, with no record, the storyboard
// pressed a cancel button; a run that ends with no outcome otherwise is
// told by how its process ended.
std::string EndedOutcome(const Result& result, DWORD pid, bool cancelPressed, bool screensShown) {
    if (!screensShown) return "no screen: " + NoScreenReason(result, pid);
    if (auto useKob = robot::ReadUseKob()) return *useKob == 1 ? "finished" : "error";
    const std::string record = result.history.empty() ? "" : result.history.back();
    const std::string said = RecordField(record, "outcome");
    if (said == "cancelled" || said == "gave up") return said;
    if (said.empty() && cancelPressed && result.exitCode == 0) return "cancelled";
    std::string text = "ended without an outcome: " + Ending(result.exitCode);
    if (!said.empty())
        text += " (its record: " + said +
                (RecordField(record, "reason").empty() ? "" : ", " + RecordField(record, "reason")) + ")";
    return text;
}

// The stand-in settings of the run, for the page's heading.
std::string Settings(const Options& options) {
    std::string text;
    for (const auto& [name, value] : options.env) text += " &middot; <code>" + Html(name + "=" + value) + "</code>";
    return text;
}

const char* ScreenRole(const std::string& screen) {
    if (screen == "messagebox") return "message box";
    const catalogue::Screen* entry = CatalogueEntry(screen);
    return entry ? entry->role : "error";
}

}  // namespace

std::vector<std::string> ScenarioLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
        if (end < text.size() && text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    }
    return lines;
}

std::string PhotoStops(const std::string& scenarioText) {
    std::string out;
    bool timelineGiven[3] = {}, holdGiven[3] = {};
    // A recording's writes, call by call: how many values each sent, and
    // whether it already has its stop.
    std::map<std::string, int> sentValues;
    std::set<std::string> recordedWrites, stopped;
    auto half = [](size_t values) { return std::to_string(values / 2 + values % 2); };

    for (const std::string& text : ScenarioLines(scenarioText)) {
        size_t equals = text.find('=');
        std::string key = equals == std::string::npos ? "" : Lower(Trim(text.substr(0, equals)));
        for (int i = 0; i < 3; ++i) {
            std::string op = Lower(kImageWrites[i]);
            if (key == "hold." + op) holdGiven[i] = true;
            auto callOf = [&](const std::string& prefix) {
                std::string rest = key.substr(prefix.size());
                return std::string(kImageWrites[i]) + "." + rest.substr(0, rest.find('.'));
            };
            if (key.rfind("begun." + op + ".", 0) == 0) recordedWrites.insert(callOf("begun." + op + "."));
            if (key.rfind("sent." + op + ".", 0) == 0) ++sentValues[callOf("sent." + op + ".")];
            if (key.rfind("stop." + op, 0) == 0)
                stopped.insert(key == "stop." + op ? kImageWrites[i] : callOf("stop." + op + "."));
            // A recording's timeline of one call, progress.<write>.<call>, stops too.
            const bool ownTimeline = key.rfind("progress." + op + ".", 0) == 0;
            if (key != "progress." + op && !ownTimeline) continue;
            if (!ownTimeline) timelineGiven[i] = true;
            std::istringstream values(text.substr(equals + 1));
            std::vector<std::string> tokens;
            for (std::string token; values >> token;) tokens.push_back(token);
            bool hasMarker =
                std::any_of(tokens.begin(), tokens.end(), [](const std::string& t) { return Lower(t) == "hold"; });
            const std::string stop = ownTimeline ? callOf("progress." + op + ".") : std::string(kImageWrites[i]);
            if (!hasMarker && !stopped.count(stop)) out += "stop." + stop + " = " + half(tokens.size()) + "\n";
        }
    }
    // A recorded write stops halfway through the values it sent, where
    // the run it was recorded from stopped (a hold of the recording's own
    // leaves it as it is).
    for (const std::string& write : recordedWrites) {
        const std::string op = write.substr(0, write.find('.'));
        bool held = false;
        for (int i = 0; i < 3; ++i) held = held || (op == kImageWrites[i] && holdGiven[i]);
        if (stopped.count(write) || held) continue;
        out += "stop." + write + " = " + half(sentValues[write]) + "\n";
    }
    // The device's own timeline, 0 to 100 in steps of 10, stops after 50.
    const kobsim::Scenario device = kobsim::Scenario::Healthy();
    for (int i = 0; i < 3; ++i) {
        if (!timelineGiven[i] && !holdGiven[i] && recordedWrites.empty() && !stopped.count(kImageWrites[i])) {
            const auto& timeline = device.progress[static_cast<size_t>(*kobsim::OperationByName(kImageWrites[i]))];
            out += std::string("stop.") + kImageWrites[i] + " = " + half(timeline.size()) + "\n";
        }
    }
    return out;
}

namespace {

std::map<std::string, std::string> RecordedKeys(const std::string& scenarioText) {
    auto parsed = kobsim::ParseScenario(scenarioText);
    return parsed.error ? std::map<std::string, std::string>{} : parsed.scenario.recorded;
}

std::string Unquoted(const std::string& value) {
    return value.size() >= 2 && value.front() == '"' && value.back() == '"' ? value.substr(1, value.size() - 2) : value;
}

std::string HexBytes(const std::string& value) {
    std::string out, digits;
    for (char c : value) {
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    }
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        out += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    }
    return out;
}

}  // namespace

std::optional<std::string> RecordedArguments(const std::string& scenarioText) {
    auto keys = RecordedKeys(scenarioText);
    if (auto it = keys.find("arguments"); it != keys.end()) return Unquoted(it->second);
    if (auto it = keys.find("arguments.hex"); it != keys.end()) return HexBytes(it->second);
    return std::nullopt;
}

std::string RecordingName(const std::string& scenarioText) {
    auto keys = RecordedKeys(scenarioText);
    auto it = keys.find("file");
    return it == keys.end() ? "" : Unquoted(it->second);
}

std::vector<std::pair<std::string, std::string>> ReplayFiles(const Options& options) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& [name, from] : options.files) {
        if (Lower(name) == "kob.dll") return files;
    }
    auto keys = RecordedKeys(options.scenarioText.value_or(""));
    const std::string folder = robot::WorkRoot() + "\\" + options.name + "-replayed-files";
    // The recorded library's version, or none when it had none (an empty
    // value); a value that is no version leaves the simulator's.
    const bool stamp = keys.count("version.kob") &&
                       (keys["version.kob"].empty() || versionblock::ParseVersion(keys["version.kob"]).has_value());
    const bool conf = keys.count("conf.hex") != 0;
    if (!stamp && !conf) return files;
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    if (stamp) {
        const std::string library = folder + "\\KOB.dll";
        if (!CopyFileA((robot::PackageDir() + "\\KOB.dll").c_str(), library.c_str(), FALSE)) {
            throw std::runtime_error("cannot copy the simulator to " + library);
        }
        std::string problem;
        if (!versionstamp::StampProductVersionText(library, keys["version.kob"], problem)) {
            throw std::runtime_error("cannot give the simulator the recorded version: " + problem);
        }
        files.push_back({"KOB.dll", library});
    }
    if (conf) {
        const std::string path = folder + "\\KOB.conf";
        std::ofstream(path, std::ios::binary) << HexBytes(keys["conf.hex"]);
        files.push_back({"KOB.conf", path});
    }
    return files;
}

std::vector<std::pair<std::string, std::string>> RecorderInPlace(const std::string& recorder, const std::string& real,
                                                                 const std::string& name) {
    const std::string folder = robot::WorkRoot() + "\\" + name + "-recorder";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::string copy = folder + "\\KOB.dll";
    if (!CopyFileA(recorder.c_str(), copy.c_str(), FALSE)) throw std::runtime_error("cannot copy " + recorder);
    std::string problem;
    if (!versionstamp::StampProductVersionText(copy, versionstamp::ProductVersionText(real), problem)) {
        throw std::runtime_error("cannot give the recorder the real library's version: " + problem);
    }
    return {{"KOB.dll", copy}, {"KOB.real.dll", real}};
}

std::string HistoryPath(const std::vector<std::pair<std::string, std::string>>& env) {
    std::string base;
    for (const auto& [name, value] : env) {
        if (Lower(name) == "localappdata") base = value;
    }
    if (base.empty()) {
        const char* inherited = std::getenv("LOCALAPPDATA");
        base = inherited ? inherited : "";
    }
    return base.empty() ? "" : base + "\\Flashmend\\history.jsonl";
}

Result Run(const Options& options) {
    Result result;
    robot::LaunchOptions launch;
    launch.name = options.name;
    launch.args = options.args;
    // The scenario goes as given, byte for byte; the stops beside it.
    launch.scenario = options.scenarioText;
    launch.stops = PhotoStops(options.scenarioText.value_or(""));
    launch.env = options.env;
    launch.files = options.files;
    for (auto& file : ReplayFiles(options)) launch.files.push_back(std::move(file));
    launch.history = options.history;
    const std::string historyPath = HistoryPath(options.env);
    const size_t historyBefore = ReadFileBytes(historyPath).size();
    robot::Program program(launch);
    result.workDir = program.workDir();

    std::vector<HWND> seen;
    size_t journalUsed = 0;
    bool cancelPressed = false;

    // A screen gone before its picture was taken (a wait indicator of a
    // moment) is left out; its device calls go to the next screen.
    auto takeShot = [&](const Window& window, const std::string& screen) {
        Shot shot;
        shot.screen = screen;
        shot.title = window.title();
        for (int id : window.controlIds()) {
            if (id == -1) continue;
            std::string text = window.text(id);
            if (!text.empty()) shot.texts.emplace_back(id, text);
        }
        if (!options.outDir.empty()) {
            char name[64];
            std::snprintf(name, sizeof name, "%02d-%s", static_cast<int>(result.shots.size() + 1),
                          screen == "303/304" ? "303-304" : screen.c_str());
            std::string path = options.outDir + "\\" + name + ".bmp";
            if (!CaptureSteady(window, path) || !window.visible()) {
                DeleteFileA(path.c_str());
                return;
            }
            shot.picture = name;
        }
        auto lines = program.journalLines();
        for (; journalUsed < lines.size(); ++journalUsed) {
            const auto& f = lines[journalUsed];
            if (f.size() >= 5 && f[1] == "end") shot.calls.push_back(f[2] + "(" + f[3] + ") = " + f[4]);
            if (f.size() >= 4 && f[1] == "error") shot.calls.push_back("scenario error: " + f[3]);
        }
        // A call still running while the picture is taken (an image write
        // at its stop) is named here too; its result follows with the next screen.
        for (const auto& f : lines) {
            if (f.size() < 4 || f[1] != "begin") continue;
            bool ended = std::any_of(lines.begin(), lines.end(), [&](const std::vector<std::string>& g) {
                return g.size() > 1 && g[0] == f[0] && g[1] == "end";
            });
            if (!ended) shot.calls.push_back(f[2] + "(" + f[3] + ") ... running");
        }
        result.shots.push_back(std::move(shot));
    };

    auto releaseHeld = [&] {
        for (const char* op : kImageWrites) program.release(op);
    };

    while (static_cast<int>(result.shots.size()) < options.maxScreens) {
        seen.erase(std::remove_if(seen.begin(), seen.end(), [](HWND h) { return !IsWindow(h); }), seen.end());
        std::optional<Window> fresh;
        const char* held = nullptr;
        bool happened = robot::WaitUntil(
            [&] {
                if (!program.running()) return true;
                for (const auto& f : program.journalLines()) {
                    if (f.size() > 3 && f[1] == "never-returned") result.neverReturned = f[3];
                }
                if (!result.neverReturned.empty()) return true;
                for (const char* op : kImageWrites) {
                    if (program.waitBegun(op, Ms(0))) {
                        held = op;
                        return true;
                    }
                }
                fresh = program.waitNewScreen(seen, Ms(0));
                return fresh.has_value();
            },
            Ms(120000));
        if (!happened) {
            result.outcome = "did not end: no new screen for two minutes";
            break;
        }
        if (!program.running()) break;
        if (!result.neverReturned.empty()) {
            // What the user was left with: every screen up once one is (a
            // wait indicator comes up on a thread of its own), photographed
            // again if it was before, as it stands now.
            robot::WaitUntil([&] { return !program.screens().empty(); }, Ms(10000));
            for (const Window& window : program.screens()) takeShot(window, window.screen());
            result.outcome = "hung: " + result.neverReturned;
            break;
        }

        if (held) {
            // The write stops halfway: its progress screen is up and steady.
            if (auto progress = program.waitScreen("102")) {
                takeShot(*progress, "102");
                seen.push_back(progress->handle());
            }
            program.release(held);
            continue;
        }

        std::string screen = fresh->screen();
        seen.push_back(fresh->handle());
        if (screen == "102") {
            // Photographed when its write reaches the stop; a write the
            // scenario does not let stop is photographed as it is.
            bool stopped = false;
            robot::WaitUntil([&] {
                for (const char* op : kImageWrites) {
                    if (program.waitBegun(op, Ms(0))) {
                        held = op;
                        stopped = true;
                        return true;
                    }
                }
                return !fresh->visible();
            });
            if (fresh->visible()) takeShot(*fresh, screen);
            if (stopped) program.release(held);
            continue;
        }

        takeShot(*fresh, screen);
        int button = ProceedButton(screen);
        if (button == 0) continue;  // closes by itself
        // The power check's OK waits for good power; when a few polls have
        // come and gone with OK still disabled, the power will not do and
        // the user can only cancel.
        auto polls = [&] {
            int count = 0;
            for (const auto& f : program.journalLines()) count += f.size() > 2 && f[1] == "end" && f[2] == "CheckAC";
            return count;
        };
        const int pollsBefore = screen == "105" ? polls() : 0;
        if (!robot::WaitUntil(
                [&] {
                    return !fresh->visible() || fresh->controlEnabled(button) ||
                           (screen == "105" && polls() - pollsBefore >= 5 && !fresh->controlEnabled(button));
                },
                Ms(60000)) ||
            !fresh->controlEnabled(button)) {
            button = IDCANCEL;
        }
        if (!fresh->visible()) continue;
        fresh->press(button);
        cancelPressed = cancelPressed || button == IDCANCEL;
        if (!program.waitGone(*fresh)) {
            result.outcome = "did not end: screen " + screen + " stayed after its button was pressed";
            break;
        }
    }
    releaseHeld();

    if (result.outcome.empty() && program.running()) {
        result.outcome = "did not end: stopped after " + std::to_string(result.shots.size()) + " screens";
    }
    if (result.outcome.empty() && !program.waitExit()) result.outcome = "did not end";
    const bool ended = result.outcome.empty();
    if (ended) {
        result.ended = true;
        result.exitCode = program.exitCode().value_or(0);
        // Calls after the last screen (closing the session) belong to it.
        auto lines = program.journalLines();
        if (!result.shots.empty()) {
            for (; journalUsed < lines.size(); ++journalUsed) {
                const auto& f = lines[journalUsed];
                if (f.size() >= 5 && f[1] == "end")
                    result.shots.back().calls.push_back(f[2] + "(" + f[3] + ") = " + f[4]);
            }
        }
    } else {
        program.kill();
    }
    if (!options.outDir.empty()) {
        std::ofstream journal(options.outDir + "\\journal.log", std::ios::binary);
        journal << program.journal();
    }
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((result.workDir + "\\kob_recorded-*.ini").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            result.recordings.push_back(result.workDir + "\\" + found.cFileName);
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    std::sort(result.recordings.begin(), result.recordings.end());
    ReadRunRecords(historyPath, historyBefore, result);
    if (ended) result.outcome = EndedOutcome(result, program.pid(), cancelPressed, !result.shots.empty());
    return result;
}

std::string RunInteractive(const Options& options) {
    robot::LaunchOptions launch;
    launch.name = options.name;
    launch.args = options.args;
    launch.history = options.history;
    launch.scenario = options.scenarioText;
    launch.env = options.env;
    launch.files = options.files;
    for (auto& file : ReplayFiles(options)) launch.files.push_back(std::move(file));
    const char* scale = std::getenv("FLASHMEND_PAUSE_SCALE");
    launch.env.push_back({"FLASHMEND_PAUSE_SCALE", scale && *scale ? scale : "1"});
    const std::string historyPath = HistoryPath(options.env);
    const size_t historyBefore = ReadFileBytes(historyPath).size();
    robot::Program program(launch);
    while (!program.waitExit(Ms(3600000))) {
    }
    Result result;
    result.ended = true;
    result.exitCode = program.exitCode().value_or(0);
    ReadRunRecords(historyPath, historyBefore, result);
    // The person saw the screens; a copy that did not run showed none.
    const std::string said = result.history.empty() ? "" : RecordField(result.history.back(), "outcome");
    return EndedOutcome(result, program.pid(), false, said != "not run" && !AnotherCopy(program.pid()));
}

bool WritePage(const Options& options, const Result& result, const std::string& pictureExtension) {
    std::ofstream page(options.outDir + "\\index.html", std::ios::binary);
    if (!page) return false;
    std::string registry = result.outcome == "finished" ? "UseKOB = 1"
                           : result.outcome == "error"  ? "UseKOB = 0"
                           : result.ended               ? "UseKOB absent"
                                                        : "the program was stopped";
    // The texts are the system's ANSI code page's bytes, as the screens show them.
    const UINT codePage = GetACP();
    const std::string charset = codePage == 932 ? "shift_jis" : "windows-" + std::to_string(codePage);
    page << "<!DOCTYPE html>\n<html><head><meta charset=\"" << charset
         << "\"><title>Flashmend storyboard: " << Html(options.scenarioName) << "</title>\n<style>\n"
         << "body{font-family:sans-serif;margin:2em;background:#f4f4f4}\n"
         << "table{border-collapse:collapse}td{vertical-align:top;padding:.8em;border-bottom:1px solid #ccc}\n"
         << "pre{font-size:12px;margin:0;white-space:pre-wrap;max-width:38em}\n"
         << "pre.texts{max-width:30em;overflow-wrap:anywhere}\n"
         << ".outcome{font-size:1.3em;font-weight:bold}\n</style></head><body>\n"
         << "<h1>Flashmend storyboard</h1>\n"
         << "<p>Scenario: <b>" << Html(options.scenarioName) << "</b>"
         << (options.args.empty() ? "" : " &middot; arguments: <code>" + Html(options.args) + "</code>")
         << Settings(options) << "</p>\n"
         << "<p class=\"outcome\">Outcome: " << Html(result.outcome) << " (" << registry << ")"
         << (result.ended ? ", exit code " + std::to_string(result.exitCode) : "") << "</p>\n"
         << "<p>The run's record in the outcome history";
    if (result.history.empty()) {
        page << ": none was written.</p>\n";
    } else {
        page << " (" << Html(HistoryPath(options.env)) << "):</p>\n";
        for (const std::string& record : result.history)
            page << "<pre class=\"history\">" << Html(record) << "</pre>\n";
    }
    page << "<p>" << result.shots.size()
         << " screens in the order shown; beside each, the texts of its controls (by control number) and the "
            "device calls made since the screen before it. "
            "The full journal: <a href=\"journal.log\">journal.log</a>.</p>\n<table>\n";
    int number = 0;
    for (const Shot& shot : result.shots) {
        page << "<tr><td><h3>" << ++number << ". " << ScreenRole(shot.screen) << " (" << Html(shot.screen)
             << ")</h3><p>" << Html(shot.title) << "</p>";
        if (!shot.picture.empty()) {
            page << "<img src=\"" << shot.picture << "." << pictureExtension << "\" alt=\"screen " << Html(shot.screen)
                 << "\">";
        }
        page << "</td><td><pre class=\"texts\">";
        for (const auto& [id, text] : shot.texts) page << id << ": " << Html(text) << "\n";
        page << "</pre></td><td><pre>";
        for (const std::string& call : shot.calls) page << Html(call) << "\n";
        page << "</pre></td></tr>\n";
    }
    page << "</table>\n</body></html>\n";
    return static_cast<bool>(page);
}

}  // namespace storyboard
