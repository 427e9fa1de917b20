/*
 * Computes the container's checksum over memory or a file, choosing among several ways of running
 * it that agree in their results. UpdateCrc is the common entry: it carries a running value from
 * call to call and adds no padding, so data may be fed in pieces of any length. CalcCrc and
 * CalcFileCrc start from 0, feed it their bytes and pad once at the very end through
 * UpdateCrcWithZeros. The folding kernels hand short inputs and leftover tails down to slicing by
 * eight, which itself ends byte by byte.
 */
#include "crc32.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "file_io.h"
#include "memory.h"

namespace kobenc {

namespace {

// Entry i of the first table is i after eight single-bit steps: 128 is shifted down to 1 by seven
// of them, and the eighth turns it into 0xEDB88320. Each later table takes the entry of the one
// before through one more zero byte.
constexpr std::array<CrcTable, 8> BuildCrcTables() {
    std::array<CrcTable, 8> tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i;
        for (int bit = 0; bit < 8; ++bit) {
            r = (r & 1) != 0 ? (r >> 1) ^ 0xEDB88320u : r >> 1;
        }
        tables[0][i] = r;
    }
    for (size_t k = 1; k < tables.size(); ++k) {
        for (uint32_t i = 0; i < 256; ++i) {
            const uint32_t previous = tables[k - 1][i];
            tables[k][i] = tables[0][previous & 0xFF] ^ (previous >> 8);
        }
    }
    return tables;
}

// Copies instead of casting because bytes may have any alignment. The first byte must land in the
// low 8 bits on every machine, as the table indices in SliceBy8Crc depend on it.
uint32_t LoadLittleEndian32(const uint8_t* bytes) {
    uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    if constexpr (std::endian::native == std::endian::big) {
        value = __builtin_bswap32(value);
    }
    return value;
}

uint32_t ReferenceCrc(uint32_t crc, const uint8_t* bytes, size_t count) {
    const CrcTable& table = crcTables[0];
    for (size_t i = 0; i < count; ++i) {
        crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    }
    return crc;
}

uint32_t SliceBy8Crc(uint32_t crc, const uint8_t* bytes, size_t count) {
    const auto& t = crcTables;
    while (count >= 8) {
        const uint32_t low = crc ^ LoadLittleEndian32(bytes);
        const uint32_t high = LoadLittleEndian32(bytes + 4);
        // The first of the eight bytes still has seven behind it, so it goes through t[7]; the
        // last has none and uses t[0]. The running value is 32 bits wide and overlaps the first
        // four bytes only, which is why it is mixed into low and not into high.
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
              t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
        bytes += 8;
        count -= 8;
    }
    return ReferenceCrc(crc, bytes, count);
}

// Below this the folding kernel's set-up costs more than it saves.
constexpr size_t minimumFoldLength = 256;

uint32_t FoldingCrc(uint32_t crc, const uint8_t* bytes, size_t count) {
    if (count < minimumFoldLength) {
        return SliceBy8Crc(crc, bytes, count);
    }
    // The folding code takes whole 16-byte blocks only: of 300 bytes it gets 288, and the last 12
    // continue from its result.
    const size_t folded = count & ~size_t{15};
    crc = detail::FoldCrc(crc, bytes, folded);
    return SliceBy8Crc(crc, bytes + folded, count - folded);
}

// The wide kernel's final folds cost about as much as 256 bytes of data.
constexpr size_t minimumWideFoldLength = 512;

uint32_t WideFoldingCrc(uint32_t crc, const uint8_t* bytes, size_t count) {
    if (count < minimumWideFoldLength) {
        return FoldingCrc(crc, bytes, count);
    }
    const size_t folded = count & ~size_t{15};
    crc = detail::WideFoldCrc(crc, bytes, folded);
    return SliceBy8Crc(crc, bytes + folded, count - folded);
}

uint32_t Folding512Crc(uint32_t crc, const uint8_t* bytes, size_t count) {
    if (count < minimumWideFoldLength) {
        return FoldingCrc(crc, bytes, count);
    }
    const size_t folded = count & ~size_t{15};
    crc = detail::Fold512Crc(crc, bytes, folded);
    return SliceBy8Crc(crc, bytes + folded, count - folded);
}

}  // namespace

// Computed at compile time, so other static initialisers can already use the tables.
const std::array<CrcTable, 8> crcTables = BuildCrcTables();

