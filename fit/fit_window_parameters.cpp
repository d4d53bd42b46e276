// The parameter tables of the fit window: filling them from a phase of the working model, reading them
// back, the change cycle over every phase, the phase selectors and the locks of constrained parameters.
#include "fit_window.h"
#include "widgets/shown_value.h"

#include "parameters/constraint_apply.h"
#include "parameters/mode_constraints.h"
#include "ui_fit_window.h"

#include "model/magmode.h"
#include "model/polmat.h"
#include "model/setting_ranges.h"
#include "symmetry/rotmats.h"
#include "symmetry/symmetry_operator.h"
#include "widgets/app_settings.h"
#include "widgets/customwidgets.h"
#include "widgets/column_fitter.h"
#include "widgets/messages.h"

#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QScrollBar>
#include <QSet>
#include <QStandardItemModel>
#include <algorithm>
#include <cmath>

namespace {

// Moves refinement parameters between the widgets and the session's phases. setValues rebuilds
// rows, flags and tabs for one phase and lets fillValues write the numbers; getValues carries them
// back. An edit passes through crystalModelEdit, which reads the widgets, checks the atom count,
// runs the constraint cycle, refills the widgets and locks what constraints determine.
// currentPhase says which phase the widgets show, so it may change only after the old phase is
// stored. setValues and applyConstraints switch signals off while they write, or their own writing
// would count as edits.
const QChar kTheta(0x03b8), kPhiV(0x03d5), kPhi(0x03c6), kChi(0x03c7), kPi(0x03c0);

// What the widest number of a box's range needs, with its frame and margins.
int numberWidth(const QDoubleSpinBox* box)
{
    // Both ends are measured because the lower one can be the longer text: for -10 to 10 the minus
    // sign decides.
    const QFontMetrics fm(box->font());
    const int text = std::max(fm.horizontalAdvance(box->textFromValue(box->minimum())),
                              fm.horizontalAdvance(box->textFromValue(box->maximum())));
    return text + 18;
}

// A step of 0 keeps the arrow keys and the wheel from changing the number. A maxWidth of 0 or less
// sets no limit, and a positive one gives way if the widest number of the range needs more. The
// box has no parent yet, so the caller must place it in a layout or cell.
CustomDoubleSpinBox* valueBox(double lo, double hi, int decimals, int maxWidth)
{
    auto* box = new CustomDoubleSpinBox;
    box->setRange(lo, hi);
    box->setDecimals(decimals);
    box->setSingleStep(0);
    box->setAlignment(Qt::AlignCenter);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setMinimumWidth(10);
    if (maxWidth > 0) box->setMaximumWidth(std::max(maxWidth, numberWidth(box)));
    return box;
}

// The layout makes the holder the parent of both widgets, and setCellWidget later gives the holder
// to the table. Removing the table row therefore deletes box and check along with it.
QWidget* cellOf(QWidget* a, QWidget* b = nullptr)
{
    auto* cell = new QWidget;
    auto* lay = new QHBoxLayout(cell);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setAlignment(Qt::AlignCenter);
    lay->addWidget(a);
    if (b) lay->addWidget(b);
    return cell;
}

// The custom policy makes a right click emit customContextMenuRequested, which the creator of the
// row connects to the label's menu.
QLabel* rowLabel(int maxWidth)
{
    auto* l = new QLabel;
    l->setMinimumWidth(10);
    l->setMaximumWidth(maxWidth);
    l->setContextMenuPolicy(Qt::CustomContextMenu);
    return l;
}

// Shown once towards the cell; the box clamps what is still outside.
double foldOnce(double x)
{
    // One shift at most: 1.25 shows as 0.25 and -1.25 as -0.25, but 2.5 only becomes 1.5. The
    // comparisons are strict, so exactly 1 and -1 stay as they are.
    return x > 1 ? x - 1 : (x < -1 ? x + 1 : x);
}

// Removes whole turns until the angle lies between -180 and 180, both ends included: 270 becomes
// -90 and 180 stays. The angle must be finite for the loops to end.
double wrapAngle(double a)
{
    while (a > 180) a -= 360;
    while (a < -180) a += 360;
    return a;
}

// Passes over a null box and the widget being edited; writing to the latter would replace what the
// person typed with a formatted number.
void setValueUnless(QDoubleSpinBox* box, double v, const QObject* except)
{
    if (box && box != except) box->setValue(v);
}

// Refine flags are ints in the model. A nonzero one checks the box, and flagOf reads it back as 1.
void setFlag(QCheckBox* box, int flag)
{
    if (box) box->setChecked(flag != 0);
}

int flagOf(const QCheckBox* box)
{
    return box && box->isChecked() ? 1 : 0;
}

// Tabs are found by their text because inserting one shifts the index of those after it. The match
// is exact, and -1 means that the tab is not in the widget at present.
int tabIndex(const QTabWidget* tabs, const QString& text)
{
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == text) return i;
    return -1;
}

// Call it after the row count is set, since length() sums the rows of that moment. Ten rows of 30
// pixels under a header of 25 with a frame of 1 give 25 + 300 + 2 + 4 = 331; above 500 the table
// scrolls.
void fitHeight(QTableWidget* t)
{
    // The header's hint, not its height: before the window is shown the height is a placeholder.
    t->ensurePolished();
    // A few pixels over the frame: the themed border takes some of the viewport, and a scroll bar for two
    // pixels would hide whole rows.
    const int h = std::min(500, t->horizontalHeader()->sizeHint().height() + t->verticalHeader()->length() +
                                    2 * t->frameWidth() + 4);
    // A cap, not a fixed height: a fixed one computed before the first showing would hold the window open
    // beyond the size it is restored to.
    t->setMaximumHeight(h);
}

void setVerticalLabels(QTableWidget* t, const QString& prefix, int n)
{
    // Counting starts at 1 as in the parameter names, so table row 0 of the atoms reads A1.
    // lockConstrainedWidgets takes the 1 off again.
    QStringList labels;
    labels.reserve(n);
    for (int i = 1; i <= n; ++i)
        labels << prefix + QString::number(i);
    customwidgets::setVerticalHeaderLabels(t, labels);
}

// What the six component columns of a spin row hold. The mode decides headers, ranges, model
// fields and the names used for locks, so these must all be taken from the same spinMode result,
// or a number lands in the wrong field.
enum class SpinMode { Cartesian, Spherical, Basis, Susceptibility };

SpinMode spinMode(const MagMode& p)
{
    // Several of these flags can be set at once, and the order here ranks them: a phase with both
    // basis vectors and spherical coordinates shows C1 to C6.
    if (p.localSusceptibility) return SpinMode::Susceptibility;
    if (p.useBasisVectors) return SpinMode::Basis;
    if (p.sphericalCoordinates) return SpinMode::Spherical;
    return SpinMode::Cartesian;
}

// The six layout names of a magnetic site's spin columns, as the parameter vector names them.
QStringList spinNames(SpinMode mode)
{
    // The position in the list is the column, so the order must match setSpinHeaders and the
    // tensor index tables. The off-diagonal elements run 12, 13, 23 here, unlike the extinction
    // terms, which run 12, 23, 13.
    switch (mode) {
    case SpinMode::Susceptibility:
        return {QString(kChi) + "11", QString(kChi) + "22", QString(kChi) + "33",
                QString(kChi) + "12", QString(kChi) + "13", QString(kChi) + "23"};
    case SpinMode::Basis: return {"C1", "C2", "C3", "C4", "C5", "C6"};
    case SpinMode::Spherical:
        return {"rm", QString("r") + kTheta, QString("r") + kPhiV, "im", QString("i") + kTheta, QString("i") + kPhiV};
    case SpinMode::Cartesian: break;
    }
    return {"rx", "ry", "rz", "ix", "iy", "iz"};
}

