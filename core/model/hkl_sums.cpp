// Structure-factor sums over the unit-cell atoms of a phase: cached flat tables of the atoms, atom pairs
// related by the centre of symmetry, and vectorised sums (four atoms at a time, with AVX2 and FMA where
// the processor has them).
#include "hkl_sums.h"

#include "atominfo.h"
#include "hkl.h"
#include "magmode.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

namespace hklsum {

namespace {

using cd = std::complex<double>;

// Vector arithmetic.
// Four doubles per vector (GCC/Clang vector extensions): two SSE2 halves on the baseline processor, one
// AVX2 register in the AVX2 variant of the sums. The helpers take and give vectors by reference and are
// always inlined, so no vector crosses a function boundary.

using v4d = double __attribute__((vector_size(32)));
using v4i = long long __attribute__((vector_size(32)));
#define QV_INLINE static inline __attribute__((always_inline))

// The reductions below round by adding and subtracting 1.5 * 2^52; that needs IEEE double arithmetic as
// written (no reassociation, no extended intermediates).
#if defined(__FAST_MATH__) || (defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ != 0)
#error "hkl_sums.cpp needs strict IEEE double arithmetic"
#endif
constexpr double kRound = 6755399441055744.0; // 1.5 * 2^52: (x + kRound) - kRound rounds x to an integer

QV_INLINE void load(const double* p, v4d& v)
{
    std::memcpy(&v, p, sizeof v);
}

// sin x and cos x for |x| <= pi/4: the Taylor series to x^15 (sine) and x^16 (cosine), exact to rounding.
QV_INLINE void taylorSinCos(const v4d& x, v4d& sx, v4d& cx)
{
    const v4d x2 = x * x;
    v4d ps = v4d{} - 1.0 / 1307674368000.0;
    ps = ps * x2 + 1.0 / 6227020800.0;
    ps = ps * x2 - 1.0 / 39916800.0;
    ps = ps * x2 + 1.0 / 362880.0;
    ps = ps * x2 - 1.0 / 5040.0;
    ps = ps * x2 + 1.0 / 120.0;
    ps = ps * x2 - 1.0 / 6.0;
    sx = x + x * x2 * ps;
    v4d pc = v4d{} + 1.0 / 20922789888000.0;
    pc = pc * x2 - 1.0 / 87178291200.0;
    pc = pc * x2 + 1.0 / 479001600.0;
    pc = pc * x2 - 1.0 / 3628800.0;
    pc = pc * x2 + 1.0 / 40320.0;
    pc = pc * x2 - 1.0 / 720.0;
    pc = pc * x2 + 1.0 / 24.0;
    pc = pc * x2 - 0.5;
    cx = 1.0 + x2 * pc;
}

// sin(2 pi t) and cos(2 pi t). t is reduced in turns (exactly) to [-1/2, 1/2], then to a quadrant and an
// octant x in [-pi/4, pi/4].
QV_INLINE void sincos2pi(const v4d& t0, v4d& s, v4d& c)
{
    const v4d t = t0 - ((t0 + kRound) - kRound);
    const v4d q = (4.0 * t + kRound) - kRound; // quadrant -2 .. 2
    const v4d x = 6.283185307179586 * (t - 0.25 * q);
    v4d sx, cx;
    taylorSinCos(x, sx, cx);
    const v4i odd = (q == 1.0) | (q == -1.0);
    const v4d cq = odd ? sx : cx, sq = odd ? cx : sx;
    c = ((q > 0.5) | (q < -1.5)) ? -cq : cq;
    s = ((q < -0.5) | (q > 1.5)) ? -sq : sq;
}

// exp(x): x = k ln 2 + r with |r| <= ln 2 / 2 (Cody-Waite split of ln 2), Taylor series of e^r to r^13,
// times 2^k written into the exponent bits. Below -708 the result is 0 (instead of a subnormal), above
// 709 it is infinite; a NaN stays a NaN.
QV_INLINE void expv(const v4d& x0, v4d& y)
{
    const v4d x = x0 < -708.0 ? v4d{} - 708.0 : (x0 > 709.0 ? v4d{} + 709.0 : x0);
    const v4d kr = x * 1.4426950408889634 + kRound;
    const v4d k = kr - kRound;
    const v4d r = (x - k * 0.6931471803691238) - k * 1.9082149292705877e-10;
    v4d p = v4d{} + 1.0 / 6227020800.0;
    p = p * r + 1.0 / 479001600.0;
    p = p * r + 1.0 / 39916800.0;
    p = p * r + 1.0 / 3628800.0;
    p = p * r + 1.0 / 362880.0;
    p = p * r + 1.0 / 40320.0;
    p = p * r + 1.0 / 5040.0;
    p = p * r + 1.0 / 720.0;
    p = p * r + 1.0 / 120.0;
    p = p * r + 1.0 / 24.0;
    p = p * r + 1.0 / 6.0;
    p = p * r + 0.5;
    p = p * r + 1.0;
    p = p * r + 1.0;
    const v4d offset = v4d{} + kRound;
    v4i ki, ko;
    std::memcpy(&ki, &kr, sizeof ki);
    std::memcpy(&ko, &offset, sizeof ko);
    const v4i bits = (ki - ko + 1023) << 52; // 2^k, k in [-1022, 1023] after the clamp
    v4d scale;
    std::memcpy(&scale, &bits, sizeof scale);
    y = p * scale;
    y = x0 < -708.0 ? v4d{} : y;
    y = x0 > 709.0 ? v4d{} + std::numeric_limits<double>::infinity() : y;
    y = x0 == x0 ? y : x0;
}

// y = exp(-B s^2) for n values of B (the isotropic factors of the distinct B); B and y padded to a multiple
// of four.
QV_INLINE void isotropicBody(const double* B, size_t n, double s2, double* y)
{
    for (size_t i = 0; i < n; i += 4) {
        v4d b, e;
        load(B + i, b);
        const v4d x = -b * s2;
        expv(x, e);
        std::memcpy(y + i, &e, sizeof e);
    }
}

// Sums.

// Atoms as flat arrays, padded to a multiple of four with atoms of weight 0. q holds the coefficients of
// h^2, k^2, l^2, hk, hl, kl of the displacement exponent (all 0 for an isotropic atom).
struct Arrays
{
    const double* x;
    const double* y;
    const double* z;
    const double* wr;
    const double* wi;
    const double* q[6];
    size_t n;
};

// Centric: sum of w T cos(2 pi h.r) (the pair sum, see Table::sum); else sum of w T exp(-2 pi i h.r).
template <bool Aniso, bool Centric> QV_INLINE void sumBody(const Arrays& a, const double* hv, double* out)
{
    const double h = hv[0], k = hv[1], l = hv[2];
    const double m[6] = {h * h, k * k, l * l, h * k, h * l, k * l};
    v4d accr = v4d{}, acci = v4d{};
    for (size_t i = 0; i < a.n; i += 4) {
        v4d x, y, z, wr, wi;
        load(a.x + i, x);
        load(a.y + i, y);
        load(a.z + i, z);
        load(a.wr + i, wr);
        load(a.wi + i, wi);
        const v4d t = x * h + y * k + z * l;
        v4d s, c;
        sincos2pi(t, s, c);
        if constexpr (Aniso) {
            v4d q0, q1, q2, q3, q4, q5;
            load(a.q[0] + i, q0);
            load(a.q[1] + i, q1);
            load(a.q[2] + i, q2);
            load(a.q[3] + i, q3);
            load(a.q[4] + i, q4);
            load(a.q[5] + i, q5);
            const v4d e = -(((q0 * m[0] + q1 * m[1]) + (q2 * m[2] + q3 * m[3])) + (q4 * m[4] + q5 * m[5]));
            v4d T;
            expv(e, T);
            wr *= T;
            wi *= T;
        }
        if constexpr (Centric) {
            accr += wr * c;
            acci += wi * c;
        } else {
            accr += wr * c + wi * s;
            acci += wi * c - wr * s;
        }
    }
    out[0] = (accr[0] + accr[1]) + (accr[2] + accr[3]);
    out[1] = (acci[0] + acci[1]) + (acci[2] + acci[3]);
}

using SumFn = void (*)(const Arrays&, const double*, double*);

template <bool Aniso, bool Centric> void sumGeneric(const Arrays& a, const double* h, double* out)
{
    sumBody<Aniso, Centric>(a, h, out);
}

#if defined(__x86_64__)
#define QV_HAVE_AVX2 1
template <bool Aniso, bool Centric>
__attribute__((target("avx2,fma"))) void sumAvx2(const Arrays& a, const double* h, double* out)
{
    sumBody<Aniso, Centric>(a, h, out);
}

bool processorHasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0;
    return has;
}
#endif

std::atomic<bool> genericKernels{false};

using IsotropicFn = void (*)(const double*, size_t, double, double*);

void isotropicGeneric(const double* B, size_t n, double s2, double* y)
{
    isotropicBody(B, n, s2, y);
}

#ifdef QV_HAVE_AVX2
__attribute__((target("avx2,fma"))) void isotropicAvx2(const double* B, size_t n, double s2, double* y)
{
    isotropicBody(B, n, s2, y);
}
#endif

using SinCosFn = void (*)(const double*, size_t, double*, double*);

// sin x and cos x, x in radians with |x| up to 10^5: x = q pi/2 + r with q rounded to an integer and r
// from a three-part pi/2 (Cody-Waite, r exact to far below rounding), then the Taylor series on
// |r| <= pi/4 and the quadrant's signs. The angle's own rounding is kept, as in the library's functions.
QV_INLINE void sincosRadians(const v4d& x, v4d& s, v4d& c)
{
    const v4d q = (x * 0.6366197723675814 + kRound) - kRound;
    const v4d r = ((x - q * 1.5707963267341256) - q * 6.077100506303966e-11) - q * 2.0222662487959506e-21;
    v4d sr, cr;
    taylorSinCos(r, sr, cr);
    // Quadrant q mod 4 from the integer bits of q + kRound.
    const v4d qr = q + kRound;
    v4i qi;
    std::memcpy(&qi, &qr, sizeof qi);
    const v4i quadrant = qi & 3;
    const v4i odd = (quadrant & 1) != 0;
    const v4d sq = odd ? cr : sr, cq = odd ? sr : cr;
    s = (quadrant & 2) != 0 ? -sq : sq;
    c = ((quadrant == 1) | (quadrant == 2)) ? -cq : cq;
}

// sin and cos of n angles, four at a time; the last block padded with zeros.
QV_INLINE void sinCosBody(const double* x, size_t n, double* s, double* c)
{
    size_t i = 0;
    v4d v, vs, vc;
    for (; i + 4 <= n; i += 4) {
        load(x + i, v);
        sincosRadians(v, vs, vc);
        std::memcpy(s + i, &vs, sizeof vs);
        std::memcpy(c + i, &vc, sizeof vc);
    }
    if (i == n) return;
    double pad[4] = {0, 0, 0, 0};
    std::memcpy(pad, x + i, (n - i) * sizeof(double));
    load(pad, v);
    sincosRadians(v, vs, vc);
    std::memcpy(s + i, &vs, (n - i) * sizeof(double));
    std::memcpy(c + i, &vc, (n - i) * sizeof(double));
}

void sinCosGeneric(const double* x, size_t n, double* s, double* c)
{
    sinCosBody(x, n, s, c);
}

#ifdef QV_HAVE_AVX2
__attribute__((target("avx2,fma"))) void sinCosAvx2(const double* x, size_t n, double* s, double* c)
{
    sinCosBody(x, n, s, c);
}
#endif

IsotropicFn isotropicKernel()
{
#ifdef QV_HAVE_AVX2
    if (!genericKernels.load(std::memory_order_relaxed) && processorHasAvx2()) return isotropicAvx2;
#endif
    return isotropicGeneric;
}

SumFn kernel(bool aniso, bool centric)
{
#ifdef QV_HAVE_AVX2
    if (!genericKernels.load(std::memory_order_relaxed) && processorHasAvx2()) {
        if (aniso) return centric ? sumAvx2<true, true> : sumAvx2<true, false>;
        return centric ? sumAvx2<false, true> : sumAvx2<false, false>;
    }
#endif
    if (aniso) return centric ? sumGeneric<true, true> : sumGeneric<true, false>;
    return centric ? sumGeneric<false, true> : sumGeneric<false, false>;
}

// Helpers.

// Calls fn(site, atom) for the unit-cell atoms of a phase, site by site through the running end indices
// the cell generation writes; indices beyond the list are never visited.
template <class Fn> void forEachCellAtom(const MagMode& phase, Fn fn)
{
    size_t i = 0;
    for (const AtomInfo* site : phase.sites) {
        if (!site) continue;
        const size_t end = static_cast<size_t>(std::max(0, site->cellAtomEnd));
        for (; i < end && i < phase.cellAtoms.size(); ++i)
            if (phase.cellAtoms[i]) fn(*site, *phase.cellAtoms[i]);
    }
}

QV_INLINE uint64_t bitsOf(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

bool sameBits(double a, double b)
{
    return bitsOf(a) == bitsOf(b);
}

bool sameReflection(const Reflection& a, const Reflection& b)
{
    return a.weight == b.weight && a.atomicDisplacement == b.atomicDisplacement && sameBits(a.s, b.s) &&
           sameBits(a.lambda, b.lambda) && sameBits(a.overallB, b.overallB);
}

double frac(double x)
{
    return x - std::floor(x);
}

// Positions equal modulo lattice translations, within 1e-12 in fractions (images generated by the cell
// expansion agree to rounding).
bool samePositionModLattice(const Eigen::Vector3d& a, const Eigen::Vector3d& b)
{
    for (int i = 0; i < 3; ++i) {
        double d = a[i] - b[i];
        d -= std::round(d);
        if (!(std::fabs(d) < 1e-12)) return false;
    }
    return true;
}

constexpr int kMemo = 8;
constexpr size_t kSlack = 40; // at least the longest fixed block of one atom in a signature
thread_local bool usedCentre = false;

} // namespace

// Table.

class Table
{
public:
    Table(const MagMode* p, bool ff, bool ad) : phase(p), phaseId(p->id), formFactors(ff), atomicDisplacement(ad) {}

