#pragma once
// Translation helpers of the translated-kernel tests: the project's codon
// table, translation in all frames, random DNA and a back-translation.
#include <map>
#include <random>
#include <string>
#include <vector>

#include "control/run_params.hpp"
#include "data/codon.hpp"
#include "data/records.hpp"

namespace korvex::testing {

inline const std::vector<CodonEntry>& codon_table() {
    static const std::vector<CodonEntry> table = [] {
        RunParams p;
        p.GENERAL_DIR = KORVEX_SOURCE_DIR "/setup";
        return getcodon(p);
    }();
    return table;
}

// The letters of `dna` translated in all frames (blank, positions, no NUL).
inline std::string translated_letters(const std::string& dna) {
    SeqRecord r;
    r.set_residues(dna.data(), static_cast<int32_t>(dna.size()));
    setup_dnaseq({}, r, codon_table(), 0);
    return std::string(r.seq + 1, r.seq + r.len - 1);
}

inline std::string random_dna(std::mt19937& rng, int n) {
    static constexpr char bases[] = "ACGT";
    std::string s;
    for (int i = 0; i < n; ++i) s += bases[rng() % 4];
    return s;
}

// The first codon of the table for each amino acid.
inline std::string back_translate(const std::string& protein) {
    std::map<char, std::string> first;
    for (const auto& e : codon_table()) first.emplace(e.aa, e.codon);
    std::string dna;
    for (char a : protein) dna += first.at(a);
    return dna;
}

}  // namespace korvex::testing
