#include "data/seqio.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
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

// isalpha of the "C" locale (the program never changes the locale), without
// a library call per byte: reading is a visible part of a whole search.
constexpr bool is_letter(unsigned char c) {
    return static_cast<unsigned char>((c | 0x20) - 'a') < 26;
}

// Copies the letters of `text`, upper-cased, to `out` (room for text.size()
// bytes) and returns their count. Eight bytes at a time while all eight are
// upper-case letters (the body of a usual sequence line), byte by byte
// around line ends and anything else.
size_t copy_letters(std::string_view text, char* out) {
    constexpr uint64_t ones = 0x0101010101010101;
    constexpr uint64_t high = 0x80 * ones;
    size_t k = 0;
    size_t i = 0;
    auto one = [&](unsigned char c) {
        out[k] =
            static_cast<char>(c & 0xDF);  // upper case of a letter; a non-letter is overwritten
        k += is_letter(c) ? 1 : 0;
    };
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, text.data() + i, 8);
        // Per byte: the top bit of w + 0x3F is set from 'A' up, that of
        // w + 0x25 from '[' up. A byte from 0x80 up fails the second test, or
        // both when its sum carries (into a lane that then no longer matters).
        if (((w + 0x3F * ones) & ~(w + 0x25 * ones) & high) == high) {
            std::memcpy(out + k, &w, 8);
            k += 8;
        } else {
            for (size_t j = i; j < i + 8; ++j) one(static_cast<unsigned char>(text[j]));
        }
    }
    for (; i < text.size(); ++i) one(static_cast<unsigned char>(text[i]));
    return k;
}

// The record of id, title and the letters of `text`, upper-cased; every other
// byte (digits, blanks, '*', '-', '.', line ends) is skipped. More than
// MAX_SEQ_LEN - 4 letters is refused.
SeqRecord residue_record(const RunParams& p, std::string_view id, std::string_view title,
                         std::string_view text) {
    thread_local std::vector<char> letters;
    if (letters.size() < text.size()) letters.resize(text.size());
    const size_t n = copy_letters(text, letters.data());
    if (n > 0 && static_cast<long long>(n) > static_cast<long long>(p.MAX_SEQ_LEN) - 4)
        fatal_exit(
            -1, format_message("Sequence too long: %s (> %lld residues):  Increase MAX_SEQ_LEN\n",
                               std::string(id).c_str(), static_cast<long long>(p.MAX_SEQ_LEN) - 3));
    SeqRecord s;
    s.id = id;
    s.idlen = static_cast<int32_t>(s.id.size());
    s.title = title;
    s.titlelen = static_cast<int32_t>(s.title.size());
    s.set_residues(letters.data(), static_cast<int32_t>(n));
    return s;
}

// Puts `text`, just read, back on the stream. stdio guarantees one byte of
// push-back; the C library of this platform takes any number.
void put_back(FILE* f, std::string_view text) {
    for (size_t i = text.size(); i-- > 0;)
        if (std::ungetc(static_cast<unsigned char>(text[i]), f) == EOF)
            fatal_exit(-1, "Cannot put a header line back on the sequence file stream\n");
}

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
                                  what, what[0] == 'Q' ? "query" : "database", s.id.c_str(),
                                  s.title.c_str(), s.seq));
}

void write_residues(FILE* f, const SeqRecord& s, const PairscoreMatrix* coded_with) {
    for (int32_t i = 1; i <= s.len - 2; ++i) {
        auto c = static_cast<unsigned char>(s.seq[i]);
        char letter = s.seq[i];
        if (coded_with != nullptr) letter = c < coded_with->indx.size() ? coded_with->indx[c] : 'X';
        std::fputc(letter, f);
        if (i % kLineWidth == 0) std::fputc('\n', f);
    }
}

}  // namespace

