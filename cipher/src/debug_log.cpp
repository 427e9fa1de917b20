/*
 * Appends time-stamped text and hex dumps to a log file and swallows file errors. The constructor
 * derives a path in the temporary directory, which SetLogFile can replace; an empty logPath
 * switches logging off. Print and PrintW build one line in a stack buffer with StartLine and
 * FinishLine, while DumpHex builds its rows in allocated memory and without a time stamp. All of
 * them end in WriteText, which opens the file anew for each write.
 */
#include "debug_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "file_io.h"
#include "memory.h"
#include "platform.h"

namespace kobenc {

// stamp needs room for 14 bytes. The field widths are minimums, so the text has at least 13
// characters, as in "09:05:07:042 ", and the copy takes only written ones.
void FormatTimeStamp(char* stamp, int hours, int minutes, int seconds, int milliseconds) {
    char text[48];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d:%03d ", hours, minutes, seconds, milliseconds);
    std::memcpy(stamp, text, 13);
    stamp[13] = '\0';
}

CDebugLog::CDebugLog() {
    char directory[logPathCapacity];
    switch (TemporaryDirectory(directory, sizeof directory)) {
    case DirectoryLookup::missing:
        // With no temporary directory known, the path starts at the root.
        StorePath(pathSeparator, logFileName);
        return;
    case DirectoryLookup::tooLong:
        logPath[0] = '\0';
        return;
    case DirectoryLookup::found:
        break;
    }
    const size_t length = std::strlen(directory);
    if (length > 0 && directory[length - 1] == pathSeparator[0]) {
        StorePath(directory, logFileName);
        return;
    }
    // One byte more than directory, for the separator added to a path that fills it.
    char joined[sizeof directory + 1];
    std::snprintf(joined, sizeof joined, "%s%s", directory, pathSeparator);
    StorePath(joined, logFileName);
}

void CDebugLog::StorePath(const char* first, const char* second) {
    const size_t firstLength = std::strlen(first);
    const size_t secondLength = std::strlen(second);
    if (firstLength + secondLength >= sizeof logPath) {
        // A cut path would name some other file; stay silent instead.
        logPath[0] = '\0';
        return;
    }
    std::memcpy(logPath, first, firstLength);
    std::memcpy(logPath + firstLength, second, secondLength + 1);
}

void CDebugLog::SetLogFile(const char* path, int32_t truncate) {
    if (path != nullptr) {
        StorePath(path, "");
    }
    if (truncate != 0 && logPath[0] != '\0') {
        CSharedFile file;
        file.Open(logPath, CSharedFile::Mode::createTruncated, CSharedFile::Audience::ownerOnly);
    }
}

void CDebugLog::WriteText(const char* text) {
    if (text == nullptr) {
        return;
    }
    CSharedFile file;
    if (!file.Open(logPath, CSharedFile::Mode::openOrCreate, CSharedFile::Audience::ownerOnly) || !file.SeekToEnd()) {
        return;
    }
    file.Write(text, std::strlen(text));
}

size_t CDebugLog::StartLine(char* line) {
    LocalTime now{};
    CurrentLocalTime(&now);
    FormatTimeStamp(line, now.hours, now.minutes, now.seconds, now.milliseconds);
    return 13;
}

// line must be a buffer of logLineCapacity bytes: text cut at logLineCapacity - 3 leaves exactly
// enough for the two line end characters and the terminator.
void CDebugLog::FinishLine(char* line, size_t length) {
    // Over-long text is cut so that the line still ends with its line end.
    if (length > logLineCapacity - 3) {
        length = logLineCapacity - 3;
    }
    line[length] = '\r';
    line[length + 1] = '\n';
    line[length + 2] = '\0';
    WriteText(line);
}

void CDebugLog::Print(const char* format, ...) {
    if (logPath[0] == '\0' || format == nullptr) {
        return;
    }
    char line[logLineCapacity];
    const size_t start = StartLine(line);
    const size_t room = logLineCapacity - 2 - start;  // keeps two bytes for the line end
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vsnprintf(line + start, room, format, arguments);
    va_end(arguments);
    size_t length = start;
    if (written > 0) {
        // vsnprintf returns the length the full text would have had. When that is room or more,
        // only room - 1 characters were stored, which brings the length to logLineCapacity - 3 at
        // most. A negative result leaves just the time stamp.
        length += static_cast<size_t>(written) < room ? static_cast<size_t>(written) : room - 1;
    }
    FinishLine(line, length);
}

void CDebugLog::PrintW(const wchar_t* format, ...) {
    if (logPath[0] == '\0' || format == nullptr) {
        return;
    }
    wchar_t text[logLineCapacity] = {};
    va_list arguments;
    va_start(arguments, format);
    std::vswprintf(text, logLineCapacity, format, arguments);
    va_end(arguments);
    // vswprintf reports a cut text only as a failure; whatever it wrote is kept.
    text[logLineCapacity - 1] = L'\0';

    char line[logLineCapacity];
    size_t length = StartLine(line);
    for (const wchar_t* c = text; *c != L'\0' && length < logLineCapacity - 3; ++c) {
        const auto code = static_cast<uint32_t>(*c);
        // One output byte per wide character: codes up to 255 keep their value, others become a
        // question mark.
        line[length++] = code < 256 ? static_cast<char>(code) : '?';
    }
    FinishLine(line, length);
}

void CDebugLog::DumpHex(const void* bytes, uint32_t count) {
    if (logPath[0] == '\0') {
        return;
    }
    if (bytes == nullptr || count == 0) {
        WriteText("  { NULL }\r\n");
        return;
    }
    // Per byte at most 3 characters, per row of 8 another 4: within 4 * count + 8.
    const uint64_t capacity = 4 * uint64_t{count} + 8;
    // The size is worked out in 64 bits because 4 * count can overflow 32; where size_t is
    // narrower, too large a dump is refused here.
    char* text = capacity <= SIZE_MAX ? static_cast<char*>(AllocateZeroed(static_cast<size_t>(capacity))) : nullptr;
    if (text == nullptr) {
        WriteText("## DumpHex(), LocalAlloc() Fail.\r\n");
        return;
    }
    static constexpr char digits[] = "0123456789ABCDEF";
    const auto* source = static_cast<const uint8_t*>(bytes);
    char* out = text;
    // Ten bytes give a full row of 28 characters, then 8 more and the closing line end: 38, plus
    // the terminator. A count divisible by 8 therefore ends with an empty line.
    for (uint32_t i = 0; i < count; ++i) {
        if (i % 8 == 0) {
            *out++ = ' ';
            *out++ = ' ';
        }
        *out++ = digits[source[i] >> 4];
        *out++ = digits[source[i] & 15];
        *out++ = ',';
        if (i % 8 == 7) {
            *out++ = '\r';
            *out++ = '\n';
        }
    }
    *out++ = '\r';
    *out++ = '\n';
    *out = '\0';
    WriteText(text);
    ReleaseMemory(text);
}

int32_t CDebugLog::ShowLogFile() {
    if (logPath[0] == '\0') {
        return 0;
    }
    return OpenWithDesktop(logPath) ? 1 : 0;
}

}  // namespace kobenc
