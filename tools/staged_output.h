// An output file that appears under its final name only when it is complete,
// and an output that is not a file at all written into as it is.
//
// - A regular file, or a name where nothing is yet, is staged: the content is
//   written to a temporary file in the final file's own directory (so the
//   last step is a link or rename on one file system, which happens whole or
//   not at all). On Linux the temporary file has no name (O_TMPFILE) until
//   Commit links it into place, so a process killed in any way, SIGKILL
//   included, leaves nothing behind. Where that is not available, it is a
//   hidden file ".NAME.kobenc-XXXXXX" that SIGINT, SIGTERM, SIGHUP and
//   SIGQUIT remove before the process ends.
// - A symbolic link is followed: the file it names is staged and replaced,
//   and the link stays a link. A dangling link gets the file it names.
// - A character or block device, or a FIFO, is opened for writing and
//   written into in place, as cp does; nothing of that can be undone.
#ifndef KOBENC_TOOLS_STAGED_OUTPUT_H
#define KOBENC_TOOLS_STAGED_OUTPUT_H

#include <string>

class StagedOutput {
public:
    enum class Staging {
        unnamedWherePossible,  // O_TMPFILE, the named temporary file where it fails
        named                  // always the named temporary file
    };

    explicit StagedOutput(std::string finalPath, Staging staging = Staging::unnamedWherePossible);
    ~StagedOutput();
    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;

    // Opens what the content is written to; on failure returns false with
    // the platform's reason in `reason`. Opening a FIFO waits for a reader.
    bool Create(std::string& reason);
    // The descriptor the content goes to, open for writing (and reading,
    // when staged); it stays owned by this object.
    int Descriptor() const { return fd; }
    // Gives the staged file the final name, replacing any file there, or
    // finishes the in-place output; false when the content may not have
    // arrived whole (a failed close included).
    bool Commit(std::string& reason);
    // Drops the staged file; nothing appears under the final name. An
    // in-place output keeps what was written into it.
    void Discard();

    const std::string& FinalPath() const { return finalPath; }
    // The file that Commit replaces or creates: the final path with its
    // symbolic links followed.
    const std::string& Target() const { return target; }
    bool InPlace() const { return inPlace; }
    // The name of the named temporary file, empty when there is none.
    const char* TempPath() const;

private:
    bool Stage(const std::string& directory, const std::string& base, std::string& reason);
    bool LinkUnnamed(std::string& reason);

    std::string finalPath;
    Staging staging;
    std::string target;
    int fd = -1;
    bool inPlace = false;
    bool unnamed = false;
    int slot = -1;
};

#endif
