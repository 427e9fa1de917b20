#include "recording.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kobrec {
namespace {

constexpr char kEnd[] = "\r\n";  // recordings are read in Notepad too

bool LineSafe(const std::string& bytes) {
    for (unsigned char c : bytes) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

// The reader trims blanks around a value and removes one pair of double
// quotes around it; quoting keeps both exactly.
std::string Quoted(const std::string& text) {
    bool needs = !text.empty() && (text.front() == ' ' || text.back() == ' ' || text.front() == '"');
    return needs ? "\"" + text + "\"" : text;
}

std::string Hex(const std::string& bytes) {
    std::string out;
    char pair[4];
    for (unsigned char c : bytes) {
        std::snprintf(pair, sizeof pair, out.empty() ? "%02X" : " %02X", c);
        out += pair;
    }
    return out;
}

// A text of the head: as it stands, or its bytes when a line cannot hold it.
std::string TextLine(const std::string& key, const std::string& text) {
    if (!LineSafe(text)) return key + ".hex = " + Hex(text) + kEnd;
    return key + " = " + Quoted(text) + kEnd;
}

std::string Upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

bool EqualNoCase(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

std::string Key(const char* kind, Operation op, uint32_t callNumber) {
    return std::string(kind) + "." + kobsim::OperationName(op) + "." + std::to_string(callNumber);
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
    mode.silent = EqualNoCase(arguments, "SilentMode");
    const size_t error = arguments.find("DefaultError");
    const std::string upper = Upper(arguments);
    if (error != std::string::npos) {
        mode.defaultError = true;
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
    out += "# Recorded by the KOB session recorder from " + h.library + kEnd;
    out += "# The device simulator replays it (KOBSIM_SCENARIO=<this file>; KOBSIM_PACE=recorded keeps the times).";
    out += kEnd;
    out += "# Each call is written when it begins (begun.) and again when it returns (result., durationMs.,";
    out += kEnd;
    out += "# record.); a call with begun. and no result. never returned. sent.<write>.<call>.<n> is one progress";
    out += kEnd;
    out += "# value: the value, the milliseconds after its call began, and the thread it came from (caller: the";
    out += kEnd;
    out += "# thread that called the write; other: any other).";
    out += kEnd;
    out += "description = recorded session " + h.fileName + " from " + h.startedAt + kEnd;
    out += TextLine("recorded.file", h.fileName);
    out += TextLine("recorded.at", h.startedAt);
    out += TextLine("recorded.library", h.library);
    out += TextLine("recorded.arguments", h.arguments);
    out += TextLine("recorded.mode", mode.Text());
    if (mode.stressTest) out += "recorded.stressCount = " + std::to_string(mode.stressCount) + kEnd;
    if (mode.defaultError) out += TextLine("recorded.defaultErrorText", mode.defaultErrorText);
    out += TextLine("recorded.version.Flashmend", h.programVersion);
    out += TextLine("recorded.version.UI", h.uiVersion);
    out += TextLine("recorded.version.KOB", h.libraryVersion);
    out += TextLine("recorded.platform", PlatformText(h));
    if (h.confRead) out += "recorded.conf.hex = " + Hex(h.conf) + kEnd;
    out += kEnd;
    return out;
}

std::string FieldLine(const std::string& key, const char* field, size_t width) {
    size_t length = 0;
    while (length < width && field[length] != '\0') ++length;
    std::string bytes(field, length);
    const bool full = length == width;
    if (!LineSafe(bytes)) return key + ".hex = " + Hex(bytes);
    return key + (full ? ".fill = " : " = ") + Quoted(bytes);
}

std::string BegunText(Operation op, uint32_t callNumber, uint32_t sessionCall) {
    return Key("begun", op, callNumber) + " = " + std::to_string(sessionCall) + kEnd;
}

std::string ReturnedText(Operation op, uint32_t callNumber, int32_t result, uint32_t durationMs,
                         const SessionRecord* record) {
    std::string out = Key("result", op, callNumber) + " = " + std::to_string(result) + kEnd;
    out += Key("durationMs", op, callNumber) + " = " + std::to_string(durationMs) + kEnd;
    if (!record) return out;
    const std::string prefix = Key("record", op, callNumber) + ".";
    for (int f = 0; f < 4; ++f) {
        out += FieldLine(prefix + "modelId" + std::to_string(f + 1), record->modelIds[f], sizeof record->modelIds[f]);
        out += kEnd;
    }
    for (int f = 0; f < 4; ++f) {
        out += FieldLine(prefix + "customerId" + std::to_string(f + 1), record->customerIds[f],
                         sizeof record->customerIds[f]);
        out += kEnd;
    }
    for (int f = 0; f < 6; ++f) {
        out += FieldLine(prefix + "infoText" + std::to_string(f + 1), record->infoTexts[f], sizeof record->infoTexts[f]);
        out += kEnd;
    }
    out += FieldLine(prefix + "cbText", record->cbText, sizeof record->cbText) + kEnd;
    return out;
}

std::string SentText(Operation op, uint32_t callNumber, uint32_t index, int32_t value, uint32_t atMs,
                     bool fromCaller) {
    return Key("sent", op, callNumber) + "." + std::to_string(index) + " = " + std::to_string(value) + " " +
           std::to_string(atMs) + " " + (fromCaller ? "caller" : "other") + kEnd;
}

std::string NoteText(const std::string& note) {
    std::string line = note;
    for (char& c : line) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return "# " + line + kEnd;
}

}  // namespace kobrec
