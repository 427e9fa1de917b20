// CRC-32 by folding with carry-less multiplication: PCLMULQDQ on 128-bit
// blocks, and VPCLMULQDQ on two blocks per 256-bit register where the
// processor has it, on 512-bit registers where it also has AVX-512.
//
// The data is read as 128-bit blocks. A block A followed, d bits later, by
// block B can be replaced by A * x^d + B without changing the remainder modulo
// the generator, and A * x^d splits into two 64 x 33-bit carry-less products
// with precomputed constants (see crc32_fold_constants.h). Four blocks are
// folded at a time, 64 bytes ahead, then folded into one. That last block is
// what remains of the whole prefix: running the byte table over it, from a
// checksum of 0, gives the checksum of everything folded so far, so no
// separate reduction step is needed.
//
// The wide kernel keeps eight 256-bit registers (four on 32-bit x86, which
// has only eight vector registers), folds each onto the register's worth of
// data that many bytes ahead, and at the end folds the registers into one,
// that one into a 128-bit block, and carries on as the narrow kernel does.
#include "crc32.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define KOBENC_HAVE_FOLDING 1
#include <immintrin.h>
#include "crc32_fold_constants.h"
#endif

namespace kobenc::detail {

#if defined(KOBENC_HAVE_FOLDING)

namespace {

// 32-bit Windows callers may enter with a stack aligned to 4 bytes only.
#if defined(__i386__)
#define KOBENC_ALIGN_STACK __attribute__((force_align_arg_pointer))
#else
#define KOBENC_ALIGN_STACK
#endif

#define KOBENC_FOLD_TARGET __attribute__((target("pclmul,sse4.1")))

KOBENC_FOLD_TARGET inline __m128i Constants(uint64_t first, uint64_t second) {
    // Low lane multiplies a block's first 64 bits, high lane its second.
    return _mm_set_epi32(static_cast<int>(second >> 32), static_cast<int>(second), static_cast<int>(first >> 32),
                         static_cast<int>(first));
}

KOBENC_FOLD_TARGET inline __m128i Fold(__m128i block, __m128i constants, __m128i next) {
    const __m128i first = _mm_clmulepi64_si128(block, constants, 0x00);
    const __m128i second = _mm_clmulepi64_si128(block, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(first, second), next);
}

KOBENC_FOLD_TARGET inline __m128i Load(const uint8_t* bytes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

}  // namespace

bool FoldingSupported() {
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    }();
    return supported;
}

KOBENC_FOLD_TARGET KOBENC_ALIGN_STACK uint32_t FoldCrc(uint32_t crc, const uint8_t* bytes, size_t count) {
    const __m128i by4 = Constants(fold::k512First, fold::k512Second);
    const __m128i by1 = Constants(fold::k128First, fold::k128Second);

    // The running checksum enters as the first four bytes of the data.
    __m128i x0 = _mm_xor_si128(Load(bytes), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x1 = Load(bytes + 16);
    __m128i x2 = Load(bytes + 32);
    __m128i x3 = Load(bytes + 48);
    bytes += 64;
    count -= 64;

    while (count >= 64) {
        x0 = Fold(x0, by4, Load(bytes));
        x1 = Fold(x1, by4, Load(bytes + 16));
        x2 = Fold(x2, by4, Load(bytes + 32));
        x3 = Fold(x3, by4, Load(bytes + 48));
        bytes += 64;
        count -= 64;
    }

    __m128i x = Fold(x0, by1, x1);
    x = Fold(x, by1, x2);
    x = Fold(x, by1, x3);
    while (count >= 16) {
        x = Fold(x, by1, Load(bytes));
        bytes += 16;
        count -= 16;
    }

    alignas(16) uint8_t remainder[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(remainder), x);
    return UpdateCrc(CrcKernel::sliceBy8, 0, remainder, sizeof remainder);
}

#define KOBENC_WIDE_TARGET __attribute__((target("avx2,vpclmulqdq,pclmul,sse4.1")))

namespace {

#if defined(__x86_64__)
constexpr int wideRegisters = 8;
constexpr uint64_t wideFirst = fold::k2048First;
constexpr uint64_t wideSecond = fold::k2048Second;
#else
constexpr int wideRegisters = 4;
constexpr uint64_t wideFirst = fold::k1024First;
constexpr uint64_t wideSecond = fold::k1024Second;
#endif
constexpr size_t wideStride = 32 * wideRegisters;
constexpr size_t prefetchDistance = 4096;

KOBENC_WIDE_TARGET inline __m256i WideConstants(uint64_t first, uint64_t second) {
    return _mm256_set_epi64x(static_cast<long long>(second), static_cast<long long>(first),
                             static_cast<long long>(second), static_cast<long long>(first));
}

KOBENC_WIDE_TARGET inline __m256i WideFold(__m256i block, __m256i constants, __m256i next) {
    const __m256i first = _mm256_clmulepi64_epi128(block, constants, 0x00);
    const __m256i second = _mm256_clmulepi64_epi128(block, constants, 0x11);
    return _mm256_xor_si256(_mm256_xor_si256(first, second), next);
}

KOBENC_WIDE_TARGET inline __m256i WideLoad(const uint8_t* bytes) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
}

// Folds the registers, consecutive in the data, into one, the remaining
// count bytes (fewer than one stride, a multiple of 16) onto it, and gives
// the checksum of everything.
KOBENC_WIDE_TARGET inline uint32_t WideFinish(const __m256i* x, int registers, const uint8_t* bytes, size_t count) {
    const __m256i byOne = WideConstants(fold::k256First, fold::k256Second);
    __m256i y = x[0];
#pragma GCC unroll 16
    for (int i = 1; i < registers; ++i) {
        y = WideFold(y, byOne, x[i]);
    }
    while (count >= 32) {
        y = WideFold(y, byOne, WideLoad(bytes));
        bytes += 32;
        count -= 32;
    }

    const __m128i by1 = Constants(fold::k128First, fold::k128Second);
    __m128i z = Fold(_mm256_castsi256_si128(y), by1, _mm256_extracti128_si256(y, 1));
    if (count >= 16) {
        z = Fold(z, by1, Load(bytes));
    }

    alignas(16) uint8_t remainder[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(remainder), z);
    return UpdateCrc(CrcKernel::sliceBy8, 0, remainder, sizeof remainder);
}

}  // namespace

bool WideFoldingSupported() {
    static const bool supported = [] {
        __builtin_cpu_init();
        // avx2 is reported only where the system saves the 256-bit registers.
        return FoldingSupported() && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("vpclmulqdq");
    }();
    return supported;
}

KOBENC_WIDE_TARGET KOBENC_ALIGN_STACK uint32_t WideFoldCrc(uint32_t crc, const uint8_t* bytes, size_t count) {
    const __m256i byAll = WideConstants(wideFirst, wideSecond);

    __m256i x[wideRegisters];
#pragma GCC unroll 8
    for (int i = 0; i < wideRegisters; ++i) {
        x[i] = WideLoad(bytes + 32 * i);
    }
    x[0] = _mm256_xor_si256(x[0], _mm256_set_epi32(0, 0, 0, 0, 0, 0, 0, static_cast<int>(crc)));
    bytes += wideStride;
    count -= wideStride;

    while (count >= wideStride) {
        // Data coming from memory arrives faster asked for well ahead; a
        // prefetch past the end of the data never faults.
        const char* ahead = reinterpret_cast<const char*>(bytes) + prefetchDistance;
#pragma GCC unroll 8
        for (size_t line = 0; line < wideStride; line += 64) {
            _mm_prefetch(ahead + line, _MM_HINT_T0);
        }
#pragma GCC unroll 8
        for (int i = 0; i < wideRegisters; ++i) {
            x[i] = WideFold(x[i], byAll, WideLoad(bytes + 32 * i));
        }
        bytes += wideStride;
        count -= wideStride;
    }

    return WideFinish(x, wideRegisters, bytes, count);
}

#if defined(__x86_64__)

// Four 512-bit registers, 256 bytes a step like the eight 256-bit ones, with
// half the instructions: where the processor multiplies four blocks in one
// instruction as fast as two, this doubles the speed from the caches.
#define KOBENC_ZMM_TARGET __attribute__((target("avx512f,avx512vl,vpclmulqdq,avx2,pclmul,sse4.1")))

bool Folding512Supported() {
    static const bool supported = [] {
        __builtin_cpu_init();
        // avx512f is reported only where the system saves the 512-bit registers.
        return WideFoldingSupported() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
    }();
    return supported;
}

KOBENC_ZMM_TARGET uint32_t Fold512Crc(uint32_t crc, const uint8_t* bytes, size_t count) {
    constexpr int registers = 4;
    constexpr size_t stride = 64 * registers;
    const auto first = static_cast<long long>(fold::k2048First);
    const auto second = static_cast<long long>(fold::k2048Second);
    const __m512i byAll = _mm512_set_epi64(second, first, second, first, second, first, second, first);

    __m512i x[registers];
#pragma GCC unroll 4
    for (int i = 0; i < registers; ++i) {
        x[i] = _mm512_loadu_si512(bytes + 64 * i);
    }
    x[0] = _mm512_xor_si512(x[0], _mm512_maskz_set1_epi32(1, static_cast<int>(crc)));
    bytes += stride;
    count -= stride;

    while (count >= stride) {
        const char* ahead = reinterpret_cast<const char*>(bytes) + prefetchDistance;
#pragma GCC unroll 4
        for (size_t line = 0; line < stride; line += 64) {
            _mm_prefetch(ahead + line, _MM_HINT_T0);
        }
#pragma GCC unroll 4
        for (int i = 0; i < registers; ++i) {
            // 0x96: the three-way exclusive or of the two products and the data.
            x[i] = _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x[i], byAll, 0x00),
                                             _mm512_clmulepi64_epi128(x[i], byAll, 0x11),
                                             _mm512_loadu_si512(bytes + 64 * i), 0x96);
        }
        bytes += stride;
        count -= stride;
    }

    __m256i halves[2 * registers];
