#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "align/paths.hpp"
#include "align/translated_path_dp.hpp"
#include "control/run_params.hpp"
#include "data/codon.hpp"
#include "path_cell_reference.hpp"
#include "path_lists.hpp"

using namespace korvex;
using korvex::test::PathMove;
using korvex::test::same_records;
using korvex::test::settle_path_cell;

namespace {

// A small matrix: match 5, mismatch -1, times PRECISION 100.
constexpr int32_t kMatch = 500;
constexpr int32_t kMismatch = -100;
const std::string kAlphabet = "ARNDCQEGHILKMFPSTWYVBZX!";

unsigned char code_of(char c) {
    const size_t i = kAlphabet.find(c);
    return static_cast<unsigned char>(i == std::string::npos ? kAlphabet.find('X') : i);
}

const std::vector<CodonEntry>& codon_table() {
    static const std::vector<CodonEntry> table = [] {
        RunParams p;
        p.GENERAL_DIR = KORVEX_SOURCE_DIR "/setup";
        return getcodon(p);
    }();
    return table;
}

// A DNA query translated in all frames, as the lookup table of the small
// matrix: entry (c, k) scores target code c against translated position k.
struct Query {
    int32_t n = 0;  // number of bases
    std::string letters;
    LookupTable lookup;
};

Query translated_query(const std::string& dna) {
    SeqRecord r;
    r.set_residues(dna.data(), static_cast<int32_t>(dna.size()));
    setup_dnaseq({}, r, codon_table(), 0);
    Query q;
    q.n = r.len - 2;
    q.letters.assign(r.seq, r.seq + r.len);
    q.lookup.rows.assign(kAlphabet.size(), std::vector<int32_t>(static_cast<size_t>(r.len), 0));
    for (size_t c = 0; c < kAlphabet.size(); ++c)
        for (int32_t k = 1; k <= r.len - 2; ++k)
            q.lookup[c][static_cast<size_t>(k)] = code_of(r.seq[k]) == c ? kMatch : kMismatch;
    return q;
}

// Target codes with both sentinels; tlen = residues + 2.
std::string target_codes(const std::string& protein) {
    std::string t = " ";
    for (char c : protein) t += static_cast<char>(code_of(c));
    t += '\0';
    return t;
}

struct Penalties {
    int32_t ext, open, shift;
};

enum class Routine { Simple, Affine };

struct PathRun {
    int32_t best = 0;
    int32_t npaths = 0;
    std::vector<PathList> lists;  // entry i+2 is column i
    MarginByteMatrix trace;
    int32_t n = 0, tlen = 0;
};

PathRun run_paths(Routine routine, const Query& q, const std::string& protein, Penalties pen,
                  int32_t min_score) {
    PathRun r;
    const std::string target = target_codes(protein);
    r.n = q.n;
    r.tlen = static_cast<int32_t>(target.size());
    r.lists.resize(static_cast<size_t>(q.n) + 4);  // the query's length field + 2
    for (auto& l : r.lists) {                      // leftovers of an earlier hit
        l.count = 3;
        l.paths.assign(3, PathRecord{9, 9, 9, 9, 9, 9});
    }
    r.trace = npchararr(r.tlen, q.n + 2);
    std::fill(r.trace.data.begin(), r.trace.data.end(), 0xff);
    RunParams p;
    p.MIN_SCORE = min_score;
    if (routine == Routine::Simple)
        r.best = npswpathl(q.letters.data(), q.n, target.data(), r.tlen, q.lookup, pen.ext,
                           pen.shift, r.lists, r.npaths, r.trace, p);
    else
        r.best = npswpathli2(q.letters.data(), q.n, target.data(), r.tlen, q.lookup, pen.ext,
                             pen.open, pen.shift, r.lists, r.npaths, r.trace, p);
    return r;
}

const PathList& list_of(const PathRun& r, int32_t column) {
    return r.lists[static_cast<size_t>(column + 2)];
}

// The five meaningful fields of a kept record.
std::vector<int32_t> fields(const PathRecord& x) {
    return {x.qstart, x.tstart, x.qend, x.tend, x.score};
}

// Every record of the lists the routine uses, columns -2..n-2.
std::vector<std::vector<int32_t>> kept(const PathRun& r) {
    std::vector<std::vector<int32_t>> out;
    for (int32_t col = -2; col <= r.n - 2; ++col) {
        const PathList& l = list_of(r, col);
        for (int32_t i = 0; i < l.count; ++i)
            out.push_back(fields(l.paths[static_cast<size_t>(i)]));
    }
    return out;
}

// The same recurrence evaluated for values and trace flags only.
struct Reference {
    int32_t best = -1;
    std::vector<std::vector<int32_t>> h;      // [row][column + 2]
    std::vector<std::vector<uint8_t>> flags;  // [row][column + 2]
};

Reference score_only(Routine routine, const Query& q, const std::string& protein, Penalties pen) {
    const std::string target = target_codes(protein);
    const int32_t tlen = static_cast<int32_t>(target.size());
    const int32_t n = q.n;
    Reference ref;
    const size_t rows = static_cast<size_t>(std::max(tlen - 1, 1));
    const size_t cols = static_cast<size_t>(std::max(n + 1, 3));
    ref.h.assign(rows, std::vector<int32_t>(cols, 0));
    ref.flags.assign(rows, std::vector<uint8_t>(cols, 0));
    auto H = [&](int32_t j, int32_t k) -> int32_t& {
        return ref.h[static_cast<size_t>(j)][static_cast<size_t>(k + 2)];
    };
    auto Fl = [&](int32_t j, int32_t k) -> uint8_t& {
        return ref.flags[static_cast<size_t>(j)][static_cast<size_t>(k + 2)];
    };
    for (int32_t j = 1; j <= tlen - 2; ++j)
        for (int32_t k = 1; k <= n - 2; ++k) {
            const bool affine = routine == Routine::Affine;
            const int32_t diag =
                q.lookup[static_cast<unsigned char>(target[static_cast<size_t>(j)])]
                        [static_cast<size_t>(k)] +
                H(j - 1, k - 3);
            const int32_t up =
                H(j - 1, k) - (affine && !(Fl(j - 1, k) & FLAG_UP) ? pen.open : pen.ext);
            const int32_t left =
                H(j, k - 3) - (affine && !(Fl(j, k - 3) & FLAG_LEFT) ? pen.open : pen.ext);
            const int32_t shift = H(j, k - 1) - pen.shift;
            const int32_t v = std::max({0, diag, up, left, shift});
            H(j, k) = v;
            Fl(j, k) =
                static_cast<uint8_t>((diag == v ? FLAG_DIAG : 0) | (up == v ? FLAG_UP : 0) |
                                     (left == v ? FLAG_LEFT : 0) | (shift == v ? FLAG_QSHIFT1 : 0));
            ref.best = std::max(ref.best, v);
        }
    return ref;
}

const Routine kRoutines[] = {Routine::Simple, Routine::Affine};

const char* name_of(Routine r) { return r == Routine::Simple ? "npswpathl" : "npswpathli2"; }

}  // namespace

