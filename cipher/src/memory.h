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
    bool Allocate(uint64_t byteCount) { return AllocatePlaced(byteCount, noPlacement); }
    // The same, with the first byte pageOffset bytes (a multiple of 4, less
    // than pageSize) past a page boundary. Copies between the page cache and
    // a buffer slow down on some processors when the destination lies a few
    // bytes after the source modulo the page size; a buffer placed against
    // the file offsets it meets avoids that (see PlacementFor).
    bool AllocatePlaced(uint64_t byteCount, size_t pageOffset);
    void Release();

    uint8_t* Bytes() const { return static_cast<uint8_t*>(block) + lead; }
    uint32_t* Words() const { return reinterpret_cast<uint32_t*>(Bytes()); }
    size_t Capacity() const { return capacity; }

    static constexpr size_t pageSize = 4096;
    static constexpr size_t noPlacement = ~size_t{0};

private:
    void* block = nullptr;
    size_t capacity = 0;
    size_t lead = 0;
};

// A place for a buffer (bytes past a page boundary) that is read into from
// file offsets congruent to readOffset and written from to file offsets
// congruent to writeOffset, modulo the page size: neither copy puts its
// destination just after its source, which costs about twice the time on
// processors that mistake such a destination for the source being written.
size_t PlacementFor(uint64_t readOffset, uint64_t writeOffset);

}  // namespace kobenc
