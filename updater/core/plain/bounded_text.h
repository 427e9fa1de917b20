// Text built into fixed buffers and read from fixed fields. A field may be
// filled to its last byte without a terminator, so every read is bounded by
// the field's size; every buffer written here ends up terminated and its
// text never passes the buffer's last byte.
//
// Texts are in the system's ANSI code page. Wherever a text is cut or put
// next to another, it is cut on a character boundary of that code page
// (LeadBytes): no character is left in part, neither at a cut nor at the
// end of a text that arrived ending in part of one, where a double-byte
// code page's lone lead byte would take the next text's first byte for its
// trail and UTF-8's would show as U+FFFD. In a single-byte code page every
// byte is a character and every cut is where it always was.
#pragma once

#include <cstddef>
#include <string_view>

#include "updater/core/plain/lead_bytes.h"

// The text of a field that may lack its terminator.
std::string_view FieldText(const char* field, size_t fieldSize);

template <size_t N>
std::string_view FieldText(const char (&field)[N]) {
    return FieldText(field, N);
}

// Replaces the buffer's text by `text`, cut to what the buffer holds.
void CopyText(char* buffer, size_t bufferSize, std::string_view text, const LeadBytes& leadBytes);
// Appends `text` after the buffer's text, cutting off whatever does not fit.
void AppendText(char* buffer, size_t bufferSize, std::string_view text, const LeadBytes& leadBytes);