TEST(nppath, ExactPathInOneFrame) {
    // MWKHF in the third frame (columns 3, 6, ..., 15) against YMWKHFYYY.
    const Query q = translated_query(
        "CC"
        "ATGTGGAAACATTTT"
        "CCCCCCCCC");
    for (Routine routine : kRoutines) {
        SCOPED_TRACE(name_of(routine));
        const PathRun r = run_paths(routine, q, "YMWKHFYYY", {800, 800, 800}, 2000);
        EXPECT_EQ(r.best, 2500);
        EXPECT_EQ(r.npaths, 1);
        EXPECT_EQ(kept(r), (std::vector<std::vector<int32_t>>{{3, 2, 15, 6, 2500}}));
        for (int32_t j = 2; j <= 6; ++j) EXPECT_TRUE(r.trace[j][3 * j - 3] & FLAG_DIAG) << j;
    }
}

TEST(nppath, InsertedBaseIsOneFrameshift) {
    // MWK, one extra base, then HFY: codons at 1, 4, 7, then 11, 14, 17.
    const Query q = translated_query(
        "ATGTGGAAA"
        "A"
        "CATTTTTAT");
    for (Routine routine : kRoutines) {
        SCOPED_TRACE(name_of(routine));
        const PathRun r = run_paths(routine, q, "MWKHFY", {800, 800, 800}, 1600);
        EXPECT_EQ(r.best, 6 * kMatch - 800);
        EXPECT_EQ(kept(r), (std::vector<std::vector<int32_t>>{{1, 1, 17, 6, 6 * kMatch - 800}}));
        // The frameshift ties a diagonal from another cell of the same path and
        // owns the cell (order up, left, frameshift, diagonal).
        EXPECT_EQ(r.trace[3][8], FLAG_QSHIFT1 | FLAG_DIAG);
        EXPECT_TRUE(r.trace[4][11] & FLAG_DIAG);
    }
}