SeqRecord make_seq_record(std::string_view id, std::string_view title, std::string_view residues) {
    SeqRecord s;
    s.id = id;
    s.idlen = static_cast<int32_t>(s.id.size());
    s.title = title;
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
    const std::string_view header = line;
    std::string_view id =
        header.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
    std::string_view title =
        blank == std::string::npos ? std::string_view() : header.substr(blank + 1);
    if (title.empty()) {
        title = "-";
        if (p.VERBOSE > 10)
            std::fprintf(std_err, "Title missing in FASTA file - Inserting dummy: %s\n",
                         line.c_str());
    }
    // The residues run to the end of the file or to a '>' anywhere, even
    // inside a line: the next record starts there.
    std::string_view body = read_through(f, '>');
    if (!body.empty() && body.back() == '>') {
        std::ungetc('>', f);
        body.remove_suffix(1);
    }
    return residue_record(p, id, title, body);
}

namespace {

// The next PIR record, or none. A record whose star is missing before the
// next header is reported and ends there; `cut` then tells the caller that
// more records may follow.
std::optional<SeqRecord> pir_record(const RunParams& p, FILE* f, bool& cut) {
    cut = false;
    std::string line;
    bool newline = false;
    if (!find_header(f, line, newline)) return std::nullopt;
    size_t start = std::min(line.find_first_not_of(' ', 1), line.size());
    size_t blank = line.find(' ', start);
    std::string id =
        line.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
    std::string title;
    if (!read_line(f, title)) {
        report_reader_error("End of file found before title line",
                            format_message("IDENT:%s\n", id.c_str()));
        return std::nullopt;
    }
    // The residues run to the first star; a header line before it means the
    // star is missing, and reading on would swallow the next record.
    std::string text;
    for (;;) {
        int c = getc_unlocked(f);
        if (c == EOF) {
            report_reader_error("End of file found before sequence terminating star",
                                format_message("IDENT:%s\n", id.c_str()));
            return std::nullopt;
        }
        std::ungetc(c, f);
        if (c == '>') {
            report_reader_error("Missing sequence terminating star",
                                format_message("IDENT:%s\n", id.c_str()));
            cut = true;
            return std::nullopt;
        }
        std::string_view piece = read_through(f, '\n');
        size_t star = piece.find('*');
        text.append(piece.substr(0, star));
        if (star == std::string_view::npos) continue;
        // The rest of the star's line is left for the next record search,
        // where it matters only when it is a header.
        std::string_view rest = piece.substr(star + 1);
        if (!rest.empty() && rest[0] == '>') put_back(f, rest);
        break;
    }
    return residue_record(p, id, title, text);
}

}  // namespace

std::optional<SeqRecord> gseq_pir(const RunParams& p, FILE* f) {
    bool cut = false;
    return pir_record(p, f, cut);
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
    if (p.DB_FORMAT != 0 && p.DB_FORMAT != 1)
        fatal_exit(-1, format_message("Format:%d is not supported\n", p.DB_FORMAT));
    FILE* f = p.DB_FILE.get();
    if (f == nullptr) return std::nullopt;
    std::optional<SeqRecord> s;
    if (p.DB_FORMAT == 1) {
        s = gseq_fasta(p, f);
    } else {
        // A record without its star is dropped after its message, and the
        // database goes on at the next header.
        bool cut = true;
        while (!s && cut) s = pir_record(p, f, cut);
    }
    if (s && s->len == 2) refuse_zero_length(*s, "Database");
    return s;
}

