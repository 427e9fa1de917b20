#include "memory.h"

#include <atomic>
#include <cstdlib>

namespace kobenc {

namespace {
std::atomic<AllocationFilter> allocationFilter{nullptr};
}

void* AllocateZeroed(size_t size)
{
    AllocationFilter filter = allocationFilter.load(std::memory_order_relaxed);
    if (filter != nullptr && !filter(size)) {
        return nullptr;
    }
    // calloc of a large block maps fresh zero pages: no separate clearing pass.
    return std::calloc(size == 0 ? 1 : size, 1);
}

void ReleaseMemory(void* block)
{
    std::free(block);
}

void SetAllocationFilterForTesting(AllocationFilter filter)
{
    allocationFilter.store(filter, std::memory_order_relaxed);
}

bool CWordBuffer::Allocate(uint64_t byteCount)
{
    Release();
    const uint64_t rounded = (byteCount + 3) & ~uint64_t{3};
    if (rounded < byteCount || rounded > SIZE_MAX) {
        return false;
    }
    block = AllocateZeroed(static_cast<size_t>(rounded));
    if (block == nullptr) {
        return false;
    }
    capacity = static_cast<size_t>(rounded);
    return true;
}

void CWordBuffer::Release()
{
    ReleaseMemory(block);
    block = nullptr;
    capacity = 0;
}

}  // namespace kobenc