TEST(nppath, FrameshiftTieKeepsEarlierBestCell) {
    // With F = 0 the frameshift cells after K repeat its value: the best cell
    // stays on the K codon (column 7) instead of moving along the row.
    const Query q = translated_query(
        "ATGTGGAAA"
        "CCCCCCC");
    for (Routine routine : kRoutines) {
        SCOPED_TRACE(name_of(routine));
        const PathRun r = run_paths(routine, q, "MWKYYY", {800, 800, 0}, 1000);
        EXPECT_EQ(r.best, 3 * kMatch);
        EXPECT_EQ(r.trace[3][8] & FLAG_QSHIFT1, FLAG_QSHIFT1);
        const PathList& l = list_of(r, 1);
        ASSERT_GE(l.count, 1);
        EXPECT_EQ(fields(l.paths[0]), (std::vector<int32_t>{1, 1, 7, 3, 3 * kMatch}));
    }
}

TEST(nppath, UpDiagonalTieIsOwnedByUp) {
    // Cell (3, 4): up from W/W (1000 - 500) equals a new diagonal W/W (500).
    // Up owns it, so the path that runs on to H keeps its start at (1, 1);
    // were the diagonal the owner, a path would start at (3, 4).
    const Query q = translated_query("ATGTGGAAACAT");  // M W K H in frame 1
    for (Routine routine : kRoutines) {
        SCOPED_TRACE(name_of(routine));
        const PathRun r = run_paths(routine, q, "MWWKH", {500, 500, 800}, 1200);
        EXPECT_EQ(r.trace[3][4], FLAG_UP | FLAG_DIAG);
        EXPECT_EQ(r.best, 3 * kMatch);
        EXPECT_EQ(kept(r), (std::vector<std::vector<int32_t>>{{1, 1, 10, 5, 3 * kMatch}}));
    }
}

TEST(nppath, FirstColumnsStartNewPaths) {
    // M W K against the second to fourth target residues, in each of the first
    // three columns: the diagonal from a margin cell starts the path there.
    for (const std::string prefix : {"", "A", "AA"}) {
        const Query q = translated_query(prefix + "ATGTGGAAA");
        const int32_t col = static_cast<int32_t>(prefix.size()) + 1;
        for (Routine routine : kRoutines) {
            SCOPED_TRACE(std::string(name_of(routine)) + " column " + std::to_string(col));
            const PathRun r = run_paths(routine, q, "YMWKY", {800, 800, 800}, 1200);
            EXPECT_EQ(kept(r),
                      (std::vector<std::vector<int32_t>>{{col, 2, col + 6, 4, 3 * kMatch}}));
        }
    }
}

TEST(nppath, DegenerateLengthsComputeNothing) {
    struct Case {
        const char* name;
        std::string dna, protein;
        int32_t best;
    };
    const Case cases[] = {
        {"no bases", "", "MWK", -1},
        {"one base", "A", "MWK", -1},
        {"two bases", "AT", "MWK", -1},
        {"no target residue", "ATGTGGAAA", "", -1},
        {"one codon, one residue", "ATG", "M", kMatch},
        {"one codon, mismatch", "ATG", "W", 0},
    };
    for (const auto& c : cases)
        for (Routine routine : kRoutines) {
            SCOPED_TRACE(std::string(c.name) + " " + name_of(routine));
            const Query q = translated_query(c.dna);
            const PathRun r = run_paths(routine, q, c.protein, {800, 800, 800}, 0);
            EXPECT_EQ(r.best, c.best);
            EXPECT_EQ(r.npaths, 0);
            for (int32_t i = -2; i <= q.n - 2; ++i) {
                EXPECT_EQ(list_of(r, i).count, 0) << i;
                EXPECT_TRUE(list_of(r, i).paths.empty()) << i;
            }
            for (int32_t j = 0; j <= r.tlen - 2; ++j)
                for (int32_t i = -2; i <= std::min(0, q.n - 2); ++i) EXPECT_EQ(r.trace[j][i], 0);
        }
}