void setSpinHeaders(QTableWidget* t, SpinMode mode)
{
    // Texts and tips must grow in step, since the loop at the end pairs them by index. Each mode
    // ends with eight: the identifier, six components and one closing column.
    QStringList texts{"Spin"}, tips{"Spin identifier"};
    switch (mode) {
    case SpinMode::Susceptibility:
        for (const char* c : {"11", "22", "33", "12", "13", "23"}) {
            texts << QString(kChi) + c;
            tips << QStringLiteral("local susceptibility tensor element ") + kChi + "<sub>" + c + "</sub>";
        }
        texts << "H";
        tips << "magnetic field H (not used in fit, but read from file)";
        break;
    case SpinMode::Basis:
        for (int i = 1; i <= 6; ++i) {
            texts << QStringLiteral("C%1").arg(i);
            tips << QStringLiteral("coefficient for basis vector %1").arg(i);
        }
        break;
    case SpinMode::Spherical:
        texts << "Rm" << QString("R") + kTheta << QString("R") + kPhiV << "Im" << QString("I") + kTheta
              << QString("I") + kPhiV;
        tips << "amplitude of real part" << QString(kTheta) + " angle of real part"
             << QString(kPhiV) + " angle of real part" << "amplitude of imaginary part"
             << QString(kTheta) + " angle of imaginary part" << QString(kPhiV) + " angle of imaginary part";
        break;
    case SpinMode::Cartesian:
        texts << "Rx" << "Ry" << "Rz" << "Ix" << "Iy" << "Iz";
        tips << "real x component" << "real y component" << "real z component" << "imaginary x component"
             << "imaginary y component" << "imaginary z component";
        break;
    }
    // The closing column is the phase factor, except for susceptibility, where the field H was
    // already added in its place.
    if (mode != SpinMode::Susceptibility) {
        texts << QString(kPhi);
        tips << QStringLiteral("magnetic phase factor (fraction of 2") + kPi + ")";
    }
    for (int c = 0; c < texts.size(); ++c) {
        auto* item = new QTableWidgetItem(texts[c]);
        item->setToolTip(tips[c]);
        t->setHorizontalHeaderItem(c, item);
    }
}

QString shortNumber(double v)
{
    // Six significant digits without trailing zeros: 0.5 stays 0.5, and a third becomes 0.333333.
    return QString::number(v, 'g', 6);
}

paramtable::Range cellRange(const settingranges::Range& r, int decimals)
{
    return {r.lo, r.hi, decimals};
}

// The cells of an atom row: x, y, z, B and occupancy, in the main window's site ranges (the sample file's).
std::vector<paramtable::Range> atomRanges()
{
    using namespace settingranges;
    const paramtable::Range x = cellRange(siteCoordinate, 5);
    return {x, x, x, cellRange(siteB, 3), cellRange(siteOccupancy, 3)};
}

// The cells of a spin row: six components (spherical: a modulus and angles) and the phase.
std::vector<paramtable::Range> spinRanges(SpinMode mode)
{
    using namespace settingranges;
    // Index c here is table column c + 1, because column 0 holds the label; callers of setRange
    // add that 1.
    std::vector<paramtable::Range> r(7, cellRange(momentComponent, 3));
    if (mode == SpinMode::Spherical) {
        r[0] = {0, momentComponent.hi, 3};
        for (int c = 1; c < 6; ++c)
            r[std::size_t(c)] = cellRange(momentAngle, 3);
    }
    r[6] = cellRange(momentPhase, 3);
    return r;
}

// The widths the columns of an item table need: the labels (at most `labelWidth`) and the widest number
// of each column's range beside its check, never narrower than the header.
std::vector<int> itemColumnWidths(const QTableWidget* t, const std::vector<paramtable::Range>& ranges,
                                  int labelWidth)
{
    const QFontMetrics fm(t->font());
    const QHeaderView* header = t->horizontalHeader();
    std::vector<int> widths(ranges.size() + 1, 0);
    int label = 0;
    // Each distinct label measured once: thousands of sites share a few.
    QSet<QString> measured;
    for (int r = 0; r < t->rowCount(); ++r)
        if (const QTableWidgetItem* it = t->item(r, 0)) {
            const QString text = it->text();
            if (measured.contains(text)) continue;
            measured.insert(text);
            label = std::max(label, fm.horizontalAdvance(text) + 12);
        }
    // The limit cuts a long label, but the header still wins: a text of 140 pixels with a limit of
    // 90 gives 90, or 100 if the header needs 100.
    widths[0] = std::max(header->sectionSizeHint(0), std::min(label, labelWidth));
    QStyleOptionViewItem option;
    option.initFrom(t);
    // The size of the check indicator belongs to the style, so it is asked for with the table's
    // own options instead of being a fixed number.
    const int check = t->style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, t);
    for (std::size_t c = 0; c < ranges.size(); ++c) {
        const paramtable::Range& r = ranges[c];
        const int widest = std::max(fm.horizontalAdvance(paramtable::shownText(r, r.lo)),
                                    fm.horizontalAdvance(paramtable::shownText(r, r.hi)));
        // The result has one entry more than the ranges, so range c belongs to column c + 1.
        widths[c + 1] = std::max(header->sectionSizeHint(int(c) + 1), widest + check + 18);
    }
    return widths;
}

} // namespace

// ---- tables and options

fitparams::LayoutOptions Fit_window::layoutOptions() const
{
    fitparams::LayoutOptions o;
    o.nuclear = ui->refinenuc->isChecked();
    // As the run decides: the box, or the preference to refine form factors with intensities.
    o.formFactors = ui->useMPs->isChecked() || host->preferences().useMultipolesWithInts;
    // The count of scale boxes stands for the number of data sets, so those boxes must be up to
    // date before a layout is asked for.
    o.dataSets = int(scaleFactors.size());
    return o;
}

QStringList Fit_window::gettwinstring(const std::vector<Domain>& twins)
{
    // One text per twin, in the order of the list, because the table pairs them by row. The
    // identity reads (1 0 0; 0 1 0; 0 0 1).
    QStringList out;
    for (const Domain& t : twins) {
        QStringList rows;
        for (int r = 0; r < 3; ++r)
            rows << QStringLiteral("%1 %2 %3")
                        .arg(shortNumber(t.R(r, 0)), shortNumber(t.R(r, 1)), shortNumber(t.R(r, 2)));
        out << QStringLiteral("(") + rows.join(QStringLiteral("; ")) + QStringLiteral(")");
    }
    return out;
}

QStringList Fit_window::getdomstring(const std::vector<Domain>& domains, int arms)
{
    QStringList out;
    for (const Domain& d : domains) {
        // The operator carries only rotation and shift here. Time inversion, chirality and the arm
        // are appended as text of their own.
        const Symmetry_operator op(d.R, d.t, 1);
        QString text = op.makeStringList(QStringLiteral("xyz")).join(QStringLiteral(", "));
        if (d.timeInversion) text += QStringLiteral(", 1'");
        if (d.chiral) text += QStringLiteral(", chiral");
        // With a single arm the number would tell nothing. kDomain counts from 0, so 0 is shown as
        // q1.
        if (arms >= 2) text += QStringLiteral(", q%1").arg(d.kDomain + 1);
        out << text;
    }
    return out;
}

