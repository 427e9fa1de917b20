#include "updater/stages/plain/confirmation_text.h"

#include <cstring>

namespace {
size_t TextLength(const char* field, size_t fieldSize) {
    if (fieldSize == 0) return 0;
    return strnlen(field, fieldSize - 1);
}
}  // namespace

void FormatConfirmationLine(const char* label, size_t labelSize, const char* info,
                            size_t infoSize, char (&out)[kConfirmationLineSize]) {
    size_t labelLength = TextLength(label, labelSize);
    size_t infoLength = TextLength(info, infoSize);
    if (labelLength > 63) labelLength = 63;
    if (infoLength > 31) infoLength = 31;
    std::memcpy(out, label, labelLength);
    out[labelLength] = ' ';
    std::memcpy(out + labelLength + 1, info, infoLength);
    out[labelLength + 1 + infoLength] = '\0';
}
