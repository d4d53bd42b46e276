// Magnetic cell generation: domain lists from the representation analysis, the magnetic space group, the
// superspace group or the magnetic operator table, with the phase factors of the propagation vector; the
// same closure for a chosen atom list, and the choice of generators built on it.
#include "domain_arms.h"
#include "magmode.h"
#include "magmode_atomgrid.h"
#include "magmode_budget.h"
#include "symmetry/rotmats.h"
#include "unit_axes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <map>
#include <memory>

namespace {

using cd = std::complex<double>;
const double kTwoPi = 2.0 * 3.141592653589793;

// A domain list as it is made: each atom in the record the phase keeps, so that a finished cell is handed
// over rather than copied.
using AtomList = std::vector<std::unique_ptr<AtomInfo>>;

// Above this many atoms in a domain list the operator-table closure gives up: the table does not form a
// finite group on these atoms.
const size_t kClosureLimit = 1000;

cd phaseFactor(double turns)
{
    return std::exp(cd(0.0, kTwoPi * turns));
}

// Moment and total phase follow a displacement v of the atom; the basis-vector rows follow when asked.
void applyShift(AtomInfo& atom, const Eigen::Vector3d& v, const Eigen::Vector3d& k, bool rows)
{
    const double kv = k.dot(v);
    const cd f = phaseFactor(kv);
    atom.moment *= f;
    if (rows) atom.basisVectorTerms *= f;
    atom.totalPhase += kv;
}

// Brings each coordinate into [0, 1) by its floor, with the matching shift factor.
void cellStep(AtomInfo& atom, const Eigen::Vector3d& k, bool rows)
{
    for (int i = 0; i < 3; ++i) {
        const double x = atom.position[i];
        if (x < 0.0 || x >= 1.0) {
            const double n = std::floor(x);
            atom.position[i] = x - n;
            Eigen::Vector3d v = Eigen::Vector3d::Zero();
            v[i] = -n;
            applyShift(atom, v, k, rows);
        }
    }
}

// The phase factor of the total phase is taken off, the rest conjugated, the factor put back.
void makeChiral(AtomInfo& atom)
{
    const cd f = phaseFactor(atom.totalPhase);
    atom.moment = (atom.moment * std::conj(f)).conjugate() * f;
}

void rotateRows(Eigen::MatrixXcd& rows, const Eigen::Matrix3d& axial)
{
    if (rows.size() == 0 || rows.cols() != 3) return;
    rows = (rows * axial.transpose().cast<cd>()).eval();
}

// A domain x -> R x + t turns the structure of k into one of R^-T k: conjugated where that is minus the
// arm the domain's moments are held on (see domainarms).
bool negatesArm(const Domain& d, const Eigen::Vector3d& k, const Eigen::Vector3d& arm)
{
    if (!(k.norm() > 1e-5)) return false;
    return domainarms::imageOn(d, k, arm).conjugated;
}

Eigen::Vector3d cellLengths(const MagMode& p)
{
    return Eigen::Vector3d(p.a, p.b, p.c);
}

// An operation acts on lattice components; moments are given along the unit axes, so where it mixes axes
// of unequal length (a setting off the standard one) the components are rescaled on the way.
Eigen::Vector3cd turnedOnUnitAxes(const Symmetry_operator& op, const Eigen::Vector3cd& m,
                                  const Eigen::Vector3d& lengths)
{
    if (!(lengths.minCoeff() > 0)) return op * m;
    const Eigen::Vector3cd scale = lengths.cast<std::complex<double>>();
    return (op * Eigen::Vector3cd(m.cwiseQuotient(scale))).cwiseProduct(scale);
}

// Position and moments under the domain operation (rotation as an axial vector, then time inversion).
void applyDomainOperation(AtomInfo& atom, const Domain& d, bool rows, const Eigen::Vector3d& lengths)
{
    const Eigen::Matrix3d axial = onUnitAxes(d.R.determinant() * d.R, lengths);
    atom.position = d.R * atom.position + d.t;
    atom.moment = axial.cast<cd>() * atom.moment;
    if (rows) rotateRows(atom.basisVectorTerms, axial);
    if (d.timeInversion) {
        atom.moment = -atom.moment;
        if (rows) atom.basisVectorTerms = -atom.basisVectorTerms;
    }
}

struct LocalFrame
{
    Eigen::Matrix3d toAxes = Eigen::Matrix3d::Identity();   // N^-1 M: local frame to unit-axis components
    Eigen::Matrix3d fromAxes = Eigen::Matrix3d::Identity(); // its inverse
    bool valid = false;
};

LocalFrame localFrame(const MagMode& p)
{
    LocalFrame f;
    const auto& r = p.realBasisVectors;
    const Eigen::Vector3d& as = p.reciprocalBasisVectors[0];
    if (r[0].norm() == 0.0 || r[1].norm() == 0.0 || r[2].norm() == 0.0 || as.norm() == 0.0) return f;
    Eigen::Matrix3d M, N;
    M.col(0) = as.normalized();
    M.col(2) = r[2].normalized();
    M.col(1) = M.col(2).cross(M.col(0));
    N.col(0) = r[0].normalized();
    N.col(1) = r[1].normalized();
    N.col(2) = r[2].normalized();
    Eigen::FullPivLU<Eigen::Matrix3d> lu(N);
    if (!lu.isInvertible()) return f;
    f.toAxes = lu.inverse() * M;
    Eigen::FullPivLU<Eigen::Matrix3d> lp(f.toAxes);
    if (!lp.isInvertible()) return f;
    f.fromAxes = lp.inverse();
    f.valid = f.toAxes.allFinite() && f.fromAxes.allFinite();
    return f;
}

// How a domain carries an atom of the first domain onto its own list.
struct DomainMapping
{
    bool negatedArm = false;       // conjugate the moment (and rows) and negate the total phase
    bool rows = false;             // rows follow the conjugation, the rotation and the time inversion
    bool conjugateRows = false;    // rows follow the chirality
    bool rowsFollowCell = false;   // rows take the shift factors of the cell step
    bool translationShift = false; // the domain translation takes its shift factor
    // Induced moments: the local susceptibility (a tensor coupling two axial vectors, even under time
    // reversal) turns with the domain, and the moment is what it induces in the phase's field.
    const MagMode* susceptibility = nullptr;
};

bool isIdentityDomain(const Domain& d)
{
    return d.R == Eigen::Matrix3d::Identity() && d.t == Eigen::Vector3d::Zero() && !d.chiral &&
           !d.timeInversion;
}

void mapIntoDomain(AtomInfo& x, const Domain& d, const Eigen::Vector3d& k, const DomainMapping& m,
                   const Eigen::Vector3d& lengths)
{
    if (d.chiral) {
        makeChiral(x);
        if (m.conjugateRows) x.basisVectorTerms = x.basisVectorTerms.conjugate().eval();
    }
    if (m.negatedArm) {
        x.totalPhase = -x.totalPhase;
        x.moment = x.moment.conjugate().eval();
        if (m.rows) x.basisVectorTerms = x.basisVectorTerms.conjugate().eval();
    }
    const Eigen::Matrix3d frame = multipoleRotation(x);
    applyDomainOperation(x, d, m.rows, lengths);
    if (m.susceptibility) {
        const LocalFrame local = localFrame(*m.susceptibility);
        if (local.valid) {
            const Eigen::Matrix3d Q = local.fromAxes * onUnitAxes(d.R, lengths) * local.toAxes;
            const Eigen::Matrix3d chi = Q * *x.localChi * Q.inverse();
            x.localChi = chi;
            x.moment = (local.toAxes * (chi * m.susceptibility->appliedField)).cast<cd>();
        }
    }
    if (m.translationShift) applyShift(x, d.t, k, m.rows);
    cellStep(x, k, m.rowsFollowCell);
    // The aspherical form factor and the displacement tensor turn with the atom on every road: the
    // domain's atom is the first domain's turned by R.
    setMultipoleRotation(x, d.R * frame);
}

// The magnetic operator table of a phase as the closure reads it; entries beyond the shortest of the four
// lists do not exist.
struct OperatorTable
{
    const MagMode& phase;
    size_t n = 0;
    size_t half = 0; // first entry of the second irrep's block
    bool twoIrreps = false;

