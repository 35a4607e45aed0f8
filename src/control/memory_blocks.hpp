#pragma once
// Memory for large blocks: huge-page backed allocation and backing in one call.
#include <cstddef>

namespace korvex {

// Blocks of a megabyte or more (the database, alignment traces) are aligned
// to 2 MB and offered to the kernel for transparent huge pages: one page
// fault per 2 MB rather than per 4 kB, which is most of the cost of filling
// a fresh block where the page tables are shadowed by a hypervisor. Smaller
// blocks come from operator new. large_free takes the size given to
// large_allocate.
void* large_allocate(size_t bytes);
void large_free(void* block, size_t bytes) noexcept;

// The deleter of a block from large_allocate.
struct LargeFree {
    size_t bytes = 0;
    void operator()(void* block) const noexcept { large_free(block, bytes); }
};

// A container allocator over large_allocate.
template <class T>
struct LargeAllocator {
    using value_type = T;
    LargeAllocator() = default;
    template <class U>
    LargeAllocator(const LargeAllocator<U>&) noexcept {}
    T* allocate(size_t n) { return static_cast<T*>(large_allocate(n * sizeof(T))); }
    void deallocate(T* p, size_t n) noexcept { large_free(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const LargeAllocator<U>&) const noexcept {
        return true;
    }
};

// Asks the kernel to back the whole pages of [from, from + bytes), fresh
// memory about to be written, in one call instead of a fault per page. Only
// a hint: a kernel that refuses it leaves the writes as they were. The whole
// 2 MB pages of the range are offered for huge pages too.
void back_with_memory(void* from, size_t bytes);

}  // namespace korvex
