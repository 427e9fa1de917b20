/*
 * Finds how much of a text can be kept without splitting a character. WholeLength walks forward by
 * the steps CharacterLength gives, and CharacterLength asks either the UTF-8 rules or the
 * lead-byte table. A step of 0 marks a character that is only partly there and ends the walk.
 */
#include "updater/core/plain/lead_bytes.h"

namespace {

// The length of a well-formed UTF-8 sequence that `first` begins, and the
// range its second byte must fall in; later bytes are all 0x80 to 0xBF.
struct Utf8Start {
    size_t length;
    unsigned char low, high;
};

Utf8Start Utf8StartOf(unsigned char first) {
    if (first >= 0xC2 && first <= 0xDF) return {2, 0x80, 0xBF};
    if (first == 0xE0) return {3, 0xA0, 0xBF};
    // Must come before the 0xE1 to 0xEF test, which includes 0xED and would let surrogates
    // through.
    if (first == 0xED) return {3, 0x80, 0x9F};
    if (first >= 0xE1 && first <= 0xEF) return {3, 0x80, 0xBF};
    if (first == 0xF0) return {4, 0x90, 0xBF};
    if (first >= 0xF1 && first <= 0xF3) return {4, 0x80, 0xBF};
    if (first == 0xF4) return {4, 0x80, 0x8F};
    return {1, 0, 0};
}

size_t Utf8CharacterLength(std::string_view text, size_t at) {
    const Utf8Start start = Utf8StartOf(static_cast<unsigned char>(text[at]));
    for (size_t k = 1; k < start.length; ++k) {
        // Comes before the range check, where a terminator would fail and return 1, keeping half a
        // character.
        if (at + k >= text.size() || text[at + k] == '\0') return 0;
        const auto byte = static_cast<unsigned char>(text[at + k]);
        const unsigned char low = k == 1 ? start.low : 0x80;
        const unsigned char high = k == 1 ? start.high : 0xBF;
        if (byte < low || byte > high) return 1;
    }
    return start.length;
}

}  // namespace

size_t LeadBytes::CharacterLength(std::string_view text, size_t at) const {
    if (utf8_) return Utf8CharacterLength(text, at);
    if (!IsLead(text[at])) return 1;
    if (at + 1 >= text.size() || text[at + 1] == '\0') return 0;
    return 2;
}

size_t LeadBytes::WholeLength(std::string_view text, size_t limit) const {
    if (limit > text.size()) limit = text.size();
    if (None()) return limit;
    size_t end = 0;
    while (end < limit) {
        const size_t step = CharacterLength(text, end);
        // With three two-byte characters and a limit of 5, end reaches 4; the next step would make
        // 6, so 4 is returned.
        if (step == 0 || end + step > limit) break;
        end += step;
    }
    return end;
}
