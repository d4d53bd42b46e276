/*
 * Shows the bond rules of one phase in two tables, bonds and polyhedra, and writes them back on
 * Apply. Rule r is row r of both tables, entry r of `rows` (its widgets) and entry r of `colours`
 * (its colours and styles), so these must grow and shrink together. Edits go through the bondrules
 * functions into `colours`, and paintRow then shows the result. Reading goes the other way, from
 * the widgets and `colours` through readRows to a matrix. The window holds on to its phase by id
 * and reloads on model changes unless edits are pending.
 */
#include "bonds_window.h"
#include "app/window_life.h"
#include "ui_bonds_window.h"

#include "app/app_host.h"
#include "app/document/model_change.h"
#include "model/magmode.h"
#include "widgets/app_settings.h"
#include "widgets/customwidgets.h"
#include "widgets/messages.h"
#include "widgets/settings_store.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDial>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSettings>
#include <QSignalBlocker>
#include <QTableWidget>
#include <algorithm>
#include <tuple>

namespace {

// The position in this list is the stored style number, so the order is fixed: 0 to 3 follow the
// atoms, 4 to 6 are the custom styles that bondrules switches to.
const QStringList& bondStyles()
{
    static const QStringList s = {"Atom 1 color", "Atom 2 color",   "Bicolor",        "Gradient",
                                  "Custom",       "Custom bicolor", "Custom gradient"};
    return s;
}

// Here too the position is the stored number; the switches in bondrules.cpp depend on this order.
const QStringList& polyStyles()
{
    static const QStringList s = {"none",
                                  "face Color 1, edge Color2",
                                  "face and edge Color 1",
                                  "face and edge Color 2",
                                  "face Color 1, custom edge",
                                  "edge Color 2, custom face",
                                  "custom"};
    return s;
}

struct Column
{
    const char* header;
    const char* tip;
};

const QString kAngstrom = QString(QChar(0x212B));

void setHeaders(QTableWidget* table, const std::vector<Column>& columns)
{
    table->setColumnCount(int(columns.size()));
    for (int c = 0; c < int(columns.size()); ++c) {
        QString text = QString::fromUtf8(columns[std::size_t(c)].header);
        // "A*" in a header text is a placeholder for the unit sign, so "dmin A*" is shown with
        // kAngstrom after dmin.
        text.replace(QStringLiteral("A*"), kAngstrom);
        auto* item = new QTableWidgetItem(text);
        item->setToolTip(QString::fromUtf8(columns[std::size_t(c)].tip));
        table->setHorizontalHeaderItem(c, item);
    }
}

// A check box, button or dial centred in a plain container.
template <class W> W* centred(QTableWidget* table, int row, int column, W* w)
{
    // The cell widget is the container, not `w`, so the table's cellWidget() would not return the
    // control. The caller keeps the returned pointer instead. The layout makes `w` a child of the
    // container, and the two are destroyed together.
    auto* box = new QWidget(table);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(w);
    layout->setAlignment(Qt::AlignCenter);
    table->setCellWidget(row, column, box);
    return w;
}

CustomDoubleSpinBox* numberBox(QTableWidget* table, int row, int column, double lo, double hi, double step,
                               double value)
{
    auto* b = new CustomDoubleSpinBox(table);
    b->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The box rounds what it is given to two decimals and clamps it to the range, so 0.126 reads
    // back as 0.13. The range has to be set before the value, or the default range would limit it.
    b->setDecimals(2);
    b->setRange(lo, hi);
    b->setSingleStep(step);
    b->setValue(value);
    table->setCellWidget(row, column, b);
    return b;
}

QDial* dial(QTableWidget* table, int row, int column, int value)
{
    auto* d = new QDial;
    d->setRange(0, 255);
    d->setMaximumSize(25, 25);
    d->setValue(value);
    return centred(table, row, column, d);
}

QToolButton* colourButton(QTableWidget* table, int row, int column)
{
    auto* b = new QToolButton;
    b->setMaximumSize(16, 16);
    return centred(table, row, column, b);
}

QCheckBox* checkBox(QTableWidget* table, int row, int column, bool on)
{
    auto* c = new QCheckBox;
    c->setChecked(on);
    return centred(table, row, column, c);
}

// Drops any opacity of the colour: the buttons show it opaque, and opacity is edited with the
// dials.
QColor qcolor(const RgbaColor& c) { return QColor(c.red, c.green, c.blue); }

} // namespace

