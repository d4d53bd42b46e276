/*
 * Computes and checks what the domains window shows and stores, on plain copies of the phases.
 * copiesOf() takes the copies, merged() combines the window's edits with the phases as they are
 * now, and writeCopies() checks the result and writes it into the model. The remaining functions
 * supply operator texts, the reference row's share, the sum warning and the bound on arm indices.
 * No state is kept between calls.
 */
#include "tools/sample/domain_calc.h"

#include "model/domain_arms.h"
#include "model/magmode.h"

#include <QCoreApplication>
#include <algorithm>
#include <numeric>

namespace domaincalc {

namespace {

// Looks texts up in the window's translation context, since these free functions have no tr() of
// their own.
QString tr(const char* text) { return QCoreApplication::translate("Domain_window", text); }

} // namespace

QStringList operatorChoices(int component)
{
    static const char* const letters[3] = {"x", "y", "z"};
    // Twelve shifted forms, two differences for x and y, twelve thirds and twelve quarters make 38
    // entries. The component's own letter comes first, so a newly filled box starts as the
    // identity.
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
    // The size test keeps begin() + 1 valid for an empty list. Values {0.9, 0.2, 0.1} give 0.7
    // whatever the first one is; others summing to 1.3 give 0, not -0.3.
    const double others = values.size() > 1 ? std::accumulate(values.begin() + 1, values.end(), 0.0) : 0.0;
    return std::clamp(1.0 - others, 0.0, 1.0);
}

QString sumWarning(const std::vector<double>& values, const QString& what)
{
    // Unlike referenceShare(), this sum includes the first value.
    const double sum = std::accumulate(values.begin(), values.end(), 0.0);
    return sum > 1.0 ? tr("Sum of %1 is greater than 1.").arg(what) : QString();
}

// The inner max keeps the upper bound from falling below 0 when there are no arms. With 3 arms,
// index 5 becomes 2 and -1 becomes 0.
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
    // Count, ids and order must all match, because the copies are written by position. `same` is
    // tested first in the loop so that unequal sizes are never indexed.
    bool same = copies.size() == phases.size();
    for (std::size_t i = 0; same && i < phases.size(); ++i)
        same = phases[i]->id == copies[i].phaseId;
    if (!same) {
        if (why)
            *why = tr("The phases changed while this window was open: nothing was stored. Close the window and open "
                      "it again.");
        return false;
    }
    // A domain that carries the first arm onto another than it names would be summed on the wrong arm.
    for (std::size_t i = 0; i < phases.size(); ++i) {
        // The arms are bounded as they will be on writing, so the check judges what would be
        // stored. All phases are checked before the first is written, so a refusal leaves none
        // half changed.
        std::vector<Domain> domains = copies[i].domains;
        for (Domain& d : domains)
            d.kDomain = boundedArm(d.kDomain, int(copies[i].star.size()));
        const QString problem = domainarms::problem(domains, copies[i].star, phases[i]->propagationVector);
        if (problem.isEmpty()) continue;
        if (why)
            *why = (phases.size() > 1 ? tr("Phase %1: ").arg(i + 1) : QString()) + problem +
                   QLatin1Char(' ') + tr("Nothing was stored.");
        return false;
    }
    bool changed = false;
    for (std::size_t i = 0; i < phases.size(); ++i) {
        MagMode& p = *phases[i];
        const PhaseCopy& c = copies[i];
        // Has to be compared before the assignments below replace the old lists.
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

namespace {

bool sameDomains(const std::vector<Domain>& a, const std::vector<Domain>& b)
{
    // The four-iterator form makes lists of different length unequal instead of reading past the
    // shorter one.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Domain& x, const Domain& y) {
        return x.R == y.R && x.t == y.t && x.population == y.population &&
               x.timeInversion == y.timeInversion && x.chiral == y.chiral && x.kDomain == y.kDomain;
    });
}

bool sameStar(const std::vector<Eigen::Vector3d>& a, const std::vector<Eigen::Vector3d>& b)
{
    return a == b;
}

} // namespace

// An edit is a difference from `shown`, not from `opened`, so rounding by a box is no edit: a
// fraction opened as 0.3333, shown and read back as 0.333, keeps the phase's 0.3333.
std::vector<PhaseCopy> merged(const std::vector<PhaseCopy>& opened, const std::vector<PhaseCopy>& shown,
                              const std::vector<PhaseCopy>& edited, PhaseView now, QStringList* clashes)
{
    const std::vector<PhaseCopy> current = copiesOf(now);
    bool same =
        current.size() == edited.size() && opened.size() == edited.size() && shown.size() == edited.size();
    for (std::size_t i = 0; same && i < edited.size(); ++i)
        same = current[i].phaseId == edited[i].phaseId && opened[i].phaseId == edited[i].phaseId;
    if (!same) return edited;
    std::vector<PhaseCopy> out = current;
    for (std::size_t i = 0; i < edited.size(); ++i) {
        const QString phase = edited.size() > 1 ? tr("phase %1 ").arg(i + 1) : QString();
        // A clash needs three differences: edited from shown, current from opened, current from
        // edited. With 0.5 opened and shown, 0.6 edited and 0.7 now, it is reported and 0.6 is
        // taken; with 0.6 now there is nothing to report.
        const auto take = [&](auto PhaseCopy::*part, const auto& equal, const char* name) {
            if (equal(edited[i].*part, shown[i].*part)) return;
            if (clashes && !equal(current[i].*part, opened[i].*part) &&
                !equal(current[i].*part, edited[i].*part))
                *clashes << phase + tr(name);
            out[i].*part = edited[i].*part;
        };
        const auto equalValue = [](double a, double b) { return a == b; };
        take(&PhaseCopy::star, sameStar, "propagation-vector star");
        take(&PhaseCopy::domains, sameDomains, "domains");
        take(&PhaseCopy::twins, sameDomains, "twins");
        take(&PhaseCopy::tolerance, equalValue, "twin tolerance");
        take(&PhaseCopy::volumeFraction, equalValue, "volume fraction");
    }
    return out;
}

} // namespace domaincalc
