#include "file_cipher.h"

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
    CSharedFile source;
    if (!source.Open(sourcePath, CSharedFile::Mode::readExisting)) {
        return resultInputOpenFailed;
    }
    uint64_t size = 0;
    if (!source.QuerySize(&size) || size > maxDataLength) {
        return resultInputReadFailed;
    }
    CWordBuffer data;
    if (!data.Allocate(size)) {
        return resultInputReadFailed;
    }
    size_t got = 0;
    if (!source.Read(data.Bytes(), static_cast<size_t>(size), &got)) {
        return resultInputReadFailed;
    }
    const auto n = static_cast<uint32_t>(size);

    CCrc32 crc;
    const uint32_t dataCrc = crc.CalcCrc(data.Bytes(), n);
    const size_t labelLength = label != nullptr ? std::strlen(label) : 0;
    // The header text is counted in 32 bits, and its encoded length is handed
    // back to MyDecryptFile as a signed 32-bit value.
    if (labelLength > 0x5FFFFFF0u) {
        return resultHeaderEncodeFailed;
    }
    const uint32_t labelCrc = labelLength != 0 ? crc.CalcCrc(label, static_cast<uint32_t>(labelLength)) : 0;
    if (labelCrc == 0) {
        return resultLabelRefused;
    }
    const uint32_t key = dataCrc + labelCrc;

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

    CSharedFile container;
    if (!container.Open(containerPath, CSharedFile::Mode::createTruncated)) {
        releaseHeader();
        return resultOutputCreateFailed;
    }
    const bool headerWritten = container.Write(encoded, encodedLength);
    releaseHeader();
    if (!headerWritten) {
        return resultOutputWriteFailed;
    }
    if (EncryptBuffer(key, data.Words(), n) != 0) {
        return resultEncryptFailed;
    }
    if (!container.Write(data.Bytes(), n)) {
        return resultOutputWriteFailed;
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
    const uint64_t n = containerSize - h;

    CWordBuffer encoded;
    if (!encoded.Allocate(uint64_t{h} + 1)) {
        return resultHeaderDecodeFailed;
    }
    size_t got = 0;
    if (!container.Read(encoded.Bytes(), h, &got)) {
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
    CWordBuffer data;
    if (!data.Allocate(n)) {
        return resultInputReadFailed;
    }

    {
        CSharedFile header;
        if (!header.Open(headerPath, CSharedFile::Mode::createTruncated)) {
            return resultOutputCreateFailed;
        }
        if (!header.Write(headerText.Bytes(), decodedLength)) {
            return resultOutputWriteFailed;
        }
    }
    const uint32_t key = ParseKeyText(headerText.Bytes() + decodedLength - keyTextLength);

    CSharedFile output;
    if (!output.Open(dataPath, CSharedFile::Mode::createTruncated)) {
        return resultOutputCreateFailed;
    }
    encoded.Release();
    headerText.Release();

    if (!container.Read(data.Bytes(), static_cast<size_t>(n), &got)) {
        return resultInputReadFailed;
    }
    if (DecryptBuffer(key, data.Words(), static_cast<size_t>(n)) != 0) {
        return resultDecryptFailed;
    }
    if (!output.Write(data.Bytes(), static_cast<size_t>(n))) {
        return resultOutputWriteFailed;
    }
    return resultOk;
}

}  // namespace kobenc
