#!/usr/bin/env bash
# Runs one whole-run case: the program in a fresh temporary directory with
# KORVEXDIR set, then compares stdout, stderr, exit status and every file the
# run created against the case's expected files (volatile lines masked).
# A case may carry its own setup/ directory (KORVEXDIR is then "setup",
# relative to the run directory, so messages naming set-up files are the same
# on every machine) and an env file: one NAME=VALUE per line, or "-u NAME" to
# leave NAME unset. KORVEX_KERNELS, when set, reaches the program.
# Usage: run_case.sh PROGRAM CASE_DIR SOURCE_DIR
# KORVEX_UPDATE_GOLDEN=1 rewrites the expected files instead of comparing.
set -u
prog=$1 case_dir=$2 src=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mask() { sed -f "$src/tests/golden/volatile.sed" "$1"; }

# Inputs of the case (everything but args and expected*) are copied in.
for f in "$case_dir"/*; do
  n=$(basename "$f")
  case $n in args|env|expected*|README*) ;; *) cp -rL "$f" "$work/" ;; esac
done
setupdir=$src/setup
[ -d "$case_dir/setup" ] && setupdir=setup
envs=() unsets=()
if [ -f "$case_dir/env" ]; then
  while IFS= read -r line; do
    case $line in
      "-u "*) unsets+=(-u "${line#-u }") ;;
      ?*) envs+=("$line") ;;
    esac
  done < "$case_dir/env"
fi
[[ " ${unsets[*]} " == *" KORVEXDIR "* ]] || envs=("KORVEXDIR=$setupdir" "${envs[@]}")
# A kernel road forced by KORVEX_KERNELS that this processor lacks: the case
# is skipped (status 77), not failed. Any other refusal shows in the case.
if [ -n "${KORVEX_KERNELS:-}" ]; then
  refusal=$(cd "$work" && KORVEXDIR="$src/setup" "$prog" MODE 11 2>&1 > /dev/null)
  case $refusal in *"which this processor lacks"*) echo "skipped: $refusal"; exit 77 ;; esac
fi
before=$(cd "$work" && find . -type f | sort)
args=()
[ -f "$case_dir/args" ] && eval "args=($(cat "$case_dir/args"))"
(cd "$work" && env "${unsets[@]}" KORVEX_SRC="$src" "${envs[@]}" "$prog" "${args[@]}" \
   > "$work/.stdout" 2> "$work/.stderr" < /dev/null)
status=$?
created=$(cd "$work" && find . -type f ! -name '.stdout' ! -name '.stderr' | sort | comm -13 <(echo "$before") -)

if [ "${KORVEX_UPDATE_GOLDEN:-0}" = 1 ]; then
  mask "$work/.stdout" > "$case_dir/expected.out"
  mask "$work/.stderr" > "$case_dir/expected.err"
  echo "$status" > "$case_dir/expected.status"
  rm -rf "$case_dir/expected.files"
  for f in $created; do
    mkdir -p "$case_dir/expected.files/$(dirname "$f")"
    mask "$work/$f" > "$case_dir/expected.files/$f"
  done
  exit 0
fi

fail=0
diff -u "$case_dir/expected.out" <(mask "$work/.stdout") || { echo "stdout differs"; fail=1; }
diff -u "$case_dir/expected.err" <(mask "$work/.stderr") || { echo "stderr differs"; fail=1; }
[ "$status" = "$(cat "$case_dir/expected.status")" ] || { echo "status $status, expected $(cat "$case_dir/expected.status")"; fail=1; }
expected_files=$( [ -d "$case_dir/expected.files" ] && (cd "$case_dir/expected.files" && find . -type f | sort) )
[ "$created" = "$expected_files" ] || { echo "created files differ:"; diff <(echo "$expected_files") <(echo "$created"); fail=1; }
for f in $expected_files; do
  [ -f "$work/$f" ] && { diff -u "$case_dir/expected.files/$f" <(mask "$work/$f") || { echo "$f differs"; fail=1; }; }
done
exit $fail
