// The Constraints tab: twenty rows whose parameter combos share one list, rows kept by parameter name
// for every phase, their checks, and the setup of the parameter tabs when the window opens.
#include "fit_window.h"

#include "ui_fit_window.h"

#include "widgets/customwidgets.h"
#include "widgets/messages.h"
#include "model/magmode.h"

#include <QHash>
#include <QMenu>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <algorithm>
#include <cmath>

namespace {

// Moves parameter constraints between the stored setup, the in-memory rows of every phase and the
// widgets of the current phase. setupParameterTabs parses the stored lists into constraintRows and
// puts unreadable ones aside; showConstraintRows rebuilds the shared list from the present layout
// and fills the widgets; saveconstraints reads the widgets back into the rows and the setup. A
// list position means something only for the layout last shown, so the widgets are saved before
// the list is rebuilt, and names carry a row across. "various" is found everywhere as the last row
// of the list.
constexpr int kStoredRole = Qt::UserRole + 1; // the stored name, "A1x_ph2"

// Names in entry order, so key i belongs to list row i. Phases count from zero in an entry and
// from one in the name: entry "A1x" with phase 1 gives "A1x_ph2".
QStringList keysOf(const fitparams::ParameterVector& v)
{
    QStringList keys;
    keys.reserve(int(v.entries.size()));
    for (const fitparams::ParameterEntry& e : v.entries)
        keys << e.name + QStringLiteral("_ph%1").arg(e.phase + 1);
    return keys;
}

// A box shows fewer digits than a row keeps: an unchanged box keeps the stored number.
double keptNumber(const QDoubleSpinBox* box, double stored)
{
    // With two decimals a stored 0.3333 is shown as 0.33; rounded the same way it equals the box,
    // so 0.3333 comes back. After an edit to 0.34 the two differ and 0.34 is returned. Without
    // this, each save would cut the stored number to the digits on show.
    const double scale = std::pow(10.0, box->decimals());
    return std::round(stored * scale) / scale == box->value() ? stored : box->value();
}

// The list behind the second combo of a row: the parameters without "various" (the last row, which has
// no stored name), so the two lists share their row numbers.
class ParametersOnly : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        // Only the last row fails this test, so no row before it shifts. Callers rely on that:
        // they use an index of the second combo directly on parameterList, without mapping it
        // through the proxy.
        return sourceModel()->index(row, 0, parent).data(kStoredRole).isValid();
    }
};

} // namespace

// Reads the rows of all phases first, then attaches the models and signals, and calls setValues
// once rows and lists exist. Unreadable rows do not stop the setup; they are collected for one
// message at the end.
void Fit_window::setupParameterTabs()
{
    // A run or an Undo wrote new values into the working phases: the tables show them (called once, by
    // the constructor).
    connect(this, &Fit_window::modelWrittenBack, this, [this] { setValues(currentPhase); });
    const auto& phases = session->phases();
    auto& stored = session->setup().constraints;
    // One list per phase from here on: phases without stored constraints get an empty list, and
    // lists past the last phase are dropped.
    stored.resize(phases.size());
    constraintRows.assign(phases.size(), {});
    unreadableConstraintRows.assign(phases.size(), {});
    QStringList problems;
    for (std::size_t p = 0; p < phases.size(); ++p) {
        for (int r = 0; r < int(stored[p].size()); ++r) {
            fitparams::ConstraintRow row;
            QString why;
            if (fitparams::readRow(stored[p][std::size_t(r)], row, &why)) {
                constraintRows[p].push_back(row);
            } else {
                // Kept raw so that a save does not lose it. saveconstraints writes these after the
                // readable rows, so with the first of three unreadable, the stored order becomes
                // 2, 3, 1. The number in the message is the place in the list as it was read.
                unreadableConstraintRows[p].push_back(stored[p][std::size_t(r)]);
                problems << tr("Constraint %1 of phase %2 cannot be read and is kept as it is: %3")
                                .arg(r + 1)
                                .arg(p + 1)
                                .arg(why);
            }
        }
        // Counts the readable rows only, since the raw ones never take a row of the form.
        if (constraintRows[p].size() > std::size_t(fitparams::kMaxConstraintRows))
            problems << tr("Phase %1 holds %2 constraints; the window shows the first %3, and a fit refuses "
                           "more.")
                            .arg(p + 1)
                            .arg(constraintRows[p].size())
                            .arg(fitparams::kMaxConstraintRows);
    }
    // Owned by the window and filled later by showConstraintRows. While this pointer is null,
    // saveconstraints returns at once, so nothing can overwrite the stored rows before the list
    // exists.
    parameterList = new QStandardItemModel(this);
    auto* parametersOnly = new ParametersOnly(this);
    parametersOnly->setSourceModel(parameterList);
    for (std::size_t i = 0; i < constraintP1.size(); ++i) {
        // The width must not follow the longest of thousands of names (the list opens wide enough).
        for (CustomComboBox* c : {constraintP1[i], constraintP2[i]})
            c->setContentsWidth(10);
        // The models are set before the signals are connected, so attaching them does not run the
        // index slots.
        constraintP1[i]->setModel(parameterList);
        constraintP2[i]->setModel(parametersOnly);
        constraintP1[i]->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(constraintP1[i], QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &Fit_window::const_p1s_currentIndexChanged);
        connect(constraintP2[i], QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &Fit_window::const_p2s_currentIndexChanged);
        connect(constraintP1[i], &QWidget::customContextMenuRequested, this,
                &Fit_window::constraint_customContextMenuRequested);
    }
    // Rows out of use keep their place: the page (and the window's smallest size) stays as the form made it.
    for (std::size_t i = 0; i < constraintP1.size(); ++i)
        for (QWidget* w : std::initializer_list<QWidget*>{constraintP1[i], constraintRelation[i], constraintMult[i],
                                                          constraintTimesLabels[i], constraintP2[i],
                                                          constraintPlusLabels[i], constraintAdd[i],
                                                          constraintVarious[i]}) {
            QSizePolicy p = w->sizePolicy();
            p.setRetainSizeWhenHidden(true);
            w->setSizePolicy(p);
        }
    connect(ui->tabWidget, &QTabWidget::currentChanged, this, &Fit_window::tabWidgetCurrentChanged);
    setValues(currentPhase);
    if (!problems.isEmpty()) messages::warn(this, problems.join(QLatin1Char('\n')));
}

