/*
 * Enciphers and deciphers arrays of 32-bit words in place, each word XORed with the enciphered
 * word before it. EncryptChain and DecryptChain take the kernel that BestChainKernel settled on
 * and pass it to EncryptChainWith and DecryptChainWith, which check that it is available and
 * dispatch. The vector kernels handle whole blocks and leave the rest to the scalar loops,
 * encrypting forwards and decrypting backwards. Every kernel gives the same result, so words
 * enciphered by one can be deciphered by another.
 */
#include "word_chain.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KOBENC_HAVE_AVX2 1
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kobenc {

namespace {

// i is where to start and n the whole count, not the remainder, so a vector kernel can hand over
// its tail. carry must be the enciphered word before words[i].
void EncryptScalar(uint32_t carry, uint32_t* words, size_t i, size_t n) {
    for (; i < n; ++i) {
        words[i] ^= carry;
        carry = words[i];
    }
}

// Deciphering walks from the end: the word before is then still enciphered
// when it is needed, so every group of words is one independent pair of loads.
void DecryptScalar(uint32_t carry, uint32_t* words, size_t n) {
    // Stopping at 2 keeps i - 2 from wrapping below zero; word 0 has no word before it and takes
    // carry instead.
    for (size_t i = n; i >= 2; --i) {
        words[i - 1] ^= words[i - 2];
    }
    if (n != 0) {
        words[0] ^= carry;
    }
}

// Encrypting is a running XOR. Within a vector the running XOR needs no
// earlier result; the chain from the word before is then one XOR per step.
#if defined(__SSE2__)

void EncryptSse2(uint32_t carry, uint32_t* words, size_t n) {
    size_t i = 0;
    __m128i chain = _mm_set1_epi32(static_cast<int>(carry));
    for (; i + 8 <= n; i += 8) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i + 4));
        // Two shifted XORs make four prefix XORs: 1, 2, 4, 8 becomes 1, 3, 6, 12 and then 1, 3, 7,
        // 15.
        a = _mm_xor_si128(a, _mm_slli_si128(a, 4));
        a = _mm_xor_si128(a, _mm_slli_si128(a, 8));
        b = _mm_xor_si128(b, _mm_slli_si128(b, 4));
        b = _mm_xor_si128(b, _mm_slli_si128(b, 8));
        // 0xFF copies the top word, here the XOR of all of a, into every lane.
        b = _mm_xor_si128(b, _mm_shuffle_epi32(a, 0xFF));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(words + i), _mm_xor_si128(a, chain));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(words + i + 4), _mm_xor_si128(b, chain));
        // The top word of b covers all eight inputs, so chain becomes the last enciphered word
        // stored.
        chain = _mm_xor_si128(chain, _mm_shuffle_epi32(b, 0xFF));
    }
    EncryptScalar(static_cast<uint32_t>(_mm_cvtsi128_si32(chain)), words, i, n);
}

void DecryptSse2(uint32_t carry, uint32_t* words, size_t n) {
    size_t i = n;
    // At i = 17 the lowest block starts at word 1 and reads word 0 before it; at 16 it would read
    // before the array. Up to 16 words remain for the scalar loop.
    for (; i >= 17; i -= 16) {
        for (size_t k = 1; k <= 4; ++k) {
            const size_t block = i - 4 * k;
            const __m128i enciphered = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + block));
            const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + block - 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(words + block), _mm_xor_si128(enciphered, before));
        }
    }
    DecryptScalar(carry, words, i);
}

#endif

#if defined(KOBENC_HAVE_AVX2)

// Lets these functions use AVX2 without building the whole file for it, so they may run only after
// Avx2Supported says yes.
#define KOBENC_AVX2 __attribute__((target("avx2")))

KOBENC_AVX2 inline __m256i RunningXor(__m256i x) {
    x = _mm256_xor_si256(x, _mm256_slli_si256(x, 4));
    x = _mm256_xor_si256(x, _mm256_slli_si256(x, 8));
    // Each 128-bit half is done; the upper half also takes the lower's total.
    const __m256i lowTotal = _mm256_shuffle_epi32(x, 0xFF);
    // 0x08 puts zero in the lower half and the lower half's total in the upper.
    return _mm256_xor_si256(x, _mm256_permute2x128_si256(lowTotal, lowTotal, 0x08));
}

