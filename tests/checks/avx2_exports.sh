#!/usr/bin/env bash
# Each AVX2 object of the vector library may be called only through its one
# entry point (the scan's lane loop: wide_rows_avx2; the path routines' row
# passes: path_rows_avx2 and translated_path_rows_avx2): it exports that one
# strong symbol and no copy of a shared inline function (which the linker
# could pick for code running on a processor without AVX2). An unoptimised
# build also emits the AVX2 lane types' inline operations as weak symbols
# (lanes/avx2.hpp: Lanes16x16, Lanes16x32, Lanes8x32); those types exist
# only in AVX2 objects, so those are allowed, as is the weak pointer to the C++ exception
# personality routine (data, the same in every object that unwinds).
# Usage: avx2_exports.sh LIBRARY
set -u
lib="${1:?usage: avx2_exports.sh LIBRARY}"
# Object -> mangled prefix of its entry point.
declare -A entries=(
    [wide_lanes_avx2.cpp.o]=_ZN6korvex7kernels14wide_rows_avx2E
    [path_rows_avx2.cpp.o]=_ZN6korvex14path_rows_avx2E
    [translated_path_rows_avx2.cpp.o]=_ZN6korvex25translated_path_rows_avx2E
)
# nm -A: "library:member:value type name" for every defined external symbol.
all=$(nm -A --defined-only --extern-only "$lib")
objects=$(echo "$all" | awk -F: '$2 ~ /_avx2\.cpp\.o$/ {print $2}' | sort -u)
if [ -z "$objects" ]; then
    echo "No AVX2 object (*_avx2.cpp.o) with symbols in $lib"
    exit 1
fi
status=0
for object in $objects; do
    want=${entries[$object]:-}
    if [ -z "$want" ]; then
        echo "AVX2 object $object has no entry point listed in $0"
        status=1
        continue
    fi
    syms=$(echo "$all" | awk -F: -v o="$object" '$2 == o {print $3}' | awk '{print $(NF-1), $NF}')
    entry=$(echo "$syms" | awk -v w="$want" '$1 == "T" && index($2, w) == 1')
    others=$(echo "$syms" | awk -v w="$want" '!($1 == "T" && index($2, w) == 1) && !($1 == "W" && $2 ~ /(10Lanes16x16|10Lanes16x32|9Lanes8x32)/) && !($1 == "V" && $2 == "DW.ref.__gxx_personality_v0")')
    if [ "$(echo "$entry" | grep -c .)" -ne 1 ] || [ -n "$others" ]; then
        echo "The AVX2 object $object must export exactly its entry point ($want...); it also exports:"
        echo "$others" | c++filt
        status=1
    fi
done
for object in "${!entries[@]}"; do
    if ! echo "$objects" | grep -qx "$object"; then
        echo "No AVX2 object $object in $lib"
        status=1
    fi
done
exit $status