TEST(nppath, AffineGapExtendsOnlyAfterAnUpMove) {
    // M W | K H with two extra target residues between W and K: the first
    // up move pays the opening penalty, the second the extension.
    const Query q = translated_query("ATGTGGAAACAT");
    const PathRun simple = run_paths(Routine::Simple, q, "MWYYKH", {100, 300, 800}, 0);
    const PathRun affine = run_paths(Routine::Affine, q, "MWYYKH", {100, 300, 800}, 0);
    EXPECT_EQ(simple.best, 4 * kMatch - 2 * 100);
    EXPECT_EQ(affine.best, 4 * kMatch - 300 - 100);
}

TEST(nppath, RandomCasesFollowTheRecurrence) {
    std::mt19937 rng(8110);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int negative_shift_last_lists = 0, best_candidates = 0;
    for (int iter = 0; iter < 2000; ++iter) {
        // DNA of 0..40 bases; the target is one frame's translation with
        // point changes and indels, or random residues.
        std::string dna(static_cast<size_t>(pick(0, 40)), 'A');
        for (char& b : dna) b = "ACGT"[pick(0, 3)];
        const Query q = translated_query(dna);
        std::string protein;
        if (pick(0, 3) > 0 && q.n >= 3) {
            for (int32_t k = pick(1, 3); k <= q.n - 2;
                 k += 3 + (pick(0, 9) == 0 ? pick(-1, 1) : 0)) {
                char c = q.letters[static_cast<size_t>(k)];
                if (pick(0, 6) == 0) c = kAlphabet[static_cast<size_t>(pick(0, 19))];
                if (pick(0, 9) != 0) protein += c;
                if (pick(0, 9) == 0) protein += 'W';
            }
        } else {
            protein.resize(static_cast<size_t>(pick(0, 15)));
            for (char& c : protein) c = kAlphabet[static_cast<size_t>(pick(0, 19))];
        }
        const bool negative = iter % 3 == 2;
        Penalties pen{pick(1, 9) * 100, 0, negative ? -pick(1, 300) : pick(1, 9) * 100};
        pen.open = pen.ext + pick(0, 5) * 100;
        if (negative && pick(0, 1) == 0) {
            pen.ext = 0;  // lets a path kept in list n-3 end a row below its start
            pen.open = pick(0, 1) * 100;
        }
        const int32_t threshold = pick(0, 2) * 400;
        const Routine routine = kRoutines[iter % 2];
        SCOPED_TRACE("case " + std::to_string(iter) + " " + name_of(routine) + " dna " + dna +
                     " protein " + protein);

        PathRun r = run_paths(routine, q, protein, pen, threshold);
        const Reference ref = score_only(routine, q, protein, pen);
        ASSERT_EQ(r.best, ref.best);
        for (int32_t j = 0; j <= r.tlen - 2; ++j)
            for (int32_t k = -2; k <= q.n - 2; ++k)
                ASSERT_EQ(r.trace[j][k],
                          ref.flags[static_cast<size_t>(j)][static_cast<size_t>(k + 2)])
                    << "cell " << j << "," << k;

        int32_t total = 0;
        for (int32_t col = -2; col <= q.n - 2; ++col) {
            const PathList& l = list_of(r, col);
            std::vector<int32_t> starts;
            for (int32_t i = 0; i < l.count; ++i) {
                const PathRecord& x = l.paths[static_cast<size_t>(i)];
                EXPECT_EQ(x.qstart, col);
                EXPECT_GT(x.qstart, 0);
                EXPECT_NE(x.qstart, x.qend);
                EXPECT_NE(x.tstart, x.tend);
                EXPECT_GE(x.score, threshold);
                // The best cell holds the path's score.
                EXPECT_EQ(x.score,
                          ref.h[static_cast<size_t>(x.tend)][static_cast<size_t>(x.qend + 2)]);
                starts.push_back(x.tstart);
            }
            std::sort(starts.begin(), starts.end());
            EXPECT_EQ(std::adjacent_find(starts.begin(), starts.end()), starts.end());
            total += l.count;
            if (col >= q.n - 3 && l.count > 0) {
                EXPECT_TRUE(negative) << "positive penalties keep nothing in the last lists";
                ++negative_shift_last_lists;
            }
            if (!negative && col >= q.n - 4) {
                EXPECT_EQ(l.count, 0);
            }
        }
        EXPECT_EQ(total, r.npaths);
        // Every list the routine fills is gathered.
        const auto sorted = dosort(std::move(r.lists), q.n + 2, r.npaths);
        EXPECT_EQ(static_cast<int32_t>(sorted.size()), r.npaths);
        if (!sorted.empty()) {
            EXPECT_LE(sorted[0].score, r.best);
        }
        // With positive penalties a maximum above one codon's score belongs to
        // a path whose best cell is three columns or more and a row or more
        // after its start: kept unless the threshold is above it, and first.
        if (!negative && r.best > kMatch && r.best >= threshold) {
            ++best_candidates;
            ASSERT_FALSE(sorted.empty());
            EXPECT_EQ(sorted[0].score, r.best);
        }
    }
    // The cases include paths kept in the last two lists.
    EXPECT_GT(negative_shift_last_lists, 0);
    EXPECT_GT(best_candidates, 500);
}

