#pragma once
// The keyword table: one entry per run-parameter keyword, with the field it
// sets and the rule that turns its value text into the stored value. The same
// table drives the built-in defaults (the record's initialisers), the
// parameter file and the command line.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "control/run_params.hpp"

namespace korvex {

enum class Kind {
    Int,         // base-10 integer, reading stops at the first non-digit
    IntScaled,   // Int times the PRECISION in force
    RealScaled,  // decimal real times the PRECISION in force, truncated
    RealInt,     // decimal real truncated toward zero, unscaled
    Float,       // decimal real rounded to single precision
    Double,      // decimal real
    Char,        // the first character of the value
    Text,        // a copy of the value
    File,        // the file record gets the value as its new name
    InStream,    // the value is opened for reading at once
    OutStream,   // the value is opened for writing at once
    Precision,   // Int, then checked: 1 or a positive multiple of 10
    BdbRoot,     // Text, and names the binary database files under DB_DIR
};

using FieldRef =
    std::variant<int RunParams::*, float RunParams::*, double RunParams::*, char RunParams::*,
                 std::string RunParams::*, FileRecord RunParams::*, FILE * RunParams::*>;

struct Keyword {
    const char* name;
    Kind kind;
    FieldRef field;
};

// Where a value comes from; only the PRECISION refusal names it.
enum class Source { ParameterFile, CommandLine };

// The keywords in the order the parameter file tests them, and in the order
// the command line tests them (the two differ in a few places; the order only
// matters when one alias word is listed under two keywords).
std::span<const Keyword* const> file_keyword_order();
std::span<const Keyword* const> command_keyword_order();
// The entry of a keyword by its exact name, or nullptr.
const Keyword* find_keyword(std::string_view name);

// Converts value by the keyword's kind and stores it in p.
void apply_keyword(RunParams& p, const Keyword& k, const std::string& value, Source src);

// Conversions shared with the gap-defaults reader.
int32_t read_int(const char* text);                         // saturates to int32
int32_t read_real_scaled(const char* text, int precision);  // strtod x precision, truncated
bool precision_is_valid(int precision);

}  // namespace korvex
