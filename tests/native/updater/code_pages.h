// Code pages for the plain text tests: the single-byte one the program
// sees under an English, German or Russian system, and the lead bytes of
// the Japanese one (932), as the system reports them there.
#pragma once

#include <string>
#include <string_view>

#include "updater/core/plain/lead_bytes.h"

inline LeadBytes SingleByte() { return LeadBytes{}; }

inline LeadBytes Cp932() {
    return LeadBytes::From([](unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); });
}

// Characters of code page 932, byte by byte. Several have a trail byte
// that reads as ASCII on its own: a backslash (SO, HYO) or a small letter
// (BI, DE).
namespace cp932 {
inline constexpr std::string_view U = "\x83\x45";     // katakana u
inline constexpr std::string_view SO = "\x83\x5C";    // katakana so: trail byte "\"
inline constexpr std::string_view HYO = "\x95\x5C";   // "table": trail byte "\"
inline constexpr std::string_view BI = "\x83\x72";    // katakana bi: trail byte "r"
inline constexpr std::string_view DE = "\x83\x66";    // katakana de: trail byte "f"
inline constexpr std::string_view NI = "\x93\xFA";    // "day"
inline constexpr std::string_view HON = "\x96\x7B";   // "book"
inline constexpr std::string_view HALF_KANA = "\xB1"; // a half-width katakana: one byte
// "video transfer error": BI DE O TEN SOU E RA long-vowel.
inline constexpr std::string_view kVideoTransferError = "\x83\x72\x83\x66\x83\x49\x93\x5D\x91\x97\x83\x47\x83\x89\x81\x5B";
}  // namespace cp932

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
