#!/usr/bin/env bash
# Every C++ file of the tree is as clang-format 14 leaves it (.clang-format
# states the style; other versions format some constructs differently, so the
# version is pinned). Usage: format.sh SOURCE_DIR
set -u
dir="${1:?usage: format.sh SOURCE_DIR}"
fmt=clang-format-14
if ! command -v "$fmt" >/dev/null; then
    echo "$fmt not found (scripts/install-deps installs it)"
    exit 1
fi
cd "$dir" || exit 1
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    files=$(git ls-files '*.cpp' '*.hpp')
else
    files=$(find src tests bench -name '*.cpp' -o -name '*.hpp')
fi
# One process for all files; only when it finds a drift, one per file to
# name them.
"$fmt" --dry-run -Werror $files >/dev/null 2>&1 && exit 0
drifted=""
for f in $files; do
    "$fmt" --dry-run -Werror "$f" >/dev/null 2>&1 || drifted="$drifted $f"
done
if [ -n "$drifted" ]; then
    echo "Not as $fmt leaves them (run $fmt -i on each):"
    printf '  %s\n' $drifted
    exit 1
fi
