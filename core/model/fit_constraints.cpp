// Constraint expansion of the refinement model: plain relations and bounds between parameters, relations
// between magnetic moments and their moduli, and the symmetry ties of local susceptibility tensors.
#include <cmath>
#include <complex>
#include <limits>

#include "hkl_constants.h"
#include "polmat.h"
#include "site_symmetrise.h"
#include "symmetry/rotmats.h"

namespace {
using hklconst::deg;

// Rounds a stored double of zero or more to the nearest whole number by adding a half and
// truncating: 2.9999999 gives 3, where a bare cast would give 2.
int readIndex(double v)
{
    return static_cast<int>(v + 0.5);
}

// Constraint rows use an extended numbering that inserts six derived entries per magnetic site
// into each phase, so it runs ahead of the positions in the full vector. With offset 0, count 20,
// structural 10, one site, no domains and E = 0, derivedStart() is 17, indices 17 to 22 are
// derived, and bound() is 26, one past the phase's last extended index.
struct PhaseBlocks
{
    int offset = 0, count = 0, structural = 0, sites = 0, domains = 0;
    int E = 0; // derived entries of the phases before this one
    int D() const { return 6 * sites; }
    int bound() const { return offset + count + E + D(); }
    int derivedStart() const { return offset + E + structural + 7 * sites + domains; }
    // A position in the full vector, not an extended index, so E is left out. Each site has seven
    // slots there; the code below reads the first six as moment or tensor components.
    int base(int s) const { return offset + structural + 7 * s; }
};

// E is a running total, so the phases must come in the order of their parameters in the full
// vector: the derived entries of one phase shift every phase after it.
std::vector<PhaseBlocks> blocksOf(const std::vector<MagMode*>& phases)
{
    std::vector<PhaseBlocks> out;
    int E = 0;
    for (const MagMode* p : phases) {
        PhaseBlocks b;
        b.offset = p->firstParameterIndex;
        b.count = p->totalParameterCount;
        b.structural = p->nuclearParameterCount;
        b.sites = static_cast<int>(p->magneticSites.size());
        b.domains = static_cast<int>(p->magneticDomains.size());
        b.E = E;
        E += b.D();
        out.push_back(b);
    }
    return out;
}

// An extended index resolved: its phase, and either a full position or a derived (sub-block, site).
struct Extended
{
    int phase = -1;
    bool derived = false;
    int position = -1;
    int subBlock = -1;
    int site = -1;
};

// Picks the first phase whose bound lies beyond e. An index before the derived range loses only
// the shift of earlier phases, one after it loses this phase's D() as well: in the example at
// PhaseBlocks, 16 stays 16 and 23 becomes 17. Past the last phase, phase stays -1.
Extended resolve(const std::vector<PhaseBlocks>& blocks, int e)
{
    Extended r;
    int totalDerived = 0;
    for (size_t a = 0; a < blocks.size(); ++a) {
        const PhaseBlocks& b = blocks[a];
        totalDerived += b.D();
        if (b.bound() <= e) continue;
        r.phase = static_cast<int>(a);
        const int start = b.derivedStart();
        if (b.sites > 0 && e >= start && e < start + b.D()) {
            r.derived = true;
            // The derived range runs sub-block by sub-block, with all sites inside each. With two
            // sites and start 20, index 25 gives 5 / 2 = sub-block 2 and the remainder, site 1.
            r.subBlock = (e - start) / b.sites;
            r.site = e - start - r.subBlock * b.sites;
        } else {
            r.position = e < start + b.D() ? e - b.E : e - b.E - b.D();
        }
        return r;
    }
    // After the last phase: pattern parameters, beyond every derived entry.
    r.position = e - totalDerived;
    return r;
}

enum Kind { KindM, KindMr, KindMi };

// Sub-blocks 2 and 4 refer to the real part of the moment, 3 and 5 to the imaginary part, 0 and 1
// to the whole. As targets in apply_constraints, 0, 2 and 3 copy components, while 1, 4 and 5
// rescale to a modulus.
Kind kindOf(int subBlock)
{
    if (subBlock == 2 || subBlock == 4) return KindMr;
    if (subBlock == 3 || subBlock == 5) return KindMi;
    return KindM;
}

} // namespace

