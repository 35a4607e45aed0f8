#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "control/memory_blocks.hpp"

using namespace korvex;

// Blocks either side of the huge-page size limit: each is writable end to end
// and goes back the way it came (a mismatch shows under the sanitizers);
// large ones start on a 2 MB boundary.
TEST(LargeAllocate, SmallAndLargeBlocks) {
    for (size_t bytes :
         {size_t{1}, (size_t{1} << 20) - 1, size_t{1} << 20, (size_t{5} << 20) + 7}) {
        SCOPED_TRACE(bytes);
        auto* block = static_cast<unsigned char*>(large_allocate(bytes));
        std::memset(block, 0xA5, bytes);
        EXPECT_EQ(block[bytes - 1], 0xA5);
        if (bytes >= (size_t{1} << 20)) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % (uintptr_t{2} << 20), 0u);
        }
        large_free(block, bytes);
    }
}

// A vector over the allocator keeps its contents as it grows past the limit.
TEST(LargeAllocate, VectorGrowsAcrossTheLimit) {
    std::vector<int32_t, LargeAllocator<int32_t>> v;
    for (int32_t i = 0; i < (1 << 19); ++i) v.push_back(i);
    ASSERT_EQ(v.size(), size_t{1} << 19);
    for (int32_t i = 0; i < (1 << 19); i += 4099) EXPECT_EQ(v[static_cast<size_t>(i)], i);
}
