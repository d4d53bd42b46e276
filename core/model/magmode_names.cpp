// Display names of fit parameters, from the name tables of the phases and the powder patterns.
#include "magmode.h"

namespace {

// Names that are the same in every phase of a pattern (lattice parameters, displacement terms) are told
// apart by their phase in qualified mode.
bool namesAPhaseQuantity(const QString& name)
{
    if (name.contains(QLatin1String("B<sub>"))) return true;
    if (!name.isEmpty()) {
        const QChar first = name.at(0);
        if (first == QLatin1Char('a') || first == QLatin1Char('b') || first == QLatin1Char('c') ||
            first == QLatin1Char('q'))
            return true;
    }
    return name == QString(QChar(0x03B1)) || name == QString(QChar(0x03B2)) || name == QString(QChar(0x03B3));
}

} // namespace

QString getParameterName(PhaseView phases, const std::vector<ParameterNameTables>& patterns, int n,
                         bool qualify)
{
    const size_t N = phases.size(), M = patterns.size();
    const bool phaseSuffix = N >= 2 || qualify;
    const bool patternSuffix = M >= 2 || qualify;
    for (size_t i = 0; i < N; ++i) {
        if (!phases[i]) continue;
        const auto it = phases[i]->parameterNames.constFind(n);
        if (it == phases[i]->parameterNames.constEnd()) continue;
        QString name = it.value();
        if (phaseSuffix) name += QStringLiteral(" ph%1").arg(i + 1);
        return name;
    }
    for (size_t p = 0; p < M; ++p) {
        const auto own = patterns[p].patternNames.constFind(n);
        if (own != patterns[p].patternNames.constEnd()) {
            QString name = own.value();
            if (patternSuffix) name += QStringLiteral(" patt%1").arg(p + 1);
            return name;
        }
        for (size_t i = 0; i < N && i < patterns[p].phaseNames.size(); ++i) {
            const auto it = patterns[p].phaseNames[i].constFind(n);
            if (it == patterns[p].phaseNames[i].constEnd()) continue;
            QString name = it.value();
            const bool withPhase = qualify ? namesAPhaseQuantity(name) : N >= 2;
            if (withPhase) name += QStringLiteral(" ph%1").arg(i + 1);
            if (patternSuffix) name += QStringLiteral(" patt%1").arg(p + 1);
            return name;
        }
    }
    return QString();
}
