#include "file_io.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

namespace kobenc {

namespace {

// Linux moves at most this much in one read or write call.
constexpr size_t maxTransfer = size_t{1} << 30;

int OpenRetrying(const char* path, int flags, mode_t permissions) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, permissions);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// flock locks belong to the open file description, so they also separate two
// opens of one file made by the same process, which per-process record locks
// would not.
bool LockWithoutWaiting(int fd, bool exclusive) {
    int result;
    do {
        result = ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

constexpr int maxLinkHops = 40;

// What a path leads to: an existing file, or a name in a folder where
// nothing is yet.
struct Destination {
    bool exists = false;
    dev_t device = 0;  // of the file, or of the folder
    ino_t inode = 0;
    std::string name;  // the last name, when nothing is there
    std::string path;  // the name that would be made, its links followed
};

bool FindDestination(const char* path, Destination& destination) {
    std::string current = path;
    for (int hop = 0; hop < maxLinkHops; ++hop) {
        struct stat status {};
        if (::stat(current.c_str(), &status) == 0) {
            destination.exists = true;
            destination.device = status.st_dev;
            destination.inode = status.st_ino;
            return true;
        }
        if (errno != ENOENT) {
            return false;
        }
        const size_t slash = current.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : current.substr(0, slash);
        if (::lstat(current.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
            char target[PATH_MAX];
            const ssize_t length = ::readlink(current.c_str(), target, sizeof target);
            if (length <= 0 || static_cast<size_t>(length) >= sizeof target) {
                return false;
            }
            const std::string next(target, static_cast<size_t>(length));
            current = next[0] == '/' ? next : folder + "/" + next;
            continue;
        }
        destination.name = slash == std::string::npos ? current : current.substr(slash + 1);
        if (destination.name.empty() || ::stat(folder.c_str(), &status) != 0) {
            return false;
        }
        destination.exists = false;
        destination.device = status.st_dev;
        destination.inode = status.st_ino;
        destination.path = current;
        return true;
    }
    return false;
}

// Opens path for writing, making the file when nothing is at its name, and
// tells whether this open made it. Every file counted as made was made by an
// open with O_EXCL, so a file that someone else makes at the name between
// these opens is never counted (nor removed again by a refused call).
int OpenForWriting(const char* path, int flags, mode_t permissions, bool* created) {
    *created = false;
    const int existing = flags & ~O_CREAT;
    for (int attempt = 0; attempt < maxLinkHops; ++attempt) {
        int fd = OpenRetrying(path, existing | O_CREAT | O_EXCL, permissions);
        if (fd >= 0 || errno != EEXIST) {
            *created = fd >= 0;
            return fd;
        }
        fd = OpenRetrying(path, existing, permissions);
        if (fd >= 0 || errno != ENOENT) {
            return fd;
        }
        // Nothing there after all: the name went away in between, or it is
        // a symbolic link to a name where nothing is (O_EXCL refuses any
        // link). The file is made at the name the link leads to, as a plain
        // create would make it; a link is never followed for ownerOnly.
        if ((flags & O_NOFOLLOW) != 0) {
            continue;
        }
        Destination destination;
        if (!FindDestination(path, destination)) {
            return -1;
        }
        if (destination.exists) {
            continue;
        }
        fd = OpenRetrying(destination.path.c_str(), existing | O_CREAT | O_EXCL, permissions);
        if (fd >= 0 || errno != EEXIST) {
            *created = fd >= 0;
            return fd;
        }
    }
    // The names kept changing under the open.
    errno = EAGAIN;
    return -1;
}

}  // namespace

bool CSharedFile::NameOneFile(const char* first, const char* second) {
    Destination a;
    Destination b;
    if (first == nullptr || second == nullptr || !FindDestination(first, a) || !FindDestination(second, b)) {
        return false;
    }
    return a.exists == b.exists && a.device == b.device && a.inode == b.inode && a.name == b.name;
}

bool CSharedFile::Open(const char* path, Mode mode, Audience audience) {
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
    bool made = false;
    const int fd = writing ? OpenForWriting(path, flags, permissions, &made) : OpenRetrying(path, flags, permissions);
    if (fd < 0) {
        return false;
    }
    descriptor = fd;
    created = made;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || !LockWithoutWaiting(fd, writing)) {
        // What this open made is not left behind (another open holds the
        // new file, or the name was given to something else meanwhile).
        CloseAndRemoveIfCreated(path);
        return false;
    }
    // Reads and writes of a regular file never wait anyway; the flag goes so
    // that nothing downstream mistakes it for a non-blocking stream.
    const int statusFlags = ::fcntl(fd, F_GETFL);
    if (statusFlags < 0 || ::fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK) != 0) {
        CloseAndRemoveIfCreated(path);
        return false;
    }
    if (!writing) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    // Truncation waits for the lock: a refused create must not empty a file
    // that someone else, possibly this very call's source, has open.
    if (mode == Mode::createTruncated && !Truncate()) {
        Close();
        return false;
    }
    return true;
}

bool CSharedFile::Truncate() {
    struct stat status {};
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0) {
        return false;
    }
    // ext4 writes out, when it is closed, a file that was truncated (even an
    // empty one): only a file with something in it is emptied.
    return status.st_size == 0 || ::ftruncate(descriptor, 0) == 0;
}

bool CSharedFile::IsSameFileAs(const char* path) const {
    struct stat mine {};
    struct stat other {};
    return descriptor >= 0 && path != nullptr && ::fstat(descriptor, &mine) == 0 && ::stat(path, &other) == 0 &&
           mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
}

void CSharedFile::CloseAndRemoveIfCreated(const char* path) {
    if (created && descriptor >= 0 && path != nullptr) {
        // The file that the open made, which a link given as the path leads
        // to; removed only while that name still holds it.
        struct stat mine {};
        struct stat there {};
        char* real = ::realpath(path, nullptr);
        if (real != nullptr && ::fstat(descriptor, &mine) == 0 && ::stat(real, &there) == 0 &&
            mine.st_dev == there.st_dev && mine.st_ino == there.st_ino) {
            ::unlink(real);
        }
        std::free(real);
    }
    Close();
}

void CSharedFile::Adopt(int fd) {
    Close();
    descriptor = fd;
}

void CSharedFile::Close() {
    if (descriptor >= 0) {
        ::close(descriptor);  // also drops the lock
        descriptor = -1;
    }
    created = false;
}

bool CSharedFile::IsOpen() const { return descriptor >= 0; }

bool CSharedFile::QuerySize(uint64_t* size) const {
    struct stat status {};
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0 || status.st_size < 0) {
        return false;
    }
    *size = static_cast<uint64_t>(status.st_size);
    return true;
}

bool CSharedFile::SeekToStart() { return descriptor >= 0 && ::lseek(descriptor, 0, SEEK_SET) == 0; }

bool CSharedFile::SeekToEnd() { return descriptor >= 0 && ::lseek(descriptor, 0, SEEK_END) >= 0; }

bool CSharedFile::Read(void* buffer, size_t count, size_t* got) {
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
            lastError = errno;
            return false;
        }
        if (n == 0) {
            break;
        }
        *got += static_cast<size_t>(n);
    }
    return true;
}

bool CSharedFile::Write(const void* buffer, size_t count) {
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
            lastError = errno;
            return false;
        }
        if (n == 0) {
            lastError = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace kobenc
