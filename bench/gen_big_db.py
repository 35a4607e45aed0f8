#!/usr/bin/env python3
"""Writes a FASTA database of about SIZE megabytes for the loading and
database-scale benchmarks, from a real one.

Default: copies of SOURCE (examples/protein_db.fasta) one after another, the
first as it is, each later one with its residue letters exchanged by a seeded
permutation of the twenty amino acids and its identifiers suffixed with the
copy number, so no two records are equal and the lengths, headers and line
layout stay those of real proteins; cut at a record boundary once SIZE is
reached. --one-residue writes records of a single residue each instead
(identifiers counting up, no title), the case with the most records a byte.
The same arguments give the same file.

usage: gen_big_db.py OUT SIZE_MB [--source FASTA] [--seed S] [--one-residue]
"""
import argparse
import os
import random

AMINO = b'ACDEFGHIKLMNPQRSTVWY'


def copies(source, seed):
    with open(source, 'rb') as f:
        records = f.read().split(b'\n>')
    records = [r if r.startswith(b'>') else b'>' + r for r in records if r.strip()]
    rng = random.Random(seed)
    k = 0
    while True:
        if k == 0:
            table = None
        else:
            perm = bytearray(AMINO)
            rng.shuffle(perm)
            table = bytes.maketrans(AMINO, bytes(perm))
        for r in records:
            head, _, body = r.partition(b'\n')
            if table is not None:
                ident, blank, title = head.partition(b' ')
                head = ident + b'_%d' % k + blank + title
                body = body.translate(table)
            yield head + b'\n' + body.rstrip(b'\n') + b'\n'
        k += 1


def one_residue(seed):
    rng = random.Random(seed)
    n = 0
    while True:
        n += 1
        yield b'>%d\n%c\n' % (n, AMINO[rng.randrange(20)])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('out')
    ap.add_argument('size_mb', type=float)
    here = os.path.dirname(os.path.abspath(__file__))
    ap.add_argument('--source', default=os.path.join(here, '..', 'examples', 'protein_db.fasta'))
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--one-residue', action='store_true')
    a = ap.parse_args()
    target = int(a.size_mb * 1e6)
    records = one_residue(a.seed) if a.one_residue else copies(a.source, a.seed)
    written = 0
    with open(a.out, 'wb') as f:
        chunk = []
        for r in records:
            if written >= target:
                break
            chunk.append(r)
            written += len(r)
            if len(chunk) >= 65536:
                f.write(b''.join(chunk))
                chunk = []
        f.write(b''.join(chunk))


if __name__ == '__main__':
    main()
