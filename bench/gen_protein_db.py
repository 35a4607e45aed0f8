#!/usr/bin/env python3
"""Writes a seeded random protein query and database in FASTA.

Database: N random sequences with background amino-acid frequencies and
lengths spread log-uniformly over [MIN_LEN, MAX_LEN], plus H mutated copies of
the query (identity falling from 90 % to 30 %) at seeded positions, so that a
search finds a few true hits among the decoys. The same seed gives the same
files on every machine.

usage: gen_protein_db.py QUERY_OUT DB_OUT [--seed S] [--n N] [--homologs H]
                         [--query-len L] [--min-len A] [--max-len B]
"""
import argparse
import math
import random

# Robinson & Robinson background frequencies (per cent).
FREQS = {
    'A': 7.805, 'R': 5.129, 'N': 4.487, 'D': 5.364, 'C': 1.925, 'Q': 4.264,
    'E': 6.295, 'G': 7.377, 'H': 2.199, 'I': 5.142, 'L': 9.019, 'K': 5.744,
    'M': 2.243, 'F': 3.856, 'P': 5.203, 'S': 7.120, 'T': 5.841, 'W': 1.330,
    'Y': 3.216, 'V': 6.441,
}
LETTERS = sorted(FREQS)
WEIGHTS = [FREQS[a] for a in LETTERS]


def random_seq(rng, n):
    return ''.join(rng.choices(LETTERS, WEIGHTS, k=n))


def mutate(rng, seq, identity):
    out = []
    for a in seq:
        r = rng.random()
        if r < identity:
            out.append(a)
        elif r < identity + (1 - identity) * 0.9:
            out.append(rng.choices(LETTERS, WEIGHTS)[0])
        elif rng.random() < 0.5:
            continue  # deletion
        else:
            out.append(a)
            out.append(random_seq(rng, rng.randint(1, 3)))  # insertion
    return ''.join(out)


def write_fasta(f, ident, title, seq):
    f.write(f'>{ident} {title}\n')
    for i in range(0, len(seq), 60):
        f.write(seq[i:i + 60] + '\n')


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('query_out')
    ap.add_argument('db_out')
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--n', type=int, default=1000)
    ap.add_argument('--homologs', type=int, default=5)
    ap.add_argument('--query-len', type=int, default=120)
    ap.add_argument('--min-len', type=int, default=40)
    ap.add_argument('--max-len', type=int, default=600)
    a = ap.parse_args()
    rng = random.Random(a.seed)

    query = random_seq(rng, a.query_len)
    with open(a.query_out, 'w') as f:
        write_fasta(f, 'QUERY1', 'seeded random query', query)

    slots = sorted(rng.sample(range(a.n + a.homologs), a.homologs))
    lo, hi = math.log(a.min_len), math.log(a.max_len)
    hom = 0
    with open(a.db_out, 'w') as f:
        for i in range(a.n + a.homologs):
            if hom < a.homologs and i == slots[hom]:
                identity = 0.9 - 0.6 * hom / max(1, a.homologs - 1)
                flank = random_seq(rng, rng.randint(0, 40))
                seq = flank + mutate(rng, query, identity) + random_seq(rng, rng.randint(0, 40))
                write_fasta(f, f'HOM{hom + 1:02d}', f'query relative, {identity:.0%} identity', seq)
                hom += 1
            else:
                n = int(round(math.exp(rng.uniform(lo, hi))))
                write_fasta(f, f'RND{i + 1:05d}', f'random decoy {n} residues', random_seq(rng, n))


if __name__ == '__main__':
    main()