Bonds_window::Bonds_window(QWidget* parent) : QDialog(parent), host(appHostOf(parent)), ui(new Ui::Bonds_window)
{
    ui->setupUi(this);
    ui->apply->setFixedWidth(65);
    setHeaders(ui->bondsTable, {{"Atom 1", "central atom"},
                                {"Atom 2", "connected atom"},
                                {"dmin A*", "minimal bond distance"},
                                {"dmax A*", "maximal bond distance"},
                                {" add ", "add connected atoms beyond boundaries"},
                                {"style", "bond style"},
                                {"Color 1", "color corresponding to central atom"},
                                {"Color 2", "color corresponding to connected atom"},
                                {"alpha", "bond transparency"},
                                {"radius", "bond radius"},
                                {"show", "show or hide bond in plot"}});
    setHeaders(ui->polyTable, {{"Atom 1", "central atom"},
                               {"Atom 2", "connected atom"},
                               {"polyhedra", "polyhedra style"},
                               {"face color", "polyhedra face color"},
                               {"alpha", "face transparency"},
                               {"min. d A*", "minimal distance between central atom and faces"},
                               {"edge color", "polyhedra edge color"},
                               {"alpha", "edge transparency"},
                               {"radius", "edge radius"}});
    // Set before loadRows, which passes this colour on as the fallback for sites without one and
    // for new rows.
    if (host && !host->defaultColours().empty()) {
        const QColor c = host->defaultColours().front();
        faceEdgeDefault = RgbaColor(c.red(), c.green(), c.blue());
    } else {
        faceEdgeDefault = RgbaColor(128, 128, 128);
    }
    if (host) {
        const int current = host->currentPhase();
        if (current >= 0 && std::size_t(current) < host->phaseList().size()) {
            // The id is kept rather than the index, because an index may come to mean another
            // phase when the list changes.
            phaseId = host->phaseList()[std::size_t(current)]->id;
            bound = true;
        }
    }
    if (bound) {
        loadRows(*host->phaseList()[std::size_t(host->currentPhase())]);
        // Follows the model only once the rows are loaded, since followModel compares against
        // loadedRows.
        windowlife::follow(this, host->modelNotifier(), &Bonds_window::followModel);
    }
    QSettings s;
    // The same group and keys that closeEvent writes; the defaults serve when nothing has been
    // stored yet.
    s.beginGroup(QLatin1String(settingsstore::group()));
    resize(s.value(QStringLiteral("bondsWindowSize"), QSize(700, 350)).toSize());
    move(s.value(QStringLiteral("bondsWindowPosition"), QPoint(200, 200)).toPoint());
    s.endGroup();
}

Bonds_window::~Bonds_window() { delete ui; }

void Bonds_window::loadRows(const MagMode& phase)
{
    atoms = bondrules::atomChoices(phase, faceEdgeDefault);
    const Eigen::MatrixXd& stored = phase.plotControls.bonds;
    // A table with another number of columns is treated as having no rules, since rowOfRule reads
    // fixed columns. At most 99 rows are shown.
    const int n = stored.cols() == plotControls::BondColumnCount ? int(std::min<Eigen::Index>(stored.rows(), 99)) : 0;
    rows.clear();
    colours.clear();
    {
        // With `rows` just cleared, a change signal reaching on_bondNum_valueChanged would add n
        // default rows, and the loop below would then append the stored ones after them.
        const QSignalBlocker block(ui->bondNum);
        ui->bondNum->setValue(n);
    }
    // Going through zero rows removes the old cell widgets. The new rows must exist before makeRow
    // runs, because a widget can only be set on a cell the table has.
    ui->bondsTable->setRowCount(0);
    ui->polyTable->setRowCount(0);
    ui->bondsTable->setRowCount(n);
    ui->polyTable->setRowCount(n);
    for (int r = 0; r < n; ++r)
        makeRow(r, bondrules::rowOfRule(stored.row(r), atoms));
    // Called directly because the signal was blocked. `rows` already holds n entries, so this adds
    // none and only numbers the rows and sizes the columns.
    on_bondNum_valueChanged(n);
    // Read back from the widgets, not copied from the stored rules, so that rounding and clamping
    // by the widgets does not look like an edit later.
    loadedRows = readRows();
}

