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
uint32_t KeyInMemoryOrder(uint32_t key)
{
    if constexpr (std::endian::native == std::endian::big) {
        return __builtin_bswap32(key);
    }
    return key;
}

size_t WordCount(int32_t count)
{
    return (static_cast<size_t>(count) + 3) / 4;
}

bool IsHexDigit(uint8_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

uint32_t HexValue(uint8_t c)
{
    if (c <= '9') {
        return c - '0';
    }
    return (c | 0x20) - 'a' + 10;
}

// The zero bytes that make n bytes whole words.
size_t PaddingFor(uint64_t n)
{
    return static_cast<size_t>((4 - n % 4) % 4);
}

// The buffer for streaming n bytes: the whole data when it is smaller than a
// chunk, so a small file costs no more memory than before.
uint64_t ChunkLengthFor(uint64_t n)
{
    return n < streamChunkLength ? n : streamChunkLength;
}

// Reads exactly count bytes into the chunk (fewer means the file shrank since
// it was sized: a failed read) and clears the bytes up to the next whole word,
// which the checksum and the chain count as zero.
bool ReadChunk(CSharedFile& file, const CWordBuffer& chunk, size_t count)
{
    size_t got = 0;
    if (!file.Read(chunk.Bytes(), count, &got) || got != count) {
        return false;
    }
    std::memset(chunk.Bytes() + count, 0, PaddingFor(count));
    return true;
}

// The checksum of the first n bytes of the file, zero-padded to whole words,
// read through the chunk.
bool ChecksumPass(CSharedFile& file, const CWordBuffer& chunk, uint32_t n, uint32_t* checksum)
{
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

void FormatKeyText(uint32_t key, char* text)
{
    static constexpr char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < keyTextLength; ++i) {
        text[i] = digits[(key >> (4 * (keyTextLength - 1 - i))) & 15];
    }
}

}  // namespace

uint32_t ParseKeyText(const uint8_t* text)
{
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

int32_t CFileCipher::EncryptWords(uint32_t key, uint32_t* words, int32_t count)
{
    if (count > 0) {
        EncryptChain(KeyInMemoryOrder(key), words, WordCount(count));
    }
    return 0;
}

int32_t CFileCipher::DecryptWords(uint32_t key, uint32_t* words, int32_t count)
{
    if (count > 0) {
        DecryptChain(KeyInMemoryOrder(key), words, WordCount(count));
    }
    return 0;
}

int32_t CFileCipher::EncryptBuffer(uint32_t key, uint32_t* words, size_t count, size_t pieceLength)
{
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

int32_t CFileCipher::DecryptBuffer(uint32_t key, uint32_t* words, size_t count, size_t pieceLength)
{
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

int32_t CFileCipher::EncryptFile(const char* label, const char* sourcePath, const char* containerPath)
{
    return Encrypt(label, sourcePath, containerPath, nullptr);
}

int32_t CFileCipher::EncryptFileInto(const char* label, const char* sourcePath, CSharedFile& container)
{
    return Encrypt(label, sourcePath, nullptr, &container);
}

int32_t CFileCipher::Encrypt(const char* label, const char* sourcePath, const char* containerPath,
                             CSharedFile* openContainer)
{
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

    const size_t headerTextLength = labelLength + keyTextLength;
    auto* headerText = static_cast<uint8_t*>(AllocateZeroed(headerTextLength));
    auto* encoded = static_cast<char*>(AllocateZeroed(4 * (headerTextLength / 3) + 5));
    const auto releaseHeader = [&] {
        ReleaseMemory(headerText);
        ReleaseMemory(encoded);
        headerText = nullptr;
        encoded = nullptr;
    };
    if (headerText == nullptr || encoded == nullptr) {
        releaseHeader();
        return resultHeaderEncodeFailed;
    }
    std::memcpy(headerText, label, labelLength);
    FormatKeyText(key, reinterpret_cast<char*>(headerText + labelLength));
    {
        CHeaderCodec codec;
        if (codec.Encode(headerText, static_cast<uint32_t>(headerTextLength), encoded) != 0) {
            releaseHeader();
            return resultHeaderEncodeFailed;
        }
    }
    const size_t encodedLength = 4 * ((headerTextLength + 2) / 3);

    CSharedFile openedHere;
    CSharedFile& container = openContainer != nullptr ? *openContainer : openedHere;
    if (openContainer == nullptr && !container.Open(containerPath, CSharedFile::Mode::createTruncated)) {
        releaseHeader();
        return resultOutputCreateFailed;
    }
    const bool headerWritten = container.Write(encoded, encodedLength);
    releaseHeader();
    if (!headerWritten) {
        return resultOutputWriteFailed;
    }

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
                                 const char* headerPath, const char* dataPath)
{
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

    CWordBuffer encoded;
    if (!encoded.Allocate(uint64_t{h} + 1)) {
        return resultHeaderDecodeFailed;
    }
    size_t got = 0;
    if (!container.Read(encoded.Bytes(), h, &got) || got != h) {
        return resultInputReadFailed;
    }
    CWordBuffer headerText;
    if (!headerText.Allocate(3 * uint64_t{h / 4} + 1)) {
        return resultHeaderDecodeFailed;
    }
    uint32_t decodedLength = 0;
    {
        CHeaderCodec codec;
        if (codec.Decode(reinterpret_cast<const char*>(encoded.Bytes()), h, headerText.Bytes(), &decodedLength)
            != 0) {
            return resultHeaderDecodeFailed;
        }
    }
    if (decodedLength < keyTextLength) {
        return resultHeaderDecodeFailed;
    }
    // The chunk is read from the container after the header and written to
    // the data file from its start.
    CWordBuffer chunk;
    if (!chunk.AllocatePlaced(ChunkLengthFor(n), PlacementFor(h, 0))) {
        return resultInputReadFailed;
    }

    // An existing data file that is not a regular file would be refused only
    // after the header is written; it is refused before either output.
    if (CSharedFile::ExistsAsOtherThanFile(dataPath)) {
        return resultOutputCreateFailed;
    }
    {
        CSharedFile header;
        if (!header.Open(headerPath, CSharedFile::Mode::createDeferred)) {
            return resultOutputCreateFailed;
        }
        // The data would replace the header text in one file, which would
        // then hold the data alone.
        if (header.IsSameFileAs(dataPath)) {
            return resultOutputCreateFailed;
        }
        if (!header.Truncate()) {
            return resultOutputCreateFailed;
        }
        if (!header.Write(headerText.Bytes(), decodedLength)) {
            return resultOutputWriteFailed;
        }
    }
    uint32_t key = ParseKeyText(headerText.Bytes() + decodedLength - keyTextLength);

    CSharedFile output;
    if (!output.Open(dataPath, CSharedFile::Mode::createTruncated)) {
        return resultOutputCreateFailed;
    }
    encoded.Release();
    headerText.Release();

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
