#!/usr/bin/env python3
"""Decoy inputs for measuring how honest the z-score E-values are.

Writes into OUTDIR:
  decoy_protein.fasta  NPROT proteins of examples/protein_db.fasta, each with
                       its residues shuffled (real lengths and composition,
                       no homology left)
  decoy_dna.fasta      NDNA DNA records: windows of examples/dna_small.fasta
                       (human genomic DNA), lengths log-uniform from 300 to
                       3000 bases, each window's bases shuffled
  qprot_NN.fasta       NQUERY real proteins of the database (80 to 600 residues)
  qdna_NN.fasta        the same proteins back-translated (seeded codon choice)
  qreal_NN.fasta       real DNA as users search with it: half real entries
                       (mRNAs with their untranslated ends, genes, EMBL and
                       GenBank entries; a window of 400 to 3000 bases of a
                       longer one) from the files named in REAL_DNA, half
                       unshuffled windows of examples/dna_small.fasta;
                       written only when REAL_DNA names readable files
  planted_protein.fasta  decoy_protein plus one real adenylate kinase
  planted_dna.fasta      decoy_dna plus that kinase back-translated
  homolog_prot.fasta / homolog_dna.fasta  the query of the planted runs
                       (examples/query_adk.fasta, as protein and back-translated)
  homolog_real.fasta   the back-translated query between flanks of genomic
                       DNA, as an mRNA with untranslated ends
The planted kinase is 43% identical to the query over 199 residues.

usage: gen_decoys.py SRCDIR OUTDIR [NPROT NDNA NQUERY SEED]
env: REAL_DNA  colon-separated FASTA, EMBL or GenBank files of real DNA
Every hit of a query against a decoy database is a chance hit, so summed over
the queries the number of hits at E <= x should be about NQUERY * x.
"""
import math
import os
import random
import sys

PLANTED_ID = "tr|A0A0K2MK99|A0A0K2MK99_CLOPA"

CODONS = {
    "A": ["GCT", "GCC", "GCA", "GCG"], "R": ["CGT", "CGC", "AGA", "AGG"],
    "N": ["AAT", "AAC"], "D": ["GAT", "GAC"], "C": ["TGT", "TGC"],
    "Q": ["CAA", "CAG"], "E": ["GAA", "GAG"], "G": ["GGT", "GGC", "GGA", "GGG"],
    "H": ["CAT", "CAC"], "I": ["ATT", "ATC", "ATA"],
    "L": ["CTT", "CTC", "CTA", "CTG", "TTA", "TTG"], "K": ["AAA", "AAG"],
    "M": ["ATG"], "F": ["TTT", "TTC"], "P": ["CCT", "CCC", "CCA", "CCG"],
    "S": ["TCT", "TCC", "TCA", "TCG", "AGT", "AGC"], "T": ["ACT", "ACC", "ACA", "ACG"],
    "W": ["TGG"], "Y": ["TAT", "TAC"], "V": ["GTT", "GTC", "GTA", "GTG"],
}


def read_fasta(path):
    recs, head, seq = [], None, []
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith(">"):
                if head is not None:
                    recs.append((head, "".join(seq)))
                head, seq = line[1:], []
            elif line:
                seq.append(line.strip())
    if head is not None:
        recs.append((head, "".join(seq)))
    return recs


def read_any(path):
    """Records of a FASTA, EMBL or GenBank file, as (name, upper-case bases)."""
    recs, name, seq, inseq, fasta = [], None, [], False, False
    with open(path, errors="replace") as f:
        for line in f:
            if line.startswith(">"):
                if name is not None and seq:
                    recs.append((name, "".join(seq)))
                name, seq, fasta = line[1:].split()[0] if line[1:].split() else path, [], True
            elif fasta:
                seq.append(line.strip())
            elif line.startswith(("ID ", "LOCUS ")):
                name, seq, inseq = line.split()[1], [], False
            elif line.startswith(("SQ ", "ORIGIN")):
                inseq = True
            elif line.startswith("//"):
                if name is not None and seq:
                    recs.append((name, "".join(seq)))
                name, seq, inseq = None, [], False
            elif inseq:
                seq.append("".join(c for c in line if c.isalpha()))
    if fasta and name is not None and seq:
        recs.append((name, "".join(seq)))
    out = []
    for n, s in recs:
        s = s.upper().replace("U", "T")
        if len(s) >= 400 and set(s) <= set("ACGTN") and s.count("N") < len(s) // 20:
            out.append((n, s))
    return out


