/*
 * Builds text in fixed char buffers, counting in bytes. FieldText finds where a field's text ends,
 * and AppendText relies on it to find the place to write. CopyText is an append to an emptied
 * buffer, so cutting and terminating happen in AppendText alone. The title and heading builders
 * are sequences of these calls.
 */
#include "updater/failures/plain/bounded_text.h"

#include <cstring>
#include <string>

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

std::string ErrorTitleSuffix(int32_t code, std::string_view cbText) {
    std::string suffix = " EC:";
    suffix += std::to_string(code);
    suffix += " CB:";
    suffix += cbText;
    return suffix;
}

void AppendErrorTitleSuffix(char* title, size_t titleSize, int32_t code, std::string_view cbText) {
    if (titleSize == 0) return;
    std::string suffix = ErrorTitleSuffix(code, cbText);
    size_t capacity = titleSize - 1;
    size_t used = FieldText(title, titleSize).size();
    // A suffix that leaves no byte for the title replaces it entirely.
    if (suffix.size() >= capacity) {
        CopyText(title, titleSize, suffix);
        return;
    }
    // With a 32-byte title, capacity is 31; the 14-character suffix " EC:512 CB:ABC" leaves 17, so
    // a 20-character title loses its last 3.
    size_t keep = capacity - suffix.size();
    if (used > keep) used = keep;
    title[used] = '\0';
    AppendText(title, titleSize, suffix);
}

void BuildDefaultErrorHeading(char* heading, size_t headingSize, std::string_view slotText,
                              std::string_view commandLineText) {
    CopyText(heading, headingSize, slotText);
    AppendText(heading, headingSize, " -");
    AppendText(heading, headingSize, commandLineText);
}
