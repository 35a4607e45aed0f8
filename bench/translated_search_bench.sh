#!/usr/bin/env bash
# Times whole translated searches with both programs and, when they are
# installed, the same work with fasta3's fastx36 / tfastx36 (one thread, same
# query, database and matrix, -3: the three forward frames, as korvex
# searches them; their other settings at their defaults). The peers read a
# copy of the database with the index map_db writes beside it (they find and
# use it by themselves; the reports are the same). Every command of a MODE
# runs once a round, in turn (peer, korvex, korvex-scalar, peer, ...), for
# RUNS rounds. Prints the median wall and CPU time (user + system), the
# median peak resident memory (/usr/bin/time) and each median over the
# peer's. Pin the whole script to one processor (taskset -c N ...) and quote
# the load line it ends with.
#   MODE 20 and 22: a DNA query (an mRNA) against proteins (peer fastx36);
#   MODE 12: a protein query against DNA records (peer tfastx36).
#
# usage: bench/translated_search_bench.sh [MODE...]   (default: 20 22 12)
# env: BUILD (default build), RUNS (rounds, default 5), KORVEXDIR (default
#      BUILD/setup), DATA (directory of query_dna.fa, query_protein.fa,
#      proteins.fa, dna.fa; default BUILD/bench/translated, generated from
#      examples/protein_db.fasta by bench/gen_translated_data.py when missing),
#      MATRIX (korvex MATRIX_FILE, default BLOSUM62) and FASTA_MATRIX (its
#      fasta3 name, default BL62), EXTRA (more keyword/value pairs for
#      korvex), PROGRAMS (default "korvex korvex-scalar"; a path runs that
#      binary), FASTX / TFASTX (default fastx36 / tfastx36; empty to skip).
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
. "$src/bench/lib.sh"
build=${BUILD:-$src/build}
runs=${RUNS:-5}
matrix=${MATRIX:-BLOSUM62} fmatrix=${FASTA_MATRIX:-BL62}
programs=${PROGRAMS:-korvex korvex-scalar}
fastx=${FASTX-fastx36} tfastx=${TFASTX-tfastx36}
export KORVEXDIR=${KORVEXDIR:-$build/setup}
data=${DATA:-$build/bench/translated}
[ -f "$data/dna.fa" ] || python3 "$src/bench/gen_translated_data.py" "$src/examples/protein_db.fasta" "$data"
modes=${*:-20 22 12}
load_start=$(load_note)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lib"
mapped_dna=$(map_library "$data/dna.fa" "$work/lib" -n)
mapped_proteins=$(map_library "$data/proteins.fa" "$work/lib")

fmt='%-5s %-28s %8s %8s %8s %7s %7s\n'
printf "$fmt" MODE program wall_s cpu_s peak_MB cpu_x wall_x
for mode in $modes; do
  case $mode in
    12) query=$data/query_protein.fa db=$data/dna.fa peer=$tfastx peer_db=$mapped_dna ;;
    20|22) query=$data/query_dna.fa db=$data/proteins.fa peer=$fastx peer_db=$mapped_proteins ;;
    *) echo "MODE $mode is not a translated search" >&2; exit 2 ;;
  esac
  [ -n "$peer" ] && have "$peer" || peer=
  labels=()
  [ -z "$peer" ] || labels+=(peer)
  for prog in $programs; do labels+=("$prog"); done
  for l in "${labels[@]}"; do bench_reset "$work" "${l//\//_}"; done
  for ((r = 0; r < runs; r++)); do
    for l in "${labels[@]}"; do
      if [ "$l" = peer ]; then
        bench_once "$work" peer "$peer" -q -T 1 -3 -s "$fmatrix" "$query" "$peer_db"
      else
        case $l in */*) bin=$l ;; *) bin=$build/$l ;; esac
        # shellcheck disable=SC2086  # EXTRA is keyword/value pairs
        bench_once "$work" "${l//\//_}" "$bin" MODE "$mode" QSEQ_FORMAT 1 DB_FORMAT 1 QSEQ_FILE "$query" \
          DB_FILE "$db" MATRIX_FILE "$matrix" ${EXTRA:-}
      fi
    done
  done
  peer_cpu= peer_wall=
  for l in "${labels[@]}"; do
    bench_stats "$work" "${l//\//_}"
    [ "$BENCH_STATUS" = 0 ] || { echo "failed: $l (MODE $mode):" >&2; cat "$work/${l//\//_}.err" >&2; exit 1; }
    name=$l
    [ "$l" != peer ] || { name="$peer -T 1 -3" peer_cpu=$BENCH_CPU peer_wall=$BENCH_WALL; }
    printf "$fmt" "$mode" "$name" "$BENCH_WALL" "$BENCH_CPU" "$BENCH_MB" \
      "$(ratio "$BENCH_CPU" "$peer_cpu")" "$(ratio "$BENCH_WALL" "$peer_wall")"
  done
done
echo "medians of $runs alternating rounds; cpu = user + system seconds; peers on a map_db-indexed copy" \
  "($( [ "$mapped_dna" != "$data/dna.fa" ] && echo yes || echo "no: map_db missing")); cpu_x, wall_x: over the peer's;" \
  "load averages at start $load_start, at end $(load_note)"