namespace polmat_detail {

// The components of v count along unit vectors of the cell axes, so the cell lengths cancel and
// only the angles matter. With gamma = 120 and alpha = beta = 90, v = (1, 1, 0) becomes (0.5,
// 0.866, 0) with length 1, not the square root of 2.
Eigen::Vector3d cellToCartesian(const Eigen::Vector3d& v, double a, double b, double c, double alpha,
                                double beta, double gamma)
{
    const Eigen::Vector3d A(a, 0, 0);
    const Eigen::Vector3d B(b * std::cos(gamma * deg), b * std::sin(gamma * deg), 0);
    const double sb = std::sin(beta * deg), sg = std::sin(gamma * deg);
    // These zeros would end in a division by zero below. The NaN carries into every modulus taken
    // from the result, and comparisons with it are false, so no bound is applied.
    if (sb == 0.0 || sg == 0.0 || a == 0.0 || b == 0.0 || c == 0.0)
        return Eigen::Vector3d::Constant(std::numeric_limits<double>::quiet_NaN());
    // Turns C about the x axis until its angle to B is alpha; with three right angles delta is 0
    // and C lies along z. Angles that cannot form a cell push the argument beyond 1 and give NaN.
    // The division by deg returns to degrees, the unit in which beta is passed to RotY.
    const double delta =
        std::asin((std::cos(beta * deg) * std::cos(gamma * deg) - std::cos(alpha * deg)) / (sb * sg)) / deg;
    const Eigen::Vector3d C = c * RotX(delta) * RotY(-beta) * Eigen::Vector3d(1, 0, 0);
    return v(0) * A / A.norm() + v(1) * B / B.norm() + v(2) * C / C.norm();
}

// The code's pattern in the tensor's own components: right for displacement parameters along the crystal
// axes, and for local susceptibility tensors only where the local frame is aligned with the crystal axes
// (the refinement uses MagMode::localChiRestriction, which carries the pattern into the cell's frame).
void tieSusceptibility(int code, Eigen::Matrix<double, 6, 1>& chi)
{
    TensorRestriction::ofCode(code).apply(chi);
}

// Builds the complex moment of site s from its six refined numbers, which are coefficients of
// basis vectors or the components themselves, depending on the phase's flags. A site without
// usable basis vectors gets a zero moment.
Eigen::Vector3cd siteMoment(const MagMode& phase, int s, const Eigen::Matrix<double, 6, 1>& P)
{
    using cd = std::complex<double>;
    Eigen::Vector3cd M = Eigen::Vector3cd::Zero();
    if (phase.useBasisVectors && phase.useIrrepsBasisVectors) {
        const auto& bv = phase.irreps.basisVectors;
        const auto& flags = phase.irreps.basisVectorFlags;
        // Counts the flagged vectors across all selected irreps, so coefficients belong to them in
        // that order. With flags 1, 0, 1 in the only selected irrep, P(0) multiplies vector 0 and
        // P(1) vector 2.
        int j = 0;
        for (size_t i = 0; i < bv.size(); ++i) {
            if (!phase.irreps.selectedIrreps.value(static_cast<int>(i), false)) continue;
            if (static_cast<size_t>(s) >= bv[i].size() || bv[i][s].empty()) continue;
            const auto& vectors = bv[i][s][0];
            for (size_t k = 0; k < vectors.size(); ++k) {
                const bool set = i < flags.size() && static_cast<size_t>(s) < flags[i].size() &&
                                 !flags[i][s].empty() && k < flags[i][s][0].size() && flags[i][s][0][k];
                if (!set) continue;
                // A site has six coefficients; flagged vectors after the sixth add nothing.
                if (j < 6) M += P(j) * vectors[k];
                ++j;
            }
        }
        return M;
    }
    if (phase.useBasisVectors) {
        const std::vector<Eigen::MatrixXd>& list =
            (phase.useMSG || phase.useMSSG) ? phase.msgBasisVectors : phase.basisVectors;
        if (s < 0 || static_cast<size_t>(s) >= list.size() || list[s].cols() < 6) return M;
        const Eigen::MatrixXd& B = list[s];
        // One row per basis vector: columns 0 to 2 are its real part, 3 to 5 its imaginary part.
        for (Eigen::Index r = 0; r < B.rows() && r < 6; ++r)
            for (int k = 0; k < 3; ++k)
                M(k) += P(r) * cd(B(r, k), B(r, k + 3));
        return M;
    }
    Eigen::Vector3d R = P.head<3>(), I = P.tail<3>();
    if (phase.sphericalCoordinates) {
        R = refinedSpherical(phase, R);
        I = refinedSpherical(phase, I);
    }
    for (int k = 0; k < 3; ++k)
        M(k) = cd(R(k), I(k));
    return M;
}

} // namespace polmat_detail

