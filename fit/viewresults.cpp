/*
 * Shows the history entry given by latest() in up to three tables and plots their columns. The
 * constructor reads the fit mode, enables the matching tabs and fills the selectors; setData then
 * fills the tables, and format fits the window to the widest. The selector slots all end in
 * on_intData_currentIndexChanged, which repeats both steps. A header menu stores table and column
 * in its actions, and plotQuickXY reads them back. Column numbers and header texts tie the menus,
 * the plot code and the table layouts together.
 */
#include "viewresults.h"

#include "result_tables.h"
#include "ui_viewresults.h"

#include "app/maps_projections.h"
#include "app/window_life.h"
#include "widgets/theme.h"
#include "fit/datasets/rawdata.h"
#include "model/magmode.h"
#include "model/powderpattern.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QMenu>
#include <QSettings>
#include <QSignalBlocker>

#include <cmath>

namespace {

// The menus and plotQuickXY both build their texts from these letters. plotQuickXY recognises an
// action by its exact wording, so a text changed in a menu has to change there too.
const QString theta = QString(QChar(0x03B8));
const QString lambda = QString(QChar(0x03BB));
const QString gammaL = QString(QChar(0x03B3));

bool hasPolarimetry(const QString& m)
{
    return m.contains(QLatin1String("fli")) || m == QLatin1String("both");
}
bool hasIntensities(const QString& m)
{
    return m.contains(QLatin1String("int")) || m.contains(QLatin1String("Int")) || m == QLatin1String("both");
}
bool hasPowder(const QString& m)
{
    return m.contains(QLatin1String("powder")) || m.contains(QLatin1String("Powder"));
}

double cellNumber(const QTableWidget* t, int r, int c)
{
    const QTableWidgetItem* item = t->item(r, c);
    return item ? item->text().toDouble() : 0.0; // no item or no number: 0
}

QString headerText(const QTableWidget* t, int c)
{
    const QTableWidgetItem* h = t->horizontalHeaderItem(c);
    return h ? h->text() : QString();
}

// An empty set or a null first record gets an empty name instead of being skipped, so item i
// remains set i. Signals are blocked because a change of index would otherwise refill and measure
// the tables while the box is half filled.
template <class Sets> void fillSelector(QComboBox* box, const Sets& sets)
{
    const QSignalBlocker block(box);
    box->clear();
    for (const auto& set : sets)
        box->addItem(resulttables::dataSetName(set.isEmpty() || !set.front() ? QString() : set.front()->path));
    box->setCurrentIndex(box->count() > 0 ? 0 : -1);
}

} // namespace

ViewResults::ViewResults(QWidget* parent, std::shared_ptr<const ViewerResults> r, const std::vector<MagMode*>& phases,
                         int currentPhase, const App_settings& preferences)
    : QDialog(parent), ui(new Ui::ViewResults), results(std::move(r)), prefs(preferences)
{
    ui->setupUi(this);
    // latest() is read only after the history is known to hold an entry. Without one the mode is
    // empty and all three tabs end up disabled.
    fitMode = results && !results->history.empty() ? latest().mode : QString();
    const bool some = results && !results->history.empty();

    if (some && (hasPolarimetry(fitMode) || fitMode == QLatin1String("FRs"))) {
        if (fitMode == QLatin1String("FRs")) {
            ui->tabWidget->setTabText(0, tr("Flipping ratios"));
            if (currentPhase >= 0 && std::size_t(currentPhase) < phases.size() && phases[std::size_t(currentPhase)])
                centrosymmetric = resulttables::centrosymmetric(*phases[std::size_t(currentPhase)]);
        }
        fillSelector(ui->fliData, latest().polDataSets);
        ui->table->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(ui->table->horizontalHeader(), &QWidget::customContextMenuRequested, this,
                &ViewResults::on_SNPcustomHHeaderContextMenuRequested);
    } else {
        ui->tabWidget->setTabEnabled(0, false);
        ui->tabWidget->setCurrentIndex(1);
    }
    if (some && hasIntensities(fitMode)) {
        if (!phases.empty() && phases.front()) hasLambdaHalf = resulttables::hasLambdaHalf(*phases.front());
        fillSelector(ui->intData, latest().intDataSets);
        ui->tableINT->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(ui->tableINT->horizontalHeader(), &QWidget::customContextMenuRequested, this,
                &ViewResults::on_INTcustomHHeaderContextMenuRequested);
    } else {
        ui->tabWidget->setTabEnabled(1, false);
        // For a pure powder run tab 0 is already disabled and tab 1 current, so the selection
        // moves on to tab 2.
        if (!ui->tabWidget->isTabEnabled(0)) ui->tabWidget->setCurrentIndex(2);
    }
    if (some && hasPowder(fitMode)) {
        const QSignalBlocker block(ui->powderData);
        for (PowderPattern* p : results->fittedPatterns) {
            // Null patterns get no item; shownPattern leaves out the same ones, which keeps item
            // numbers and patterns in step.
            if (!p) continue;
            // Runs before anything in this window reads joinedReflections, which the colouring and
            // the plots index by phase.
            p->joinReflections();
            ui->powderData->addItem(resulttables::dataSetName(p->file));
        }
        ui->powderData->setCurrentIndex(ui->powderData->count() > 0 ? 0 : -1);
        // Needs the pattern index set just above, because the phase items come from shownPattern.
        fillPowderPhases();
        ui->tablePOW->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(ui->tablePOW->horizontalHeader(), &QWidget::customContextMenuRequested, this,
                &ViewResults::on_POWcustomHHeaderContextMenuRequested);
    } else {
        ui->tabWidget->setTabEnabled(2, false);
    }
}

