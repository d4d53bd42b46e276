// Magnetic structure factors and interaction vectors of every phase, twin and magnetic domain, and the
// magnetic form factor of one magnetic-cell atom.
#include "atominfo.h"
#include "hkl.h"
#include "hkl_constants.h"
#include "hkl_sums.h"
#include "magmode.h"
#include "symmetry/rotmats.h"

#include <Eigen/Dense>
#include <cmath>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {
using hklconst::deg;
using hklconst::twoPi;
using hklconst::magneticLength;

Eigen::Vector3d arm(const MagMode* phase, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= phase->propagationVectorStar.size())
        return Eigen::Vector3d::Zero();
    return phase->propagationVectorStar[static_cast<size_t>(index)];
}

bool selected(bool firstOnly, size_t index, double population)
{
    if (std::fabs(population) >= 1e-6) return index == 0 || !firstOnly;
    return firstOnly && index == 0;
}

Eigen::Vector3d rounded(const Eigen::Vector3d& v)
{
    return Eigen::Vector3d(std::round(v.x()), std::round(v.y()), std::round(v.z()));
}

// Moves Ht onto the arm k: Ht = G + k (tau 2) or G - k (tau 0) with G an allowed lattice vector.
bool armTest(const MagMode* phase, const Eigen::Vector3d& kv, Eigen::Vector3d& Ht, int& tau)
{
    const Eigen::Vector3d minus = Ht - kv;
    if (QisInteger(minus, 0.001)) {
        const Eigen::Vector3d G = rounded(minus);
        if (!phase->isForbiddenDueCentering(makeInt(G.x()), makeInt(G.y()), makeInt(G.z()))) {
            Ht = G + kv;
            tau = 2;
            return true;
        }
    }
    const Eigen::Vector3d plus = Ht + kv;
    if (QisInteger(plus, 0.001)) {
        const Eigen::Vector3d G = rounded(plus);
        if (!phase->isForbiddenDueCentering(makeInt(G.x()), makeInt(G.y()), makeInt(G.z()))) {
            Ht = G - kv;
            tau = 0;
            return true;
        }
    }
    return false;
}

// <j0> at s^2 of the seven coefficients A, a, B, b, C, c, D.
double sphericalFormFactor(const Eigen::Matrix<double, 1, 7>& c, double s2)
{
    return c[0] * std::exp(-c[1] * s2) + c[2] * std::exp(-c[3] * s2) + c[4] * std::exp(-c[5] * s2) + c[6];
}

// What the magnetic sum reads of one magnetic-cell atom besides its position, copied out of the atom
// objects (scattered in memory, and most of each is not read): at tens of thousands of atoms the reads
// were most of the sum.
struct MagneticAtom
{
    const AtomInfo* atom = nullptr; // for the aspherical form factors, B tensor and local susceptibility
    int copy = 0;                   // index in the domain's magnetic cell
    int j0 = -1;                    // coefficient set of a spherical <j0> atom, else -1
    int rotation = -1;              // generating rotation of an anisotropic atom, else -1
    bool multipole = false;         // multipole expansion: the form factor carries the magnitude
    bool aniso = false;
    double occupancy = 0, B = 0;
    Eigen::Vector3cd moment = Eigen::Vector3cd::Zero();
};

// The atoms of one magnetic domain in the order of the sum (site by site through the running end
// indices), with the distinct <j0> coefficient sets and the anisotropic atoms' rotations.
struct MagneticCell
{
    const MagMode* phase = nullptr;
    size_t domain = 0;
    std::vector<MagneticAtom> atoms;
    std::vector<Eigen::Vector3d> positions; // one per atom
    std::vector<Eigen::Matrix<double, 1, 7>> j0;
    std::vector<Eigen::Matrix3d> rotations;
};

