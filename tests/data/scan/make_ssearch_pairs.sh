#!/bin/bash
# Writes ssearch_pairs.tsv: ~50 protein pairs (seeded; half of them related
# copies with substitutions and indels) with their Smith–Waterman scores from
# an independent program, ssearch36 of Debian's fasta3 package, run as
#   ssearch36 -q -p -s BL62 -f 0 -g -8 -H -b 1 -d 0 -z -1 query.fa db.fa
# (BLOSUM62, every gap position costs 8: the linear gaps of swl with LD_PEN 8).
# The unit tests read the stored file; they never run the tool.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 - "$tmp" <<'PY'
import random, sys
tmp = sys.argv[1]
rng = random.Random(20261214)
aa = "ACDEFGHIKLMNPQRSTVWY"
def rand(n): return "".join(rng.choice(aa) for _ in range(n))
def mutate(s):
    out = []
    for c in s:
        r = rng.random()
        if r < 0.15: out.append(rng.choice(aa))
        elif r < 0.20: continue
        elif r < 0.25: out.append(c); out.append(rand(rng.randint(1, 6)))
        else: out.append(c)
    return "".join(out) or rng.choice(aa)
with open(f"{tmp}/pairs", "w") as f:
    for k in range(50):
        n = rng.choice([1, 3, 10, 40, 80, 150, 300])
        q = rand(n)
        d = mutate(q) if k % 2 == 0 else rand(rng.choice([1, 5, 30, 120, 250]))
        f.write(f"{q} {d}\n")
PY
{
  echo "# query	database	ssearch36 -q -p -s BL62 -f 0 -g -8 -H -b 1 -d 0 -z -1 (see make_ssearch_pairs.sh)"
  while read -r q d; do
    printf '>q\n%s\n' "$q" > "$tmp/q.fa"
    printf '>d\n%s\n' "$d" > "$tmp/d.fa"
    s=$(ssearch36 -q -p -s BL62 -f 0 -g -8 -H -b 1 -d 0 -z -1 "$tmp/q.fa" "$tmp/d.fa" 2>/dev/null |
        awk '/^The best scores are/ {getline; print $NF; exit}')
    printf '%s\t%s\t%s\n' "$q" "$d" "${s:-0}"
  done < "$tmp/pairs"
} > "$here/ssearch_pairs.tsv"
