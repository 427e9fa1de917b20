/*
 * Builds the lines of a scenario or recording as strings and leaves writing them to the caller.
 * Key names the call a line belongs to, LineSafe decides whether a value can stand as text or must
 * become hexadecimal, and Quoted guards its ends. Nothing is kept between calls, so the caller
 * supplies call numbers and times.
 */
#include "scenario/writer.h"

#include <cstdio>

namespace kobsim {
namespace {

// Control bytes, tab included, make a text unfit for a line. The loop reads unsigned char because
// a signed one would turn bytes from 0x80 up negative and fail them too.
bool LineSafe(const std::string& bytes) {
    for (unsigned char c : bytes) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

// The reader trims blanks around a value and removes one pair of double
// quotes around it; quoting keeps both exactly.
std::string Quoted(const std::string& text) {
    // A quote at the end alone needs no care, since the reader removes only a pair.
    bool needs = !text.empty() && (text.front() == ' ' || text.back() == ' ' || text.front() == '"');
    return needs ? "\"" + text + "\"" : text;
}

std::string Key(const char* kind, Operation op, uint32_t callNumber) {
    return std::string(kind) + "." + OperationName(op) + "." + std::to_string(callNumber);
}

}  // namespace

std::string HexBytes(const std::string& bytes) {
    std::string out;
    char pair[4];
    for (unsigned char c : bytes) {
        // A blank, two digits and the terminator fill pair exactly.
        std::snprintf(pair, sizeof pair, out.empty() ? "%02X" : " %02X", c);
        out += pair;
    }
    return out;
}

std::string ValueLine(const std::string& key, const std::string& text) {
    if (!LineSafe(text)) return key + ".hex = " + HexBytes(text) + kLineEnd;
    return key + " = " + Quoted(text) + kLineEnd;
}

std::string FieldLine(const std::string& key, const char* field, size_t width) {
    size_t length = 0;
    while (length < width && field[length] != '\0') ++length;
    std::string bytes(field, length);
    // With no terminator within width the text is the whole field, so repeating it to the last
    // byte gives back the same bytes.
    const bool full = length == width;
    if (!LineSafe(bytes)) return key + ".hex = " + HexBytes(bytes);
    return key + (full ? ".fill = " : " = ") + Quoted(bytes);
}

std::string BegunText(Operation op, uint32_t callNumber, uint32_t sessionCall) {
    return Key("begun", op, callNumber) + " = " + std::to_string(sessionCall) + kLineEnd;
}

std::string ReturnedText(Operation op, uint32_t callNumber, int32_t result, uint32_t durationMs,
                         const SessionRecord* record) {
    std::string out = Key("result", op, callNumber) + " = " + std::to_string(result) + kLineEnd;
    out += Key("durationMs", op, callNumber) + " = " + std::to_string(durationMs) + kLineEnd;
    if (!record) return out;
    const std::string prefix = Key("record", op, callNumber) + ".";
    // Key numbers start at 1, so modelIds[0] becomes modelId1; FieldLine adds no line end, hence
    // the one appended after each field.
    for (int f = 0; f < 4; ++f) {
        out += FieldLine(prefix + "modelId" + std::to_string(f + 1), record->modelIds[f], sizeof record->modelIds[f]);
        out += kLineEnd;
    }
    for (int f = 0; f < 4; ++f) {
        out += FieldLine(prefix + "customerId" + std::to_string(f + 1), record->customerIds[f],
                         sizeof record->customerIds[f]);
        out += kLineEnd;
    }
    for (int f = 0; f < 6; ++f) {
        out +=
            FieldLine(prefix + "infoText" + std::to_string(f + 1), record->infoTexts[f], sizeof record->infoTexts[f]);
        out += kLineEnd;
    }
    out += FieldLine(prefix + "cbText", record->cbText, sizeof record->cbText) + kLineEnd;
    return out;
}

std::string SentText(Operation op, uint32_t callNumber, uint32_t index, int32_t value, uint32_t atMs, bool fromCaller) {
    // A value of -3 sent 120 ms into the call by the calling thread ends the line with "-3 120
    // caller".
    return Key("sent", op, callNumber) + "." + std::to_string(index) + " = " + std::to_string(value) + " " +
           std::to_string(atMs) + " " + (fromCaller ? "caller" : "other") + kLineEnd;
}

std::string CrashedText(Operation op, uint32_t callNumber, uint32_t code, const std::string& where) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
    std::string place = where.empty() ? std::string("an unknown place") : where;
    // A line break in the place would split the entry into two lines.
    for (char& c : place) {
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    }
    return Key("crashed", op, callNumber) + " = " + hex + " at " + place + kLineEnd;
}

std::string NoteText(const std::string& note) {
    std::string line = note;
    for (char& c : line) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return "# " + line + kLineEnd;
}

}  // namespace kobsim
