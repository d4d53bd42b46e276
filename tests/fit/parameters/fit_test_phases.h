#pragma once

// Small phases for the fit-parameter tests, built from the core's test helpers.
#include <QString>
#include <memory>
#include <ostream>
#include <vector>

#include "hkl_test_helpers.h"
#include "model/magmode.h"

// Readable failures of QString comparisons.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace fittest {

// Two sites (the second anisotropic), one magnetic site on the first; the twin and the magnetic domain
// are the ones every phase starts with.
inline std::unique_ptr<MagMode> twoSitePhase(double shift = 0.0)
{
    auto p = hkltest::makePhase(5.0 + shift, 6.0, 7.0, 90, 95, 90);
    p->shelXtype = QStringLiteral("isotropic");
    hkltest::addMagneticAtom(*p, hkltest::elementAtom("MFE3", Eigen::Vector3d(0.1, 0.2, 0.3), 0.9, 0.4),
                             Eigen::Vector3cd(1.0, 0.5, 0.25));
    hkltest::addCellAtom(*p, hkltest::elementAtom("O", Eigen::Vector3d(0.25, 0.5, 0.75), 1.0, 0.6));
    p->sites[1]->aniso = true;
    p->sites[1]->Baniso.edit() << 0.01, 0.002, 0.003, 0.002, 0.02, 0.004, 0.003, 0.004, 0.03;
    AtomInfo& m = *p->sites[0];
    m.momentReal = Eigen::Vector3d(1.5, -0.5, 2.0);
    m.momentImag = Eigen::Vector3d(0.1, 0.2, -0.3);
    m.phase = 0.125;
    m.localChi.edit() << 1.0, 0.1, 0.2, 0.1, 2.0, 0.3, 0.2, 0.3, 3.0;
    p->appliedField = Eigen::Vector3d(0, 0, 2.5);
    p->scale = {1.75};
    p->lambdaHalf = {0.002};
    p->scaleRefine = {1};
    p->lambdaHalfRefine = {0};
    p->extinctionX = 0.05;
    p->extinctionXRefine = 1;
    p->volumeFraction = 1.0;
    return p;
}

inline std::vector<MagMode*> raw(const std::vector<std::unique_ptr<MagMode>>& v)
{
    std::vector<MagMode*> out;
    for (const auto& p : v)
        out.push_back(p.get());
    return out;
}

} // namespace fittest

namespace fittest {

// A phase of n isotropic sites without magnetic sites.
inline std::unique_ptr<MagMode> sitesPhase(int n)
{
    auto p = hkltest::makePhase(5, 5, 5);
    for (int s = 0; s < n; ++s)
        hkltest::addCellAtom(*p, hkltest::elementAtom("O", Eigen::Vector3d(0.01 * s, 0.02 * s, 0.03 * s), 1.0,
                                                     0.1 * s));
    return p;
}

} // namespace fittest
