// The parts of the spin configurations that read a phase of the model.
#include "spin_config.h"
#include "spinvert_reader.h"

#include "model/atominfo.h"
#include "model/magmode.h"

namespace spincorr {

// The result is gathered in a local s and handed over at the end, so a refusal leaves out as it
// was and puts the reason in why when one is given.
bool phaseStructure(const MagMode& phase, int domain, PhaseStructure& out, QString* why)
{
    auto fail = [why](const QString& text) {
        if (why) *why = text;
        return false;
    };
    PhaseStructure s;
    s.cell = phase.cell();
    Eigen::Matrix3d axes;
    if (!cellAxes(s.cell, axes)) return fail(QStringLiteral("The phase's cell is not a real cell."));
    if (domain < 0 || std::size_t(domain) >= phase.magneticCellAtoms.size() ||
        std::size_t(domain) >= phase.magneticDomains.size())
        return fail(QStringLiteral("The phase has no magnetic domain %1.").arg(domain + 1));
    // With an empty star s.k keeps its default; with a star present, an arm index outside it is
    // refused.
    const int arm = phase.magneticDomains[std::size_t(domain)].kDomain;
    if (arm >= 0 && std::size_t(arm) < phase.propagationVectorStar.size())
        s.k = phase.propagationVectorStar[std::size_t(arm)];
    else if (!phase.propagationVectorStar.empty())
        return fail(QStringLiteral("Domain %1 names no arm of the propagation-vector star.").arg(domain + 1));
    bool first = true;
    for (const AtomInfo* atom : phase.magneticCellAtoms[std::size_t(domain)]) {
        if (!atom) continue;
        // The coefficients of the first non-null atom stand for the whole structure, so all its
        // spins share one form factor.
        if (first) {
            for (int i = 0; i < 7; ++i) s.formFactorJ0[std::size_t(i)] = atom->j0Coefficients(i);
            first = false;
        }
        s.atoms.push_back({atom->position, atom->moment, atom->siteIndex});
    }
    out = s;
    return true;
}

// Null entries are dropped, so an atom's index here can differ from its index in cellAtoms;
// siteIndex keeps the link to its site.
std::vector<PhaseAtom> phaseAtomsOf(const MagMode& phase)
{
    std::vector<PhaseAtom> atoms;
    for (const AtomInfo* a : phase.cellAtoms)
        if (a) atoms.push_back({a->position, a->siteIndex});
    return atoms;
}

} // namespace spincorr
