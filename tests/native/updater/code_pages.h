// Code pages for the plain text tests: the single-byte one the program
// sees under an English, German or Russian system, the lead bytes of the
// Japanese one (932), as the system reports them there, and UTF-8 (65001).
#pragma once

#include <string>
#include <string_view>

#include "updater/core/plain/lead_bytes.h"

inline LeadBytes SingleByte() { return LeadBytes{}; }

inline LeadBytes Cp932() {
    return LeadBytes::From([](unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); });
}

inline LeadBytes Utf8() { return LeadBytes::Utf8(); }

// Characters of code page 932, byte by byte. Several have a trail byte
// that reads as ASCII on its own: a backslash (SO, HYO) or a small letter
// (BI, DE).
namespace cp932 {
inline constexpr std::string_view U = "\x83\x45";      // katakana u
inline constexpr std::string_view SO = "\x83\x5C";     // katakana so: trail byte "\"
inline constexpr std::string_view HYO = "\x95\x5C";    // "table": trail byte "\"
inline constexpr std::string_view BI = "\x83\x72";     // katakana bi: trail byte "r"
inline constexpr std::string_view DE = "\x83\x66";     // katakana de: trail byte "f"
inline constexpr std::string_view NI = "\x93\xFA";     // "day"
inline constexpr std::string_view HON = "\x96\x7B";    // "book"
inline constexpr std::string_view HALF_KANA = "\xB1";  // a half-width katakana: one byte
// "video transfer error": BI DE O TEN SOU E RA long-vowel.
inline constexpr std::string_view kVideoTransferError =
    "\x83\x72\x83\x66\x83\x49\x93\x5D\x91\x97\x83\x47\x83\x89\x81\x5B";
}  // namespace cp932

// Characters of UTF-8 of each length, byte by byte.
namespace utf8 {
inline constexpr std::string_view E_ACUTE = "\xC3\xA9";       // U+00E9, two bytes
inline constexpr std::string_view EURO = "\xE2\x82\xAC";      // U+20AC, three bytes
inline constexpr std::string_view HAN = "\xE4\xB8\xAD";       // U+4E2D, three bytes
inline constexpr std::string_view GRIN = "\xF0\x9F\x98\x80";  // U+1F600, four bytes
inline constexpr std::string_view CLEF = "\xF0\x9D\x84\x9E";  // U+1D11E, four bytes
}  // namespace utf8

// True when the text is well-formed UTF-8: each character decoded to its
// code point, which must need exactly that many bytes, be no surrogate and
// lie within U+10FFFF. A text the platform would show with U+FFFD fails.
inline bool WellFormedUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto first = static_cast<unsigned char>(text[i]);
        size_t length = first < 0x80           ? 1
                        : (first >> 5) == 0x6  ? 2
                        : (first >> 4) == 0xE  ? 3
                        : (first >> 3) == 0x1E ? 4
                                               : 0;
        if (length == 0 || i + length > text.size()) return false;
        unsigned long point = length == 1 ? first : first & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            point = (point << 6) | (next & 0x3F);
        }
        const unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < least[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

inline std::string Repeat(std::string_view piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// True when every lead byte of the text has its trail byte in the text.
inline bool WholeCharacters(std::string_view text, const LeadBytes& leadBytes) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (leadBytes.IsLead(text[i])) {
            if (i + 1 >= text.size()) return false;
            ++i;
        }
    }
    return true;
}
