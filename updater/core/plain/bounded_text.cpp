#include "updater/core/plain/bounded_text.h"

#include <cstring>

std::string_view FieldText(const char* field, size_t fieldSize) {
    const void* end = std::memchr(field, 0, fieldSize);
    size_t length = end ? static_cast<size_t>(static_cast<const char*>(end) - field) : fieldSize;
    return {field, length};
}

void CopyText(char* buffer, size_t bufferSize, std::string_view text, const LeadBytes& leadBytes) {
    if (bufferSize == 0) return;
    buffer[0] = '\0';
    AppendText(buffer, bufferSize, text, leadBytes);
}

void AppendText(char* buffer, size_t bufferSize, std::string_view text, const LeadBytes& leadBytes) {
    if (bufferSize == 0) return;
    // A buffer that arrived full, without terminator, keeps its first
    // bufferSize - 1 bytes, less a character that would be cut in two.
    const std::string_view held = FieldText(buffer, bufferSize);
    const size_t used = leadBytes.WholeLength(held, bufferSize - 1);
    const size_t room = bufferSize - 1 - used;
    const size_t count = leadBytes.WholeLength(text, room);
    std::memcpy(buffer + used, text.data(), count);
    buffer[used + count] = '\0';
}
