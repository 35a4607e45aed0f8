#pragma once
// What each MODE is: its gap model and the features the scan pass, the path
// routines, the profile builder, the reports and the run header choose by.
// The one place that knows which MODE numbers mean what; MIXED_MODE changes
// MODE between passes, so look the traits up from the current MODE.
namespace korvex {

// Simple: every gap residue costs LD_PEN. Affine: a gap costs LD_PEN to open
// and LI_PEN for each further residue (the kernels' flag model). The kernels'
// policy types (`Linear`, `FlagAffine`) are the compile-time twins of these.
enum class GapModel { Simple, Affine };

// Which side of a search is DNA translated in three frames.
enum class Translation { None, Database, Query };

struct ModeTraits {
    int mode;
    int runs_as;  // the MODE a run takes: 0 and 2 are the first names of 200 and 202
    GapModel gaps;
    bool column_gaps;        // gap penalties per query position, from the profile's gap rows
    bool iterative;          // the iterative protein search: its scan pass, paths and profiles
    Translation translated;  // a DNA side (frame shifts cost FS_PEN in a translated query)
};

// The traits of `mode`, or nullptr for a MODE no run knows.
const ModeTraits* find_mode(int mode);
// The traits of `mode`; an unknown MODE ends the run ("Sorry but MODE:%d is
// not available").
const ModeTraits& mode_traits(int mode);

}  // namespace korvex