namespace {

// Exact comparison of doubles works here because both sides were read from the same kind of
// widgets, so an untouched box gives the same number again.
bool sameRows(const std::vector<bondrules::BondRow>& x, const std::vector<bondrules::BondRow>& y)
{
    auto same = [](const bondrules::BondRow& a, const bondrules::BondRow& b) {
        auto colours = [](const bondrules::RowColours& c) {
            return std::make_tuple(c.style, c.polyStyle, c.colour1, c.colour2, c.face, c.edge);
        };
        return a.atom1 == b.atom1 && a.atom2 == b.atom2 && a.minDistance == b.minDistance &&
               a.maxDistance == b.maxDistance && a.addAtoms == b.addAtoms && colours(a.colours) == colours(b.colours) &&
               a.alpha == b.alpha && a.radius == b.radius && a.show == b.show && a.faceAlpha == b.faceAlpha &&
               a.minimalDistance == b.minimalDistance && a.edgeAlpha == b.edgeAlpha && a.edgeRadius == b.edgeRadius;
    };
    return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), same);
}

// The entry of `list` naming the same atoms as entry `index` of the old choices did (an element or a site
// by its text), or -1 when the new choices have none such.
int sameChoice(int index, const bondrules::AtomChoices& before, const bondrules::AtomChoices& after)
{
    // Matching by text lets a choice survive a shift of the indices. With elements Fe, O and sites
    // Fe1, O1, index 3 is Fe1 (3 - 2 - 1 = 0); after an element is added, M is 3 and the result is
    // 3 + 1 + 0 = 4.
    if (index < 0) return -1;
    if (index < before.M()) {
        const int at = after.elements.indexOf(before.elements.value(index));
        return at;
    }
    const int at = after.siteLabels.indexOf(before.siteLabels.value(index - before.M() - 1));
    return at < 0 ? -1 : after.M() + 1 + at;
}

} // namespace

// The rules follow their phase: rows the person has not changed since they were read show the phase as
// it is now; changed rows stay as typed, their atom lists holding the phase's elements and sites of now.
void Bonds_window::followModel(const ModelChange& change)
{
    if (!host || !bound) return;
    const PhaseView phases = host->phaseList();
    // The phase is looked up by id each time, and its present index is what the change is asked
    // about. If the phase is gone, the rows stay as they are and apply reports it.
    const auto at = std::find_if(phases.begin(), phases.end(), [this](const MagMode* p) { return p && p->id == phaseId; });
    if (at == phases.end() || !change.touchesPhase(int(at - phases.begin()))) return;
    const MagMode& phase = **at;
    // Nothing of the person's is pending when the rows are as read, or as the phase now stores them
    // (this window's own Apply).
    Eigen::MatrixXd shown;
    // The sizes are compared first because Eigen requires equal dimensions for ==. A row without
    // an atom makes readRules fail, which counts as not stored.
    const bool asStored = readRules(shown, nullptr) && shown.cols() == phase.plotControls.bonds.cols() &&
                          shown.rows() == phase.plotControls.bonds.rows() && shown == phase.plotControls.bonds;
    if (asStored || sameRows(readRows(), loadedRows)) {
        loadRows(phase);
        return;
    }
    // The old choices are copied before being replaced, since sameChoice needs the old element
    // count and texts to interpret the current indices.
    const bondrules::AtomChoices before = atoms;
    atoms = bondrules::atomChoices(phase, faceEdgeDefault);
    for (RowWidgets& w : rows)
        for (CustomComboBox* list : {w.atom1, w.atom2, w.polyAtom1, w.polyAtom2}) {
            // Without the blocker, clearing and refilling the list would run atomChosen, which
            // would replace the row's colours with those of the atoms.
            const QSignalBlocker quiet(list);
            const int index = sameChoice(list->currentIndex(), before, atoms);
            list->clear();
            list->addItems(atoms.elements);
            list->insertSeparator(atoms.M());
            list->addItems(atoms.siteLabels);
            // An atom that no longer exists leaves the list at -1, and rulesOfRows refuses the row
            // until another is chosen.
            list->setCurrentIndex(index);
        }
}

