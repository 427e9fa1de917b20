#include "scenario.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <unordered_set>

namespace kobsim {
namespace {

constexpr std::array<const char*, kOperationCount> kOperationNames = {
#define KOBSIM_NAME(name, shape, parameters, arguments) #name,
    KOB_OPERATIONS(KOBSIM_NAME)
#undef KOBSIM_NAME
};

#define KOBSIM_IS_IMAGE_plain false
#define KOBSIM_IS_IMAGE_image true
#define KOBSIM_IS_IMAGE_own false
constexpr std::array<bool, kOperationCount> kImageWrites = {
#define KOBSIM_IMAGE(name, shape, parameters, arguments) KOBSIM_IS_IMAGE_##shape,
    KOB_OPERATIONS(KOBSIM_IMAGE)
#undef KOBSIM_IMAGE
};

bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

std::vector<std::string_view> Tokens(std::string_view s) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == ',')) ++i;
        size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != ',') ++i;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

// Decimal with an optional sign, or 0x hexadecimal. Accepts the range of
// both signed and unsigned 32-bit values, so 0xFFFFFFFF and -1 both work.
std::optional<int64_t> ParseNumber(std::string_view token) {
    bool negative = false;
    std::string_view digits = token;
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    if (digits.empty() || digits.size() > 12) return std::nullopt;
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    if (negative) {
        if (value > 0x80000000ull) return std::nullopt;
        return -static_cast<int64_t>(value);
    }
    if (value > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<int64_t>(value);
}

int32_t AsResult(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

struct FieldSlot {
    FieldText* field;
    size_t width;
};

// "0x<8 hexadecimal digits> at <where>": an exception's code and the place
// it was raised, a module and an offset or an address.
bool IsCrashText(std::string_view text) {
    if (text.size() < 15 || text.substr(0, 2) != "0x" || text.substr(10, 4) != " at ") return false;
    return std::all_of(text.begin() + 2, text.begin() + 10,
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// "<Operation>.<call number>[.<rest>]" of a recording's keys: the operation,
// its 1-based call number and what follows.
struct CallKey {
    Operation operation;
    uint32_t call;
    std::string_view rest;
};
std::optional<CallKey> ParseCallKey(std::string_view text, bool withRest) {
    size_t dot = text.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    auto op = OperationByName(text.substr(0, dot));
    std::string_view after = text.substr(dot + 1);
    size_t next = after.find('.');
    if (!op || (next == std::string_view::npos) == withRest) return std::nullopt;
    std::string_view digits = after.substr(0, next);
    auto n = ParseNumber(digits);
    if (!n || *n < 1 || digits.front() == '-' || digits.front() == '+') return std::nullopt;
    return CallKey{*op, static_cast<uint32_t>(*n), next == std::string_view::npos ? "" : after.substr(next + 1)};
}

std::optional<std::vector<uint32_t>> Milliseconds(std::string_view value) {
    std::vector<uint32_t> out;
    for (auto token : Tokens(value)) {
        auto n = ParseNumber(token);
        if (!n || *n < 0) return std::nullopt;
        out.push_back(static_cast<uint32_t>(*n));
    }
    return out;
}

// Bytes in hexadecimal, two digits each, blanks between them allowed.
std::optional<std::string> HexBytes(std::string_view value) {
    std::string out, digits;
    for (char c : value) {
        if (c == ' ' || c == '\t') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        digits += c;
    }
    if (digits.size() % 2 != 0) return std::nullopt;
    for (size_t i = 0; i < digits.size(); i += 2) {
        out += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    }
    return out;
}

}  // namespace

const char* OperationName(Operation operation) { return kOperationNames[static_cast<size_t>(operation)]; }

std::optional<Operation> OperationByName(std::string_view name) {
    for (size_t i = 0; i < kOperationNames.size(); ++i) {
        if (EqualNoCase(name, kOperationNames[i])) return static_cast<Operation>(i);
    }
    return std::nullopt;
}

bool IsImageWrite(Operation operation) { return kImageWrites[static_cast<size_t>(operation)]; }

bool HoldRule::Holds(uint32_t callNumber) const {
    return every || std::find(calls.begin(), calls.end(), callNumber) != calls.end();
}

Scenario Scenario::Healthy() {
    Scenario s;
    s.modelIds[0].text = "FM-H300";
    s.modelIds[1].text = "FM-H300";
    s.customerIds[0].text = "TARNWICK-EU";
    s.customerIds[1].text = "TARNWICK-EU";
    s.infoTexts[0].text = "1.02.00";
    s.infoTexts[1].text = "2.10.03";
    s.infoTexts[2].text = "5.0.1400";
    s.infoTexts[3].text = "1.03.07";
    s.infoTexts[4].text = "2.11.00";
    s.infoTexts[5].text = "5.0.1712";
    s.cbText.text = "CB2417";
    for (auto& sequence : s.results) sequence = {0};
    s.results[static_cast<size_t>(Operation::UpdateWhatImage)] = {7};
    s.results[static_cast<size_t>(Operation::CheckAC)] = {1};
    s.results[static_cast<size_t>(Operation::IsBL)] = {0};
    std::vector<ProgressStep> timeline;
    for (int v = 0; v <= 100; v += 10) timeline.push_back({false, v});
    for (int i = 0; i < kOperationCount; ++i) {
        if (IsImageWrite(static_cast<Operation>(i))) s.progress[i] = timeline;
    }
    return s;
}

const std::vector<ProgressStep>& Scenario::TimelineFor(Operation operation, uint32_t callNumber) const {
    static const std::vector<ProgressStep> none;
    const auto& own = progressByCall[static_cast<size_t>(operation)];
    auto it = own.find(callNumber);
    if (it != own.end()) return it->second;
    return IsRecording() ? none : progress[static_cast<size_t>(operation)];
}

bool Scenario::IsRecording() const {
    return !recorded.empty() ||
           std::any_of(recordedCalls.begin(), recordedCalls.end(), [](const auto& calls) { return !calls.empty(); });
}

Answer Scenario::AnswerFor(Operation operation, uint32_t callNumber) const {
    if (!IsRecording()) return {Fate::Scripted, ResultFor(operation, callNumber)};
    const auto& calls = recordedCalls[static_cast<size_t>(operation)];
    if (auto it = calls.find(callNumber); it != calls.end()) {
        if (it->second.result) return {Fate::Recorded, *it->second.result};
        if (it->second.sessionCall != 0) return {Fate::NeverReturned, 0};
    }
    // The power poller calls CheckAC once a second for as long as its
    // screen shows, so a replay may poll more often than the session did.
    if (operation == Operation::CheckAC) {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
            if (it->first < callNumber && it->second.result) return {Fate::RepeatedPoll, *it->second.result};
        }
    }
    return {Fate::NotRecorded, 0};
}

int32_t Scenario::ResultFor(Operation operation, uint32_t callNumber) const {
    const auto& sequence = results[static_cast<size_t>(operation)];
    if (sequence.empty()) return 0;
    size_t index = callNumber == 0 ? 0 : callNumber - 1;
    return sequence[std::min(index, sequence.size() - 1)];
}

void WriteField(char* field, size_t width, const FieldText& value) {
    if (value.fill && !value.text.empty()) {
        for (size_t i = 0; i < width; ++i) field[i] = value.text[i % value.text.size()];
        return;
    }
    std::memset(field, 0, width);
    std::memcpy(field, value.text.data(), std::min(value.text.size(), width - 1));
}

namespace {

// A key split where the handlers need it: what is written before the first
// dot and what follows it. In a call's record (record.<operation>.<n>.) the
// key is what follows the record's name.
struct Key {
    std::string_view written;
    std::string_view base;
    std::string_view suffix;  // "" when there is no dot
    bool dotted = false;
};

Key SplitKey(std::string_view written) {
    Key key{written, written, {}, false};
    if (size_t dot = written.find('.'); dot != std::string_view::npos) {
        key.base = written.substr(0, dot);
        key.suffix = written.substr(dot + 1);
        key.dotted = true;
    }
    return key;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string Quoted(std::string_view key) { return "'" + std::string(key) + "'"; }

// What one file's lines share while they are read.
struct Reader {
    Scenario& s;
    // Each session record field given so far, lower case, without ".fill"
    // or ".hex", in a call's record with its scope "record.<op>.<n>.".
    std::unordered_set<std::string> fieldsGiven;
};

// A handler applies one line, or says what is wrong with it.
using Problem = std::optional<std::string>;
using Handler = Problem (*)(Reader&, const Key&, std::string_view value);

// One number on its own, or nothing.
std::optional<int64_t> OneNumber(std::string_view value) {
    auto tokens = Tokens(value);
    return tokens.size() == 1 ? ParseNumber(tokens[0]) : std::nullopt;
}

// The session record's fields as keys name them (modelId1 ... modelId4,
// customerId1 ..., infoText1 ..., cbText), in the scenario's own record
// or in one call's.
template <class Fields>
std::optional<FieldSlot> FieldNamed(Fields& fields, std::string_view base) {
    std::optional<FieldSlot> slot;
    auto numbered = [&](std::string_view stem, auto& array, size_t width) {
        if (base.size() == stem.size() + 1 && EqualNoCase(base.substr(0, stem.size()), stem)) {
            char digit = base.back();
            if (digit >= '1' && digit < static_cast<char>('1' + array.size())) {
                slot = FieldSlot{&array[static_cast<size_t>(digit - '1')], width};
            }
        }
    };
    numbered("modelId", fields.modelIds, kModelIdWidth);
    numbered("customerId", fields.customerIds, kCustomerIdWidth);
    numbered("infoText", fields.infoTexts, kInfoTextWidth);
    if (EqualNoCase(base, "cbText")) slot = FieldSlot{&fields.cbText, kCbTextWidth};
    return slot;
}

// A field as a text, as a pattern (.fill) or as its bytes (.hex).
Problem GiveField(Reader& reader, FieldSlot slot, const std::string& scope, const Key& key, std::string_view value) {
    // One field, one way of giving it: with two, one would silently win.
    if (!reader.fieldsGiven.insert(scope + Lower(key.base)).second) {
        return "field '" + std::string(key.base) + "' given in more than one way (text, .fill, .hex)";
    }
    if (EqualNoCase(key.suffix, "hex")) {
        // The field's bytes; as many as the field is wide fill it with no terminator.
        auto bytes = HexBytes(value);
        if (!bytes || bytes->size() > slot.width) {
            return Quoted(key.written) + " needs at most " + std::to_string(slot.width) +
                   " bytes as pairs of hexadecimal digits";
        }
        slot.field->fill = bytes->size() == slot.width;
        slot.field->text = std::move(*bytes);
        return std::nullopt;
    }
    bool fill = false;
    if (!key.suffix.empty()) {
        if (!EqualNoCase(key.suffix, "fill")) return "unknown key " + Quoted(key.written);
        fill = true;
    }
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (fill && value.empty()) return Quoted(key.written) + " needs a pattern to repeat";
    if (fill && value.size() > slot.width) {
        return "pattern for " + Quoted(key.written) + " has " + std::to_string(value.size()) +
               " characters, the field holds " + std::to_string(slot.width);
    }
    if (!fill && value.size() > slot.width - 1) {
        return "text for " + Quoted(key.written) + " has " + std::to_string(value.size()) +
               " characters, the field holds " + std::to_string(slot.width - 1) + " (use " + std::string(key.base) +
               ".fill to fill it completely)";
    }
    slot.field->text = std::string(value);
    slot.field->fill = fill;
    return std::nullopt;
}

Problem Field(Reader& reader, const Key& key, std::string_view value) {
    return GiveField(reader, *FieldNamed(reader.s, key.base), "", key, value);
}

// A recording's record of one call: record.<Operation>.<n>.<field>
Problem CallRecord(Reader& reader, const Key& key, std::string_view value) {
    auto call = ParseCallKey(key.suffix, true);
    if (!call || (call->operation != Operation::Initialization && call->operation != Operation::EnterBL)) {
        return Quoted(key.written) +
               ": a record is record.Initialization.<call>.<field> or "
               "record.EnterBL.<call>.<field>";
    }
    RecordFields& record = reader.s.recordByCall[static_cast<size_t>(call->operation)][call->call];
    const Key field = SplitKey(call->rest);
    auto slot = FieldNamed(record, field.base);
    if (!slot) return "unknown record field " + Quoted(field.written);
    const std::string scope = Lower(key.written.substr(0, key.written.size() - call->rest.size()));
    return GiveField(reader, *slot, scope, field, value);
}

Problem Description(Reader& reader, const Key&, std::string_view value) {
    reader.s.description = std::string(value);
    return std::nullopt;
}

Problem HoldTimeout(Reader& reader, const Key&, std::string_view value) {
    auto n = OneNumber(value);
    if (!n || *n < 1) return "holdTimeoutMs needs one positive number of milliseconds";
    reader.s.holdTimeoutMs = static_cast<uint32_t>(*n);
    return std::nullopt;
}

Problem ProgressInterval(Reader& reader, const Key&, std::string_view value) {
    auto n = OneNumber(value);
    if (!n || *n < 0 || *n > 60000) return "progressIntervalMs needs one number of milliseconds from 0 to 60000";
    reader.s.progressIntervalMs = static_cast<uint32_t>(*n);
    return std::nullopt;
}

// How a recording was made: kept as written, for the tools that start its
// replay.
Problem Recorded(Reader& reader, const Key& key, std::string_view value) {
    reader.s.recorded[Lower(key.suffix)] = std::string(value);
    return std::nullopt;
}

// A recording's calls: begun.<op>.<n> when it began, result.<op>.<n> and
// durationMs.<op>.<n> when it returned.
enum class CallPart { Begun, Result, Duration };
Problem RecordedCallPart(Reader& reader, const Key& key, std::string_view value, CallPart part) {
    auto call = ParseCallKey(key.suffix, false);
    auto n = OneNumber(value);
    if (!call || !n || (part != CallPart::Result && *n < 0) || (part == CallPart::Begun && *n < 1)) {
        return Quoted(key.written) + ": " +
               (part == CallPart::Begun    ? "begun.<operation>.<call> needs the call's number in the session"
                : part == CallPart::Result ? "result.<operation>.<call> needs one result"
                                           : "durationMs.<operation>.<call> needs one number of milliseconds");
    }
    RecordedCall& recordedCall = reader.s.recordedCalls[static_cast<size_t>(call->operation)][call->call];
    if (part == CallPart::Begun)
        recordedCall.sessionCall = static_cast<uint32_t>(*n);
    else if (part == CallPart::Result)
        recordedCall.result = AsResult(*n);
    else
        recordedCall.durationMs = static_cast<uint32_t>(*n);
    return std::nullopt;
}

Problem Begun(Reader& reader, const Key& key, std::string_view value) {
    return RecordedCallPart(reader, key, value, CallPart::Begun);
}

Problem Result(Reader& reader, const Key& key, std::string_view value) {
    return RecordedCallPart(reader, key, value, CallPart::Result);
}

// crashed.<op>.<n>: the exception that left the library inside the call.
Problem Crashed(Reader& reader, const Key& key, std::string_view value) {
    auto call = ParseCallKey(key.suffix, false);
    if (!call || !IsCrashText(value)) {
        return Quoted(key.written) +
               ": crashed.<operation>.<call> needs the exception's code and where it was raised "
               "(0xC0000005 at KOB.real.dll+0x1234)";
    }
    reader.s.recordedCalls[static_cast<size_t>(call->operation)][call->call].crash = std::string(value);
    return std::nullopt;
}

// durationMs.<op>.<n>: one call's duration; durationMs.<op>: every call's,
// in call order (recordings of earlier versions).
Problem Durations(Reader& reader, const Key& key, std::string_view value) {
    if (std::count(key.suffix.begin(), key.suffix.end(), '.') == 1) {
        return RecordedCallPart(reader, key, value, CallPart::Duration);
    }
    auto times = Milliseconds(value);
    auto op = OperationByName(key.suffix);
    if (!times || !op) return "durationMs.<operation> needs milliseconds, one per call";
    reader.s.durationsMs[static_cast<size_t>(*op)] = std::move(*times);
    return std::nullopt;
}

Problem ProgressTimes(Reader& reader, const Key& key, std::string_view value) {
    auto times = Milliseconds(value);
    auto call = ParseCallKey(key.suffix, false);
    if (!times || !call || !IsImageWrite(call->operation)) {
        return "progressMs.<write>.<call> needs milliseconds, one per progress value";
    }
    reader.s.progressMsByCall[static_cast<size_t>(call->operation)][call->call] = std::move(*times);
    return std::nullopt;
}

// stop.<write>.<call> = n, or stop.<write> = n for the write's own timeline.
Problem Stop(Reader& reader, const Key& key, std::string_view value) {
    auto tokens = Tokens(value);
    const int64_t n = tokens.size() == 1 ? ParseNumber(tokens[0]).value_or(-1) : -1;
    const std::string problem =
        Quoted(key.written) + ": stop.<write>.<call> and stop.<write> need the number of values before the stop";
    if (key.suffix.find('.') == std::string_view::npos) {
        auto write = OperationByName(key.suffix);
        if (!write || !IsImageWrite(*write) || n < 0) return problem;
        reader.s.stopAfter[static_cast<size_t>(*write)] = static_cast<uint32_t>(n);
        return std::nullopt;
    }
    auto call = ParseCallKey(key.suffix, false);
    if (!call || !IsImageWrite(call->operation) || n < 0) return problem;
    reader.s.stopAfterByCall[static_cast<size_t>(call->operation)][call->call] = static_cast<uint32_t>(n);
    return std::nullopt;
}

// One progress value of a recorded image write, in the order sent:
// sent.<write>.<call>.<i> = value, milliseconds after the call began, and
// the thread it came from (caller or other).
Problem Sent(Reader& reader, const Key& key, std::string_view value) {
    auto call = ParseCallKey(key.suffix, true);
    auto tokens = Tokens(value);
    const bool three = tokens.size() == 3;
    const auto index = call ? ParseNumber(call->rest) : std::nullopt;
    const auto sentValue = three ? ParseNumber(tokens[0]) : std::nullopt;
    const int64_t at = three ? ParseNumber(tokens[1]).value_or(-1) : -1;
    const bool caller = three && EqualNoCase(tokens[2], "caller");
    const bool other = three && EqualNoCase(tokens[2], "other");
    if (!call || !IsImageWrite(call->operation) || !index || !sentValue || at < 0 || (!caller && !other)) {
        return Quoted(key.written) +
               ": sent.<write>.<call>.<n> needs the value, the milliseconds "
               "after the call began and the thread (caller or other)";
    }
    Scenario& s = reader.s;
    const size_t op = static_cast<size_t>(call->operation);
    auto& timeline = s.progressByCall[op][call->call];
    if (*index != static_cast<int64_t>(timeline.size()) + 1) {
        return Quoted(key.written) + ": value " + std::to_string(timeline.size() + 1) + " of this call comes next";
    }
    timeline.push_back({false, *sentValue});
    s.progressMsByCall[op][call->call].push_back(static_cast<uint32_t>(at));
    s.progressThreadsByCall[op][call->call].push_back(caller ? SenderThread::Caller : SenderThread::Other);
    return std::nullopt;
}

// progress.<write>: the write's timeline; progress.<write>.<n>: that of
// one recorded call, in place of the write's own.
Problem Timeline(Reader& reader, const Key& key, std::string_view value) {
    std::optional<CallKey> call;
    std::string_view opName = key.suffix;
    if (key.suffix.find('.') != std::string_view::npos) {
        call = ParseCallKey(key.suffix, false);
        if (!call) return "unknown key " + Quoted(key.written);
        opName = OperationName(call->operation);
    }
    auto op = OperationByName(opName);
    if (!op) return "unknown operation " + Quoted(opName);
    if (!IsImageWrite(*op)) {
        return "progress is only sent by UpdateRadio, UpdateExtended and UpdateCE, not " +
               std::string(OperationName(*op));
    }
    std::vector<ProgressStep> timeline;
    bool holdSeen = false;
    for (auto token : Tokens(value)) {
        if (EqualNoCase(token, "hold")) {
            if (holdSeen) return "'hold' may appear once in a timeline";
            holdSeen = true;
            timeline.push_back({true, 0});
            continue;
        }
        auto n = ParseNumber(token);
        if (!n) return "bad progress value " + Quoted(token);
        timeline.push_back({false, *n});
    }
    const size_t index = static_cast<size_t>(*op);
    if (call)
        reader.s.progressByCall[index][call->call] = std::move(timeline);
    else
        reader.s.progress[index] = std::move(timeline);
    return std::nullopt;
}

Problem Hold(Reader& reader, const Key& key, std::string_view value) {
    auto op = OperationByName(key.suffix);
    if (!op) return "unknown operation " + Quoted(key.suffix);
    HoldRule rule;
    for (auto token : Tokens(value)) {
        if (EqualNoCase(token, "all")) {
            rule.every = true;
            continue;
        }
        auto n = ParseNumber(token);
        if (!n || *n < 1) return "bad call number " + Quoted(token) + " (1 is the first call)";
        rule.calls.push_back(static_cast<uint32_t>(*n));
    }
    if (!rule.Active()) return Quoted(key.written) + " needs call numbers or 'all'";
    reader.s.holds[static_cast<size_t>(*op)] = std::move(rule);
    return std::nullopt;
}

// <Operation> = results, one per call.
Problem Results(Reader& reader, const Key& key, std::string_view value) {
    const Operation op = *OperationByName(key.written);
    std::vector<int32_t> sequence;
    for (auto token : Tokens(value)) {
        auto n = ParseNumber(token);
        if (!n) return "bad number " + Quoted(token) + " for " + std::string(OperationName(op));
        sequence.push_back(AsResult(*n));
    }
    if (sequence.empty()) return std::string(OperationName(op)) + " needs at least one result";
    reader.s.results[static_cast<size_t>(op)] = std::move(sequence);
    return std::nullopt;
}

// How a row recognises its keys.
enum class Match {
    Alone,         // the name and nothing after it
    Dotted,        // the name, a dot and something after it
    Prefix,        // the name, with or without something after a dot
    AnyField,      // a session record field's name, with or without .fill or .hex
    AnyOperation,  // an operation's name alone
};

struct KeyRow {
    Match match;
    const char* name;  // any letter case; none for the rows of a family
    Handler handle;
};

// Every key of the format. A key no row takes is unknown.
constexpr KeyRow kKeys[] = {
    {Match::AnyField, nullptr, Field},
    {Match::Dotted, "record", CallRecord},
    {Match::Alone, "description", Description},
    {Match::Alone, "holdTimeoutMs", HoldTimeout},
    {Match::Alone, "progressIntervalMs", ProgressInterval},
    {Match::Dotted, "recorded", Recorded},
    {Match::Prefix, "begun", Begun},
    {Match::Prefix, "result", Result},
    {Match::Dotted, "crashed", Crashed},
    {Match::Prefix, "durationMs", Durations},
    {Match::Prefix, "stop", Stop},
    {Match::Prefix, "sent", Sent},
    {Match::Prefix, "progressMs", ProgressTimes},
    {Match::Dotted, "progress", Timeline},
    {Match::Dotted, "hold", Hold},
    {Match::AnyOperation, nullptr, Results},
};

const KeyRow* RowFor(Scenario& s, const Key& key) {
    for (const KeyRow& row : kKeys) {
        switch (row.match) {
        case Match::Alone:
            if (!key.dotted && EqualNoCase(key.base, row.name)) return &row;
            break;
        case Match::Dotted:
            if (!key.suffix.empty() && EqualNoCase(key.base, row.name)) return &row;
            break;
        case Match::Prefix:
            if (EqualNoCase(key.base, row.name)) return &row;
            break;
        case Match::AnyField:
            if (FieldNamed(s, key.base)) return &row;
            break;
        case Match::AnyOperation:
            if (!key.dotted && OperationByName(key.base)) return &row;
            break;
        }
    }
    return nullptr;
}

// What the lines leave to be settled once all are read: each photo stop
// becomes a hold marker in its timeline unless that has one, and a timeline
// with a hold marker and no hold rule holds every call. Settling twice
// changes nothing more.
void SettleHolds(Scenario& s) {
    auto hasMarker = [](const std::vector<ProgressStep>& timeline) {
        return std::any_of(timeline.begin(), timeline.end(), [](const ProgressStep& step) { return step.isHold; });
    };
    auto stop = [&](std::vector<ProgressStep>& timeline, uint32_t after) {
        if (!hasMarker(timeline))
            timeline.insert(timeline.begin() + std::min<size_t>(after, timeline.size()), ProgressStep{true, 0});
    };
    for (size_t i = 0; i < s.stopAfterByCall.size(); ++i) {
        for (const auto& [call, after] : s.stopAfterByCall[i]) stop(s.progressByCall[i][call], after);
        if (s.stopAfter[i]) stop(s.progress[i], *s.stopAfter[i]);
    }
    for (size_t i = 0; i < s.progress.size(); ++i) {
        bool marker = hasMarker(s.progress[i]);
        for (const auto& [call, timeline] : s.progressByCall[i]) marker = marker || hasMarker(timeline);
        if (marker && !s.holds[i].Active()) s.holds[i].every = true;
    }
}

// Applies every line of text (lines end at CR LF, LF or CR alone, so a
// file from any editor reads line by line and errors name the line a
// person sees); the first error wins. stopsOnly: the lines beside a
// scenario, photo stops and nothing else.
std::optional<ParseError> ReadLines(Reader& reader, std::string_view text, bool stopsOnly) {
    // Every key given so far, lower case: one set, so that a large
    // recording is read in time proportional to its length.
    std::unordered_set<std::string> keysGiven;
    int lineNumber = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (end < text.size() && text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
        ++lineNumber;
        auto fail = [&](std::string message) { return ParseError{lineNumber, std::move(message)}; };

        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) return fail("expected 'key = value'");
        std::string_view key = Trim(line.substr(0, eq));
        std::string_view value = Trim(line.substr(eq + 1));
        if (key.empty()) return fail("missing key before '='");
        if (!keysGiven.insert(Lower(key)).second) return fail("key " + Quoted(key) + " given twice");

        const Key split = SplitKey(key);
        const KeyRow* row = RowFor(reader.s, split);
        if (stopsOnly && (!row || row->handle != Stop)) {
            return fail("unknown key " + Quoted(key) +
                        ": only stop.<write> and stop.<write>.<call> go beside a scenario");
        }
        if (!row) return fail("unknown key " + Quoted(key));
        if (auto problem = row->handle(reader, split, value)) return fail(std::move(*problem));
    }
    return std::nullopt;
}

// The lines of text as the reader splits them, each with whether a line
// end closed it (the last one may have none).
template <class Visit>
void EachLine(std::string_view text, Visit visit) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        const bool closed = end != std::string_view::npos;
        if (!closed) end = text.size();
        visit(Trim(text.substr(pos, end - pos)), closed);
        pos = end + 1;
        if (closed && text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    }
}

std::string_view KeyOf(std::string_view line) {
    if (line.empty() || line.front() == '#' || line.front() == ';') return {};
    size_t eq = line.find('=');
    return eq == std::string_view::npos ? line : Trim(line.substr(0, eq));
}

bool StartsNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// Written by the session recorder: its mark first, or its head's or its
// calls' keys anywhere.
bool IsRecordingText(std::string_view text) {
    bool recording = text.substr(0, kRecordingMark.size()) == kRecordingMark;
    EachLine(text, [&](std::string_view line, bool) {
        std::string_view key = KeyOf(line);
        recording = recording || StartsNoCase(key, "recorded.") || StartsNoCase(key, "begun.");
    });
    return recording;
}

}  // namespace

ParseOutcome ParseScenario(std::string_view text) {
    ParseOutcome out{Scenario::Healthy(), std::nullopt};
    Scenario& s = out.scenario;
    Reader reader{s, {}};

    if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) text.remove_prefix(3);
    // The recorder ends every piece it writes with a line end; a recording
    // whose last line has none was cut while that line was written.
    if (IsRecordingText(text) && !text.empty() && text.back() != '\n' && text.back() != '\r') {
        const size_t lastEnd = text.find_last_of("\r\n");
        const size_t keep = lastEnd == std::string_view::npos ? 0 : lastEnd + 1;
        s.cutLine = std::string(text.substr(keep));
        text = text.substr(0, keep);
    }
    out.error = ReadLines(reader, text, false);
    if (!out.error) SettleHolds(s);
    return out;
}

