// The container's checksum: the reflected CRC-32 (generator 0xEDB88320 in
// reflected form) with initial value 0 and no final inversion, run over the
// data padded with zero bytes to a whole number of 32-bit words. Unlike the
// common CRC-32 of zlib, nothing is inverted before or after, so "abc" padded
// to one word gives 0x8619B74C.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kobenc {

// The standard table of the reflected CRC-32: entry i is the remainder of the
// byte i. crcTables[k] advances a byte by k further zero bytes, for slice-by-8.
using CrcTable = std::array<uint32_t, 256>;
extern const std::array<CrcTable, 8> crcTables;

// Ways of running the checksum. They give identical results; the fastest one
// the processor supports is chosen once, at first use.
enum class CrcKernel {
    reference,    // one table look-up per byte
    sliceBy8,     // eight bytes per step through eight tables
    folding,      // carry-less multiplication (x86 PCLMULQDQ), 64 bytes per step
    wideFolding,  // the same on 256-bit registers (x86 VPCLMULQDQ with AVX2), 256 bytes per step
    folding512    // the same on 512-bit registers (x86-64 VPCLMULQDQ with AVX-512), 256 bytes per step
};

bool IsCrcKernelAvailable(CrcKernel kernel);
CrcKernel SelectedCrcKernel();

// Continues a checksum over count bytes, without padding.
uint32_t UpdateCrc(CrcKernel kernel, uint32_t crc, const uint8_t* bytes, size_t count);

// Continues a checksum over count zero bytes.
uint32_t UpdateCrcWithZeros(uint32_t crc, size_t count);

class CCrc32 {
public:
    CCrc32() = default;
    virtual ~CCrc32();

    // Checksum of count bytes; the bytes up to the next whole word count as
    // zero and are not read.
    virtual uint32_t CalcCrc(const void* bytes, uint32_t count);

    // 1 and the checksum of the whole file, or 0 with *crc = 0 when the file
    // cannot be opened, is empty or cannot be sized, or no buffer is had.
    virtual int32_t CalcFileCrc(const char* path, uint32_t* crc);

    // Size of the file; 0 when it cannot be opened or does not fit 32 bits.
    virtual uint32_t QueryFileSize(const char* path);
};

// Implemented by the folding kernel's own source file.
namespace detail {
bool FoldingSupported();
// count is at least 64 and a multiple of 16.
uint32_t FoldCrc(uint32_t crc, const uint8_t* bytes, size_t count);
bool WideFoldingSupported();
// count is at least 256 and a multiple of 16.
uint32_t WideFoldCrc(uint32_t crc, const uint8_t* bytes, size_t count);
bool Folding512Supported();
// count is at least 256 and a multiple of 16.
uint32_t Fold512Crc(uint32_t crc, const uint8_t* bytes, size_t count);
}  // namespace detail

}  // namespace kobenc