// Fills the widgets from constraintRows in a fixed order: the list, then the number of rows, then
// each row's choice, which needs the new list. Edits not yet saved are overwritten.
void Fit_window::showConstraintRows(int phase)
{
    const fitparams::ParameterVector v = fitparams::buildParameterVector(session->phases(), layoutOptions());
    // The slot is called by hand below instead: setValue emits nothing when the number stays the
    // same, yet the visibility must be worked out again.
    const QSignalBlocker block(ui->num_const);
    {
        // One list for all forty combos, rebuilt from the layout as it is now.
        std::vector<QSignalBlocker> quiet;
        quiet.reserve(2 * constraintP1.size());
        for (std::size_t i = 0; i < constraintP1.size(); ++i) {
            // Clearing and refilling the list changes the current index of each combo. The
            // blockers keep the slots from running on a half-built list and end with this scope,
            // before the rows are chosen.
            quiet.emplace_back(constraintP1[i]);
            quiet.emplace_back(constraintP2[i]);
        }
        parameterList->clear();
        currentParameterKeys = keysOf(v);
        // Inserted in one step: forty views would each take a row insertion per parameter.
        QList<QStandardItem*> items;
        items.reserve(int(v.entries.size()) + 1);
        // One tip text per phase, shared by its entries.
        QHash<int, QString> tips;
        for (std::size_t e = 0; e < v.entries.size(); ++e) {
            auto* item = new QStandardItem(v.entries[e].name);
            const int phaseOf = v.entries[e].phase;
            auto tip = tips.find(phaseOf);
            if (tip == tips.end()) tip = tips.insert(phaseOf, QStringLiteral("phase %1").arg(phaseOf + 1));
            item->setData(*tip, Qt::ToolTipRole);
            item->setData(currentParameterKeys[int(e)], kStoredRole);
            items.append(item);
        }
        // Has no kStoredRole, which is what ParametersOnly filters on, and must stay last because
        // its row is computed as rowCount() - 1: with three parameters these hold rows 0 to 2 and
        // "various" is row 3.
        items.append(new QStandardItem(QStringLiteral("various")));
        parameterList->invisibleRootItem()->appendRows(items);
    }
    const std::vector<fitparams::ConstraintRow>& rows = constraintRows[std::size_t(phase)];
    const int n = std::min(int(rows.size()), fitparams::kMaxConstraintRows);
    ui->num_const->setValue(n);
    on_num_const_valueChanged(n);
    const int various = parameterList->rowCount() - 1;
    auto choose = [&](CustomComboBox* c, const QString& name) {
        // A name the layout does not have gives a negative index and leaves the combo without a
        // choice. The row keeps its name through storedName, so it is found again when the
        // parameter returns.
        const int e = v.entryIndex(name, phase);
        c->setCurrentIndex(e);
        // Set after the index, because the index slots write the tool tip too and would wipe the
        // text for an unknown parameter.
        c->setToolTip(e < 0 ? tr("unknown parameter %1").arg(name) : QStringLiteral("phase %1").arg(v.entries[std::size_t(e)].phase + 1));
    };
    for (int r = 0; r < n; ++r) {
        const fitparams::ConstraintRow& row = rows[std::size_t(r)];
        const std::size_t i = std::size_t(r);
        if (row.various)
            constraintP1[i]->setCurrentIndex(various);
        else
            choose(constraintP1[i], row.first.value(0));
        // Set explicitly: on_num_const_valueChanged ran while the combos still had their former
        // choice, and choosing an unchanged index sends no signal.
        constraintVarious[i]->setVisible(row.various);
        constraintRelation[i]->setCurrentText(row.relation);
        constraintMult[i]->setValue(row.factor);
        choose(constraintP2[i], row.second);
        constraintAdd[i]->setValue(row.offset);
    }
    // Rows out of use go back to the first parameter, so raising the count does not bring up a
    // choice left from another phase.
    for (int r = n; r < int(constraintP1.size()); ++r) {
        constraintP1[std::size_t(r)]->setCurrentIndex(0);
        constraintP2[std::size_t(r)]->setCurrentIndex(0);
    }
}

