// Nuclear cell generation, lattice-centring letter, absences and equivalent positions.
#include "magmode.h"
#include "magmode_atomgrid.h"
#include "magmode_budget.h"
#include "symmetry/rotmats.h"
#include "symmetry/spacegroupsymbols.h"
#include "wyckoff_match.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>

namespace {

const double kTwoPi = 2.0 * 3.141592653589793;

bool sameAtom(const AtomInfo& a, const AtomInfo& b, double limit)
{
    return (a.position - b.position).norm() < limit && a.label == b.label;
}

// The atoms of the cell generated from the sites; writes cellAtomEnd into the sites. Images closer than the
// rule's limit to an atom of the same label are that atom; the near images of one site gather at their
// mean, the special position a site typed to a few decimals stands for. Each atom is made once, in the
// record the phase keeps.
std::vector<std::unique_ptr<AtomInfo>> generateCell(const std::vector<AtomInfo*>& sites,
                                                    const std::vector<const Symmetry_operator*>& ops,
                                                    const Eigen::Vector3d& k,
                                                    const cellsearch::SameAtomRule& rule)
{
    std::vector<std::unique_ptr<AtomInfo>> cell;
    cellsearch::AtomGrid grid;
    // Merged images leave the cell below the bound; no more than the cap is reserved up front.
    const size_t expected = std::min(cellbudget::kMaxCellAtoms, sites.size() * std::max<size_t>(ops.size(), 1));
    grid.reset(rule, expected);
    cell.reserve(expected);
    cellsearch::ImageMerger merger;
    FrameRecords frames(ops.size()); // the sites' own rotations are mostly the identity
    int end = 0; // cellAtomEnd of the last site: the running count of cell atoms
    for (size_t i = 0; i < sites.size(); ++i) {
        if (!sites[i]) continue; // a site row still without a record adds no atoms
        AtomInfo s = *sites[i];
        for (int j = 0; j < 3; ++j) {
            const double x = s.position[j];
            if (x < 0.0 || x >= 1.0) {
                const double n = std::floor(x);
                s.position[j] = x - n;
                s.moment *= std::exp(std::complex<double>(0.0, -kTwoPi * n * k[j]));
            }
        }
        const auto sameLabel = [&cell, &s](int j) { return cell[static_cast<size_t>(j)]->label == s.label; };
        if (i > 0 && !cell.empty() && grid.find(s.position, sameLabel) >= 0) {
            sites[i]->cellAtomEnd = end;
            continue;
        }
        const int first = static_cast<int>(cell.size());
        cell.push_back(std::make_unique<AtomInfo>(s));
        grid.insert(first, s.position);
        merger.clear();
        int count = 1;
        for (size_t o = 0; o < ops.size(); ++o) {
            const Symmetry_operator* op = ops[o];
            // The duplicate test needs only position and label; the full record is copied once kept.
            Eigen::Vector3d position = op->rotation * s.position + op->translation;
            bringToCell(position);
            const int known = grid.find(position, sameLabel);
            if (known >= first) merger.add(known, cell[static_cast<size_t>(known)]->position, position);
            if (known >= 0) continue;
            cell.push_back(std::make_unique<AtomInfo>(s));
            cell.back()->position = position;
            frames.give(*cell.back(), o, multipoleRotation(s) * op->rotation);
            grid.insert(static_cast<int>(cell.size()) - 1, position);
            ++count;
        }
        merger.forEachMean([&cell, &grid](int j, const Eigen::Vector3d& offset) {
            Eigen::Vector3d position = cell[static_cast<size_t>(j)]->position + offset;
            bringToCell(position);
            cell[static_cast<size_t>(j)]->position = position;
            grid.move(j, position);
        });
        end += count;
        sites[i]->cellAtomEnd = end;
    }
    return cell;
}

} // namespace

