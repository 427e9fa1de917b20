// A line of the confirmation screen. No Windows API here.
#pragma once
#include <cstddef>

#include "updater/core/plain/lead_bytes.h"

// Label slots hold at most 63 characters and info texts at most 31, so a
// line is at most 95 characters: 96 bytes with its terminator.
inline constexpr size_t kConfirmationLineSize = 96;

// "%s %s" of the label and the info text, each read only within its field
// (a field filled to its last byte loses that byte, or the character that
// byte would cut in two, as does a lead byte that ends a text without its
// trail byte), so the line always fits and holds whole characters only.
void FormatConfirmationLine(const char* label, size_t labelSize, const char* info, size_t infoSize,
                            char (&out)[kConfirmationLineSize], const LeadBytes& leadBytes);
