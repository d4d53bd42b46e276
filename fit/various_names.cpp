/*
 * Walks a phase's arrays in a fixed order and numbers the names from 1. joinEntry and splitEntry
 * carry a chosen name to text with its phase and back. Splitting looks for the last underscore, so
 * a name that holds one itself, such as twin1_pop, comes back whole from twin1_pop_ph2.
 */
#include "various_names.h"

#include "fit/parameters/parameter_vector.h"
#include "model/atominfo.h"
#include "model/magmode.h"

#include <QChar>

namespace variousnames {

namespace {

// Appends nothing for an expansion type other than the three tested here. `m` is the moment's
// prefix: M2 with radial integrals gives M2wJ2, M2wJ4 and M2wJ6.
void formFactorNames(QStringList& out, const QString& m, const Multipoles& mp)
{
    if (mp.expansionType == QLatin1String("sum of radial integrals")) {
        for (int n : {2, 4, 6})
            out << m + QStringLiteral("wJ%1").arg(n);
    } else if (mp.expansionType == QLatin1String("multipole expansion")) {
        // Order l has one Z and 2l + 1 coefficients: l = 1 gives Z1, C1-1, C10, C11. Orders 0 to 4
        // make 30 names.
        for (int l = 0; l <= 4; ++l) {
            out << m + QStringLiteral("Z%1").arg(l);
            for (int k = -l; k <= l; ++k)
                out << m + QStringLiteral("C%1%2").arg(l).arg(k);
        }
    } else if (mp.expansionType == QLatin1String("orbital expansion")) {
        const QString& t = mp.orbitalType;
        const bool sp = t == QLatin1String("sp");
        if (sp)
            out << m + "Zp" << m + "Zs";
        else
            out << m + "Z";
        // An orbital type outside this chain leaves L at 0, and the loop below then adds no C or P
        // names. For 3d, L = 2 gives five C/P pairs.
        const int L = (sp || t == QLatin1String("2p")) ? 1 : t == QLatin1String("3d") ? 2 : t == QLatin1String("4f") ? 3 : 0;
        for (int k = -L; k <= L && L > 0; ++k)
            out << m + QStringLiteral("C%1%2").arg(L).arg(k) << m + QStringLiteral("P%1%2").arg(L).arg(k);
        if (sp) out << m + "C00" << m + "P00";
    }
}

} // namespace

QStringList phaseNames(const MagMode& p, bool refineNuclear, bool formFactors)
{
    QStringList out;
    const QString th = QString(QChar(0x03B8)), ph = QString(QChar(0x03D5));
    if (refineNuclear) {
        for (std::size_t a = 0; a < p.sites.size(); ++a) {
            const QString s = QStringLiteral("A%1").arg(a + 1);
            out << s + "x" << s + "y" << s + "z";
            if (p.sites[a] && p.sites[a]->aniso)
                for (const fitparams::BetaElement& b : fitparams::kBetaElements)
                    out << s + QLatin1String(b.name);
            else
                out << s + "B";
            out << s + "occ";
        }
        out << "scale" << "ext11" << "ext22" << "ext33" << "ext12" << "ext13" << "ext23";
        for (std::size_t t = 0; t < p.twins.size(); ++t)
            out << QStringLiteral("twin%1_pop").arg(t + 1);
    }
    const int nm = int(p.magneticSites.size());
    for (int m = 1; m <= nm; ++m) {
        const QString s = QStringLiteral("M%1").arg(m);
        if (p.useBasisVectors)
            for (const char* c : {"C1", "C2", "C3", "C4", "C5", "C6", "ph"})
                out << s + QLatin1String(c);
        else if (p.sphericalCoordinates)
            out << s + "rm" << s + "r" + th << s + "r" + ph << s + "im" << s + "i" + th << s + "i" + ph << s + "ph";
        else
            for (const char* c : {"rx", "ry", "rz", "ix", "iy", "iz", "ph"})
                out << s + QLatin1String(c);
    }
    for (std::size_t d = 0; d < p.magneticDomains.size(); ++d)
        out << QStringLiteral("dom%1").arg(d + 1) + "_pop";
    // The form is the outer loop: with two moments the list runs M1, M2, |M1|, |M2| and so on.
    for (const char* f : {"M%1", "|M%1|", "Mr%1", "Mi%1", "|Mr%1|", "|Mi%1|"})
        for (int m = 1; m <= nm; ++m)
            out << QString(QLatin1String(f)).arg(m);
    if (formFactors)
        for (int m = 1; m <= nm; ++m) {
            const int site = p.magneticSites[std::size_t(m - 1)];
            // A moment without a usable site gets no form-factor names, but later moments keep
            // their numbers.
            if (site < 0 || std::size_t(site) >= p.sites.size() || !p.sites[std::size_t(site)]) continue;
            formFactorNames(out, QStringLiteral("M%1").arg(m), p.sites[std::size_t(site)]->multipoles);
        }
    return out;
}

Entry splitEntry(const QString& entry)
{
    Entry e;
    const int u = entry.lastIndexOf(QLatin1Char('_'));
    if (u < 0 || entry.endsWith(QLatin1String("pop"))) {
        e.name = entry;
        return e;
    }
    // For A1x_ph2, u is 3 and the number starts at position 6. Past the end of the text mid gives
    // an empty string, toInt fails and the phase becomes 0.
    e.name = entry.left(u);
    bool ok = false;
    const int n = entry.mid(u + 3).toInt(&ok);
    e.phase = ok && entry.mid(u, 3) == QLatin1String("_ph") ? n : 0;
    return e;
}

QString joinEntry(const QString& name, int phase)
{
    return name + QStringLiteral("_ph") + QString::number(phase);
}

} // namespace variousnames
