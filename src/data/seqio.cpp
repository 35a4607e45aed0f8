#include "data/seqio.hpp"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <string>

#include "control/fatal.hpp"
#include "control/run_params.hpp"
#include "control/vyutil.hpp"
#include "data/lines.hpp"
#include "data/message.hpp"

namespace korvex {

namespace {

constexpr int kLineWidth = 70;

// A reader error that no system call reported: the error line, the second
// line, and the reading ends as at the end of the file.
void report_reader_error(const char* text, const std::string& second) {
    errno = 0;
    VYerror(text);
    std::fputs(second.c_str(), std_err);
}

// Keeps a letter, upper-cased; refuses a residue beyond MAX_SEQ_LEN - 4.
void add_residue(const RunParams& p, std::string& residues, int c, const std::string& id) {
    if (static_cast<long long>(residues.size()) >= static_cast<long long>(p.MAX_SEQ_LEN) - 4)
        fatal_exit(-1, format_message("Sequence too long: %s (> %lld residues):  Increase MAX_SEQ_LEN\n", id.c_str(),
                                      static_cast<long long>(p.MAX_SEQ_LEN) - 3));
    residues.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c));  // toupper, "C" locale
}

// isalpha of the "C" locale (the program never changes the locale), without
// a library call per byte: reading is a visible part of a whole search.
bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Reads lines until one beginning with '>'; false at end of file.
bool find_header(FILE* f, std::string& line, bool& newline) {
    while (read_line(f, line, &newline))
        if (!line.empty() && line[0] == '>') return true;
    return false;
}

[[noreturn]] void refuse_zero_length(const SeqRecord& s, const char* what) {
    fatal_exit(-1, format_message("Error:  %s sequence appears to have zero length!\n"
                                  "Please check the %s sequence file format.\n"
                                  "ID:%s\nTITLE:%s\nSEQ:%s\n",
                                  what, what[0] == 'Q' ? "query" : "database", s.id.c_str(), s.title.c_str(), s.seq));
}

void write_residues(FILE* f, const SeqRecord& s, const PairscoreMatrix* coded_with) {
    for (int32_t i = 1; i <= s.len - 2; ++i) {
        auto c = static_cast<unsigned char>(s.seq[i]);
        char letter = s.seq[i];
        if (coded_with != nullptr)
            letter = c < coded_with->indx.size() ? coded_with->indx[c] : 'X';
        std::fputc(letter, f);
        if (i % kLineWidth == 0) std::fputc('\n', f);
    }
}

}  // namespace

SeqRecord make_seq_record(std::string id, std::string title, std::string_view residues) {
    SeqRecord s;
    s.id = std::move(id);
    s.idlen = static_cast<int32_t>(s.id.size());
    s.title = std::move(title);
    s.titlelen = static_cast<int32_t>(s.title.size());
    s.set_residues(residues.data(), static_cast<int32_t>(residues.size()));
    return s;
}

std::optional<SeqRecord> gseq_fasta(const RunParams& p, FILE* f) {
    std::string line;
    bool newline = false;
    if (!find_header(f, line, newline)) return std::nullopt;
    // The identifier runs to the first blank (a tab does not end it); the
    // title is the rest of the line.
    size_t start = line.find_first_not_of(' ', 1);
    if (start == std::string::npos) {
        if (!newline) {
            report_reader_error("Something strange with sequence identifier in fasta file",
                                format_message("Line:%s\n", line.c_str()));
            return std::nullopt;
        }
        start = line.size();
    }
    size_t blank = line.find(' ', start);
    std::string id = line.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
    std::string title = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    if (title.empty()) {
        title.assign(1, '-');  // (assign: silences a false -Wrestrict of g++ 12)
        if (p.VERBOSE > 10) std::fprintf(std_err, "Title missing in FASTA file - Inserting dummy: %s\n", line.c_str());
    }
    std::string residues;
    int c;
    while ((c = getc_unlocked(f)) != EOF) {
        if (c == '>') {  // the next record starts here, even inside a line
            std::ungetc(c, f);
            break;
        }
        if (is_letter(c)) add_residue(p, residues, c, id);
    }
    return make_seq_record(std::move(id), std::move(title), residues);
}

std::optional<SeqRecord> gseq_pir(const RunParams& p, FILE* f) {
    std::string line;
    bool newline = false;
    if (!find_header(f, line, newline)) return std::nullopt;
    size_t start = std::min(line.find_first_not_of(' ', 1), line.size());
    size_t blank = line.find(' ', start);
    std::string id = line.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
    std::string title;
    if (!read_line(f, title)) {
        report_reader_error("End of file found before title line", format_message("IDENT:%s\n", id.c_str()));
        return std::nullopt;
    }
    std::string residues;
    bool line_start = true;
    int c;
    while ((c = getc_unlocked(f)) != '*') {
        if (c == EOF) {
            report_reader_error("End of file found before sequence terminating star",
                                format_message("IDENT:%s\n", id.c_str()));
            return std::nullopt;
        }
        // A header before the star: the star is missing, and reading on would
        // swallow the next record.
        if (c == '>' && line_start) {
            std::ungetc(c, f);
            report_reader_error("Missing sequence terminating star", format_message("IDENT:%s\n", id.c_str()));
            return std::nullopt;
        }
        line_start = c == '\n';
        if (is_letter(c)) add_residue(p, residues, c, id);
    }
    return make_seq_record(std::move(id), std::move(title), residues);
}