// Rebuilds the widgets for one phase. The index is clamped, so 5 with two phases shows index 1,
// and the session must hold at least one phase. Signals stay off from the first to the last step,
// because a setValue in between would send half-filled tables back to the model. Row counts come
// first, then labels, numbers and flags, and at the end the constraint rows with their locks.
void Fit_window::setValues(int index)
{
    connect_signals(false);
    connect_MPsignals(false);
    const auto& phases = session->phases();
    index = std::clamp(index, 0, int(phases.size()) - 1);
    MagMode& ph = *phases[std::size_t(index)];
    const bool nuclear = ui->refinenuc->isChecked();
    const bool formFactors = layoutOptions().formFactors;

    // Tabs: "Atoms" before "Moments", "Form factor" after it.
    QTabWidget* tabs = ui->tabWidget;
    // A tab already in place is not inserted again, so repeated calls change nothing. If "Moments"
    // is absent, "Atoms" goes to the front.
    const int moments = tabIndex(tabs, QStringLiteral("Moments"));
    if (nuclear && atomsTab && tabIndex(tabs, QStringLiteral("Atoms")) < 0)
        tabs->insertTab(moments < 0 ? 0 : moments, atomsTab, QStringLiteral("Atoms"));
    if (formFactors && formFactorTab && tabIndex(tabs, QStringLiteral("Form factor")) < 0) {
        // Looked up anew, because inserting "Atoms" has moved "Moments" one place to the right.
        // Without "Moments" the form-factor tab goes to the end.
        const int at = tabIndex(tabs, QStringLiteral("Moments"));
        tabs->insertTab(at < 0 ? tabs->count() : at + 1, formFactorTab, QStringLiteral("Form factor"));
    }

    const int S = int(ph.sites.size());
    const int M = int(ph.magneticSites.size());
    const SpinMode mode = spinMode(ph);
    setSpinHeaders(ui->spinFitTable, mode);

    // Atom rows: reused, dropped or created.
    QTableWidget* at = ui->atomFitTable;
    atomRows.resize(S, atomRanges());
    setVerticalLabels(at, QStringLiteral("A"), S);
    // Lifts the height cap, so that the atom table may take whatever height is free, while the
    // spin, domain and twin tables are capped by fitHeight.
    at->setMaximumHeight(QWIDGETSIZE_MAX);
    for (QDoubleSpinBox* term : {ui->x11, ui->x22, ui->x33, ui->x12, ui->x23, ui->x13}) {
        // Taking the larger of the present limit and the need lets the limit grow but not shrink,
        // so calling this again has no further effect.
        term->setMaximumWidth(std::max(term->maximumWidth(), numberWidth(term)));
        term->setMinimumWidth(numberWidth(term));
    }

    // Spin rows: the ranges follow the coordinates.
    QTableWidget* st = ui->spinFitTable;
    spinRows.resize(M, spinRanges(SpinMode::Cartesian));
    const std::vector<paramtable::Range> spinRange = spinRanges(mode);
    // Every row gets the current mode's ranges, not just the new ones: a row kept from another
    // phase may still carry the limits of another mode. The column is c + 1 because of the label.
    for (int r = 0; r < M; ++r)
        for (int c = 0; c < 7; ++c)
            spinRows.setRange(r, c + 1, spinRange[std::size_t(c)]);
    setVerticalLabels(st, QStringLiteral("M"), M);
    fitHeight(st);

    // Domain and twin rows: the first population is not edited, it completes the others to 1.
    auto fillPopulations = [this](QTableWidget* t, const QString& prefix, const QString& word,
                                  std::vector<QLabel*>& labels, std::vector<QLabel*>& texts,
                                  std::vector<CustomDoubleSpinBox*>& pops, std::vector<QCheckBox*>& fits,
                                  const std::vector<Domain>& items, const QStringList& itemTexts,
                                  void (Fit_window::*normalise)(double)) {
        const int n = int(items.size());
        t->setRowCount(n);
        // setRowCount has just deleted the cell widgets of the dropped rows. The four vectors run
        // parallel to the rows and must lose the same entries, or they would keep pointers to
        // deleted boxes.
        if (int(labels.size()) > n) {
            labels.resize(std::size_t(n));
            texts.resize(std::size_t(n));
            pops.resize(std::size_t(n));
            fits.resize(std::size_t(n));
        }
        // Creates only what is lacking: with two rows present and n = 4 it makes rows 2 and 3. The
        // first two keep their widgets and connections, so no slot is connected twice.
        for (int r = int(labels.size()); r < n; ++r) {
            QLabel* label = rowLabel(80);
            label->setText(word.arg(r + 1));
            connect(label, &QWidget::customContextMenuRequested, this,
                    [this, label](const QPoint& pos) { modelLabelMenu(label, pos); });
            t->setCellWidget(r, 0, cellOf(label));
            auto* text = new QLabel;
            text->setMinimumWidth(10);
            text->setMaximumWidth(200);
            t->setCellWidget(r, 1, text);
            CustomDoubleSpinBox* box = valueBox(0, 1, 3, 50);
            auto* fit = new QCheckBox;
            if (r == 0) {
                box->setEnabled(false);
                fit->setEnabled(false);
            } else {
                // The first population completes the others to 1.
                connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, normalise);
            }
            t->setCellWidget(r, 2, cellOf(box, fit));
            labels.push_back(label);
            texts.push_back(text);
            pops.push_back(box);
            fits.push_back(fit);
        }
        for (int r = 0; r < n; ++r) {
            texts[std::size_t(r)]->setText(itemTexts.value(r));
            // Row 0 gets a provisional 1. fillValues skips it and calls the population slots for
            // the phase on show.
            pops[std::size_t(r)]->setValue(r == 0 ? 1.0 : items[std::size_t(r)].population);
            fits[std::size_t(r)]->setChecked(r != 0 && items[std::size_t(r)].refinePopulation != 0);
        }
        setVerticalLabels(t, prefix, n);
        t->resizeColumnsToContents();
        // The first call covers all columns and the second takes column 2 out again, so that the
        // number and its check keep their full width. In the other order the stretch would win.
        t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        t->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
        fitHeight(t);
    };
    fillPopulations(ui->domainTable, QStringLiteral("D"), QStringLiteral("Domain %1"), domainLabels, domainTexts,
                    domainPopulation, domainPopulationFit, ph.magneticDomains,
                    getdomstring(ph.magneticDomains, int(ph.propagationVectorStar.size())),
                    &Fit_window::dompops_valueChanged);
    fillPopulations(ui->twinTable, QStringLiteral("T"), QStringLiteral("Twin %1"), twinLabels, twinTexts,
                    twinPopulation, twinPopulationFit, ph.twins, gettwinstring(ph.twins),
                    &Fit_window::twinpops_valueChanged);
    ui->twinTable->setVisible(nuclear);

    // Labels, values and flags.
    for (int s = 0; s < S; ++s)
        atomRows.setLabel(s, ph.sites[std::size_t(s)]
                                 ? QStringLiteral(" %1 ").arg(QString::fromStdString(ph.sites[std::size_t(s)]->label))
                                 : QString());
    for (int m = 0; m < M; ++m) {
        const int site = ph.magneticSites[std::size_t(m)];
        // An index outside the sites or a null site leaves the row empty instead of dropping it,
        // so row m keeps belonging to magneticSites[m].
        const bool valid = site >= 0 && site < S && ph.sites[std::size_t(site)];
        spinRows.setLabel(
            m, valid ? QStringLiteral(" %1 ").arg(QString::fromStdString(ph.sites[std::size_t(site)]->label)) : QString());
        if (mode != SpinMode::Susceptibility && valid) {
            const QStringList tips = ph.getMomentToolTips(m);
            for (int c = 0; c < 6; ++c)
                spinRows.setToolTip(m, c + 1, tips.value(c));
        }
    }
    // The tables as wide as their numbers need; the columns follow the headers and cells at the current font
    // (the fitter set up with the tables).
    {
        // Row header, frame and scroll bar take their width from the same table, so they are added
        // to the columns; otherwise an appearing scroll bar would cover part of the last one.
        int width = at->verticalHeader()->sizeHint().width() + 2 * at->frameWidth() +
                    at->verticalScrollBar()->sizeHint().width();
        for (int need : itemColumnWidths(at, atomRanges(), 90))
            width += need;
        at->setMinimumWidth(std::max(550, width));
        int spinWidth = st->verticalHeader()->sizeHint().width() + 2 * st->frameWidth() +
                        st->verticalScrollBar()->sizeHint().width();
        for (int need : itemColumnWidths(st, spinRange, 90))
            spinWidth += need;
        st->setMinimumWidth(spinWidth);
    }
    // No widget is exempt, because every number on show may belong to another phase.
    fillValues(index, nullptr);
    if (nuclear) {
        for (int s = 0; s < S; ++s) {
            if (!ph.sites[std::size_t(s)]) continue;
            const AtomInfo& a = *ph.sites[std::size_t(s)];
            atomRows.setFlag(s, paramtable::AtomX, a.positionRefine(0) != 0);
            atomRows.setFlag(s, paramtable::AtomY, a.positionRefine(1) != 0);
            atomRows.setFlag(s, paramtable::AtomZ, a.positionRefine(2) != 0);
            atomRows.setFlag(s, paramtable::AtomB, a.BRefine != 0);
            atomRows.setFlag(s, paramtable::AtomOcc, a.occRefine != 0);
        }
        // Scales and half-wavelength ratios are read from the first phase, whichever phase is
        // shown. A set beyond the stored flags counts as not refined.
        const MagMode& first = *phases.front();
        for (std::size_t i = 0; i < scaleFactorFits.size(); ++i) {
            setFlag(scaleFactorFits[i], i < first.scaleRefine.size() ? first.scaleRefine[i] : 0);
            setFlag(lambdaHalfRatioFits[i], i < first.lambdaHalfRefine.size() ? first.lambdaHalfRefine[i] : 0);
        }
        ui->useShelX->setChecked(!ph.useBeckerCoppens);
        ui->useBC->setChecked(ph.useBeckerCoppens);
        if (!ph.shelXtype.isEmpty()) {
            const QSignalBlocker block(ui->shelXtype);
            ui->shelXtype->setCurrentText(ph.shelXtype);
        }
        // The combo's signals are blocked above, so the page is switched by hand. Asking the combo
        // and not the model also covers a phase with an empty type, for which the combo keeps its
        // choice.
        showExtinctionType(ui->shelXtype->currentText() == QLatin1String("anisotropic"));
        QCheckBox* extFits[] = {ui->x11_fit, ui->x22_fit, ui->x33_fit, ui->x12_fit, ui->x23_fit, ui->x13_fit};
        // The x11 box and flag serve twice: as element 11 of the tensor for the anisotropic type,
        // and as the single extinction parameter for the others.
        if (ph.shelXtype == QLatin1String("anisotropic"))
            for (int k = 0; k < 6; ++k)
                setFlag(extFits[k], ph.extinctionTensorRefine(k));
        else
            setFlag(ui->x11_fit, ph.extinctionXRefine);
        setFlag(ui->domainRadius_fit, ph.domainRadiusRefine);
        setFlag(ui->mosaicity_fit, ph.mosaicSpreadRefine);
        if (!ph.distribution.isEmpty()) ui->distribution->setCurrentText(ph.distribution);
    }
    for (int m = 0; m < M; ++m) {
        const int site = ph.magneticSites[std::size_t(m)];
        if (site < 0 || site >= S || !ph.sites[std::size_t(site)]) continue;
        const AtomInfo& a = *ph.sites[std::size_t(site)];
        if (mode == SpinMode::Susceptibility) {
            // Tensor row and column for each table column, in the order of the headers: c = 4 is
            // element (0, 2), headed 13.
            static const int rc[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
            for (int c = 0; c < 6; ++c)
                spinRows.setFlag(m, c + 1, a.localChiRefine(rc[c][0], rc[c][1]) != 0);
            // In this mode the last column holds the field, and the phase has one flag for it, so
            // each row shows the same check.
            spinRows.setFlag(m, paramtable::SpinPhase, ph.appliedFieldRefine != 0);
        } else {
            for (int c = 0; c < 7; ++c)
                spinRows.setFlag(m, c + 1, a.momentRefine(c) != 0);
        }
    }
    // The first fraction follows from the others, so its box is shown unchecked whatever the model
    // holds.
    for (std::size_t i = 0; i < phaseVolumeFit.size() && i < phases.size(); ++i)
        phaseVolumeFit[i]->setChecked(i != 0 && phases[i]->volumeFractionRefine != 0);

    // Form-factor models of the magnetic atoms; the shown atom stays within the new list.
    {
        // Clearing and refilling moves the current index; the blocker keeps a selection slot from
        // reading multipoleModels while it is half built.
        const QSignalBlocker block(ui->magatom);
        ui->magatom->clear();
        multipoleModels.clear();
        for (int m = 0; m < M; ++m) {
            const int site = ph.magneticSites[std::size_t(m)];
            if (site < 0 || site >= S || !ph.sites[std::size_t(site)]) continue;
            // Model and combo entry are added together, so that one index serves both; a site that
            // fails the test above adds neither.
            multipoleModels.push_back(ph.sites[std::size_t(site)]->multipoles);
            ui->magatom->addItem(QString::fromStdString(ph.sites[std::size_t(site)]->label));
        }
        // If atom 3 was on show and the new phase has two, the index becomes 1. The empty list is
        // handled apart because its upper bound would be -1, below the lower one, which std::clamp
        // does not allow.
        currentMagAtom = multipoleModels.empty() ? 0 : std::clamp(currentMagAtom, 0, int(multipoleModels.size()) - 1);
        if (!multipoleModels.empty()) {
            ui->magatom->setCurrentIndex(currentMagAtom);
            showModel(multipoleModels[std::size_t(currentMagAtom)]);
        }
    }
    const bool noMagnetic = multipoleModels.empty();
    if (noMagnetic) ui->expansionType->setCurrentIndex(0);
    ui->expansionType->setEnabled(!noMagnetic);
    // The first two expansion types leave the controls below disabled. The type was set back to 0
    // just before if no magnetic atom is left.
    const bool plain = noMagnetic || ui->expansionType->currentIndex() < 2;
    for (QWidget* w : std::initializer_list<QWidget*>{ui->magffH, ui->magffK, ui->magffL, ui->plotType,
                                                      ui->saveMagffPdf, ui->saveMagffAscii})
        w->setEnabled(!plain);
    expansionPages();
    shellRows();

    // Constraint rows of the phase, from their names, and the locks the current matrix implies.
    showConstraintRows(index);
    // Has to follow showConstraintRows: the matrix is built from constraintRows, and an earlier
    // call would lock by the rows of the phase shown before.
    refreshLocks();
    connect_signals(true);
    connect_MPsignals(true);
}

