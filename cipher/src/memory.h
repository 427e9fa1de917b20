// Heap buffers of the library. Every allocation goes through here so that a
// test can make any of them fail and see the result code that follows.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kobenc {

// Zero-filled block of size bytes, or null. Release with ReleaseMemory.
void* AllocateZeroed(size_t size);
void ReleaseMemory(void* block);

// Returns false to refuse an allocation of that size; null restores the heap.
using AllocationFilter = bool (*)(size_t size);
void SetAllocationFilterForTesting(AllocationFilter filter);

// A zero-filled buffer of byteCount bytes rounded up to whole 32-bit words,
// owned for one call.
class CWordBuffer {
public:
    CWordBuffer() = default;
    CWordBuffer(const CWordBuffer&) = delete;
    CWordBuffer& operator=(const CWordBuffer&) = delete;
    ~CWordBuffer() { Release(); }

    // False when the size does not fit the address space or the heap refuses.
    bool Allocate(uint64_t byteCount);
    void Release();

    uint8_t* Bytes() const { return static_cast<uint8_t*>(block); }
    uint32_t* Words() const { return static_cast<uint32_t*>(block); }
    size_t Capacity() const { return capacity; }

private:
    void* block = nullptr;
    size_t capacity = 0;
    bool mapped = false;
};

}  // namespace kobenc
