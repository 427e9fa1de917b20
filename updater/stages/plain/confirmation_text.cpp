/*
 * Joins a label and an info text with one space into a fixed buffer, after cutting each to whole
 * characters.
 */
#include "updater/stages/plain/confirmation_text.h"

#include <cstring>
#include <string_view>

namespace {
// The text of a field, at most `limit` bytes and at most its size less one.
size_t TextLength(const char* field, size_t fieldSize, size_t limit, const LeadBytes& leadBytes) {
    // Without this, fieldSize - 1 would wrap round to a huge limit.
    if (fieldSize == 0) return 0;
    if (limit > fieldSize - 1) limit = fieldSize - 1;
    return leadBytes.WholeLength(std::string_view(field, strnlen(field, fieldSize)), limit);
}
}  // namespace

void FormatConfirmationLine(const char* label, size_t labelSize, const char* info, size_t infoSize,
                            char (&out)[kConfirmationLineSize], const LeadBytes& leadBytes) {
    size_t labelLength = TextLength(label, labelSize, 63, leadBytes);
    size_t infoLength = TextLength(info, infoSize, 31, leadBytes);
    std::memcpy(out, label, labelLength);
    out[labelLength] = ' ';
    std::memcpy(out + labelLength + 1, info, infoLength);
    // At the longest, 63 + 1 + 31 puts the terminator at index 95, the last byte.
    out[labelLength + 1 + infoLength] = '\0';
}