std::optional<ParseError> AddStops(Scenario& scenario, std::string_view text) {
    if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) text.remove_prefix(3);
    Reader reader{scenario, {}};
    auto error = ReadLines(reader, text, true);
    if (!error) SettleHolds(scenario);
    return error;
}

std::optional<std::string> GivenFileProblem(std::string_view text) {
    if (text.empty()) return "the file is empty (0 bytes): it holds no scenario";
    if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) text.remove_prefix(3);
    bool anyKey = false, head = false;
    EachLine(text, [&](std::string_view line, bool closed) {
        std::string_view key = KeyOf(line);
        anyKey = anyKey || !key.empty();
        head = head || (closed && EqualNoCase(key, "recorded.file"));
    });
    if (IsRecordingText(text) && !head) {
        return "a recording without its head: no whole recorded.file line, the first key the session recorder "
               "writes (the recording was cut before its head was written)";
    }
    if (!anyKey) return "the file holds no scenario: only blank lines and comments";
    return std::nullopt;
}

bool NamesDevice(std::string_view path) {
    if (size_t slash = path.find_last_of("\\/"); slash != std::string_view::npos) path.remove_prefix(slash + 1);
    // A drive's device is named with a colon after it (NUL:, COM1:).
    path = path.substr(0, std::min(path.find('.'), path.find(':')));
    while (!path.empty() && path.back() == ' ') path.remove_suffix(1);
    for (const char* name : {"NUL", "AUX", "CON", "PRN"}) {
        if (EqualNoCase(path, name)) return true;
    }
    return path.size() == 4 && (StartsNoCase(path, "COM") || StartsNoCase(path, "LPT")) && path[3] >= '1' &&
           path[3] <= '9';
}

}  // namespace kobsim
