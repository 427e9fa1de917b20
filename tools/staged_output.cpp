#include "staged_output.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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

const int cleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveTempFilesAndDie(int signalNumber)
{
    for (TempSlot& slot : tempSlots) {
        if (slot.used)
            unlink(slot.path);
    }
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void InstallCleanupHandlers()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    for (int signalNumber : cleanupSignals) {
        struct sigaction previous {};
        sigaction(signalNumber, nullptr, &previous);
        // A caller that ignores the signal (nohup) keeps ignoring it.
        if (previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = RemoveTempFilesAndDie;
        sigemptyset(&action.sa_mask);
        sigaction(signalNumber, &action, nullptr);
    }
}

int TakeFreeSlot()
{
    for (int i = 0; i < static_cast<int>(sizeof tempSlots / sizeof tempSlots[0]); ++i) {
        if (!tempSlots[i].used)
            return i;
    }
    return -1;
}

// Keeps the temporary name within the platform's limit of a name's length
// however long the final name is; it only has to be unique and recognisable.
constexpr std::size_t kMaxBaseInTempName = 200;

} // namespace

StagedOutput::StagedOutput(std::string path) : finalPath(std::move(path)) {}

StagedOutput::~StagedOutput()
{
    Discard();
}

bool StagedOutput::Create(std::string& reason)
{
    InstallCleanupHandlers();
    // Refused now rather than by the rename at the end, when another output
    // of the same command may already be in place.
    struct stat existing {};
    if (stat(finalPath.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            reason = std::strerror(EISDIR);
            return false;
        }
        // The rename would replace a file that its owner made read-only.
        if (access(finalPath.c_str(), W_OK) != 0) {
            reason = std::strerror(errno);
            return false;
        }
    }
    const std::size_t slash = finalPath.rfind('/');
    const std::string directory =
        slash == std::string::npos ? std::string(".") : finalPath.substr(0, slash + 1);
    const std::string base =
        slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
    std::string name = directory;
    if (name.back() != '/')
        name += '/';
    name += '.';
    name += base.substr(0, kMaxBaseInTempName);
    name += ".kobenc-XXXXXX";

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
    const int fd = mkstemp(entry.path);
    if (fd < 0) {
        reason = std::strerror(errno);
        entry.used = 0;
        return false;
    }
    // mkstemp makes the file private; the output should get the same
    // permissions as any other file the user creates.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    close(fd);
    slot = free;
    return true;
}

bool StagedOutput::Commit(std::string& reason)
{
    if (slot < 0) {
        reason = std::strerror(ENOENT);
        return false;
    }
    if (rename(tempSlots[slot].path, finalPath.c_str()) != 0) {
        reason = std::strerror(errno);
        Discard();
        return false;
    }
    tempSlots[slot].used = 0;
    slot = -1;
    return true;
}

void StagedOutput::Discard()
{
    if (slot < 0)
        return;
    unlink(tempSlots[slot].path);
    tempSlots[slot].used = 0;
    slot = -1;
}

const char* StagedOutput::TempPath() const
{
    return slot < 0 ? "" : tempSlots[slot].path;
}

long long StagedOutput::TempSize() const
{
    struct stat status {};
    if (slot < 0 || stat(tempSlots[slot].path, &status) != 0)
        return -1;
    return static_cast<long long>(status.st_size);
}
