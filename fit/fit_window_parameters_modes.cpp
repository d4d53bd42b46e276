// Mode constraints from the item labels of the parameter tables: the menu of a label and the choice of
// one of its entries. What the menu offers and how keys are stored and tidied is widget-free
// (parameters/mode_constraints.h); the change cycle then copies the followed values and locks the
// followers through the constraint matrix.
#include "fit_window.h"

#include "parameters/mode_constraints.h"

#include "model/magmode.h"

#include <QLabel>
#include <QMenu>
#include <algorithm>

namespace {

void italic(QAction* a, bool on)
{
    if (!on) return;
    QFont f = a->font();
    f.setItalic(true);
    a->setFont(f);
}

int indexIn(const std::vector<QLabel*>& labels, const QLabel* label)
{
    const auto it = std::find(labels.begin(), labels.end(), label);
    return it == labels.end() ? -1 : int(it - labels.begin());
}

} // namespace

void Fit_window::modelLabelMenu(QLabel* label, const QPoint& pos)
{
    using modeconstraints::Kind;
    Kind kind = Kind::Domain;
    int item = indexIn(domainLabels, label);
    if (item < 0) {
        item = indexIn(twinLabels, label);
        kind = Kind::Twin;
    }
    if (item >= 0) modelItemMenu(int(kind), item, label, label->mapToGlobal(pos));
}

void Fit_window::modelItemMenu(int kindIndex, int item, QWidget* parent, const QPoint& at)
{
    const auto kind = modeconstraints::Kind(kindIndex);
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (item >= 0)
        for (const modeconstraints::ModeMenu& m : modeconstraints::menu(session->phases(), currentPhase, kind, item)) {
            QMenu* modeMenu = menu->addMenu(m.title);
            italic(modeMenu->menuAction(), m.italic);
            for (std::size_t f = 0; f < m.phases.size(); ++f) {
                const modeconstraints::PhaseMenu& pm = m.phases[f];
                QMenu* phaseMenu = modeMenu->addMenu(pm.title);
                phaseMenu->menuAction()->setEnabled(pm.enabled);
                italic(phaseMenu->menuAction(), pm.italic);
                for (std::size_t j = 0; j < pm.entries.size(); ++j) {
                    const modeconstraints::Entry& e = pm.entries[j];
                    QAction* a = phaseMenu->addAction(e.text);
                    a->setCheckable(true);
                    a->setChecked(e.checked);
                    a->setEnabled(e.enabled);
                    italic(a, e.checked);
                    const QString mode = m.mode;
                    connect(a, &QAction::triggered, this, [this, kind, mode, item, f, j](bool on) {
                        setModeConstraint(int(kind), mode, item, int(f), int(j), on);
                    });
                }
            }
        }
    menu->popup(at);
}

void Fit_window::setModeConstraint(int kind, const QString& mode, int item, int followedPhase, int followedItem,
                                   bool checked)
{
    const int c = currentPhase;
    if (c < 0 || std::size_t(c) >= session->phases().size()) return;
    MagMode& shown = *session->phases()[std::size_t(c)];
    setupChanged = true;
    getValues(c); // the boxes' values are the model's before the key changes what follows what
    modeconstraints::set(shown, mode, item, followedPhase, followedItem, checked);
    applyConstraints(nullptr);
    // A followed position that changes the number of atoms in the cell: the check has warned and put the
    // positions back; the constraint goes again.
    if (checked && !checkModel(c)) {
        modeconstraints::set(shown, mode, item, followedPhase, followedItem, false);
        getValues(c);
        applyConstraints(nullptr);
    }
    modeconstraints::tidy(shown, modeconstraints::Kind(kind), item);
    emit crystalModelEdited();
}