// The index counts in the order of modelPhases(), the same order apply_constraints resolves its
// rows in. An index outside it gives NaN.
template <typename S> Eigen::Vector3d polmat<S>::calcOrtho(Eigen::Vector3d v, int phase) const
{
    const std::vector<MagMode*> phases = modelPhases();
    if (phase < 0 || static_cast<size_t>(phase) >= phases.size())
        return Eigen::Vector3d::Constant(std::numeric_limits<double>::quiet_NaN());
    const MagMode* p = phases[phase];
    return polmat_detail::cellToCartesian(v, p->a, p->b, p->c, p->alpha, p->beta, p->gamma);
}

// The map leads from an index of x to a full position, so key() looks it up in reverse. A position
// that is not refined yields -1 and nothing is written.
template <typename S> void polmat<S>::storeFree(Eigen::VectorXd& x, int position, double value) const
{
    const int k = freeIndex.key(position, -1);
    if (k >= 0 && k < x.size()) x(k) = value;
}

// Although const, this changes the vector behind fixedParamsSource, so the new value outlasts the
// call.
template <typename S> void polmat<S>::storeFixed(int position, double value) const
{
    if (!fixedParamsSource) return;
    const int k = fixedIndex.key(position, -1);
    if (k >= 0 && k < fixedParamsSource->size()) (*fixedParamsSource)(k) = value;
}

// Keeps the full vector and its source in step: a refined value goes back to x, any other to the
// fixed parameters. Writing full alone would lose the change when the vector is next assembled
// from those two.
template <typename S>
void polmat<S>::store(Eigen::VectorXd& x, Eigen::VectorXd& full, int position, double value) const
{
    if (position < 0 || position >= full.size()) return;
    full(position) = value;
    if (position < fitFlags.size() && fitFlags(position) != 0)
        storeFree(x, position, value);
    else
        storeFixed(position, value);
}

