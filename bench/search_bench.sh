#!/usr/bin/env bash
# Times whole protein searches of korvex next to the peer programs that are
# installed: MODE 200 (simple gaps) and MODE 202 (affine gaps), one pass,
# for queries of about 50, 350, 1000 and 2500 residues, and a three-pass
# MODE 200 search; beside them ssearch36 -T 1 (Debian's fasta3) with the same
# matrix and gaps, psiblast (ncbi-blast+, one thread, on a database made with
# makeblastdb in a temporary directory) and jackhmmer (hmmer, --cpu 0) with
# one pass and with three. Prints one table: median wall time of several
# runs, median peak resident memory (/usr/bin/time), the scan's cell updates
# per second from korvex's TIME>5 phase line, and each row's wall time over
# ssearch36's for the same query and gap model (affine for psiblast and
# jackhmmer). psiblast reads a database formatted beforehand, so the
# three-pass runs are timed twice: from the FASTA file and, marked "bdb", from
# korvex's own binary database (MODE 99, in file order), made once beforehand
# in the same way.
#
# The queries are real proteins of the database: for each length, the record
# whose residue count is nearest (the first in file order on a tie), so every
# run of the script uses the same ones. They stay in the database, so each
# search finds its query too.
#
# usage: bench/search_bench.sh [DB]   (from the source directory)
#   default: examples/protein_db.fasta (19,999 sequences, 9 million residues).
# env: BUILD (default build), RUNS (default 3), KORVEXDIR (default BUILD/setup),
#      LENGTHS (query lengths, default "50 350 1000 2500"), THREE_PASS (the
#      query lengths of the three-pass runs, each also in LENGTHS, default
#      350, empty to skip),
#      PROGRAMS (default korvex; "korvex korvex-scalar" adds the scalar
#      program; a path runs that binary), PEN (simple gap per residue, default
#      8), AFFINE ("open extension" of MODE 202: a gap of k residues costs open
#      + k, default "11 1"), MINBUCK/MINRANGE (TARNO_MINBUCK/TARNO_MINRANGE,
#      default 100/4), EXTRA (more korvex keyword/value pairs), SSEARCH,
#      PSIBLAST, JACKHMMER (program names; empty to skip one). KORVEX_KERNELS
#      reaches korvex (e.g. lanes4 times the four-lane road).
set -uo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
. "$src/bench/lib.sh"
build=${BUILD:-$src/build}
runs=${RUNS:-3}
lengths=${LENGTHS:-50 350 1000 2500}
three_pass=${THREE_PASS-350}
programs=${PROGRAMS:-korvex}
pen=${PEN:-8}
read -r open ext <<< "${AFFINE:-11 1}"
minbuck=${MINBUCK:-100} minrange=${MINRANGE:-4}
ssearch=${SSEARCH-ssearch36} psiblast=${PSIBLAST-psiblast} jackhmmer=${JACKHMMER-jackhmmer}
export KORVEXDIR=${KORVEXDIR:-$build/setup}
db=$(realpath "${1:-$src/examples/protein_db.fasta}")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

have_psiblast=
if [ -n "$psiblast" ] && have "$psiblast" && have makeblastdb; then
  makeblastdb -in "$db" -dbtype prot -out "$work/blastdb/db" > "$work/makeblastdb.log" 2>&1 && have_psiblast=1
fi
# korvex's binary database of the same records, in file order (so the
# reports are those of the FASTA runs), for the three-pass runs.
[ -z "$three_pass" ] || (mkdir -p "$work/bdb" && cd "$work" && "$build/korvex" MODE 99 DB_FILE "$db" DB_FORMAT 1 DB_DIR "$work/bdb" BDB_ROOT db \
  DO_SORT 0 APPLY_INDEX 1 MATRIX_FILE BLOSUM62 > "$work/mode99.log" 2>&1) ||
  { echo "could not make the binary database:" >&2; cat "$work/mode99.log" >&2; exit 1; }
have_jackhmmer=
[ -n "$jackhmmer" ] && have "$jackhmmer" && have_jackhmmer=1
have_ssearch=
[ -n "$ssearch" ] && have "$ssearch" && have_ssearch=1

# korvex's scan: CPU seconds of the "Scan database" phase line (parent CPU
# since start on it minus the same on the timing line before it).
scan_seconds() {
  awk 'match($0, /CPU\(P *[0-9.]+ *[0-9.]+/) {
         split(substr($0, RSTART + 5, RLENGTH - 5), v, " ")
         if ($0 ~ /^Scan database/) { printf "%.2f\n", v[2] - prev; exit }
         prev = v[2] }' "$1"
}

fmt='%-7s %-16s %-20s %9s %9s %10s %11s\n'
printf "$fmt" query program run wall_s peak_MB Mcells/s vs_ssearch
# row QLEN PROGRAM RUN REFERENCE_WALL [MCELLS]
row() {
  local wall=$BENCH_WALL
  [ "$BENCH_STATUS" = 0 ] || wall="exit$BENCH_STATUS"
  printf "$fmt" "$1" "$2" "$3" "$wall" "$BENCH_MB" "${5:--}" "$(ratio "$BENCH_WALL" "$4")"
}

