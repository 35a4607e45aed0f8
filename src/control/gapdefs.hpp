#pragma once
// Gap-penalty defaults per mode and matrix file, read once at start-up and
// applied by the scanning drivers when USE_GAPDEFS is 1.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "control/run_params.hpp"

namespace korvex {

struct GapDefault {
    int32_t mode = 0;         // 0 for MODE 200/210, 2 for 202/212, else the MODE
    std::string matrix_file;  // compared with MATRIX_FILE as given (no MATRIX_DIR)
    int32_t ld_pen = 0;       // penalties times PRECISION
    int32_t li_pen = 0;
    int32_t fs_pen = 0;
    int32_t fse_pen = 0;
};

struct GapDefsTable {
    std::vector<GapDefault> entries;  // in file order; the first match wins
};

// Reads the gap-defaults file with the PRECISION in force. Sets SUCCESS to 1
// (and NGAPDEFS) or, after its error line, to -1 and returns nullptr.
std::shared_ptr<GapDefsTable> GetGaps(const std::string& path, RunParams& p);

// Copies the penalties of the first entry for MODE and the MATRIX_FILE name
// into LD_PEN, LI_PEN, FS_PEN and FSE_PEN when USE_GAPDEFS is 1. Every
// scanning driver calls it first, before the matrix directory is joined.
void setgapdefs(RunParams& p);

}  // namespace korvex
