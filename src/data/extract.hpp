#pragma once
// Extraction of named sequences: the best hits of a scan written to
// EXTRACT_FILE (extract_seqs), and the parts of MODE 100 (ex1, in
// modes/extraction.cpp), which reads the identifiers of the first score list
// of a saved report and writes those database sequences. EXTRACT_SEQ_FORMAT 0 writes PIR,
// 1 FASTA; any other value leaves the file empty (with a warning).
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/codon.hpp"
#include "data/records.hpp"

namespace korvex {

struct RunParams;
class StagedFile;

// When EXTRACT_SEQ is above 0: opens EXTRACT_FILE (a failure ends the run),
// writes the min(EXTRACT_SEQ, n) best entries of `order` (database positions,
// best entry last) best first, and closes it. `db` holds the records coded
// with p.MATRIX; they are never changed. EXTRACT_SEQ of 0 or less: no file.
void extract_seqs(RunParams& p, std::span<const int32_t> order, std::span<const SeqRecord> db,
                  int n);

// The same, but the residues written for database position i are dna[i] (the
// letters a record held before translation, as setup_dnaseq copies them:
// blank, bases, terminator); `db` gives identifier and title. The letters go
// through p.MATRIX's alphabet like any coded record, so a letter outside it
// comes out as 'X', as MODE 100 writes the same database.
void extract_seqs(RunParams& p, std::span<const int32_t> order, std::span<const SeqRecord> db,
                  int n, std::span<const dnabuf> dna);

// One record (coded with p.MATRIX) in the PIR or the FASTA layout, 70 residues
// a line. The record is not changed.
void SavePirSeq(FILE* f, const SeqRecord& s, const RunParams& p);
void SaveFastaSeq(FILE* f, const SeqRecord& s, const RunParams& p);

// The record in the layout EXTRACT_SEQ_FORMAT names; any other format writes nothing.
void save_seq(FILE* f, const SeqRecord& s, const RunParams& p);
// Opens EXTRACT_FILE through `out` (renamed into place by its commit; a
// failure ends the run); an unknown layout leaves it empty, with a warning.
FILE* open_extract_file(RunParams& p, StagedFile& out);
// Text shown for an identifier read from a list: without its line end.
std::string shown(std::string_view text);

// The identifiers of the first score list of a saved report, in list order.
struct ScoreListIds {
    std::vector<std::string> ids;
    int bad_lines = 0;  // rows without the identifier token, reported and skipped
};
// Reads the stream up to the "# Start_Scores" line ("# FIT" before it means
// two statistics columns: the identifier is the 5th blank-separated token,
// else the 3rd), then up to EXTRACT_SEQ rows; a "# End_Scores" line lowers
// EXTRACT_SEQ to the rows read. A missing marker ends the run with status -1.
ScoreListIds ReadIdListFromScanFile(FILE* in, RunParams& p);

// Heap sort of the references 1..n (held at refs[0..n-1]) by identifier,
// ascending byte-wise; equal identifiers end in the order the heap sort gives.
// Fewer than two references are left as they are.
void shsort(int n, std::span<const SeqRecord*> refs);
// The record of refs[0..n-1] (sorted by shsort) with identifier id, or none.
const SeqRecord* findid(std::span<const SeqRecord* const> refs, int n, const std::string& id);

}  // namespace korvex
