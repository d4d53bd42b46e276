/*
 * Finds which phase rotates at a magnetic site, then sums the phases' moments at the drawn atom
 * copies and words the result. rotatingPhase runs first, once per site ordinal; positions looks
 * its results up by the same ordinal to split the static part from the total. Both must be given
 * the same phase vector, because SiteRotation::phase is an index into it. No state is kept between
 * calls.
 */
#include "multik_calc.h"

#include "model/atominfo.h"
#include "model/magmode.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace multik {

namespace {

constexpr double kPi = 3.14159265358979323846;

int domainOf(const MagMode& p, int domainNumber)
{
    // The number is 1-based: with two domains, 2 gives index 1, while 0 or 3 gives index 0.
    // Without domains the result is 0 too, and atomsOf then checks it against its own list.
    const int d = domainNumber - 1;
    return d >= 0 && d < int(p.magneticDomains.size()) ? d : 0;
}

const std::vector<AtomInfo*>* atomsOf(const MagMode& p, int domain)
{
    // The pointer refers into the phase, so it holds as long as the phase's lists stay unchanged.
    return domain >= 0 && std::size_t(domain) < p.magneticCellAtoms.size() ? &p.magneticCellAtoms[std::size_t(domain)]
                                                                            : nullptr;
}

// The atom of phase p at fractional position q (within 1e-5), or null.
const AtomInfo* atomAt(const std::vector<AtomInfo*>& atoms, const Eigen::Vector3d& q)
{
    // Plain distance in fractional units with no lattice wrap: 0 and 1 along an axis do not match.
    for (const AtomInfo* a : atoms)
        if (a && (a->position - q).norm() < 1e-5) return a;
    return nullptr;
}

double rounded(double v)
{
    return std::round(100 * v) / 100 + 0.0; // + 0.0: no "-0"
}

} // namespace

bool perpendicular(const Eigen::Vector3d& U, const Eigen::Vector3d& V)
{
    const double n = U.norm() * V.norm();
    // !(n > 0) also catches NaN, for which n <= 0 would be false.
    if (!(n > 0) || !std::isfinite(n)) return false;
    // Rounding can push the quotient just past 1, where acos returns NaN; the clamp prevents that.
    const double c = std::clamp(U.dot(V) / n, -1.0, 1.0);
    return std::abs(std::acos(c) * 180 / kPi - 90) < 1;
}

SiteRotation rotatingPhase(const std::vector<const MagMode*>& phases, int j, const scenebuild::BlockFrame& frame)
{
    SiteRotation out;
    for (std::size_t p = 0; p < phases.size(); ++p) {
        const MagMode& phase = *phases[p];
        if (j < 0 || std::size_t(j) >= phase.magneticSites.size()) continue;
        const scenebuild::SiteMoment F = scenebuild::siteMoment(phase, j, frame);
        if (!perpendicular(F.Rc, F.Ic)) continue;
        out.phase = int(p);
        // Plot settings are looked up by the value in magneticSites, not by the ordinal j. With
        // scale 2 and |Rc| = 3, E1 has length 6 and the radius is 3.
        out.scale = scenebuild::siteSpinScale(phase.plotControls, phase.magneticSites[std::size_t(j)]);
        out.E1 = out.scale * F.Rc;
        out.E2 = out.scale * F.Ic;
        out.radius = 0.5 * out.scale * F.Rc.norm();
        return out;
    }
    return out;
}