// The seven values a spin row shows for site `a` of `ph`.
static void shownSpinValues(const MagMode& ph, const AtomInfo& a, SpinMode mode, double v[7])
{
    // getValues compares the cells with these same numbers to find out which were edited. Both
    // directions must therefore use this one conversion; if they differed, untouched cells would
    // look edited.
    if (mode == SpinMode::Susceptibility) {
        const double chi[6] = {a.localChi(0, 0), a.localChi(1, 1), a.localChi(2, 2),
                               a.localChi(0, 1), a.localChi(0, 2), a.localChi(1, 2)};
        std::copy(chi, chi + 6, v);
        // Only the length of the field is shown, in every row of the phase; the direction stays in
        // the model.
        v[6] = ph.appliedField.norm();
        return;
    }
    Eigen::Vector3d R = a.momentReal, I = a.momentImag;
    if (mode == SpinMode::Spherical) {
        R = ph.xyz2sph(R);
        I = ph.xyz2sph(I);
        // Elements 1 and 2 are the angles, so 270 is shown as -90; element 0 is the modulus and is
        // not wrapped.
        for (Eigen::Vector3d* s : {&R, &I}) {
            (*s)(1) = wrapAngle((*s)(1));
            (*s)(2) = wrapAngle((*s)(2));
        }
    }
    for (int c = 0; c < 3; ++c) {
        v[c] = R(c);
        v[c + 3] = I(c);
    }
    v[6] = a.phase;
}

