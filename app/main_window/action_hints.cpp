#include "action_hints.h"

#include <QStringList>

namespace actionhints {

namespace {

const QString noModel = QStringLiteral("needs a structure: enter one and press Apply, or open a file");

QString modelOff(const ModelFacts& f)
{
    return f.hasModel ? QString() : noModel;
}

QString irrepsOff(const ModelFacts& f)
{
    if (!f.hasModel) return noModel;
    if (!f.magnetic) return QStringLiteral("needs magnetic sites in the shown phase");
    if (f.magneticGroup)
        return QStringLiteral(
            "the shown phase is described by a magnetic space group, not by a propagation vector");
    return {};
}

QString tableOff(const ModelFacts& f)
{
    if (!f.hasModel) return noModel;
    if (!f.analysed)
        return QStringLiteral(
            "needs the irreducible representations: open Irreducible representations first");
    return {};
}

QString batchOff(const ModelFacts& f)
{
    if (!f.hasModel) return noModel;
    if (!f.patterns) return QStringLiteral("needs a stored powder pattern");
    if (!f.fitResults) return QStringLiteral("needs the results of a fit: run Fit first");
    return {};
}

struct Rule
{
    const char* action;
    QString (*off)(const ModelFacts&);
};

const Rule rules[] = {
    {"actionBatch_fit", batchOff},
    {"actionIrreps", irrepsOff},
    {"actionMultiplication_table", tableOff},
    {"actionBasis_vector_table", tableOff},
    {"actionIrreps_table", tableOff},
    {"menuLaTeX_export", modelOff},
};

} // namespace

QString whyOff(const QString& action, const ModelFacts& facts)
{
    for (const Rule& r : rules)
        if (action == QLatin1String(r.action)) return r.off(facts);
    return {};
}

QString tip(const QString& text, bool enabled, const QString& whyOff)
{
    if (enabled || whyOff.isEmpty()) return text;
    return text + QStringLiteral(" (") + whyOff + QStringLiteral(")");
}

const QStringList& explainedActions()
{
    static const QStringList names = [] {
        QStringList out;
        for (const Rule& r : rules)
            out << QLatin1String(r.action);
        return out;
    }();
    return names;
}

} // namespace actionhints
