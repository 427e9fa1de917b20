#include "file_cipher.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "crc32.h"
#include "file_io.h"
#include "header_codec.h"
#include "memory.h"
#include "word_chain.h"

namespace kobenc {

namespace {

constexpr char guardString[] = KOBENC_GUARD;
static_assert(sizeof guardString == 39, "a GUID in braces");

// The key meets the words in their little-endian byte order.
uint32_t KeyInMemoryOrder(uint32_t key) {
    if constexpr (std::endian::native == std::endian::big) {
        return __builtin_bswap32(key);
    }
    return key;
}

size_t WordCount(int32_t count) { return (static_cast<size_t>(count) + 3) / 4; }

bool IsHexDigit(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

uint32_t HexValue(uint8_t c) {
    if (c <= '9') {
        return c - '0';
    }
    return (c | 0x20) - 'a' + 10;
}

// The zero bytes that make n bytes whole words.
size_t PaddingFor(uint64_t n) { return static_cast<size_t>((4 - n % 4) % 4); }

// The buffer for streaming n bytes: the whole data when it is smaller than a
// chunk, so a small file costs no more memory than before.
uint64_t ChunkLengthFor(uint64_t n) { return n < streamChunkLength ? n : streamChunkLength; }

// Reads exactly count bytes into the chunk (fewer means the file shrank since
// it was sized: a failed read) and clears the bytes up to the next whole word,
// which the checksum and the chain count as zero.
bool ReadChunk(CSharedFile& file, const CWordBuffer& chunk, size_t count) {
    size_t got = 0;
    if (!file.Read(chunk.Bytes(), count, &got) || got != count) {
        return false;
    }
    std::memset(chunk.Bytes() + count, 0, PaddingFor(count));
    return true;
}

// The checksum of the first n bytes of the file, zero-padded to whole words,
// read through the chunk.
bool ChecksumPass(CSharedFile& file, const CWordBuffer& chunk, uint32_t n, uint32_t* checksum) {
    const CrcKernel kernel = SelectedCrcKernel();
    uint32_t crc = 0;
    for (uint32_t done = 0; done < n;) {
        const size_t count = std::min<size_t>(n - done, chunk.Capacity());
        if (!ReadChunk(file, chunk, count)) {
            return false;
        }
        crc = UpdateCrc(kernel, crc, chunk.Bytes(), count);
        done += static_cast<uint32_t>(count);
    }
    *checksum = UpdateCrcWithZeros(crc, PaddingFor(n));
    return true;
}

// A zero-filled heap block owned for one call.
struct HeapBlock {
    explicit HeapBlock(size_t size) : bytes(AllocateZeroed(size)) {}
    HeapBlock(const HeapBlock&) = delete;
    HeapBlock& operator=(const HeapBlock&) = delete;
    ~HeapBlock() { Release(); }
    void Release() {
        ReleaseMemory(bytes);
        bytes = nullptr;
    }
    void* bytes;
};

void FormatKeyText(uint32_t key, char* text) {
    static constexpr char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < keyTextLength; ++i) {
        text[i] = digits[(key >> (4 * (keyTextLength - 1 - i))) & 15];
    }
}

}  // namespace

uint32_t ParseKeyText(const uint8_t* text) {
    uint8_t s[keyTextLength + 1] = {};
    std::memcpy(s, text, keyTextLength);
    size_t i = 0;
    while (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r')) {
        ++i;
    }
    bool negative = false;
    if (s[i] == '+' || s[i] == '-') {
        negative = s[i] == '-';
        ++i;
    }
    if (s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') && IsHexDigit(s[i + 2])) {
        i += 2;
    }
    uint32_t value = 0;
    for (; IsHexDigit(s[i]); ++i) {
        value = (value << 4) | HexValue(s[i]);
    }
    return negative ? 0u - value : value;
}

CFileCipher::~CFileCipher() = default;

int32_t CFileCipher::EncryptWords(uint32_t key, uint32_t* words, int32_t count) {
    if (count > 0) {
        EncryptChain(KeyInMemoryOrder(key), words, WordCount(count));
    }
    return 0;
}

int32_t CFileCipher::DecryptWords(uint32_t key, uint32_t* words, int32_t count) {
    if (count > 0) {
        DecryptChain(KeyInMemoryOrder(key), words, WordCount(count));
    }
    return 0;
}

int32_t CFileCipher::EncryptBuffer(uint32_t key, uint32_t* words, size_t count, size_t pieceLength) {
    while (count > 0) {
        const size_t piece = count < pieceLength ? count : pieceLength;
        if (EncryptWords(key, words, static_cast<int32_t>(piece)) != 0) {
            return 1;
        }
        // The chain goes on from the last enciphered word, in the key's order.
        const size_t last = (piece - 1) / 4;
        key = KeyInMemoryOrder(words[last]);
        words += last + 1;
        count -= piece;
    }
    return 0;
}

int32_t CFileCipher::DecryptBuffer(uint32_t key, uint32_t* words, size_t count, size_t pieceLength) {
    while (count > 0) {
        const size_t piece = count < pieceLength ? count : pieceLength;
        const size_t last = (piece - 1) / 4;
        const uint32_t nextKey = KeyInMemoryOrder(words[last]);
        if (DecryptWords(key, words, static_cast<int32_t>(piece)) != 0) {
            return 1;
        }
        key = nextKey;
        words += last + 1;
        count -= piece;
    }
    return 0;
}

int32_t CFileCipher::EncryptFile(const char* label, const char* sourcePath, const char* containerPath) {
    return Encrypt(label, sourcePath, containerPath, nullptr);
}

int32_t CFileCipher::EncryptFileInto(const char* label, const char* sourcePath, CSharedFile& container) {
    return Encrypt(label, sourcePath, nullptr, &container);
}

int32_t CFileCipher::Encrypt(const char* label, const char* sourcePath, const char* containerPath,
                             CSharedFile* openContainer) {
    // The source stays open, shared for reading only, from the first pass to
    // the end of the second, so no writer that keeps the sharing rules can
    // change it in between.
    CSharedFile source;
    if (!source.Open(sourcePath, CSharedFile::Mode::readExisting)) {
        return resultInputOpenFailed;
    }
    uint64_t size = 0;
    if (!source.QuerySize(&size) || size > maxDataLength) {
        return resultInputReadFailed;
    }
    const auto n = static_cast<uint32_t>(size);
    const size_t labelLength = label != nullptr ? std::strlen(label) : 0;
    // The chunk is read from offsets that are multiples of its size and
    // written after the header.
    const uint64_t headerLength = 4 * ((uint64_t{labelLength} + keyTextLength + 2) / 3);
    CWordBuffer chunk;
    if (!chunk.AllocatePlaced(ChunkLengthFor(n), PlacementFor(0, headerLength))) {
        return resultInputReadFailed;
    }
    uint32_t dataCrc = 0;
    if (!ChecksumPass(source, chunk, n, &dataCrc)) {
        return resultInputReadFailed;
    }

    CCrc32 crc;
    // The header text is counted in 32 bits, and its encoded length is handed
    // back to MyDecryptFile as a signed 32-bit value.
    if (labelLength > 0x5FFFFFF0u) {
        return resultHeaderEncodeFailed;
    }
    const uint32_t labelCrc = labelLength != 0 ? crc.CalcCrc(label, static_cast<uint32_t>(labelLength)) : 0;
    if (labelCrc == 0) {
        return resultLabelRefused;
    }
    uint32_t key = dataCrc + labelCrc;

    // The header text is the label followed by the key digits. It is encoded
    // straight from the caller's label, a window of whole groups at a time,
    // so that a long label costs no copy of it: the groups of the label's
    // first 3 * (L / 3) bytes, then its last bytes with the key digits,
    // which carry the "=". Groups encode independently, so the pieces
    // joined are the encoding of the whole text.
    const size_t bodyLength = labelLength - labelLength % 3;
    const size_t pieceGroups = std::min<size_t>(bodyLength / 3, codecWindowGroups);
    uint8_t tail[2 + keyTextLength];
    const size_t tailLength = labelLength % 3 + keyTextLength;
    std::memcpy(tail, label + bodyLength, labelLength % 3);
    FormatKeyText(key, reinterpret_cast<char*>(tail + labelLength % 3));
    // A piece of the label's groups and the tail's groups with Encode's
    // terminator: for a header of one piece, 4 * ((L + 8) / 3) + 5 bytes.
    HeapBlock encoded(4 * (pieceGroups + tailLength / 3) + 5);
    if (encoded.bytes == nullptr) {
        return resultHeaderEncodeFailed;
    }
    CHeaderCodec codec;
    size_t bodyDone = 0;
    // Encodes the next piece into encoded, the tail after the last one, and
    // gives the number of characters. The first piece is the largest: once
    // it is encoded, the codec has all the room that the others take.
    const auto encodePiece = [&](size_t* characters, bool* last) {
        const size_t count = std::min(bodyLength - bodyDone, 3 * pieceGroups);
        auto* text = static_cast<char*>(encoded.bytes);
        if (codec.Encode(reinterpret_cast<const uint8_t*>(label) + bodyDone, static_cast<uint32_t>(count), text) != 0) {
            return false;
        }
        bodyDone += count;
        *characters = 4 * (count / 3);
        *last = bodyDone == bodyLength;
        if (*last) {
            if (codec.Encode(tail, static_cast<uint32_t>(tailLength), text + *characters) != 0) {
                return false;
            }
            *characters += 4 * ((tailLength + 2) / 3);
        }
        return true;
    };
    size_t characters = 0;
    bool last = false;
    if (!encodePiece(&characters, &last)) {
        return resultHeaderEncodeFailed;
    }

    CSharedFile openedHere;
    CSharedFile& container = openContainer != nullptr ? *openContainer : openedHere;
    if (openContainer == nullptr && !container.Open(containerPath, CSharedFile::Mode::createTruncated)) {
        return resultOutputCreateFailed;
    }
    for (;;) {
        if (!container.Write(encoded.bytes, characters)) {
            return resultOutputWriteFailed;
        }
        if (last) {
            break;
        }
        if (!encodePiece(&characters, &last)) {
            return resultHeaderEncodeFailed;
        }
    }
    encoded.Release();

    // The second pass checksums the data again as it enciphers it: a source
    // changed in between by someone who ignores the sharing rules (possible
    // on Linux, where the lock is advisory) would otherwise get a container
    // whose key belongs to other data.
    if (!source.SeekToStart()) {
        return resultInputReadFailed;
    }
    const CrcKernel kernel = SelectedCrcKernel();
    uint32_t secondCrc = 0;
    for (uint32_t done = 0; done < n;) {
        const size_t count = std::min<size_t>(n - done, chunk.Capacity());
        if (!ReadChunk(source, chunk, count)) {
            return resultInputReadFailed;
        }
        secondCrc = UpdateCrc(kernel, secondCrc, chunk.Bytes(), count);
        if (EncryptBuffer(key, chunk.Words(), count) != 0) {
            return resultEncryptFailed;
        }
        // The chain goes on from the last enciphered word.
        key = KeyInMemoryOrder(chunk.Words()[(count - 1) / 4]);
        if (!container.Write(chunk.Bytes(), count)) {
            return resultOutputWriteFailed;
        }
        done += static_cast<uint32_t>(count);
    }
    if (UpdateCrcWithZeros(secondCrc, PaddingFor(n)) != dataCrc) {
        return resultInputReadFailed;
    }
    return resultOk;
}

int32_t CFileCipher::DecryptFile(const char* guard, int32_t headerLength, const char* containerPath,
                                 const char* headerPath, const char* dataPath) {
    if (guard == nullptr || std::strcmp(guard, guardString) != 0) {
        return resultGuardMismatch;
    }
    CSharedFile container;
    if (!container.Open(containerPath, CSharedFile::Mode::readExisting)) {
        return resultInputOpenFailed;
    }
    // Everything that can refuse the container is settled before any output
    // file is created, so a refused call leaves nothing that looks like a
    // result behind.
    if (headerLength <= 0 || headerLength % 4 != 0) {
        return resultHeaderDecodeFailed;
    }
    const auto h = static_cast<uint32_t>(headerLength);
    uint64_t containerSize = 0;
    if (!container.QuerySize(&containerSize) || containerSize < h || containerSize - h > maxDataLength) {
        return resultInputReadFailed;
    }
    const auto n = static_cast<uint32_t>(containerSize - h);

    // The encoded header is read a window at a time and decoded as it comes
    // into the header text, so only the decoded text is held whole. Groups
    // decode independently; only the last window's end can hold padding.
    CWordBuffer headerText;
    CWordBuffer window;
    const uint32_t windowLength = std::min<uint32_t>(h, 4 * codecWindowGroups);
    if (!headerText.Allocate(3 * uint64_t{h / 4} + 1) || !window.Allocate(windowLength)) {
        return resultHeaderDecodeFailed;
    }
    uint32_t decodedLength = 0;
    {
        CHeaderCodec codec;
        for (uint32_t done = 0; done < h;) {
            const uint32_t count = std::min(h - done, windowLength);
            size_t got = 0;
            if (!container.Read(window.Bytes(), count, &got) || got != count) {
                return resultInputReadFailed;
            }
            const auto* text = reinterpret_cast<const char*>(window.Bytes());
            uint8_t* bytes = headerText.Bytes() + 3 * (done / 4);
            uint32_t lastLength = 0;
            const bool last = done + count == h;
            if ((last ? codec.Decode(text, count, bytes, &lastLength) : codec.DecodeGroups(text, count, bytes)) != 0) {
                return resultHeaderDecodeFailed;
            }
            decodedLength = 3 * (done / 4) + lastLength;
            done += count;
        }
    }
    window.Release();
    if (decodedLength < keyTextLength) {
        return resultHeaderDecodeFailed;
    }
    // The chunk is read from the container after the header and written to
    // the data file from its start.
    CWordBuffer chunk;
    if (!chunk.AllocatePlaced(ChunkLengthFor(n), PlacementFor(h, 0))) {
        return resultInputReadFailed;
    }

    // Every way the data file can be refused is met before the header file
    // is created or emptied, so a refused data file leaves no header file
    // and an existing one as it was: one file named twice (the data would
    // replace the header text in it), the data file opened, which refuses
    // what is not a regular file, the container itself and a file that
    // another open holds. The data file is emptied only once the header
    // text is written.
    if (CSharedFile::NameOneFile(headerPath, dataPath)) {
        return resultOutputCreateFailed;
    }
    CSharedFile output;
    if (!output.Open(dataPath, CSharedFile::Mode::createDeferred)) {
        return resultOutputCreateFailed;
    }
    {
        CSharedFile header;
        // The locks keep a second open of one file out; where a file system
        // grants both, the identity of the open files still tells.
        if (!header.Open(headerPath, CSharedFile::Mode::createDeferred) || header.IsSameFileAs(dataPath)) {
            output.CloseAndRemoveIfCreated(dataPath);
            return resultOutputCreateFailed;
        }
        if (!header.Truncate()) {
            output.CloseAndRemoveIfCreated(dataPath);
            return resultOutputCreateFailed;
        }
        if (!header.Write(headerText.Bytes(), decodedLength)) {
            output.CloseAndRemoveIfCreated(dataPath);
            return resultOutputWriteFailed;
        }
    }
    uint32_t key = ParseKeyText(headerText.Bytes() + decodedLength - keyTextLength);
    headerText.Release();
    if (!output.Truncate()) {
        return resultOutputCreateFailed;
    }

    for (uint32_t done = 0; done < n;) {
        const size_t count = std::min<size_t>(n - done, chunk.Capacity());
        if (!ReadChunk(container, chunk, count)) {
            return resultInputReadFailed;
        }
        // The next piece's chain starts from this piece's last enciphered word.
        const uint32_t nextKey = KeyInMemoryOrder(chunk.Words()[(count - 1) / 4]);
        if (DecryptBuffer(key, chunk.Words(), count) != 0) {
            return resultDecryptFailed;
        }
        key = nextKey;
        if (!output.Write(chunk.Bytes(), count)) {
            return resultOutputWriteFailed;
        }
        done += static_cast<uint32_t>(count);
    }
    return resultOk;
}

}  // namespace kobenc
