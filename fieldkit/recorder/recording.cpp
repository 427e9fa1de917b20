/*
 * Reads the wizard's start arguments into a Mode and writes the head of a recording. HeadText
 * drives the rest: it has ModeOf read the raw arguments and PlatformText the conf bytes, then
 * strings comment lines, description and recorded values together. ArgumentText comes before that
 * path and cuts a whole command line down to the arguments. No state is kept between calls.
 */
#include "recording.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace kobrec {
namespace {

using kobsim::kLineEnd;

// Changes ASCII letters only and keeps the length, so an offset found in the original text holds
// in the result too; ModeOf counts on that.
std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

bool EqualNoCase(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

}  // namespace

std::string Mode::Text() const {
    std::string out;
    auto add = [&](const char* part) { out += (out.empty() ? "" : ", ") + std::string(part); };
    if (silent) add("silent");
    if (stressTest) add("stress test");
    if (defaultError) add("default error");
    return out.empty() ? "interactive" : out;
}

// From "C:\A B\w.exe" SilentMode, quotes included, SilentMode is left: the blank inside the quotes
// does not end the name. A quote that is never closed makes the whole line the name, and the
// result is empty.
std::string ArgumentText(const std::string& commandLine) {
    size_t at = 0;
    if (!commandLine.empty() && commandLine[0] == '"') {
        size_t close = commandLine.find('"', 1);
        at = close == std::string::npos ? commandLine.size() : close + 1;
    }
    while (at < commandLine.size() && commandLine[at] != ' ' && commandLine[at] != '\t') ++at;
    while (at < commandLine.size() && (commandLine[at] == ' ' || commandLine[at] == '\t')) ++at;
    return commandLine.substr(at);
}

Mode ModeOf(const std::string& arguments) {
    Mode mode;
    if (arguments.empty()) return mode;
    // The whole text must be this word, in any case; one more character, even a blank, and the
    // mode is not silent.
    mode.silent = EqualNoCase(arguments, "SilentMode");
    const size_t error = arguments.find("DefaultError");
    const std::string upper = Upper(arguments);
    if (error != std::string::npos) {
        mode.defaultError = true;
        // 12 is the length of DefaultError. The blank after it stays: DefaultError Low gives "
        // LOW".
        mode.defaultErrorText = upper.substr(error + 12);
    }
    if (upper.find("STRESSTEST") != std::string::npos) {
        mode.stressTest = true;
        // Seven characters from index 11 on, read as a decimal number.
        mode.stressCount = upper.size() > 11 ? std::atoi(upper.substr(11, 7).c_str()) : 0;
    }
    return mode;
}

std::string PlatformText(const Head& head) {
    if (!head.confRead) return "0";
    const std::string key = "[PLATFORM]=";
    size_t at = head.conf.find(key);
    if (at == std::string::npos) return "0";
    std::string text = head.conf.substr(at + key.size(), 6);
    return text.substr(0, text.find('\0'));
}

std::string HeadText(const Head& h) {
    const Mode mode = ModeOf(h.arguments);
    std::string out;
    out += std::string(kobsim::kRecordingMark) + " from " + h.library + kLineEnd;
    out += "# The device simulator replays it (KOBSIM_SCENARIO=<this file>; KOBSIM_PACE=recorded keeps the times).";
    out += kLineEnd;
    out += "# Each call is written when it begins (begun.) and again when it returns (result., durationMs.,";
    out += kLineEnd;
    out += "# record.); a call with begun. and no result. never returned. sent.<write>.<call>.<n> is one progress";
    out += kLineEnd;
    out += "# value: the value, the milliseconds after its call began, and the thread it came from (caller: the";
    out += kLineEnd;
    out += "# thread that called the write; other: any other).";
    out += kLineEnd;
    out += "description = recorded session " + h.fileName + " from " + h.startedAt + kLineEnd;
    out += kobsim::ValueLine("recorded.file", h.fileName);
    out += kobsim::ValueLine("recorded.at", h.startedAt);
    out += kobsim::ValueLine("recorded.library", h.library);
    out += kobsim::ValueLine("recorded.arguments", h.arguments);
    out += kobsim::ValueLine("recorded.mode", mode.Text());
    if (mode.stressTest) out += "recorded.stressCount = " + std::to_string(mode.stressCount) + kLineEnd;
    if (mode.defaultError) out += kobsim::ValueLine("recorded.defaultErrorText", mode.defaultErrorText);
    out += kobsim::ValueLine("recorded.version.Flashmend", h.programVersion);
    out += kobsim::ValueLine("recorded.version.UI", h.uiVersion);
    // Written even when empty: Replay in setup.cpp takes an empty value as "no version", but
    // without the key it leaves the simulator's version alone.
    out += kobsim::ValueLine("recorded.version.KOB", h.libraryVersion);
    if (h.libraryVersion.empty()) {
        out += kobsim::NoteText("The real library has no version resource; a replay gives the simulator none either.");
    }
    out += kobsim::ValueLine("recorded.platform", PlatformText(h));
    // Hex keeps zero bytes and line ends from breaking the line. Without this key Replay leaves
    // the kit's KOB.conf as it is.
    if (h.confRead) out += "recorded.conf.hex = " + kobsim::HexBytes(h.conf) + kLineEnd;
    out += kLineEnd;
    return out;
}

}  // namespace kobrec
