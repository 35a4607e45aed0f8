#pragma once
// Our numerical layer for the fits: 1-based vectors and matrices, one
// Levenberg–Marquardt step with the classic alamda protocol (`mrqmin`), general
// linear least squares with held coefficients (`lfit`) and the linear solver
// under both (`gaussj`, on GSL's LU factorisation). Every routine returns 0 or
// a code and never ends the process.
//
// Codes: 11 solver work space, 12 int vector, 15 double vector, 17 matrix
// cannot be allocated; 33 singular or non-finite matrix; 34 exactly singular
// matrix (a zero pivot); 80 no coefficient free to fit; 81 a step of `mrqmin`
// without an initialising call.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace korvex {

// A vector indexed nl..nh. Storage runs from 0 so that data()[i] is the
// element i for every valid index (positions below nl are unused).
template <class T>
struct OneBasedVector {
    std::vector<T> v;
    long nl = 1;
    long nh = 0;
    T& operator[](long i) { return v[static_cast<std::size_t>(i)]; }
    const T& operator[](long i) const { return v[static_cast<std::size_t>(i)]; }
    T* data() { return v.data(); }
    const T* data() const { return v.data(); }
};
using IVector = OneBasedVector<int32_t>;
using DVector = OneBasedVector<double>;

// A matrix indexed [nrl..nrh][ncl..nch], stored the same way.
struct DMatrix {
    std::vector<std::vector<double>> rows;
    long nrl = 1, nrh = 0, ncl = 1, nch = 0;
    double* operator[](long i) { return rows[static_cast<std::size_t>(i)].data(); }
    const double* operator[](long i) const { return rows[static_cast<std::size_t>(i)].data(); }
};

// Allocators: 0, or 12 (ivector), 15 (dvector), 17 (dmatrix) when the memory
// cannot be had. Elements start at 0.
int ivector(IVector& out, long nl, long nh);
int dvector(DVector& out, long nl, long nh);
int dmatrix(DMatrix& out, long nrl, long nrh, long ncl, long nch);
void free_ivector(IVector& v);
void free_dvector(DVector& v);
void free_dmatrix(DMatrix& m);

// Model of `mrqmin`: y and dyda[1..na] at x for coefficients a[1..na].
using ModelFunc = void (*)(double x, const double* a, double* y, double* dyda, int na);

// Where the model vanishes, a point whose y is 0 adds exactly nothing to a
// fit and may be skipped. `vanishes(x_first, x_last, a)` is true only when the
// model and all its derivatives are exactly 0 at every x from x_first to
// x_last (so it stays true for a larger x_first); x ascends and sig is 1.
// `occupied` lists the points whose y is not 0, ascending: from the first
// point where the model vanishes on, only they are visited. Each skipped
// point would have added exactly 0 to chi-square, alpha and beta, so the fit
// is the same bit for bit.
struct ZeroTail {
    std::vector<int> occupied;
    bool (*vanishes)(double x_first, double x_last, const double* a) = nullptr;
};
// Basis of `lfit`: afunc[1..ma] at x.
using BasisFunc = void (*)(double x, double* afunc, int ma);

// Solves a·x = b in place for a[1..n][1..n] and b[1..n][1..m]: a becomes its
// inverse, b the solutions. 0, 11, 33 or 34.
int gaussj(DMatrix& a, int n, DMatrix& b, int m);

// The work space of one Levenberg–Marquardt fit, kept by `mrqmin` from the
// fit's initialising call (alamda < 0) to its closing call (alamda = 0) or its
// failure. Each fit owns one; a fit abandoned between steps lets it go (or
// calls end()), and fits with states of their own may run side by side.
class MrqminState {
public:
    bool is_open() const { return work_.has_value(); }
    void end() { work_.reset(); }

private:
    struct Work {
        std::vector<int> fitted;  // positions of the free coefficients, 1-based
        double ochisq = 0.0;
        DVector atry, beta, da, dyda;
        DMatrix oneda;
    };
    std::optional<Work> work_;
    friend int mrqmin(MrqminState& state, const double* x, const double* y, const double* sig,
                      int ndata, double* a, const int32_t* ia, int ma, DMatrix& covar,
                      DMatrix& alpha, double* chisq, ModelFunc funcs, double* alamda,
                      int32_t* error, const ZeroTail* tail);
};

// One Levenberg–Marquardt step over data x, y, sig [1..ndata] and coefficients
// a[1..ma] (only those with ia[j] != 0 move), with the fit's own state.
//  alamda < 0: initialise (alamda := 0.001, alpha, beta and chi-square at a),
//              then take a step;
//  alamda = 0: put the covariance (and alpha) in covar[1..ma][1..ma], held
//              rows and columns 0, and end the fit; a and chisq are unchanged;
//  otherwise:  try a + da with the diagonal of alpha scaled by (1 + alamda);
//              a lower chi-square is kept (alamda / 10), a higher or equal
//              one refused (alamda x 10, chisq := the previous chi-square).
// alamda and a are read from the caller on every call.
// With a `tail`, the points of it where the model vanishes are left out.
// Returns 0 or a code, also stored in *error; a failure ends the fit.
int mrqmin(MrqminState& state, const double* x, const double* y, const double* sig, int ndata,
           double* a, const int32_t* ia, int ma, DMatrix& covar, DMatrix& alpha, double* chisq,
           ModelFunc funcs, double* alamda, int32_t* error, const ZeroTail* tail = nullptr);

// General linear least squares: fits a[j] (ia[j] != 0) of y = sum a[j]·afunc[j](x),
// weights 1/sig², held coefficients kept. Fills covar[1..ma][1..ma] and
// chi-square over all terms. Returns 0, 80, 11, 17, 15, 33 or 34, also in *error.
int lfit(const double* x, const double* y, const double* sig, int ndat, double* a,
         const int32_t* ia, int ma, DMatrix& covar, double* chisq, BasisFunc funcs, int32_t* error);

}  // namespace korvex
