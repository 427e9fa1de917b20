#include "platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kobenc {

DirectoryLookup TemporaryDirectory(char* directory, size_t capacity) {
    const char* value = std::getenv("TMPDIR");
    if (value == nullptr || value[0] == '\0') {
        value = "/tmp";
    }
    const size_t length = std::strlen(value);
    if (length >= capacity) {
        return DirectoryLookup::tooLong;
    }
    std::memcpy(directory, value, length + 1);
    return DirectoryLookup::found;
}

void CurrentLocalTime(LocalTime* now) {
    timespec clock{};
    ::clock_gettime(CLOCK_REALTIME, &clock);
    tm fields{};
    const time_t seconds = clock.tv_sec;
    ::localtime_r(&seconds, &fields);
    now->hours = fields.tm_hour;
    now->minutes = fields.tm_min;
    now->seconds = fields.tm_sec;
    now->milliseconds = static_cast<int>(clock.tv_nsec / 1000000);
}

namespace {

// The program behind the desktop's "open": the first executable xdg-open on
// PATH, looked up before forking so the children only call async-safe
// functions.
std::string FindOpener() {
    const char* path = std::getenv("PATH");
    std::string directories = path != nullptr && path[0] != '\0' ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= directories.size()) {
        size_t end = directories.find(':', start);
        if (end == std::string::npos) {
            end = directories.size();
        }
        std::string candidate = directories.substr(start, end - start);
        if (candidate.empty()) {
            candidate = ".";
        }
        candidate += "/xdg-open";
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return {};
}

}  // namespace

bool OpenWithDesktop(const char* path) {
    const std::string opener = FindOpener();
    if (opener.empty()) {
        return false;
    }
    // A path that starts with "-" would read as an option of the opener.
    std::string target;
    if (path[0] == '-') {
        target = "./";
    }
    target += path;
    char* const arguments[] = {const_cast<char*>(opener.c_str()), const_cast<char*>(target.c_str()), nullptr};

    // The exec result comes back through a pipe that closes on a successful exec.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return false;
    }
    // The viewer is started by a grandchild so that it is never this process's
    // child: no zombie is left behind and nothing waits for the viewer.
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        ::close(report[0]);
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::execve(arguments[0], arguments, environ);
            const int error = errno;
            ssize_t ignored = ::write(report[1], &error, sizeof error);
            (void)ignored;
            ::_exit(127);
        }
        if (grandchild < 0) {
            const int error = errno;
            ssize_t ignored = ::write(report[1], &error, sizeof error);
            (void)ignored;
        }
        ::_exit(0);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    return got == 0;
}

}  // namespace kobenc