    explicit OperatorTable(const MagMode& p) : phase(p)
    {
        n = std::min(std::min(p.operatorRotations.size(), p.operatorMomentMatrices.size()),
                     std::min(p.operatorTranslations.size(), p.operatorPhases.size()));
        twoIrreps = p.numberOfIrreps == 2;
        const size_t total = p.operatorRotations.size();
        half = p.numberOfIrreps > 0 ? total / static_cast<size_t>(p.numberOfIrreps) : total;
    }

    // Irrep of a component or basis-vector row of a site; an entry the table does not hold counts as the
    // first irrep.
    bool secondIrrep(int row, int column) const
    {
        const Eigen::MatrixXi& m = phase.irrepOfComponent;
        if (row < 0 || column < 0 || row >= m.rows() || column >= m.cols()) return false;
        return m(row, column) != 0;
    }
};

// Whether the position parts of the operations the closure applies, with the identity, form a group modulo
// lattice translations. Then every image of an image of a site is an image of the site itself, and the
// closure needs to walk the site alone. The answer is kept for the last few tables: a refinement asks
// about the same table at every evaluation.
bool tableIsGroup(const MagMode& phase, size_t n, size_t skipped)
{
    std::vector<double> entries;
    entries.reserve(12 * n + 2);
    entries.push_back(static_cast<double>(n));
    entries.push_back(static_cast<double>(skipped));
    for (size_t o = 1; o < n; ++o) {
        const Eigen::Matrix3d& R = phase.operatorRotations[o];
        const Eigen::Vector3d& t = phase.operatorTranslations[o];
        entries.insert(entries.end(), R.data(), R.data() + 9);
        entries.insert(entries.end(), t.data(), t.data() + 3);
    }
    struct Answer
    {
        std::vector<double> entries;
        bool group = false;
    };
    thread_local Answer cache[4];
    thread_local size_t nextSlot = 0;
    for (const Answer& a : cache)
        if (a.entries == entries) return a.group;

    // Each operation as integers: rotation and translation modulo 1 on a grid of 1e-6.
    using Key = std::array<long long, 12>;
    auto key = [](const Eigen::Matrix3d& R, const Eigen::Vector3d& t, Key& k) {
        for (int i = 0; i < 9; ++i) {
            const double v = R.data()[i] * 1e6;
            if (!(std::abs(v) < 1e15)) return false;
            k[static_cast<size_t>(i)] = std::llround(v);
        }
        for (int i = 0; i < 3; ++i) {
            const double v = t[i] - std::floor(t[i]);
            if (!(v >= 0.0 && v <= 1.0)) return false;
            k[static_cast<size_t>(9 + i)] = std::llround(v * 1e6) % 1000000;
        }
        return true;
    };
    std::vector<std::pair<Eigen::Matrix3d, Eigen::Vector3d>> ops{
        {Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()}};
    for (size_t o = 1; o < n; ++o)
        if (o != skipped) ops.push_back({phase.operatorRotations[o], phase.operatorTranslations[o]});
    std::vector<Key> keys(ops.size());
    bool group = true;
    for (size_t i = 0; i < ops.size() && group; ++i)
        group = key(ops[i].first, ops[i].second, keys[i]);
    std::sort(keys.begin(), keys.end());
    Key k;
    for (size_t i = 0; i < ops.size() && group; ++i)
        for (size_t j = 0; j < ops.size() && group; ++j) {
            group = key(ops[i].first * ops[j].first, ops[i].first * ops[j].second + ops[i].second, k) &&
                    std::binary_search(keys.begin(), keys.end(), k);
        }
    cache[nextSlot] = {std::move(entries), group};
    nextSlot = (nextSlot + 1) % 4;
    return group;
}

struct ClosureRules
{
    Eigen::Vector3d k = Eigen::Vector3d::Zero();
    int row = 0; // ordinal of the site in the irrep table
    bool rows = false;
    bool localSusceptibility = false;
    FrameRecords* frames = nullptr; // the images' generating rotations, shared over the sites
};

// A domain list under construction with its same-atom search: an image closer than the rule's limit to a
// listed atom (of the same label, when labels count) is that atom. Near images of the site being expanded
// are remembered, and finishSite moves each of its atoms to the mean of its images.
class DomainList
{
public:
    DomainList(AtomList& atoms, const cellsearch::SameAtomRule& rule, bool labelled, size_t expectedAtoms)
        : atoms_(atoms), labelled_(labelled)
    {
        grid_.reset(rule, expectedAtoms);
        atoms_.reserve(expectedAtoms);
        for (size_t i = 0; i < atoms_.size(); ++i)
            grid_.insert(static_cast<int>(i), atoms_[i]->position);
    }

