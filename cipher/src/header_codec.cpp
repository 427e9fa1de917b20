#include "header_codec.h"

#include <cstddef>
#include <cstring>

#include "memory.h"

namespace kobenc {

CHeaderCodec::~CHeaderCodec()
{
    ReleaseWorkingBuffers();
}

void CHeaderCodec::FillTables()
{
    std::memcpy(alphabet, headerAlphabet, sizeof alphabet);
    std::memset(reverseTable, foreignCharacterValue, sizeof reverseTable);
    for (uint8_t i = 0; i < 64; ++i) {
        reverseTable[static_cast<unsigned char>(alphabet[i])] = i;
    }
}

bool CHeaderCodec::AllocateWorkingBuffers(uint64_t inputBytes, uint64_t valueCount)
{
    ReleaseWorkingBuffers();
    if (inputBytes > SIZE_MAX || valueCount > SIZE_MAX) {
        return false;
    }
    inputCopy = static_cast<uint8_t*>(AllocateZeroed(static_cast<size_t>(inputBytes)));
    valueBuffer = static_cast<uint8_t*>(AllocateZeroed(static_cast<size_t>(valueCount)));
    return inputCopy != nullptr && valueBuffer != nullptr;
}

void CHeaderCodec::ReleaseWorkingBuffers()
{
    ReleaseMemory(inputCopy);
    ReleaseMemory(valueBuffer);
    inputCopy = nullptr;
    valueBuffer = nullptr;
}

int32_t CHeaderCodec::Encode(const uint8_t* bytes, uint32_t count, char* text)
{
    FillTables();
    const uint64_t groups = (uint64_t{count} + 2) / 3;
    if (!AllocateWorkingBuffers(groups * 3, groups * 4)) {
        ReleaseWorkingBuffers();
        return 1;
    }
    if (count != 0) {
        std::memcpy(inputCopy, bytes, count);
    }
    for (uint64_t g = 0; g < groups; ++g) {
        const uint8_t b0 = inputCopy[3 * g];
        const uint8_t b1 = inputCopy[3 * g + 1];
        const uint8_t b2 = inputCopy[3 * g + 2];
        valueBuffer[4 * g] = b0 >> 2;
        valueBuffer[4 * g + 1] = static_cast<uint8_t>(((b0 & 3) << 4) | (b1 >> 4));
        valueBuffer[4 * g + 2] = static_cast<uint8_t>(((b1 & 15) << 2) | (b2 >> 6));
        valueBuffer[4 * g + 3] = b2 & 63;
    }
    const uint64_t length = groups * 4;
    for (uint64_t k = 0; k < length; ++k) {
        text[k] = alphabet[valueBuffer[k]];
    }
    const uint64_t q = count / 3;
    if (count % 3 == 1) {
        text[4 * q + 2] = '=';
        text[4 * q + 3] = '=';
    } else if (count % 3 == 2) {
        text[4 * q + 3] = '=';
    }
    text[length] = '\0';
    ReleaseWorkingBuffers();
    return 0;
}

int32_t CHeaderCodec::Decode(const char* text, uint32_t count, uint8_t* bytes, uint32_t* decodedLength)
{
    FillTables();
    // A last group of one value would need a byte beyond 3 * (count / 4).
    const uint32_t n = count & ~uint32_t{3};
    if (!AllocateWorkingBuffers(n == 0 ? 1 : n, n == 0 ? 1 : n)) {
        ReleaseWorkingBuffers();
        return 1;
    }
    if (n != 0) {
        std::memcpy(inputCopy, text, n);
    }

    uint32_t padding = 0;
    if (n != 0 && inputCopy[n - 1] == '=') {
        padding = inputCopy[n - 2] == '=' ? 2 : 1;
    }
    *decodedLength = 3 * (n / 4) - padding;

    const uint32_t m = n - padding;
    for (uint32_t k = 0; k < m; ++k) {
        const uint8_t c = inputCopy[k];
        valueBuffer[k] = c < 128 ? reverseTable[c] : foreignCharacterValue;
    }

    uint32_t remaining = m;
    const uint8_t* s = valueBuffer;
    uint8_t* out = bytes;
    while (remaining > 4) {
        out[0] = static_cast<uint8_t>((s[0] << 2) | (s[1] >> 4));
        out[1] = static_cast<uint8_t>(((s[1] & 15) << 4) | (s[2] >> 2));
        out[2] = static_cast<uint8_t>(((s[2] & 3) << 6) | s[3]);
        s += 4;
        out += 3;
        remaining -= 4;
    }
    if (remaining >= 2) {
        out[0] = static_cast<uint8_t>((s[0] << 2) | (s[1] >> 4));
    }
    if (remaining >= 3) {
        out[1] = static_cast<uint8_t>(((s[1] & 15) << 4) | (s[2] >> 2));
    }
    if (remaining == 4) {
        out[2] = static_cast<uint8_t>(((s[2] & 3) << 6) | s[3]);
    }
    ReleaseWorkingBuffers();
    return 0;
}

}  // namespace kobenc
