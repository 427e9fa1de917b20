#include "memory.h"

#include <atomic>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kobenc {

namespace {
std::atomic<AllocationFilter> allocationFilter{nullptr};
}

namespace {

bool Permitted(size_t size)
{
    AllocationFilter filter = allocationFilter.load(std::memory_order_relaxed);
    return filter == nullptr || filter(size);
}

#if defined(__linux__)
// A whole-file buffer is touched once, page by page, by the read that fills
// it. With 4 KiB pages that is one fault per page; huge pages cut the faults
// of a large file by a factor of 512.
constexpr size_t hugePageThreshold = size_t{4} << 20;

void* MapLarge(size_t size)
{
    void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        return nullptr;
    }
    ::madvise(block, size, MADV_HUGEPAGE);
    return block;
}
#endif

}  // namespace

void* AllocateZeroed(size_t size)
{
    if (!Permitted(size)) {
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
    const auto size = static_cast<size_t>(rounded);
#if defined(__linux__)
    if (size >= hugePageThreshold) {
        block = Permitted(size) ? MapLarge(size) : nullptr;
        mapped = block != nullptr;
    } else {
        block = AllocateZeroed(size);
    }
#else
    block = AllocateZeroed(size);
#endif
    if (block == nullptr) {
        return false;
    }
    capacity = size;
    return true;
}

void CWordBuffer::Release()
{
#if defined(__linux__)
    if (mapped) {
        ::munmap(block, capacity);
    } else {
        ReleaseMemory(block);
    }
#else
    ReleaseMemory(block);
#endif
    block = nullptr;
    capacity = 0;
    mapped = false;
}

}  // namespace kobenc
