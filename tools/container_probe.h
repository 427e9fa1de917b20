// Reading a container's header and checking its key against its data,
// without writing anything.
#ifndef KOBENC_TOOLS_CONTAINER_PROBE_H
#define KOBENC_TOOLS_CONTAINER_PROBE_H

#include <cstdint>
#include <string>
#include <vector>

// The library counts data parts in 32 bits and takes the header length as a
// signed 32-bit value.
constexpr std::uint64_t kMaxDataSize = 0xFFFFFFFF;
constexpr std::uint32_t kMaxHeaderLength = 0x7FFFFFFC;
constexpr std::uint64_t kMaxContainerSize = kMaxDataSize + kMaxHeaderLength;

struct ContainerImage {
    std::vector<std::uint8_t> bytes;
};

// Reads the whole file; on failure returns false with the reason.
bool ReadContainer(const std::string& path, ContainerImage& image, std::string& reason);

struct HeaderReading {
    enum class Verdict {
        NoKey,   // the decoded header does not end in 8 lowercase hex digits after a label
        Intact,  // the key in the header is the key of the data and the label
        Damaged  // a well-formed header whose key does not match
    };
    Verdict verdict = Verdict::NoKey;
    std::uint32_t headerLength = 0;
    std::string label;
    std::string keyText;
    std::uint32_t storedKey = 0;
    std::uint32_t dataKey = 0;
    std::uint64_t dataSize = 0;
};

// Reads the header at the start of the container taken as headerLength
// bytes long; headerLength must not exceed the container.
HeaderReading ReadHeaderAt(const ContainerImage& image, std::uint32_t headerLength);

struct HeaderSearch {
    bool found = false;
    // The intact header when found; otherwise the longest well-formed one
    // (verdict Damaged), or verdict NoKey when there is none.
    HeaderReading header;
};

// Tries every header length the container could have, shortest first, and
// takes the first whose key matches.
HeaderSearch FindHeader(const ContainerImage& image);

#endif
