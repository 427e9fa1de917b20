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

// The working buffers hold at most this many groups of four characters
// (64 KiB each), whatever the length of the text: a header of hundreds of MB
// is worked through a window at a time rather than copied whole twice.
inline constexpr uint32_t codecWindowGroups = 16384;

class CHeaderCodec {
public:
    CHeaderCodec() = default;
    CHeaderCodec(const CHeaderCodec&) = delete;
    CHeaderCodec& operator=(const CHeaderCodec&) = delete;
    virtual ~CHeaderCodec();

    // Writes 4 * ceil(count / 3) characters and a terminating zero into text,
    // which must hold 4 * (count / 3) + 5 bytes. 0, or 1 when a working
    // buffer cannot be had. A count that is a multiple of 3 gives no "=", so
    // a long text can be encoded a piece at a time, each piece but the last
    // a multiple of 3 bytes.
    int32_t Encode(const uint8_t* bytes, uint32_t count, char* text);

    // Decodes the whole groups of four characters among the first count; the
    // 1 to 3 characters of a trailing partial group are dropped. bytes must
    // hold 3 * (count / 4) bytes; no terminator is written. 0, or 1 when a
    // working buffer cannot be had.
    int32_t Decode(const char* text, uint32_t count, uint8_t* bytes, uint32_t* decodedLength);

    // Decodes the count / 4 whole groups of a piece that is not the end of
    // its text: an "=" there is no padding but a foreign character, as it is
    // for Decode of the whole text. Writes 3 * (count / 4) bytes.
    int32_t DecodeGroups(const char* text, uint32_t count, uint8_t* bytes);

private:
    void FillTables();
    // Room for groups groups (at most a window); buffers big enough already
    // are kept, so that an object that has worked one piece works every
    // piece no bigger without asking the heap again.
    bool ReserveWorkingBuffers(uint64_t groups);
    void ReleaseWorkingBuffers();
    void DecodeWholeGroups(const char* text, uint64_t groups, uint8_t* bytes);

    char alphabet[64] = {};
    uint8_t reverseTable[128] = {};
    uint8_t* inputCopy = nullptr;
    uint8_t* valueBuffer = nullptr;
    uint64_t reservedGroups = 0;
};

}  // namespace kobenc