    size_t size() const { return atoms_.size(); }
    const AtomInfo& operator[](size_t i) const { return *atoms_[i]; }

    void startSite()
    {
        siteBegin_ = atoms_.size();
        merger_.clear();
    }

    // True when the image, made from list atom source, is a listed atom; a near image of the current
    // site's own atoms is remembered for the mean.
    bool known(const Eigen::Vector3d& position, const std::string& label, size_t source)
    {
        const int j = grid_.find(position, [this, &label](int i) {
            return !labelled_ || atoms_[static_cast<size_t>(i)]->label == label;
        });
        if (j < 0) return false;
        if (static_cast<size_t>(j) >= siteBegin_ && source >= siteBegin_)
            merger_.add(j, atoms_[static_cast<size_t>(j)]->position, position);
        return true;
    }

    void push(AtomInfo&& atom)
    {
        atoms_.push_back(std::make_unique<AtomInfo>(std::move(atom)));
        grid_.insert(static_cast<int>(atoms_.size()) - 1, atoms_.back()->position);
    }

    // Each atom of the current site with near images moves to their mean; a move into the cell takes the
    // shift factor of the lattice translation when moments follow k.
    void finishSite(const Eigen::Vector3d& k, bool rows, bool shiftFactors)
    {
        merger_.forEachMean([&](int j, const Eigen::Vector3d& offset) {
            AtomInfo& atom = *atoms_[static_cast<size_t>(j)];
            const Eigen::Vector3d mean = atom.position + offset;
            Eigen::Vector3d position = mean;
            bringToCell(position);
            // The lattice translation that brought the mean into the cell.
            if (shiftFactors) applyShift(atom, (position - mean).array().round().matrix(), k, rows);
            atom.position = position;
            grid_.move(j, position);
        });
        merger_.clear();
    }

private:
    AtomList& atoms_;
    bool labelled_;
    cellsearch::AtomGrid grid_;
    cellsearch::ImageMerger merger_;
    size_t siteBegin_ = 0;
};

// The operator-table closure of the list, walked from index start; returns false when it stopped at the
// atom bound or met an image it cannot give a moment. Atoms before start must already be closed under the
// table: their images are all listed, so walking them again adds nothing.
bool closeUnderTable(DomainList& list, size_t start, const MagMode& phase, const ClosureRules& rules)
{
    const OperatorTable table(phase);
    const LocalFrame frame = rules.localSusceptibility ? localFrame(phase) : LocalFrame();
    // The operations in the local frame and their inverses depend on the operation alone, not the atom.
    const Eigen::Vector3d lengths = cellLengths(phase);
    std::vector<Eigen::Matrix3d> localOps, localOpsInverse;
    if (rules.localSusceptibility && frame.valid) {
        for (size_t o = 0; o < table.n; ++o) {
            localOps.push_back(frame.fromAxes * onUnitAxes(phase.operatorRotations[o], lengths) * frame.toAxes);
            localOpsInverse.push_back(localOps.back().inverse());
        }
    }
    // An operation that turns k into -k (R^T k + k on the reciprocal lattice, k not kept) carries the real
    // structure S exp(2 pi i k.L) + c.c. onto itself only if the image takes exp(2 pi i phi) U S*: its image
    // starts from the conjugate moment.
    std::vector<char> reverses(table.n, 0);
    for (size_t o = 1; o < table.n; ++o) {
        const Eigen::Matrix3d& R = phase.operatorRotations[o];
        const auto integral = [](const Eigen::Vector3d& d) {
            return d.allFinite() && (d - d.array().round().matrix()).cwiseAbs().maxCoeff() <= 1e-6;
        };
        reverses[o] = !integral(R.transpose() * rules.k - rules.k) && integral(R.transpose() * rules.k + rules.k);
    }
    bool complete = true;
    const size_t skipped = !rules.localSusceptibility && table.twoIrreps ? table.half : table.n;
    const size_t walkEnd = tableIsGroup(phase, table.n, skipped) ? list.size() : SIZE_MAX;
    for (size_t index = start; index < list.size() && index < walkEnd; ++index) {
        for (size_t o = 1; o < table.n; ++o) {
            if (o == skipped) continue;
            Eigen::Vector3d position =
                phase.operatorRotations[o] * list[index].position + phase.operatorTranslations[o];
            Eigen::Vector3d moved = Eigen::Vector3d::Zero(); // each coordinate moved at most once
            for (int i = 0; i < 3; ++i) {
                if (position[i] < -1e-6) {
                    position[i] += 1.0;
                    moved[i] = 1.0;
                } else if (position[i] >= 0.999999) {
                    position[i] -= 1.0;
                    moved[i] = -1.0;
                }
            }
            if (list.known(position, list[index].label, index)) continue;
            AtomInfo b = list[index];
            b.position = position;
            if (reverses[o] && !rules.localSusceptibility) {
                b.moment = b.moment.conjugate().eval();
                if (rules.rows) b.basisVectorTerms = b.basisVectorTerms.conjugate().eval();
                b.totalPhase = -b.totalPhase;
            }
            applyShift(b, moved, rules.k, rules.rows);
            const Eigen::Matrix3d R = phase.operatorRotations[o] * multipoleRotation(list[index]);
            if (rules.frames)
                rules.frames->give(b, o, R);
            else
                setMultipoleRotation(b, R);

            const Eigen::Matrix3cd U = onUnitAxes(phase.operatorMomentMatrices[o], lengths).cast<cd>();
            const double phi = phase.operatorPhases[o];
            if (rules.localSusceptibility) {
                if (!frame.valid) {
                    complete = false;
                    b.moment.setZero();
                } else {
                    const Eigen::Matrix3d chi = localOps[o] * *b.localChi * localOpsInverse[o];
                    b.localChi = chi;
                    b.moment = (frame.toAxes * (chi * phase.appliedField)).cast<cd>();
                }
                b.totalPhase = 0.0;
            } else if (table.twoIrreps) {
                const size_t partner = o + table.half;
                if (partner >= table.n) {
                    // A new image of the second block has no partner operation to carry the first irrep.
                    complete = false;
                    continue;
                }
                const Eigen::Matrix3cd U2 =
                    onUnitAxes(phase.operatorMomentMatrices[partner], lengths).cast<cd>();
                const cd f1 = phaseFactor(phi), f2 = phaseFactor(phase.operatorPhases[partner]);
                Eigen::Vector3cd A = Eigen::Vector3cd::Zero(), B = Eigen::Vector3cd::Zero();
                if (rules.rows) {
                    for (Eigen::Index r = 0; r < b.basisVectorTerms.rows(); ++r) {
                        if (b.basisVectorTerms.cols() != 3) break;
                        const Eigen::Vector3cd v = b.basisVectorTerms.row(r).transpose();
                        if (table.secondIrrep(rules.row, static_cast<int>(r))) {
                            B += v;
                            b.basisVectorTerms.row(r) = (f2 * (U2 * v)).transpose();
                        } else {
                            A += v;
                            b.basisVectorTerms.row(r) = (f1 * (U * v)).transpose();
                        }
                    }
                } else {
                    for (int c = 0; c < 3; ++c) {
                        const double re = b.moment[c].real(), im = b.moment[c].imag();
                        (table.secondIrrep(rules.row, c) ? B : A)[c] += re;
                        (table.secondIrrep(rules.row, c + 3) ? B : A)[c] += cd(0.0, im);
                    }
                }
                b.moment = f1 * (U * A) + f2 * (U2 * B);
                b.totalPhase += phi;
            } else {
                b.moment = phaseFactor(phi) * (U * b.moment);
                b.totalPhase += phi;
            }
            list.push(std::move(b));
        }
        if (list.size() > kClosureLimit) return false;
    }
    return complete;
}

// Coefficient n of a site in representation mode: C1..C6 are its six moment parameters; a basis vector
// chosen beyond the sixth has no parameter and contributes nothing.
double coefficient(const AtomInfo& site, int n)
{
    if (n < 0 || n >= 6) return 0.0;
    return n < 3 ? site.momentReal[n] : site.momentImag[n - 3];
}

} // namespace