SeqRecord get_query_seq(RunParams& p) {
    if (p.VERBOSE != 0) std::fputs("Getting query sequence and converting to integer\n", std_err);
    VYfileopen(p.QSEQ_FILE, "r", 1);
    std::optional<SeqRecord> s;
    if (p.QSEQ_FORMAT == 1)
        s = gseq_fasta(p, p.QSEQ_FILE.get());
    else if (p.QSEQ_FORMAT == 0)
        s = gseq_pir(p, p.QSEQ_FILE.get());
    else
        fatal_exit(-1, format_message("Format:%d is not supported\n", p.QSEQ_FORMAT));
    check_read_error(p.QSEQ_FILE);
    if (!s) fatal_exit(-1, "No Query\n");
    if (s->len > MP_LEN)
        fatal_exit(-1, format_message("Error:  Sequence length (%d) is > MP_LEN (%d)\n"
                                      "You must recompile KORVEX with MP_LEN set > %d\n"
                                      "Alternatively, use KORVEX compiled for a single processor\n"
                                      "i.e. with MP_LEN undefined in the makefile\n",
                                      s->len, MP_LEN, s->len));
    if (s->len == 2) refuse_zero_length(*s, "Query");
    return std::move(*s);
}

std::optional<SeqRecord> get_db_seq(RunParams& p) {
    FILE* f = p.DB_FILE.get();
    std::optional<SeqRecord> s;
    if (p.DB_FORMAT == 1)
        s = f != nullptr ? gseq_fasta(p, f) : std::nullopt;
    else if (p.DB_FORMAT == 0)
        s = f != nullptr ? gseq_pir(p, f) : std::nullopt;
    else
        fatal_exit(-1, format_message("Format:%d is not supported\n", p.DB_FORMAT));
    if (s && s->len == 2) refuse_zero_length(*s, "Database");
    return s;
}

void freeseqs(SeqRecord& s) {
    if (s.seq == nullptr) {
        errno = 0;
        error("Attempt to free NULL pointer", 1);
    }
    s.id.clear();
    s.idlen = 0;
    s.title.clear();
    s.titlelen = 0;
    s.storage = std::vector<char>();
    s.seq = nullptr;
    s.len = 0;
}

char* seqtoi(char* seq, int32_t len, const PairscoreMatrix& m) {
    // Bytes outside the 7-bit range have no entry of their own: they code as X.
    size_t xpos = m.indx.find('X');
    auto xcode = static_cast<uint8_t>(xpos == std::string::npos ? 0 : xpos);
    for (int32_t i = 0; i <= len - 2; ++i) {
        auto c = static_cast<unsigned char>(seq[i]);
        seq[i] = static_cast<char>(c < 128 ? m.xlat[c] : xcode);
    }
    return seq;
}

char* itoseq(char* seq, int32_t len, const PairscoreMatrix& m) { return itoseq2(seq, seq, len, m); }

char* itoseq2(char* dest, const char* src, int32_t len, const PairscoreMatrix& m) {
    for (int32_t i = 0; i <= len - 2; ++i) {
        auto c = static_cast<unsigned char>(src[i]);
        dest[i] = c < m.indx.size() ? m.indx[c] : 'X';
    }
    return dest;
}

void write_pir_seq(FILE* f, const SeqRecord& s, const PairscoreMatrix* coded_with) {
    std::fprintf(f, ">%s\n%s\n", s.id.c_str(), s.title.c_str());
    write_residues(f, s, coded_with);
    std::fputs("*\n", f);
}

void write_fasta_seq(FILE* f, const SeqRecord& s, const PairscoreMatrix* coded_with) {
    std::fprintf(f, ">%s %s\n", s.id.c_str(), s.title.c_str());
    write_residues(f, s, coded_with);
    std::fputc('\n', f);
}

std::vector<SeqRecord> read_db_records(RunParams& p) {
    std::vector<SeqRecord> db;
    db.reserve(static_cast<size_t>(std::clamp(p.MAX_NSEQ, 1, 1 << 16)));
    while (std::optional<SeqRecord> s = get_db_seq(p)) db.push_back(std::move(*s));
    return db;
}

int64_t total_residues(const std::vector<SeqRecord>& db) {
    int64_t total = 0;
    for (const SeqRecord& s : db) total += s.len - 2;
    return total;
}

void refuse_empty_database(const FileRecord& file, size_t nseq) {
    if (nseq == 0) fatal_exit(-1, format_message("Error:  No sequences in database file %s\n", file.name.c_str()));
}

std::vector<SeqRecord> load_flat_database(RunParams& p) {
    if (p.VERBOSE != 0) std::fputs("Opening database\n", std_err);
    VYfileopen(p.DB_FILE, "r", 1);
    if (p.VERBOSE != 0) std::fputs("Loading database\n", std_err);
    std::vector<SeqRecord> db = read_db_records(p);
    check_read_error(p.DB_FILE);
    refuse_empty_database(p.DB_FILE, db.size());
    int64_t totres = total_residues(db);
    // The summary holds 32-bit counts.
    if (totres > std::numeric_limits<int32_t>::max() || db.size() > std::numeric_limits<int32_t>::max())
        fatal_exit(-1, format_message("Database too large: %lld residues in %zu sequences (at most 2147483647)\n",
                                      static_cast<long long>(totres), db.size()));
    auto binfo = std::make_shared<DatabaseInfo>();
    binfo->nseq = static_cast<int32_t>(db.size());
    binfo->totres = static_cast<int32_t>(totres);
    p.BINFO = binfo;
    return db;
}

}  // namespace korvex