cellsearch::SameAtomRule cellsearch::sameAtomRule(const MagMode* phase, double fractionalLimit)
{
    SameAtomRule rule;
    rule.limit = fractionalLimit;
    rule.reach = Eigen::Vector3d::Constant(fractionalLimit);
    if (!phase) return rule;
    const double lengths[3] = {phase->a, phase->b, phase->c};
    const double angles[3] = {phase->alpha, phase->beta, phase->gamma};
    for (int i = 0; i < 3; ++i) {
        if (!(std::isfinite(lengths[i]) && lengths[i] > 0.0)) return rule;
        if (!(std::isfinite(angles[i]) && angles[i] > 0.0 && angles[i] < 180.0)) return rule;
    }
    const double deg = 3.141592653589793 / 180.0;
    const double ca = std::cos(angles[0] * deg), cb = std::cos(angles[1] * deg),
                 cg = std::cos(angles[2] * deg);
    Eigen::Matrix3d G;
    G << lengths[0] * lengths[0], lengths[0] * lengths[1] * cg, lengths[0] * lengths[2] * cb,
        lengths[0] * lengths[1] * cg, lengths[1] * lengths[1], lengths[1] * lengths[2] * ca,
        lengths[0] * lengths[2] * cb, lengths[1] * lengths[2] * ca, lengths[2] * lengths[2];
    // Angles that close no cell give a metric that is not positive definite.
    const double scale = lengths[0] * lengths[1] * lengths[2];
    if (!(G.determinant() > 1e-12 * scale * scale)) return rule;
    const Eigen::Matrix3d inverse = G.inverse();
    if (!inverse.allFinite()) return rule;
    rule.metric = G;
    rule.limit = kSameAtomDistance;
    rule.cartesian = true;
    for (int i = 0; i < 3; ++i)
        rule.reach[i] = kSameAtomDistance * std::sqrt(inverse(i, i));
    return rule;
}

bool atomsAreEqual(AtomInfo a, AtomInfo b, int precision, int factor)
{
    return sameAtom(a, b, factor / std::pow(10.0, precision));
}

std::vector<AtomInfo> gencell2(std::vector<AtomInfo*> sites, MagMode* phase)
{
    const cellsearch::SameAtomRule rule = cellsearch::sameAtomRule(phase, 1e-5);
    std::vector<std::unique_ptr<AtomInfo>> made =
        phase ? generateCell(sites, phase->activeOperators(), phase->propagationVector, rule)
              : generateCell(sites, {}, Eigen::Vector3d::Zero(), rule);
    std::vector<AtomInfo> cell;
    cell.reserve(made.size());
    for (std::unique_ptr<AtomInfo>& atom : made) {
        cell.push_back(std::move(*atom));
        atom.reset();
    }
    return cell;
}

void MagMode::gencell()
{
    // A cell past the fixed cap is not begun; the entry points say so before they change the phase.
    if (cellbudget::cellAtoms(cellbudget::ofPhase(*this)) > cellbudget::kMaxCellAtoms) return;
    std::vector<std::unique_ptr<AtomInfo>> cell =
        generateCell(sites, activeOperators(), propagationVector, cellsearch::sameAtomRule(this, 1e-5));
    if (rebuildCell) {
        for (AtomInfo* atom : cellAtoms)
            delete atom;
        cellAtoms.clear();
        cellAtoms.reserve(cell.size());
        for (std::unique_ptr<AtomInfo>& atom : cell)
            cellAtoms.push_back(atom.release());
        return;
    }
    // In place: existing objects keep their identity. Should the structure have grown since the last
    // rebuild, the extra atoms are appended rather than written past the end of the list.
    for (size_t i = 0; i < cell.size(); ++i) {
        if (i < cellAtoms.size())
            *cellAtoms[i] = std::move(*cell[i]);
        else
            cellAtoms.push_back(cell[i].release());
    }
}

bool MagMode::isForbidden(int h, int k, int l) const
{
    const std::vector<const Symmetry_operator*> ops = activeOperators();
    if (ops.empty()) return true;
    // The lists hold the centring translations as operations (a magnetic group as the look-ups complete it).
    for (const Symmetry_operator* op : ops)
        if (extinguishesReflection(op->rotation, op->translation, h, k, l)) return true;
    return false;
}

