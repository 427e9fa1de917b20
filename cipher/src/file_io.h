// The one platform-specific part of the library: opening, reading and writing
// files so that a file open for writing keeps every other open of it out,
// while any number of opens for reading coexist. On Windows that is the
// platform's own read-only sharing; the POSIX build gives every open the
// library makes the same rule, across threads and processes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kobenc {

// Files are read and written through one buffer of at most this many bytes (a
// multiple of 4), so the memory of a call does not grow with the file. A build
// can set another size to measure it (bench/RESULTS.md says why this one).
#if defined(KOBENC_STREAM_CHUNK_LENGTH)
inline constexpr size_t streamChunkLength = KOBENC_STREAM_CHUNK_LENGTH;
#else
// 127 pages: small enough that the piece stays in the processor's caches
// between its read, its checksum, its cipher and its write, which on a busy
// machine beat every larger buffer; not a power of two, because pieces of
// such a size written at offsets that are multiples of it (the data file of
// MyDecryptFile) were slower and less steady. Measured in bench/RESULTS.md.
inline constexpr size_t streamChunkLength = 127 * 4096;
#endif
static_assert(streamChunkLength % 4 == 0, "whole words");

class CSharedFile {
public:
    enum class Mode {
        readExisting,     // read only; the file must exist and be a regular file
        createTruncated,  // read and write; created, or emptied if it exists
        createDeferred,   // as createTruncated, but emptied only by Truncate
        openOrCreate      // read and write; created if missing, contents kept
    };

    CSharedFile() = default;
    CSharedFile(const CSharedFile&) = delete;
    CSharedFile& operator=(const CSharedFile&) = delete;
    ~CSharedFile() { Close(); }

    // ownerOnly is for the diagnostic log, which lives in a directory that
    // other users may write: a new file is readable by its owner alone and a
    // symbolic link planted at the path is not followed.
    enum class Audience { everyone, ownerOnly };

    // False when the file cannot be opened, or another open of it conflicts.
    // An existing file is only emptied once the open has been granted. A file
    // to read is opened without waiting for anything (a FIFO without a
    // writer would otherwise hold the open forever) and refused unless it is
    // a regular file: a FIFO, a device or a directory gives false at once.
    // A file to write must be a regular file too, and is refused before it is
    // emptied or written: a FIFO that nobody reads, a terminal or a device
    // could hold a write, or take bytes that no file keeps.
    bool Open(const char* path, Mode mode, Audience audience = Audience::everyone);
    void Close();
    bool IsOpen() const;

    // Empties the open file (nothing is done to a file that is already empty:
    // some file systems flush a file that was truncated when it is closed).
    bool Truncate();
    // Whether path, its links followed, names the file open here.
    bool IsSameFileAs(const char* path) const;
    // Whether the open for writing made the file (nothing was at its name).
    bool CreatedHere() const { return created; }
    // Closes the file and, when this open made it, removes it again (path is
    // the one it was opened under): a call refused before it wrote anything
    // leaves no file behind.
    void CloseAndRemoveIfCreated(const char* path);

    // Whether two paths name one file, whether it exists yet or not. An
    // existing file is judged by its identity (device and inode; on Windows
    // volume and file index), so hard links and other paths to it count. A
    // name where nothing is yet is judged, once its symbolic links are
    // followed (a dangling link leads to the name it would create), by the
    // identity of the folder it would be created in and its last name (on
    // Windows without regard to letter case), so "n" and "./n", two links to
    // one missing name, and one folder seen through a bind mount all count.
    static bool NameOneFile(const char* first, const char* second);

    bool QuerySize(uint64_t* size) const;
    bool SeekToStart();
    bool SeekToEnd();

    // Reads until count bytes or the end of the file; *got tells how many.
    bool Read(void* buffer, size_t count, size_t* got);
    bool Write(const void* buffer, size_t count);
    // The system's error number of the last read or write that failed here
    // (errno; on Windows GetLastError()), 0 when none has.
    int LastError() const { return lastError; }

#if !defined(_WIN32)
    // Takes over a descriptor that the caller opened (the command-line tool
    // hands in its staged outputs and the devices it writes into this way).
    // No lock is taken and no type is checked: the caller has judged it.
    void Adopt(int fd);
#endif

private:
#if defined(_WIN32)
    void* handle = reinterpret_cast<void*>(static_cast<intptr_t>(-1));
#else
    int descriptor = -1;
#endif
    bool created = false;
    int lastError = 0;
};

}  // namespace kobenc
