#!/usr/bin/env bash
# Measures how honest the z-score E-values (DO_STATS 1, MODE 12, 20, 22) are:
# NQUERY real queries against databases of shuffled real sequences, where every
# hit is a chance hit, so the hits listed at E <= 1 summed over the queries
# should be about NQUERY (NQUERY * 10 at E <= 10). Each TOP_CUTFRAC value of
# CUTS is tried with FIT_TYPE 0 (E-values) and each of PCUTS with FIT_TYPE 1
# (P-values, read the same way; rows of negative z, whose P is 1 by definition,
# are not counted). Then a real adenylate kinase is planted among
# the decoys and searched with examples/query_adk.fasta: its rank and E-value
# show that a true homolog still stands out.
#
# usage: bench/calibration.sh   (from anywhere; writes under BUILD/calibration)
# env: BUILD (default build), JOBS (parallel runs, default 3), NPROT/NDNA
#      (decoy counts, default 4000), NQUERY (default 20), SEED,
#      CUTS (default "0.1 0.05 0.02 0.01 0"), PCUTS (default "0.1 0"),
#      MODES (default "12 20 22"), EXTRA (more keyword/value pairs).
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$src/build}
jobs=${JOBS:-3}
nquery=${NQUERY:-20}
cuts=${CUTS:-0.1 0.05 0.02 0.01 0}
pcuts=${PCUTS:-0.1 0}
modes=${MODES:-12 20 22}
export KORVEXDIR=${KORVEXDIR:-$build/setup}
export KORVEX=$build/korvex EXTRA=${EXTRA:-}
work=$build/calibration
mkdir -p "$work"
python3 "$src/bench/gen_decoys.py" "$src" "$work" "${NPROT:-4000}" "${NDNA:-4000}" "$nquery" \
  "${SEED:-20261214}"

# One run: mode, fit type, cut, query file, database file, output name.
run_one() {
  local mode=$1 fit=$2 cut=$3 q=$4 db=$5 out=$6
  (cd "$work" && "$KORVEX" MODE "$mode" s "$q" d "$db" QSEQ_FORMAT 1 DB_FORMAT 1 DO_STATS 1 \
     FIT_TYPE "$fit" TOP_CUTFRAC "$cut" PROBCUT 1000 MAX_NOUT 100000 MAX_AOUT 0 $EXTRA \
     > "$out" 2> "$out.err" < /dev/null) || echo "run failed: $out" >&2
}
export -f run_one
export work

# The query and database of a mode: a protein query against translated DNA
# (MODE 12), a translated DNA query against proteins (MODE 20, 22).
query_of() { if [ "$1" = 12 ]; then echo "qprot_$2.fasta"; else echo "qdna_$2.fasta"; fi; }
db_of() { if [ "$1" = 12 ]; then echo "$2_dna.fasta"; else echo "$2_protein.fasta"; fi; }

tasks=$work/tasks
: > "$tasks"
for mode in $modes; do
  for fit in 0 1; do
    if [ "$fit" = 0 ]; then list=$cuts; else list=$pcuts; fi
    for cut in $list; do
      for ((k = 0; k < nquery; k++)); do
        kk=$(printf %02d "$k")
        echo "$mode $fit $cut $(query_of "$mode" "$kk") $(db_of "$mode" decoy) out_${mode}_${fit}_${cut}_$kk" >> "$tasks"
      done
      hq=homolog_dna.fasta
      [ "$mode" = 12 ] && hq=homolog_prot.fasta
      echo "$mode $fit $cut $hq $(db_of "$mode" planted) planted_${mode}_${fit}_${cut}" >> "$tasks"
    done
  done
done
xargs -P "$jobs" -L 1 bash -c 'run_one "$@"' _ < "$tasks"

# The listed rows: score, z, E (or P), identifier.
rows() { sed -n '/^# Start_Scores/,/^# End_Scores/{/^#/d;p}' "$1"; }
printf '%-5s %-8s %-11s %8s %8s %9s %9s   %s\n' MODE FIT_TYPE TOP_CUTFRAC 'E<=1' 'E<=10' 'expect1' 'expect10' \
  'planted homolog: rank z E'
for mode in $modes; do
  for fit in 0 1; do
    if [ "$fit" = 0 ]; then list=$cuts; else list=$pcuts; fi
    for cut in $list; do
      c1=0 c10=0
      for ((k = 0; k < nquery; k++)); do
        f=$work/out_${mode}_${fit}_${cut}_$(printf %02d "$k")
        # A P-value of a negative z is exactly 1 by definition: such rows are
        # never significant and are left out of both counts.
        read -r a b < <(rows "$f" | awk '$2 >= 0 && $3 <= 1 {a++} $2 >= 0 && $3 <= 10 {b++}
                                          END {print a + 0, b + 0}')
        c1=$((c1 + a)) c10=$((c10 + b))
      done
      planted=$(rows "$work/planted_${mode}_${fit}_${cut}" | awk '$4 == "PLANTED" && !s {print NR, $2, $3; s = 1}')
      printf '%-5s %-8s %-11s %8d %8d %9d %9d   %s\n' "$mode" "$fit" "$cut" "$c1" "$c10" "$nquery" \
        $((nquery * 10)) "${planted:-not listed}"
    done
  done
done