// Reads the rows of the current phase from the widgets. The list must still be the one these
// widgets were filled from, so call this before the phase or the layout changes.
void Fit_window::saveconstraints()
{
    if (!parameterList || currentPhase < 0 || currentPhase >= int(constraintRows.size())) return;
    std::vector<fitparams::ConstraintRow>& rows = constraintRows[std::size_t(currentPhase)];
    const int n = std::min(ui->num_const->value(), int(constraintP1.size()));
    const int various = parameterList->rowCount() - 1;
    // Built aside, because each new row looks up its predecessor in rows until the exchange at the
    // end.
    std::vector<fitparams::ConstraintRow> next;
    auto storedName = [&](const CustomComboBox* c, const QString& before) {
        const int i = c->currentIndex();
        // A row whose parameter is not in the list keeps its name, for the checks to report.
        if (i < 0 || i >= various) return before;
        return parameterList->item(i)->data(kStoredRole).toString();
    };
    for (int r = 0; r < n; ++r) {
        const std::size_t i = std::size_t(r);
        const fitparams::ConstraintRow before = i < rows.size() ? rows[i] : fitparams::ConstraintRow{};
        fitparams::ConstraintRow row;
        if (constraintP1[i]->currentIndex() == various) {
            row.various = true;
            // The combo cannot show the several names of a "various" row, so they are taken over
            // from before. A row just switched to "various" starts with an empty list.
            row.first = before.various ? before.first : QStringList();
        } else {
            // A row that was "various" passes on no former name, as one out of its several would
            // be arbitrary. value(0) gives an empty string where no name was stored.
            row.first = QStringList(storedName(constraintP1[i], before.various ? QString() : before.first.value(0)));
        }
        row.relation = constraintRelation[i]->currentText();
        // A row added since the last save has no stored number to compare with and takes the box
        // as it is.
        row.factor = i < rows.size() ? keptNumber(constraintMult[i], before.factor) : constraintMult[i]->value();
        row.second = storedName(constraintP2[i], before.second);
        row.offset = i < rows.size() ? keptNumber(constraintAdd[i], before.offset) : constraintAdd[i]->value();
        next.push_back(row);
    }
    // Rows beyond the form's twenty are kept (the checks refuse them) while all twenty are in use.
    if (n == fitparams::kMaxConstraintRows)
        for (std::size_t r = std::size_t(n); r < rows.size(); ++r)
            next.push_back(rows[r]);
    rows = std::move(next);
    auto& stored = session->setup().constraints;
    stored.resize(constraintRows.size());
    std::vector<QStringList>& out = stored[std::size_t(currentPhase)];
    out.clear();
    for (const fitparams::ConstraintRow& row : rows)
        out.push_back(fitparams::storeRow(row));
    // The list was cleared above, so the raw rows have to be added again on every save.
    if (std::size_t(currentPhase) < unreadableConstraintRows.size())
        for (const QStringList& raw : unreadableConstraintRows[std::size_t(currentPhase)])
            out.push_back(raw);
}

