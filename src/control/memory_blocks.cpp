#include "control/memory_blocks.hpp"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace korvex {

namespace {
constexpr size_t kLargeBlock = size_t{1} << 20;
constexpr size_t kHugePage = size_t{2} << 20;
}  // namespace

void* large_allocate(size_t bytes) {
    if (bytes < kLargeBlock) return ::operator new(bytes);
    const size_t size = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    void* block = std::aligned_alloc(kHugePage, size);
    if (block == nullptr) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    // Only advice: where the kernel has no huge page to give, or huge pages
    // are switched off, the block is backed a small page at a time.
    ::madvise(block, size, MADV_HUGEPAGE);
#endif
    return block;
}

void large_free(void* block, size_t bytes) noexcept {
    if (bytes < kLargeBlock)
        ::operator delete(block);
    else
        std::free(block);
}

void back_with_memory(void* from, size_t bytes) {
    const auto at = reinterpret_cast<uintptr_t>(from);
#ifdef MADV_HUGEPAGE
    // Whole huge pages of the range are offered as such first (a block from
    // large_allocate already is).
    const uintptr_t first = (at + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t last = (at + bytes) & ~(kHugePage - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
    constexpr uintptr_t kPage = 4096;
    const uintptr_t begin = (at + kPage - 1) & ~(kPage - 1);
    const uintptr_t end = (at + bytes) & ~(kPage - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)at;
    (void)bytes;
#endif
}

}  // namespace korvex
