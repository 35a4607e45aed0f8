#pragma once
// Score-only kernels of the translated-DNA searches: a protein against DNA
// translated in its three reading frames at once, with one-base frameshifts.
//
// A translated sequence is interleaved: position p holds the amino acid of
// the codon that begins at base p, so a step of three positions is the next
// codon of the same frame and a step of one position is a frameshift.
// Each kernel returns the best local score (times PRECISION), or -1 when
// there is no cell to score. The query codes are not read: the query enters
// through the lookup table only. Lengths are stored length fields
// (residues + 2) unless said otherwise.
#include <cstdint>

#include "data/lookup.hpp"

namespace korvex {

struct SeqRecord;

// Rows: translated database positions 1..dblen-2, where `dblen` is the
// length argument the caller chooses (the stored length to score the last two
// positions too, the stored length - 2 to stop at the last full codon).
// Columns: protein query positions. Diagonal and up from three rows back,
// frameshift from one row back at cost `fs_pen`; gap steps cost `ext_pen`
// or `open_pen` by the flags of the cell they leave.
int32_t nswli(const char* query, int32_t qlen, const char* db, int32_t dblen,
              const LookupTable& lookup, int32_t ext_pen, int32_t open_pen, int32_t fs_pen);

// Rows: protein database positions. Columns: translated query positions (the
// lookup table is built from the translated query). Diagonal and left from
// three columns back, frameshift from one column back at cost `fs_pen`; gap
// steps cost `ext_pen` or `open_pen` by the flags of the cell they leave.
int32_t npswli2(const char* query, int32_t qlen, const char* db, int32_t dblen,
                const LookupTable& lookup, int32_t ext_pen, int32_t open_pen, int32_t fs_pen);

// The geometry of npswli2 with linear gaps: every gap step costs `gap_pen`.
int32_t npswl(const char* query, int32_t qlen, const char* db, int32_t dblen,
              const LookupTable& lookup, int32_t gap_pen, int32_t fs_pen);

enum class TranslatedKernel { Nswli, Npswl, Npswli2 };

// The penalties a translated kernel reads: npswl reads `ext` as its gap
// penalty and no `open`.
struct TranslatedPens {
    int32_t ext = 0, open = 0, shift = 0;
};

// `kernel` on one database sequence, its length argument the stored length.
int32_t translated_score(TranslatedKernel kernel, const char* query, int32_t qlen,
                         const SeqRecord& db, const LookupTable& lookup, const TranslatedPens& pen);

}  // namespace korvex