ViewResults::~ViewResults()
{
    delete ui;
}

// The phase items of the pattern shown: bounded by that pattern's own phases.
void ViewResults::fillPowderPhases()
{
    const QSignalBlocker block(ui->powderPhase);
    ui->powderPhase->clear();
    if (const PowderPattern* p = shownPattern())
        for (std::size_t i = 0; i < p->phases.size(); ++i)
            ui->powderPhase->addItem(tr("phase %1").arg(i + 1));
    ui->powderPhase->setCurrentIndex(ui->powderPhase->count() > 0 ? 0 : -1);
}

// Rebuilds the list without nulls: for patterns A, null, B item 1 is B, where the plain index
// would hit the null. The result is null when no pattern is selected.
const PowderPattern* ViewResults::shownPattern() const
{
    std::vector<const PowderPattern*> shown;
    for (const PowderPattern* p : results->fittedPatterns)
        if (p) shown.push_back(p);
    const int i = ui->powderData->currentIndex();
    return i >= 0 && std::size_t(i) < shown.size() ? shown[std::size_t(i)] : nullptr;
}

int ViewResults::shownPowderPhase() const
{
    return ui->powderPhase->currentIndex();
}

// The numbers are also those of the tabs: 0 polarimetry or flipping ratios, 1 intensities,
// anything else powder.
QTableWidget* ViewResults::tableOf(int id) const
{
    return id == 0 ? ui->table : (id == 1 ? ui->tableINT : ui->tablePOW);
}

void ViewResults::enter_cell(int table, const QString& text, int row, int column)
{
    tableOf(table)->setItem(row, column, new QTableWidgetItem(text));
}

void ViewResults::fill(int id, const resulttables::Table& rows)
{
    QTableWidget* t = tableOf(id);
    t->clear();
    t->setRowCount(int(rows.rows.size()));
    t->setColumnCount(rows.headers.size());
    t->setHorizontalHeaderLabels(rows.headers);
    // Cells past the end of a short row get no item, which is why later readers of the tables test
    // for null. The tooltip has to follow enter_cell, which creates the item.
    for (std::size_t r = 0; r < rows.rows.size(); ++r)
        for (std::size_t c = 0; c < rows.rows[r].size() && int(c) < t->columnCount(); ++c) {
            enter_cell(id, rows.rows[r][c].text, int(r), int(c));
            if (!rows.rows[r][c].toolTip.isEmpty()) t->item(int(r), int(c))->setToolTip(rows.rows[r][c].toolTip);
        }
}

void ViewResults::setData()
{
    if (!results || results->history.empty()) return;
    const ParameterState& E = latest();
    // max turns an index of -1 into set 0, so an empty selector is tested by its count below and
    // passed on as -1, which gives headers without rows.
    const int fli = std::max(0, ui->fliData->currentIndex());
    if (hasPolarimetry(fitMode)) fill(0, resulttables::polarimetryTable(E, ui->fliData->count() ? fli : -1));
    if (fitMode.contains(QLatin1String("FR")))
        fill(0, resulttables::flippingRatioTable(E, ui->fliData->count() ? fli : -1, centrosymmetric));
    if (hasIntensities(fitMode))
        fill(1, resulttables::intensityTable(E, ui->intData->currentIndex(), hasLambdaHalf));
    if (hasPowder(fitMode)) {
        const PowderPattern* p = shownPattern();
        if (p)
            fill(2, resulttables::powderTable(*p, shownPowderPhase()));
        else
            ui->tablePOW->clear();
        // fill has made new items without a background, so the colours are applied again after it.
        QSettings s;
        setStylesheet(s.value(QStringLiteral("Quorvex/view/themeColor"), QStringLiteral("Blue")).toString(),
                      s.value(QStringLiteral("Quorvex/view/darkMode"), false).toBool());
    }
}