void gather(const MagMode& phase, size_t domain, MagneticCell& cell)
{
    cell.phase = &phase;
    cell.domain = domain;
    cell.atoms.clear();
    cell.positions.clear();
    cell.j0.clear();
    cell.rotations.clear();
    if (domain >= phase.magneticCellAtoms.size()) return;
    const std::vector<AtomInfo*>& copies = phase.magneticCellAtoms[domain];
    // Coefficient sets told apart bit for bit, as the atoms' own values are.
    std::map<std::array<uint64_t, 7>, int> setOf;
    size_t c = 0;
    for (int siteIndex : phase.magneticSites) {
        if (siteIndex < 0 || static_cast<size_t>(siteIndex) >= phase.sites.size() ||
            !phase.sites[static_cast<size_t>(siteIndex)])
            continue;
        const AtomInfo& site = *phase.sites[static_cast<size_t>(siteIndex)];
        const size_t end = static_cast<size_t>(std::max(0, site.magneticCellAtomEnd));
        for (; c < end && c < copies.size(); ++c) {
            if (!copies[c]) continue;
            const AtomInfo& A = *copies[c];
            MagneticAtom a;
            a.atom = &A;
            a.copy = static_cast<int>(c);
            const QString& model = A.multipoles->expansionType;
            if (model == QLatin1String("spherical j0")) {
                std::array<uint64_t, 7> bits;
                std::memcpy(bits.data(), A.j0Coefficients->data(), sizeof bits);
                const auto found = setOf.emplace(bits, static_cast<int>(cell.j0.size()));
                if (found.second) cell.j0.push_back(*A.j0Coefficients);
                a.j0 = found.first->second;
            } else {
                a.multipole = model == QLatin1String("multipole expansion");
            }
            a.aniso = A.aniso;
            if (A.aniso) {
                a.rotation = static_cast<int>(cell.rotations.size());
                cell.rotations.push_back(hklformula::generatingRotation(phase, site, A));
            }
            a.occupancy = A.occupancy;
            a.B = A.B;
            a.moment = A.moment;
            cell.atoms.push_back(a);
            cell.positions.push_back(A.position);
        }
    }
}

// The domain's atoms as the sum reads them. Inside hkl::SameModel they are copied once per scope (the
// model does not change in it, and a regeneration starts a new one); outside, at every call, so that a
// change between two reflections is never missed. Valid until the next call on this thread.
const MagneticCell& magneticCellOf(const MagMode& phase, size_t domain)
{
    thread_local uint64_t keptScope = 0;
    thread_local std::vector<std::unique_ptr<MagneticCell>> kept;
    thread_local MagneticCell scratch;
    const uint64_t scope = hklsum::sameModelScope();
    if (scope != keptScope) {
        kept.clear();
        keptScope = scope;
    }
    if (scope == 0) {
        gather(phase, domain, scratch);
        return scratch;
    }
    for (const auto& cell : kept)
        if (cell->phase == &phase && cell->domain == domain) return *cell;
    kept.push_back(std::make_unique<MagneticCell>());
    gather(phase, domain, *kept.back());
    return *kept.back();
}

// exp(-B s^2) at one s, kept for the last B.
class IsotropicFactor
{
public:
    explicit IsotropicFactor(double s2) : s2_(s2) {}
    double of(double B)
    {
        if (!known_ || std::memcmp(&B, &lastB_, sizeof B) != 0) {
            value_ = std::exp(-B * s2_);
            lastB_ = B;
            known_ = true;
        }
        return value_;
    }

private:
    double s2_;
    double lastB_ = 0;
    bool known_ = false;
    double value_ = 0;
};

Eigen::Vector3cd perpendicular(const Eigen::Vector3cd& F, const Eigen::Vector3d& q)
{
    const std::complex<double> along = q.x() * F.x() + q.y() * F.y() + q.z() * F.z();
    return F - q.cast<std::complex<double>>() * along;
}
} // namespace

hkl::cd hkl::calcmagff(int phase, int domain, int copy, const Eigen::Vector3d& q, const QString& model)
{
    if (phase < 0 || static_cast<size_t>(phase) >= phases.size() || !phases[static_cast<size_t>(phase)])
        return {0, 0};
    const MagMode* ph = phases[static_cast<size_t>(phase)];
    if (domain < 0 || static_cast<size_t>(domain) >= ph->magneticCellAtoms.size()) return {0, 0};
    auto& list = ph->magneticCellAtoms[static_cast<size_t>(domain)];
    if (copy < 0 || static_cast<size_t>(copy) >= list.size() || !list[static_cast<size_t>(copy)])
        return {0, 0};
    const double s = std::sin(theta * deg) / wavelength;
    AtomInfo& atom = *list[static_cast<size_t>(copy)];
    const QString& own = atom.multipoles->expansionType;
    if (own != QLatin1String("multipole expansion") && own != QLatin1String("orbital expansion"))
        return hklformula::magneticFormFactor(atom, q, s, aStarCart, bStarCart, cStarCart, model);
    // The aspherical models need the copy's generating rotation: find the copy's site through the running
    // end indices of the magnetic sites.
    const AtomInfo* site = nullptr;
    for (int siteIndex : ph->magneticSites) {
        if (siteIndex < 0 || static_cast<size_t>(siteIndex) >= ph->sites.size() ||
            !ph->sites[static_cast<size_t>(siteIndex)])
            continue;
        if (copy < ph->sites[static_cast<size_t>(siteIndex)]->magneticCellAtomEnd) {
            site = ph->sites[static_cast<size_t>(siteIndex)];
            break;
        }
    }
    const Eigen::Matrix3d O =
        site ? hklformula::generatingRotation(*ph, *site, atom) : multipoleRotation(atom);
    return hklformula::magneticFormFactor(atom, q, s, aStarCart, bStarCart, cStarCart, model, &O);
}

