#!/usr/bin/env bash
# The AVX2 object of the vector library may be called only through its one
# entry point, wide_rows_avx2: it exports that one strong symbol and no copy
# of a shared inline function (which the linker could pick for code running
# on a processor without AVX2). An unoptimised build also emits the
# sixteen-lane type's inline operations as weak symbols; that type is used
# in this object alone, so those are allowed. Usage: avx2_exports.sh LIBRARY
set -u
lib="${1:?usage: avx2_exports.sh LIBRARY}"
# nm -A: "library:member:value type name" for every defined external symbol.
syms=$(nm -A --defined-only --extern-only "$lib" | grep -E '^[^:]+:[^:]*_avx2\.cpp\.o:' |
       awk '{print $(NF-1), $NF}')
if [ -z "$syms" ]; then
    echo "No AVX2 object (*_avx2.cpp.o) with symbols in $lib"
    exit 1
fi
entry=$(echo "$syms" | awk '$1 == "T" && $2 ~ /^_ZN6korvex7kernels14wide_rows_avx2E/')
others=$(echo "$syms" | awk '!($1 == "T" && $2 ~ /^_ZN6korvex7kernels14wide_rows_avx2E/) && !($1 == "W" && $2 ~ /10Lanes16x16/)')
if [ "$(echo "$entry" | grep -c .)" -ne 1 ] || [ -n "$others" ]; then
    echo "The AVX2 object must export exactly wide_rows_avx2; it also exports:"
    echo "$others" | c++filt
    exit 1
fi
