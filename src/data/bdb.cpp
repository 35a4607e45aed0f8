#include "data/bdb.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "control/fatal.hpp"
#include "control/run_params.hpp"
#include "control/staged_file.hpp"
#include "control/vytimes.hpp"
#include "control/vyutil.hpp"
#include "data/matrix.hpp"
#include "data/message.hpp"
#include "data/seqio.hpp"

namespace korvex {

namespace {

constexpr int64_t kMaxInt32 = std::numeric_limits<int32_t>::max();

void put_i32(FILE* f, int32_t v) { std::fwrite(&v, sizeof v, 1, f); }
void put_bytes(FILE* f, const char* data, size_t n) { std::fwrite(data, 1, n, f); }

// A failed write would leave a damaged database behind a status of success.
void check_written(FileRecord& rec) {
    FILE* f = rec.get();
    if (std::fflush(f) != 0 || std::ferror(f) != 0) {
        VYerror("Error writing File");
        fatal_exit(-1, rec.name + "\n");
    }
}

// Reads the index file field by field, never past its end.
struct IndexReader {
    FILE* f;
    int64_t left;
    const RunParams& p;

    [[noreturn]] void damaged(const std::string& what) const {
        fatal_exit(-1, format_message("Binary database index file %s is damaged: %s\n",
                                      p.BDB_INDEX_FILE.name.c_str(), what.c_str()));
    }
    int32_t i32(const char* field) {
        int32_t v = 0;
        if (left < 4 || std::fread(&v, sizeof v, 1, f) != 1)
            damaged(std::string("it ends before ") + field);
        left -= 4;
        return v;
    }
    // n integers into `to`, which has room for them.
    void i32s(int32_t* to, size_t n, const char* field) {
        const auto bytes = 4 * static_cast<int64_t>(n);
        if (left < bytes || std::fread(to, sizeof(int32_t), n, f) != n)
            damaged(std::string("it ends before ") + field);
        left -= bytes;
    }
    std::string bytes(int32_t n, const char* field) {
        if (n < 0 || n > left)
            damaged(format_message("%s length %d does not fit the file", field, n));
        std::string s(static_cast<size_t>(n), '\0');
        if (n > 0 && std::fread(s.data(), 1, s.size(), f) != s.size())
            damaged(std::string("it ends inside ") + field);
        left -= n;
        return s;
    }
};

// Whether every byte of `bytes` is below `limit`; eight at a time while the
// limit is at most 128: the top bit of b + (0x80 - limit) is set exactly when
// b >= limit for b below 0x80, and a byte from 0x80 up has it set already.
bool all_below(std::string_view bytes, int32_t limit) {
    if (limit <= 0) return bytes.empty();
    if (limit > 256) return true;
    size_t i = 0;
    if (limit <= 128) {
        constexpr uint64_t ones = 0x0101010101010101;
        constexpr uint64_t high = 0x80 * ones;
        const uint64_t add = static_cast<uint64_t>(0x80 - limit) * ones;
        // Four words a step, each into its own mark, so the steps overlap.
        uint64_t seen[4] = {};
        for (; i + 32 <= bytes.size(); i += 32) {
            for (int k = 0; k < 4; ++k) {
                uint64_t w;
                std::memcpy(&w, bytes.data() + i + 8 * k, 8);
                seen[k] |= w | (w + add);
            }
        }
        for (; i + 8 <= bytes.size(); i += 8) {
            uint64_t w;
            std::memcpy(&w, bytes.data() + i, 8);
            seen[0] |= w | (w + add);
        }
        if (((seen[0] | seen[1] | seen[2] | seen[3]) & high) != 0) return false;
    }
    for (; i < bytes.size(); ++i)
        if (static_cast<unsigned char>(bytes[i]) >= limit) return false;
    return true;
}

int64_t file_size(FILE* f) {
    struct stat st {};
    if (::fstat(::fileno(f), &st) != 0) return 0;
    return static_cast<int64_t>(st.st_size);
}

std::string c_text(const std::string& s) { return s.substr(0, s.find('\0')); }

// The pair mark: both files of one build end with the same 16 bytes, a tag and
// a checksum (64-bit FNV-1a) of the sequence file's characters, after the
// bytes the format names (readers stop before it). A file written by one
// build beside a file of another is refused; a pair without marks (written
// before they existed) is read as before.
constexpr char kPairTag[8] = {'K', 'V', 'X', 'P', 'A', 'I', 'R', '1'};
constexpr size_t kPairMarkBytes = 16;

struct PairSum {
    uint64_t value = 0xcbf29ce484222325ULL;
    void add(const char* data, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            value ^= static_cast<unsigned char>(data[i]);
            value *= 0x100000001b3ULL;
        }
    }
};

void put_pair_mark(FILE* f, uint64_t sum) {
    put_bytes(f, kPairTag, sizeof kPairTag);
    std::fwrite(&sum, sizeof sum, 1, f);
}

// The mark the file ends with, if any.
std::optional<uint64_t> pair_mark(FILE* f) {
    const int64_t size = file_size(f);
    if (size < static_cast<int64_t>(kPairMarkBytes)) return std::nullopt;
    char mark[kPairMarkBytes];
    if (::pread(::fileno(f), mark, sizeof mark, size - static_cast<int64_t>(kPairMarkBytes)) !=
            static_cast<ssize_t>(sizeof mark) ||
        std::memcmp(mark, kPairTag, sizeof kPairTag) != 0)
        return std::nullopt;
    uint64_t sum = 0;
    std::memcpy(&sum, mark + sizeof kPairTag, sizeof sum);
    return sum;
}

void timing_line(const RunParams& p, const char* label) {
    if (p.TIME > 5) {
        std::fputs(label, std_err);
        VY_show_times(std_err, 1);
    }
}

void open_bdb_files(RunParams& p, const char* mode) {
    verbose(p, "Opening Index file\n");
    VYfileopen(p.BDB_INDEX_FILE, mode, 1);
    verbose(p, "Opening database file\n");
    VYfileopen(p.BDB_SEQ_FILE, mode, 1);
}

// The writing of a binary database.

struct DbTotals {
    int64_t chars = 0;  // identifiers, titles and sequences with their terminators
    int64_t residues = 0;
};

// Every count and offset of the files is a 32-bit integer: a larger database
// is refused.
DbTotals bdb_totals(const std::vector<SeqRecord>& db) {
    DbTotals t;
    for (const SeqRecord& s : db) {
        t.chars +=
            static_cast<int64_t>(s.id.size()) + static_cast<int64_t>(s.title.size()) + s.len + 2;
        t.residues += s.len - 2;
    }
    if (t.chars > kMaxInt32 || t.residues > kMaxInt32 ||
        static_cast<int64_t>(db.size()) > kMaxInt32)
        fatal_exit(-1,
                   format_message(
                       "Database too large for a binary database: %lld characters, %lld residues "
                       "(at most 2147483647 each)\n",
                       static_cast<long long>(t.chars), static_cast<long long>(t.residues)));
    return t;
}

// The preamble of the index file: coded flag, matrix index string, counts,
// date and source name.
void write_bdb_header(const RunParams& p, const PairscoreMatrix& matrix, bool coded, size_t nseq,
                      const DbTotals& totals) {
    FILE* fi = p.BDB_INDEX_FILE.get();
    verbose(p, "Counting characters to write to .sq file\n");
    if (p.VERBOSE != 0) {
        std::fprintf(std_err, "Total characters to write: %d\n",
                     static_cast<int32_t>(totals.chars));
        std::fputs("Writing headers\n", std_err);
    }
    const int32_t indexlen = matrix.inlen - 3;
    put_i32(fi, coded ? 1 : 0);
    put_i32(fi, indexlen);
    put_bytes(fi, matrix.indx.data(), static_cast<size_t>(indexlen));
    put_i32(fi, static_cast<int32_t>(nseq));
    put_i32(fi, static_cast<int32_t>(totals.residues));
    put_i32(fi, static_cast<int32_t>(totals.chars));
    std::string date = VYlocaltime();
    put_i32(fi, static_cast<int32_t>(date.size() + 1));
    put_bytes(fi, date.c_str(), date.size() + 1);
    const std::string& name = p.DB_FILE.name;
    put_i32(fi, static_cast<int32_t>(name.size() + 1));
    put_bytes(fi, name.c_str(), name.size() + 1);
    if (p.VERBOSE > 10) {
        std::fprintf(std_err, "p->DB_FILE->name:%s\n", name.c_str());
        std::fprintf(std_err, "Length of p->DB_FILE->name: %d\n",
                     static_cast<int32_t>(name.size() + 1));
    }
}

// One offset record per sequence in the index file and its three texts in the
// sequence file, in `order`. Returns the characters written to the sequence file.
int64_t write_bdb_records(const RunParams& p, const std::vector<SeqRecord>& db,
                          const std::vector<int32_t>& order, PairSum& sum) {
    FILE* fi = p.BDB_INDEX_FILE.get();
    FILE* fs = p.BDB_SEQ_FILE.get();
    verbose(p, "Writing index and .sq files\n");
    int64_t pos = 0;
    for (int32_t k : order) {
        const SeqRecord& s = db[static_cast<size_t>(k)];
        auto idlen = static_cast<int32_t>(s.id.size());
        auto titlelen = static_cast<int32_t>(s.title.size());
        auto at = static_cast<int32_t>(pos);
        const int32_t offsets[6] = {
            at, idlen, at + idlen + 1, titlelen, at + idlen + 1 + titlelen + 1, s.len};
        std::fwrite(offsets, sizeof offsets, 1, fi);
        put_bytes(fs, s.id.c_str(), s.id.size() + 1);
        put_bytes(fs, s.title.c_str(), s.title.size() + 1);
        put_bytes(fs, s.seq, static_cast<size_t>(s.len));
        sum.add(s.id.c_str(), s.id.size() + 1);
        sum.add(s.title.c_str(), s.title.size() + 1);
        sum.add(s.seq, static_cast<size_t>(s.len));
        pos += idlen + 1 + titlelen + 1 + s.len;
    }
    return pos;
}

// The loading of a binary database (loadbdb).

// The preamble of the index file, every field checked against the file.
std::shared_ptr<DatabaseInfo> read_bdb_header(IndexReader& in) {
    auto binfo = std::make_shared<DatabaseInfo>();
    binfo->indexflag = in.i32("the index flag");
    if (binfo->indexflag != 0 && binfo->indexflag != 1)
        in.damaged(format_message("index flag %d is neither 0 nor 1", binfo->indexflag));
    binfo->indexlen = in.i32("the index string length");
    binfo->indexstr = in.bytes(binfo->indexlen, "index string");
    binfo->nseq = in.i32("the sequence count");
    binfo->totres = in.i32("the residue count");
    binfo->totchar = in.i32("the character count");
    if (binfo->nseq < 0 || binfo->totres < 0 || binfo->totchar < 0)
        in.damaged(
            format_message("negative counts %d %d %d", binfo->nseq, binfo->totres, binfo->totchar));
    refuse_empty_database(in.p.BDB_INDEX_FILE, static_cast<size_t>(binfo->nseq));
    binfo->datelen = in.i32("the date length");
    binfo->date = c_text(in.bytes(binfo->datelen, "date"));
    binfo->dbnamelen = in.i32("the name length");
    binfo->dbname = c_text(in.bytes(binfo->dbnamelen, "database name"));
    if (in.left < 24 * static_cast<int64_t>(binfo->nseq))
        in.damaged(format_message("it holds fewer than %d offset records", binfo->nseq));
    return binfo;
}

// Which files of the pair end with a mark.
struct PairMarks {
    bool index = false;
    bool seq = false;
};

// The index and sequence files must come from one build: a pair whose marks
// differ, or a whole file written before the marks beside a marked one, had
// one file replaced without the other. A file with bytes missing or added is
// refused as damaged, below, each file allowed only its own mark.
PairMarks refuse_mixed_pair(const RunParams& p, const IndexReader& in, const DatabaseInfo& binfo) {
    const std::optional<uint64_t> index_mark = pair_mark(in.f);
    const std::optional<uint64_t> seq_mark = pair_mark(p.BDB_SEQ_FILE.get());
    const PairMarks marks{index_mark.has_value(), seq_mark.has_value()};
    if (index_mark == seq_mark) return marks;  // one build, or both written before the marks
    // With one mark only, the other file must be whole as written before
    // the marks for the pair to be a mix rather than a damaged file.
    const bool mixed =
        (index_mark && seq_mark) || (index_mark ? file_size(p.BDB_SEQ_FILE.get()) == binfo.totchar
                                                : in.left == int64_t{24} * binfo.nseq);
    if (!mixed) return marks;
    fatal_exit(-1, format_message("Binary database files %s and %s are from different builds (one "
                                  "was replaced without the other): run MODE 99 again\n",
                                  p.BDB_INDEX_FILE.name.c_str(), p.BDB_SEQ_FILE.name.c_str()));
}

// A coded database is read only with the matrix it was coded with.
void check_index_string(const DatabaseInfo& binfo, const PairscoreMatrix& matrix) {
    std::string matrix_prefix =
        matrix.indx.substr(0, static_cast<size_t>(std::max(matrix.inlen - 3, 0)));
    if (binfo.indexflag == 1 && binfo.indexstr != matrix_prefix)
        fatal_exit(-1,
                   "ERROR: Database and Matrix index strings do not match!!\n\n"
                   "Database index string:(" +
                       binfo.indexstr +
                       ")\n"
                       "Matrix index string  :(" +
                       matrix_prefix +
                       ")\n"
                       "If you wish to use this matrix file you can do one of the following:\n"
                       "1  modify the matrix so that the index coincides with the databse\n"
                       "2  rebuild the database with the APPLY_INDEX flag set to 0 (easiest)\n\n");
}

void show_bdb_info(const DatabaseInfo& binfo) {
    std::fprintf(std_err, "\nInformation about this database\n");
    std::fprintf(std_err, "Sequence index flag:    %d \n", binfo.indexflag);
    std::fprintf(std_err, "Length of index string: %d \n", binfo.indexlen);
    std::fputs("The index string:", std_err);
    std::fwrite(binfo.indexstr.data(), 1, binfo.indexstr.size(), std_err);
    std::fputc('\n', std_err);
    std::fprintf(std_err, "Number of sequences in database: %d\n", binfo.nseq);
    std::fprintf(std_err, "Number of residues in database: %d\n", binfo.totres);
    std::fprintf(std_err, "Total characters in database: %d\n\n", binfo.totchar);
    std::fprintf(std_err, "Length of date string: %d\n", binfo.datelen);
    std::fprintf(std_err, "Database created on: %s", binfo.date.c_str());
    std::fprintf(std_err, "Length of name string: %d\n", binfo.dbnamelen);
    std::fprintf(std_err, "From: %s\n", binfo.dbname.c_str());
}

// Where offset record `rec` (six integers) is damaged, or nothing: its texts
// must lie inside the buffer, each followed by its terminator, and its
// sequence too, ending with one; a coded sequence must hold codes of the
// matrix only. k counts from 0.
std::optional<std::string> record_fault(const int32_t* rec, size_t k, const FileBytes& buf,
                                        const DatabaseInfo& binfo, const PairscoreMatrix& matrix) {
    const auto total = static_cast<int64_t>(buf.size());
    for (int piece = 0; piece < 2; ++piece) {
        const int32_t off = rec[2 * piece], len = rec[2 * piece + 1];
        if (off < 0 || len < 0 || static_cast<int64_t>(off) + len >= total ||
            buf[static_cast<size_t>(off + len)] != '\0')
            return format_message("offset record %zu points outside the sequence file", k + 1);
    }
    const int32_t off = rec[4], len = rec[5];
    if (off < 0 || len < 2 || static_cast<int64_t>(off) + len > total ||
        buf[static_cast<size_t>(off + len - 1)] != '\0')
        return format_message("sequence of offset record %zu is outside the sequence file", k + 1);
    if (binfo.indexflag == 1 &&
        !all_below(std::string_view(buf.data() + off, static_cast<size_t>(len - 1)), matrix.inlen))
        return format_message("sequence %zu holds a code outside the matrix", k + 1);
    return std::nullopt;
}

// What the offset records name: the bytes of the sequence file they take
// (texts and sequences with their terminators) and the residues.
struct RecordTotals {
    int64_t chars = 0;
    int64_t residues = 0;
    void add(const int32_t* rec) {
        chars += int64_t{rec[1]} + rec[3] + rec[5] + 2;
        residues += int64_t{rec[5]} - 2;
    }
};

// The writer puts the records back to back, with nothing before, between or
// after them, and counts them in the header: a sequence file longer than its
// count, records that leave characters of it unnamed, residues other than
// the count, or bytes after the last offset record mean a damaged database,
// part of which would go unsearched without a word.
void check_accounted(const RunParams& p, IndexReader& in, const DatabaseInfo& binfo,
                     const RecordTotals& totals, const PairMarks& marks) {
    const int64_t mark_bytes = static_cast<int64_t>(kPairMarkBytes);
    if (file_size(p.BDB_SEQ_FILE.get()) - binfo.totchar != (marks.seq ? mark_bytes : 0))
        fatal_exit(-1, format_message("Binary database sequence file %s is damaged: it holds more "
                                      "than the %d characters its index names\n",
                                      p.BDB_SEQ_FILE.name.c_str(), binfo.totchar));
    if (totals.chars != binfo.totchar)
        in.damaged(
            format_message("its %d offset records name %lld of the %d characters of the "
                           "sequence file",
                           binfo.nseq, static_cast<long long>(totals.chars), binfo.totchar));
    if (totals.residues != binfo.totres)
        in.damaged(format_message("its %d offset records hold %lld residues, not the %d it counts",
                                  binfo.nseq, static_cast<long long>(totals.residues),
                                  binfo.totres));
    const int64_t extra = in.left - (marks.index ? mark_bytes : 0);
    if (extra != 0)
        in.damaged(format_message("it holds %lld bytes after its %d offset records",
                                  static_cast<long long>(extra), binfo.nseq));
}

// The offset records of the index file, six integers each, read a block at
// a time into one small buffer (rather than all of them into fresh memory).
class OffsetRecords {
public:
    OffsetRecords(IndexReader& in, size_t count)
        : in_(in), unread_(count), block_(std::make_unique_for_overwrite<int32_t[]>(6 * kBlock)) {
        back_with_memory(block_.get(), 6 * kBlock * sizeof(int32_t));
    }

