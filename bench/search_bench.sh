#!/usr/bin/env bash
# Times a whole MODE 200 NITER 1 search with both programs and, when it is
# installed, the same search with ssearch36 (Debian's fasta3: one thread,
# same query, database, matrix and linear gap): median wall time of several
# runs, peak resident memory (/usr/bin/time), the scan's cell updates per
# second from the TIME>5 phase line of the scan, and the ratio of each
# program's median wall time to ssearch36's.
#
# usage: bench/search_bench.sh [QUERY DB]   (from the source directory)
#   default: the example query and database (examples/query_adk.fasta, examples/protein_db.fasta);
#   when they are missing, a seeded database is generated under build/bench/.
# env: BUILD (default build), RUNS (default 5), KORVEXDIR (default BUILD/setup),
#      MATRIX (korvex MATRIX_FILE, default BLOSUM62) and SSEARCH_MATRIX (its
#      ssearch36 name, default BL62), PEN (linear gap penalty per residue, default 8),
#      MINBUCK/MINRANGE (TARNO_MINBUCK/TARNO_MINRANGE, default 100/4),
#      EXTRA (more keyword/value pairs for the run), PROGRAMS (default
#      "korvex korvex-scalar"; a path runs that binary), SSEARCH (default
#      ssearch36; empty to skip).
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$src/build}
runs=${RUNS:-5}
# The example database is too small for the default statistics fit.
minbuck=${MINBUCK:-100} minrange=${MINRANGE:-4}
matrix=${MATRIX:-BLOSUM62} smatrix=${SSEARCH_MATRIX:-BL62} pen=${PEN:-8}
programs=${PROGRAMS:-korvex korvex-scalar}
ssearch=${SSEARCH-ssearch36}
export KORVEXDIR=${KORVEXDIR:-$build/setup}

query=${1:-$src/examples/query_adk.fasta}
db=${2:-$src/examples/protein_db.fasta}
if [ ! -f "$query" ] || [ ! -f "$db" ]; then
  mkdir -p "$build/bench"
  query=$build/bench/query.fa db=$build/bench/db.fa
  [ -f "$db" ] || python3 "$src/bench/gen_protein_db.py" "$query" "$db" --seed 7 --n 20000
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

# One timed run: appends wall seconds and peak KB to $work/wall and $work/rss.
timed() {
  (cd "$work" && /usr/bin/time -f '%e %M' -o "$work/time" "$@" > "$work/out" 2> "$work/err")
  read -r wall rss < "$work/time"
  echo "$wall" >> "$work/wall"
  echo "$rss" >> "$work/rss"
}

ssearch_wall=
if [ -n "$ssearch" ] && command -v "$ssearch" > /dev/null; then
  : > "$work/wall" ; : > "$work/rss"
  for ((i = 0; i < runs; i++)); do
    timed "$ssearch" -q -T 1 -f 0 -g "-$pen" -s "$smatrix" "$query" "$db"
  done
  ssearch_wall=$(median < "$work/wall")
  ssearch_mb=$(awk -v r="$(median < "$work/rss")" 'BEGIN { printf "%.1f", r / 1024 }')
fi

printf '%-16s %10s %10s %12s %14s %12s\n' program wall_s peak_MB scan_cpu_s Mcells/s_scan vs_ssearch
for prog in $programs; do
  case $prog in */*) bin=$prog ;; *) bin=$build/$prog ;; esac
  : > "$work/wall" ; : > "$work/rss" ; : > "$work/scan"
  for ((i = 0; i < runs; i++)); do
    timed "$bin" MODE 200 NITER 1 DO_STATS 2 TIME 6 QSEQ_FORMAT 1 QSEQ_FILE "$query" DB_FILE "$db" \
      MATRIX_FILE "$matrix" LD_PEN "$pen" PRINT_BLOCK_FILE 0 PRINT_FRAG_FILE 0 \
      TARNO_MINBUCK "$minbuck" TARNO_MINRANGE "$minrange" ${EXTRA:-}
    # The scan's CPU seconds: parent CPU since start on the "Scan database"
    # phase line minus the same on the timing line before it (the phase time
    # itself is taken just before its line, so that line's own interval is ~0).
    awk 'match($0, /CPU\(P *[0-9.]+ *[0-9.]+/) {
           split(substr($0, RSTART + 5, RLENGTH - 5), v, " ")
           if ($0 ~ /^Scan database/) { printf "%.1f\n", v[2] - prev; exit }
           prev = v[2] }' "$work/err" >> "$work/scan"
  done
  qres=$(sed -n 's/^# Query Length: *//p' "$work/out" | head -1)
  dbres=$(sed -n 's/^# Number of residues\/bases in database: *//p' "$work/out" | head -1)
  wall=$(median < "$work/wall")
  rss=$(median < "$work/rss")
  scan=$(median < "$work/scan")
  rate=$(awk -v q="$qres" -v d="$dbres" -v s="$scan" 'BEGIN { if (s > 0) printf "%.1f", q * d / s / 1e6; else print "n/a (scan < 0.1 s)" }')
  mb=$(awk -v r="$rss" 'BEGIN { printf "%.1f", r / 1024 }')
  ratio=$(awk -v a="$wall" -v b="$ssearch_wall" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }')
  printf '%-16s %10s %10s %12s %14s %12s\n' "$prog" "$wall" "$mb" "$scan" "$rate" "$ratio"
done
if [ -n "$ssearch_wall" ]; then
  printf '%-16s %10s %10s %12s %14s %12s\n' "$ssearch" "$ssearch_wall" "$ssearch_mb" - - 1.00
  echo "ssearch36 -q -T 1 -f 0 -g -$pen -s $smatrix (linear gap: $pen per residue)"
fi
echo "query residues: $qres, database residues: $dbres, matrix $matrix, LD_PEN $pen, runs: $runs"
