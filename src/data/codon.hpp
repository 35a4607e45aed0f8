#pragma once
// The codon table and the translation of DNA in all three frames at once.
//
// A translated record holds at position i (1..len-4) the amino-acid letter of
// the codon of bases i, i+1, i+2, so position i belongs to reading frame
// (i-1) mod 3: a step of three positions is the next codon of the same frame,
// a step of one position is a one-base frameshift. The last two positions keep
// their bases, and the length field is unchanged.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/records.hpp"

namespace korvex {

struct RunParams;

// One line of the codon table, as written in the file.
struct CodonEntry {
    std::string codon;  // at most 3 characters
    char aa = 0;        // the amino-acid letter
};

// The DNA letters of one record as they were before translation: blank at 0,
// bases at 1..len-2, terminator at len-1 (the reverse complement when that was
// asked for). Kept by the driver for the codon lines of the alignments.
using dnabuf = std::vector<char>;

inline constexpr int kCodonCount = 64;

// Reads CODON_FILE (renamed GENERAL_DIR + "/" + name; call once per run) and
// returns its 64 entries, which must be in ascending byte-wise codon order.
// The file is left open in the record. Any fault ends the run with status -1.
std::vector<CodonEntry> getcodon(RunParams& p);

// The letter of codon in the first n entries (as an unsigned byte), or -1.
int findcodon(const std::vector<CodonEntry>& table, int n, std::string_view codon);

// One of A, C, G, T for a base or an IUPAC ambiguity code; anything else ends
// the run.
char loose_ambiguity(char base);

// A new buffer of len bytes with the reverse complement of seq[1..len-2];
// ambiguity codes of seq are first resolved in place.
dnabuf dna_complement(char* seq, int32_t len);

// Translates the bases seq[1..len-2] in place, no complement. A codon the
// table lacks even after resolving ambiguity codes ends the run with the
// error line `failure`.
void translate_frames(char* seq, int32_t len, const std::vector<CodonEntry>& table,
                      const char* failure);

// Translates seq in place (after replacing it by its reverse complement when
// complement is not 0) and returns the copy of its DNA, reusing previous.
dnabuf setup_dnaseq(dnabuf previous, SeqRecord& seq, const std::vector<CodonEntry>& table,
                    int complement);

}  // namespace korvex