// Each row holds target, code, factor f, source and offset c. Code 0 sets the target to f * source
// + c, 1 makes that a lower bound, 2 an upper bound, and 3 adds it to the target. Rows run in
// order on the same full vector, so a later row sees what earlier ones wrote.
template <typename S> void polmat<S>::apply_constraints(Eigen::VectorXd& x, Eigen::VectorXd& full) const
{
    skippedConstraintRows.clear();
    const std::vector<MagMode*> phases = modelPhases();
    const std::vector<PhaseBlocks> blocks = blocksOf(phases);
    auto inFull = [&](int q) { return q >= 0 && q < full.size(); };

    for (Eigen::Index row = 0; row < constraints.rows(); ++row) {
        if (constraints.cols() < 5) break;
        const int e1 = readIndex(constraints(row, 0));
        const int code = readIndex(constraints(row, 1));
        const double f = constraints(row, 2);
        const int e2 = readIndex(constraints(row, 3));
        const double c = constraints(row, 4);
        if (code < 0 || code > 3) continue;
        const Extended t = resolve(blocks, e1), s = resolve(blocks, e2);

        if (!t.derived) {
            if (s.derived || !inFull(t.position) || !inFull(s.position)) {
                skippedConstraintRows.insert(static_cast<int>(row), UnusableRow);
                continue;
            }
            const int q1 = t.position;
            const double b = f * full(s.position) + c;
            // For p = 2q + 3r + 1 with q = 1 and r = 2, a code 0 row gives 2 and the code 3 row
            // after it adds 3 * 2 + 1, giving 9. The code 0 row must come first, as it also clears
            // the sum of the previous call.
            if (code == 3) {
                // A term of a sum: the row before set the dependent to its first term.
                full(q1) += b;
                storeFixed(q1, full(q1));
            } else if (code == 0) {
                full(q1) = b;
                storeFixed(q1, b);
            } else if ((code == 1 && b > full(q1)) || (code == 2 && full(q1) > b)) {
                full(q1) = b;
                // A bounded parameter is a refined one, so x has to follow; a tied one, above, is
                // a fixed parameter.
                storeFree(x, q1, b);
            }
            continue;
        }
        // A derived target takes only a derived source, and sums are not defined for it.
        if (!s.derived || t.phase < 0 || s.phase < 0 || code == 3) {
            skippedConstraintRows.insert(static_cast<int>(row), UnusableRow);
            continue;
        }

        const MagMode& p1 = *phases[t.phase];
        const MagMode& p2 = *phases[s.phase];
        const int base1 = blocks[t.phase].base(t.site), base2 = blocks[s.phase].base(s.site);
        if (!inFull(base1 + 5) || !inFull(base2 + 5)) {
            skippedConstraintRows.insert(static_cast<int>(row), UnusableRow);
            continue;
        }
        // Copies, so that writing the target cannot alter the source values when both rows of
        // components belong to the same site.
        Eigen::Matrix<double, 6, 1> T, Q;
        for (int k = 0; k < 6; ++k) {
            T(k) = full(base1 + k);
            Q(k) = full(base2 + k);
        }
        const Eigen::Vector3cd M1 = polmat_detail::siteMoment(p1, t.site, T);
        const Eigen::Vector3cd M2 = polmat_detail::siteMoment(p2, s.site, Q);
        const double mr = calcOrtho(M1.real(), t.phase).norm();
        const double mi = calcOrtho(M1.imag(), t.phase).norm();
        const double m = std::max(mr, mi);
        // The offset is added to the modulus, not to the vector: with f = 2, c = 1 and a source of
        // Cartesian length 5 the target modulus is 11. The sign of f drops out in the norm.
        const double tr = calcOrtho(f * M2.real(), s.phase).norm() + c;
        const double ti = calcOrtho(f * M2.imag(), s.phase).norm() + c;
        const Kind K2 = kindOf(s.subBlock);
        const double tv = K2 == KindMr ? tr : (K2 == KindMi ? ti : std::max(tr, ti));
        const bool spherical = p1.sphericalCoordinates && !p1.useBasisVectors;

        auto holds = [&](double ref) {
            return code == 0 || (code == 1 && tv > ref) || (code == 2 && ref > tv);
        };
        // Multiplies the listed components by tv / d, which changes the modulus and keeps the
        // direction: (3, 0, 4) in a right-angled cell with d = 5 and tv = 10 becomes (6, 0, 8).
        auto scale = [&](std::initializer_list<int> ks, double d) {
            if (!(d != 0.0) || !std::isfinite(tv / d)) {
                // Zero (or undefined) modulus: there is no direction to rescale along.
                skippedConstraintRows.insert(static_cast<int>(row), ZeroModulus);
                return;
            }
            for (int k : ks)
                store(x, full, base1 + k, full(base1 + k) / d * tv);
        };
        const int k1 = t.subBlock;
        if (k1 == 0) {
            if (!holds(m)) continue;
            // In spherical coordinates components 0 and 3 are the moduli, so factor and offset act
            // on them alone and the angles are copied unchanged.
            if (spherical) {
                store(x, full, base1 + 0, f * Q(0) + c);
                store(x, full, base1 + 3, f * Q(3) + c);
                for (int k : {1, 2, 4, 5})
                    store(x, full, base1 + k, Q(k));
            } else {
                for (int k = 0; k < 6; ++k)
                    store(x, full, base1 + k, f * Q(k) + c);
            }
        } else if (k1 == 1) {
            // Both parts share the one factor tv / m, with m the larger modulus, so their ratio is
            // kept.
            if (holds(m)) {
                if (spherical)
                    scale({0, 3}, m);
                else
                    scale({0, 1, 2, 3, 4, 5}, m);
            }
        } else if (k1 == 2) {
            if (!holds(mr)) continue;
            // A source naming the imaginary part is read three components further on; the
            // imaginary target below steps back by three for a real source.
            const int h = K2 == KindMi ? 3 : 0;
            if (spherical) {
                store(x, full, base1 + 0, f * Q(h) + c);
                store(x, full, base1 + 1, Q(1 + h));
                store(x, full, base1 + 2, Q(2 + h));
            } else {
                for (int k = 0; k < 3; ++k)
                    store(x, full, base1 + k, f * Q(k + h) + c);
            }
        } else if (k1 == 3) {
            if (!holds(mi)) continue;
            const int h = K2 == KindMr ? -3 : 0;
            if (spherical) {
                store(x, full, base1 + 3, f * Q(3 + h) + c);
                store(x, full, base1 + 4, Q(4 + h));
                store(x, full, base1 + 5, Q(5 + h));
            } else {
                for (int k = 3; k < 6; ++k)
                    store(x, full, base1 + k, f * Q(k + h) + c);
            }
        } else if (k1 == 4) {
            if (holds(mr)) {
                if (spherical)
                    scale({0}, mr);
                else
                    scale({0, 1, 2}, mr);
            }
        } else if (k1 == 5) {
            if (holds(mi)) {
                if (spherical)
                    scale({3}, mi);
                else
                    scale({3, 4, 5}, mi);
            }
        }
    }

    // Symmetry ties of local susceptibility tensors.
    for (size_t a = 0; a < phases.size(); ++a) {
        // Runs after all rows, so the symmetry tie has the last word on a tensor component that a
        // row has also written.
        const MagMode& p = *phases[a];
        if (!p.localSusceptibility) continue;
        for (size_t j = 0; j < p.magneticSites.size(); ++j) {
            const int siteIndex = p.magneticSites[j];
            if (siteIndex < 0 || static_cast<size_t>(siteIndex) >= p.sites.size() || !p.sites[siteIndex])
                continue;
            const int base = blocks[a].base(static_cast<int>(j));
            // The fixed-size segment below needs all six components inside the vector.
            if (!inFull(base + 5)) continue;
            Eigen::Matrix<double, 6, 1> chi = full.segment<6>(base);
            const Eigen::Matrix<double, 6, 1> before = chi;
            // The ties of the operations the cell generation turns the tensor by, as Apply averages it.
            TensorRestriction restriction;
            if (!sitesymmetry::localChiRestriction(p, p.sites[siteIndex]->position, restriction))
                restriction = p.localChiRestriction(*p.sites[siteIndex]);
            restriction.apply(chi);
            for (int k = 0; k < 6; ++k)
                if (chi(k) != before(k) || (std::isnan(chi(k)) != std::isnan(before(k)))) {
                    full(base + k) = chi(k);
                    storeFixed(base + k, chi(k));
                }
        }
    }
}

// The template bodies are in this source file, so other sources can link only against the double
// versions listed here.
template Eigen::Vector3d polmat<double>::calcOrtho(Eigen::Vector3d, int) const;
template void polmat<double>::apply_constraints(Eigen::VectorXd&, Eigen::VectorXd&) const;
template void polmat<double>::storeFree(Eigen::VectorXd&, int, double) const;
template void polmat<double>::storeFixed(int, double) const;
template void polmat<double>::store(Eigen::VectorXd&, Eigen::VectorXd&, int, double) const;