TEST(nppath, NegativeFrameshiftPathInLastListIsGathered) {
    // F < 0 and no gap cost: M starts a path in column n-3, the frameshift
    // carries it to column n-2 with a gain and the up move below takes the
    // best cell into the next row, so the path is kept in list n-3, which
    // dosort over n lists would not gather.
    const Query q = translated_query("ATGG");  // n = 4: columns 1 (ATG) and 2 (TGG)
    for (Routine routine : kRoutines) {
        SCOPED_TRACE(name_of(routine));
        PathRun r = run_paths(routine, q, "MYY", {0, 0, -50}, 0);
        const PathList& l = list_of(r, q.n - 3);
        ASSERT_EQ(l.count, 1);
        EXPECT_EQ(fields(l.paths[0]), (std::vector<int32_t>{1, 1, 2, 2, kMatch + 50}));
        const int32_t npaths = r.npaths;
        const auto sorted = dosort(std::move(r.lists), q.n + 2, npaths);
        ASSERT_EQ(static_cast<int32_t>(sorted.size()), npaths);
        EXPECT_EQ(fields(sorted[0]), (std::vector<int32_t>{1, 1, 2, 2, kMatch + 50}));
    }
}

// The branch through the maximum is never offered by the cell rules. In the
// first pair it runs A/A, A/A to (2, 4); its frameshift tail (2, 5) has no
// diagonal successor, the cell below the maximum is taken over by another
// path and the last row and column cells have value 0 and offer only their
// own stale records, so nothing was kept. In the second the start cell (1, 2)
// keeps a lower branch (1300, best cell (5, 11)) offered in the last row,
// while the 1400 branch dies past the last column; the maximum's record
// replaces it in place.
TEST(nppath, PathThroughTheMaximumIsAlwaysKept) {
    struct Case {
        const char* dna;
        const char* protein;
        Penalties pen;
        int32_t threshold, best;
        std::vector<std::vector<int32_t>> kept;  // lists in column order
    };
    const Case cases[] = {
        {"GCCGCCGA", "AAI", {700, 1200, 900}, 800, 1000, {{1, 1, 4, 2, 1000}}},
        {"ACACATAGAGGTTTGTCT",
         "HIVFVW",
         {100, 100, 900},
         0,
         1400,
         {{2, 1, 11, 3, 1400}, {12, 4, 15, 5, 1000}}},
    };
    for (const auto& c : cases)
        for (Routine routine : kRoutines) {
            SCOPED_TRACE(std::string(c.dna) + " " + c.protein + " " + name_of(routine));
            const Query q = translated_query(c.dna);
            PathRun r = run_paths(routine, q, c.protein, c.pen, c.threshold);
            EXPECT_EQ(r.best, c.best);
            EXPECT_EQ(kept(r), c.kept);
            const auto sorted = dosort(std::move(r.lists), q.n + 2, r.npaths);
            ASSERT_FALSE(sorted.empty());
            EXPECT_EQ(sorted[0].score, c.best);
        }
}

