#include "staged_output.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The signal handler may only look at plain memory, so the temporary names
// live in fixed slots rather than in the objects' strings. A command has at
// most two outputs.
struct TempSlot {
    char path[PATH_MAX];
    volatile sig_atomic_t used;
};
TempSlot tempSlots[4];

// The signals whose default action ends the process, and that a user or the
// system sends to stop a run (SIGPIPE: the reader of an output went away;
// SIGXFSZ: the output outgrew the file size limit). SIGKILL cannot be
// caught: only an unnamed temporary file survives it without a trace.
const int cleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ};

extern "C" void RemoveTempFilesAndDie(int signalNumber) {
    for (TempSlot& slot : tempSlots) {
        if (slot.used) unlink(slot.path);
    }
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void InstallCleanupHandlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int signalNumber : cleanupSignals) {
        struct sigaction previous {};
        sigaction(signalNumber, nullptr, &previous);
        // A caller that ignores the signal (nohup, a shell that ignores
        // SIGPIPE) keeps ignoring it.
        if (previous.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = RemoveTempFilesAndDie;
        sigemptyset(&action.sa_mask);
        sigaction(signalNumber, &action, nullptr);
    }
}

int TakeFreeSlot() {
    for (int i = 0; i < static_cast<int>(sizeof tempSlots / sizeof tempSlots[0]); ++i) {
        if (!tempSlots[i].used) return i;
    }
    return -1;
}

// Keeps the temporary name within the platform's limit of a name's length
// however long the final name is; it only has to be unique and recognisable.
constexpr std::size_t kMaxBaseInTempName = 200;
constexpr int kMaxLinkHops = 40;

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

std::string BaseOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path of the file that path names once its symbolic links are followed:
// for an existing regular file its real path, for a name where nothing is
// (a dangling link's end included) that name. An existing file of another
// type is written in place, so its path is kept as given (a link such as
// /dev/stdout may lead through /proc to a pipe that has no path at all).
bool ResolveTarget(const std::string& path, struct stat& status, bool& exists, std::string& target,
                   std::string& reason) {
    if (stat(path.c_str(), &status) == 0) {
        exists = true;
        struct stat link {};
        if (S_ISREG(status.st_mode) && lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            char* real = realpath(path.c_str(), nullptr);
            if (real == nullptr) {
                reason = std::strerror(errno);
                return false;
            }
            target = real;
            std::free(real);
        } else {
            target = path;
        }
        return true;
    }
    if (errno != ENOENT) {
        reason = std::strerror(errno);
        return false;
    }
    exists = false;
    std::string current = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat link {};
        if (lstat(current.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            target = current;
            return true;
        }
        std::string next(PATH_MAX, '\0');
        const ssize_t length = readlink(current.c_str(), next.data(), next.size());
        if (length <= 0) {
            reason = std::strerror(length < 0 ? errno : ENOENT);
            return false;
        }
        next.resize(static_cast<std::size_t>(length));
        current = next[0] == '/' ? next : DirectoryOf(current) + next;
    }
    reason = std::strerror(ELOOP);
    return false;
}

// A fresh name for the temporary link: ".BASE.kobenc-" and six random
// characters.
std::string TempName(const std::string& target) {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char random[6] = {};
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        const unsigned long mix =
            static_cast<unsigned long>(getpid()) * 2654435761u ^ static_cast<unsigned long>(clock());
        for (std::size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(mix >> (5 * i));
    }
    std::string name = DirectoryOf(target) + "." + BaseOf(target).substr(0, kMaxBaseInTempName) + ".kobenc-";
    for (unsigned char c : random) name += alphabet[c % (sizeof alphabet - 1)];
    return name;
}

