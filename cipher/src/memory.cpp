#include "memory.h"

#include <atomic>
#include <cstdlib>

namespace kobenc {

namespace {
std::atomic<AllocationFilter> allocationFilter{nullptr};
}

namespace {

bool Permitted(size_t size) {
    AllocationFilter filter = allocationFilter.load(std::memory_order_relaxed);
    return filter == nullptr || filter(size);
}

}  // namespace

void* AllocateZeroed(size_t size) {
    if (!Permitted(size)) {
        return nullptr;
    }
    // calloc of a large block maps fresh zero pages: no separate clearing pass.
    return std::calloc(size == 0 ? 1 : size, 1);
}

void ReleaseMemory(void* block) { std::free(block); }

void SetAllocationFilterForTesting(AllocationFilter filter) {
    allocationFilter.store(filter, std::memory_order_relaxed);
}

bool CWordBuffer::AllocatePlaced(uint64_t byteCount, size_t pageOffset) {
    Release();
    const uint64_t rounded = (byteCount + 3) & ~uint64_t{3};
    // A placed buffer takes up to two pages more: one to reach a boundary,
    // one for the offset past it.
    const uint64_t extra = pageOffset == noPlacement ? 0 : 2 * pageSize;
    if (rounded < byteCount || rounded > SIZE_MAX - extra) {
        return false;
    }
    const auto size = static_cast<size_t>(rounded + extra);
    // No huge pages: the buffer is a few MiB, and on a busy machine the
    // compaction that finds a huge page for it cost more than the page
    // faults it saves (bench/RESULTS.md).
    block = AllocateZeroed(size);
    if (block == nullptr) {
        return false;
    }
    lead = 0;
    if (pageOffset != noPlacement) {
        const auto address = reinterpret_cast<uintptr_t>(block);
        const uintptr_t boundary = (address + pageSize - 1) & ~uintptr_t{pageSize - 1};
        lead = static_cast<size_t>(boundary - address) + pageOffset % pageSize;
    }
    capacity = static_cast<size_t>(rounded);
    return true;
}

void CWordBuffer::Release() {
    ReleaseMemory(block);
    block = nullptr;
    capacity = 0;
    lead = 0;
}

size_t PlacementFor(uint64_t readOffset, uint64_t writeOffset) {
    // Slow when the destination is 1 to about 31 bytes after the source;
    // twice that is kept clear.
    constexpr size_t nearAhead = 64;
    const auto clear = [](uint64_t destination, uint64_t source) {
        const uint64_t ahead = (destination - source) % CWordBuffer::pageSize;
        return ahead == 0 || ahead >= nearAhead;
    };
    for (size_t place = nearAhead; place < CWordBuffer::pageSize; place += nearAhead) {
        if (clear(place, readOffset) && clear(writeOffset, place)) {
            return place;
        }
    }
    return 0;
}

}  // namespace kobenc
