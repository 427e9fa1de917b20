// Text built into fixed buffers and read from fixed fields. A field may be
// filled to its last byte without a terminator, so every read is bounded by
// the field's size; every buffer written here ends up terminated and its
// text never passes the buffer's last byte.
#pragma once

#include <cstddef>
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