// Values only (no structure, no flags): the shown phase's tables and boxes; `except` keeps its text.
void Fit_window::fillValues(int index, QObject* except)
{
    // The index is used unchecked, so callers must pass a valid one. Rows are filled only as far
    // as both model and table reach, which covers a table not yet resized to a changed structure.
    const auto& phases = session->phases();
    const MagMode& ph = *phases[std::size_t(index)];
    const MagMode& first = *phases.front();
    // The item tables keep a committed edit as typed: the model holds it already.
    const int S = std::min(int(ph.sites.size()), atomRows.count());
    for (int s = 0; s < S; ++s) {
        if (!ph.sites[std::size_t(s)]) continue;
        const AtomInfo& a = *ph.sites[std::size_t(s)];
        for (int k = 0; k < 3; ++k)
            atomRows.setValue(s, paramtable::AtomX + k, foldOnce(a.position(k)));
        atomRows.setValue(s, paramtable::AtomB, a.B);
        atomRows.setValue(s, paramtable::AtomOcc, a.occupancy);
    }
    for (std::size_t i = 0; i < scaleFactors.size(); ++i) {
        // A set without a stored entry shows a scale of 1 and a ratio of 0, the same numbers
        // getValues uses when it lengthens the vectors.
        setValueUnless(scaleFactors[i], i < first.scale.size() ? first.scale[i] : 1.0, except);
        setValueUnless(lambdaHalfRatios[i], i < first.lambdaHalf.size() ? first.lambdaHalf[i] : 0.0, except);
    }
    // With nuclear refinement off the extinction boxes keep what they show, and getValues skips
    // them under the same condition.
    if (ui->refinenuc->isChecked()) {
        QDoubleSpinBox* ext[] = {ui->x11, ui->x22, ui->x33, ui->x12, ui->x23, ui->x13};
        if (ph.shelXtype == QLatin1String("anisotropic"))
            for (int k = 0; k < 6; ++k)
                setValueUnless(ext[k], ph.extinctionTensor(k), except);
        else
            setValueUnless(ui->x11, ph.extinctionX, except);
        setValueUnless(ui->domainRadius, ph.domainRadius, except);
        setValueUnless(ui->mosaicity, ph.mosaicSpread, except);
    }
    const SpinMode mode = spinMode(ph);
    const int M = std::min(int(ph.magneticSites.size()), spinRows.count());
    for (int m = 0; m < M; ++m) {
        const int site = ph.magneticSites[std::size_t(m)];
        if (site < 0 || site >= int(ph.sites.size()) || !ph.sites[std::size_t(site)]) continue;
        const AtomInfo& a = *ph.sites[std::size_t(site)];
        double v[7];
        shownSpinValues(ph, a, mode, v);
        for (int c = 0; c < 7; ++c)
            spinRows.setValue(m, c + 1, v[c]);
    }
    // Starts at 1, because the first population is not taken from the model but left to the slots
    // called below; the twins are handled alike.
    for (std::size_t d = 1; d < domainPopulation.size() && d < ph.magneticDomains.size(); ++d)
        setValueUnless(domainPopulation[d], ph.magneticDomains[d].population, except);
    for (std::size_t t = 1; t < twinPopulation.size() && t < ph.twins.size(); ++t)
        setValueUnless(twinPopulation[t], ph.twins[t].population, except);
    // The first phase's box too: it shows the fraction the others leave it.
    for (std::size_t i = 0; i < phaseVolume.size() && i < phases.size(); ++i)
        setValueUnless(phaseVolume[i], phases[i]->volumeFraction, except);
    // Called directly because setValues and applyConstraints have the boxes' signals off at this
    // point. They work on the widgets on show, hence the test for the current phase.
    if (index == currentPhase) {
        dompops_valueChanged(0);
        twinpops_valueChanged(0);
    }
}