    // The next record; the header has checked that the file holds `count`.
    const int32_t* next() {
        if (at_ == held_) {
            held_ = std::min(kBlock, unread_);
            in_.i32s(block_.get(), 6 * held_, "the offset records");
            unread_ -= held_;
            at_ = 0;
        }
        return block_.get() + 6 * at_++;
    }

private:
    static constexpr size_t kBlock = 2048;
    IndexReader& in_;
    size_t unread_;
    size_t held_ = 0;
    size_t at_ = 0;
    std::unique_ptr<int32_t[]> block_;
};

// The record of sound offset record `rec`: its texts and sequence borrowed
// from the buffer.
void add_record(std::vector<SeqRecord>& db, char* buf, const int32_t* rec) {
    SeqRecord& s = db.emplace_back();
    s.id = SeqText::borrow(std::string_view(buf + rec[0], static_cast<size_t>(rec[1])));
    s.idlen = rec[1];
    s.title = SeqText::borrow(std::string_view(buf + rec[2], static_cast<size_t>(rec[3])));
    s.titlelen = rec[3];
    s.borrow(buf + rec[4], rec[5]);
}

// The whole sequence file into binfo.buffer, in one read, and one record per
// offset record, each checked, borrowing its texts and sequence from there.
// Read, not mapped: a mapping would follow the file if it is copied over or
// written in place under a running search, after its offsets and codes were
// checked (or end in SIGBUS where it shrinks). A file with fewer characters
// than the index names is refused first, then the first damaged record.
std::vector<SeqRecord> read_bdb_records(const RunParams& p, IndexReader& in, DatabaseInfo& binfo,
                                        const PairscoreMatrix& matrix, const PairMarks& marks) {
    verbose(p, "Now reading the seq file into buffer\n");
    FileBytes& buf = binfo.buffer;
    // A damaged count must not make a huge buffer for a small file.
    FILE* fs = p.BDB_SEQ_FILE.get();
    buf.allocate(static_cast<size_t>(std::min<int64_t>(binfo.totchar, file_size(fs))));
    const size_t have = buf.size() == 0 ? 0 : std::fread(buf.data(), 1, buf.size(), fs);
    timing_line(p, "loadbdb: read sequence database: ");
    if (have < static_cast<size_t>(binfo.totchar)) {
        std::fprintf(std_err, "fread not read all binfo->totchar characters %d %d\n",
                     static_cast<int32_t>(have), binfo.totchar);
        fatal_exit(-1,
                   format_message(
                       "Binary database sequence file %s is damaged: it holds fewer than the %d "
                       "characters its index names\n",
                       p.BDB_SEQ_FILE.name.c_str(), binfo.totchar));
    }
    verbose(p, "Now creating seqs array\n");
    const auto nseq = static_cast<size_t>(binfo.nseq);
    std::vector<SeqRecord> db;
    db.reserve(nseq);
    back_with_memory(db.data(), db.capacity() * sizeof(SeqRecord));
    OffsetRecords offsets(in, nseq);
    std::optional<std::string> fault;
    RecordTotals totals;
    for (size_t k = 0; k < nseq && !fault; ++k) {
        const int32_t* rec = offsets.next();
        fault = record_fault(rec, k, buf, binfo, matrix);
        if (!fault) {
            add_record(db, buf.data(), rec);
            totals.add(rec);
        }
    }
    timing_line(p, "loadbdb: malloc'd seqs array: ");
    if (fault) in.damaged(*fault);
    check_accounted(p, in, binfo, totals, marks);
    return db;
}

}  // namespace

