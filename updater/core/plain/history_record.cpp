/*
 * Formats a run's record as one line of JSON and picks whole records out of stored history text.
 * Both kinds of record pass through Writer, which opens the outer object, places the commas and
 * sends code-page texts through the caller's converter and then the escaper. The escaper lets no
 * raw newline through, so a newline ends a record and nothing else, and the functions that cut or
 * split the history rely on that. A notice that older records were dropped is spliced into a line
 * already formatted. When reading, JsonScan decides whether a line counts as a record.
 */
#include "updater/core/plain/history_record.h"

#include <cctype>
#include <cstdio>
#include <utility>

namespace {

// The length of the UTF-8 sequence that starts text[i], 0 when none does
// (a stray continuation byte, an overlong form, a surrogate, past U+10FFFF,
// or cut short).
size_t Utf8Sequence(std::string_view text, size_t i) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t length;
    uint32_t point;
    if (lead < 0x80) return 1;
    // C0 and C1 could begin only overlong forms, so two-byte leads start at C2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: C3 A9 gives 3, then 3 << 6 | 29 hex, which is E9.
        point = point << 6 | (next & 0x3F);
    }
    // These pass the checks on single bytes and show only in the finished value: E0 80 80 is
    // overlong, ED A0 80 is the surrogate D800, and F4 90 80 80 is 110000 hex.
    if ((length == 3 && point < 0x800) || (length == 4 && point < 0x10000) || point > 0x10FFFF ||
        (point >= 0xD800 && point <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// A JSON string of UTF-8 text: quotes, backslashes and control characters
// escaped, every byte that does not begin a whole sequence made U+FFFD.
void AppendJsonUtf8(std::string& out, std::string_view text) {
    out += '"';
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
            ++i;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", byte);
            out += escape;
            ++i;
        } else if (const size_t length = Utf8Sequence(text, i); length > 0) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            // Only one byte is passed over, so a good character after a broken one survives: C3 41
            // becomes U+FFFD and then A.
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    out += '"';
}

// Appends JSON piece by piece. One flag, first_, is enough for any nesting: it tells whether the
// next item is the first inside its bracket and so takes no comma. Nothing checks the brackets, so
// callers must pair Open and Close. The converter is held by reference and must outlive the
// Writer.
class Writer {
public:
    explicit Writer(const TextToUtf8& toUtf8) : toUtf8_(toUtf8) {}
    // The name goes out unescaped, so it must hold no quote, backslash or control character.
    void Name(const char* name) {
        if (!first_) out_ += ',';
        first_ = false;
        out_ += '"';
        out_ += name;
        out_ += "\":";
    }
    // A text of the system's code page.
    void Text(std::string_view text) { AppendJsonUtf8(out_, toUtf8_ ? toUtf8_(text) : std::string(text)); }
    void Field(const char* name, std::string_view text) {
        Name(name);
        Text(text);
    }
    // For text that is UTF-8 already, which the code-page converter would garble.
    void Utf8Field(const char* name, std::string_view text) {
        Name(name);
        AppendJsonUtf8(out_, text);
    }
    void Field(const char* name, int64_t number) {
        Name(name);
        out_ += std::to_string(number);
    }
    void Open(char bracket) {
        out_ += bracket;
        first_ = true;
    }
    // The bracket just closed was itself an item of the one around it, so whatever follows there
    // needs a comma.
    void Close(char bracket) {
        out_ += bracket;
        first_ = false;
    }
    void Comma() {
        if (!first_) out_ += ',';
        first_ = false;
    }
    void TextList(const char* name, const std::vector<std::string>& texts) {
        Name(name);
        Open('[');
        for (const std::string& text : texts) {
            Comma();
            Text(text);
        }
        Close(']');
    }
    // Adds the brace that closes the one out_ starts with, and the newline that ends the record.
    std::string Line() { return out_ + "}\n"; }
    std::string& Raw() { return out_; }

private:
    const TextToUtf8& toUtf8_;
    std::string out_ = "{";
    bool first_ = true;
};

const char* ImageName(int32_t bit) {
    switch (bit) {
    case 1:
        return "radio";
    case 2:
        return "extended";
    case 4:
        return "operating system";
    default:
        return "unknown";
    }
}

// Keeps the order and any repeats of the given bits.
std::vector<std::string> ImageNames(const std::vector<int32_t>& bits) {
    std::vector<std::string> names;
    for (int32_t bit : bits) names.emplace_back(ImageName(bit));
    return names;
}

std::string ModeText(const RunRecord& r) {
    switch (r.mode) {
    case RunMode::Silent:
        return "silent";
    case RunMode::StressCycle:
        return "stress cycle " + std::to_string(r.cycle);
    case RunMode::DefaultError:
        return "default error";
    case RunMode::Interactive:
    default:
        return "interactive";
    }
}

// What both records say: the format, the run, when, where, how and with what.
void WriteHeading(Writer& w, const RunRecord& r, const char* kind) {
    // This must stay the first field and its value must hold no comma, because WithHistoryCut
    // inserts after the first comma of the line.
    w.Field("format", kHistoryFormat);
    w.Field("record", kind);
    w.Field("run", r.run);
    w.Field("start", r.start);
    if (std::string_view(kind) == "ended") {
        w.Field("end", r.end);
        w.Field("durationMs", static_cast<int64_t>(r.durationMs));
    }
    w.Field("utcOffset", r.utcOffset);
    w.Utf8Field("machine", r.machine);
    w.Field("mode", ModeText(r));
    w.Name("versions");
    w.Open('{');
    w.Field("Flashmend", r.programVersion);
    w.Field("KOB", r.kobVersion);
    w.Field("UI", r.uiVersion);
    w.Close('}');
    w.Field("platform", r.platform);
}

void WriteFailure(Writer& w, const RunFailure& f) {
    // Comma comes before Open, since Open resets first_ for the fields inside the new object.
    w.Comma();
    w.Open('{');
    switch (f.kind) {
    case RunFailure::Kind::Image:
        w.Field("failure", "image");
        w.Field("image", ImageName(f.image));
        w.Field("code", f.code);
        break;
    case RunFailure::Kind::RecoveryAttempt:
        w.Field("failure", "recovery attempt");
        w.Field("attempt", f.attempt);
        w.Field("code", f.code);
        break;
    case RunFailure::Kind::ErrorReport:
        w.Field("failure", "error report");
        w.Field("code", f.code);
        break;
    case RunFailure::Kind::Note:
        w.Field("failure", "note");
        w.Field("text", f.text);
        break;
    }
    w.Close('}');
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
        // Anything but blanks after the closing brace fails the line, as when two records have run
        // together.
        return pos_ == text_.size();
    }

private:
    void Blanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r')) ++pos_;
    }
    bool Literal(std::string_view word) {
        // Value calls this with pos_ inside the text, so substr cannot throw; a word cut short by
        // the end compares unequal.
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }
    bool String() {
        if (pos_ >= text_.size() || text_[pos_] != '"') return false;
        // On success pos_ is left just past the closing quote; running out of text first is a
        // failure.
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
                    // Ends on the fourth hex digit, which the outer loop's step then passes.
                    for (int i = 0; i < 4; ++i) {
                        if (++pos_ >= text_.size() || !std::isxdigit(static_cast<unsigned char>(text_[pos_])))
                            return false;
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
        // A number must end in a digit, so "-" and "1e" fail, and so does a character that begins
        // no JSON value, for which nothing was consumed.
        return pos_ > begin && std::isdigit(static_cast<unsigned char>(text_[pos_ - 1]));
    }
    bool Value(int depth) {
        // Bounds the recursion, so that a damaged line full of opening brackets cannot exhaust the
        // stack.
        if (depth > 32) return false;
        Blanks();
        if (pos_ >= text_.size()) return false;
        const char c = text_[pos_];
        if (c == '"') return String();
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++pos_;
            Blanks();
            // An empty object or array is settled here, because the loop below demands an item
            // each time round.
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
                // After a comma the loop wants another item, so a trailing comma, as in [1,],
                // fails.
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

// Keeps the first kKept failures and the latest kKept, and counts those lost between. Once last_
// is full it is a ring in which next_ marks the oldest entry, the one to overwrite. If kKept were
// 2, failures 1 to 5 would leave 1, 2 in first_ and 5, 4 in last_, with one left out.
void FailureList::Add(RunFailure failure) {
    if (first_.size() < kKept) {
        first_.push_back(std::move(failure));
        return;
    }
    if (last_.size() < kKept) {
        last_.push_back(std::move(failure));
        return;
    }
    last_[next_] = std::move(failure);
    next_ = (next_ + 1) % kKept;
    ++leftOut_;
}

std::vector<RunFailure> FailureList::Kept() const {
    std::vector<RunFailure> all = first_;
    // Starts at the oldest entry, so the ring comes out in order: 5, 4 with next_ at 1 reads 4, 5.
    // Until the ring is full next_ has not moved, and the entries are read as they were added.
    for (size_t i = 0; i < last_.size(); ++i) all.push_back(last_[(next_ + i) % last_.size()]);
    return all;
}

std::string FormatStartedLine(const RunRecord& r, const TextToUtf8& toUtf8) {
    Writer w(toUtf8);
    WriteHeading(w, r, "started");
    return w.Line();
}

std::string FormatHistoryLine(const RunRecord& r, const TextToUtf8& toUtf8) {
    Writer w(toUtf8);
    WriteHeading(w, r, "ended");
    // An unknown device leaves the whole object out, so a reader can tell it from a device with
    // empty lists.
    if (r.deviceKnown) {
        w.Name("device");
        w.Open('{');
        w.TextList("modelIds", r.modelIds);
        w.TextList("customerIds", r.customerIds);
        w.TextList("infoTexts", r.infoTexts);
        if (!r.identityCode.empty()) w.Field("identityCode", r.identityCode);
        w.Close('}');
    }
    w.Name("failures");
    w.Open('[');
    const std::vector<RunFailure> kept = r.failures.Kept();
    for (size_t i = 0; i < kept.size(); ++i) {
        // The gap lies between the first kKept failures and the latest ones, so its count goes
        // there. Failures are left out only once last_ is full, so an entry with this index then
        // exists.
        if (i == FailureList::kKept && r.failures.LeftOut() > 0) {
            w.Comma();
            w.Open('{');
            w.Field("failure", "left out");
            w.Field("count", static_cast<int64_t>(r.failures.LeftOut()));
            w.Close('}');
        }
        WriteFailure(w, kept[i]);
    }
    w.Close(']');
    std::vector<int32_t> due;
    for (int32_t bit : {1, 2, 4}) {
        // imagesDue is a bit mask, unlike the list imagesWritten: 5 gives radio and operating
        // system.
        if (r.imagesDue & bit) due.push_back(bit);
    }
    w.TextList("imagesDue", ImageNames(due));
    w.TextList("imagesWritten", ImageNames(r.imagesWritten));
    w.Field("recoveryAttempts", r.recoveryAttempts);
    // The fields after the outcome depend on it: code and cbText for an error, screen for a
    // cancelled run, reason for one not run or aborted.
    switch (r.outcome) {
    case RunOutcome::Finished:
        w.Field("outcome", "finished");
        break;
    case RunOutcome::Error:
        w.Field("outcome", "error");
        w.Field("code", r.code);
        w.Field("cbText", r.cbText);
        break;
    case RunOutcome::Cancelled:
        w.Field("outcome", "cancelled");
        w.Field("screen", r.screen);
        break;
    case RunOutcome::GaveUp:
        w.Field("outcome", "gave up");
        break;
    case RunOutcome::NotRun:
        w.Field("outcome", "not run");
        w.Field("reason", r.reason);
        break;
    case RunOutcome::Aborted:
        w.Field("outcome", "aborted");
        w.Field("reason", r.reason);
        break;
    }
    return w.Line();
}

std::string WithHistoryCut(const std::string& line, std::string_view why, const TextToUtf8& toUtf8) {
    std::string field = "\"historyCut\":";
    AppendJsonUtf8(field, toUtf8 ? toUtf8(why) : std::string(why));
    // The new field goes second: {"a":1,"b":2} becomes {"a":1,"historyCut":"...","b":2}. A line
    // without an opening brace or a comma comes back unchanged.
    const size_t comma = line.find(',');
    if (line.empty() || line[0] != '{' || comma == std::string::npos) return line;
    return line.substr(0, comma + 1) + field + "," + line.substr(comma + 1);
}

std::string_view NewestWholeLines(std::string_view text, size_t limit) {
    // Only what ends in a newline: a record cut short at the end is not kept.
    const size_t lastNewline = text.rfind('\n');
    if (lastNewline == std::string_view::npos) return {};
    text = text.substr(0, lastNewline + 1);
    if (text.size() <= limit) return text;
    // With lines "aa" and "bbb", 7 bytes in all, a limit of 4 begins right at "bbb" and keeps it,
    // 5 begins on the newline before it and also gives "bbb", and 3 begins inside it and keeps
    // nothing. The result is a view into the caller's text, which must outlive it.
    std::string_view tail = text.substr(text.size() - limit);
    // The tail begins inside a line unless the byte before it ends one.
    if (text[text.size() - limit - 1] == '\n') return tail;
    // Always found, since the text was trimmed to end in a newline.
    const size_t firstNewline = tail.find('\n');
    return tail.substr(firstNewline + 1);
}

std::string FormatUtcOffset(int32_t minutesEast) {
    // The sign is taken apart from the hours, which would lose it when they are 0: -30 gives
    // "-00:30", and -210 gives "-03:30".
    const char sign = minutesEast < 0 ? '-' : '+';
    const int32_t magnitude = minutesEast < 0 ? -minutesEast : minutesEast;
    char text[16];
    std::snprintf(text, sizeof text, "%c%02d:%02d", sign, static_cast<int>(magnitude / 60),
                  static_cast<int>(magnitude % 60));
    return text;
}

std::vector<std::string> CompleteHistoryLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Text after the last newline is never looked at, so a record still being written or cut short
    // is left out.
    for (size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1) {
        std::string_view line = text.substr(start, end - start);
        // Blank or damaged lines are dropped without ending the search, so the good records after
        // them are still returned, in file order.
        if (JsonScan(line).WholeObject()) lines.emplace_back(line);
    }
    return lines;
}
