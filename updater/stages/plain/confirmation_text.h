// A line of the confirmation screen. No Windows API here.
#pragma once
#include <cstddef>

// Label slots hold at most 63 characters and info texts at most 31, so a
// line is at most 95 characters: 96 bytes with its terminator.
inline constexpr size_t kConfirmationLineSize = 96;

// "%s %s" of the label and the info text, each read only within its field
// (a field filled to its last byte loses that byte), so the line always fits.
void FormatConfirmationLine(const char* label, size_t labelSize, const char* info,
                            size_t infoSize, char (&out)[kConfirmationLineSize]);