// Links the unnamed file open at fd to name, which must not exist.
bool LinkDescriptor(int fd, const char* name) {
    // AT_EMPTY_PATH needs a privilege that the name through /proc does not.
    if (linkat(fd, "", AT_FDCWD, name, AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT && errno != EPERM) return false;
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, proc, AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0;
}

bool CloseChecked(int& fd, std::string& reason) {
    const int closing = fd;
    fd = -1;
    if (close(closing) != 0 && errno != EINTR) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

StagedOutput::StagedOutput(std::string path, Staging staging) : finalPath(std::move(path)), staging(staging) {}

StagedOutput::~StagedOutput() { Discard(); }

bool StagedOutput::Create(std::string& reason) {
    InstallCleanupHandlers();
    struct stat status {};
    bool exists = false;
    if (!ResolveTarget(finalPath, status, exists, target, reason)) return false;
    if (exists) {
        if (S_ISDIR(status.st_mode)) {
            reason = std::strerror(EISDIR);
            return false;
        }
        if (S_ISSOCK(status.st_mode)) {
            reason = "a socket, not a file or device to write";
            return false;
        }
        if (!S_ISREG(status.st_mode)) {
            // A device or a FIFO takes the bytes as they come. The open of a
            // FIFO waits for a reader, as any writer's does.
            int opened;
            do {
                opened = open(finalPath.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            } while (opened < 0 && errno == EINTR);
            if (opened < 0) {
                reason = std::strerror(errno);
                return false;
            }
            fd = opened;
            inPlace = true;
            return true;
        }
        // The rename would replace a file that its owner made read-only.
        if (access(target.c_str(), W_OK) != 0) {
            reason = std::strerror(errno);
            return false;
        }
    }
    return Stage(DirectoryOf(target), BaseOf(target), reason);
}

bool StagedOutput::Stage(const std::string& directory, const std::string& base, std::string& reason) {
    if (staging == Staging::unnamedWherePossible) {
        // The mode is 0666 less the umask, as for any file the user creates.
        const int opened = open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (opened >= 0) {
            // Commit links it through /proc when the direct link is not
            // permitted; without /proc the named file is used instead.
            char proc[64];
            std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", opened);
            struct stat status {};
            if (geteuid() == 0 || stat(proc, &status) == 0) {
                fd = opened;
                unnamed = true;
                return true;
            }
            close(opened);
        } else if (errno == ENOENT || errno == ENOTDIR || errno == EACCES || errno == EROFS || errno == ENOSPC ||
                   errno == EDQUOT || errno == ENAMETOOLONG || errno == ELOOP) {
            // The named file would fail for the same reason.
            reason = std::strerror(errno);
            return false;
        }
        // Other errors mean the file system has no unnamed files.
    }
    std::string name = directory + "." + base.substr(0, kMaxBaseInTempName) + ".kobenc-XXXXXX";
    const int free = TakeFreeSlot();
    if (free < 0 || name.size() >= PATH_MAX) {
        reason = std::strerror(free < 0 ? EMFILE : ENAMETOOLONG);
        return false;
    }
    TempSlot& entry = tempSlots[free];
    std::memcpy(entry.path, name.c_str(), name.size() + 1);
    // The slot is marked before the file exists, so a signal between the two
    // steps finds at worst a name that is not there yet.
    entry.used = 1;
    const int opened = mkostemp(entry.path, O_CLOEXEC);
    if (opened < 0) {
        reason = std::strerror(errno);
        entry.used = 0;
        return false;
    }
    // mkstemp makes the file private; the output should get the same
    // permissions as any other file the user creates.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(opened, 0666 & ~mask);
    fd = opened;
    slot = free;
    return true;
}

bool StagedOutput::LinkUnnamed(std::string& reason) {
    // Straight to the final name when nothing is there: one step, nothing
    // named in between.
    if (LinkDescriptor(fd, target.c_str())) return CloseChecked(fd, reason);
    if (errno != EEXIST) {
        reason = std::strerror(errno);
        return false;
    }
    // A link cannot replace a file: the file gets a temporary name, which the
    // rename then moves over the old file. A signal in between removes it;
    // only SIGKILL in that instant leaves it behind.
    const int free = TakeFreeSlot();
    if (free < 0) {
        reason = std::strerror(EMFILE);
        return false;
    }
    TempSlot& entry = tempSlots[free];
    for (int attempt = 0;; ++attempt) {
        const std::string name = TempName(target);
        if (name.size() >= PATH_MAX) {
            reason = std::strerror(ENAMETOOLONG);
            return false;
        }
        std::memcpy(entry.path, name.c_str(), name.size() + 1);
        entry.used = 1;
        if (LinkDescriptor(fd, entry.path)) break;
        const int error = errno;
        entry.used = 0;
        if (error != EEXIST || attempt == 100) {
            reason = std::strerror(error);
            return false;
        }
    }
    slot = free;
    unnamed = false;
    if (!CloseChecked(fd, reason)) return false;
    if (rename(entry.path, target.c_str()) != 0) {
        reason = std::strerror(errno);
        return false;
    }
    entry.used = 0;
    slot = -1;
    return true;
}

bool StagedOutput::Commit(std::string& reason) {
    if (fd < 0 && slot < 0) {
        reason = std::strerror(ENOENT);
        return false;
    }
    if (inPlace) {
        inPlace = false;
        return CloseChecked(fd, reason);
    }
    if (unnamed) {
        const bool linked = LinkUnnamed(reason);
        if (!linked) Discard();
        return linked;
    }
    if (!CloseChecked(fd, reason) || rename(tempSlots[slot].path, target.c_str()) != 0) {
        if (reason.empty()) reason = std::strerror(errno);
        Discard();
        return false;
    }
    tempSlots[slot].used = 0;
    slot = -1;
    return true;
}

void StagedOutput::Discard() {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
    if (slot >= 0) {
        unlink(tempSlots[slot].path);
        tempSlots[slot].used = 0;
        slot = -1;
    }
    unnamed = false;
    inPlace = false;
}

const char* StagedOutput::TempPath() const { return slot < 0 ? "" : tempSlots[slot].path; }
