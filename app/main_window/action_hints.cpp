#include "action_hints.h"

#include <QAction>
#include <QMenu>
#include <QStringList>

namespace actionhints {

namespace {

const QString noModel = QStringLiteral("needs a structure: enter one and press Apply, or open a file");

QString modelOff(const ModelFacts& f)
{
    return f.hasModel ? QString() : noModel;
}

QString magneticOff(const ModelFacts& f)
{
    if (!f.hasModel) return noModel;
    return f.magnetic ? QString() : QStringLiteral("needs magnetic sites in the shown phase");
}

QString saveOff(const ModelFacts& f)
{
    if (!f.hasModel) return noModel;
    return QStringLiteral("needs a file name: save once with Save as");
}

const QString onePhase =
    QStringLiteral("needs two or more phases: add one from the menu of the Phase label (right click)");

QString transitionsOff(const ModelFacts& f)
{
    if (!f.hasModel) return noModel;
    return f.phases < 2 ? onePhase : QString();
}

QString multiqOff(const ModelFacts& f)
{
    if (!f.hasModel) return noModel;
    if (f.phases < 2) return onePhase;
    if (!f.multiq)
        return QStringLiteral("needs phases with the same atoms and different propagation vectors");
    return {};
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

// Every action the main window can grey out.
const Rule rules[] = {
    {"actionSave", saveOff},
    {"actionSave_as", modelOff},
    {"actionFit", modelOff},
    {"actionReflection_list", modelOff},
    {"actionIntensity_map", modelOff},
    {"actionSample_info", modelOff},
    {"actionPowder_pattern", modelOff},
    {"actionBonds", modelOff},
    {"actionMagnetic_domains", modelOff},
    {"actionCif", modelOff},
    {"actionCrystal_calculator", modelOff},
    {"actionGuides_to_the_eye", modelOff},
    {"actionMagnetization_density_map", magneticOff},
    {"actionSpin_correlations", magneticOff},
    {"actionMagnetic_structure_table", magneticOff},
    {"actionBasis_vectors", magneticOff},
    {"actionMultipoles", magneticOff},
    {"actionMcif", magneticOff},
    {"actionMulti_q_structure", multiqOff},
    {"actionPhase_transitions", transitionsOff},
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

void offer(QAction* entry, const QString& whyOff)
{
    entry->setEnabled(whyOff.isEmpty());
    if (QMenu* menu = entry->menu()) menu->setEnabled(whyOff.isEmpty()); // a submenu's own widget too
    entry->setToolTip(tip(entry->toolTip(), whyOff.isEmpty(), whyOff));  // its own tip, or its text
}

QString transferOff(bool patterns, bool cell, bool magnetic)
{
    if (!patterns) return QStringLiteral("needs a stored powder pattern");
    if (!cell && !magnetic) return QStringLiteral("needs magnetic sites in the shown phase");
    return {};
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