std::vector<int32_t> length_order(const std::vector<SeqRecord>& db, bool sorted) {
    std::vector<int32_t> order(db.size());
    if (!sorted) {
        for (size_t i = 0; i < db.size(); ++i) order[i] = static_cast<int32_t>(i);
        return order;
    }
    std::vector<int32_t> lens(db.size());
    for (size_t i = 0; i < db.size(); ++i) lens[i] = db[i].len;
    return VYindexx0(lens);
}

void write_bdb(RunParams& p, const PairscoreMatrix& matrix, bool coded,
               const std::vector<SeqRecord>& db, const std::vector<int32_t>& order) {
    const DbTotals totals = bdb_totals(db);
    // Both renamed into place once written whole: a failed run leaves an
    // earlier database as it was.
    StagedFile index_file;
    StagedFile seq_file;
    verbose(p, "Opening Index file\n");
    index_file.open(p.BDB_INDEX_FILE, 1);
    verbose(p, "Opening database file\n");
    seq_file.open(p.BDB_SEQ_FILE, 1);
    write_bdb_header(p, matrix, coded, db.size(), totals);
    PairSum sum;
    const int64_t pos = write_bdb_records(p, db, order, sum);
    if (pos != totals.chars)
        fatal_exit(-1,
                   format_message("Number of characters does not match, totchar = %d, pos = %d\n",
                                  static_cast<int32_t>(totals.chars), static_cast<int32_t>(pos)));
    put_pair_mark(p.BDB_INDEX_FILE.get(), sum.value);
    put_pair_mark(p.BDB_SEQ_FILE.get(), sum.value);
    // Both complete, flushed and closed before either is renamed; the two
    // renames come last in the run, one straight after the other.
    check_written(p.BDB_INDEX_FILE);
    check_written(p.BDB_SEQ_FILE);
    VYfclose(p.BDB_INDEX_FILE.handle.release(), 1);
    VYfclose(p.BDB_SEQ_FILE.handle.release(), 2);
    seq_file.commit();
    index_file.commit();
}

std::vector<SeqRecord> loadbdb(RunParams& p, const PairscoreMatrix& matrix, int& nseq) {
    if (p.TIME > 5) VY_init_times();
    open_bdb_files(p, "rb");
    verbose(p, "Loading .in preamble\n");
    IndexReader in{p.BDB_INDEX_FILE.get(), file_size(p.BDB_INDEX_FILE.get()), p};
    const std::shared_ptr<DatabaseInfo> binfo = read_bdb_header(in);
    const PairMarks marks = refuse_mixed_pair(p, in, *binfo);
    p.APPLY_INDEX = binfo->indexflag;
    check_index_string(*binfo, matrix);
    if (p.VERBOSE != 0) show_bdb_info(*binfo);
    p.BINFO = binfo;
    timing_line(p, "loadbdb: have read header info: ");
    std::vector<SeqRecord> db = read_bdb_records(p, in, *binfo, matrix, marks);
    timing_line(p, "loadbdb indexed seqs array complete ");
    nseq = binfo->nseq;
    return db;
}

}  // namespace korvex
