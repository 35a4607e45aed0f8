#!/usr/bin/env bash
# Times whole protein searches of korvex next to the peer programs that are
# installed: MODE 200 (simple gaps) and MODE 202 (affine gaps), one pass,
# for queries of about 50, 350, 1000 and 2500 residues, and three-pass MODE
# 200 and 202 searches; beside them ssearch36 -T 1 (Debian's fasta3) with
# the same matrix and gaps, psiblast (ncbi-blast+, one thread, on a database
# made with makeblastdb in a temporary directory) and jackhmmer (hmmer, --cpu
# 0) with one pass and with three. The peers get their own preparation of
# the database as korvex does not: psiblast its formatted database, ssearch36
# a copy of the library with the index map_db writes beside it (without it,
# ssearch36's reader thread seeks once a line; with it the reports are the
# same and the run takes 10-35% less CPU time). The three-pass korvex runs
# are timed twice: from the FASTA file and, marked "bdb", from korvex's own
# binary database (MODE 99, in file order), made once beforehand.
#
# Every command of one query runs once a round, in turn (A B C ... A B C),
# for RUNS rounds, so a busy moment of the machine falls on all of them.
# Prints one table: median wall time and median CPU time (user + system) of
# the runs, median peak resident memory (/usr/bin/time), the scan's cell
# updates per second from korvex's TIME>5 phase line, and each row's CPU and
# wall time over its reference's: for one pass ssearch36 with the same query
# and gap model (affine for psiblast and jackhmmer), for three passes
# psiblast -num_iterations 3. Pin the whole script to one processor
# (taskset -c N bench/search_bench.sh) and quote the load line it ends with.
#
# The queries are real proteins of the database: for each length, the record
# whose residue count is nearest (the first in file order on a tie), so every
# run of the script uses the same ones. They stay in the database, so each
# search finds its query too.
#
# usage: bench/search_bench.sh [DB]   (from the source directory)
#   default: examples/protein_db.fasta (19,999 sequences, 9 million residues).
# env: BUILD (default build), RUNS (rounds, default 5), KORVEXDIR (default
#      BUILD/setup), LENGTHS (query lengths, default "50 350 1000 2500"),
#      THREE_PASS (the query lengths of the three-pass runs, each also in
#      LENGTHS, default 350, empty to skip),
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
runs=${RUNS:-5}
lengths=${LENGTHS:-50 350 1000 2500}
three_pass=${THREE_PASS-350}
programs=${PROGRAMS:-korvex}
pen=${PEN:-8}
read -r open ext <<< "${AFFINE:-11 1}"
minbuck=${MINBUCK:-100} minrange=${MINRANGE:-4}
ssearch=${SSEARCH-ssearch36} psiblast=${PSIBLAST-psiblast} jackhmmer=${JACKHMMER-jackhmmer}
export KORVEXDIR=${KORVEXDIR:-$build/setup}
db=$(realpath "${1:-$src/examples/protein_db.fasta}")
load_start=$(load_note)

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
ssearch_db=$db
if [ -n "$ssearch" ] && have "$ssearch"; then
  have_ssearch=1
  mkdir -p "$work/lib"
  ssearch_db=$(map_library "$db" "$work/lib")
fi

# korvex's scan: CPU seconds of the "Scan database" phase line (parent CPU
# since start on it minus the same on the timing line before it).
scan_seconds() {
  awk 'match($0, /CPU\(P *[0-9.]+ *[0-9.]+/) {
         split(substr($0, RSTART + 5, RLENGTH - 5), v, " ")
         if ($0 ~ /^Scan database/) { printf "%.2f\n", v[2] - prev; exit }
         prev = v[2] }' "$1"
}

# The commands of one query: a label each (also its files' name in $work),
# the table's program and run columns, its reference's label, and the
# command, quoted for eval.
labels=() progs=() runcols=() refs=() cmds=()
add_job() {  # LABEL PROGRAM RUN REFERENCE CMD...
  labels+=("$1") progs+=("$2") runcols+=("$3") refs+=("$4")
  shift 4
  cmds+=("$(printf '%q ' "$@")")
}