    const MagMode* phase;
    const unsigned long long phaseId; // a later phase may take a freed phase's address, never its id
    const bool formFactors;
    const bool atomicDisplacement;
    uint64_t lastUse = 0;
    uint64_t checkedInScope = 0; // the scope in which the table was last checked against its phase

    void refresh(const MagMode& live);
    cd sum(const Eigen::Vector3d& h, const Reflection& r);

private:
    struct Atom
    {
        Eigen::Vector3d r;
        cd base;         // occupancy x scattering length, or the occupancy where form factors multiply it
        int bGroup = -1; // index into bValues; -1: no isotropic factor
        int type = -1;   // index into types (form factors)
        std::array<double, 6> q{};
    };
    struct FormFactor
    {
        std::array<double, 9> c{};
        Eigen::VectorXcd dispersion;
    };
    struct Layout
    {
        size_t count = 0;
        std::vector<double> x, y, z, wr, wi;
        std::array<std::vector<double>, 6> q;
        std::vector<cd> base;
        std::vector<int> bGroup, type;
        bool weightsValid = false;
        Reflection weightsFor;

        void clear();
        void add(const Atom& a, const Eigen::Vector3d& r, cd base);
        void pad();
        Arrays arrays() const;
    };
    struct Memo
    {
        std::array<uint64_t, 3> h;
        Reflection r;
        cd F;
    };

