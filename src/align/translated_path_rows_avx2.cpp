// The row passes of the translated path routines compiled with AVX2: eight
// 32-bit lanes where the generic build has four. Entered from
// translated_path_dp.cpp only after the run-time processor check;
// translated_path_rows.hpp keeps every other function of this object
// internal (ctest's check.avx2_exports reads the library's symbols to keep
// it so).
#include "align/translated_path_rows.hpp"

namespace korvex {

void translated_path_rows_avx2(bool affine, TranslatedPathRow& row) {
    if (affine)
        translated_path_rows::run<true>(row);
    else
        translated_path_rows::run<false>(row);
}

}  // namespace korvex
