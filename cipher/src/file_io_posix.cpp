#include "file_io.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace kobenc {

namespace {

// Linux moves at most this much in one read or write call.
constexpr size_t maxTransfer = size_t{1} << 30;

int OpenRetrying(const char* path, int flags, mode_t permissions)
{
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, permissions);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// flock locks belong to the open file description, so they also separate two
// opens of one file made by the same process, which per-process record locks
// would not.
bool LockWithoutWaiting(int fd, bool exclusive)
{
    int result;
    do {
        result = ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

}  // namespace

bool CSharedFile::Open(const char* path, Mode mode, Audience audience)
{
    Close();
    if (path == nullptr || path[0] == '\0') {
        return false;
    }
    const bool writing = mode != Mode::readExisting;
    // Nothing but a regular file is opened, for reading or writing: the type
    // is looked at before the open, so that opening a device has no effect
    // on it, and again on the open descriptor, in case the name was given to
    // another file in between. The open itself never waits (a FIFO without a
    // writer, a serial line without carrier).
    struct stat status {};
    const bool followLinks = audience == Audience::everyone;
    if ((followLinks ? ::stat(path, &status) : ::lstat(path, &status)) == 0 && !S_ISREG(status.st_mode)) {
        return false;
    }
    int flags = (writing ? (O_RDWR | O_CREAT) : O_RDONLY) | O_NONBLOCK | O_NOCTTY;
    mode_t permissions = 0666;
    if (audience == Audience::ownerOnly) {
        flags |= O_NOFOLLOW;
        permissions = 0600;
    }
    const int fd = OpenRetrying(path, flags, permissions);
    if (fd < 0) {
        return false;
    }
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || !LockWithoutWaiting(fd, writing)) {
        ::close(fd);
        return false;
    }
    // Reads and writes of a regular file never wait anyway; the flag goes so
    // that nothing downstream mistakes it for a non-blocking stream.
    const int statusFlags = ::fcntl(fd, F_GETFL);
    if (statusFlags < 0 || ::fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return false;
    }
    if (!writing) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    descriptor = fd;
    // Truncation waits for the lock: a refused create must not empty a file
    // that someone else, possibly this very call's source, has open.
    if (mode == Mode::createTruncated && !Truncate()) {
        Close();
        return false;
    }
    return true;
}

bool CSharedFile::Truncate()
{
    struct stat status {};
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0) {
        return false;
    }
    // ext4 writes out, when it is closed, a file that was truncated (even an
    // empty one): only a file with something in it is emptied.
    return status.st_size == 0 || ::ftruncate(descriptor, 0) == 0;
}

bool CSharedFile::IsSameFileAs(const char* path) const
{
    struct stat mine {};
    struct stat other {};
    return descriptor >= 0 && path != nullptr && ::fstat(descriptor, &mine) == 0 && ::stat(path, &other) == 0
           && mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
}

bool CSharedFile::ExistsAsOtherThanFile(const char* path)
{
    struct stat status {};
    return path != nullptr && ::stat(path, &status) == 0 && !S_ISREG(status.st_mode);
}

void CSharedFile::Adopt(int fd)
{
    Close();
    descriptor = fd;
}

void CSharedFile::Close()
{
    if (descriptor >= 0) {
        ::close(descriptor);  // also drops the lock
        descriptor = -1;
    }
}

bool CSharedFile::IsOpen() const
{
    return descriptor >= 0;
}

bool CSharedFile::QuerySize(uint64_t* size) const
{
    struct stat status {};
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0 || status.st_size < 0) {
        return false;
    }
    *size = static_cast<uint64_t>(status.st_size);
    return true;
}

bool CSharedFile::SeekToStart()
{
    return descriptor >= 0 && ::lseek(descriptor, 0, SEEK_SET) == 0;
}

bool CSharedFile::SeekToEnd()
{
    return descriptor >= 0 && ::lseek(descriptor, 0, SEEK_END) >= 0;
}

bool CSharedFile::Read(void* buffer, size_t count, size_t* got)
{
    *got = 0;
    if (descriptor < 0) {
        return false;
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (*got < count) {
        const ssize_t n = ::read(descriptor, bytes + *got, std::min(count - *got, maxTransfer));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            break;
        }
        *got += static_cast<size_t>(n);
    }
    return true;
}

bool CSharedFile::Write(const void* buffer, size_t count)
{
    if (descriptor < 0) {
        return false;
    }
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(descriptor, bytes + done, std::min(count - done, maxTransfer));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (n == 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace kobenc