void freeseqs(SeqRecord& s) {
    if (s.seq == nullptr) {
        errno = 0;
        error("Attempt to free NULL pointer", 1);
    }
    s = SeqRecord();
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

namespace {

// Reads the rest of stream `f` into `text`, with two spare bytes after it,
// and returns the number of bytes read. A regular file is read in one call
// into a buffer of its size; anything else (a pipe) into a buffer that
// doubles as it fills. A read error is left on the stream for its caller.
size_t read_whole(FILE* f, FileBytes& text) {
    constexpr size_t kSpare = 2;
    struct stat st {};
    size_t expect = size_t{1} << 20;
    const long at = std::ftell(f);
    if (::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode) && at >= 0 && st.st_size >= at)
        expect = static_cast<size_t>(st.st_size - at);
    text.allocate(expect + kSpare);
    size_t have = 0;
    for (;;) {
        const size_t room = text.size() - kSpare - have;
        const size_t got = std::fread(text.data() + have, 1, room, f);
        have += got;
        if (got < room) break;
        // Full: the file may have grown since it was measured.
        const int c = std::fgetc(f);
        if (c == EOF) break;
        FileBytes more;
        more.allocate(2 * text.size());
        std::memcpy(more.data(), text.data(), have);
        more[have++] = static_cast<char>(c);
        text = std::move(more);
    }
    return have;
}

// The FASTA records of a file read whole, found in the same way as
// gseq_fasta finds them in a stream: the first header is the first line
// beginning with '>'; a record's residues run to the next '>' anywhere, where
// the next header begins.
class FastaPieces {
public:
    struct Piece {
        size_t header;          // position of the '>'
        std::string_view line;  // the header line without its line end
        bool newline;           // whether the line ended before the end of the file
        std::string_view body;  // up to the next '>' or the end of the file
    };

    FastaPieces(const char* text, size_t size) : text_(text), size_(size) {
        while (at_ < size_ && text_[at_] != '>') {
            const void* nl = std::memchr(text_ + at_, '\n', size_ - at_);
            at_ = nl == nullptr ? size_
                                : static_cast<size_t>(static_cast<const char*>(nl) - text_) + 1;
        }
    }

    // The next record; the bytes of its header position are not read again,
    // so a caller may write over the '>' of the next record once it has it.
    std::optional<Piece> next() {
        if (at_ >= size_) return std::nullopt;
        Piece r{};
        r.header = at_;
        const char* from = text_ + at_ + 1;
        const size_t left = size_ - at_ - 1;
        const void* nl = std::memchr(from, '\n', left);
        size_t body = size_;
        if (nl != nullptr) {
            const auto end = static_cast<size_t>(static_cast<const char*>(nl) - from);
            r.line = std::string_view(from, end);
            r.newline = true;
            if (!r.line.empty() && r.line.back() == '\r') r.line.remove_suffix(1);
            body = at_ + 1 + end + 1;
        } else {
            r.line = std::string_view(from, left);
        }
        const void* gt = body < size_ ? std::memchr(text_ + body, '>', size_ - body) : nullptr;
        at_ = gt == nullptr ? size_ : static_cast<size_t>(static_cast<const char*>(gt) - text_);
        r.body = std::string_view(text_ + body, at_ - body);
        return r;
    }

private:
    const char* text_;
    size_t size_;
    size_t at_ = 0;
};

// The text of a title that is missing: the records share it.
constexpr std::string_view kNoTitle = "-";

// The FASTA database of `text` (size bytes read whole, two spare bytes
// after them), its records made in place: each record's identifier, title
// and " " + residues + NUL are moved down to the first byte no earlier
// record holds, and the records borrow them. A record's header gives room
// for the terminators of its texts (the '>', the blank after the identifier,
// the line end), its line ends for the blank before its residues and their
// terminator, so the texts written never pass the bytes still to be read. The
// checks and messages are those of gseq_fasta and get_db_seq, in file order.
std::vector<SeqRecord> fasta_records_in_place(const RunParams& p, char* text, size_t size) {
    size_t count = 0;
    for (FastaPieces pieces(text, size); pieces.next();) ++count;
    std::vector<SeqRecord> db;
    db.reserve(count);
    FastaPieces pieces(text, size);
    char* free = text;  // the first byte no record holds; never past a record's '>' + 1
    while (std::optional<FastaPieces::Piece> r = pieces.next()) {
        // The identifier runs to the first blank (a tab does not end it); the
        // title is the rest of the line.
        const std::string_view line = r->line;
        size_t start = line.find_first_not_of(' ');
        if (start == std::string_view::npos) {
            if (!r->newline) {
                report_reader_error("Something strange with sequence identifier in fasta file",
                                    format_message("Line:>%s\n", std::string(line).c_str()));
                break;
            }
            start = line.size();
        }
        const size_t blank = line.find(' ', start);
        const std::string_view id =
            line.substr(start, blank == std::string_view::npos ? blank : blank - start);
        std::string_view title =
            blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
        if (title.empty() && p.VERBOSE > 10)
            std::fprintf(std_err, "Title missing in FASTA file - Inserting dummy: >%s\n",
                         std::string(line).c_str());
        char* out = free;
        SeqRecord& s = db.emplace_back();
        std::memmove(out, id.data(), id.size());
        out[id.size()] = '\0';
        s.id = SeqText::borrow(std::string_view(out, id.size()));
        s.idlen = static_cast<int32_t>(id.size());
        out += id.size() + 1;
        if (title.empty()) {
            s.title = SeqText::borrow(kNoTitle);
        } else {
            std::memmove(out, title.data(), title.size());
            out[title.size()] = '\0';
            s.title = SeqText::borrow(std::string_view(out, title.size()));
            out += title.size() + 1;
        }
        s.titlelen = static_cast<int32_t>(s.title.size());
        // The residues go in place when the blank before them falls short of
        // them; only a record whose header and residues leave no spare byte
        // (no blank before the identifier, a '>' in a line before it and
        // none after its residues) owns them instead.
        const bool in_place = out < r->body.data();
        thread_local std::vector<char> letters;
        if (!in_place && letters.size() < r->body.size()) letters.resize(r->body.size());
        const size_t n = copy_letters(r->body, in_place ? out + 1 : letters.data());
        if (n > 0 && static_cast<long long>(n) > static_cast<long long>(p.MAX_SEQ_LEN) - 4)
            fatal_exit(-1, format_message(
                               "Sequence too long: %s (> %lld residues):  Increase MAX_SEQ_LEN\n",
                               s.id.c_str(), static_cast<long long>(p.MAX_SEQ_LEN) - 3));
        if (in_place) {
            out[0] = ' ';
            out[n + 1] = '\0';
            s.borrow(out, static_cast<int32_t>(n + 2));
            out += n + 2;
        } else {
            s.set_residues(letters.data(), static_cast<int32_t>(n));
        }
        free = out;
        if (n == 0) refuse_zero_length(s, "Database");
    }
    return db;
}

}  // namespace

