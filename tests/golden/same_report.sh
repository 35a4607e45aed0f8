#!/usr/bin/env bash
# Runs one search with both programs, each in a fresh temporary directory,
# and compares their stdout, stderr, exit status and every file they created,
# with the lines that may differ between runs or programs masked (the same
# volatile.sed as the golden cases: dates, times, the processor lines).
# Usage: same_report.sh PROGRAM_A PROGRAM_B SOURCE_DIR KORVEXDIR ARGS...
set -u
a=$1 b=$2 src=$3 setup=$4
shift 4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mask() { sed -f "$src/tests/golden/volatile.sed" "$1"; }

for side in a b; do
  mkdir "$work/$side"
  prog=$a
  [ "$side" = b ] && prog=$b
  (cd "$work/$side" && KORVEXDIR=$setup "$prog" "$@" > ../$side.stdout 2> ../$side.stderr < /dev/null)
  echo $? > "$work/$side.status"
done

fail=0
for part in stdout stderr status; do
  diff -u <(mask "$work/a.$part") <(mask "$work/b.$part") > "$work/diff" || { echo "$part differs:"; head -40 "$work/diff"; fail=1; }
done
files_a=$(cd "$work/a" && find . -type f | sort)
files_b=$(cd "$work/b" && find . -type f | sort)
[ "$files_a" = "$files_b" ] || { echo "created files differ:"; diff <(echo "$files_a") <(echo "$files_b"); fail=1; }
for f in $files_a; do
  [ -f "$work/b/$f" ] || continue
  diff -u <(mask "$work/a/$f") <(mask "$work/b/$f") > "$work/diff" || { echo "$f differs:"; head -40 "$work/diff"; fail=1; }
done
[ -s "$work/a.stdout" ] || { echo "no report"; fail=1; }
exit $fail
