#include "scenario.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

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
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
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

int32_t AsResult(int64_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

struct FieldSlot {
    FieldText* field;
    size_t width;
};

// "0x<8 hexadecimal digits> at <where>": an exception's code and the place
// it was raised, a module and an offset or an address.
bool IsCrashText(std::string_view text) {
    if (text.size() < 15 || text.substr(0, 2) != "0x" || text.substr(10, 4) != " at ") return false;
    return std::all_of(text.begin() + 2, text.begin() + 10, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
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

const char* OperationName(Operation operation) {
    return kOperationNames[static_cast<size_t>(operation)];
}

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
    return std::any_of(recordedCalls.begin(), recordedCalls.end(), [](const auto& calls) { return !calls.empty(); });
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

ParseOutcome ParseScenario(std::string_view text) {
    ParseOutcome out{Scenario::Healthy(), std::nullopt};
    Scenario& s = out.scenario;
    std::vector<std::string> seenKeys;
    std::vector<std::string> seenFields;  // record fields given, lower case, without ".fill" or ".hex"

    if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) text.remove_prefix(3);
    // The recorder ends every piece it writes with a line end; a recording
    // whose last line has none was cut while that line was written.
    const bool recording = text.rfind("begun.", 0) == 0 || text.find("\nbegun.") != std::string_view::npos ||
                           text.find("\rbegun.") != std::string_view::npos;
    if (recording && !text.empty() && text.back() != '\n' && text.back() != '\r') {
        const size_t lastEnd = text.find_last_of("\r\n");
        const size_t keep = lastEnd == std::string_view::npos ? 0 : lastEnd + 1;
        s.cutLine = std::string(text.substr(keep));
        text = text.substr(0, keep);
    }

    // A line ends at CR LF, LF or CR alone, so a file from any editor reads
    // line by line and errors name the line a person sees.
    int lineNumber = 0;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (end < text.size() && text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
        ++lineNumber;
        auto fail = [&](std::string message) {
            out.error = ParseError{lineNumber, std::move(message)};
            return out;
        };

        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) return fail("expected 'key = value'");
        std::string_view key = Trim(line.substr(0, eq));
        std::string_view value = Trim(line.substr(eq + 1));
        if (key.empty()) return fail("missing key before '='");

        std::string lowered(key);
        std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (std::find(seenKeys.begin(), seenKeys.end(), lowered) != seenKeys.end()) {
            return fail("key '" + std::string(key) + "' given twice");
        }
        seenKeys.push_back(lowered);

        // A recording's record of one call: record.<Operation>.<n>.<field>
        RecordFields* recordTarget = nullptr;
        // Which record a field belongs to: "" for the scenario's own, else
        // "record.<operation>.<n>." as written, lower case.
        std::string recordScope;
        if (key.size() > 7 && EqualNoCase(key.substr(0, 7), "record.")) {
            auto call = ParseCallKey(key.substr(7), true);
            if (!call || (call->operation != Operation::Initialization && call->operation != Operation::EnterBL)) {
                return fail("'" + std::string(key) + "': a record is record.Initialization.<call>.<field> or "
                            "record.EnterBL.<call>.<field>");
            }
            recordTarget = &s.recordByCall[static_cast<size_t>(call->operation)][call->call];
            recordScope = lowered.substr(0, lowered.size() - call->rest.size());
            key = call->rest;
        }
        std::string_view base = key;
        std::string_view suffix;
        if (size_t dot = key.find('.'); dot != std::string_view::npos) {
            base = key.substr(0, dot);
            suffix = key.substr(dot + 1);
        }

        // Session record fields: name, name.fill
        std::optional<FieldSlot> slot;
        auto numbered = [&](std::string_view stem, auto& array, size_t width) {
            if (base.size() == stem.size() + 1 && EqualNoCase(base.substr(0, stem.size()), stem)) {
                char digit = base.back();
                if (digit >= '1' && digit < static_cast<char>('1' + array.size())) {
                    slot = FieldSlot{&array[static_cast<size_t>(digit - '1')], width};
                }
            }
        };
        numbered("modelId", recordTarget ? recordTarget->modelIds : s.modelIds, kModelIdWidth);
        numbered("customerId", recordTarget ? recordTarget->customerIds : s.customerIds, kCustomerIdWidth);
        numbered("infoText", recordTarget ? recordTarget->infoTexts : s.infoTexts, kInfoTextWidth);
        if (EqualNoCase(base, "cbText")) slot = FieldSlot{recordTarget ? &recordTarget->cbText : &s.cbText, kCbTextWidth};
        if (recordTarget && !slot) return fail("unknown record field '" + std::string(key) + "'");
        // One field, one way of giving it (text, .fill or .hex): with two,
        // one would silently win.
        std::string fieldName;
        if (slot) {
            fieldName = recordScope + std::string(base);
            std::transform(fieldName.begin(), fieldName.end(), fieldName.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (std::find(seenFields.begin(), seenFields.end(), fieldName) != seenFields.end()) {
                return fail("field '" + std::string(base) + "' given in more than one way (text, .fill, .hex)");
            }
            seenFields.push_back(fieldName);
        }
        if (slot && EqualNoCase(suffix, "hex")) {
            // The field's bytes; as many as the field is wide fill it with no terminator.
            auto bytes = HexBytes(value);
            if (!bytes || bytes->size() > slot->width) {
                return fail("'" + std::string(key) + "' needs at most " + std::to_string(slot->width) +
                            " bytes as pairs of hexadecimal digits");
            }
            slot->field->fill = bytes->size() == slot->width;
            slot->field->text = std::move(*bytes);
            continue;
        }
        if (slot) {
            bool fill = false;
            if (!suffix.empty()) {
                if (!EqualNoCase(suffix, "fill")) return fail("unknown key '" + std::string(key) + "'");
                fill = true;
            }
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                value = value.substr(1, value.size() - 2);
            }
            if (fill && value.empty()) return fail("'" + std::string(key) + "' needs a pattern to repeat");
            if (fill && value.size() > slot->width) {
                return fail("pattern for '" + std::string(key) + "' has " + std::to_string(value.size()) +
                            " characters, the field holds " + std::to_string(slot->width));
            }
            if (!fill && value.size() > slot->width - 1) {
                return fail("text for '" + std::string(key) + "' has " + std::to_string(value.size()) +
                            " characters, the field holds " + std::to_string(slot->width - 1) +
                            " (use " + std::string(base) + ".fill to fill it completely)");
            }
            slot->field->text = std::string(value);
            slot->field->fill = fill;
            continue;
        }

        if (EqualNoCase(key, "description")) {
            s.description = std::string(value);
            continue;
        }
        if (EqualNoCase(key, "holdTimeoutMs")) {
            auto tokens = Tokens(value);
            auto n = tokens.size() == 1 ? ParseNumber(tokens[0]) : std::nullopt;
            if (!n || *n < 1) return fail("holdTimeoutMs needs one positive number of milliseconds");
            s.holdTimeoutMs = static_cast<uint32_t>(*n);
            continue;
        }

        if (EqualNoCase(key, "progressIntervalMs")) {
            auto tokens = Tokens(value);
            auto n = tokens.size() == 1 ? ParseNumber(tokens[0]) : std::nullopt;
            if (!n || *n < 0 || *n > 60000) {
                return fail("progressIntervalMs needs one number of milliseconds from 0 to 60000");
            }
            s.progressIntervalMs = static_cast<uint32_t>(*n);
            continue;
        }

        // How a recording was made: kept as written, for the tools that
        // start its replay.
        if (EqualNoCase(base, "recorded") && !suffix.empty()) {
            std::string name(suffix);
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            s.recorded[name] = std::string(value);
            continue;
        }

        // A recording's calls: begun.<op>.<n> when it began, result.<op>.<n>
        // and durationMs.<op>.<n> when it returned.
        const bool begunKey = EqualNoCase(base, "begun");
        const bool resultKey = EqualNoCase(base, "result");
        const bool callDuration = EqualNoCase(base, "durationMs") && std::count(suffix.begin(), suffix.end(), '.') == 1;
        if (begunKey || resultKey || callDuration) {
            auto call = ParseCallKey(suffix, false);
            auto tokens = Tokens(value);
            auto n = tokens.size() == 1 ? ParseNumber(tokens[0]) : std::nullopt;
            if (!call || !n || ((begunKey || callDuration) && *n < 0) || (begunKey && *n < 1)) {
                return fail("'" + std::string(key) + "': " +
                            (begunKey      ? "begun.<operation>.<call> needs the call's number in the session"
                             : resultKey   ? "result.<operation>.<call> needs one result"
                                           : "durationMs.<operation>.<call> needs one number of milliseconds"));
            }
            RecordedCall& recordedCall = s.recordedCalls[static_cast<size_t>(call->operation)][call->call];
            if (begunKey) recordedCall.sessionCall = static_cast<uint32_t>(*n);
            else if (resultKey) recordedCall.result = AsResult(*n);
            else recordedCall.durationMs = static_cast<uint32_t>(*n);
            continue;
        }
        if (EqualNoCase(base, "crashed")) {
            auto call = ParseCallKey(suffix, false);
            if (!call || !IsCrashText(value)) {
                return fail("'" + std::string(key) +
                            "': crashed.<operation>.<call> needs the exception's code and where it was raised "
                            "(0xC0000005 at KOB.real.dll+0x1234)");
            }
            s.recordedCalls[static_cast<size_t>(call->operation)][call->call].crash = std::string(value);
            continue;
        }
        if (EqualNoCase(base, "stop")) {
            auto call = ParseCallKey(suffix, false);
            auto tokens = Tokens(value);
            const int64_t n = tokens.size() == 1 ? ParseNumber(tokens[0]).value_or(-1) : -1;
            if (!call || !IsImageWrite(call->operation) || n < 0) {
                return fail("'" + std::string(key) + "': stop.<write>.<call> needs the number of values before the stop");
            }
            s.stopAfterByCall[static_cast<size_t>(call->operation)][call->call] = static_cast<uint32_t>(n);
            continue;
        }
        // One progress value of a recorded image write, in the order sent:
        // sent.<write>.<call>.<i> = value, milliseconds after the call began,
        // and the thread it came from (caller or other).
        if (EqualNoCase(base, "sent")) {
            auto call = ParseCallKey(suffix, true);
            auto tokens = Tokens(value);
            const bool three = tokens.size() == 3;
            const auto index = call ? ParseNumber(call->rest) : std::nullopt;
            const auto sentValue = three ? ParseNumber(tokens[0]) : std::nullopt;
            const int64_t at = three ? ParseNumber(tokens[1]).value_or(-1) : -1;
            const bool caller = three && EqualNoCase(tokens[2], "caller");
            const bool other = three && EqualNoCase(tokens[2], "other");
            if (!call || !IsImageWrite(call->operation) || !index || !sentValue || at < 0 || (!caller && !other)) {
                return fail("'" + std::string(key) + "': sent.<write>.<call>.<n> needs the value, the milliseconds "
                            "after the call began and the thread (caller or other)");
            }
            const size_t op = static_cast<size_t>(call->operation);
            auto& timeline = s.progressByCall[op][call->call];
            if (*index != static_cast<int64_t>(timeline.size()) + 1) {
                return fail("'" + std::string(key) + "': value " + std::to_string(timeline.size() + 1) +
                            " of this call comes next");
            }
            timeline.push_back({false, *sentValue});
            s.progressMsByCall[op][call->call].push_back(static_cast<uint32_t>(at));
            s.progressThreadsByCall[op][call->call].push_back(caller ? SenderThread::Caller : SenderThread::Other);
            continue;
        }

        if (EqualNoCase(base, "durationMs") || EqualNoCase(base, "progressMs")) {
            bool duration = EqualNoCase(base, "durationMs");
            auto times = Milliseconds(value);
            auto op = duration ? OperationByName(suffix) : std::nullopt;
            auto call = duration ? std::nullopt : ParseCallKey(suffix, false);
            if (!times || (duration ? !op : !call || !IsImageWrite(call->operation))) {
                return fail(duration ? "durationMs.<operation> needs milliseconds, one per call"
                                     : "progressMs.<write>.<call> needs milliseconds, one per progress value");
            }
            if (duration) s.durationsMs[static_cast<size_t>(*op)] = std::move(*times);
            else s.progressMsByCall[static_cast<size_t>(call->operation)][call->call] = std::move(*times);
            continue;
        }

        // A recorded image write's own timeline: progress.<write>.<call>
        std::optional<CallKey> progressCall;
        if (EqualNoCase(base, "progress") && suffix.find('.') != std::string_view::npos) {
            progressCall = ParseCallKey(suffix, false);
            if (!progressCall) return fail("unknown key '" + std::string(key) + "'");
            suffix = OperationName(progressCall->operation);
        }

        std::string_view opName = suffix.empty() ? key : suffix;
        bool isProgress = !suffix.empty() && EqualNoCase(base, "progress");
        bool isHold = !suffix.empty() && EqualNoCase(base, "hold");
        if (!suffix.empty() && !isProgress && !isHold) return fail("unknown key '" + std::string(key) + "'");
        auto op = OperationByName(opName);
        if (!op) {
            return fail(suffix.empty() ? "unknown key '" + std::string(key) + "'"
                                       : "unknown operation '" + std::string(opName) + "'");
        }
        size_t index = static_cast<size_t>(*op);
        auto tokens = Tokens(value);

        if (isProgress) {
            if (!IsImageWrite(*op)) {
                return fail("progress is only sent by UpdateRadio, UpdateExtended and UpdateCE, not " +
                            std::string(OperationName(*op)));
            }
            std::vector<ProgressStep> timeline;
            bool holdSeen = false;
            for (auto token : tokens) {
                if (EqualNoCase(token, "hold")) {
                    if (holdSeen) return fail("'hold' may appear once in a timeline");
                    holdSeen = true;
                    timeline.push_back({true, 0});
                    continue;
                }
                auto n = ParseNumber(token);
                if (!n) return fail("bad progress value '" + std::string(token) + "'");
                timeline.push_back({false, *n});
            }
            if (progressCall) s.progressByCall[index][progressCall->call] = std::move(timeline);
            else s.progress[index] = std::move(timeline);
            continue;
        }
        if (isHold) {
            HoldRule rule;
            for (auto token : tokens) {
                if (EqualNoCase(token, "all")) {
                    rule.every = true;
                    continue;
                }
                auto n = ParseNumber(token);
                if (!n || *n < 1) return fail("bad call number '" + std::string(token) + "' (1 is the first call)");
                rule.calls.push_back(static_cast<uint32_t>(*n));
            }
            if (!rule.Active()) return fail("'" + std::string(key) + "' needs call numbers or 'all'");
            s.holds[index] = std::move(rule);
            continue;
        }
        std::vector<int32_t> sequence;
        for (auto token : tokens) {
            auto n = ParseNumber(token);
            if (!n) return fail("bad number '" + std::string(token) + "' for " + std::string(OperationName(*op)));
            sequence.push_back(AsResult(*n));
        }
        if (sequence.empty()) return fail(std::string(OperationName(*op)) + " needs at least one result");
        s.results[index] = std::move(sequence);
    }

    for (size_t i = 0; i < s.stopAfterByCall.size(); ++i) {
        for (const auto& [call, after] : s.stopAfterByCall[i]) {
            auto& timeline = s.progressByCall[i][call];
            bool marked = std::any_of(timeline.begin(), timeline.end(), [](const ProgressStep& step) { return step.isHold; });
            if (!marked) timeline.insert(timeline.begin() + std::min<size_t>(after, timeline.size()), ProgressStep{true, 0});
        }
    }
    // A timeline's hold marker with no hold rule holds every call.
    auto hasMarker = [](const std::vector<ProgressStep>& timeline) {
        return std::any_of(timeline.begin(), timeline.end(), [](const ProgressStep& step) { return step.isHold; });
    };
    for (size_t i = 0; i < s.progress.size(); ++i) {
        bool marker = hasMarker(s.progress[i]);
        for (const auto& [call, timeline] : s.progressByCall[i]) marker = marker || hasMarker(timeline);
        if (marker && !s.holds[i].Active()) s.holds[i].every = true;
    }
    return out;
}

}  // namespace kobsim
