// Profile methods 1 and 2: position-based weights of the query and of the
// aligned hits that cover each query position.
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "align/aldat.hpp"
#include "align/profile.hpp"
#include "align/profile_scale.hpp"
#include "control/convert.hpp"
#include "control/fatal.hpp"
#include "control/mode_table.hpp"
#include "control/run_params.hpp"

namespace korvex {

namespace {

size_t code(char c) { return static_cast<unsigned char>(c); }
size_t at(int32_t j) { return static_cast<size_t>(j); }

// A guard message with one number, on the process's own standard error.
template <class T>
[[noreturn]] void guard_exit(int status, const char* format, T value) {
    char text[128];
    std::snprintf(text, sizeof text, format, value);
    fatal_exit_stderr(status, text);
}

// The members at one query position: the query and the entries active there,
// with the block lo..hi that all of them cover.
struct Members {
    std::vector<int> active;
    int32_t nactive = 1;
    int32_t lo = 0;
    int32_t hi = 0;
    int32_t width() const { return hi - lo + 1; }
};

Members members_at(int32_t j, int32_t len, const Aldat& aldat) {
    Members m;
    m.active.assign(aldat.entries.size(), 0);
    bool any = false;
    m.lo = 0;
    m.hi = len - 2;
    for (size_t e = 0; e < aldat.entries.size(); ++e) {
        const AldatEntry& entry = aldat.entries[e];
        if (entry.qstart > j || entry.qend < j) continue;
        m.active[e] = 1;
        ++m.nactive;
        m.lo = any ? std::max(m.lo, entry.qstart) : entry.qstart;
        m.hi = any ? std::min(m.hi, entry.qend) : entry.qend;
        any = true;
    }
    return m;
}

struct Weights {
    std::vector<double> seqwgt;  // normalised, active entries only
    double querywgt = 1.0;
    double total = 0.0;  // before normalisation
};

// Position-based weights over the block: at every block position each member
// gets 1 / (distinct codes x members sharing its code).
Weights weights_over_block(const char* query, const Aldat& aldat, const Members& m, size_t ncodes) {
    Weights w;
    w.seqwgt.assign(aldat.entries.size(), 0.0);
    std::vector<int> colcount(ncodes, 0);
    double qraw = 0.0;
    for (int32_t p = m.lo; p <= m.hi; ++p) {
        std::fill(colcount.begin(), colcount.end(), 0);
        ++colcount[code(query[p])];
        for (size_t e = 0; e < aldat.entries.size(); ++e)
            if (m.active[e]) ++colcount[code(aldat.entries[e].row[at(p)])];
        int distinct = 0;
        for (int c : colcount) distinct += c > 0 ? 1 : 0;
        qraw += 1.0 / (distinct * colcount[code(query[p])]);
        for (size_t e = 0; e < aldat.entries.size(); ++e)
            if (m.active[e])
                w.seqwgt[e] += 1.0 / (distinct * colcount[code(aldat.entries[e].row[at(p)])]);
    }
    w.total = qraw;
    bool any = false;
    for (size_t e = 0; e < aldat.entries.size(); ++e)
        if (m.active[e]) {
            w.total += w.seqwgt[e];
            any = true;
        }
    if (!any) return w;  // the query alone: weight 1
    for (size_t e = 0; e < aldat.entries.size(); ++e)
        if (m.active[e]) w.seqwgt[e] /= w.total;
    w.querywgt = qraw / w.total;
    return w;
}

// What the members of a stretch of positions share: the same active entries
// give the same block, identity filter, weights and block background, so
// these are computed once per change of the active entries.
struct Block {
    std::vector<int> unfiltered;  // active flags before the identity filter
    Members m;                    // after it
    Weights w;
    double sumposwgts = 0.0;
    double sumbgwgts = 0.0;
    std::vector<double> bg;  // background frequencies (POSWGTFAC above 0)
};

void fill_block(Block& b, const char* query, const Aldat& aldat, size_t ncodes, char g,
                const RunParams& p) {
    Members& m = b.m;
    if (m.width() <= 0) return;  // refused by the caller
    if (p.PIDTHRESH < 1.0) {
        pidfilter(query, aldat, 0, m.active, m.lo, m.hi, m.width(), m.nactive, g, p.PIDTHRESH);
        // Every earlier hit is a reference, active here or not.
        for (int32_t e = 0; e + 1 < aldat.count(); ++e)
            pidfilter(aldat.entries[at(e)].row.data(), aldat, e + 1, m.active, m.lo, m.hi,
                      m.width(), m.nactive, g, p.PIDTHRESH);
    }
    b.w = weights_over_block(query, aldat, m, ncodes);
    if (!(p.POSWGTFAC > 0)) return;
    const Weights& w = b.w;
    const int32_t width = m.width();
    b.sumposwgts = w.querywgt;
    b.sumbgwgts = width * w.querywgt;
    for (size_t e = 0; e < aldat.entries.size(); ++e)
        if (m.active[e]) {
            b.sumposwgts += w.seqwgt[e];
            b.sumbgwgts += width * w.seqwgt[e];
        }
    b.bg.assign(ncodes, 0.0);
    if (b.sumbgwgts == 0 || b.sumposwgts == 0) return;  // refused by the caller
    for (int32_t q = m.lo; q <= m.hi; ++q) b.bg[code(query[q])] += w.querywgt;
    for (size_t e = 0; e < aldat.entries.size(); ++e)
        if (m.active[e])
            for (int32_t q = m.lo; q <= m.hi; ++q)
                b.bg[code(aldat.entries[e].row[at(q)])] += w.seqwgt[e];
    for (double& f : b.bg) f /= b.sumbgwgts;
}

// Log-odds of every code at position j: weighted frequency at j against the
// weighted background of the block, times POSWGTFAC x PRECISION; 0 for a code
// missing from either.
std::vector<double> log_odds_at(int32_t j, const char* query, const Aldat& aldat, const Block& b,
                                size_t ncodes, const RunParams& p) {
    if (p.VERBOSE != 0) {
        std::fprintf(stderr, "In calc_profile2: sumbgwgts %g\n", b.sumbgwgts);
        std::fprintf(stderr, "In calc_profile2: sumposwgts %g\n", b.sumposwgts);
    }
    if (b.sumbgwgts == 0)
        guard_exit(1, "Problem with sumbgwgts in calc_profile2: %g\n", b.sumbgwgts);
    if (b.sumposwgts == 0)
        guard_exit(1, "Problem with sumposwgts in calc_profile2: %g\n", b.sumposwgts);

    const Members& m = b.m;
    const Weights& w = b.w;
    std::vector<double> pos(ncodes, 0.0);
    pos[code(query[j])] = w.querywgt;
    for (size_t e = 0; e < aldat.entries.size(); ++e)
        if (m.active[e]) pos[code(aldat.entries[e].row[at(j)])] += w.seqwgt[e];
    for (double& f : pos) f /= b.sumposwgts;

    std::vector<double> odds(ncodes, 0.0);
    for (size_t k = 0; k < ncodes; ++k)
        if (pos[k] > 0 && b.bg[k] > 0)
            odds[k] = std::log(pos[k] / b.bg[k]) * p.POSWGTFAC * p.PRECISION;
    return odds;
}

void print_weights(int32_t j, const Members& m, const Weights& w) {
    std::fprintf(stderr, "i:%d j:%d querywgt:%f\n", j, 0, w.querywgt);
    std::fflush(stderr);
    for (size_t e = 0; e < m.active.size(); ++e)
        if (m.active[e])
            std::fprintf(stderr, "++i:%d j:%d seqwgt[j]:%f\n", j, static_cast<int>(e), w.seqwgt[e]);
    std::fprintf(stderr, "i:%d j:%d sumwgt:%f\n", j, 0, w.total);
    std::fflush(stderr);
}

}  // namespace

void pidfilter(const char* reference, const Aldat& aldat, int32_t first, std::vector<int>& active,
               int32_t lo, int32_t hi, int32_t width, int32_t& nactive, char gapcode,
               double threshold) {
    for (int32_t a = std::max(first, 0); a < aldat.count(); ++a) {
        if (!active[at(a)]) continue;
        const std::vector<char>& row = aldat.entries[at(a)].row;
        int32_t same = 0;
        for (int32_t q = lo; q <= hi; ++q)
            if (reference[q] != gapcode && reference[q] == row[at(q)]) ++same;
        if (static_cast<double>(same) / width >= threshold) {
            active[at(a)] = 0;
            --nactive;
        }
    }
    if (nactive <= 0) guard_exit(1, "Error in pidfilter: *nactive = %d\n", nactive);
}

std::vector<int32_t> calc_profile2(const char* query, int32_t len, const PairscoreMatrix& matrix,
                                   LookupTable& lookup, const Aldat& aldat, const RunParams& p) {
    if (p.VERBOSE != 0) std::fputs("About to call dmlook\n", stderr);
    const size_t ncodes = at(matrix.inlen);
    const char g = static_cast<char>(xlat_code(matrix, p.GAP_CHARACTER));
    const char i = static_cast<char>(xlat_code(matrix, p.IGAP_CHARACTER));
    const int32_t last = len - 2;
    std::vector<std::vector<double>> real(ncodes, std::vector<double>(at(std::max(len, 0)), 0.0));
    std::vector<int32_t> poscount(at(std::max(len, 0)), 0);

    Block b;
    std::vector<std::pair<double, size_t>> here;
    for (int32_t j = 0; j <= last; ++j) {
        Members now = members_at(j, len, aldat);
        if (j == 0 || now.active != b.unfiltered) {
            b.unfiltered = now.active;
            b.m = std::move(now);
            fill_block(b, query, aldat, ncodes, g, p);
        }
        const Members& m = b.m;
        if (m.width() <= 0)
            guard_exit(-1, "Disaster in calc_profile2 - range invalid: %d\n", m.width());
        const Weights& w = b.w;
        if (p.VERBOSE == 20000) print_weights(j, m, w);
        std::vector<double> odds(ncodes, 0.0);
        if (p.POSWGTFAC > 0) odds = log_odds_at(j, query, aldat, b, ncodes, p);
        poscount[at(j)] = m.nactive;
        if (m.nactive >= 2) {
            // The active entries' weights and codes at j, in entry order.
            here.clear();
            for (size_t e = 0; e < aldat.entries.size(); ++e)
                if (m.active[e]) here.push_back({w.seqwgt[e], code(aldat.entries[e].row[at(j)])});
            for (size_t k = 0; k < ncodes; ++k) {
                double v = odds[k];
                if (p.PROFILE_WEIGHT_METHOD != 2 || odds[k] == 0.0)
                    for (const auto& [weight, c] : here) v += weight * matrix.scores[k][c];
                real[k][at(j)] = v;
            }
        }
        for (size_t k = 0; k < ncodes; ++k)
            real[k][at(j)] += w.querywgt * matrix.scores[k][code(query[j])];
    }

    rescale_to_matrix(real, len, matrix, lookup);
    if (p.VERBOSE != 0) {
        std::fputs("About to call FreeDLookup\n", stderr);
        std::fflush(stderr);
        std::fputs("About to return from calc_profile2\n", stderr);
        std::fflush(stderr);
    }

    // Position-specific gap penalties from the rescaled gap-code values.
    const ModeTraits& traits = mode_traits(p.MODE);
    if (traits.column_gaps && traits.gaps == GapModel::Simple) {
        for (int32_t j = 0; j <= last; ++j) {
            const double gv = lookup[code(g)][at(j)];
            lookup[code(g)][at(j)] = to_int32(-p.PEN_FACTOR * gv + p.LD_PEN);
        }
    } else if (traits.column_gaps) {
        const double r = static_cast<double>(p.LD_PEN) / p.LI_PEN;
        for (int32_t j = 0; j <= last; ++j) {
            const double gv = lookup[code(g)][at(j)];
            lookup[code(i)][at(j)] = to_int32(-p.PEN_FACTOR * gv + p.LI_PEN);
            lookup[code(g)][at(j)] = to_int32(-p.PEN_FACTOR * r * gv + p.LD_PEN);
        }
    }
    return poscount;
}

}  // namespace korvex
