// The row passes of the protein path routines compiled with AVX2: eight
// 32-bit lanes where the generic build has four. Entered from path_dp.cpp
// only after the run-time processor check; path_rows.hpp keeps every other
// function of this object internal (ctest's check.avx2_exports reads the
// library's symbols to keep it so).
#include "align/path_rows.hpp"

namespace korvex {

void path_rows_avx2(bool affine, PathRow& row) {
    if (affine)
        path_rows::run<true>(row);
    else
        path_rows::run<false>(row);
}

}  // namespace korvex