bool MagMode::genmagcell()
{
    // Past the fixed cap nothing is begun: the entry points say so before they change the phase.
    if (cellbudget::magneticAtoms(cellbudget::ofPhase(*this)) > cellbudget::kMaxCellAtoms) return false;
    bool complete = true;
    std::vector<AtomList> result;
    result.reserve(magneticDomains.size());
    const bool representation = useBasisVectors && useIrrepsBasisVectors;

    for (size_t d = 0; d < magneticDomains.size(); ++d) {
        const Domain& dom = magneticDomains[d];
        AtomList list;
        bool closedSoFar = true;
        if (dom.kDomain < 0 || static_cast<size_t>(dom.kDomain) >= propagationVectorStar.size()) {
            complete = false;
            result.push_back(std::move(list));
            continue;
        }
        const Eigen::Vector3d k = propagationVectorStar[static_cast<size_t>(dom.kDomain)];
        const int firstArm = magneticDomains.front().kDomain;
        const Eigen::Vector3d k0 =
            firstArm >= 0 && static_cast<size_t>(firstArm) < propagationVectorStar.size()
                ? propagationVectorStar[static_cast<size_t>(firstArm)]
                : k;
        // The first domain's structure of k0 carried onto this domain's arm (minus it: conjugated).
        const bool negArm = negatesArm(dom, k0, k);

        // The first domain is built from the sites; every other domain is the image of the whole first
        // domain. Mapping the site alone and expanding it with the unchanged operations would hold only for
        // a domain operation that normalises the group.
        if (d > 0) {
            DomainMapping mapping;
            if (dom.kDomain != firstArm) {
                mapping.negatedArm = negArm; // another arm: rows keep their frame
                mapping.rowsFollowCell = useBasisVectors;
            } else if (representation) {
                mapping.negatedArm = negArm; // moments come from the analysis, not from rows
            } else {
                mapping.negatedArm = negArm;
                mapping.rows = true;
                mapping.conjugateRows = useBasisVectors;
                mapping.rowsFollowCell = useBasisVectors;
            }
            if (localSusceptibility) mapping.susceptibility = this;
            const bool copyOnly = dom.kDomain == firstArm && isIdentityDomain(dom);
            list.reserve(result.front().size());
            for (const std::unique_ptr<AtomInfo>& source : result.front()) {
                list.push_back(std::make_unique<AtomInfo>(*source));
                if (!copyOnly) mapIntoDomain(*list.back(), dom, k, mapping, cellLengths(*this));
            }
            result.push_back(std::move(list));
            continue;
        }

        const cellsearch::SameAtomRule rule = cellsearch::sameAtomRule(this, 1e-5);
        size_t perSite = 1;
        if (useMSG)
            perSite = static_cast<size_t>(std::max(magneticSpaceGroup.bnsOperators.size(), 1));
        else if (useMSSG)
            perSite = static_cast<size_t>(std::max(magneticSuperSpaceGroup.operators.size(), 1));
        else
            perSite = std::max<size_t>(operatorRotations.size(), 1);
        DomainList cell(list, rule, true, std::min(magneticSites.size() * perSite, kClosureLimit + perSite));
        FrameRecords frames(perSite);

        for (size_t j = 0; j < magneticSites.size(); ++j) {
            const int siteIndex = magneticSites[j];
            if (siteIndex < 0 || static_cast<size_t>(siteIndex) >= sites.size() || !sites[siteIndex]) {
                complete = false;
                continue;
            }
            AtomInfo* site = sites[static_cast<size_t>(siteIndex)];

            if (representation) {
                // One cell-atom matrix per atom of the site's orbit, by ascending atom index; an index
                // without a matrix gives no atoms.
                static const QMap<int, Eigen::MatrixXd> none;
                const QMap<int, Eigen::MatrixXd>& orbit =
                    j < irreps.cellAtomMap.size() ? irreps.cellAtomMap[j] : none;
                for (auto entry = orbit.constBegin(); entry != orbit.constEnd(); ++entry) {
                    if (entry.key() < 0) continue;
                    const int o = entry.key();
                    const Eigen::MatrixXd& rows = entry.value();
                    if (rows.cols() < 3) {
                        complete = false;
                        continue;
                    }
                    for (Eigen::Index i = 0; i < rows.rows(); ++i) {
                        const double idx = rows(i, 0) + 0.5;
                        if (!(idx >= 0.0) || idx >= static_cast<double>(cellAtoms.size()) ||
                            !cellAtoms[static_cast<size_t>(idx)]) {
                            complete = false;
                            continue;
                        }
                        const AtomInfo* nuclear = cellAtoms[static_cast<size_t>(idx)];
                        AtomInfo x = *site;
                        x.position = nuclear->position;
                        x.multipoleFrame = nuclear->multipoleFrame;
                        const double beta = rows(i, 2);
                        Eigen::Vector3cd m = Eigen::Vector3cd::Zero();
                        int n = 0;
                        const size_t irrepCount = irreps.basisVectorFlags.size();
                        for (size_t u = 0; u < irrepCount; ++u) {
                            if (!irreps.selectedIrreps.value(static_cast<int>(u), false)) continue;
                            if (u >= irreps.basisVectors.size() || j >= irreps.basisVectors[u].size() ||
                                j >= irreps.basisVectorFlags[u].size())
                                continue;
                            const size_t oo = static_cast<size_t>(o);
                            if (oo >= irreps.basisVectors[u][j].size() ||
                                oo >= irreps.basisVectorFlags[u][j].size())
                                continue;
                            const auto& vectors = irreps.basisVectors[u][j][oo];
                            const auto& flags = irreps.basisVectorFlags[u][j][oo];
                            for (size_t v = 0; v < vectors.size() && v < flags.size(); ++v) {
                                if (!flags[v]) continue;
                                m += phaseFactor(beta + site->phase) * coefficient(*site, n) * vectors[v];
                                ++n;
                            }
                        }
                        x.moment = m;
                        x.totalPhase = rows(i, 1) + site->phase + beta;
                        // The site's own atom, also where the nuclear cell placed it at the special position.
                        if (site->label == x.label && rule.close(site->position, x.position)) {
                            site->moment = x.moment;
                            site->totalPhase = x.totalPhase;
                        }
                        list.push_back(std::make_unique<AtomInfo>(std::move(x)));
                    }
                }
                site->magneticCellAtomEnd = static_cast<int>(list.size());
                continue;
            }

            AtomInfo a = *site;
            cellStep(a, k, useBasisVectors);
            setMultipoleRotation(a, Eigen::Matrix3d::Identity());
            const size_t first = list.size();
            cell.startSite();
            cell.push(AtomInfo(a));

            const Eigen::Vector3d axisLengths = cellLengths(*this);
            if (useMSG) {
                const auto& ops = magneticSpaceGroup.bnsOperators;
                for (int o = 1; o < ops.size(); ++o) {
                    const Symmetry_operator& op = ops[o];
                    AtomInfo b = a;
                    b.position = op * a.position;
                    bringToCell(b.position);
                    if (cell.known(b.position, b.label, first)) continue;
                    frames.give(b, size_t(o), op.rotation);
                    b.moment = turnedOnUnitAxes(op, a.moment, axisLengths);
                    cell.push(std::move(b));
                }
            } else if (useMSSG) {
                const auto& ops = magneticSuperSpaceGroup.operators;
                for (int o = 1; o < ops.size(); ++o) {
                    const Symmetry_operator& op = ops[o];
                    AtomInfo b = a;
                    b.position = op.rotation * a.position + op.translation;
                    b.moment = turnedOnUnitAxes(op, a.moment, axisLengths);
                    const double eps = op.rotation4(3, 3);
                    const double tau = op.translation4[3];
                    b.totalPhase = eps * a.totalPhase - tau; // the phase of op * m, e^{-2 pi i tau}
                    applyShift(b, op.translation, k, false);
                    Eigen::Vector3d L = Eigen::Vector3d::Zero();
                    b.position = bringToFirst(b.position, L);
                    const cd f = phaseFactor(k.dot(L));
                    b.moment *= f;
                    b.totalPhase += k.dot(L);
                    if (useBasisVectors) b.basisVectorTerms *= f;
                    if (cell.known(b.position, b.label, first)) continue;
                    frames.give(b, size_t(o), op.rotation);
                    cell.push(std::move(b));
                }
            } else {
                ClosureRules rules;
                rules.k = k;
                rules.row = static_cast<int>(j);
                rules.rows = useBasisVectors;
                rules.localSusceptibility = localSusceptibility;
                rules.frames = &frames;
                // Earlier sites' atoms are closed already, unless a closure stopped short.
                if (!closeUnderTable(cell, closedSoFar ? first : 0, *this, rules)) {
                    complete = false;
                    closedSoFar = false;
                }
            }
            cell.finishSite(k, useBasisVectors, !useMSG);
            // The end count always matches the list, so the site's atoms are exactly those after the
            // previous site's end, even in a partial cell.
            site->magneticCellAtomEnd = static_cast<int>(list.size());
        }
        result.push_back(std::move(list));
    }

    if (magneticDomains.empty() && !rebuildCell) return complete;
    // In place unless rebuilding, or unless the stored cell has another shape: writing past the stored
    // lists would corrupt memory, and stale atoms beyond the new lists would pass for generated ones.
    bool sameShape = magneticCellAtoms.size() == result.size();
    for (size_t d = 0; sameShape && d < result.size(); ++d) {
        sameShape = magneticCellAtoms[d].size() == result[d].size();
        for (size_t i = 0; sameShape && i < magneticCellAtoms[d].size(); ++i)
            sameShape = magneticCellAtoms[d][i] != nullptr;
    }
    if (!rebuildCell && sameShape) {
        for (size_t d = 0; d < result.size(); ++d)
            for (size_t i = 0; i < result[d].size(); ++i)
                *magneticCellAtoms[d][i] = std::move(*result[d][i]);
        return complete;
    }
    for (auto& list : magneticCellAtoms) {
        for (AtomInfo* atom : list)
            delete atom;
    }
    magneticCellAtoms.clear();
    magneticCellAtoms.reserve(result.size());
    for (auto& list : result) {
        magneticCellAtoms.emplace_back();
        magneticCellAtoms.back().reserve(list.size());
        for (std::unique_ptr<AtomInfo>& atom : list)
            magneticCellAtoms.back().push_back(atom.release());
    }
    return complete;
}

