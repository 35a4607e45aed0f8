#include "data/codon.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "control/fatal.hpp"
#include "control/run_params.hpp"
#include "control/vyutil.hpp"

namespace korvex {

namespace {

// A damaged table: the error line, then the path, exit status -1. No system
// call failed, so the error text is that of error number zero.
[[noreturn]] void refuse_table(const char* what, const std::string& path) {
    errno = 0;
    VYerror(what);
    fatal_exit(-1, "Check file: " + path + "\n");
}

bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Splits a line as a scan of "%s %c" would: the first word, then the first
// non-blank character after it. False when either is missing or the word is
// longer than a codon.
bool parse_codon_line(const char* line, CodonEntry& entry) {
    const char* s = line;
    while (*s != '\0' && is_blank(*s)) ++s;
    const char* word = s;
    while (*s != '\0' && !is_blank(*s)) ++s;
    const size_t wordlen = static_cast<size_t>(s - word);
    if (wordlen == 0 || wordlen > 3) return false;
    while (*s != '\0' && is_blank(*s)) ++s;
    if (*s == '\0') return false;
    entry.codon.assign(word, wordlen);
    entry.aa = *s;
    return true;
}

char complement_base(char b) {
    switch (b) {
        case 'A': return 'T';
        case 'T': return 'A';
        case 'G': return 'C';
        default: return 'G';  // 'C'; the caller resolved everything else
    }
}

bool is_plain_base(char b) { return b == 'A' || b == 'C' || b == 'G' || b == 'T'; }

}  // namespace

std::vector<CodonEntry> getcodon(RunParams& p) {
    const std::string path = p.GENERAL_DIR + "/" + p.CODON_FILE.name;
    VYfilerename(p.CODON_FILE, path);
    VYfileopen(p.CODON_FILE, "r", 0);
    FILE* f = p.CODON_FILE.get();
    if (f == nullptr) {
        VYerror("Cannot open file");
        fatal_exit(-1, "File: " + path + "\n");
    }

    std::vector<CodonEntry> table;
    table.reserve(kCodonCount);
    char line[10];  // a line is at most 9 characters, the newline included
    int nlines = 0;
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (++nlines > kCodonCount) refuse_table("Codon table does not have 64 codons", path);
        const size_t n = std::strlen(line);
        // A longer line would be read in pieces, each counted as a line, and
        // could make up 64 "lines" with a garbage entry: refuse it.
        if (n == 0 || line[n - 1] != '\n') {
            const int next = std::fgetc(f);
            if (next != EOF) refuse_table("Codon table does not have 64 codons", path);
        }
        CodonEntry entry;
        if (!parse_codon_line(line, entry)) {
            char what[64];
            std::snprintf(what, sizeof what, "Codon table line %d is malformed", nlines);
            refuse_table(what, path);
        }
        table.push_back(std::move(entry));
    }
    if (nlines != kCodonCount) refuse_table("Codon table does not have 64 codons", path);
    // findcodon bisects the table: an unsorted one would fail late and
    // misleadingly in the middle of a translation.
    for (size_t i = 1; i < table.size(); ++i)
        if (!(table[i - 1].codon < table[i].codon))
            refuse_table("Codon table is not in sorted codon order", path);
    return table;
}

int findcodon(const std::vector<CodonEntry>& table, int n, std::string_view codon) {
    n = std::min(n, static_cast<int>(table.size()));
    auto letter = [&](int i) { return static_cast<int>(static_cast<unsigned char>(table[i].aa)); };
    int lo = 0;
    int hi = n - 1;
    while (hi - lo > 5) {
        const int mid = (lo + hi) / 2;
        const int cmp = codon.compare(table[mid].codon);
        if (cmp == 0) return letter(mid);
        if (cmp > 0)
            lo = mid;
        else
            hi = mid;
    }
    for (int i = lo; i <= hi; ++i)
        if (codon == table[i].codon) return letter(i);
    return -1;
}