#pragma GCC unroll 4
    for (int i = 0; i < registers; ++i) {
        // The zero-masked extracts: the plain forms trip a false warning in GCC 12.
        halves[2 * i] = _mm512_maskz_extracti64x4_epi64(0xF, x[i], 0);
        halves[2 * i + 1] = _mm512_maskz_extracti64x4_epi64(0xF, x[i], 1);
    }
    return WideFinish(halves, 2 * registers, bytes, count);
}

#else

bool Folding512Supported() { return false; }

uint32_t Fold512Crc(uint32_t crc, const uint8_t* bytes, size_t count) { return WideFoldCrc(crc, bytes, count); }

#endif

#else

bool Folding512Supported() { return false; }

uint32_t Fold512Crc(uint32_t crc, const uint8_t* bytes, size_t count) { return FoldCrc(crc, bytes, count); }

bool WideFoldingSupported() { return false; }

uint32_t WideFoldCrc(uint32_t crc, const uint8_t* bytes, size_t count) { return FoldCrc(crc, bytes, count); }

bool FoldingSupported() { return false; }

uint32_t FoldCrc(uint32_t crc, const uint8_t* bytes, size_t count) {
    return UpdateCrc(CrcKernel::sliceBy8, crc, bytes, count);
}

#endif

}  // namespace kobenc::detail