std::vector<AtomInfo> genmagcell(std::vector<AtomInfo*> atoms, std::vector<int> indices, int domain,
                                 MagMode* phase, bool* complete)
{
    bool ok = true;
    if (complete) *complete = true;
    if (indices.empty()) return {};
    if (!phase || domain < 0 || static_cast<size_t>(domain) >= phase->magneticDomains.size()) {
        if (complete) *complete = false;
        return {};
    }
    AtomList made;
    const Domain& dom = phase->magneticDomains[static_cast<size_t>(domain)];
    const Eigen::Vector3d k = phase->propagationVector;
    const bool rows = phase->useBasisVectors;
    size_t expected = std::max<size_t>(phase->operatorRotations.size(), 1);
    expected = std::min(indices.size() * expected, kClosureLimit + expected);
    // Labels do not count here; positions alone are compared, within 1e-6 without a cell.
    DomainList cell(made, cellsearch::sameAtomRule(phase, 1e-6), false, expected);

    // The chosen atoms are expanded first; the domain then carries the whole list.
    for (size_t s = 0; s < indices.size(); ++s) {
        const int index = indices[s];
        if (index < 0 || static_cast<size_t>(index) >= atoms.size() || !atoms[static_cast<size_t>(index)]) {
            ok = false;
            continue;
        }
        AtomInfo* record = atoms[static_cast<size_t>(index)];
        AtomInfo x = *record;
        cellStep(x, k, rows);
        setMultipoleRotation(x, Eigen::Matrix3d::Identity());
        const size_t first = made.size();
        cell.startSite();
        cell.push(std::move(x));

        ClosureRules rules;
        rules.k = k;
        rules.row = static_cast<int>(s);
        rules.rows = rows;
        rules.localSusceptibility = false;
        if (!closeUnderTable(cell, ok ? first : 0, *phase, rules)) ok = false;
        cell.finishSite(k, rows, true);
        record->magneticCellAtomEnd = static_cast<int>(made.size());
    }
    if (!isIdentityDomain(dom)) {
        DomainMapping mapping;
        mapping.negatedArm = negatesArm(dom, k, k);
        mapping.rows = true;
        mapping.conjugateRows = rows;
        mapping.rowsFollowCell = rows;
        mapping.translationShift = true;
        for (std::unique_ptr<AtomInfo>& atom : made)
            mapIntoDomain(*atom, dom, k, mapping, cellLengths(*phase));
    }
    if (complete) *complete = ok;
    std::vector<AtomInfo> result;
    result.reserve(made.size());
    for (std::unique_ptr<AtomInfo>& atom : made) {
        result.push_back(std::move(*atom));
        atom.reset();
    }
    return result;
}