// The winner is the table with the longest header; on a tie the later one wins, so lengths 500,
// 700 and 700 pick table 2. It sets the window width, and the other two stretch their last column
// over the spare room.
void ViewResults::format()
{
    QTableWidget* tables[3] = {ui->table, ui->tableINT, ui->tablePOW};
    int winner = 0;
    for (int i = 0; i < 3; ++i) {
        tables[i]->resizeColumnsToContents();
        if (tables[i]->horizontalHeader()->length() >= tables[winner]->horizontalHeader()->length()) winner = i;
    }
    for (int i = 0; i < 3; ++i)
        tables[i]->horizontalHeader()->setStretchLastSection(i != winner);
    const QTableWidget* w = tables[winner];
    resize(w->horizontalHeader()->length() + w->verticalHeader()->width() + 2 * w->frameWidth() + 82, height());
}

// Colours the powder table only. Table row r is taken to be entry r of the joined list of the
// phase shown, so both must keep the same order; the loop stops at the shorter one.
void ViewResults::setStylesheet(const QString& themeColor, bool dark)
{
    if (!hasPowder(fitMode)) return;
    QColor accent = theme::accent(prefs, themeColor, dark).colour;
    accent.setAlpha(dark ? 100 : 50);
    const QColor plain = dark ? QColor(49, 51, 55) : QColor(255, 255, 255);
    const PowderPattern* p = shownPattern();
    const int phase = shownPowderPhase();
    if (!p || phase < 0 || std::size_t(phase) >= p->joinedReflections.size()) return;
    const auto& list = p->joinedReflections[std::size_t(phase)];
    QTableWidget* t = ui->tablePOW;
    for (int r = 0; r < t->rowCount() && std::size_t(r) < list.size(); ++r) {
        const QColor c = resulttables::isSatellite(list[std::size_t(r)]) ? accent : plain;
        for (int k = 0; k < t->columnCount(); ++k)
            if (QTableWidgetItem* item = t->item(r, k)) item->setBackground(c);
    }
}

// The common end of all four selector slots: the index is ignored because setData reads the
// selectors itself. `hold` has to exist before processEvents, which can run a close request;
// stopAsked then decides whether format may still run.
void ViewResults::on_intData_currentIndexChanged(int)
{
    setData();
    // The tables lay out their new rows before they are measured; a close or deletion of this window (or of
    // the fit window it reads) in that pass waits for it, and the window is not measured for nobody.
    const windowlife::Calculation hold(*this);
    QCoreApplication::processEvents();
    if (hold.stopAsked()) return;
    format();
}

void ViewResults::on_powderData_currentIndexChanged(int index)
{
    // The phase list is rebuilt first because the new pattern may have fewer phases. It goes back
    // to the first phase before the tables are filled.
    fillPowderPhases();
    on_intData_currentIndexChanged(index);
}

void ViewResults::on_powderPhase_currentIndexChanged(int index)
{
    on_intData_currentIndexChanged(index);
}

void ViewResults::on_fliData_currentIndexChanged(int index)
{
    on_intData_currentIndexChanged(index);
}

// The menu is shown without waiting for a choice, so each action carries its table and column.
// Right of the last column c is -1, and the three callers then offer no action.
void ViewResults::popUp(int id, const QPoint& pos, const QStringList& actions)
{
    QHeaderView* header = tableOf(id)->horizontalHeader();
    const int c = header->logicalIndexAt(pos);
    auto* menu = new QMenu(header);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const QString& text : actions) {
        QAction* a = menu->addAction(text);
        a->setData(QVariantList{id, c}); // the table and the column the plot is of
        connect(a, &QAction::triggered, this, &ViewResults::plotQuickXY);
    }
    menu->popup(header->mapToGlobal(pos));
}

void ViewResults::on_POWcustomHHeaderContextMenuRequested(const QPoint& pos)
{
    const int c = ui->tablePOW->horizontalHeader()->logicalIndexAt(pos);
    QStringList a;
    // Of columns 0 to 12 this leaves 5, 7, 8, 9, 11 and 12, the ones the switch in plotQuickXY
    // handles. Column 9, the observed intensity, can also be drawn against the calculated one.
    if (!(c <= 4 || c == 6 || c == 10)) {
        a << tr("Plot vs. %1").arg(headerText(ui->tablePOW, 4));
        if (c > 6) a << tr("Plot vs. d");
        if (c == 9) a << tr("Plot vs. Ical");
    }
    popUp(2, pos, a);
}

