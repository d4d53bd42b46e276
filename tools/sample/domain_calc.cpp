#include "tools/sample/domain_calc.h"

#include "model/magmode.h"

#include <QCoreApplication>
#include <algorithm>
#include <numeric>

namespace domaincalc {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("Domain_window", text); }

} // namespace

QStringList operatorChoices(int component)
{
    static const char* const letters[3] = {"x", "y", "z"};
    QStringList items;
    // Its own letter first, then the others in x, y, z order, each in four forms.
    std::vector<int> order{component};
    for (int k = 0; k < 3; ++k)
        if (k != component) order.push_back(k);
    for (int k : order) {
        const QString l = QLatin1String(letters[k]);
        items << l << "-" + l << l + "+1/2" << "-" + l + "+1/2";
    }
    if (component < 2) items << "x-y" << "y-x";
    // Thirds, then quarters, of all three letters; z's thirds keep their own order.
    for (int k = 0; k < 3; ++k) {
        const QString l = QLatin1String(letters[k]);
        if (k < 2)
            items << l + "+1/3" << l + "+2/3" << "-" + l + "+1/3" << "-" + l + "+2/3";
        else
            items << l + "+1/3" << "-" + l + "+1/3" << l + "+2/3" << "-" + l + "+2/3";
    }
    for (int k = 0; k < 3; ++k) {
        const QString l = QLatin1String(letters[k]);
        items << l + "+1/4" << "-" + l + "+1/4" << l + "+3/4" << "-" + l + "+3/4";
    }
    return items;
}

double referenceShare(const std::vector<double>& values)
{
    const double others = values.size() > 1 ? std::accumulate(values.begin() + 1, values.end(), 0.0) : 0.0;
    return std::clamp(1.0 - others, 0.0, 1.0);
}

QString sumWarning(const std::vector<double>& values, const QString& what)
{
    const double sum = std::accumulate(values.begin(), values.end(), 0.0);
    return sum > 1.0 ? tr("Sum of %1 is greater than 1.").arg(what) : QString();
}

int boundedArm(int index, int arms) { return std::clamp(index, 0, std::max(0, arms - 1)); }

std::vector<PhaseCopy> copiesOf(PhaseView phases)
{
    std::vector<PhaseCopy> copies;
    copies.reserve(phases.size());
    for (const MagMode* p : phases)
        copies.push_back({p->id, p->propagationVectorStar, p->magneticDomains, p->twins, p->twinTolerance,
                          p->volumeFraction});
    return copies;
}

bool writeCopies(const std::vector<PhaseCopy>& copies, std::vector<MagMode*>& phases, bool* countsChanged, QString* why)
{
    bool same = copies.size() == phases.size();
    for (std::size_t i = 0; same && i < phases.size(); ++i)
        same = phases[i]->id == copies[i].phaseId;
    if (!same) {
        if (why)
            *why = tr("The phases changed while this window was open: nothing was stored. Close the window and open "
                      "it again.");
        return false;
    }
    bool changed = false;
    for (std::size_t i = 0; i < phases.size(); ++i) {
        MagMode& p = *phases[i];
        const PhaseCopy& c = copies[i];
        changed = changed || p.magneticDomains.size() != c.domains.size() || p.twins.size() != c.twins.size();
        p.propagationVectorStar = c.star;
        p.magneticDomains = c.domains;
        for (Domain& d : p.magneticDomains)
            d.kDomain = boundedArm(d.kDomain, int(c.star.size()));
        p.twins = c.twins;
        p.twinTolerance = c.tolerance;
        p.volumeFraction = phases.size() == 1 ? 1.0 : c.volumeFraction;
    }
    if (countsChanged) *countsChanged = changed;
    return true;
}

} // namespace domaincalc