namespace {

bool isIdentityRotation(const Eigen::Matrix3d& R)
{
    return (R - Eigen::Matrix3d::Identity()).squaredNorm() <= 1e-12 * std::min(R.squaredNorm(), 3.0);
}

bool isIdentityOperation(const Symmetry_operator& op)
{
    return isIdentityRotation(op.rotation) && op.translation[0] == 0.0 && op.translation[1] == 0.0 &&
           op.translation[2] == 0.0;
}

void appendEntry(MagMode& p, const Eigen::Matrix3d& R, const Eigen::Vector3d& t, const Eigen::Matrix3d& U)
{
    p.operatorRotations.push_back(R);
    p.operatorTranslations.push_back(t);
    p.operatorMomentMatrices.push_back(U);
    p.operatorPhases.push_back(0.0);
}

void resetTable(MagMode& p)
{
    p.operatorRotations.clear();
    p.operatorTranslations.clear();
    p.operatorMomentMatrices.clear();
    p.operatorPhases.clear();
    appendEntry(p, Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero(), Eigen::Matrix3d::Identity());
}

void dropLastEntry(MagMode& p)
{
    p.operatorRotations.pop_back();
    p.operatorTranslations.pop_back();
    p.operatorMomentMatrices.pop_back();
    p.operatorPhases.pop_back();
}

void appendOperation(MagMode& p, const Symmetry_operator& op)
{
    appendEntry(p, op.rotation, op.translation, op.rotation.determinant() * op.timeReversal * op.rotation);
}

// The same atoms with the same moments, in any order: an atom count alone lets a choice through whose
// images carry other moments than the whole list gives them.
bool sameMagneticAtoms(const std::vector<AtomInfo>& a, const std::vector<AtomInfo>& b)
{
    if (a.size() != b.size()) return false;
    using Key = std::pair<std::string, std::array<long long, 3>>;
    const auto key = [](const AtomInfo& atom) {
        std::array<long long, 3> k{};
        for (int i = 0; i < 3; ++i) {
            const double x = atom.position[i] - std::floor(atom.position[i]);
            k[size_t(i)] = std::llround(x * 1e4) % 10000;
        }
        return Key(atom.label, k);
    };
    std::map<Key, const AtomInfo*> byPlace;
    for (const AtomInfo& atom : a)
        byPlace[key(atom)] = &atom;
    for (const AtomInfo& atom : b) {
        const auto found = byPlace.find(key(atom));
        if (found == byPlace.end()) return false;
        const Eigen::Vector3cd& m = found->second->moment;
        if ((atom.moment - m).norm() > 1e-6 * (1.0 + m.norm())) return false;
    }
    return true;
}

} // namespace

