#!/usr/bin/env bash
# Measures how honest the z-score E-values (DO_STATS 1, MODE 12, 20, 22) are:
# NQUERY real queries against databases of shuffled real sequences, where every
# hit is a chance hit, so the hits listed at E <= x summed over the queries
# should be about NQUERY * x (counted at x = 0.01, 0.1, 1 and 10). Each
# TOP_CUTFRAC value of CUTS is tried with FIT_TYPE 0 (E-values) and each of
# PCUTS with FIT_TYPE 1 (P-values, counted at the same E = -ln(1 - P)). MODE 20 and 22 run two query sets: "back" (real proteins
# back-translated) and "real" (real DNA as users search with it: mRNAs with
# their untranslated ends, genes and genomic windows, from the files of
# REAL_DNA, see bench/gen_decoys.py). Then a real adenylate kinase, 43%
# identical to examples/query_adk.fasta, is planted among the decoys and
# searched with that query (MODE 12), its back-translation (set back) or the
# back-translation between genomic flanks (set real): its rank, z and E show
# that a true homolog still stands out.
#
# usage: bench/calibration.sh   (from anywhere; writes under BUILD/calibration)
# env: BUILD (default build), JOBS (parallel runs, default 3), NPROT/NDNA
#      (decoy counts, default 4000), NQUERY (default 20), SEED,
#      CUTS (default "0.1 0.05 0.02 0.01 0"), PCUTS (default "0"),
#      MODES (default "12 20 22"), QSETS (default "back real"),
#      REAL_DNA (colon-separated FASTA/EMBL/GenBank files; default: the
#      example DNA of Debian's fasta3 and emboss-test packages where
#      installed), EXTRA (more keyword/value pairs, e.g.
#      "MATRIX_FILE BLOSUM62 USE_GAPDEFS 1"), TAG (output name suffix),
#      WORK (the directory of the runs, default BUILD/calibration; give each
#      SEED or REAL_DNA its own, e.g. for a held-out set of queries).
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$src/build}
jobs=${JOBS:-3}
nquery=${NQUERY:-20}
cuts=${CUTS:-0.1 0.05 0.02 0.01 0}
pcuts=${PCUTS:-0}
modes=${MODES:-12 20 22}
qsets=${QSETS:-back real}
tag=${TAG:-}
if [ -z "${REAL_DNA:-}" ]; then
  REAL_DNA=$(ls /usr/share/doc/fasta3/examples/seq/*.seq /usr/share/EMBOSS/test/embl/*.dat \
    /usr/share/EMBOSS/test/genbank/*.dat 2>/dev/null | tr '\n' ':' || true)
fi
export REAL_DNA
export KORVEXDIR=${KORVEXDIR:-$build/setup}
export KORVEX=$build/korvex EXTRA=${EXTRA:-}
work=${WORK:-$build/calibration}
mkdir -p "$work"
python3 "$src/bench/gen_decoys.py" "$src" "$work" "${NPROT:-4000}" "${NDNA:-4000}" "$nquery" \
  "${SEED:-20261214}"
if [ ! -e "$work/qreal_00.fasta" ]; then
  echo "no real DNA read from REAL_DNA: query set real skipped" >&2
  qsets=${qsets//real/}
fi

# One run: mode, fit type, cut, query file, database file, output name.
run_one() {
  local mode=$1 fit=$2 cut=$3 q=$4 db=$5 out=$6
  (cd "$work" && "$KORVEX" MODE "$mode" s "$q" d "$db" QSEQ_FORMAT 1 DB_FORMAT 1 DO_STATS 1 \
     FIT_TYPE "$fit" TOP_CUTFRAC "$cut" PROBCUT 1000 MAX_NOUT 100000 MAX_AOUT 0 $EXTRA \
     > "$out" 2> "$out.err" < /dev/null) || echo "run failed: $out" >&2
}
export -f run_one
export work

# The query sets of a mode: MODE 12 searches with proteins only.
sets_of() { if [ "$1" = 12 ]; then echo prot; else echo "$qsets"; fi; }
# The query and database of a mode: a protein query against translated DNA
# (MODE 12), a translated DNA query against proteins (MODE 20, 22).
query_of() {
  case $1 in prot) echo "qprot_$2.fasta" ;; back) echo "qdna_$2.fasta" ;; *) echo "qreal_$2.fasta" ;; esac
}
homolog_of() {
  case $1 in prot) echo homolog_prot.fasta ;; back) echo homolog_dna.fasta ;; *) echo homolog_real.fasta ;; esac
}
db_of() { if [ "$1" = 12 ]; then echo "$2_dna.fasta"; else echo "$2_protein.fasta"; fi; }
list_of() { if [ "$1" = 0 ]; then echo "$cuts"; else echo "$pcuts"; fi; }

tasks=$work/tasks
: > "$tasks"
for mode in $modes; do
  for set in $(sets_of "$mode"); do
    for fit in 0 1; do
      for cut in $(list_of "$fit"); do
        name=${mode}_${set}_${fit}_${cut}$tag
        for ((k = 0; k < nquery; k++)); do
          kk=$(printf %02d "$k")
          echo "$mode $fit $cut $(query_of "$set" "$kk") $(db_of "$mode" decoy) out_${name}_$kk" >> "$tasks"
        done
        echo "$mode $fit $cut $(homolog_of "$set") $(db_of "$mode" planted) planted_$name" >> "$tasks"
      done
    done
  done
done
xargs -P "$jobs" -L 1 bash -c 'run_one "$@"' _ < "$tasks"

# The listed rows: score, z, E (or P), identifier.
rows() { sed -n '/^# Start_Scores/,/^# End_Scores/{/^#/d;p}' "$1"; }
printf '%-5s %-5s %-8s %-11s %8s %8s %8s %8s   %s\n' MODE QUERY FIT_TYPE TOP_CUTFRAC \
  'E<=0.01' 'E<=0.1' 'E<=1' 'E<=10' 'planted homolog: rank z E'
printf '%-5s %-5s %-8s %-11s %8s %8s %8s %8s\n' '' '' '' expected "$(echo "$nquery" | awk '{print $1/100}')" \
  "$(echo "$nquery" | awk '{print $1/10}')" "$nquery" $((nquery * 10))
for mode in $modes; do
  for set in $(sets_of "$mode"); do
    for fit in 0 1; do
      for cut in $(list_of "$fit"); do
        name=${mode}_${set}_${fit}_${cut}$tag
        counts=$(for ((k = 0; k < nquery; k++)); do rows "$work/out_${name}_$(printf %02d "$k")"; done |
          awk -v fit="$fit" '{e = $3; if (fit == 1) e = e < 1 ? -log(1 - e) : 1e300}
               e <= 0.01 {a++} e <= 0.1 {b++} e <= 1 {c++} e <= 10 {d++}
               END {printf "%8d %8d %8d %8d", a, b, c, d}')
        planted=$(rows "$work/planted_$name" | awk '$4 == "PLANTED" && !s {print NR, $2, $3; s = 1}')
        printf '%-5s %-5s %-8s %-11s %s   %s\n' "$mode" "$set" "$fit" "$cut" "$counts" \
          "${planted:-not listed}"
      done
    done
  done
done