def window(rng, seq, lo=400, hi=3000):
    if len(seq) <= hi:
        return seq
    n = int(math.exp(rng.uniform(math.log(lo), math.log(hi))))
    start = rng.randrange(0, len(seq) - n + 1)
    return seq[start:start + n]


def write_fasta(f, name, title, seq):
    f.write(">%s %s\n" % (name, title))
    for i in range(0, len(seq), 60):
        f.write(seq[i:i + 60] + "\n")


def back_translate(rng, prot):
    return "".join(rng.choice(CODONS.get(a, ["NNN"])) for a in prot)


def main():
    src, out = sys.argv[1], sys.argv[2]
    nprot = int(sys.argv[3]) if len(sys.argv) > 3 else 5000
    ndna = int(sys.argv[4]) if len(sys.argv) > 4 else 5000
    nquery = int(sys.argv[5]) if len(sys.argv) > 5 else 20
    rng = random.Random(int(sys.argv[6]) if len(sys.argv) > 6 else 20261214)

    prots = [(h.split()[0], s) for h, s in read_fasta(src + "/examples/protein_db.fasta")]
    planted = next(s for n, s in prots if n == PLANTED_ID)
    usable = [(n, s) for n, s in prots if set(s) <= set(CODONS) and n != PLANTED_ID]

    decoys = rng.sample(usable, nprot)
    with open(out + "/decoy_protein.fasta", "w") as f:
        for i, (_, s) in enumerate(decoys):
            r = list(s)
            rng.shuffle(r)
            write_fasta(f, "dp%d" % i, "shuffled protein", "".join(r))

    genomic = "".join(s.upper() for _, s in read_fasta(src + "/examples/dna_small.fasta"))
    with open(out + "/decoy_dna.fasta", "w") as f:
        for i in range(ndna):
            n = int(math.exp(rng.uniform(math.log(300), math.log(3000))))
            n = min(n, len(genomic))
            start = rng.randrange(0, len(genomic) - n + 1)
            r = list(genomic[start:start + n])
            rng.shuffle(r)
            write_fasta(f, "dd%d" % i, "shuffled genomic DNA", "".join(r))

    picked = rng.sample([p for p in usable if 80 <= len(p[1]) <= 600], nquery)
    for k, (n, s) in enumerate(picked):
        with open(out + "/qprot_%02d.fasta" % k, "w") as f:
            write_fasta(f, "qp%02d" % k, n, s)
        with open(out + "/qdna_%02d.fasta" % k, "w") as f:
            write_fasta(f, "qd%02d" % k, n + " back-translated", back_translate(rng, s))

    real = []
    for path in filter(None, os.environ.get("REAL_DNA", "").split(":")):
        if os.path.isfile(path):
            real.extend(read_any(path))
    seen, entries = set(), []
    for n, s in real:
        if s not in seen:
            seen.add(s)
            entries.append((n, s))
    if entries:
        nreal = min(len(entries), nquery - nquery // 2)
        picks = [(n, window(rng, s)) for n, s in rng.sample(entries, nreal)]
        while len(picks) < nquery:
            picks.append(("dna_small", window(rng, genomic)))
        for k, (n, s) in enumerate(picks):
            with open(out + "/qreal_%02d.fasta" % k, "w") as f:
                write_fasta(f, "qr%02d" % k, n + " real DNA", s)

    with open(out + "/planted_protein.fasta", "w") as f, open(out + "/decoy_protein.fasta") as d:
        f.write(d.read())
        write_fasta(f, "PLANTED", PLANTED_ID + " adenylate kinase", planted)
    with open(out + "/planted_dna.fasta", "w") as f, open(out + "/decoy_dna.fasta") as d:
        f.write(d.read())
        write_fasta(f, "PLANTED", PLANTED_ID + " adenylate kinase back-translated",
                    back_translate(rng, planted))
    adk = read_fasta(src + "/examples/query_adk.fasta")[0][1]
    with open(out + "/homolog_prot.fasta", "w") as f:
        write_fasta(f, "adk", "query_adk", adk)
    with open(out + "/homolog_dna.fasta", "w") as f:
        write_fasta(f, "adkdna", "query_adk back-translated", back_translate(rng, adk))
    with open(out + "/homolog_real.fasta", "w") as f:
        write_fasta(f, "adkmrna", "query_adk back-translated between genomic flanks",
                    window(rng, genomic, 200, 201) + back_translate(rng, adk) +
                    window(rng, genomic, 400, 401))


if __name__ == "__main__":
    main()
