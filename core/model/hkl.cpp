// Construction of a reflection and the switching between the cells of its phases.
#include "hkl.h"
#include "magmode.h"

namespace {
// The selected arm of a phase's star; a star without that arm counts as k = 0 rather than a read
// past its end.
Eigen::Vector3d armOf(const MagMode* phase, int index)
{
    // A null phase gives zero too, so the constructor still stores one index triple per phase.
    if (!phase || index < 0 || static_cast<size_t>(index) >= phase->propagationVectorStar.size())
        return Eigen::Vector3d::Zero();
    return phase->propagationVectorStar[static_cast<size_t>(index)];
}
} // namespace

hkl::hkl(const double& H_, const double& K_, const double& L_, std::vector<MagMode*> phaseList, int type_,
         const Eigen::Vector3d& vertical, int kIndex_)
    : hkl(H_, K_, L_, PhaseView(phaseList), type_, vertical, kIndex_, ReadOnly{})
{
    // Moved only here, after the delegated constructor has read the list through its view.
    writable = std::move(phaseList);
}

hkl::hkl(const double& H_, const double& K_, const double& L_, PhaseView phaseList, int type_,
         const Eigen::Vector3d& vertical, int kIndex_, ReadOnly)
    : H(H_), K(K_), L(L_), phases(phaseList.toVector())
{
    const Eigen::Vector3d given(H, K, L);
    for (const MagMode* phase : phases) {
        const Eigen::Vector3d kn = armOf(phase, kIndex_);
        Eigen::Vector3d idx = given;
        if (type_ == 0)
            idx = given - kn;
        else if (type_ == 2)
            idx = given + kn;
        // For (1, 0, 0) and k = (0, 0, 0.5), type 0 stores (1, 0, -0.5) and type 2 stores (1, 0,
        // 0.5). A zero arm leaves the indices as given, whatever the type, and is recorded as type
        // 2.
        phaseIndices.push_back(idx);
        phaseTypes.push_back((kn.x() == 0 && kn.y() == 0 && kn.z() == 0) ? 2 : type_);
    }
    thetas = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(phases.size()));
    dValues = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(phases.size()));
    verticalAxis = vertical;
    type = type_;
    kIndex = kIndex_;
}

double hkl::fractionOf(const MagMode* phase) const
{
    // The overrides count only when there is exactly one per phase; otherwise, or for a phase
    // outside the list, the phase's own fraction is used, so the pointer must not be null.
    if (fractions.size() == phases.size())
        for (std::size_t i = 0; i < phases.size(); ++i)
            if (phases[i] == phase) return fractions[i];
    return phase->volumeFraction;
}

void hkl::setCell(int n)
{
    // An invalid index returns early and leaves the previously selected cell in place.
    if (n < 0 || static_cast<size_t>(n) >= phases.size() || !phases[static_cast<size_t>(n)]) return;
    const MagMode* phase = phases[static_cast<size_t>(n)];
    a = phase->a;
    b = phase->b;
    c = phase->c;
    alpha = phase->alpha;
    beta = phase->beta;
    gamma = phase->gamma;
    const Eigen::Vector3d& idx = phaseIndices[static_cast<size_t>(n)];
    h = idx.x();
    k = idx.y();
    l = idx.z();
    // Both calls take no arguments and work on the members, so the cell and indices are copied in
    // beforehand, and theta and d are stored per phase only afterwards.
    latstar();
    calcDvalue();
    if (n < thetas.size()) thetas[n] = theta;
    if (n < dValues.size()) dValues[n] = d;
}
