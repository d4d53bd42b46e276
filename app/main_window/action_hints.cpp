#include "action_hints.h"

#include <QAction>
#include <QMenu>
#include <QStringList>

#include <iterator>

namespace actionhints {

namespace {

const QString noModel = QStringLiteral("needs a structure: enter one and press Apply, or open a file");

QString modelOff(const ModelFacts& f)
{
    return f.hasModel ? QString() : noModel;
}

// The magnetic entries' reason, told also by those that send to Irreducible representations while it is
// off: what the person can do.
const QString noMagnetic =
    QStringLiteral("needs magnetic sites in the shown phase: load or define a magnetic phase first");

QString magneticOff(const ModelFacts& f)
{
    if (!f.hasModel) return noModel;
    return f.magnetic ? QString() : noMagnetic;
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
    if (!f.magnetic) return noMagnetic;
    if (f.magneticGroup)
        return QStringLiteral(
            "the shown phase is described by a magnetic space group, not by a propagation vector");
    return {};
}

// A reason that sends the person to another entry names it; where that entry is off too, its own reason
// is told instead (whyOff follows the chain).
struct Reason
{
    QString text;
    const char* sendsTo = nullptr;
};

Reason tableOff(const ModelFacts& f)
{
    if (!f.hasModel) return {noModel};
    // Computing them in that window is not enough: its transfer puts them into the phase, and a person
    // who has the window open needs to be told of that step.
    if (!f.analysed)
        return {QStringLiteral("needs the irreducible representations in the shown phase: in Irreducible "
                               "representations select a representation's row and choose \"Use \u0393n\" "
                               "from the right-click menu of its row label"),
                "actionIrreps"};
    return {};
}

Reason batchOff(const ModelFacts& f)
{
    if (!f.hasModel) return {noModel};
    if (!f.patterns) return {QStringLiteral("needs a stored powder pattern")};
    if (!f.fitResults) return {QStringLiteral("needs the results of a fit: run Fit first"), "actionFit"};
    return {};
}

Reason saveReason(const ModelFacts& f)
{
    if (!f.hasModel) return {noModel};
    return {QStringLiteral("needs a file name: save once with Save as"), "actionSave_as"};
}

template <QString (*off)(const ModelFacts&)>
Reason plain(const ModelFacts& f)
{
    return {off(f)};
}

struct Rule
{
    const char* action;
    Reason (*off)(const ModelFacts&);
};

// Every action the main window can grey out.
const Rule rules[] = {
    {"actionSave", saveReason},
    {"actionSave_as", plain<modelOff>},
    {"actionFit", plain<modelOff>},
    {"actionReflection_list", plain<modelOff>},
    {"actionIntensity_map", plain<modelOff>},
    {"actionSample_info", plain<modelOff>},
    {"actionPowder_pattern", plain<modelOff>},
    {"actionBonds", plain<modelOff>},
    {"actionMagnetic_domains", plain<modelOff>},
    {"actionCif", plain<modelOff>},
    {"actionCrystal_calculator", plain<modelOff>},
    {"actionGuides_to_the_eye", plain<modelOff>},
    {"actionMagnetization_density_map", plain<magneticOff>},
    {"actionSpin_correlations", plain<magneticOff>},
    {"actionMagnetic_structure_table", plain<magneticOff>},
    {"actionBasis_vectors", plain<magneticOff>},
    {"actionMultipoles", plain<magneticOff>},
    {"actionMcif", plain<magneticOff>},
    {"actionMulti_q_structure", plain<multiqOff>},
    {"actionPhase_transitions", plain<transitionsOff>},
    {"actionBatch_fit", batchOff},
    {"actionIrreps", plain<irrepsOff>},
    {"actionMultiplication_table", tableOff},
    {"actionBasis_vector_table", tableOff},
    {"actionIrreps_table", tableOff},
    {"menuLaTeX_export", plain<modelOff>},
};

} // namespace

namespace {

const Rule* ruleOf(const QString& action)
{
    for (const Rule& r : rules)
        if (action == QLatin1String(r.action)) return &r;
    return nullptr;
}

} // namespace

QString whyOff(const QString& action, const ModelFacts& facts)
{
    const Rule* rule = ruleOf(action);
    if (!rule) return {};
    Reason why = rule->off(facts);
    // Each step goes to another rule; the count only guards against a circle in the table.
    for (std::size_t steps = 0; why.sendsTo && steps < std::size(rules); ++steps) {
        const Rule* next = ruleOf(QLatin1String(why.sendsTo));
        if (!next) break;
        Reason further = next->off(facts);
        if (further.text.isEmpty()) break; // the entry it names is on: the person can go there
        why = further;
    }
    return why.text;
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
