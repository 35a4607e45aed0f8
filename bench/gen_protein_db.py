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
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'scripts'))
from protein_gen import mutate, random_seq, write_fasta, write_planted_db  # noqa: E402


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

    def homolog(rng, hom):
        identity = 0.9 - 0.6 * hom / max(1, a.homologs - 1)
        flank = random_seq(rng, rng.randint(0, 40))
        seq = flank + mutate(rng, query, identity) + random_seq(rng, rng.randint(0, 40))
        return f'HOM{hom + 1:02d}', f'query relative, {identity:.0%} identity', seq

    write_planted_db(a.db_out, rng, a.n, a.homologs, homolog, a.min_len, a.max_len,
                     lambda x: int(round(x)))


if __name__ == '__main__':
    main()