dbres=
korvex_rows() {  # QLEN QUERY MODE NITER REFERENCE_WALL [bdb]
  local gaps prog bin scan rate label=
  local dbargs=(DB_FILE "$db")
  if [ "${6:-}" = bdb ]; then dbargs=(DB_DIR "$work/bdb" BDB_ROOT db) label=" bdb"; fi
  if [ "$3" = 202 ]; then gaps="LD_PEN $ext LI_PEN $((open + ext))"; else gaps="LD_PEN $pen"; fi
  for prog in $programs; do
    case $prog in */*) bin=$prog ;; *) bin=$build/$prog ;; esac
    # shellcheck disable=SC2086  # gaps and EXTRA are keyword/value pairs
    bench_repeat "$runs" "$work" "$bin" MODE "$3" NITER "$4" DO_STATS 2 TIME 6 QSEQ_FORMAT 1 QSEQ_FILE "$2" \
      "${dbargs[@]}" MATRIX_FILE BLOSUM62 $gaps PRINT_BLOCK_FILE 0 PRINT_FRAG_FILE 0 \
      TARNO_MINBUCK "$minbuck" TARNO_MINRANGE "$minrange" ${EXTRA:-}
    [ -n "$dbres" ] || dbres=$(sed -n 's/^# Number of residues\/bases in database: *//p' "$work/.out" | head -1)
    rate=-
    if [ "$4" = 1 ]; then
      scan=$(scan_seconds "$work/.err")
      rate=$(awk -v q="$1" -v d="$dbres" -v s="$scan" 'BEGIN { if (s > 0 && d > 0) printf "%.0f", q * d / s / 1e6; else print "-" }')
    fi
    row "$1" "$prog" "MODE $3 NITER $4$label" "$5" "$rate"
  done
}

peer_rows() {  # QLEN QUERY PASSES REFERENCE_WALL: psiblast and jackhmmer, where installed
  if [ -n "$have_psiblast" ]; then
    bench_repeat "$runs" "$work" "$psiblast" -query "$2" -db "$work/blastdb/db" -num_iterations "$3" \
      -num_threads 1 -outfmt 6 -out "$work/psiblast.out"
    row "$1" psiblast "-num_iterations $3" "$4"
  fi
  if [ -n "$have_jackhmmer" ]; then
    bench_repeat "$runs" "$work" "$jackhmmer" --cpu 0 -N "$3" --noali -o "$work/jackhmmer.out" "$2" "$db"
    row "$1" jackhmmer "-N $3" "$4"
  fi
}

for target in $lengths; do
  q=$work/query_$target.fa
  qlen=$(pick_query "$db" "$target" "$q")
  lin_wall= aff_wall=
  if [ -n "$have_ssearch" ]; then
    bench_repeat "$runs" "$work" "$ssearch" -q -T 1 -f 0 -g "-$pen" -s BL62 "$q" "$db"
    lin_wall=$BENCH_WALL
    lin_row=("$BENCH_WALL" "$BENCH_MB" "$BENCH_STATUS")
    bench_repeat "$runs" "$work" "$ssearch" -q -T 1 -f "-$open" -g "-$ext" -s BL62 "$q" "$db"
    aff_wall=$BENCH_WALL
    aff_row=("$BENCH_WALL" "$BENCH_MB" "$BENCH_STATUS")
  fi
  korvex_rows "$qlen" "$q" 200 1 "$lin_wall"
  korvex_rows "$qlen" "$q" 202 1 "$aff_wall"
  if [ -n "$have_ssearch" ]; then
    BENCH_WALL=${lin_row[0]} BENCH_MB=${lin_row[1]} BENCH_STATUS=${lin_row[2]}
    row "$qlen" "$ssearch" "-f 0 -g -$pen" "$lin_wall"
    BENCH_WALL=${aff_row[0]} BENCH_MB=${aff_row[1]} BENCH_STATUS=${aff_row[2]}
    row "$qlen" "$ssearch" "-f -$open -g -$ext" "$aff_wall"
  fi
  peer_rows "$qlen" "$q" 1 "$aff_wall"
  if [[ " $three_pass " == *" $target "* ]]; then
    korvex_rows "$qlen" "$q" 200 3 "$lin_wall"
    korvex_rows "$qlen" "$q" 200 3 "$lin_wall" bdb
    peer_rows "$qlen" "$q" 3 "$aff_wall"
  fi
done
echo "database: $db ($dbres residues); matrix BLOSUM62 (BL62); simple gap $pen a residue;" \
  "affine gap $open + $ext a residue; median of $runs runs; vs_ssearch: wall time over ssearch36's" \
  "with the same query and gaps (affine for psiblast and jackhmmer; one pass)"
