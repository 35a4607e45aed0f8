#!/usr/bin/env bash
# Databases of real size: whole korvex runs on FASTA databases made by
# bench/gen_big_db.py in a temporary directory (never kept). For each
# program, one table:
# - MODE 200, one pass, on a SwissProt-sized database (SIZE_MB, default 229:
#   copies of the example database with exchanged residue letters) for
#   queries of about 50 and 146 residues: wall time, the load (reading the
#   FASTA file) and the scan in seconds of their TIME>5 phase lines (elapsed),
#   the load in MB/s, peak resident memory;
# - the same search from the binary database (MODE 99, coded) of that file;
# - peak memory per record of MODE 200 and of MODE 99 for that file and for
#   a 40 MB file of one-residue records (ONE_MB), the case with the most
#   records a byte: peak resident bytes over the records, and over the file.
# Median of RUNS runs (/usr/bin/time); pin with taskset from outside.
#
# usage: bench/bigdb_bench.sh   (from the source directory)
# env: BUILD (default build), PROGRAMS (default korvex; names in BUILD or
#      paths, e.g. "korvex /tmp/old/korvex"), RUNS (default 3), SIZE_MB,
#      ONE_MB, KORVEXDIR (default BUILD/setup).
set -uo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
. "$src/bench/lib.sh"
build=${BUILD:-$src/build}
runs=${RUNS:-3}
programs=${PROGRAMS:-korvex}
size_mb=${SIZE_MB:-229}
one_mb=${ONE_MB:-40}
export KORVEXDIR=${KORVEXDIR:-$build/setup}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
big=$work/big.fasta one=$work/one.fasta
python3 "$src/bench/gen_big_db.py" "$big" "$size_mb" || exit 1
python3 "$src/bench/gen_big_db.py" "$one" "$one_mb" --one-residue || exit 1
big_n=$(grep -c '^>' "$big") one_n=$(grep -c '^>' "$one")
big_bytes=$(stat -c %s "$big") one_bytes=$(stat -c %s "$one")
pick_query "$src/examples/protein_db.fasta" 50 "$work/q50.fa" > /dev/null
pick_query "$src/examples/protein_db.fasta" 146 "$work/q146.fa" > /dev/null
printf '>Q\nACDEFGHIKLMNPQRSTVWY\n' > "$work/q20.fa"

# Elapsed seconds of a phase: the E(lapsed) figure since the start on the
# phase's line minus the same on the line of the phase before it (SINCE;
# default the timing line just before; the binary loader writes lines of
# its own in between).
phase_seconds() {  # ERRFILE LABEL [SINCE]
  awk -v label="$2" -v since="${3:-}" 'match($0, /\(E *[0-9.]+ *[0-9.]+/) {
         split(substr($0, RSTART + 2, RLENGTH - 2), v, " ")
         if (index($0, label) == 1) { printf "%.2f\n", v[2] - prev; exit }
         if (since == "" || index($0, since) == 1) prev = v[2] }' "$1"
}

search_args=(MODE 200 NITER 1 DO_STATS 2 TIME 6 QSEQ_FORMAT 1 MATRIX_FILE BLOSUM62 LD_PEN 8
  PRINT_BLOCK_FILE 0 PRINT_FRAG_FILE 0)
fmt='%-22s %-34s %8s %8s %8s %9s %9s %12s %9s\n'
for prog in $programs; do
  case $prog in */*) bin=$prog ;; *) bin=$build/$prog ;; esac
  echo "== $bin"
  mkdir -p "$work/bdb"
  (cd "$work" && "$bin" MODE 99 DB_FILE "$big" DB_FORMAT 1 DB_DIR "$work/bdb" BDB_ROOT big DO_SORT 0 \
    APPLY_INDEX 1 MATRIX_FILE BLOSUM62 > "$work/mode99.log" 2>&1) ||
    { echo "could not make the binary database" >&2; cat "$work/mode99.log" >&2; exit 1; }
  printf "$fmt" database run wall_s load_s scan_s load_MB/s peak_MB bytes/record xfile
  for q in 50 146; do
    for from in fasta bdb; do
      if [ $from = fasta ]; then dbargs=(DB_FILE "$big"); else dbargs=(DB_DIR "$work/bdb" BDB_ROOT big); fi
      : > "$work/.load"
      : > "$work/.scan"
      bench_repeat_each() { phase_seconds "$work/.err" "Load database" "Read matrix" >> "$work/.load"
        phase_seconds "$work/.err" "Scan database" >> "$work/.scan"; }
      loads=() scans=() walls=() rss=()
      for ((i = 0; i < runs; i++)); do
        bench_repeat 1 "$work" "$bin" "${search_args[@]}" QSEQ_FILE "$work/q$q.fa" "${dbargs[@]}"
        bench_repeat_each
        walls+=("$BENCH_WALL") rss+=("$BENCH_MB")
      done
      load=$(median < "$work/.load") scan=$(median < "$work/.scan")
      wall=$(printf '%s\n' "${walls[@]}" | median) mb=$(printf '%s\n' "${rss[@]}" | median)
      rate=$(awk -v b="$big_bytes" -v s="$load" 'BEGIN { if (s > 0) printf "%.0f", b / s / 1e6; else print "-" }')
      [ $from = fasta ] || rate=-
      printf "$fmt" "${size_mb}MB $big_n rec" "MODE 200 query $q from $from" "$wall" "$load" "$scan" "$rate" "$mb" - -
    done
  done
  # Peak memory per record: MODE 200 with a short query, MODE 99 coded.
  for case in "big $big $big_n $big_bytes" "one $one $one_n $one_bytes"; do
    read -r name file n bytes <<< "$case"
    bench_repeat "$runs" "$work" "$bin" "${search_args[@]}" QSEQ_FILE "$work/q20.fa" DB_FILE "$file" \
      MAX_NOUT 10
    per=$(awk -v m="$BENCH_MB" -v n="$n" -v b="$bytes" 'BEGIN { printf "%.0f %.1f", m * 1048576 / n, m * 1048576 / b }')
    printf "$fmt" "$((bytes / 1000000))MB $n rec" "MODE 200 query 20 ($name)" "$BENCH_WALL" - - - "$BENCH_MB" $per
    bench_repeat "$runs" "$work" "$bin" MODE 99 DB_FILE "$file" DB_FORMAT 1 DB_DIR "$work/bdb" \
      BDB_ROOT m99 DO_SORT 1 APPLY_INDEX 1 MATRIX_FILE BLOSUM62
    per=$(awk -v m="$BENCH_MB" -v n="$n" -v b="$bytes" 'BEGIN { printf "%.0f %.1f", m * 1048576 / n, m * 1048576 / b }')
    printf "$fmt" "$((bytes / 1000000))MB $n rec" "MODE 99 ($name)" "$BENCH_WALL" - - - "$BENCH_MB" $per
  done
  rm -rf "$work/bdb"
done
echo "load_s, scan_s: elapsed seconds of the \"Load database\" and \"Scan database\" phase lines;" \
  "bytes/record and xfile: peak resident memory over the records and over the file; median of $runs runs"