korvex_jobs() {  # QUERY MODE NITER REFERENCE [bdb]
  local gaps prog bin label=
  local dbargs=(DB_FILE "$db")
  if [ "${5:-}" = bdb ]; then dbargs=(DB_DIR "$work/bdb" BDB_ROOT db) label=" bdb"; fi
  if [ "$2" = 202 ]; then gaps="LD_PEN $ext LI_PEN $((open + ext))"; else gaps="LD_PEN $pen"; fi
  for prog in $programs; do
    case $prog in */*) bin=$prog ;; *) bin=$build/$prog ;; esac
    # shellcheck disable=SC2086  # gaps and EXTRA are keyword/value pairs
    add_job "k${#labels[@]}" "$prog" "MODE $2 NITER $3$label" "$4" \
      "$bin" MODE "$2" NITER "$3" DO_STATS 2 TIME 6 QSEQ_FORMAT 1 QSEQ_FILE "$1" \
      "${dbargs[@]}" MATRIX_FILE BLOSUM62 $gaps PRINT_BLOCK_FILE 0 PRINT_FRAG_FILE 0 \
      TARNO_MINBUCK "$minbuck" TARNO_MINRANGE "$minrange" ${EXTRA:-}
  done
}

peer_jobs() {  # QUERY PASSES REFERENCE: psiblast and jackhmmer, where installed
  [ -z "$have_psiblast" ] || add_job "psiblast$2" psiblast "-num_iterations $2" "$3" \
    "$psiblast" -query "$1" -db "$work/blastdb/db" -num_iterations "$2" -num_threads 1 -outfmt 6 -out "$work/psiblast.out"
  [ -z "$have_jackhmmer" ] || add_job "jackhmmer$2" jackhmmer "-N $2" "$3" \
    "$jackhmmer" --cpu 0 -N "$2" --noali -o "$work/jackhmmer.out" "$1" "$db"
}

fmt='%-7s %-10s %-20s %8s %8s %8s %9s %-15s %6s %6s\n'
printf "$fmt" query program run wall_s cpu_s peak_MB Mcells/s reference cpu_x wall_x
dbres=
for target in $lengths; do
  q=$work/query_$target.fa
  qlen=$(pick_query "$db" "$target" "$q")
  labels=() progs=() runcols=() refs=() cmds=()
  lin= aff= three=
  if [ -n "$have_ssearch" ]; then
    lin=ssearch_lin aff=ssearch_aff
    add_job ssearch_lin "$ssearch" "-f 0 -g -$pen" "" "$ssearch" -q -T 1 -f 0 -g "-$pen" -s BL62 "$q" "$ssearch_db"
    add_job ssearch_aff "$ssearch" "-f -$open -g -$ext" "" "$ssearch" -q -T 1 -f "-$open" -g "-$ext" -s BL62 "$q" "$ssearch_db"
  fi
  korvex_jobs "$q" 200 1 "$lin"
  korvex_jobs "$q" 202 1 "$aff"
  peer_jobs "$q" 1 "$aff"
  if [[ " $three_pass " == *" $target "* ]]; then
    [ -z "$have_psiblast" ] || three=psiblast3
    korvex_jobs "$q" 200 3 "$three"
    korvex_jobs "$q" 200 3 "$three" bdb
    korvex_jobs "$q" 202 3 "$three"
    korvex_jobs "$q" 202 3 "$three" bdb
    peer_jobs "$q" 3 "$three"
  fi
  for l in "${labels[@]}"; do bench_reset "$work" "$l"; done
  for ((r = 0; r < runs; r++)); do
    for i in "${!labels[@]}"; do eval "bench_once \"\$work\" \"\${labels[i]}\" ${cmds[i]}"; done
  done
  for i in "${!labels[@]}"; do
    l=${labels[i]}
    rate=-
    if [[ $l == k* ]]; then
      [ -n "$dbres" ] || dbres=$(sed -n 's/^# Number of residues\/bases in database: *//p' "$work/$l.out" | head -1)
      if [[ ${runcols[i]} == *"NITER 1" ]]; then
        scan=$(scan_seconds "$work/$l.err")
        rate=$(awk -v q="$qlen" -v d="$dbres" -v s="$scan" 'BEGIN { if (s > 0 && d > 0) printf "%.0f", q * d / s / 1e6; else print "-" }')
      fi
    fi
    ref=${refs[i]} ref_cpu= ref_wall= refname=-
    if [ -n "$ref" ] && [ "$ref" != "$l" ]; then
      bench_stats "$work" "$ref"
      ref_cpu=$BENCH_CPU ref_wall=$BENCH_WALL
      case $ref in ssearch_lin) refname="ssearch36 lin" ;; ssearch_aff) refname="ssearch36 aff" ;; *) refname="psiblast 3" ;; esac
    fi
    bench_stats "$work" "$l"
    wall=$BENCH_WALL
    [ "$BENCH_STATUS" = 0 ] || wall="exit$BENCH_STATUS"
    printf "$fmt" "$qlen" "${progs[i]}" "${runcols[i]}" "$wall" "$BENCH_CPU" "$BENCH_MB" "$rate" "$refname" \
      "$(ratio "$BENCH_CPU" "$ref_cpu")" "$(ratio "$BENCH_WALL" "$ref_wall")"
  done
done
echo "database: $db ($dbres residues); matrix BLOSUM62 (BL62); simple gap $pen a residue;" \
  "affine gap $open + $ext a residue; medians of $runs alternating rounds; ssearch36 on a map_db-indexed" \
  "copy ($( [ "$ssearch_db" != "$db" ] && echo yes || echo "no: map_db missing")); cpu = user + system seconds;" \
  "cpu_x, wall_x: over the reference's; load averages at start $load_start, at end $(load_note)"