KOBENC_AVX2 inline __m256i Total(__m256i runningXor) {
    // A shuffle within 128-bit halves could not carry word 7 to the lower half, hence the permute
    // across both.
    return _mm256_permutevar8x32_epi32(runningXor, _mm256_set1_epi32(7));
}

KOBENC_AVX2 void EncryptAvx2(uint32_t carry, uint32_t* words, size_t n) {
    size_t i = 0;
    __m256i chain = _mm256_set1_epi32(static_cast<int>(carry));
    for (; i + 16 <= n; i += 16) {
        const __m256i a = RunningXor(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + i)));
        __m256i b = RunningXor(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + i + 8)));
        b = _mm256_xor_si256(b, Total(a));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + i), _mm256_xor_si256(a, chain));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + i + 8), _mm256_xor_si256(b, chain));
        chain = _mm256_xor_si256(chain, Total(b));
    }
    EncryptScalar(static_cast<uint32_t>(_mm256_cvtsi256_si32(chain)), words, i, n);
}

KOBENC_AVX2 void DecryptAvx2(uint32_t carry, uint32_t* words, size_t n) {
    size_t i = n;
    // 33 keeps word 0 out of the vector blocks as 17 does in the SSE2 loop: the lowest block
    // starts at 33 - 32 = 1.
    for (; i >= 33; i -= 32) {
        for (size_t k = 1; k <= 4; ++k) {
            const size_t block = i - 8 * k;
            const __m256i enciphered = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + block));
            const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + block - 1));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + block), _mm256_xor_si256(enciphered, before));
        }
    }
    DecryptScalar(carry, words, i);
}

bool Avx2Supported() {
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return supported;
}

#endif

}  // namespace

bool IsChainKernelAvailable(ChainKernel kernel) {
    switch (kernel) {
    case ChainKernel::scalar:
        return true;
    case ChainKernel::sse2:
#if defined(__SSE2__)
        return true;
#else
        return false;
#endif
    case ChainKernel::avx2:
#if defined(KOBENC_HAVE_AVX2)
        return Avx2Supported();
#else
        return false;
#endif
    }
    return false;
}

void EncryptChainWith(ChainKernel kernel, uint32_t carry, uint32_t* words, size_t count) {
    // A kernel that is not available falls back to scalar, which gives the same words.
    switch (IsChainKernelAvailable(kernel) ? kernel : ChainKernel::scalar) {
#if defined(KOBENC_HAVE_AVX2)
    case ChainKernel::avx2:
        EncryptAvx2(carry, words, count);
        return;
#endif
#if defined(__SSE2__)
    case ChainKernel::sse2:
        EncryptSse2(carry, words, count);
        return;
#endif
    default:
        EncryptScalar(carry, words, 0, count);
        return;
    }
}

void DecryptChainWith(ChainKernel kernel, uint32_t carry, uint32_t* words, size_t count) {
    switch (IsChainKernelAvailable(kernel) ? kernel : ChainKernel::scalar) {
#if defined(KOBENC_HAVE_AVX2)
    case ChainKernel::avx2:
        DecryptAvx2(carry, words, count);
        return;
#endif
#if defined(__SSE2__)
    case ChainKernel::sse2:
        DecryptSse2(carry, words, count);
        return;
#endif
    default:
        DecryptScalar(carry, words, count);
        return;
    }
}

namespace {

ChainKernel BestChainKernel() {
    // Settled on the first call and kept, so later calls skip these checks.
    static const ChainKernel best = IsChainKernelAvailable(ChainKernel::avx2)   ? ChainKernel::avx2
                                    : IsChainKernelAvailable(ChainKernel::sse2) ? ChainKernel::sse2
                                                                                : ChainKernel::scalar;
    return best;
}

}  // namespace

void EncryptChain(uint32_t carry, uint32_t* words, size_t count) {
    EncryptChainWith(BestChainKernel(), carry, words, count);
}

void DecryptChain(uint32_t carry, uint32_t* words, size_t count) {
    DecryptChainWith(BestChainKernel(), carry, words, count);
}

}  // namespace kobenc