char loose_ambiguity(char base) {
    switch (base) {
        case 'A': return 'A';
        case 'B':
        case 'C':
        case 'M':
        case 'S':
        case 'Y': return 'C';
        case 'D':
        case 'H':
        case 'N':
        case 'R':
        case 'V':
        case 'W': return 'A';
        case 'G':
        case 'K': return 'G';
        case 'T': return 'T';
        default: break;
    }
    std::fprintf(stderr, "Error - character unrecognised: %c\n", base);
    std::fflush(stderr);
    errno = 0;  // no system call failed
    error("Unrecognised ambiguity base code", 1);
    return base;  // not reached: error with a non-zero flag never returns
}

dnabuf dna_complement(char* seq, int32_t len) {
    dnabuf out(static_cast<size_t>(std::max(len, 0)), '\0');
    if (len < 2) return out;
    out[0] = ' ';
    for (int32_t k = 1; k <= len - 2; ++k) {
        char& b = seq[len - 1 - k];
        if (!is_plain_base(b)) b = loose_ambiguity(b);
        out[static_cast<size_t>(k)] = complement_base(b);
    }
    return out;
}

namespace {

// findcodon over the first kCodonCount entries for many codons: the bytes
// that occur in the table's three-letter codons are numbered 0..K-1, and the
// letter of every triple of them is read from a K x K x K array (-1 where no
// entry matches). A table written with more than kMaxBytes distinct bytes
// keeps the search.
class CodonIndex {
public:
    explicit CodonIndex(const std::vector<CodonEntry>& table) : table_(table) {
        number_.fill(-1);
        const size_t n = std::min<size_t>(kCodonCount, table.size());
        for (size_t i = 0; i < n; ++i)
            if (table[i].codon.size() == 3)
                for (const char c : table[i].codon)
                    if (number_[byte(c)] < 0)
                        number_[byte(c)] = static_cast<int8_t>(std::min(count_++, kMaxBytes));
        if (count_ > kMaxBytes) return;
        letter_.assign(static_cast<size_t>(count_ * count_ * count_), -1);
        // Backwards, so that the first of equal codons wins as in the search.
        for (size_t i = n; i-- > 0;)
            if (table[i].codon.size() == 3)
                letter_[slot(table[i].codon.data())] = byte(table[i].aa);
    }

    int find(const char* b) const {
        if (letter_.empty()) return findcodon(table_, kCodonCount, std::string_view(b, 3));
        if (number_[byte(b[0])] < 0 || number_[byte(b[1])] < 0 || number_[byte(b[2])] < 0)
            return -1;
        return letter_[slot(b)];
    }

private:
    static constexpr int kMaxBytes = 16;
    static unsigned char byte(char c) { return static_cast<unsigned char>(c); }
    size_t slot(const char* b) const {
        return static_cast<size_t>((number_[byte(b[0])] * count_ + number_[byte(b[1])]) * count_ +
                                   number_[byte(b[2])]);
    }

    const std::vector<CodonEntry>& table_;
    std::array<int8_t, 256> number_{};
    int count_ = 0;
    std::vector<int16_t> letter_;
};

}  // namespace

void translate_frames(char* seq, int32_t len, const std::vector<CodonEntry>& table,
                      const char* failure) {
    // Position i is written only after the codon starting at i was read, so
    // every lookup reads bases; a resolved base stays resolved for the next
    // two codons.
    const CodonIndex index(table);
    for (int32_t i = 1; i < len - 3; ++i) {
        char* b = seq + i;
        int aa = index.find(b);
        if (aa < 0) {
            for (int m = 0; m < 3; ++m) b[m] = loose_ambiguity(b[m]);
            aa = index.find(b);
            if (aa < 0) {
                errno = 0;  // no system call failed
                error(failure, 1);
            }
        }
        b[0] = static_cast<char>(aa);
    }
}

dnabuf setup_dnaseq(dnabuf previous, SeqRecord& seq, const std::vector<CodonEntry>& table,
                    int complement) {
    const int32_t len = seq.len;
    if (complement != 0) {
        const dnabuf rc = dna_complement(seq.seq, len);
        std::copy(rc.begin(), rc.end(), seq.seq);
    }
    dnabuf copy = std::move(previous);
    copy.assign(seq.seq, seq.seq + std::max(len, 0));

    translate_frames(seq.seq, len, table, "Something weird happened when translating");
    return copy;
}

}  // namespace korvex