void ViewResults::on_INTcustomHHeaderContextMenuRequested(const QPoint& pos)
{
    const int c = ui->tableINT->horizontalHeader()->logicalIndexAt(pos);
    QStringList a;
    if (!(c <= 5 || c == 8)) {
        a << "Plot vs. 2" + theta << "Plot vs. sin" + theta + " / " + lambda << tr("Plot vs. d");
        if (c == 7) a << tr("Plot vs. Ical");
    }
    popUp(1, pos, a);
}

void ViewResults::on_SNPcustomHHeaderContextMenuRequested(const QPoint& pos)
{
    const QTableWidget* t = ui->table;
    const int c = t->horizontalHeader()->logicalIndexAt(pos);
    QStringList a;
    const QString label = headerText(t, c);
    const QString base[3] = {"Plot vs. 2" + theta, "Plot vs. sin" + theta + " / " + lambda, tr("Plot vs. d")};
    // "Rcal" in column 5 marks the flipping-ratio layout; plotQuickXY makes the same test.
    if (headerText(t, 5) == QLatin1String("Rcal")) {
        if (!(c <= 4 || c == 8 || label.contains(QLatin1Char('d')))) {
            a << base[0] << base[1] << base[2];
            if (c == 6)
                a << tr("Plot vs. Rcal");
            else if (label == QLatin1String("Fmobs"))
                a << tr("Plot vs. Fmcal");
            else if (label == gammaL + "obs")
                a << "Plot vs. " + gammaL + "cal";
        }
    } else if (!(c <= 6 || c == 9 || c == 10)) {
        a << base[0] << base[1] << base[2];
        if (c == 8) a << tr("Plot vs. cal");
    }
    popUp(0, pos, a);
}

