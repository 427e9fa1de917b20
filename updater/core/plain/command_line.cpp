/*
 * Turns the argument text into mode flags and upper-cases that text in place. The order matters:
 * silent mode and the default error are read from the text as it was typed, the stress keyword and
 * its count after the upper-casing. Stress mode is therefore found in any case and anywhere in the
 * text, while silent mode must be the whole text.
 */
#include "updater/core/plain/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

constexpr char kSilentKeyword[] = "SilentMode";
constexpr char kDefaultErrorKeyword[] = "DefaultError";
constexpr char kStressKeyword[] = "STRESSTEST";
// The count is read from this index of the argument text wherever the
// keyword stands, through an 8-byte buffer: at most seven characters count.
constexpr size_t kStressCountIndex = 11;
constexpr size_t kStressCountBuffer = 8;

bool EqualsIgnoringCase(const char* text, const char* keyword) {
    for (; *text && *keyword; ++text, ++keyword) {
        char a = *text, b = *keyword;
        if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
        if (a != b) return false;
    }
    return *text == '\0' && *keyword == '\0';
}

}  // namespace

void UpperCaseLetters(char* text, const LeadBytes& leadBytes) {
    const std::string_view whole(text);
    for (size_t at = 0; at < whole.size();) {
        const size_t length = leadBytes.CharacterLength(whole, at);
        // The bytes after a character's first are never letters.
        if (length > 1) {
            at += length;
            continue;
        }
        char& c = text[at++];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
}

CommandLineFlags ReadCommandLine(char* arguments, const LeadBytes& leadBytes) {
    CommandLineFlags flags;
    if (arguments == nullptr) return flags;

    if (arguments[0] != '\0') {
        if (EqualsIgnoringCase(arguments, kSilentKeyword)) flags.silentMode = 1;
        // Case counts here, so this must come before the upper-casing, which would hide the
        // mixed-case keyword.
        if (const char* found = std::strstr(arguments, kDefaultErrorKeyword)) {
            flags.defaultErrorRequested = 1;
            flags.defaultErrorText = found + (sizeof(kDefaultErrorKeyword) - 1);
        }
    }

    UpperCaseLetters(arguments, leadBytes);

    if (std::strstr(arguments, kStressKeyword) != nullptr) {
        flags.stressTest = 1;
        char countText[kStressCountBuffer] = {};
        // "STRESSTEST 25" has its count at index 11 and gives 25; "STRESSTEST" alone is too short,
        // leaves the buffer empty and gives 0.
        if (std::strlen(arguments) > kStressCountIndex) {
            // At most seven bytes are copied into a zeroed array of eight, so the last one stays
            // the terminator.
            std::strncpy(countText, arguments + kStressCountIndex, kStressCountBuffer - 1);
        }
        flags.stressCount = static_cast<int32_t>(std::strtol(countText, nullptr, 10));
    }
    return flags;
}

void FormatStressMessage(int32_t count, char* out, unsigned outSize) {
    if (outSize == 0) return;
    std::snprintf(out, outSize, "Ready stress test %d time.", static_cast<int>(count));
}
