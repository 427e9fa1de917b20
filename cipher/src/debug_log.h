// Diagnostic log: time-stamped lines, hex dumps and raw text appended to
// "BB_Log.txt" in the user's temporary directory. The file is opened and
// closed by every write, so nothing stays open between calls.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kobenc {

inline constexpr size_t logPathCapacity = 260;   // the platform's path limit
inline constexpr size_t logLineCapacity = 1024;  // a whole line, terminator included
inline constexpr char logFileName[] = "BB_Log.txt";

// "HH:MM:SS:mmm " into stamp, which holds 14 bytes; always 13 characters.
void FormatTimeStamp(char* stamp, int hours, int minutes, int seconds, int milliseconds);

class CDebugLog {
public:
    // The log path is the temporary directory followed by logFileName.
    CDebugLog();

    virtual void SetLogFile(const char* path, int32_t truncate);
    virtual void WriteText(const char* text);
    virtual void PrintW(const wchar_t* format, ...);
    virtual void Print(const char* format, ...);
    virtual void DumpHex(const void* bytes, uint32_t count);
    // Non-zero when the desktop accepted the request to show the log.
    virtual int32_t ShowLogFile();

    const char* LogPath() const { return logPath; }

private:
    // Empties the path (logging off) when text does not fit with its terminator.
    void StorePath(const char* first, const char* second);
    size_t StartLine(char* line);
    void FinishLine(char* line, size_t length);

    char logPath[logPathCapacity] = {};
};

}  // namespace kobenc