std::vector<Symmetry_operator> getGenerators(std::vector<Symmetry_operator> ops, MagMode* phase,
                                             bool* complete)
{
    std::vector<Symmetry_operator> generators;
    generators.push_back(Symmetry_operator(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero(), 1));
    if (complete) *complete = true;
    if (!phase) return generators;

    // The trial phase owns its own copies of the sites; they are released with it.
    MagMode trial(*phase);
    // The sites' moments from their parameters, as a cell built from the phase gives them: a phase not
    // yet built (a file being read) holds none, and every choice would compare equal.
    for (size_t j = 0; j < trial.magneticSites.size(); ++j)
        trial.calcMoment(static_cast<int>(j));
    bool ok = true;
    const auto cell = [&trial, &ok]() {
        bool cellComplete = true;
        std::vector<AtomInfo> atoms = genmagcell(trial.sites, trial.magneticSites, 0, &trial, &cellComplete);
        if (!cellComplete) ok = false;
        return atoms;
    };

    resetTable(trial);
    for (const Symmetry_operator& op : ops)
        if (!isIdentityOperation(op)) appendOperation(trial, op);
    const std::vector<AtomInfo> whole = cell();
    const size_t full = whole.size();

    resetTable(trial);
    size_t current = trial.magneticSites.size();
    for (const Symmetry_operator& op : ops) {
        if (isIdentityOperation(op)) continue;
        appendOperation(trial, op);
        const size_t n = cell().size();
        if (n > current) {
            // Centrings count like any other operation: without them the cell misses their images.
            generators.push_back(op);
            current = n;
        } else {
            // Tried and not taken: a later operation must add atoms with the generators alone, as the
            // table of them will hold them, not with this one beside them.
            dropLastEntry(trial);
        }
        if (current == full) break;
    }
    // The table holds the generators alone.
    if (!sameMagneticAtoms(whole, cell())) ok = false;
    if (complete) *complete = ok;
    return generators;
}