namespace {

// Reference: the translated path routines written on the generic cell step
// (settle_path_cell) with the eager row recycling, one cell at a time; the
// routines under test compute each row in passes.
template <bool Affine>
int32_t reference_np_paths(int32_t n, const char* target, int32_t tlen, const LookupTable& L,
                           int32_t ext, int32_t open, int32_t shift, int32_t threshold,
                           std::vector<PathList>& lists, int32_t& npaths, MarginByteMatrix& trace) {
    npaths = 0;
    const int32_t last_col = n - 2, last_row = tlen - 2;
    const size_t width = static_cast<size_t>(std::max(n + 2, 0));
    lists.assign(width + 2, PathList{});
    trace = npchararr(std::max(tlen, 0), std::max(n + 2, 0));
    std::vector<PathRecord> prev(width), cur(width);
    for (int32_t i = -2; i <= last_col; ++i) {
        prev[static_cast<size_t>(i + 2)] = cur[static_cast<size_t>(i + 2)] =
            PathRecord{i, 1, i, 1, 0, 0};
        make_empty(lists[static_cast<size_t>(i + 2)]);
    }
    const PathKeeper keeper{threshold, lists.data() + 2, &npaths};
    PathMaximum best;
    for (int32_t j = 1; j <= last_row; ++j) {
        const auto& row = L[static_cast<unsigned char>(target[j])];
        PathRecord* P = prev.data() + 2;
        PathRecord* C = cur.data() + 2;
        for (int32_t k = 1; k <= last_col; ++k) {
            const int32_t diag = row[static_cast<size_t>(k)] + P[k - 3].cellscore;
            const int32_t up =
                P[k].cellscore - ((!Affine || (trace[j - 1][k] & FLAG_UP)) ? ext : open);
            const int32_t left =
                C[k - 3].cellscore - ((!Affine || (trace[j][k - 3] & FLAG_LEFT)) ? ext : open);
            const int32_t frameshift = C[k - 1].cellscore - shift;
            const std::array moves{
                PathMove{up, FLAG_UP, &P[k], false, true},
                PathMove{left, FLAG_LEFT, &C[k - 3], false, false},
                PathMove{frameshift, FLAG_QSHIFT1, &C[k - 1], false, false},
                PathMove{diag, FLAG_DIAG, &P[k - 3], true, true},
            };
            const bool last = k == last_col || j == last_row;
            const int32_t h =
                settle_path_cell(moves, C[k], P[k - 3], k, j, last, keeper, trace[j][k]);
            best.raise(h, C[k]);
        }
        prev.swap(cur);
        for (int32_t i = -2; i <= last_col; ++i) {
            PathRecord& r = cur[static_cast<size_t>(i + 2)];
            r.qstart = r.qend;
            r.tstart = r.tend;
        }
    }
    best.offer_owner(keeper);
    return best.value;
}

}  // namespace

