#!/usr/bin/env python3
"""Writes a seeded protein family fixture in FASTA: the query and `members`
descendants of a random ancestor (identity to the ancestor spread evenly over
LO-HI, with indels and random flanks) at seeded places among random decoys of
log-uniform lengths. The ancestor itself is not written.

usage: gen_family_fixture.py QUERY_OUT DB_OUT [--seed S] [--decoys N] [--members M]
                     [--len L] [--query-identity Q] [--lo LO] [--hi HI]
"""
import argparse
import math
import random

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
            out.append(random_seq(rng, 1))
        elif rng.random() < 0.5:
            continue
        else:
            out.append(a + random_seq(rng, rng.randint(1, 3)))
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
    ap.add_argument('--decoys', type=int, default=600)
    ap.add_argument('--members', type=int, default=10)
    ap.add_argument('--len', type=int, default=60)
    ap.add_argument('--query-identity', type=float, default=0.7)
    ap.add_argument('--lo', type=float, default=0.25)
    ap.add_argument('--hi', type=float, default=0.6)
    ap.add_argument('--min-len', type=int, default=30)
    ap.add_argument('--max-len', type=int, default=300)
    a = ap.parse_args()
    rng = random.Random(a.seed)
    ancestor = random_seq(rng, a.len)
    with open(a.query_out, 'w') as f:
        write_fasta(f, 'QUERY1', 'family member', mutate(rng, ancestor, a.query_identity))
    total = a.decoys + a.members
    slots = sorted(rng.sample(range(total), a.members))
    lo, hi = math.log(a.min_len), math.log(a.max_len)
    m = 0
    with open(a.db_out, 'w') as f:
        for i in range(total):
            if m < a.members and i == slots[m]:
                ident = a.lo + (a.hi - a.lo) * m / max(1, a.members - 1)
                seq = random_seq(rng, rng.randint(0, 20)) + mutate(rng, ancestor, ident) + random_seq(rng, rng.randint(0, 20))
                write_fasta(f, f'FAM{m + 1:02d}', f'family member {ident:.0%} identity', seq)
                m += 1
            else:
                n = int(math.exp(rng.uniform(lo, hi)))
                write_fasta(f, f'RND{i + 1:05d}', f'random decoy {n} residues', random_seq(rng, n))


if __name__ == '__main__':
    main()
