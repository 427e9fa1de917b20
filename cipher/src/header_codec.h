// The container header's text form: Base64 structure (three bytes to four
// characters, "=" filling a short last group) over the 64 Base64 characters
// in the library's own order, so a standard decoder reads other bytes.
#pragma once

#include <cstdint>

namespace kobenc {

// Position i holds the character that stands for the 6-bit value i. Every
// writer and reader of containers must use this same order.
inline constexpr char headerAlphabet[65] = "gFtX4JoDNbRqMwayZUr6c21Vd8CplvzIhnHsEfx3Q5e/PTuB+K0AmWkO7jYSG9iL";

// A character outside the alphabet reads as this value.
inline constexpr uint8_t foreignCharacterValue = 42;

class CHeaderCodec {
public:
    CHeaderCodec() = default;
    CHeaderCodec(const CHeaderCodec&) = delete;
    CHeaderCodec& operator=(const CHeaderCodec&) = delete;
    virtual ~CHeaderCodec();

    // Writes 4 * ceil(count / 3) characters and a terminating zero into text,
    // which must hold 4 * (count / 3) + 5 bytes. 0, or 1 when a working
    // buffer cannot be had.
    int32_t Encode(const uint8_t* bytes, uint32_t count, char* text);

    // Decodes the whole groups of four characters among the first count; the
    // 1 to 3 characters of a trailing partial group are dropped. bytes must
    // hold 3 * (count / 4) bytes; no terminator is written. 0, or 1 when a
    // working buffer cannot be had.
    int32_t Decode(const char* text, uint32_t count, uint8_t* bytes, uint32_t* decodedLength);

private:
    void FillTables();
    bool AllocateWorkingBuffers(uint64_t inputBytes, uint64_t valueCount);
    void ReleaseWorkingBuffers();

    char alphabet[64] = {};
    uint8_t reverseTable[128] = {};
    uint8_t* inputCopy = nullptr;
    uint8_t* valueBuffer = nullptr;
};

}  // namespace kobenc