Eigen::Vector3cd hkl::calcFm()
{
    magneticIntensity = magneticIntensityHalf;
    // One entry per phase; each keeps its storage from the last reflection.
    QMPerPhase.resize(phases.size());
    FMPerPhase.resize(phases.size());
    QMRawPerPhase.resize(phases.size());
    FMRawPerPhase.resize(phases.size());
    if (regenerateMagneticCells && !writable.empty()) {
        for (MagMode* phase : writable)
            if (phase)
                phase->genmagcell(); // completeness is checked by the refinement before and during a run
        hklsum::modelChanged();
    }

    for (size_t i = 0; i < phases.size(); ++i) {
        const MagMode* phase = phases[i];
        const Eigen::Index nd = phase ? static_cast<Eigen::Index>(phase->magneticDomains.size()) : 0;
        const Eigen::Index nt = phase ? static_cast<Eigen::Index>(phase->twins.size()) : 0;
        ComplexRows &qm = QMPerPhase[i], &fm = FMPerPhase[i], &qmRaw = QMRawPerPhase[i],
                    &fmRaw = FMRawPerPhase[i];
        qm.setZero(nt * nd, 3);
        fm.setZero(nt * nd, 3);
        qmRaw.setZero(nt * nd, 3);
        fmRaw.setZero(nt * nd, 3);
        if (!phase) continue;
        setCell(static_cast<int>(i));
        const Eigen::Vector3d H0 = phaseIndices[i];
        const double f = fractionOf(phase);
        if (phaseTypes[i] == 1 || phase->magneticSites.empty() || f == 0.0 || (i > 0 && firstPhaseOnly)) {
            FM.setZero();
            QM.setZero();
            continue;
        }
        const double wk = phase->inBrillouinZone ? 0.5 : 1.0;
        const Eigen::Matrix3d frame = cellAxisFrame();
        const Eigen::Matrix3d frameInv = frame.inverse();
        const bool primitive = phase->spaceGroup.startsWith(QLatin1Char('P'));
        const double s = std::sin(theta * deg) / wavelength;
        const double s2 = s * s;
        // Within this reflection, atoms with the B of the atom before them share its displacement factor
        // (copies of one site mostly do); compared value by value, so an atom that differs gets its own.
        IsotropicFactor isotropic(s2);
        // Room for the atoms of one sum, reused between reflections (every entry is written before use).
        thread_local std::vector<double> angles, sines, cosines, j0Values;

        for (Eigen::Index t = 0; t < nt; ++t) {
            const Domain& twin = phase->twins[static_cast<size_t>(t)];
            if (!selected(firstTwinOnly, static_cast<size_t>(t), twin.population)) {
                FM.setZero();
                QM.setZero();
                continue; // rows stay zero
            }
            Eigen::Vector3d twinHt = twin.R * H0;
            int twinTau = phaseTypes[i];
            const Eigen::Vector3d Qc = indexToCartesian(twinHt);
            const double Qlen = Qc.norm();
            const Eigen::Vector3d Qhat = Qlen > 0 ? Eigen::Vector3d(Qc / Qlen) : Eigen::Vector3d::Zero();
            const bool oneArm = phase->propagationVectorStar.size() == 1;
            if (!primitive && oneArm) {
                if (!armTest(phase, arm(phase, kIndex), twinHt, twinTau)) {
                    FM.setZero();
                    QM.setZero();
                    continue;
                }
            }
            // A rotated twin turns the satellite H + k into R(H + k), a satellite of its own only where that
            // is G +- k of the domain's arm.
            const bool rotated = !twin.R.isIdentity(1e-9);
            for (Eigen::Index dd = 0; dd < nd; ++dd) {
                const Domain& dom = phase->magneticDomains[static_cast<size_t>(dd)];
                const Eigen::Index row = t * nd + dd;
                if (!selected(firstTwinOnly, static_cast<size_t>(dd), dom.population)) {
                    FM.setZero();
                    QM.setZero();
                    continue;
                }
                // Each domain starts from the twin's indices: a domain of another arm moves them onto its
                // own satellite (and may conjugate), which is not the next domain's.
                Eigen::Vector3d Ht = twinHt;
                int tau = twinTau;
                const Eigen::Vector3d kd = arm(phase, dom.kDomain);
                const bool tested = !primitive && oneArm && dom.kDomain == kIndex;
                const bool test = dom.kDomain != kIndex || (rotated && kd.norm() > 1e-6 && !tested);
                if (test && !armTest(phase, kd, Ht, tau)) {
                    FM.setZero();
                    QM.setZero();
                    continue;
                }
                Eigen::Vector3cd F = Eigen::Vector3cd::Zero();
                double Fr[3] = {0, 0, 0}, Fi[3] = {0, 0, 0}; // F in reals while the atoms are summed
                const MagneticCell& cell = magneticCellOf(*phase, static_cast<size_t>(dd));
                const bool keepUnconjugated =
                    kd.norm() > 1e-6 && hklformula::isKequivalent(kd, phase->centringLetter);
                j0Values.resize(cell.j0.size());
                for (size_t g = 0; g < cell.j0.size(); ++g)
                    j0Values[g] = sphericalFormFactor(cell.j0[g], s2);
                // Induced moments: the field lies along the instrument's vertical axis, read as index
                // coordinates like everywhere else (with the lengths of a*, b*, c*), as the twin's own axes
                // see it (the field is axial: a twin that inverts reverses it).
                Eigen::Matrix3d E = Eigen::Matrix3d::Identity();
                Eigen::Vector3d field = Eigen::Vector3d::Zero();
                if (phase->localSusceptibility) {
                    const Eigen::Vector3d v =
                        (twin.R.determinant() < 0 ? -1.0 : 1.0) * indexToCartesian(twin.R * verticalAxis);
                    E.col(0) = aStarCart.normalized();
                    E.col(2) = cCart.normalized();
                    E.col(1) = E.col(2).cross(E.col(0));
                    field = phase->appliedField.norm() * (E.transpose() * v) / v.norm();
                }
                // The phase angles in radians, rounded as they always were (the sums of atoms that cancel by
                // symmetry keep that rounding), and their sines and cosines all at once.
                const size_t n = cell.atoms.size();
                angles.resize(n);
                sines.resize(n);
                cosines.resize(n);
                for (size_t j = 0; j < n; ++j)
                    angles[j] = -twoPi * Ht.dot(cell.positions[j]);
                hklsum::sinCos(angles.data(), n, sines.data(), cosines.data());
                // Then each atom's term, summed in atom order.
                for (size_t j = 0; j < n; ++j) {
                    const MagneticAtom& A = cell.atoms[j];
                    Eigen::Vector3cd m = Eigen::Vector3cd::Zero();
                    if (phase->localSusceptibility) {
                        const Eigen::Vector3d mCart = E * (*A.atom->localChi * field);
                        m = (frameInv * mCart).cast<cd>();
                    } else if (tau == 2) {
                        m = A.moment;
                    } else if (tau == 0) {
                        m = keepUnconjugated ? A.moment : Eigen::Vector3cd(A.moment.conjugate());
                    }
                    if (A.multipole) {
                        // The aspherical form factor carries the magnitude; a zero moment stays zero.
                        const double norm = m.norm();
                        if (norm > 0) m /= norm;
                    }
                    // calcmagff of a spherical atom is <j0> at this s.
                    const cd ff = A.j0 >= 0 ? cd(j0Values[static_cast<size_t>(A.j0)], 0.0)
                                            : calcmagff(static_cast<int>(i), static_cast<int>(dd), A.copy, Ht,
                                                        A.atom->multipoles->expansionType);
                    double T;
                    if (A.aniso && atomicDisplacement) {
                        const Eigen::Vector3d hp =
                            cell.rotations[static_cast<size_t>(A.rotation)].transpose() * Ht;
                        T = std::exp(-hp.dot(*A.atom->Baniso * hp));
                    } else if (A.aniso) {
                        T = isotropic.of(phase->overallB);
                    } else {
                        T = isotropic.of(atomicDisplacement ? A.B : phase->overallB);
                    }
                    const double w = magneticLength * A.occupancy * wk;
                    const double wr = w * ff.real(), wi = w * ff.imag();
                    const double c0 = cosines[j], s0 = sines[j];
                    // (p ff) T m in reals: the weight is real unless ff is complex.
                    const double pr = (c0 * wr - s0 * wi) * T, pi = (c0 * wi + s0 * wr) * T;
                    for (int k = 0; k < 3; ++k) {
                        const double mr = m[k].real(), mi = m[k].imag();
                        Fr[k] += pr * mr - pi * mi;
                        Fi[k] += pr * mi + pi * mr;
                    }
                }
                for (int k = 0; k < 3; ++k)
                    F[k] = cd(Fr[k], Fi[k]);
                const Eigen::Vector3cd Fcart = frame.cast<cd>() * F;
                const Eigen::Vector3cd QMcart = Qhat.norm() > 1e-6 ? perpendicular(Fcart, Qhat) : Fcart;
                const Eigen::Vector3cd Qm = frameInv.cast<cd>() * QMcart;
                const double y = calcExtinctionCorrection(Ht, Qm.squaredNorm());
                const double factor = std::sqrt(scale) * std::sqrt(y);
                FM = F * factor;
                QM = Qm * factor;
                qm.row(row) = QM.transpose();
                fm.row(row) = FM.transpose();
                qmRaw.row(row) = Qm.transpose();
                fmRaw.row(row) = F.transpose();
                double e = firstPhaseOnly ? 1.0 : f;
                if (!firstTwinOnly) e *= dom.population * twin.population;
                double term = e * (frame.cast<cd>() * QM).squaredNorm();
                if (applyAbsorption) term *= std::exp(-mu * Tbar);
                magneticIntensity += term;
            }
        }
    }
    return QM;
}