namespace {

bool wholeNumber(double x) { return std::abs(x - std::round(x)) < 1e-6; }

// Whether a whole-number triple is absent under the centring of the letter. Whether an R lattice is centred
// is read from the operations in force, never from the name ("R-3'm'" centres as "R-3m_RH2" does, R on
// rhombohedral axes is primitive): absent where one of their pure translations without time reversal
// makes a phase that is no whole turn.
bool letterForbids(const QString& letter, const MagMode& p, int h, int k, int l)
{
    auto odd = [](int n) { return n % 2 != 0; };
    if (letter == "A") return odd(k + l);
    if (letter == "B") return odd(h + l);
    if (letter == "C") return odd(h + k);
    if (letter == "I") return odd(h + k + l);
    if (letter == "F") return odd(h + k) || odd(h + l) || odd(k + l);
    if (letter != "R") return false;
    const Eigen::Vector3d G(h, k, l);
    for (const Symmetry_operator* op : p.activeOperators()) {
        if (op->timeReversal < 0) continue;
        if ((op->rotation - Eigen::Matrix3d::Identity()).cwiseAbs().maxCoeff() > 1e-6) continue;
        if (!wholeNumber(G.dot(op->translation))) return true;
    }
    return false;
}

// Whether the operator table carries the moments across the translation t as the propagation vector does
// across a lattice translation: every row of identity rotation and translation t (modulo the lattice) has
// moment matrix +1 or -1 and a phase that makes exp(2 pi i k.t); true where the table holds no such row.
bool centresMoments(const MagMode& p, const Eigen::Vector3d& t)
{
    const std::size_t n = std::min(std::min(p.operatorRotations.size(), p.operatorTranslations.size()),
                                   std::min(p.operatorMomentMatrices.size(), p.operatorPhases.size()));
    for (std::size_t r = 0; r < n; ++r) {
        if ((p.operatorRotations[r] - Eigen::Matrix3d::Identity()).cwiseAbs().maxCoeff() > 1e-6) continue;
        const Eigen::Vector3d& u = p.operatorTranslations[r];
        const Eigen::Vector3d d = u - t;
        if (!(d - d.array().round().matrix()).isZero(1e-6)) continue;
        // The row must carry the moment as a lattice translation by u would: exp(2 pi i k.u), no reversal.
        const Eigen::Matrix3d& M = p.operatorMomentMatrices[r];
        const double sign = M(0, 0) < 0 ? -1.0 : 1.0;
        if (!(M - sign * Eigen::Matrix3d::Identity()).isZero(1e-6)) return false;
        const double turns = p.operatorPhases[r] - p.propagationVector.dot(u) + (sign < 0 ? 0.5 : 0.0);
        if (!wholeNumber(turns)) return false;
    }
    return true;
}

} // namespace

bool MagMode::isForbiddenDueCentering(int h, int k, int l) const
{
    if (!letterForbids(centringLetter, *this, h, k, l)) return false;
    // The letter of a magnetic or superspace group is its own lattice's. That of listed operations is the
    // nuclear cell's: a translation the operator table holds with time reversal (an anti-translation) is
    // no centring of the moments, and the sum over the magnetic cell decides there.
    if (useMSG || useMSSG) return true;
    const Eigen::Vector3d G(h, k, l);
    const std::vector<Eigen::Vector3d> centring = getCenteringTranslations(centringLetter, Eigen::Matrix3d::Identity());
    return std::any_of(centring.begin() + 1, centring.end(),
                       [&](const Eigen::Vector3d& t) { return !wholeNumber(G.dot(t)) && centresMoments(*this, t); });
}

bool MagMode::holdsListedOperations() const
{
    if (useMSG || useMSSG || operators.empty()) return false;
    SpaceGroupSymbols sg;
    if (sg.getGenerators(spaceGroup).isEmpty()) return true;
    sg.convertSG(sgTransformation.rotation, sgTransformation.translation);
    return !wyckoff::sameOperationSet(sg.operators, operators);
}

void MagMode::setCenteringLabel()
{
    // The lattice is the one the operations in force hold: a symbol's letter says nothing of its axes
    // (R on rhombohedral axes is primitive), and the letter of the group before must never stay.
    const std::vector<const Symmetry_operator*> ops = activeOperators();
    if (!ops.empty()) {
        centringLetter = centringOfOperations(ops);
        return;
    }
    // No operations yet: the symbol's own letter, R centring only the hexagonal axes.
    const QString first = spaceGroup.left(1);
    if (first == QLatin1String("R"))
        centringLetter = spaceGroup.endsWith(QLatin1String("_RH1")) ? QStringLiteral("P") : QStringLiteral("R");
    else
        centringLetter = first;
}

Eigen::MatrixXd MagMode::getEquivalentAtoms(Eigen::Vector3d r) const
{
    std::vector<Eigen::Vector3d> rows;
    rows.push_back(r);
    for (int j = 0; j < 3; ++j) {
        if (r[j] < 0.0 || r[j] >= 1.0) r[j] -= std::floor(r[j]);
    }
    for (const Symmetry_operator* op : activeOperators()) {
        Eigen::Vector3d q = op->rotation * r + op->translation;
        bringToCell(q);
        bool known = false;
        for (const Eigen::Vector3d& row : rows) {
            if ((row - q).norm() < 1e-5) {
                known = true;
                break;
            }
        }
        if (!known) rows.push_back(q);
    }
    Eigen::MatrixXd result(static_cast<Eigen::Index>(rows.size()), 3);
    for (size_t i = 0; i < rows.size(); ++i)
        result.row(static_cast<Eigen::Index>(i)) = rows[i].transpose();
    return result;
}

bool MagMode::equivalentAtoms(const Eigen::Vector3d& r1, const Eigen::Vector3d& r2) const
{
    const Eigen::MatrixXd rows = getEquivalentAtoms(r2);
    for (Eigen::Index i = 0; i < rows.rows(); ++i) {
        if ((rows.row(i).transpose() - r1).norm() < 1e-5) return true;
    }
    return false;
}
