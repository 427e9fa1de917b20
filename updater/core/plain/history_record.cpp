#include "updater/core/plain/history_record.h"

#include <cctype>
#include <cstdio>

namespace {

void AppendJsonText(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    out += '"';
}

void Field(std::string& out, const char* name, std::string_view text) {
    out += ",\"";
    out += name;
    out += "\":";
    AppendJsonText(out, text);
}

void Field(std::string& out, const char* name, int32_t number) {
    out += ",\"";
    out += name;
    out += "\":" + std::to_string(number);
}

const char* ImageName(int32_t bit) {
    switch (bit) {
    case 1: return "radio";
    case 2: return "extended";
    case 4: return "operating system";
    default: return "unknown";
    }
}

std::string ImageList(const std::vector<int32_t>& bits) {
    std::string out = "[";
    for (size_t i = 0; i < bits.size(); ++i) {
        if (i > 0) out += ',';
        AppendJsonText(out, ImageName(bits[i]));
    }
    return out + "]";
}

std::string ModeText(const RunRecord& r) {
    switch (r.mode) {
    case RunMode::Silent: return "silent";
    case RunMode::StressCycle: return "stress cycle " + std::to_string(r.cycle);
    case RunMode::DefaultError: return "default error";
    case RunMode::Interactive:
    default: return "interactive";
    }
}

// One JSON value of the kinds a record holds (and any other), nested
// objects and arrays included; false at the first thing that is not JSON.
class JsonScan {
public:
    explicit JsonScan(std::string_view text) : text_(text) {}
    bool WholeObject() {
        Blanks();
        if (pos_ >= text_.size() || text_[pos_] != '{') return false;
        if (!Value(0)) return false;
        Blanks();
        return pos_ == text_.size();
    }

private:
    void Blanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r')) ++pos_;
    }
    bool Literal(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }
    bool String() {
        if (pos_ >= text_.size() || text_[pos_] != '"') return false;
        for (++pos_; pos_ < text_.size(); ++pos_) {
            const unsigned char c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"') {
                ++pos_;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') {
                if (++pos_ >= text_.size()) return false;
                if (text_[pos_] == 'u') {
                    for (int i = 0; i < 4; ++i) {
                        if (++pos_ >= text_.size() || !std::isxdigit(static_cast<unsigned char>(text_[pos_]))) return false;
                    }
                } else if (std::string_view("\"\\/bfnrt").find(text_[pos_]) == std::string_view::npos) {
                    return false;
                }
            }
        }
        return false;
    }
    bool Number() {
        size_t begin = pos_;
        if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
        while (pos_ < text_.size() && (std::isdigit(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '.' ||
                                       text_[pos_] == 'e' || text_[pos_] == 'E' || text_[pos_] == '+')) {
            ++pos_;
        }
        return pos_ > begin && std::isdigit(static_cast<unsigned char>(text_[pos_ - 1]));
    }
    bool Value(int depth) {
        if (depth > 32) return false;
        Blanks();
        if (pos_ >= text_.size()) return false;
        const char c = text_[pos_];
        if (c == '"') return String();
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++pos_;
            Blanks();
            if (pos_ < text_.size() && text_[pos_] == close) {
                ++pos_;
                return true;
            }
            for (;;) {
                if (c == '{') {
                    Blanks();
                    if (!String()) return false;
                    Blanks();
                    if (pos_ >= text_.size() || text_[pos_++] != ':') return false;
                }
                if (!Value(depth + 1)) return false;
                Blanks();
                if (pos_ >= text_.size()) return false;
                if (text_[pos_] == close) {
                    ++pos_;
                    return true;
                }
                if (text_[pos_++] != ',') return false;
            }
        }
        if (c == 't') return Literal("true");
        if (c == 'f') return Literal("false");
        if (c == 'n') return Literal("null");
        return Number();
    }

    std::string_view text_;
    size_t pos_ = 0;
};

}  // namespace

std::string FormatHistoryLine(const RunRecord& r) {
    std::string out = "{\"start\":";
    AppendJsonText(out, r.start);
    Field(out, "end", r.end);
    Field(out, "mode", ModeText(r));
    out += ",\"versions\":{\"Flashmend\":";
    AppendJsonText(out, r.programVersion);
    out += ",\"KOB\":";
    AppendJsonText(out, r.kobVersion);
    out += ",\"UI\":";
    AppendJsonText(out, r.uiVersion);
    out += '}';
    Field(out, "platform", r.platform);
    std::vector<int32_t> due;
    for (int32_t bit : {1, 2, 4}) {
        if (r.imagesDue & bit) due.push_back(bit);
    }
    out += ",\"imagesDue\":" + ImageList(due);
    out += ",\"imagesWritten\":" + ImageList(r.imagesWritten);
    Field(out, "recoveryAttempts", r.recoveryAttempts);
    switch (r.outcome) {
    case RunOutcome::Finished:
        Field(out, "outcome", "finished");
        break;
    case RunOutcome::Error:
        Field(out, "outcome", "error");
        Field(out, "code", r.code);
        Field(out, "cbText", r.cbText);
        break;
    case RunOutcome::Cancelled:
        Field(out, "outcome", "cancelled");
        Field(out, "screen", r.screen);
        break;
    case RunOutcome::GaveUp:
        Field(out, "outcome", "gave up");
        break;
    case RunOutcome::NotRun:
        Field(out, "outcome", "not run");
        Field(out, "reason", r.reason);
        break;
    }
    return out + "}\n";
}

std::vector<std::string> CompleteHistoryLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1) {
        std::string_view line = text.substr(start, end - start);
        if (JsonScan(line).WholeObject()) lines.emplace_back(line);
    }
    return lines;
}
