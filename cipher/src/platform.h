// What the diagnostic log needs of the platform besides files.
#pragma once

#include <cstddef>

namespace kobenc {

#if defined(_WIN32)
inline constexpr char pathSeparator[] = "\\";
#else
inline constexpr char pathSeparator[] = "/";
#endif

enum class DirectoryLookup { found, missing, tooLong };

// The user's temporary directory as the platform reports it (on POSIX
// $TMPDIR, else /tmp), zero-terminated within capacity bytes.
DirectoryLookup TemporaryDirectory(char* directory, size_t capacity);

struct LocalTime {
    int hours;
    int minutes;
    int seconds;
    int milliseconds;
};

void CurrentLocalTime(LocalTime* now);

// Asks the desktop to open the file with its usual viewer and returns at
// once; true when the request was accepted.
bool OpenWithDesktop(const char* path);

}  // namespace kobenc
