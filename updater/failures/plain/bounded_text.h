// Text built into fixed buffers and read from fixed fields. A field may be
// filled to its last byte without a terminator, so every read is bounded by
// the field's size; every buffer written here ends up terminated and its
// text never passes the buffer's last byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The text of a field that may lack its terminator.
std::string_view FieldText(const char* field, size_t fieldSize);

template <size_t N>
std::string_view FieldText(const char (&field)[N]) {
    return FieldText(field, N);
}

// Replaces the buffer's text by `text`, cut to what the buffer holds.
void CopyText(char* buffer, size_t bufferSize, std::string_view text);
// Appends `text` after the buffer's text, cutting off whatever does not fit.
void AppendText(char* buffer, size_t bufferSize, std::string_view text);

// " EC:<code> CB:<cbText>", the code in decimal with a minus sign when
// negative; cbText is read within its 32-byte field.
std::string ErrorTitleSuffix(int32_t code, std::string_view cbText);

// Appends the error suffix to a title slot. The suffix is what a support
// call needs, so it always stays whole: when the title and the suffix do
// not fit together, the title is cut at its end to make room.
void AppendErrorTitleSuffix(char* title, size_t titleSize, int32_t code, std::string_view cbText);

template <size_t N>
void AppendErrorTitleSuffix(char (&title)[N], int32_t code, std::string_view cbText) {
    AppendErrorTitleSuffix(title, N, code, cbText);
}

// The general error screen's heading in the default-error report: the
// heading slot's text, " -", then the caller's command-line text, cut at the
// buffer's end (the slot's text comes first, so it is never the part lost).
void BuildDefaultErrorHeading(char* heading, size_t headingSize, std::string_view slotText,
                              std::string_view commandLineText);