RgbaColor Bonds_window::atomColour(int index) const { return bondrules::choiceColour(index, atoms); }

// Appends to `rows` and `colours`, so `r` must equal their present size, and row r must already
// exist in both tables.
void Bonds_window::makeRow(int r, const bondrules::BondRow& v)
{
    QTableWidget* b = ui->bondsTable;
    QTableWidget* p = ui->polyTable;
    RowWidgets w{};
    auto atomList = [this](QTableWidget* table, int row, int column, int index) {
        auto* list = new CustomComboBox(table);
        list->addItems(atoms.elements);
        list->insertSeparator(atoms.M());
        list->addItems(atoms.siteLabels);
        list->setCurrentIndex(index);
        table->setCellWidget(row, column, list);
        return list;
    };
    w.atom1 = atomList(b, r, 0, v.atom1);
    w.atom2 = atomList(b, r, 1, v.atom2);
    // The limits of the two boxes depend on each other, so dmin is made first, capped by the
    // stored maximum, and dmax then starts at what dmin accepted. A stored pair of 3.5 and 3.0 is
    // shown as 3.0 and 3.0.
    w.dmin = numberBox(b, r, 2, 0.1, std::max(0.1, v.maxDistance), 0.1, v.minDistance);
    w.dmax = numberBox(b, r, 3, std::min(99.99, w.dmin->value()), 99.99, 0.1, v.maxDistance);
    w.add = checkBox(b, r, 4, v.addAtoms);
    w.style = new CustomComboBox(b);
    w.style->addItems(bondStyles());
    w.style->setCurrentIndex(v.colours.style);
    b->setCellWidget(r, 5, w.style);
    w.colour1 = colourButton(b, r, 6);
    w.colour2 = colourButton(b, r, 7);
    w.alpha = dial(b, r, 8, v.alpha);
    w.radius = numberBox(b, r, 9, 0, 99.99, 0.01, v.radius);
    w.show = checkBox(b, r, 10, v.show);

    w.polyAtom1 = atomList(p, r, 0, v.atom1);
    w.polyAtom2 = atomList(p, r, 1, v.atom2);
    // The polyhedron table only mirrors the atoms; atomChosen updates these lists from the bond
    // table.
    w.polyAtom1->setEnabled(false);
    w.polyAtom2->setEnabled(false);
    w.polyStyle = new CustomComboBox(p);
    w.polyStyle->addItems(polyStyles());
    w.polyStyle->setCurrentIndex(v.colours.polyStyle);
    p->setCellWidget(r, 2, w.polyStyle);
    w.face = colourButton(p, r, 3);
    w.faceAlpha = dial(p, r, 4, v.faceAlpha);
    w.minimalDistance = numberBox(p, r, 5, 0, 99.99, 0.1, v.minimalDistance);
    w.edge = colourButton(p, r, 6);
    w.edgeAlpha = dial(p, r, 7, v.edgeAlpha);
    w.edgeRadius = numberBox(p, r, 8, 0, 99.99, 0.01, v.edgeRadius);

    rows.push_back(w);
    colours.push_back(v.colours);
    // paintRow and connectRow look the row up by index, so both entries have to be pushed first.
    // Signals are connected last, so filling the widgets triggers no slot.
    paintRow(r);
    connectRow(r);
}

