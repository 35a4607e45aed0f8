"""Seeded random proteins for test fixtures and benchmarks.

Residues follow the Robinson & Robinson background frequencies; relatives of a
sequence carry substitutions, deletions and short insertions; decoy lengths
are log-uniform. The same seed gives the same files on every machine, so the
steps and the order in which they draw from the generator must not change:
committed fixtures were made with them.
"""
import math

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
    """A relative of seq: each residue kept with probability identity, else
    mostly substituted, sometimes deleted or followed by 1-3 inserted ones."""
    out = []
    for a in seq:
        r = rng.random()
        if r < identity:
            out.append(a)
        elif r < identity + (1 - identity) * 0.9:
            out.append(random_seq(rng, 1))
        elif rng.random() < 0.5:
            continue  # deletion
        else:
            out.append(a + random_seq(rng, rng.randint(1, 3)))  # insertion
    return ''.join(out)


def write_fasta(f, ident, title, seq):
    f.write(f'>{ident} {title}\n')
    for i in range(0, len(seq), 60):
        f.write(seq[i:i + 60] + '\n')


def write_planted_db(path, rng, decoys, members, member, min_len, max_len, length):
    """Writes decoys + members records: `members` records from member(rng, m)
    (ident, title, seq) at seeded places, m = 0, 1, ... in file order, and
    random decoys RND<position> of length(exp(uniform(ln min_len, ln max_len)))
    residues elsewhere."""
    total = decoys + members
    slots = sorted(rng.sample(range(total), members))
    lo, hi = math.log(min_len), math.log(max_len)
    m = 0
    with open(path, 'w') as f:
        for i in range(total):
            if m < members and i == slots[m]:
                write_fasta(f, *member(rng, m))
                m += 1
            else:
                n = length(math.exp(rng.uniform(lo, hi)))
                write_fasta(f, f'RND{i + 1:05d}', f'random decoy {n} residues', random_seq(rng, n))
