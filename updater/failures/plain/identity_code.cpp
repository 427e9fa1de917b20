/*
 * Turns the identifiers in a session record into one short string. IdentityCode always starts with
 * the first customer identifier, then adds four model or four customer segments according to the
 * variant. Each segment is tried against its table first, and only unknown identifiers reach
 * Shifted. Finish places the separators.
 */
#include "updater/failures/plain/identity_code.h"

#include "updater/core/plain/bounded_text.h"

namespace {

// Folds ASCII letters only, so the result does not depend on the locale.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

// A byte that shifts into a terminator would cut the code short at it, and
// one that shifts into "-" would read as a segment boundary; both are shown
// as kShiftedStandIn, which no printable character shifts into, so a
// printable identifier's segment is exactly its shifted text.
std::string Shifted(std::string_view text, size_t maxChars) {
    std::string copy(text.substr(0, maxChars));
    ShiftText(copy.data(), copy.size());
    for (char& c : copy) {
        if (c == '\0' || c == '-') c = kShiftedStandIn;
    }
    return copy;
}

std::string Finish(std::string segment, bool last) {
    if (!last) segment += '-';
    return segment;
}

}  // namespace

void ShiftText(char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        auto c = static_cast<uint8_t>(text[i]);
        // The sum wraps at 256: "A" (65) at position 0 gains 17 and becomes "R" (82), while byte
        // 250 there becomes 11.
        text[i] = static_cast<char>(static_cast<uint8_t>(c + kShiftPattern[i % kShiftPatternLength]));
    }
}

std::string CodeCustomerId(std::string_view customerId, bool last) {
    // Numbers start at 1, so "twkus102", found at index 1, gives "2", or "2-" when more segments
    // follow.
    for (size_t k = 0; k < kCustomerIdCount; ++k) {
        if (EqualIgnoringCase(customerId, kCustomerIds[k])) return Finish(std::to_string(k + 1), last);
    }
    if (customerId.empty()) return Finish("N", last);
    // Matches the phrase anywhere in the field, and must come before the shifting, which would
    // otherwise encode it like an identifier.
    if (customerId.find("NO CID") != std::string_view::npos) return Finish("No", last);
    return Finish(Shifted(customerId, kShiftedCustomerChars), last);
}

std::string CodeModelId(std::string_view modelId, bool last) {
    for (const ModelIdEntry& entry : kModelIds) {
        if (EqualIgnoringCase(modelId, entry.id)) return Finish(entry.code, last);
    }
    if (modelId.empty()) return Finish("N", last);
    return Finish(Shifted(modelId, kShiftedModelChars), last);
}

IdentityVariant VariantFor(int32_t modelMismatch, int32_t customerIdMismatch) {
    if (modelMismatch == 1) return IdentityVariant::ModelId;
    if (customerIdMismatch == 1) return IdentityVariant::CustomerId;
    return IdentityVariant::Neither;
}

// A record with "TWKEU101" first, model "TW200" and three empty models gives "1-05-N-N-N". For
// Neither only the first segment is built, and it keeps its trailing "-".
std::string IdentityCode(const SessionRecord& record, IdentityVariant variant) {
    std::string code = CodeCustomerId(FieldText(record.customerIds[0]), false);
    if (variant == IdentityVariant::ModelId) {
        for (int i = 0; i < 4; ++i) code += CodeModelId(FieldText(record.modelIds[i]), i == 3);
    } else if (variant == IdentityVariant::CustomerId) {
        for (int i = 0; i < 4; ++i) code += CodeCustomerId(FieldText(record.customerIds[i]), i == 3);
    }
    // Keeps one byte for the terminator in a buffer of kIdentityCodeSize.
    if (code.size() > kIdentityCodeSize - 1) code.resize(kIdentityCodeSize - 1);
    return code;
}
