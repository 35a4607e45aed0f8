#!/usr/bin/env bash
# Times whole translated searches with both programs and, when they are
# installed, the same work with fasta3's fastx36 / tfastx36 (one thread, same
# query, database and matrix, their other settings at their defaults):
# median wall time of several runs, peak resident memory (/usr/bin/time) and
# the ratio of each median to the peer's.
#   MODE 20 and 22: a DNA query (an mRNA) against proteins (peer fastx36);
#   MODE 12: a protein query against DNA records (peer tfastx36).
#
# usage: bench/translated_search_bench.sh [MODE...]   (default: 20 22 12)
# env: BUILD (default build), RUNS (default 5), KORVEXDIR (default
#      BUILD/setup), DATA (directory of query_dna.fa, query_protein.fa,
#      proteins.fa, dna.fa; default BUILD/bench/translated, generated from
#      examples/protein_db.fasta by bench/gen_translated_data.py when missing),
#      MATRIX (korvex MATRIX_FILE, default BLOSUM62) and FASTA_MATRIX (its
#      fasta3 name, default BL62), EXTRA (more keyword/value pairs for
#      korvex), PROGRAMS (default "korvex korvex-scalar"; a path runs that
#      binary), FASTX / TFASTX (default fastx36 / tfastx36; empty to skip).
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$src/build}
runs=${RUNS:-5}
matrix=${MATRIX:-BLOSUM62} fmatrix=${FASTA_MATRIX:-BL62}
programs=${PROGRAMS:-korvex korvex-scalar}
fastx=${FASTX-fastx36} tfastx=${TFASTX-tfastx36}
export KORVEXDIR=${KORVEXDIR:-$build/setup}
data=${DATA:-$build/bench/translated}
[ -f "$data/dna.fa" ] || python3 "$src/bench/gen_translated_data.py" "$src/examples/protein_db.fasta" "$data"
modes=${*:-20 22 12}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

# Median wall seconds and peak MB of RUNS runs of the command.
timed() {
  : > "$work/wall"; : > "$work/rss"
  for ((i = 0; i < runs; i++)); do
    (cd "$work" && /usr/bin/time -f '%e %M' -o "$work/time" "$@" > "$work/out" 2> "$work/err") || {
      echo "failed: $*" >&2; cat "$work/err" >&2; exit 1; }
    read -r wall rss < "$work/time"
    echo "$wall" >> "$work/wall"; echo "$rss" >> "$work/rss"
  done
  echo "$(median < "$work/wall") $(awk -v r="$(median < "$work/rss")" 'BEGIN { printf "%.1f", r / 1024 }')"
}

printf '%-5s %-28s %10s %10s %10s\n' MODE program wall_s peak_MB vs_peer
for mode in $modes; do
  case $mode in
    12) query=$data/query_protein.fa db=$data/dna.fa peer=$tfastx ;;
    20|22) query=$data/query_dna.fa db=$data/proteins.fa peer=$fastx ;;
    *) echo "MODE $mode is not a translated search" >&2; exit 2 ;;
  esac
  peer_wall=
  if [ -n "$peer" ] && command -v "$peer" > /dev/null; then
    read -r peer_wall peer_mb < <(timed "$peer" -q -T 1 -s "$fmatrix" "$query" "$db")
    printf '%-5s %-28s %10s %10s %10s\n' "$mode" "$peer -T 1" "$peer_wall" "$peer_mb" 1.00
  fi
  for prog in $programs; do
    case $prog in */*) bin=$prog ;; *) bin=$build/$prog ;; esac
    read -r wall mb < <(timed "$bin" MODE "$mode" QSEQ_FORMAT 1 DB_FORMAT 1 QSEQ_FILE "$query" DB_FILE "$db" \
      MATRIX_FILE "$matrix" ${EXTRA:-})
    ratio=-
    [ -n "$peer_wall" ] && ratio=$(awk -v a="$wall" -v b="$peer_wall" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }')
    printf '%-5s %-28s %10s %10s %10s\n' "$mode" "$prog" "$wall" "$mb" "$ratio"
  done
done