bool IsCrcKernelAvailable(CrcKernel kernel) {
    switch (kernel) {
    case CrcKernel::folding:
        return detail::FoldingSupported();
    case CrcKernel::wideFolding:
        return detail::WideFoldingSupported();
    case CrcKernel::folding512:
        return detail::Folding512Supported();
    default:
        return true;
    }
}

CrcKernel SelectedCrcKernel() {
    static const CrcKernel selected = detail::Folding512Supported()    ? CrcKernel::folding512
                                      : detail::WideFoldingSupported() ? CrcKernel::wideFolding
                                      : detail::FoldingSupported()     ? CrcKernel::folding
                                                                       : CrcKernel::sliceBy8;
    return selected;
}

uint32_t UpdateCrc(CrcKernel kernel, uint32_t crc, const uint8_t* bytes, size_t count) {
    // A kernel the processor lacks must not be entered, since its instructions would fault; the
    // request drops to the next one that is supported.
    switch (kernel) {
    case CrcKernel::reference:
        return ReferenceCrc(crc, bytes, count);
    case CrcKernel::sliceBy8:
        return SliceBy8Crc(crc, bytes, count);
    case CrcKernel::folding:
        return detail::FoldingSupported() ? FoldingCrc(crc, bytes, count) : SliceBy8Crc(crc, bytes, count);
    case CrcKernel::folding512:
        if (detail::Folding512Supported()) {
            return Folding512Crc(crc, bytes, count);
        }
        [[fallthrough]];
    case CrcKernel::wideFolding:
        return detail::WideFoldingSupported() ? WideFoldingCrc(crc, bytes, count)
               : detail::FoldingSupported()   ? FoldingCrc(crc, bytes, count)
                                              : SliceBy8Crc(crc, bytes, count);
    }
    return crc;
}

uint32_t UpdateCrcWithZeros(uint32_t crc, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        crc = crcTables[0][crc & 0xFF] ^ (crc >> 8);
    }
    return crc;
}

CCrc32::~CCrc32() = default;

uint32_t CCrc32::CalcCrc(const void* bytes, uint32_t count) {
    if (count == 0) {
        return 0;
    }
    const uint32_t crc = UpdateCrc(SelectedCrcKernel(), 0, static_cast<const uint8_t*>(bytes), count);
    // A count of 5 adds three zero bytes; the outer % 4 keeps a count of 8 from gaining a whole
    // extra word.
    return UpdateCrcWithZeros(crc, (4 - count % 4) % 4);
}

int32_t CCrc32::CalcFileCrc(const char* path, uint32_t* crc) {
    *crc = 0;
    CSharedFile file;
    if (!file.Open(path, CSharedFile::Mode::readExisting)) {
        return 0;
    }
    const uint32_t size = QueryFileSize(path);
    if (size == 0 || !file.SeekToStart()) {
        return 0;
    }
    CWordBuffer buffer;
    if (!buffer.Allocate(size < streamChunkLength ? size : streamChunkLength)) {
        return 0;
    }
    // The checksum of what the file holds, up to its size when it was opened.
    const CrcKernel kernel = SelectedCrcKernel();
    uint32_t value = 0;
    uint64_t total = 0;
    while (total < size) {
        size_t got = 0;
        const size_t ask = static_cast<size_t>(std::min<uint64_t>(size - total, buffer.Capacity()));
        const bool readOk = file.Read(buffer.Bytes(), ask, &got);
        // Padding here would spoil the value, as more bytes may follow; the zeros are added after
        // the loop, from the number of bytes really read.
        value = UpdateCrc(kernel, value, buffer.Bytes(), got);
        total += got;
        if (!readOk || got < ask) {
            break;
        }
    }
    *crc = UpdateCrcWithZeros(value, static_cast<size_t>((4 - total % 4) % 4));
    return 1;
}

// An empty file also gives 0, so callers cannot tell it from a failure. The largest size returned
// is 0xFFFFFFFE.
uint32_t CCrc32::QueryFileSize(const char* path) {
    CSharedFile file;
    uint64_t size = 0;
    if (!file.Open(path, CSharedFile::Mode::readExisting) || !file.QuerySize(&size)) {
        return 0;
    }
    // The low 32 bits of a larger size would name a different file length.
    if (size >= 0xFFFFFFFFu) {
        return 0;
    }
    return static_cast<uint32_t>(size);
}

}  // namespace kobenc