// Works on constraintRows, not on the widgets: call saveconstraints first if the current edits
// should count. Rows and phases count from zero in the result and from one in the text, and the
// phase is named only when there are two or more. message may be null.
bool Fit_window::checkconstraints(QString* message)
{
    const fitparams::ParameterVector v = fitparams::buildParameterVector(session->phases(), layoutOptions());
    const fitparams::ConstraintCheck c = fitparams::checkConstraints(constraintRows, v);
    if (c.ok) return true;
    if (message) {
        QString text = tr("Error in constraint %1").arg(c.row + 1);
        if (session->phases().size() >= 2) text += tr(" of phase %1").arg(c.phase + 1);
        *message = text + QStringLiteral("!\n") + c.message;
    }
    return false;
}

// Shows the first n rows and hides the others without clearing them. For a shown row the "various"
// label is only switched on here; const_p1s_currentIndexChanged switches it off when the choice
// changes.
void Fit_window::on_num_const_valueChanged(int n)
{
    const int various = parameterList ? parameterList->rowCount() - 1 : -1;
    for (int i = 0; i < int(constraintP1.size()); ++i) {
        const bool shown = i < n;
        const std::size_t r = std::size_t(i);
        for (QWidget* w : std::initializer_list<QWidget*>{constraintP1[r], constraintRelation[r], constraintMult[r],
                                                          constraintTimesLabels[r], constraintP2[r],
                                                          constraintPlusLabels[r], constraintAdd[r]})
            w->setVisible(shown);
        if (!shown)
            constraintVarious[r]->hide();
        else if (constraintP1[r]->currentIndex() == various)
            constraintVarious[r]->show();
    }
}

// Finds its row through sender(), so it does its work only when reached by a signal from one of
// the first combos.
void Fit_window::const_p1s_currentIndexChanged(int index)
{
    auto* combo = qobject_cast<CustomComboBox*>(sender());
    const auto it = std::find(constraintP1.begin(), constraintP1.end(), combo);
    if (it == constraintP1.end() || !parameterList) return;
    const bool various = index == parameterList->rowCount() - 1;
    constraintVarious[std::size_t(it - constraintP1.begin())]->setVisible(various);
    combo->setToolTip(index >= 0 && !various ? parameterList->item(index)->data(Qt::ToolTipRole).toString()
                                             : QString());
}

void Fit_window::const_p2s_currentIndexChanged(int index)
{
    auto* combo = qobject_cast<CustomComboBox*>(sender());
    if (!combo || !parameterList) return;
    // "various" belongs to the first parameter only.
    if (index == parameterList->rowCount() - 1) {
        // This index change enters the slot again, and that nested call sets the tool tip; hence
        // the return.
        combo->setCurrentIndex(0);
        return;
    }
    combo->setToolTip(index >= 0 ? parameterList->item(index)->data(Qt::ToolTipRole).toString() : QString());
}

void Fit_window::constraint_customContextMenuRequested(const QPoint& pos)
{
    auto* combo = qobject_cast<CustomComboBox*>(sender());
    const auto it = std::find(constraintP1.begin(), constraintP1.end(), combo);
    if (it == constraintP1.end()) return;
    const int row = int(it - constraintP1.begin());
    // popup() returns at once, so the menu lives on the heap and deletes itself on closing. The
    // row number is captured by value for the same reason.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->addAction(tr("Delete")), &QAction::triggered, this, [this, row] { deleteConstraint(row); });
    menu->popup(combo->mapToGlobal(pos));
}

void Fit_window::deleteConstraint(int row)
{
    // Takes over unsaved edits first; the widgets are refilled below and would lose them. It also
    // brings rows into step with the form, so the row number fits.
    saveconstraints();
    std::vector<fitparams::ConstraintRow>& rows = constraintRows[std::size_t(currentPhase)];
    if (row < 0 || row >= int(rows.size())) return;
    // Later rows move up by one. With 21 rows, deleting one of the first twenty brings the last,
    // until then not shown, into the form.
    rows.erase(rows.begin() + row);
    // Signals are off during the refill, so that it is not taken for edits by the user.
    connect_signals(false);
    showConstraintRows(currentPhase);
    connect_signals(true);
    // The first save still stored the deleted row; this one writes the shortened list to the
    // setup.
    saveconstraints();
    setupChanged = true;
    refreshLocks();
}
