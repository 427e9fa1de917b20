// How the characters of a code page are made of bytes, for cutting and
// upper-casing text without splitting a character: which bytes begin a
// double-byte character, or UTF-8, whose characters of one to four bytes
// tell their length by their first byte. The Windows side makes it for the
// system's ANSI code page once (updater/core/code_page.h); plain code and
// its tests take it as an argument.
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

    // UTF-8 (code page 65001). A character is its first byte and the
    // continuation bytes that first byte calls for, as Unicode defines a
    // well-formed sequence (no overlong forms, no surrogates, nothing past
    // U+10FFFF). A byte that cannot begin one, or a first byte whose
    // sequence breaks off before another byte, is a character of its own
    // (the platform shows it as U+FFFD, as it was given); a sequence that
    // breaks off at the text's end or at a terminator is half a character.
    static LeadBytes Utf8() {
        LeadBytes table;
        table.utf8_ = true;
        for (unsigned byte = 0xC2; byte <= 0xF4; ++byte) table.lead_[byte] = true;
        return table;
    }

    // The byte begins a character of more than one byte.
    bool IsLead(char byte) const { return lead_[static_cast<unsigned char>(byte)]; }
    // A single-byte code page.
    bool None() const { return lead_.none(); }

    // The length in bytes of the character that begins at text[at]: 1 to 4
    // (2 at most in a double-byte code page), or 0 when only part of it is
    // there before the text ends or a terminator comes.
    size_t CharacterLength(std::string_view text, size_t at) const;

    // The length of the longest start of `text` of at most `limit` bytes
    // that holds whole characters only. Scanning goes forward from the
    // text's first byte, which is always a character's first byte: a lead
    // byte and the byte after it are one character (in UTF-8, a first byte
    // and its continuation bytes), unless the text ends or a terminator
    // comes first; such a part of a character is never kept.
    size_t WholeLength(std::string_view text, size_t limit) const;

    // `text` up to its first `limit` bytes, cut as WholeLength says.
    std::string_view Whole(std::string_view text, size_t limit) const {
        return text.substr(0, WholeLength(text, limit));
    }
    std::string_view Whole(std::string_view text) const { return Whole(text, text.size()); }

private:
    std::bitset<256> lead_;
    bool utf8_ = false;
};
