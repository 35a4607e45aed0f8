/*
 * Maps each known MODE number to its traits through one constant table searched in order.
 * find_mode gives nullptr for an unknown number, and mode_traits turns that into the end of the
 * run. 0 and 2 keep entries of their own whose runs_as is 200 and 202, so code that compares modes
 * should compare runs_as.
 */
#include "control/mode_table.hpp"

#include <array>

#include "control/fatal.hpp"

namespace korvex {

namespace {

using enum GapModel;
using enum Translation;

// MODE 0 and 2 are the first names of 200 and 202. 99, 100 and 667 build,
// extract and subset databases; 11, 29 and 9999 do nothing.
constexpr std::array kModes{
    //         mode runs_as gaps  columns iterative translated
    ModeTraits{0, 200, Simple, false, true, None},
    ModeTraits{2, 202, Affine, false, true, None},
    ModeTraits{200, 200, Simple, false, true, None},
    ModeTraits{202, 202, Affine, false, true, None},
    ModeTraits{210, 210, Simple, true, true, None},
    ModeTraits{212, 212, Affine, true, true, None},
    ModeTraits{10, 10, Simple, false, false, Database},
    ModeTraits{12, 12, Affine, false, false, Database},
    ModeTraits{20, 20, Simple, false, false, Query},
    ModeTraits{22, 22, Affine, false, false, Query},
    ModeTraits{99, 99, Simple, false, false, None},
    ModeTraits{100, 100, Simple, false, false, None},
    ModeTraits{667, 667, Simple, false, false, None},
    ModeTraits{11, 11, Simple, false, false, None},
    ModeTraits{29, 29, Simple, false, false, None},
    ModeTraits{9999, 9999, Simple, false, false, None},
};

}  // namespace

// A linear scan that returns the first entry with this number; the table lists each mode once.
const ModeTraits* find_mode(int mode) {
    for (const ModeTraits& t : kModes)
        if (t.mode == mode) return &t;
    return nullptr;
}

const ModeTraits& mode_traits(int mode) {
    const ModeTraits* t = find_mode(mode);
    // The dereference below relies on mode_not_available never returning for an unknown mode.
    if (t == nullptr) mode_not_available(mode);
    return *t;
}

}  // namespace korvex