std::vector<SeqRecord> read_db_records(RunParams& p, FileBytes& text) {
    if (p.DB_FORMAT == 1 && p.DB_FILE.get() != nullptr) {
        const size_t size = read_whole(p.DB_FILE.get(), text);
        return fasta_records_in_place(p, text.data(), size);
    }
    std::vector<SeqRecord> db;
    while (std::optional<SeqRecord> s = get_db_seq(p)) db.push_back(std::move(*s));
    return db;
}

int64_t total_residues(const std::vector<SeqRecord>& db) {
    int64_t total = 0;
    for (const SeqRecord& s : db) total += s.len - 2;
    return total;
}

void refuse_empty_database(const FileRecord& file, size_t nseq) {
    if (nseq == 0)
        fatal_exit(-1,
                   format_message("Error:  No sequences in database file %s\n", file.name.c_str()));
}

std::vector<SeqRecord> load_flat_database(RunParams& p) {
    if (p.VERBOSE != 0) std::fputs("Opening database\n", std_err);
    VYfileopen(p.DB_FILE, "r", 1);
    if (p.VERBOSE != 0) std::fputs("Loading database\n", std_err);
    auto binfo = std::make_shared<DatabaseInfo>();
    std::vector<SeqRecord> db = read_db_records(p, binfo->buffer);
    check_read_error(p.DB_FILE);
    refuse_empty_database(p.DB_FILE, db.size());
    int64_t totres = total_residues(db);
    // The summary holds 32-bit counts.
    if (totres > std::numeric_limits<int32_t>::max() ||
        db.size() > std::numeric_limits<int32_t>::max())
        fatal_exit(-1,
                   format_message(
                       "Database too large: %lld residues in %zu sequences (at most 2147483647)\n",
                       static_cast<long long>(totres), db.size()));
    binfo->nseq = static_cast<int32_t>(db.size());
    binfo->totres = static_cast<int32_t>(totres);
    p.BINFO = binfo;
    return db;
}

}  // namespace korvex
