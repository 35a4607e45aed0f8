#!/usr/bin/env python3
"""Writes a seeded protein family fixture in FASTA: the query and `members`
descendants of a random ancestor (identity to the ancestor spread evenly over
LO-HI, with indels and random flanks) at seeded places among random decoys of
log-uniform lengths. The ancestor itself is not written.

usage: gen_family_fixture.py QUERY_OUT DB_OUT [--seed S] [--decoys N] [--members M]
                     [--len L] [--query-identity Q] [--lo LO] [--hi HI]
"""
import argparse
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts'))
from protein_gen import mutate, random_seq, write_fasta, write_planted_db  # noqa: E402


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

    def member(rng, m):
        ident = a.lo + (a.hi - a.lo) * m / max(1, a.members - 1)
        seq = random_seq(rng, rng.randint(0, 20)) + mutate(rng, ancestor, ident) + random_seq(rng, rng.randint(0, 20))
        return f'FAM{m + 1:02d}', f'family member {ident:.0%} identity', seq

    write_planted_db(a.db_out, rng, a.decoys, a.members, member, a.min_len, a.max_len, int)


if __name__ == '__main__':
    main()