// Seeded pairs, both routines, DNA of 0 to 400 bases against 0 to 150
// residues (planted translations with point changes, indels and frameshifts,
// repeats, or random residues), scored by the small matrix (many ties) or by
// a random table; penalties 0, below 0, small or large, the frameshift
// penalty also above every score; thresholds from below 0 up. The routines
// keep the same records in every list in the same order (all six fields),
// count the same paths, return the same maximum and write every trace byte
// the reference writes.
TEST(nppath, SeededPathsEqualTheGenericCellStep) {
    std::mt19937 rng(20261215);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto penalty = [&] {
        switch (pick(0, 6)) {
            case 0: return 0;
            case 1: return -100 * pick(1, 3);
            case 2: return 5000;
            case 3: return 1 << 29;  // rows go one column at a time
            default: return 100 * pick(1, 9);
        }
    };
    int64_t kept_paths = 0;
    int shift_owned_after_zero = 0;
    for (int iter = 0; iter < 900; ++iter) {
        const int size_class = pick(0, 9);
        const int bases = size_class == 0  ? pick(0, 8)
                          : size_class < 7 ? pick(9, 120)
                                           : pick(121, 400);
        std::string dna(static_cast<size_t>(bases), 'A');
        const bool repeats = pick(0, 3) == 0;
        for (size_t b = 0; b < dna.size(); ++b)
            dna[b] = repeats && b >= 6 ? dna[b - 6] : "ACGT"[pick(0, 3)];
        Query q = translated_query(dna);
        if (pick(0, 2) == 0)  // a random table: fewer ties, scores of any size
            for (auto& r : q.lookup.rows)
                for (size_t k = 1; k + 1 < r.size(); ++k) r[k] = 100 * pick(-6, 11);
        std::string protein;
        const int max_residues = pick(0, 9) == 0 ? 150 : 60;
        if (pick(0, 3) > 0 && q.n >= 3) {
            for (int32_t k = pick(1, 3);
                 k <= q.n - 2 && static_cast<int>(protein.size()) < max_residues;
                 k += 3 + (pick(0, 7) == 0 ? pick(-2, 2) : 0)) {
                char c = q.letters[static_cast<size_t>(k)];
                if (pick(0, 5) == 0) c = kAlphabet[static_cast<size_t>(pick(0, 19))];
                if (pick(0, 9) != 0) protein += c;
                if (pick(0, 9) == 0) protein += kAlphabet[static_cast<size_t>(pick(0, 19))];
            }
        } else {
            protein.resize(static_cast<size_t>(pick(0, max_residues)));
            for (char& c : protein) c = kAlphabet[static_cast<size_t>(pick(0, 19))];
        }
        Penalties pen{penalty(), 0, penalty()};
        pen.open = pick(0, 2) == 0 ? penalty() : pen.ext + 100 * pick(0, 5);
        if (pick(0, 3) == 0) {  // gaps extend at a gain: moves out of 0 cells paths died into
            pen.ext = -100 * pick(1, 3);
            pen.open = 100 * pick(1, 9);
        }
        const int32_t threshold = 100 * pick(-3, 30);
        const Routine routine = kRoutines[iter % 2];
        SCOPED_TRACE("case " + std::to_string(iter) + " " + name_of(routine) + " pen " +
                     std::to_string(pen.ext) + "/" + std::to_string(pen.open) + "/" +
                     std::to_string(pen.shift) + " T " + std::to_string(threshold));

        const PathRun r = run_paths(routine, q, protein, pen, threshold);
        const std::string target = target_codes(protein);
        std::vector<PathList> ref_lists;
        MarginByteMatrix ref_trace;
        int32_t ref_n = 0;
        const int32_t ref_best =
            routine == Routine::Affine
                ? reference_np_paths<true>(q.n, target.data(), r.tlen, q.lookup, pen.ext, pen.open,
                                           pen.shift, threshold, ref_lists, ref_n, ref_trace)
                : reference_np_paths<false>(q.n, target.data(), r.tlen, q.lookup, pen.ext, pen.ext,
                                            pen.shift, threshold, ref_lists, ref_n, ref_trace);
        ASSERT_EQ(r.best, ref_best);
        ASSERT_EQ(r.npaths, ref_n);
        kept_paths += r.npaths;
        for (int32_t col = -2; col <= q.n - 2; ++col)
            ASSERT_TRUE(same_records(list_of(r, col), ref_lists[static_cast<size_t>(col + 2)]))
                << "column " << col;
        for (int32_t j = 0; j <= r.tlen - 2; ++j)
            for (int32_t k = -2; k <= q.n - 2; ++k)
                ASSERT_EQ(r.trace[j][k], ref_trace[j][k]) << "cell " << j << "," << k;
        // Cells a frameshift owns after a 0 cell (F below 0): they join the
        // record that cell holds.
        if (pen.shift < 0) {
            const Reference values = score_only(routine, q, protein, pen);
            for (int32_t j = 1; j <= r.tlen - 2; ++j)
                for (int32_t k = 1; k <= q.n - 2; ++k)
                    shift_owned_after_zero +=
                        (r.trace[j][k] & (FLAG_UP | FLAG_LEFT | FLAG_QSHIFT1)) == FLAG_QSHIFT1 &&
                        values.h[static_cast<size_t>(j)][static_cast<size_t>(k + 1)] == 0;
        }
    }
    EXPECT_GT(kept_paths, 2000);
    EXPECT_GT(shift_owned_after_zero, 0);
}
