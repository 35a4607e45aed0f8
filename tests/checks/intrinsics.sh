#!/usr/bin/env bash
# Vector intrinsics live only in the lane types of src/lanes/ (one header per
# instruction set): every other source names the lanes' operations instead.
# Fails on any intrinsic call, intrinsic vector type or intrinsics header
# elsewhere in src/, tests/ and bench/. The one exception is the processor
# check, src/control/cpuid.cpp: it reads the flags register and cpuid
# (x86intrin.h, cpuid.h), no lane arithmetic.
# Usage: intrinsics.sh SOURCE_DIR
set -u
root="${1:?usage: intrinsics.sh SOURCE_DIR}"
allowed=(
    src/control/cpuid.cpp              # processor detection, not lanes
)
pattern='\b_mm(256|512)?_[a-z0-9_]+|\b__m(64|128|256|512)[di]?\b|[a-z0-9]*intrin\.h|__builtin_ia32_'
bad=0
while IFS= read -r file; do
    rel="${file#"$root"/}"
    case "$rel" in src/lanes/*) continue ;; esac
    for a in "${allowed[@]}"; do [[ "$rel" == "$a" ]] && continue 2; done
    grep -nHE "$pattern" "$file" | sed "s|^$root/||"
    bad=1
done < <(grep -rlE "$pattern" "$root/src" "$root/tests" "$root/bench" \
    --include='*.cpp' --include='*.hpp' --include='*.h')
if ((bad)); then
    echo "Intrinsics outside src/lanes/: give the lane types in src/lanes/ the operation and use it."
fi
exit $bad
