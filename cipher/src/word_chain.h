// The chain cipher over words in memory order, with the processor's widest
// vectors where they help. Encrypting: word i ^= enciphered word i - 1, word 0
// ^= carry; deciphering undoes it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kobenc {

// The fastest kernel the processor supports.
void EncryptChain(uint32_t carry, uint32_t* words, size_t count);
void DecryptChain(uint32_t carry, uint32_t* words, size_t count);

// Each kernel by name, so tests cover every one the processor has.
enum class ChainKernel { scalar, sse2, avx2 };
bool IsChainKernelAvailable(ChainKernel kernel);
void EncryptChainWith(ChainKernel kernel, uint32_t carry, uint32_t* words, size_t count);
void DecryptChainWith(ChainKernel kernel, uint32_t carry, uint32_t* words, size_t count);

}  // namespace kobenc