// Each widget's signal is bound to its row, so no slot searches the rows.
void Bonds_window::connectRow(int r)
{
    const RowWidgets& w = rows[std::size_t(r)];
    // currentIndexChanged and valueChanged have a text overload in some Qt versions, so the
    // overload is chosen explicitly.
    auto index = QOverload<int>::of(&QComboBox::currentIndexChanged);
    // Capturing `r` is valid because rows are added and removed only at the end. The lambdas look
    // up `rows` and `colours` on each call, since a reference into a vector would dangle once it
    // reallocates.
    connect(w.atom1, index, this, [this, r](int i) { atomChosen(r, true, i); });
    connect(w.atom2, index, this, [this, r](int i) { atomChosen(r, false, i); });
    connect(w.style, index, this, [this, r](int s) {
        bondrules::RowColours& c = colours[std::size_t(r)];
        c.style = s;
        bondrules::styleChosen(c, atomColour(rows[std::size_t(r)].atom1->currentIndex()),
                               atomColour(rows[std::size_t(r)].atom2->currentIndex()));
        paintRow(r);
    });
    connect(w.polyStyle, index, this, [this, r](int s) {
        bondrules::RowColours& c = colours[std::size_t(r)];
        c.polyStyle = s;
        bondrules::polyStyleChosen(c);
        paintRow(r);
    });
    auto value = QOverload<double>::of(&QDoubleSpinBox::valueChanged);
    CustomDoubleSpinBox* dmax = w.dmax;
    CustomDoubleSpinBox* dmin = w.dmin;
    // Each box limits the other, which keeps dmin at or below dmax. With dmax at 3.00, raising
    // dmin to 1.50 sets the minimum of dmax to 1.50, and dmin itself cannot pass 3.00.
    connect(w.dmin, value, dmax, [dmax](double v) { dmax->setMinimum(v); });
    connect(w.dmax, value, dmin, [dmin](double v) { dmin->setMaximum(v); });
    for (QToolButton* button : {w.colour1, w.colour2, w.face, w.edge})
        connect(button, &QToolButton::clicked, this, [this, button] {
            // The button is handed over as the identity of the colour being edited; colorChosen
            // finds the row and the colour from it.
            colorWindow = new Color_window(this, button, QStringLiteral("bondswindow"));
            colorWindow->setAttribute(Qt::WA_DeleteOnClose);
            colorWindow->show();
            colorWindow->raise();
            colorWindow->activateWindow();
        });
}

void Bonds_window::atomChosen(int r, bool first, int index)
{
    const RowWidgets& w = rows[std::size_t(r)];
    bondrules::RowColours& c = colours[std::size_t(r)];
    // a new atom brings its colour whatever the style; the separator brings none
    const RgbaColor atom = atomColour(index);
    if (atom.isValid()) (first ? c.colour1 : c.colour2) = atom;
    QComboBox* mirror = first ? w.polyAtom1 : w.polyAtom2;
    // The mirror lists have no slot connected, so this does not come back here.
    mirror->setCurrentIndex(index);
    // Face and edge follow the new bond colour under polyhedron styles 0 to 3; the bond style
    // itself is not changed.
    bondrules::setPolyColors(c);
    paintRow(r);
}

void Bonds_window::paintRow(int r)
{
    const RowWidgets& w = rows[std::size_t(r)];
    const bondrules::RowColours& c = colours[std::size_t(r)];
    const bool dark = host && host->preferences().darkMode;
    w.colour1->setStyleSheet(Color_window::buttonStyle(qcolor(c.colour1), dark));
    w.colour2->setStyleSheet(Color_window::buttonStyle(qcolor(c.colour2), dark));
    w.face->setStyleSheet(Color_window::buttonStyle(qcolor(c.face), dark));
    w.edge->setStyleSheet(Color_window::buttonStyle(qcolor(c.edge), dark));
    // The bondrules functions may have switched a style, for example from 3 to 6 after a pick, and
    // the lists have to show it. Unblocked, setting the index would run the style slots again from
    // within the repaint.
    const QSignalBlocker b1(w.style), b2(w.polyStyle);
    w.style->setCurrentIndex(c.style);
    w.polyStyle->setCurrentIndex(c.polyStyle);
}

void Bonds_window::colorChosen(QToolButton* button, const QColor& colour, const QString&, const QString&)
{
    const RgbaColor chosen(colour.red(), colour.green(), colour.blue());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const RowWidgets& w = rows[r];
        bondrules::RowColours& c = colours[r];
        using B = bondrules::Button;
        // Edge is also the result when the button belongs to another row, so the next line skips
        // the row unless the button really is its edge button.
        const B which = button == w.colour1 ? B::Colour1 : button == w.colour2 ? B::Colour2 : button == w.face ? B::Face : B::Edge;
        if (which == B::Edge && button != w.edge) continue;
        bondrules::colourPicked(c, which, chosen, atomColour(w.atom1->currentIndex()),
                                atomColour(w.atom2->currentIndex()));
        paintRow(int(r));
    }
}

