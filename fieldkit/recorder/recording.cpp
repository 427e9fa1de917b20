#include "recording.h"

#include <cstdio>
#include <sstream>

namespace kobrec {
namespace {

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

std::string Numbers(const std::map<uint32_t, int32_t>& byCall) {
    std::string out;
    for (const auto& [call, value] : byCall) {
        if (!out.empty()) out += ' ';
        out += std::to_string(value);
    }
    return out;
}

// The values of calls 1, 2, ... up to the first call that has not returned.
template <typename Value>
std::vector<Value> InCallOrder(const std::map<uint32_t, Value>& byCall) {
    std::vector<Value> out;
    uint32_t expected = 1;
    for (const auto& [call, value] : byCall) {
        if (call != expected++) break;
        out.push_back(value);
    }
    return out;
}

}  // namespace

std::string FieldLine(const std::string& key, const char* field, size_t width) {
    size_t length = 0;
    while (length < width && field[length] != '\0') ++length;
    std::string bytes(field, length);
    const bool full = length == width;
    if (!LineSafe(bytes)) return key + ".hex = " + Hex(bytes);
    return key + (full ? ".fill = " : " = ") + Quoted(bytes);
}

std::string FormatRecording(const Recording& r) {
    std::ostringstream out;
    out << "# Recorded by the KOB session recorder from " << r.library;
    if (!r.libraryVersion.empty()) out << " (version " << r.libraryVersion << ")";
    out << "\n# " << r.calls << " calls from " << r.startedAt << ". The device simulator replays it\n"
        << "# (KOBSIM_SCENARIO=<this file>; KOBSIM_PACE=recorded keeps the recorded times).\n";
    for (const std::string& note : r.notes) out << "# " << note << "\n";
    out << "description = recorded session: " << r.calls << " calls to " << r.library << " from " << r.startedAt
        << "\n";

    out << "\n# Results in call order; the last one repeats for any further call.\n";
    for (int i = 0; i < kOperationCount; ++i) {
        auto results = InCallOrder(r.results[i]);
        if (results.empty()) continue;
        std::string line;
        for (int32_t v : results) {
            if (!line.empty()) line += ' ';
            line += std::to_string(v);
        }
        out << kobsim::OperationName(static_cast<Operation>(i)) << " = " << line << "\n";
        if (results.size() < r.results[i].size()) {
            out << "# (" << Numbers(r.results[i]) << " returned; a call before the last had not)\n";
        }
    }
    out << "\n# How long each call took, in milliseconds, in call order.\n";
    for (int i = 0; i < kOperationCount; ++i) {
        auto durations = InCallOrder(r.durationsMs[i]);
        if (durations.empty()) continue;
        out << "durationMs." << kobsim::OperationName(static_cast<Operation>(i)) << " =";
        for (uint32_t ms : durations) out << " " << ms;
        out << "\n";
    }

    for (Operation op : {Operation::Initialization, Operation::EnterBL}) {
        const auto& records = r.records[static_cast<size_t>(op)];
        for (const auto& [call, record] : records) {
            std::string prefix = std::string("record.") + kobsim::OperationName(op) + "." + std::to_string(call) + ".";
            out << "\n# The session record as " << kobsim::OperationName(op) << " call " << call << " left it.\n";
            for (int f = 0; f < 4; ++f) {
                out << FieldLine(prefix + "modelId" + std::to_string(f + 1), record.modelIds[f], sizeof record.modelIds[f])
                    << "\n";
            }
            for (int f = 0; f < 4; ++f) {
                out << FieldLine(prefix + "customerId" + std::to_string(f + 1), record.customerIds[f],
                                 sizeof record.customerIds[f])
                    << "\n";
            }
            for (int f = 0; f < 6; ++f) {
                out << FieldLine(prefix + "infoText" + std::to_string(f + 1), record.infoTexts[f],
                                 sizeof record.infoTexts[f])
                    << "\n";
            }
            out << FieldLine(prefix + "cbText", record.cbText, sizeof record.cbText) << "\n";
        }
    }

    for (Operation op : {Operation::UpdateRadio, Operation::UpdateExtended, Operation::UpdateCE}) {
        const size_t i = static_cast<size_t>(op);
        for (const auto& [call, values] : r.progress[i]) {
            std::string name = std::string(kobsim::OperationName(op)) + "." + std::to_string(call);
            out << "\n# " << kobsim::OperationName(op) << " call " << call
                << (r.results[i].count(call) ? "" : " (had not returned)")
                << ": the progress values in order, and when each was sent (ms after the call began).\n";
            out << "progress." << name << " =";
            for (const ProgressValue& v : values) out << " " << v.value;
            out << "\nprogressMs." << name << " =";
            for (const ProgressValue& v : values) out << " " << v.atMs;
            out << "\n";
        }
    }
    return out.str();
}

}  // namespace kobrec
