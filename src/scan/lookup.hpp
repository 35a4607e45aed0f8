#pragma once
// The lookup table (query profile): one row of `len` ints per residue code;
// entry (k, j) is the score of a database residue of code k against query
// position j. Entries 0..len-2 are set; entry len-1 is value-initialised and
// never read.
#include <cstdint>
#include <vector>

namespace korvex {

struct LookupTable {
    std::vector<std::vector<int32_t>> rows;  // [code][query position]

    std::vector<int32_t>& operator[](size_t k) { return rows[k]; }
    const std::vector<int32_t>& operator[](size_t k) const { return rows[k]; }
    size_t size() const { return rows.size(); }
};

}  // namespace korvex
