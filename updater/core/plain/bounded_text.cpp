#include "updater/core/plain/bounded_text.h"

#include <cstring>

std::string_view FieldText(const char* field, size_t fieldSize) {
    const void* end = std::memchr(field, 0, fieldSize);
    size_t length = end ? static_cast<size_t>(static_cast<const char*>(end) - field) : fieldSize;
    return {field, length};
}

void CopyText(char* buffer, size_t bufferSize, std::string_view text) {
    if (bufferSize == 0) return;
    buffer[0] = '\0';
    AppendText(buffer, bufferSize, text);
}

void AppendText(char* buffer, size_t bufferSize, std::string_view text) {
    if (bufferSize == 0) return;
    // A buffer that arrived full, without terminator, keeps its first
    // bufferSize - 1 characters.
    size_t used = FieldText(buffer, bufferSize).size();
    if (used >= bufferSize) used = bufferSize - 1;
    size_t room = bufferSize - 1 - used;
    size_t count = text.size() < room ? text.size() : room;
    std::memcpy(buffer + used, text.data(), count);
    buffer[used + count] = '\0';
}