std::vector<Position> positions(const std::vector<const MagMode*>& phases, int domainNumber,
                                const scenebuild::BlockFrame& frame,
                                const std::vector<plotControls::PositionList>& extra,
                                const std::vector<SiteRotation>& rotations)
{
    std::vector<Position> out;
    if (phases.empty() || !phases.front() || !frame.valid()) return out;
    const MagMode& first = *phases.front();
    // Domain 0 fixes the positions and their order, while firstOwn gives the moments of the chosen
    // domain under the same atom index.
    const std::vector<AtomInfo*>* list0 = atomsOf(first, 0);
    if (!list0) return out;
    const std::vector<AtomInfo*>* firstOwn = atomsOf(first, domainOf(first, domainNumber));

    for (std::size_t j = 0; j < first.magneticSites.size(); ++j) {
        const int rotating = j < rotations.size() ? rotations[j].phase : -1;
        const auto range = scenebuild::magneticAtomRange(first, 0, int(j));
        for (int i = range.first; i < range.second; ++i) {
            const AtomInfo* atom = (*list0)[std::size_t(i)];
            if (!atom) continue;
            const Eigen::Vector3d q = atom->position;
            // Both sources reduce to a translation T and a scene point P. An outside atom at
            // (1.25, -0.25, 0.5) floors to T = (1, -1, 0), which then enters the phase factor like
            // that of a block copy.
            std::vector<std::pair<Eigen::Vector3d, Eigen::Vector3d>> entries; // T, P
            for (const Eigen::Vector3d& T : frame.copies(q))
                entries.push_back({T, frame.scene(q + T)});
            // The bond rules' outside atoms that repeat this one, once per atom (as the main view draws
            // them), and only when a copy lies in the block.
            if (!entries.empty())
                for (const Eigen::Vector3d& x : scenebuild::matchingExtraPositions(q, extra))
                    entries.push_back({x.array().floor().matrix(), frame.scene(x)});
            for (const auto& [T, P] : entries) {
                Position pos;
                pos.site = int(j);
                pos.atom = i;
                pos.T = T;
                pos.P = P;
                for (std::size_t p = 0; p < phases.size(); ++p) {
                    const MagMode& phase = *phases[p];
                    if (j >= phase.magneticSites.size()) continue;
                    const int s = phase.magneticSites[j];
                    if (!scenebuild::siteShown(phase.plotControls, s)) continue;
                    const AtomInfo* own = nullptr;
                    // The first phase matches by index, since i comes from its own list; other
                    // phases may order their atoms differently and are matched by position.
                    if (p == 0) {
                        if (firstOwn && std::size_t(i) < firstOwn->size()) own = (*firstOwn)[std::size_t(i)];
                    } else if (const auto* list = atomsOf(phase, domainOf(phase, domainNumber))) {
                        own = atomAt(*list, q);
                    }
                    if (!own) continue;
                    // With k = (0.5, 0, 0) the factor is -1 at T = (1, 0, 0), which reverses the
                    // moment there, and 1 at T = (2, 0, 0).
                    const Eigen::Vector3cd Me =
                        own->moment * std::exp(std::complex<double>(0, 2 * kPi * phase.propagationVector.dot(T)));
                    const double scale = scenebuild::siteSpinScale(phase.plotControls, s);
                    pos.A += Me;
                    pos.R += scale * Me.real();
                    // With rotating = -1 this branch is not taken, so Rs equals R.
                    if (int(p) == rotating) {
                        pos.C = own->moment;
                        pos.phi = own->totalPhase;
                        pos.rotatingContributes = true;
                    } else {
                        pos.Rs += scale * Me.real();
                    }
                }
                // A copy to which no phase contributes is kept with zero moments, so the caller
                // tests lengths before drawing.
                out.push_back(pos);
            }
        }
    }
    return out;
}

QString spinLabel(const Eigen::Vector3d& R, const Eigen::Vector3cd& A)
{
    // The 'g' format drops trailing zeros: 1.234, 0 and -0.004 print as 1.23, 0 and 0. The test
    // for the coefficient uses the unrounded imaginary part, so a norm of 0.002 still adds it,
    // with zeros after the i.
    const auto n = [](double v) { return QString::number(rounded(v), 'g', 6); };
    QString text = QStringLiteral("(%1 %2 %3)").arg(n(R[0])).arg(n(R[1])).arg(n(R[2]));
    if (A.imag().norm() > 0.001)
        text += QStringLiteral(", Fourier coeff.: ") + QStringLiteral("(%1 %2 %3) + i(%4 %5 %6)")
                                                           .arg(n(A[0].real()))
                                                           .arg(n(A[1].real()))
                                                           .arg(n(A[2].real()))
                                                           .arg(n(A[0].imag()))
                                                           .arg(n(A[1].imag()))
                                                           .arg(n(A[2].imag()));
    return text;
}

} // namespace multik
