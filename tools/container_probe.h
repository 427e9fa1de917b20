// Reading a container's header and checking its key against its data in one
// sequential pass over the file, with memory that does not grow with it.
#ifndef KOBENC_TOOLS_CONTAINER_PROBE_H
#define KOBENC_TOOLS_CONTAINER_PROBE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/stat.h>

// The library counts data parts in 32 bits and takes the header length as a
// signed 32-bit value.
constexpr std::uint64_t kMaxDataSize = 0xFFFFFFFF;
constexpr std::uint32_t kMaxHeaderLength = 0x7FFFFFFC;
constexpr std::uint64_t kMaxContainerSize = kMaxDataSize + kMaxHeaderLength;

// Why a file with more data than that is not a container.
constexpr const char* kTooMuchData = "too large for a container (4 GiB or more of data)";

// Opens a file for reading only when it is a regular file. The type is
// looked at before the open, so that a device is never opened, and again on
// the open descriptor; the open does not block, so a FIFO without a writer
// cannot hold the command. On failure returns -1 with the reason.
int OpenRegularFile(const std::string& path, struct stat& status, std::string& reason);

class ContainerFile {
public:
    ContainerFile() = default;
    ~ContainerFile();
    ContainerFile(const ContainerFile&) = delete;
    ContainerFile& operator=(const ContainerFile&) = delete;

    // Refuses anything but a regular file, and files too large to be a
    // container.
    bool Open(const std::string& path, std::string& reason);
    int Descriptor() const { return fd; }
    std::uint64_t Size() const { return size; }
    // Whether path, its symbolic links followed, is this very file, under
    // this name or any other.
    bool IsSameFileAs(const std::string& path) const;

private:
    int fd = -1;
    std::uint64_t size = 0;
    dev_t device = 0;
    ino_t inode = 0;
};

struct HeaderReading {
    enum class Verdict {
        NoKey,   // the decoded header does not end in 8 lowercase hex digits after a label
        Intact,  // the key in the header is the key of the data and the label
        Damaged  // a well-formed header whose key does not match
    };
    Verdict verdict = Verdict::NoKey;
    std::uint32_t headerLength = 0;
    // The whole label of an intact header; of a damaged one at most its
    // first kShownLabelBytes, labelLength telling how long it is.
    std::string label;
    std::uint64_t labelLength = 0;
    std::string keyText;
    std::uint32_t storedKey = 0;
    std::uint32_t dataKey = 0;
    std::uint64_t dataSize = 0;
};

constexpr std::size_t kShownLabelBytes = 256;

// Receives the data part of the header being checked, still enciphered, as
// the container is read.
class DataSink {
public:
    virtual ~DataSink() = default;
    // A new data part begins: the header is headerLength bytes long and holds
    // key. Whatever an earlier Start received is dropped.
    virtual bool Start(std::uint32_t headerLength, std::uint32_t key) = 0;
    // The next bytes of the data part. Every call but the last of a part
    // takes a whole number of words; bytes is word-aligned, may be changed
    // in place, and is followed by zero bytes up to the next whole word.
    virtual bool Take(std::uint8_t* bytes, std::size_t count) = 0;
};

// Deciphers the data part into a file, as MyDecryptFile writes it.
class DecipheringWriter : public DataSink {
public:
    explicit DecipheringWriter(int fd) : fd(fd) {}
    bool Start(std::uint32_t headerLength, std::uint32_t key) override;
    bool Take(std::uint8_t* bytes, std::size_t count) override;
    // errno of the write that failed.
    int Error() const { return error; }

private:
    int fd;
    std::uint32_t chain = 0;
    std::uint64_t written = 0;
    int error = 0;
};

struct ScanOptions {
    // Bytes read at a time; a multiple of 4.
    std::size_t chunkBytes = std::size_t{1} << 20;
    // Candidates of the search held until the key of the data is known;
    // when there are more, the header is read a second time.
    std::size_t heldCandidates = std::size_t{1} << 16;
    // The most data a container holds (a test meets the limit with a small
    // file this way).
    std::uint64_t maxDataSize = kMaxDataSize;
};

struct ScanResult {
    bool readFailed = false;  // reason says why
    bool sinkFailed = false;
    // The verdict is NoKey, but a header with a label and a key was seen at a
    // length that leaves more data after it than a container holds.
    bool tooMuchData = false;
    std::string reason;
    // When Intact, a sink given to the scan has received exactly this
    // header's data part, after its last Start.
    HeaderReading header;
};

// Reads the container's header and checks its key against its data. With
// headerLength (which must not exceed the file), the header is taken to be
// that long. Without it, every length the header could have is tried, and
// the shortest whose key matches is taken; when none matches, the result is
// the longest well-formed header (Damaged), or NoKey.
ScanResult ScanContainer(const ContainerFile& file, std::optional<std::uint32_t> headerLength, DataSink* sink,
                         const ScanOptions& options = {});

#endif
