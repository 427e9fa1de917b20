// Which bytes of a code page begin a double-byte character, for cutting and
// upper-casing text without splitting a character. The Windows side makes
// the table of the system's ANSI code page once (updater/core/code_page.h);
// plain code and its tests take it as an argument.
#pragma once

#include <bitset>
#include <cstddef>
#include <string_view>

class LeadBytes {
public:
    // A single-byte code page: every byte is a character of its own, and
    // every cut falls where the byte count says.
    LeadBytes() = default;

    // The table of a double-byte code page: isLead(byte) for each of the 256
    // byte values.
    template <typename IsLead>
    static LeadBytes From(IsLead isLead) {
        LeadBytes table;
        for (unsigned byte = 0; byte < 256; ++byte) table.lead_[byte] = isLead(static_cast<unsigned char>(byte));
        return table;
    }

    bool IsLead(char byte) const { return lead_[static_cast<unsigned char>(byte)]; }
    bool None() const { return lead_.none(); }

    // The length of the longest start of `text` of at most `limit` bytes
    // that holds whole characters only. Scanning goes forward from the
    // text's first byte, which is always a character's first byte: a lead
    // byte and the byte after it are one character, unless that byte is
    // missing (the text ends) or is a terminator; such a lone lead byte is
    // half a character and is never kept.
    size_t WholeLength(std::string_view text, size_t limit) const;

    // `text` up to its first `limit` bytes, cut as WholeLength says.
    std::string_view Whole(std::string_view text, size_t limit) const {
        return text.substr(0, WholeLength(text, limit));
    }
    std::string_view Whole(std::string_view text) const { return Whole(text, text.size()); }

private:
    std::bitset<256> lead_;
};
