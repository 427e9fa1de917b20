/*
 * Converts between bytes and text, three bytes to four characters of 6 bits each. Encode and the
 * decoders first fill the lookup tables, then reserve two working buffers, then go through the
 * input one window at a time: copy in, translate to 6-bit values or split into them, write out.
 * The window is reservedGroups, a member that outlives the call, so one object must not serve two
 * calls at once. A failed reservation returns 1 before any output is written.
 */
#include "header_codec.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "memory.h"

namespace kobenc {

CHeaderCodec::~CHeaderCodec() { ReleaseWorkingBuffers(); }

// The whole reverse table is set to the foreign value first, so that what the alphabet does not
// overwrite, "=" included, keeps it.
void CHeaderCodec::FillTables() {
    std::memcpy(alphabet, headerAlphabet, sizeof alphabet);
    std::memset(reverseTable, foreignCharacterValue, sizeof reverseTable);
    for (uint8_t i = 0; i < 64; ++i) {
        reverseTable[static_cast<unsigned char>(alphabet[i])] = i;
    }
}

bool CHeaderCodec::ReserveWorkingBuffers(uint64_t groups) {
    // The lower bound of 1 matters for empty input: the callers' loops advance by reservedGroups,
    // which must not be 0 after a success.
    groups = std::clamp<uint64_t>(groups, 1, codecWindowGroups);
    if (groups <= reservedGroups) {
        return true;
    }
    ReleaseWorkingBuffers();
    // Four characters or three bytes per group in the input copy, four
    // values in the value buffer.
    inputCopy = static_cast<uint8_t*>(AllocateZeroed(static_cast<size_t>(4 * groups)));
    valueBuffer = static_cast<uint8_t*>(AllocateZeroed(static_cast<size_t>(4 * groups)));
    if (inputCopy == nullptr || valueBuffer == nullptr) {
        // Either allocation may have succeeded alone; this frees it and leaves the object as if
        // nothing had been reserved.
        ReleaseWorkingBuffers();
        return false;
    }
    reservedGroups = groups;
    return true;
}

void CHeaderCodec::ReleaseWorkingBuffers() {
    ReleaseMemory(inputCopy);
    ReleaseMemory(valueBuffer);
    inputCopy = nullptr;
    valueBuffer = nullptr;
    reservedGroups = 0;
}

int32_t CHeaderCodec::Encode(const uint8_t* bytes, uint32_t count, char* text) {
    FillTables();
    const uint64_t groups = (uint64_t{count} + 2) / 3;
    if (!ReserveWorkingBuffers(groups)) {
        return 1;
    }
    for (uint64_t first = 0; first < groups; first += reservedGroups) {
        const uint64_t window = std::min(reservedGroups, groups - first);
        // The input copy is extended with zero bytes to whole groups.
        const uint64_t from = 3 * first;
        // Only the last window can run short: with count 4 there are 2 groups, 4 bytes are taken
        // and 2 zero bytes follow.
        const uint64_t taken = std::min<uint64_t>(3 * window, count - from);
        std::memcpy(inputCopy, bytes + from, static_cast<size_t>(taken));
        std::memset(inputCopy + taken, 0, static_cast<size_t>(3 * window - taken));
        for (uint64_t g = 0; g < window; ++g) {
            const uint8_t b0 = inputCopy[3 * g];
            const uint8_t b1 = inputCopy[3 * g + 1];
            const uint8_t b2 = inputCopy[3 * g + 2];
            // Bytes 1, 2, 3 become the values 0, 16, 8, 3.
            valueBuffer[4 * g] = b0 >> 2;
            valueBuffer[4 * g + 1] = static_cast<uint8_t>(((b0 & 3) << 4) | (b1 >> 4));
            valueBuffer[4 * g + 2] = static_cast<uint8_t>(((b1 & 15) << 2) | (b2 >> 6));
            valueBuffer[4 * g + 3] = b2 & 63;
        }
        char* out = text + 4 * first;
        for (uint64_t k = 0; k < 4 * window; ++k) {
            out[k] = alphabet[valueBuffer[k]];
        }
    }
    const uint64_t length = groups * 4;
    const uint64_t q = count / 3;
    // The zero fill was encoded as ordinary characters; those that carry no input bits are
    // overwritten here. For count 4, q is 1 and positions 6 and 7 become "=".
    if (count % 3 == 1) {
        text[4 * q + 2] = '=';
        text[4 * q + 3] = '=';
    } else if (count % 3 == 2) {
        text[4 * q + 3] = '=';
    }
    text[length] = '\0';
    return 0;
}

// Needs filled tables and a successful reservation by the caller.
void CHeaderCodec::DecodeWholeGroups(const char* text, uint64_t groups, uint8_t* bytes) {
    for (uint64_t first = 0; first < groups; first += reservedGroups) {
        const uint64_t window = std::min(reservedGroups, groups - first);
        std::memcpy(inputCopy, text + 4 * first, static_cast<size_t>(4 * window));
        for (uint64_t k = 0; k < 4 * window; ++k) {
            const uint8_t c = inputCopy[k];
            // The table has 128 entries, so larger codes must not index it.
            valueBuffer[k] = c < 128 ? reverseTable[c] : foreignCharacterValue;
        }
        const uint8_t* s = valueBuffer;
        uint8_t* out = bytes + 3 * first;
        for (uint64_t g = 0; g < window; ++g, s += 4, out += 3) {
            // The inverse of the split in Encode: 0, 16, 8, 3 give back 1, 2, 3.
            out[0] = static_cast<uint8_t>((s[0] << 2) | (s[1] >> 4));
            out[1] = static_cast<uint8_t>(((s[1] & 15) << 4) | (s[2] >> 2));
            out[2] = static_cast<uint8_t>(((s[2] & 3) << 6) | s[3]);
        }
    }
}

int32_t CHeaderCodec::DecodeGroups(const char* text, uint32_t count, uint8_t* bytes) {
    FillTables();
    const uint64_t groups = count / 4;
    if (!ReserveWorkingBuffers(groups)) {
        return 1;
    }
    DecodeWholeGroups(text, groups, bytes);
    return 0;
}

int32_t CHeaderCodec::Decode(const char* text, uint32_t count, uint8_t* bytes, uint32_t* decodedLength) {
    FillTables();
    // A last group of one value would need a byte beyond 3 * (count / 4).
    const uint32_t n = count & ~uint32_t{3};
    if (!ReserveWorkingBuffers(n / 4)) {
        return 1;
    }
    uint32_t padding = 0;
    // A nonzero n is at least 4, so both reads stay inside the text.
    if (n != 0 && text[n - 1] == '=') {
        padding = text[n - 2] == '=' ? 2 : 1;
    }
    *decodedLength = 3 * (n / 4) - padding;

    // The values left once the padding is taken off: whole groups, then a
    // last group of 2 or 3 values (one value alone gives no byte).
    const uint32_t m = n - padding;
    // With n 8 and two "=", m is 6: one whole group, a rest of 2, and a decoded length of 4.
    const uint32_t whole = m / 4;
    DecodeWholeGroups(text, whole, bytes);
    const uint32_t rest = m % 4;
    if (rest >= 2) {
        uint8_t s[3] = {};
        for (uint32_t k = 0; k < rest; ++k) {
            const auto c = static_cast<uint8_t>(text[4 * whole + k]);
            s[k] = c < 128 ? reverseTable[c] : foreignCharacterValue;
        }
        uint8_t* out = bytes + 3 * whole;
        out[0] = static_cast<uint8_t>((s[0] << 2) | (s[1] >> 4));
        if (rest == 3) {
            out[1] = static_cast<uint8_t>(((s[1] & 15) << 4) | (s[2] >> 2));
        }
    }
    return 0;
}

}  // namespace kobenc