Eigen::Vector3d hkl::getDirectVerticalAxis(int phase, int twin) const
{
    Eigen::Vector3d u = verticalAxis;
    double sense = 1;
    if (phase >= 0 && static_cast<size_t>(phase) < phases.size() && phases[static_cast<size_t>(phase)]) {
        const auto& twins = phases[static_cast<size_t>(phase)]->twins;
        if (twin >= 0 && static_cast<size_t>(twin) < twins.size()) {
            const Eigen::Matrix3d& R = twins[static_cast<size_t>(twin)].R;
            u = R * verticalAxis;
            // The field is axial: a twin that inverts sees it reversed.
            if (R.determinant() < 0) sense = -1;
        }
    }
    const Eigen::Vector3d w = cellAxisFrame().inverse() * indexToCartesian(u);
    return sense * w / w.norm();
}

hkl::cd hkl::calcSignedFm() const
{
    cd S(0, 0);
    for (size_t p = 0; p < phases.size() && p < FMRawPerPhase.size(); ++p) {
        const MagMode* phase = phases[p];
        if (!phase) continue;
        // The rows are in the cell-axis frame of their own phase.
        Eigen::Matrix3d direct, recip;
        hklformula::cellBasis(phase->a, phase->b, phase->c, phase->alpha, phase->beta, phase->gamma, direct,
                              recip);
        Eigen::Matrix3d frame;
        for (int j = 0; j < 3; ++j)
            frame.col(j) = direct.col(j).normalized();
        const size_t nd = phase->magneticDomains.size();
        for (size_t t = 0; t < phase->twins.size(); ++t) {
            // The field direction as a Cartesian unit vector: the dot product with the Cartesian F must be
            // taken in one frame (the cell-axis components differ from it in oblique cells). As the twin's
            // own axes see it: turned with the twin, and reversed by one that inverts (the field is axial).
            const Eigen::Matrix3d& R = phase->twins[t].R;
            const Eigen::Vector3d u = recip * (R * verticalAxis);
            const Eigen::Vector3d w = (R.determinant() < 0 ? -1.0 : 1.0) * u / u.norm();
            for (size_t d = 0; d < nd; ++d) {
                const Eigen::Index row = static_cast<Eigen::Index>(t * nd + d);
                if (row >= FMRawPerPhase[p].rows()) continue;
                const Eigen::Vector3cd Fc = frame.cast<cd>() * FMRawPerPhase[p].row(row).transpose();
                const double D =
                    phase->twins[t].population * fractionOf(phase) * phase->magneticDomains[d].population;
                S += std::sqrt(D) * (Fc.x() * w.x() + Fc.y() * w.y() + Fc.z() * w.z());
            }
        }
    }
    return std::conj(S);
}