    bool changed(const MagMode& live) const;
    void rebuild(const MagMode& live);
    void pairAtoms(const std::vector<Atom>& atoms, const Eigen::Vector3d& t);
    void factors(const Reflection& r);
    void weights(Layout& L, const Reflection& r);
    cd run(const Layout& L, const Eigen::Vector3d& h, bool centric) const;

    std::vector<double> built; // the values the table was made from (writeSignature), then kSlack zeros
    size_t builtSize = 0;
    Layout all, unpaired, pairs;
    bool anyAniso = false;
    bool centric = false;
    Eigen::Vector3d halfShift = Eigen::Vector3d::Zero(); // t / 2 of the inversion {-1 | t}
    std::vector<double> bValues;
    std::vector<FormFactor> types;
    std::vector<double> bFactor; // per distinct B and form factor, for factorsFor
    std::vector<cd> typeWeight;
    bool factorsValid = false;
    Reflection factorsFor;
    std::array<Memo, kMemo> memo{};
    int memoCount = 0, memoNext = 0;
    bool ready = false;
};

void Table::Layout::clear()
{
    count = 0;
    for (auto* v : {&x, &y, &z, &wr, &wi})
        v->clear();
    for (auto& v : q)
        v.clear();
    base.clear();
    bGroup.clear();
    type.clear();
    weightsValid = false;
}

void Table::Layout::add(const Atom& a, const Eigen::Vector3d& r, cd b)
{
    ++count;
    x.push_back(r.x());
    y.push_back(r.y());
    z.push_back(r.z());
    for (int i = 0; i < 6; ++i)
        q[static_cast<size_t>(i)].push_back(a.q[static_cast<size_t>(i)]);
    base.push_back(b);
    bGroup.push_back(a.bGroup);
    type.push_back(a.type);
}

void Table::Layout::pad()
{
    const size_t n = (count + 3) / 4 * 4;
    for (auto* v : {&x, &y, &z})
        v->resize(n, 0.0);
    for (auto& v : q)
        v.resize(n, 0.0);
    wr.assign(n, 0.0);
    wi.assign(n, 0.0);
}

Arrays Table::Layout::arrays() const
{
    Arrays a{x.data(), y.data(), z.data(), wr.data(), wi.data(), {}, x.size()};
    for (size_t i = 0; i < 6; ++i)
        a.q[i] = q[i].data();
    return a;
}

namespace {
bool nearIdentity(const Eigen::Matrix3d& R)
{
    // Wider than generatingRotation's own test, so that every atom it searches for is counted.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            if (!(std::fabs(R(i, j) - (i == j ? 1.0 : 0.0)) <= 1e-9)) return false;
    return true;
}

// The values the table is made from, in the order Table::changed reads them: per atom the position,
// occupancy and scattering data; with the atoms' own displacement parameters B and the anisotropy flag,
// for anisotropic atoms the tensor and the recorded rotation, and a mark whether that rotation is the
// identity: the generating operation is then searched among the phase's operations, so the site position
// follows, and the operations end the list.
void writeSignature(const MagMode& live, bool formFactors, bool atomicDisplacement, std::vector<double>& out)
{
    out.clear();
    auto put = [&out](const double* v, long n) { out.insert(out.end(), v, v + n); };
    bool searched = false;
    forEachCellAtom(live, [&](const AtomInfo& site, const AtomInfo& atom) {
        put(atom.position.data(), 3);
        if (!formFactors) {
            const double v[3] = {atom.occupancy, atom.scatteringLengthRe, atom.scatteringLengthIm};
            put(v, 3);
        } else {
            const double v[2] = {atom.occupancy, static_cast<double>(atom.anomalousDispersion->size())};
            put(v, 2);
            put(atom.xrayCoefficients->data(), 9);
            put(reinterpret_cast<const double*>(atom.anomalousDispersion->data()),
                2 * atom.anomalousDispersion->size());
        }
        if (!atomicDisplacement) return;
        const double v[2] = {atom.B, atom.aniso ? 1.0 : 0.0};
        put(v, 2);
        if (!atom.aniso) return;
        put(atom.Baniso->data(), 9);
        put(atom.multipoleFrame->data(), 9);
        const bool search = nearIdentity(atom.multipoleFrame);
        out.push_back(search ? 1.0 : 0.0);
        if (search) {
            put(site.position.data(), 3);
            searched = true;
        }
    });
    if (!searched) return;
    out.push_back(static_cast<double>(live.operators.size()));
    for (const Symmetry_operator& op : live.operators) {
        put(op.rotation.data(), 9);
        put(op.translation.data(), 3);
    }
}

// Differing bits of two values.
QV_INLINE uint64_t x(double a, double b)
{
    return bitsOf(a) ^ bitsOf(b);
}

// Differing bits of nine stored values and nine values of an Eigen matrix, four at a time.
QV_INLINE uint64_t differ9(const double* p, const double* v)
{
    v4i a0, a1, b0, b1;
    std::memcpy(&a0, p, sizeof a0);
    std::memcpy(&a1, p + 4, sizeof a1);
    std::memcpy(&b0, v, sizeof b0);
    std::memcpy(&b1, v + 4, sizeof b1);
    const v4i d = (a0 ^ b0) | (a1 ^ b1);
    return static_cast<uint64_t>((d[0] | d[1]) | (d[2] | d[3])) | x(p[8], v[8]);
}

// Table::changed, for the generic and the AVX2 build.
QV_INLINE bool changedBody(const double* p, const double* const end, bool formFactors,
                           bool atomicDisplacement, const MagMode& live)
{
    bool searched = false;
    size_t i = 0;
    const size_t count = live.cellAtoms.size();
    for (const AtomInfo* site : live.sites) {
        if (!site) continue;
        const size_t stop = std::min(count, static_cast<size_t>(std::max(0, site->cellAtomEnd)));
        for (; i < stop; ++i) {
            const AtomInfo* atom = live.cellAtoms[i];
            if (!atom) continue;
            if (p >= end) return true;
            const Eigen::Vector3d& r = atom->position;
            uint64_t d = x(p[0], r.x()) | x(p[1], r.y()) | x(p[2], r.z()) | x(p[3], atom->occupancy);
            p += 4;
            if (!formFactors) {
                d |= x(p[0], atom->scatteringLengthRe) | x(p[1], atom->scatteringLengthIm);
                p += 2;
            } else {
                const Eigen::VectorXcd& disp = atom->anomalousDispersion;
                d |= x(p[0], static_cast<double>(disp.size())) |
                     differ9(p + 1, atom->xrayCoefficients->data());
                p += 10;
                if (d != 0 || end - p < 2 * disp.size()) return true;
                for (Eigen::Index k = 0; k < disp.size(); ++k)
                    d |= x(p[2 * k], disp[k].real()) | x(p[2 * k + 1], disp[k].imag());
                p += 2 * disp.size();
            }
            if (atomicDisplacement) {
                d |= x(p[0], atom->B) | x(p[1], atom->aniso ? 1.0 : 0.0);
                p += 2;
                if (atom->aniso) {
                    d |= differ9(p, atom->Baniso->data()) | differ9(p + 9, atom->multipoleFrame->data());
                    p += 18;
                    // The mark written with the rotation holds when the rotation is the same.
                    if (*p++ != 0.0) {
                        const Eigen::Vector3d& x0 = site->position;
                        d |= x(p[0], x0.x()) | x(p[1], x0.y()) | x(p[2], x0.z());
                        p += 3;
                        searched = true;
                    }
                }
            }
            if (d != 0) return true;
        }
    }
    if (searched) {
        if (end - p < 1 + 12 * static_cast<long>(live.operators.size())) return true;
        uint64_t d = x(*p++, static_cast<double>(live.operators.size()));
        for (const Symmetry_operator& op : live.operators) {
            const Eigen::Vector3d& t = op.translation;
            d |= differ9(p, op.rotation.data()) | x(p[9], t.x()) | x(p[10], t.y()) | x(p[11], t.z());
            p += 12;
        }
        if (d != 0) return true;
    }
    return p != end;
}

bool changedGeneric(const double* p, const double* end, bool formFactors, bool atomicDisplacement,
                    const MagMode& live)
{
    return changedBody(p, end, formFactors, atomicDisplacement, live);
}

#ifdef QV_HAVE_AVX2
__attribute__((target("avx2,fma"))) bool changedAvx2(const double* p, const double* end, bool formFactors,
                                                     bool atomicDisplacement, const MagMode& live)
{
    return changedBody(p, end, formFactors, atomicDisplacement, live);
}
#endif
} // namespace

// Compares the atoms with the signature written when the table was made, in the same order (loads and
// exclusive ors only: it runs on every reflection), stopping at the first difference. Bit for bit: a NaN
// equals itself. The store ends in kSlack values that no signature uses, so that the fixed block of one
// atom may be read past the end of the signature before the final length check.
bool Table::changed(const MagMode& live) const
{
    if (!ready) return true;
    const double* p = built.data();
#ifdef QV_HAVE_AVX2
    if (!genericKernels.load(std::memory_order_relaxed) && processorHasAvx2())
        return changedAvx2(p, p + builtSize, formFactors, atomicDisplacement, live);
#endif
    return changedGeneric(p, p + builtSize, formFactors, atomicDisplacement, live);
}

void Table::refresh(const MagMode& live)
{
    if (!changed(live)) return;
    writeSignature(live, formFactors, atomicDisplacement, built);
    builtSize = built.size();
    built.resize(builtSize + kSlack, 0.0);
    rebuild(live);
    ready = true;
}

void Table::rebuild(const MagMode& live)
{
    memoCount = 0;
    memoNext = 0;
    factorsValid = false;
    bValues.clear();
    types.clear();
    anyAniso = false;
    std::vector<Atom> atoms;
    std::unordered_map<uint64_t, int> groupOfB;
    forEachCellAtom(live, [&](const AtomInfo& site, const AtomInfo& atom) {
        Atom a;
        a.r = atom.position;
        if (!formFactors) {
            a.base = atom.occupancy * cd(atom.scatteringLengthRe, atom.scatteringLengthIm);
        } else {
            a.base = cd(atom.occupancy, 0);
            FormFactor f;
            for (size_t i = 0; i < 9; ++i)
                f.c[i] = atom.xrayCoefficients[static_cast<Eigen::Index>(i)];
            f.dispersion = atom.anomalousDispersion;
            auto same = [&f](const FormFactor& g) {
                return g.c == f.c && g.dispersion.size() == f.dispersion.size() &&
                       (f.dispersion.size() == 0 || g.dispersion == f.dispersion);
            };
            const auto it = std::find_if(types.begin(), types.end(), same);
            a.type = static_cast<int>(it - types.begin());
            if (it == types.end()) types.push_back(f);
        }
        if (atomicDisplacement) {
            if (atom.aniso) {
                // exp(-v.beta v) with v = O^T h: the exponent is h.(O beta O^T) h.
                const Eigen::Matrix3d O = hklformula::generatingRotation(live, site, atom);
                const Eigen::Matrix3d b = O * *atom.Baniso * O.transpose();
                a.q = {b(0, 0), b(1, 1), b(2, 2), b(0, 1) + b(1, 0), b(0, 2) + b(2, 0), b(1, 2) + b(2, 1)};
                anyAniso = true;
            } else {
                const auto found = groupOfB.emplace(bitsOf(atom.B), static_cast<int>(bValues.size()));
                if (found.second) bValues.push_back(atom.B);
                a.bGroup = found.first->second;
            }
        }
        atoms.push_back(a);
    });

    bValues.resize((bValues.size() + 3) / 4 * 4, 0.0); // padding for the four-wide exponentials
    all.clear();
    for (const Atom& a : atoms)
        all.add(a, a.r, a.base);
    all.pad();

    // The first operation -1 of the group (any will do: a pair is kept only where the atoms are found).
    centric = false;
    for (const Symmetry_operator* op : live.activeOperators()) {
        if (op && op->rotation == -Eigen::Matrix3d::Identity()) {
            centric = true;
            halfShift = op->translation / 2;
            pairAtoms(atoms, op->translation);
            break;
        }
    }
}

// Atoms r and t - r (modulo the lattice) with the same scattering and displacement: for integral h their
// two terms are 2 w T exp(-pi i h.t) cos(2 pi h.(r - t/2)); an atom on the centre itself gives one such
// term with weight w.
void Table::pairAtoms(const std::vector<Atom>& atoms, const Eigen::Vector3d& t)
{
    unpaired.clear();
    pairs.clear();
    const size_t n = atoms.size();
    // Positions that are not numbers cannot be sorted; such a cell is summed atom by atom.
    const bool finite = t.allFinite() && std::all_of(atoms.begin(), atoms.end(),
                                                     [](const Atom& a) { return a.r.allFinite(); });
    if (!finite) {
        centric = false;
        return;
    }
    std::vector<size_t> order(n);
    std::vector<double> key(n);
    for (size_t i = 0; i < n; ++i) {
        order[i] = i;
        key[i] = frac(atoms[i].r.x());
    }
    std::sort(order.begin(), order.end(), [&key](size_t a, size_t b) { return key[a] < key[b]; });
    std::vector<double> sorted(n);
    for (size_t i = 0; i < n; ++i)
        sorted[i] = key[order[i]];
    std::vector<char> used(n, 0);
    const double tol = 1e-12;
    auto sameData = [](const Atom& a, const Atom& b) {
        if (!sameBits(a.base.real(), b.base.real()) || !sameBits(a.base.imag(), b.base.imag())) return false;
        if (a.bGroup != b.bGroup || a.type != b.type) return false;
        for (size_t i = 0; i < 6; ++i)
            if (!sameBits(a.q[i], b.q[i])) return false;
        return true;
    };
    for (size_t i = 0; i < n; ++i) {
        if (used[i]) continue;
        const Atom& a = atoms[i];
        const Eigen::Vector3d target = t - a.r;
        const double tx = frac(target.x());
        size_t partner = n;
        for (double centre : {tx, tx - 1.0, tx + 1.0}) {
            auto it = std::lower_bound(sorted.begin(), sorted.end(), centre - tol);
            for (; it != sorted.end() && *it <= centre + tol && partner == n; ++it) {
                const size_t j = order[static_cast<size_t>(it - sorted.begin())];
                if (!used[j] && samePositionModLattice(atoms[j].r, target) && sameData(a, atoms[j]))
                    partner = j;
            }
        }
        used[i] = 1;
        if (partner == n) {
            unpaired.add(a, a.r, a.base);
            continue;
        }
        used[partner] = 1;
        pairs.add(a, a.r - t / 2, partner == i ? a.base : 2.0 * a.base);
    }
    unpaired.pad();
    pairs.pad();
    if (pairs.count == 0) centric = false;
}

void Table::factors(const Reflection& r)
{
    if (factorsValid && sameReflection(factorsFor, r)) return;
    const double s2 = r.s * r.s;
    // exp(-B s^2) once per distinct B (the atoms of a site share theirs), four at a time; entry 0 is the
    // factor 1 of the atoms without an isotropic factor.
    const size_t nb = (bValues.size() + 3) / 4 * 4;
    bFactor.resize(1 + nb);
    bFactor[0] = 1.0;
    isotropicKernel()(bValues.data(), nb, s2, bFactor.data() + 1);
    typeWeight.resize(types.size());
    for (size_t t = 0; t < types.size(); ++t) {
        const auto& x = types[t].c; // a1..a4, b1..b4, c
        double f0 = x[8];
        for (size_t j = 0; j < 4; ++j)
            f0 += x[j] * std::exp(-x[j + 4] * s2);
        cd disp(0, 0);
        if (r.weight == Weight::Xray || r.weight == Weight::SchwingerXray) {
            int pair = 0;
            if (r.lambda < 0.61)
                pair = 4;
            else if (r.lambda < 1.45)
                pair = 3;
            else if (r.lambda < 1.84)
                pair = 2;
            else if (r.lambda < 2.19)
                pair = 1;
            // An element without the five tabulated pairs has no dispersion correction.
            if (pair < types[t].dispersion.size()) disp = types[t].dispersion[pair];
        }
        const cd f(f0 + disp.real(), disp.imag());
        const double Z = x[0] + x[1] + x[2] + x[3] + x[8]; // electron count: f0 at s = 0
        typeWeight[t] = r.weight == Weight::Xray ? f : Z - f;
    }
    factorsValid = true;
    factorsFor = r;
}

void Table::weights(Layout& L, const Reflection& r)
{
    if (L.weightsValid && sameReflection(L.weightsFor, r)) return;
    factors(r);
    const double* bf = bFactor.data();
    if (formFactors) {
        for (size_t a = 0; a < L.count; ++a) {
            const cd w = L.base[a] * bf[L.bGroup[a] + 1] * typeWeight[static_cast<size_t>(L.type[a])];
            L.wr[a] = w.real();
            L.wi[a] = w.imag();
        }
    } else {
        for (size_t a = 0; a < L.count; ++a) {
            const double f = bf[L.bGroup[a] + 1];
            L.wr[a] = L.base[a].real() * f;
            L.wi[a] = L.base[a].imag() * f;
        }
    }
    L.weightsValid = true;
    L.weightsFor = r;
}

cd Table::run(const Layout& L, const Eigen::Vector3d& h, bool centricSum) const
{
    if (L.count == 0) return {0, 0};
    const double hv[3] = {h.x(), h.y(), h.z()};
    double out[2];
    kernel(anyAniso, centricSum)(L.arrays(), hv, out);
    return {out[0], out[1]};
}

cd Table::sum(const Eigen::Vector3d& h, const Reflection& r)
{
    const std::array<uint64_t, 3> hb = {bitsOf(h.x()), bitsOf(h.y()), bitsOf(h.z())};
    for (int i = 0; i < memoCount; ++i)
        if (memo[static_cast<size_t>(i)].h == hb && sameReflection(memo[static_cast<size_t>(i)].r, r))
            return memo[static_cast<size_t>(i)].F;

    // The pair sum needs integral indices: exp(-2 pi i h.n) = 1 for the lattice vector n between t - r
    // and the partner's position.
    const bool integral =
        h.x() == std::round(h.x()) && h.y() == std::round(h.y()) && h.z() == std::round(h.z());
    usedCentre = centric && integral;
    cd F;
    if (usedCentre) {
        weights(pairs, r);
        weights(unpaired, r);
        double t = h.dot(halfShift);
        t -= std::round(t);
        const double arg = -2 * 3.141592653589793 * t;
        F = run(pairs, h, true) * cd(std::cos(arg), std::sin(arg)) + run(unpaired, h, false);
    } else {
        weights(all, r);
        F = run(all, h, false);
    }
    if (!r.atomicDisplacement) F *= std::exp(-r.overallB * (r.s * r.s));

    Memo& m = memo[static_cast<size_t>(memoNext)];
    m.h = hb;
    m.r = r;
    m.F = F;
    memoNext = (memoNext + 1) % kMemo;
    memoCount = std::min(memoCount + 1, kMemo);
    return F;
}

// Registry.

namespace {
struct Registry
{
    std::vector<std::unique_ptr<Table>> tables;
    uint64_t clock = 0;
    int scopeDepth = 0; // hkl::SameModel objects alive on this thread
    uint64_t scope = 0; // number of the outermost one
};
thread_local Registry registry;
constexpr size_t kMaxTables = 8; // a few phases, each with a neutron and a form-factor table
} // namespace

Table& tableOf(const MagMode& phase, bool formFactors, bool atomicDisplacement)
{
    Registry& reg = registry;
    ++reg.clock;
    // A table of another phase that lived at this address is dropped: inside a scope it would be taken
    // unchecked.
    reg.tables.erase(std::remove_if(reg.tables.begin(), reg.tables.end(),
                                    [&](const auto& t) { return t->phase == &phase && t->phaseId != phase.id; }),
                     reg.tables.end());
    Table* found = nullptr;
    for (auto& t : reg.tables)
        if (t->phase == &phase && t->formFactors == formFactors &&
            t->atomicDisplacement == atomicDisplacement) {
            found = t.get();
            break;
        }
    if (!found) {
        if (reg.tables.size() >= kMaxTables) {
            auto oldest =
                std::min_element(reg.tables.begin(), reg.tables.end(),
                                 [](const auto& a, const auto& b) { return a->lastUse < b->lastUse; });
            reg.tables.erase(oldest);
        }
        reg.tables.push_back(std::make_unique<Table>(&phase, formFactors, atomicDisplacement));
        found = reg.tables.back().get();
    }
    found->lastUse = reg.clock;
    if (reg.scopeDepth > 0 && found->checkedInScope == reg.scope) return *found;
    found->refresh(phase);
    if (reg.scopeDepth > 0) found->checkedInScope = reg.scope;
    return *found;
}

std::complex<double> structureFactor(Table& table, const Eigen::Vector3d& h, const Reflection& r)
{
    return table.sum(h, r);
}

void enterSameModel()
{
    Registry& reg = registry;
    if (reg.scopeDepth++ == 0) ++reg.scope;
}

void modelChanged()
{
    Registry& reg = registry;
    if (reg.scopeDepth > 0) ++reg.scope;
}

uint64_t sameModelScope()
{
    const Registry& reg = registry;
    return reg.scopeDepth > 0 ? reg.scope : 0;
}

void leaveSameModel()
{
    Registry& reg = registry;
    if (reg.scopeDepth > 0) --reg.scopeDepth;
}

void sinCos(const double* x, size_t n, double* s, double* c)
{
#ifdef QV_HAVE_AVX2
    if (!genericKernels.load(std::memory_order_relaxed) && processorHasAvx2())
        sinCosAvx2(x, n, s, c);
    else
#endif
        sinCosGeneric(x, n, s, c);
    // Angles beyond the reduction's range go to the library.
    for (size_t i = 0; i < n; ++i)
        if (std::fabs(x[i]) > 1e5) {
            s[i] = std::sin(x[i]);
            c[i] = std::cos(x[i]);
        }
}

void useGenericKernels(bool generic)
{
    genericKernels.store(generic);
    registry.tables.clear(); // remembered sums came from the other kernels
}

void clearTables()
{
    registry.tables.clear();
}

bool lastSumUsedCentre()
{
    return usedCentre;
}

} // namespace hklsum
