#!/usr/bin/env python3
"""Writes the seeded inputs of the translated-search benchmark from the
example protein database (nothing is downloaded):

- query_protein.fa: the first glutathione S-transferase of the database;
- query_dna.fa: that protein back-translated with seeded synonymous codons
  between seeded random untranslated ends, about 1100 bases (an mRNA);
- proteins.fa: N_PROT proteins of the database (every glutathione
  S-transferase, the rest a seeded sample), in database order;
- dna.fa: N_DNA records of about 3800 bases each: seeded random DNA holding
  back-translated coding pieces of sampled proteins (and, in a few records, of
  the transferases), some on the reverse strand.

The same seed gives the same files on every machine.

usage: gen_translated_data.py PROTEIN_DB OUT_DIR [--seed S] [--proteins N] [--dna N]
"""
import argparse
import os
import random

BASES = 'ACGT'
CODE = {}
_aa = 'FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG'
for i, a in enumerate(_aa):
    CODE.setdefault(a, []).append('TCAG'[i // 16] + 'TCAG'[i // 4 % 4] + 'TCAG'[i % 4])
CODE['X'] = CODE['A']
COMPLEMENT = str.maketrans('ACGT', 'TGCA')


def read_fasta(path):
    records, head, seq = [], None, []
    with open(path) as f:
        for line in f:
            line = line.rstrip('\n')
            if line.startswith('>'):
                if head is not None:
                    records.append((head, ''.join(seq)))
                head, seq = line[1:], []
            else:
                seq.append(line.strip())
    if head is not None:
        records.append((head, ''.join(seq)))
    return records


def write_fasta(f, head, seq):
    f.write(f'>{head}\n')
    for i in range(0, len(seq), 60):
        f.write(seq[i:i + 60] + '\n')


def back_translate(rng, protein):
    return ''.join(rng.choice(CODE.get(a, CODE['X'])) for a in protein)


def random_dna(rng, n):
    return ''.join(rng.choices(BASES, k=n))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('protein_db')
    ap.add_argument('out_dir')
    ap.add_argument('--seed', type=int, default=18)
    ap.add_argument('--proteins', type=int, default=2494)
    ap.add_argument('--dna', type=int, default=829)
    a = ap.parse_args()
    rng = random.Random(a.seed)
    db = read_fasta(a.protein_db)
    gst = [i for i, (h, _) in enumerate(db) if 'Glutathione S-transferase' in h]
    qhead, qseq = db[gst[0]]
    os.makedirs(a.out_dir, exist_ok=True)
    with open(os.path.join(a.out_dir, 'query_protein.fa'), 'w') as f:
        write_fasta(f, qhead, qseq)
    mrna = random_dna(rng, 230) + 'ATG' + back_translate(rng, qseq[1:]) + 'TAA' + random_dna(rng, 230)
    with open(os.path.join(a.out_dir, 'query_dna.fa'), 'w') as f:
        write_fasta(f, 'GST_MRNA seeded back-translation of ' + qhead.split()[0], mrna)

    others = [i for i in range(len(db)) if i not in set(gst)]
    chosen = sorted(set(gst[1:]) | set(rng.sample(others, a.proteins - len(gst) + 1)))
    with open(os.path.join(a.out_dir, 'proteins.fa'), 'w') as f:
        for i in chosen:
            write_fasta(f, *db[i])

    with open(os.path.join(a.out_dir, 'dna.fa'), 'w') as f:
        for r in range(a.dna):
            pieces = []
            while sum(map(len, pieces)) < 3800:
                pieces.append(random_dna(rng, rng.randint(100, 1500)))
                i = rng.choice(gst[1:]) if rng.random() < 0.01 else rng.choice(others)
                s = db[i][1]
                start = rng.randrange(max(1, len(s) - 300))
                coding = back_translate(rng, s[start:start + rng.randint(60, 300)])
                if rng.random() < 0.5:
                    coding = coding[::-1].translate(COMPLEMENT)
                pieces.append(coding)
            write_fasta(f, f'DNA{r + 1} seeded record', ''.join(pieces)[:rng.randint(3000, 4600)])


if __name__ == '__main__':
    main()