// Writes the widgets into the phase `index`, which must be the phase they show, or one phase's
// numbers end up in another. An index outside the list is ignored. Atoms, scales, extinction and
// twins are read only with nuclear refinement on; moments, magnetic domains and volume fractions
// are read either way. The scales go to the first phase.
void Fit_window::getValues(int index)
{
    const auto& phases = session->phases();
    if (index < 0 || index >= int(phases.size())) return;
    MagMode& q = *phases[std::size_t(index)];
    MagMode& first = *phases.front();
    if (ui->refinenuc->isChecked()) {
        // A cell holds the model's number in full until a person types another.
        const int S = std::min(int(q.sites.size()), atomRows.count());
        for (int s = 0; s < S; ++s) {
            if (!q.sites[std::size_t(s)]) continue;
            AtomInfo& a = *q.sites[std::size_t(s)];
            for (int k = 0; k < 3; ++k) {
                // Compared in folded form, as fillValues wrote it: a stored 1.25 shows 0.25, and
                // an untouched cell leaves 1.25 in the model. The exact comparison works because
                // an unedited cell returns the full number.
                const double cell = atomRows.value(s, paramtable::AtomX + k);
                if (cell != foldOnce(a.position(k))) a.position(k) = makeExactFraction(cell);
                a.positionRefine(k) = atomRows.flag(s, paramtable::AtomX + k) ? 1 : 0;
            }
            a.B = atomRows.value(s, paramtable::AtomB);
            a.BRefine = atomRows.flag(s, paramtable::AtomB) ? 1 : 0;
            a.occupancy = atomRows.value(s, paramtable::AtomOcc);
            a.occRefine = atomRows.flag(s, paramtable::AtomOcc) ? 1 : 0;
        }
        const std::size_t n = scaleFactors.size();
        // The vector only grows, so scales beyond the present boxes are kept. The other three take
        // its length, and one index is then valid in all four.
        first.scale.resize(std::max(first.scale.size(), n), 1.0);
        first.lambdaHalf.resize(first.scale.size(), 0.0);
        first.scaleRefine.resize(first.scale.size(), 0);
        first.lambdaHalfRefine.resize(first.scale.size(), 0);
        for (std::size_t i = 0; i < n; ++i) {
            first.scale[i] = boxValue(scaleFactors[i], first.scale[i]);
            first.lambdaHalf[i] = boxValue(lambdaHalfRatios[i], first.lambdaHalf[i]);
            first.scaleRefine[i] = flagOf(scaleFactorFits[i]);
            first.lambdaHalfRefine[i] = flagOf(lambdaHalfRatioFits[i]);
        }
        q.useBeckerCoppens = ui->useBC->isChecked();
        q.shelXtype = ui->shelXtype->currentText();
        // Uses the type stored one line earlier, which decides where the x11 box goes. The numbers
        // of the form not in use stay in the model unchanged.
        if (q.shelXtype == QLatin1String("anisotropic")) {
            QDoubleSpinBox* ext[] = {ui->x11, ui->x22, ui->x33, ui->x12, ui->x23, ui->x13};
            QCheckBox* fits[] = {ui->x11_fit, ui->x22_fit, ui->x33_fit, ui->x12_fit, ui->x23_fit, ui->x13_fit};
            for (int k = 0; k < 6; ++k) {
                q.extinctionTensor(k) = boxValue(ext[k], q.extinctionTensor(k));
                q.extinctionTensorRefine(k) = flagOf(fits[k]);
            }
        } else {
            q.extinctionX = boxValue(ui->x11, q.extinctionX);
            q.extinctionXRefine = flagOf(ui->x11_fit);
        }
        q.domainRadius = boxValue(ui->domainRadius, q.domainRadius);
        q.mosaicSpread = boxValue(ui->mosaicity, q.mosaicSpread);
        q.domainRadiusRefine = flagOf(ui->domainRadius_fit);
        q.mosaicSpreadRefine = flagOf(ui->mosaicity_fit);
        q.distribution = ui->distribution->currentText();
        // Starts at 1, because the first population is not a number of its own and its box is
        // disabled.
        for (std::size_t t = 1; t < q.twins.size() && t < twinPopulation.size(); ++t) {
            q.twins[t].population = boxValue(twinPopulation[t], q.twins[t].population);
            q.twins[t].refinePopulation = flagOf(twinPopulationFit[t]);
        }
    }
    const SpinMode mode = spinMode(q);
    const int M = std::min(int(q.magneticSites.size()), spinRows.count());
    // One applied field: the row whose value differs from the field is the edited one.
    double field = q.appliedField.norm();
    for (int m = 0; m < M; ++m) {
        const int site = q.magneticSites[std::size_t(m)];
        if (site < 0 || site >= int(q.sites.size()) || !q.sites[std::size_t(site)]) continue;
        AtomInfo& a = *q.sites[std::size_t(site)];
        double model[7], v[7];
        // Taken from the model before anything in this row is written, since `same` must tell the
        // cells from the stored numbers.
        shownSpinValues(q, a, mode, model);
        bool same[7];
        int f[7];
        for (int c = 0; c < 7; ++c) {
            v[c] = spinRows.value(m, c + 1);
            same[c] = v[c] == model[c];
            f[c] = spinRows.flag(m, c + 1) ? 1 : 0;
        }
        if (mode == SpinMode::Susceptibility) {
            static const int rc[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
            for (int c = 0; c < 6; ++c) {
                // Both halves are written, which keeps the tensor symmetric. The refine flag is
                // kept at the upper element, where setValues reads it.
                a.localChi.edit()(rc[c][0], rc[c][1]) = a.localChi.edit()(rc[c][1], rc[c][0]) = v[c];
                a.localChiRefine(rc[c][0], rc[c][1]) = f[c];
            }
            // One flag serves the whole phase and the first row supplies it; checks in this column
            // of later rows have no effect here.
            if (m == 0) q.appliedFieldRefine = f[6];
            // The second condition holds only until an edit is found, so the first differing row
            // wins: with a field of 5 and rows of 5, 7 and 8 the field becomes 7. The margin is
            // half of the third decimal, so a rounded display does not count as an edit.
            if (std::abs(v[6] - q.appliedField.norm()) > 0.5e-3 && field == q.appliedField.norm()) field = v[6];
        } else {
            // A vector whose boxes all still show it keeps every digit (no round trip through angles).
            Eigen::Vector3d R(v[0], v[1], v[2]), I(v[3], v[4], v[5]);
            if (mode == SpinMode::Spherical) {
                // Undoes the conversion made for the display. The wrapping of angles needs no
                // undoing, since whole turns do not change a direction.
                R = q.sph2xyz(R);
                I = q.sph2xyz(I);
            }
            // Real and imaginary parts are judged apart, so an edit of one leaves the digits of
            // the other alone. One edited cell rewrites all three components of its vector.
            if (!(same[0] && same[1] && same[2])) a.momentReal = R;
            if (!(same[3] && same[4] && same[5])) a.momentImag = I;
            a.phase = v[6];
            for (int c = 0; c < 7; ++c)
                a.momentRefine(c) = f[c];
            // Comes after moment, phase and flags of the row have been stored, and only when
            // powder patterns are loaded.
            if (!session->patterns().empty()) q.calcMoment(m);
        }
    }
    // A field of zero length has no direction to keep: it then points along z.
    if (mode == SpinMode::Susceptibility && field != q.appliedField.norm())
        q.appliedField = (q.appliedField.norm() > 0 ? q.appliedField.normalized() : Eigen::Vector3d(0, 0, 1)) * field;
    for (std::size_t d = 1; d < q.magneticDomains.size() && d < domainPopulation.size(); ++d) {
        q.magneticDomains[d].population = boxValue(domainPopulation[d], q.magneticDomains[d].population);
        q.magneticDomains[d].refinePopulation = flagOf(domainPopulationFit[d]);
    }
    // The panel's edits reach the sites whether or not form factors are refined: one source.
    if (!q.magneticSites.empty() && index == currentPhase) storeModels();
    // A single phase makes up the whole sample, so its fraction is set to 1 and not refined,
    // whatever its widgets show.
    if (phases.size() < 2) {
        first.volumeFraction = 1.0;
        first.volumeFractionRefine = 0;
    } else {
        // The first fraction completes the others to 1, as the refinement takes it; it is derived
        // again only when one of the others was edited, so a stored set is shown as it is.
        bool edited = false;
        double others = 0.0;
        for (std::size_t i = 1; i < phases.size() && i < phaseVolume.size(); ++i) {
            const double shown = boxValue(phaseVolume[i], phases[i]->volumeFraction);
            // Must come before the assignment below, after which the two numbers would be equal
            // and no edit would be noticed.
            edited = edited || phases[i]->volumeFraction != shown;
            phases[i]->volumeFraction = shown;
            phases[i]->volumeFractionRefine = flagOf(phaseVolumeFit[i]);
            others += phases[i]->volumeFraction;
        }
        // With the other fractions at 0.2 and 0.3 the first becomes 0.5. If no box was changed,
        // the stored number stays, even if the sum is not exactly 1.
        if (edited) first.volumeFraction = 1.0 - others;
    }
}

// Refuses an edit that changes the number of (magnetic) atoms in the cell: the last accepted positions
// return to the widgets.
bool Fit_window::checkModel(int index)
{
    // Compares the edited phase with its accepted copy. Moving a site off a special position
    // multiplies its atoms: on an inversion centre it gives one, beside it two. The edit must
    // already be in the model through getValues. An index lacking in either list passes. After a
    // false result both cells and sites hold accepted positions, and the caller reads the widgets
    // again.
    const auto& phases = session->phases();
    const auto& accepted = session->acceptedPhases();
    if (index < 0 || index >= int(phases.size()) || index >= int(accepted.size())) return true;
    MagMode& q = *phases[std::size_t(index)];
    const MagMode& ref = *accepted[std::size_t(index)];
    auto magnetic = [](const auto& atoms) {
        int n = 0;
        for (const auto& a : atoms)
            n += a.hasMagneticFormFactor ? 1 : 0;
        return n;
    };
    int mRef = 0;
    // The accepted cell holds pointers, unlike the freshly generated one, so it is counted in a
    // loop of its own that passes over null entries.
    for (const AtomInfo* a : ref.cellAtoms)
        mRef += a && a->hasMagneticFormFactor ? 1 : 0;
    const std::vector<AtomInfo> cell = gencell2(q.sites, &q);
    // Both counts are needed: if one site gains two atoms and another loses two, the total stays
    // the same, but the number of magnetic ones may not.
    if (int(cell.size()) == int(ref.cellAtoms.size()) && magnetic(cell) == mRef) return true;
    QMessageBox::warning(this, tr("Model check"),
                         tr("Number of (magnetic) atoms has changed! Positions will be reset to the last "
                            "accepted values."));
    for (std::size_t s = 0; s < ref.sites.size() && s < q.sites.size(); ++s) {
        if (!q.sites[s] || !ref.sites[s]) continue;
        // Every site goes back to its accepted position, not just the edited one. B, occupancy and
        // moments keep their present numbers.
        q.sites[s]->position = ref.sites[s]->position;
        if (int(s) < atomRows.count())
            for (int k = 0; k < 3; ++k)
                atomRows.setValue(int(s), paramtable::AtomX + k, foldOnce(ref.sites[s]->position(k)));
    }
    return false;
}

void Fit_window::selectPhase(int index)
{
    // A combo box reports -1 while it has no current entry; such an index must not reach the
    // phases.
    if (index < 0 || index >= int(session->phases().size())) return;
    // The widgets still show the old phase here, so its numbers and constraints are stored before
    // currentPhase moves on. In the other order they would be written into the newly chosen phase.
    getValues(currentPhase);
    saveconstraints();
    // The locks and rows that setValues derives belong to the phase it shows.
    currentPhase = index;
    setValues(index);
}

void Fit_window::on_selectedPhase_currentIndexChanged(int index)
{
    selectPhase(index);
    if (session->phases().size() >= 2) {
        // Two selectors show the same choice. The blocker keeps the second from answering with its
        // own change signal, which would run selectPhase again.
        const QSignalBlocker block(ui->patternPhase);
        ui->patternPhase->setCurrentIndex(index);
    }
}

void Fit_window::on_patternPhase_currentIndexChanged(int index)
{
    selectPhase(index);
    if (session->phases().size() >= 2) {
        // The mirror image of the slot above, with the same reason for the blocker.
        const QSignalBlocker block(ui->selectedPhase);
        ui->selectedPhase->setCurrentIndex(index);
    }
}

// ---- the change cycle

bool Fit_window::applyConstraints(QObject* except)
{
    // Runs first because the cycle works on constraintRows and not on the widgets. If the cycle
    // then refuses, the reason is shown and the widgets keep their text, since nothing is
    // refilled. On success `except`, the box just edited, is left as typed.
    saveconstraints();
    fitparams::ChangeCycle cycle;
    QString why;
    if (!fitparams::runChangeCycle(session->phases(), constraintRows, layoutOptions(), cycle, &why)) {
        messages::warn(this, why);
        return false;
    }
    connect_signals(false);
    // A layout that changed (another model, a switched site) gives other names: the rows are shown again
    // from their names, never patched.
    QStringList keys;
    // The phase is part of the key, because equal names occur in several phases: A1x of the first
    // phase becomes A1x_ph1 and that of the second A1x_ph2.
    for (const fitparams::ParameterEntry& e : cycle.vector.entries)
        keys << e.name + QStringLiteral("_ph%1").arg(e.phase + 1);
    // The lists are compared in order, so a parameter that only moved also counts as a new layout.
    if (keys != currentParameterKeys) showConstraintRows(currentPhase);
    fillValues(currentPhase, except);
    refreshModels();
    // Uses the matrix and vector of the cycle just run. It follows the refill because locking
    // clears flags and must have the last word on them.
    lockConstrainedWidgets(cycle.matrix, cycle.vector);
    connect_signals(true);
    // A warning that persists from edit to edit is shown once, until its text changes. An empty
    // list is remembered too, so a warning that went away is shown again when it returns.
    if (!cycle.matrix.messages.isEmpty() && cycle.matrix.messages != constraintMessages)
        messages::warn(this, cycle.matrix.messages.join(QLatin1Char('\n')));
    constraintMessages = cycle.matrix.messages;
    return true;
}

void Fit_window::refreshLocks()
{
    // One set of options serves both calls: the rows of the matrix refer to entries of the vector
    // by number, and a different layout would shift those numbers.
    const fitparams::LayoutOptions o = layoutOptions();
    const fitparams::ParameterVector v = fitparams::buildParameterVector(session->phases(), o);
    lockConstrainedWidgets(fitparams::buildConstraintMatrix(session->phases(), constraintRows, v, o), v);
}

void Fit_window::lockConstrainedWidgets(const fitparams::ConstraintMatrix& matrix, const fitparams::ParameterVector& v)
{
    // A parameter's box and flag, or its cell in an item table.
    struct Pair
    {
        // Either the box and its flag are set, or the table with row and column. lock() tells the
        // two apart by whether `rows` is null, so a Pair without any of them means that nothing
        // was found.
        QDoubleSpinBox* first = nullptr;
        QCheckBox* second = nullptr;
        ParameterRows* rows = nullptr;
        int row = -1, column = -1;
    };
    // Keyed by phase, counted from 0, and parameter name. The spelling must agree with the
    // parameter vector; a name that differs is simply not found, and its box stays open.
    QHash<QPair<int, QString>, Pair> widgets;
    const int p = currentPhase;
    const MagMode& ph = *session->phases()[std::size_t(p)];
    // The cells of the item tables are found from their names ("A3occ", "M2rx"), not from a key per cell.
    const QStringList atomNames{"x", "y", "z", "B", "occ"};
    // The position in this list plus 1 is the table column, so the six names must stand in display
    // order, with the phase factor last.
    QStringList spinNamesShown = spinNames(spinMode(ph));
    spinNamesShown << QStringLiteral("ph");
    auto cellOf = [&](int phase, const QString& name) -> Pair {
        // Splits a name into table, number and column: M2rx gives the spin table, row 1 and column
        // 1. Three characters are the least a name can have: letter, digit and suffix. Within this
        // method the lambda hides the helper of the same name that wraps widgets.
        if (phase != p || name.size() < 3) return {};
        const bool atom = name.front() == QLatin1Char('A'), spin = name.front() == QLatin1Char('M');
        if (!atom && !spin) return {};
        int i = 1, n = 0;
        // The bound keeps n from overflowing. Digits beyond it stay in the rest of the name, which
        // then matches no column.
        while (i < name.size() && name[i].isDigit() && n < 1000000)
            n = 10 * n + name[i++].digitValue();
        if (i == 1 || n < 1) return {};
        ParameterRows& rows = atom ? atomRows : spinRows;
        const int column = (atom ? atomNames : spinNamesShown).indexOf(name.mid(i));
        if (column < 0 || n > rows.count()) return {};
        return {nullptr, nullptr, &rows, n - 1, column + 1};
    };
    // The scales are the first phase's whichever phase is shown.
    for (std::size_t i = 0; i < scaleFactors.size(); ++i) {
        widgets.insert({0, QStringLiteral("scale%1").arg(i + 1)}, {scaleFactors[i], scaleFactorFits[i]});
        widgets.insert({0, QChar(0x03bb) + QStringLiteral("/2ratio%1").arg(i + 1)},
                       {lambdaHalfRatios[i], lambdaHalfRatioFits[i]});
    }
    // "ext" and "ext11" lead to the same box, so a lock finds it whether the extinction is a
    // single number or a tensor.
    widgets.insert({p, "ext"}, {ui->x11, ui->x11_fit});
    const char* en[6] = {"ext11", "ext22", "ext33", "ext12", "ext23", "ext13"};
    QDoubleSpinBox* ext[] = {ui->x11, ui->x22, ui->x33, ui->x12, ui->x23, ui->x13};
    QCheckBox* extFit[] = {ui->x11_fit, ui->x22_fit, ui->x33_fit, ui->x12_fit, ui->x23_fit, ui->x13_fit};
    for (int k = 0; k < 6; ++k)
        widgets.insert({p, QLatin1String(en[k])}, {ext[k], extFit[k]});
    widgets.insert({p, "extRad"}, {ui->domainRadius, ui->domainRadius_fit});
    widgets.insert({p, "extMos"}, {ui->mosaicity, ui->mosaicity_fit});
    for (std::size_t d = 1; d < domainPopulation.size(); ++d)
        widgets.insert({p, QStringLiteral("dom%1_pop").arg(d + 1)}, {domainPopulation[d], domainPopulationFit[d]});
    for (std::size_t t = 1; t < twinPopulation.size(); ++t)
        widgets.insert({p, QStringLiteral("twin%1_pop").arg(t + 1)}, {twinPopulation[t], twinPopulationFit[t]});
    // Each fraction is filed under its own phase and not the shown one, so its lock is visible
    // whichever phase is on show: i = 1 is ph2vol. The first fraction is left out, as it follows
    // from the others.
    for (std::size_t i = 1; i < phaseVolume.size(); ++i)
        widgets.insert({int(i), QStringLiteral("ph%1vol").arg(i + 1)}, {phaseVolume[i], phaseVolumeFit[i]});

    // Locks are not remembered: everything in the map is opened and the locks are derived anew,
    // which is how a removed constraint releases its box. The first populations and the first
    // fraction are not in the map, so they are not opened here.
    for (const Pair& w : widgets) {
        w.first->setEnabled(true);
        w.second->setEnabled(true);
    }
    atomRows.setAllEnabled();
    spinRows.setAllEnabled();
    auto lock = [&](int phase, const QString& name) {
        if (const Pair cell = cellOf(phase, name); cell.rows) {
            cell.rows->lock(cell.row, cell.column); // a write, no edit
            return;
        }
        const auto it = widgets.constFind({phase, name});
        // A name without a widget is passed over, for example a parameter of a phase that is not
        // shown. Its lock appears when setValues shows that phase and calls refreshLocks.
        if (it == widgets.constEnd()) return;
        it->first->setEnabled(false);
        const QSignalBlocker quiet(it->second); // a lock is no edit
        it->second->setChecked(false);
        it->second->setEnabled(false);
    };
    for (Eigen::Index r = 0; r < matrix.rows.rows(); ++r) {
        // Column 0 holds the number of the entry in the vector. Rows with a nonzero number in
        // column 1 lock nothing.
        const int entry = int(matrix.rows(r, 0));
        if (int(matrix.rows(r, 1)) != 0 || entry < 0 || entry >= int(v.entries.size())) continue;
        lock(v.entries[std::size_t(entry)].phase, v.entries[std::size_t(entry)].name);
    }
    // Copies the refinement reads from another element (extinction and field of later phases and sites).
    const fitparams::LayoutOptions o = layoutOptions();
    for (const auto& d : polmat_detail::dependentPositions(session->phases(), o.nuclear, o.dataSets, true)) {
        // The first number of the pair is the position to be locked and the second the one it
        // depends on; a negative one on either side is skipped.
        if (d.second < 0 || d.first < 0 || d.first >= int(v.names.size())) continue;
        const QString& name = v.names[d.first];
        // Scales and half-wavelength ratios are exempt in this step; only the matrix rows above
        // can lock them.
        if (name.startsWith(QLatin1String("scale")) || name.contains(QLatin1String("/2ratio"))) continue;
        lock(v.phaseOf[std::size_t(d.first)], name);
    }
    // Basis vectors: an atom has as many coefficients as basis vectors in use (last, so it wins).
    for (std::size_t m = 0; ph.useBasisVectors && int(m) < spinRows.count() && m < ph.magneticSites.size(); ++m) {
        // Atoms with a linked moment, or with all their magnetic parameters linked, are skipped
        // here. The keys end in the index m counted from 0, unlike the labels on show.
        if (ph.constraintLinks.contains(QStringLiteral("moment%1").arg(m)) ||
            ph.constraintLinks.contains(QStringLiteral("all magnetic parameters%1").arg(m)))
            continue;
        int n = 0;
        if (ph.useIrrepsBasisVectors) {
            const auto& flags = ph.irreps.basisVectorFlags;
            // Counts the flagged basis vectors of atom m over the irreps that are switched on: two
            // irreps with one and two flagged vectors give n = 3. An irrep without an entry for
            // this atom adds nothing.
            for (auto it = ph.irreps.selectedIrreps.constBegin(); it != ph.irreps.selectedIrreps.constEnd(); ++it) {
                const int j = it.key();
                if (!it.value() || j < 0 || std::size_t(j) >= flags.size() || m >= flags[std::size_t(j)].size() ||
                    flags[std::size_t(j)][m].empty())
                    continue;
                for (bool f : flags[std::size_t(j)][m].front())
                    n += f ? 1 : 0;
            }
        } else {
            // Each matrix row is one basis vector. An atom beyond the end of the list has none,
            // and all six of its coefficients are locked.
            const auto& bv = ph.useMSG || ph.useMSSG ? ph.msgBasisVectors : ph.basisVectors;
            n = m < bv.size() ? int(bv[m].rows()) : 0;
        }
        // With n = 2 the columns C3 to C6 are locked, while C1 and C2 keep the state the earlier
        // steps gave them.
        for (int c = n; c < 6; ++c)
            spinRows.lock(int(m), c + 1);
    }
    // What only single-crystal data determine, and the extinction model without a crystal shape.
    applyWeightRule();
}

// ---- the item tables

void Fit_window::buildItemTables()
{
    atomRows.attach(ui->atomFitTable, paramtable::AtomColumnCount,
                    [this](int row, int column, bool flag) { itemTableEdited(row, column, flag); });
    spinRows.attach(ui->spinFitTable, paramtable::SpinColumnCount,
                    [this](int row, int column, bool flag) { itemTableEdited(row, column, flag); });
    for (ParameterRows* rows : {&atomRows, &spinRows}) {
        // The lambda copies the pointer to a member of the window, so it stays valid after the
        // loop has ended.
        connect(rows->table, &QWidget::customContextMenuRequested, this,
                [this, rows](const QPoint& pos) { itemTableMenu(*rows, pos); });
        columnfitter::fit(*rows->table);
    }
}

void Fit_window::itemTableEdited(int, int, bool flag)
{
    // Row and column are not needed, since getValues reads the whole table. The null sender means
    // that no box is exempt when the numbers are refilled. Until itemTablesWired is set, cell
    // changes are ignored.
    if (itemTablesWired) crystalModelEdit(nullptr, flag);
}

// The menus of an item table: a label's mode constraints, a B cell's displacement switch.
void Fit_window::itemTableMenu(ParameterRows& rows, const QPoint& pos)
{
    // Position and global point both refer to the viewport, which excludes the headers. A click
    // below the last row gives an invalid index and opens no menu.
    const QModelIndex index = rows.table->indexAt(pos);
    if (!index.isValid()) return;
    const QPoint at = rows.table->viewport()->mapToGlobal(pos);
    if (index.column() == 0)
        modelItemMenu(int(&rows == &atomRows ? modeconstraints::Kind::Atom : modeconstraints::Kind::Spin), index.row(),
                      rows.table, at);
    else if (&rows == &atomRows && index.column() == paramtable::AtomB)
        setAnisoMenu(index.row(), at);
}

// The central slot of the crystal-model family.
void Fit_window::parameters_changed()
{
    // sender() has a meaning only while a signal is being handled, so it is fetched here and
    // passed down. A check box means that a refine flag changed and no number did.
    QObject* from = sender();
    crystalModelEdit(from, qobject_cast<QCheckBox*>(from) != nullptr);
}

// The widgets are stored first on every path. A flag edit ends there, as no number has changed. On
// the constraints tab the rows are stored and checked and the locks renewed, but the constraints
// are not applied to the numbers. Any other edit goes through the model check and the full
// constraint cycle. Each path emits crystalModelEdited once, after its own work.
void Fit_window::crystalModelEdit(QObject* from, bool flag)
{
    setupChanged = true;
    getValues(currentPhase);
    if (flag) {
        emit crystalModelEdited();
        return;
    }
    if (ui->tabWidget->tabText(ui->tabWidget->currentIndex()) == QLatin1String("Constraints")) {
        saveconstraints();
        // If the edited combo stands on its last entry, the edit ends here: the rows are stored,
        // but they are neither checked nor turned into locks.
        for (CustomComboBox* c : constraintP1)
            if (c == from && c->currentIndex() == c->count() - 1) {
                emit crystalModelEdited();
                return;
            }
        QString message;
        if (!checkconstraints(&message)) QMessageBox::warning(this, tr("Constraints"), message);
        // Renewing the locks changes flags and enabled states; with signals on, that could come
        // back as further edits.
        connect_signals(false);
        refreshLocks();
        connect_signals(true);
        emit crystalModelEdited();
        return;
    }
    // After a refusal the cells show the accepted positions again, and the second reading brings
    // the model in line with them before the constraints use it.
    if (!checkModel(currentPhase)) getValues(currentPhase);
    applyConstraints(from);
    emit crystalModelEdited();
}