// Rows are added or dropped at the end only, so the remaining ones keep their index and their
// connections. Lowering the number discards the last rows with their edits; raising it again gives
// default rows.
void Bonds_window::on_bondNum_valueChanged(int n)
{
    n = std::max(0, n);
    const int before = int(rows.size());
    ui->bondsTable->setRowCount(n);
    ui->polyTable->setRowCount(n);
    if (n < before) {
        // The table drops the widgets of the removed rows, so the entries pointing to them must go
        // as well.
        rows.resize(std::size_t(n));
        colours.resize(std::size_t(n));
    }
    for (int r = before; r < n; ++r)
        makeRow(r, bondrules::newRow(atoms, faceEdgeDefault));
    QStringList numbers;
    for (int i = 1; i <= n; ++i)
        numbers << QString::number(i);
    for (QTableWidget* t : {ui->bondsTable, ui->polyTable}) {
        t->setVerticalHeaderLabels(numbers);
        t->resizeColumnsToContents();
        t->verticalHeader()->setDefaultSectionSize(25);
        t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        t->horizontalHeader()->setStretchLastSection(true);
    }
}

std::vector<bondrules::BondRow> Bonds_window::readRows() const
{
    std::vector<bondrules::BondRow> out;
    out.reserve(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const RowWidgets& w = rows[r];
        bondrules::BondRow b;
        // Atoms come from the bond table alone, as the polyhedron lists repeat them.
        b.atom1 = w.atom1->currentIndex();
        b.atom2 = w.atom2->currentIndex();
        b.minDistance = w.dmin->value();
        b.maxDistance = w.dmax->value();
        b.addAtoms = w.add->isChecked();
        // Taken from `colours` because the buttons carry their colour only as a style sheet. The
        // style lists are kept equal to it by paintRow.
        b.colours = colours[r];
        b.alpha = w.alpha->value();
        b.radius = w.radius->value();
        b.show = w.show->isChecked();
        b.faceAlpha = w.faceAlpha->value();
        b.minimalDistance = w.minimalDistance->value();
        b.edgeAlpha = w.edgeAlpha->value();
        b.edgeRadius = w.edgeRadius->value();
        out.push_back(b);
    }
    return out;
}

bool Bonds_window::readRules(Eigen::MatrixXd& rules, QString* why) const
{
    return bondrules::rulesOfRows(readRows(), atoms, rules, why);
}

// Returns true only when the model accepted the change. Rows are checked first, so a row without
// an atom is reported before a deleted phase.
bool Bonds_window::apply()
{
    QString why;
    Eigen::MatrixXd rules;
    if (!readRules(rules, &why)) {
        messages::warn(this, why);
        return false;
    }
    const QString gone = QStringLiteral("The phase these rules belong to was deleted; close this window.");
    if (!host || !bound) {
        messages::warn(this, gone);
        return false;
    }
    bool missing = false;
    // A refusal of the model itself has been shown already; only the window's own reason is shown here.
    const bool done = host->changePhaseWithId(
        phaseId, [&](MagMode& phase) { phase.plotControls.bonds = rules; }, &missing);
    if (missing) messages::warn(this, gone);
    return done;
}

void Bonds_window::on_apply_clicked() { apply(); }

void Bonds_window::on_buttonBox_accepted()
{
    // A refused change leaves the window open with the rows as typed.
    if (apply()) close();
}

// QDialog's own reject only hides the dialog and sends no close event, so Escape would skip the
// saving in closeEvent.
void Bonds_window::reject() { close(); }

void Bonds_window::closeEvent(QCloseEvent* event)
{
    QSettings s;
    s.beginGroup(QLatin1String(settingsstore::group()));
    s.setValue(QStringLiteral("bondsWindowSize"), size());
    s.setValue(QStringLiteral("bondsWindowPosition"), pos());
    s.endGroup();
    if (host) host->forgetToolWindow(this);
    // The base class handler is not called: QDialog::closeEvent calls reject() on a visible
    // dialog, which would lead back to close().
    event->accept();
}
