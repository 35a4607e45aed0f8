#pragma once
// Sequence files: FASTA and PIR readers, the query and database readers, the
// coding of residues as matrix codes, the two written layouts, and the loop
// that reads a whole flat database into memory.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "control/vyutil.hpp"
#include "data/records.hpp"

namespace korvex {

struct RunParams;

// Residues a record may hold at most, and the query's largest length field
// (the size of the scan engine's per-position tables).
inline constexpr int32_t MP_LEN = 16000;

// A record owning id, title and " " + residues + NUL, lengths set; residues
// as given (not coded).
SeqRecord make_seq_record(std::string_view id, std::string_view title, std::string_view residues);

// The next record of the stream, or none at the end of the data (or after a
// damaged record has been reported).
std::optional<SeqRecord> gseq_fasta(const RunParams& p, FILE* f);
std::optional<SeqRecord> gseq_pir(const RunParams& p, FILE* f);

// Opens QSEQ_FILE and returns its first record, letters not yet coded.
SeqRecord get_query_seq(RunParams& p);
// The next record of the already open DB_FILE stream, or none at its end.
std::optional<SeqRecord> get_db_seq(RunParams& p);

// Releases the record's members; the record itself stays with its holder.
void freeseqs(SeqRecord& s);

// In place over bytes 0..len-2: letters to codes, codes to letters.
char* seqtoi(char* seq, int32_t len, const PairscoreMatrix& m);
char* itoseq(char* seq, int32_t len, const PairscoreMatrix& m);
// dest[i] = letter of code src[i] for i = 0..len-2; dest[len-1] is not written.
char* itoseq2(char* dest, const char* src, int32_t len, const PairscoreMatrix& m);
inline void seqtoi(SeqRecord& s, const PairscoreMatrix& m) { seqtoi(s.seq, s.len, m); }

// The two text layouts, 70 residues a line. With `coded_with` the record holds
// codes of that matrix and is written as its letters; without, as it stands.
void write_pir_seq(FILE* f, const SeqRecord& s, const PairscoreMatrix* coded_with);
void write_fasta_seq(FILE* f, const SeqRecord& s, const PairscoreMatrix* coded_with);

// Reads every record of the open DB_FILE stream, as get_db_seq would one by
// one (MAX_NSEQ does not limit their number). A FASTA file is read whole into
// `text` and its records borrow their texts and residues from there (so
// `text` must outlive them, and they are never freeseqs'd): one block for the
// whole file and no memory of their own. PIR records are read one by one and
// own their members.
std::vector<SeqRecord> read_db_records(RunParams& p, FileBytes& text);
// Sum of the residues of the records (length field - 2 each).
int64_t total_residues(const std::vector<SeqRecord>& db);
// A flat database for the drivers: "Opening database" (VERBOSE), DB_FILE opened
// (a failure ends the run), "Loading database" (VERBOSE), every record read;
// the summary with nseq and totres is hung on p.BINFO, which holds the text
// the records borrow from.
std::vector<SeqRecord> load_flat_database(RunParams& p);
// A database without a single sequence is refused in every mode, naming its
// file: "Error:  No sequences in database file <name>\n", exit -1.
void refuse_empty_database(const FileRecord& file, size_t nseq);

}  // namespace korvex