// Works as the slot of a menu action: on a direct call sender() is null and nothing happens. The
// selected data set or pattern is read now, not when the menu opened. x, y and u grow together,
// one point for each row that is not skipped.
void ViewResults::plotQuickXY()
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action || !results || results->history.empty()) return;
    const QVariantList where = action->data().toList();
    if (where.size() != 2) return;
    const int id = where[0].toInt(), c = where[1].toInt();
    const QTableWidget* T = tableOf(id);
    const ParameterState& E = latest();
    const QString text = action->text();
    const QString yLabel = headerText(T, c);
    QString xLabel;
    QVector<double> x, y, u;
    bool lines = false;
    // These texts draw an observed quantity against its calculated counterpart.
    const bool sameRange = text == QLatin1String("Plot vs. Rcal") || text == QLatin1String("Plot vs. Fmcal") ||
                           text == "Plot vs. " + gammaL + "cal" || text == QLatin1String("Plot vs. cal") ||
                           text == QLatin1String("Plot vs. Ical");
    bool autoMin = false, autoMax = true;
    double fixedMin = 0, fixedMax = 0;

    if (id == 2) {
        const PowderPattern* p = shownPattern();
        const int phase = shownPowderPhase();
        if (!p || phase < 0 || std::size_t(phase) >= p->joinedReflections.size()) return;
        // Column 5 alone leaves the lower limit automatic; the other powder columns pass a fixed
        // minimum of 0.
        autoMin = c == 5;
        for (const PowderPattern::Reflection& r : p->joinedReflections[std::size_t(phase)]) {
            // Column 11 takes the reflections that are not satellites, column 12 the satellites.
            // Skipping them before anything is appended keeps the three lists equally long.
            if (c == 11 && resulttables::isSatellite(r)) continue;
            if (c == 12 && !resulttables::isSatellite(r)) continue;
            double xv = 0;
            if (text == QLatin1String("Plot vs. d")) {
                xLabel = headerText(T, 6);
                xv = r.d;
            } else if (text == QLatin1String("Plot vs. Ical")) {
                xLabel = headerText(T, 8);
                xv = resulttables::powderIcal(r);
            } else {
                xLabel = headerText(T, 4);
                xv = r.position;
            }
            double yv = 0, uv = 0;
            switch (c) {
            case 5: yv = r.shift; lines = true; break;
            case 7: yv = r.fwhm; lines = true; break;
            case 8: yv = resulttables::powderIcal(r); break;
            case 9: yv = r.Iobs; uv = r.sigmaIobs; break;
            case 11: yv = r.F2nuclear; break;
            case 12: yv = r.F2magnetic; break;
            default: continue;
            }
            x << xv;
            y << yv;
            u << uv;
        }
    } else {
        const bool intensities = id == 1;
        const int s = intensities ? ui->intData->currentIndex() : std::max(0, ui->fliData->currentIndex());
        // The observations of all sets lie in one list. With polarisation sets of 10 and 20
        // records, intensity set 0 starts at 30, and its row 3 is observation 33.
        const int offset = resulttables::setOffset(E, intensities, s);
        const bool fr = !intensities && headerText(T, 5) == QLatin1String("Rcal");
        // Reads the stored numbers instead of the cell texts; a set or row outside the lists gives
        // 0.
        auto listValue = [&](const ParameterState::SetLists& l, int r) {
            return s >= 0 && s < l.size() && r < l[s].size() ? l[s][r] : 0.0;
        };
        if (fr) {
            autoMin = true;
        } else if (!intensities) {
            // Polarisation components lie between -1 and 1, so the range is fixed with 0.1 to
            // spare on each side.
            autoMax = false;
            fixedMin = -1.1;
            fixedMax = 1.1;
        }
        for (int r = 0; r < T->rowCount(); ++r) {
            const int index = offset + r;
            if (index < 0 || std::size_t(index) >= E.observations.size()) break;
            const hkl& H = E.observations[std::size_t(index)];
            const double th = H.thetas.size() > 0 ? H.thetas(0) : 0.0, d = H.dValues.size() > 0 ? H.dValues(0) : 0.0;
            double xv = 0;
            if (text == "Plot vs. 2" + theta) {
                xLabel = "2" + theta;
                xv = 2 * th;
            } else if (text == "Plot vs. sin" + theta + " / " + lambda) {
                xLabel = "sin" + theta + " / " + lambda;
                // theta is in degrees, and the wavelength is that of this reflection: 30 degrees
                // and wavelength 2 give 0.5 / 2 = 0.25. A wavelength of 0 gives 0.
                xv = H.wavelength != 0 ? std::sin(M_PI * th / 180.0) / H.wavelength : 0.0;
            } else if (text == QLatin1String("Plot vs. d")) {
                xLabel = headerText(T, intensities ? 5 : 4);
                xv = d;
            } else if (text == QLatin1String("Plot vs. Rcal")) {
                xLabel = headerText(T, 5);
                xv = listValue(E.calculatedValues, r);
            } else if (text == QLatin1String("Plot vs. Ical")) {
                xLabel = headerText(T, 6);
                xv = listValue(E.calculatedValues, r);
            } else if (text == QLatin1String("Plot vs. cal")) {
                xLabel = headerText(T, 7);
                xv = cellNumber(T, r, 7);
            } else {
                // Left are the Fmcal and gamma cal plots, whose calculated column stands directly
                // before the observed one that was clicked.
                xLabel = headerText(T, c - 1);
                xv = cellNumber(T, r, c - 1);
            }
            double yv = 0, uv = 0;
            if (intensities) {
                if (c == 6) yv = listValue(E.calculatedValues, r);
                else if (c == 7) { yv = listValue(E.observedValues, r); uv = listValue(E.observedErrors, r); }
                else yv = cellNumber(T, r, c);
            } else if (fr) {
                // The observed ratio takes its error from the stored list; the other observed
                // columns read it from the cell to their right.
                if (c == 5) yv = listValue(E.calculatedValues, r);
                else if (c == 6) { yv = listValue(E.observedValues, r); uv = listValue(E.observedErrors, r); }
                else if (yLabel.contains(QLatin1String("obs"))) { yv = cellNumber(T, r, c); uv = cellNumber(T, r, c + 1); }
                else yv = cellNumber(T, r, c);
            } else {
                if (c == 7) yv = cellNumber(T, r, 7);
                else if (c == 8) { yv = cellNumber(T, r, 8); uv = cellNumber(T, r, 9); }
                else continue;
            }
            x << xv;
            y << yv;
            u << uv;
        }
    }
    // The plot is a child of this window: it is deleted when it is closed, or with this window at
    // the latest. x, y and u are passed as a single series.
    auto* plot = new Maps_projections(this, {x}, {y}, {u}, true, lines, tr("Fit results"), xLabel, yLabel, false, {},
                                      autoMin, autoMax, fixedMin, fixedMax, sameRange);
    plot->setAttribute(Qt::WA_DeleteOnClose);
    plot->show();
    plot->raise();
    plot->activateWindow();
    plot->setFontLabels(prefs.axisLabelFontSize, prefs.tickLabelFontSize, prefs.toolTipFontSize);
}

void ViewResults::closeEvent(QCloseEvent* event)
{
    emit closed();
    event->accept();
}
