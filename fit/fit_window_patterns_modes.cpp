// The powder panel's editing modes and their tables: background points and models (Bgr), excluded
// regions (Excl) and satellite marks (Sat).
#include "fit_window.h"
#include "tools/powder/satellites_window.h"

#include "pattern_panel_calc.h"
#include "ui_fit_window.h"

#include "model/setting_ranges.h"
#include "widgets/customplotzoom.h"
#include "widgets/customwidgets.h"
#include "widgets/messages.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <algorithm>
#include <cmath>
#include <qcustomplot.h>

namespace {

// Edits a powder pattern by table and on the plot: background points or model coefficients,
// excluded regions and satellite positions. Table boxes work in the native unit; positions from
// the plot come in the displayed unit and are converted before they are stored. The box vectors
// run parallel to the table rows, so a slot finds its entry from the place of sender() in them,
// and they must be rebuilt with the table. The three select buttons share one plot and exclude
// each other: turning one on first leaves the other through that mode's own slot.
const QChar kTheta(0x03b8);

// Makes a plain number field for the tables; the step of 0 keeps arrow keys and wheel from
// changing a value. It holds two decimals, so a box can show less than the pattern stores. The box
// has no parent until setCellWidget hands it to the table.
CustomDoubleSpinBox* tableBox(double lo, double hi)
{
    auto* b = new CustomDoubleSpinBox;
    b->setRange(lo, hi);
    b->setDecimals(2);
    b->setSingleStep(0);
    b->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    b->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return b;
}

// Shows a value without running the box's valueChanged slot. The slots here write to the pattern
// and may sort or redraw, so a value that comes from the pattern goes in this way. The box still
// rounds and clamps what it gets.
void setBlocked(QDoubleSpinBox* b, double v)
{
    const QSignalBlocker block(b);
    b->setValue(v);
}

// Whether the displayed unit runs against the native one (d of 2θ data, Q of time-of-flight data).
bool reversed(const PowderPattern& p)
{
    // xAxis is 0 for the native unit, 1 for Q and 2 for d. Where this is true, the lower displayed
    // end of a range is its upper native end.
    return (p.constantWavelength && p.xAxis == 2) || (!p.constantWavelength && p.xAxis == 1);
}

} // namespace

// ---- background

void Fit_window::createBgrTable()
{
    PowderPattern* p = shownPattern();
    QTableWidget* t = ui->bgrTable;
    // The pattern signals stay off while the rows are dropped and refilled; both ways out turn
    // them on again. Setting the row count to 0 deletes the cell widgets, so the pointer vectors
    // are emptied along with it.
    connect_patternSignals(false);
    t->setRowCount(0);
    bgrX.clear();
    bgrY.clear();
    bgrYFit.clear();
    bgrLabels.clear();
    if (!p) {
        connect_patternSignals(true);
        return;
    }
    const int type = p->backgroundType;
    int rows = 0;
    if (type == 0) {
        rows = p->backgroundX.size();
        t->setHorizontalHeaderLabels({p->constantWavelength ? QStringLiteral("2") + kTheta : QStringLiteral("TOF"),
                                      QStringLiteral("counts")});
    } else {
        // Type 1 is the origin and 6 coefficients, 7 rows; type 2 the origin and 12, 13 rows; type
        // 3 the origin, 6 coefficients and 6 pairs of further terms, 1 + 6 + 12 = 19 rows.
        rows = type == 1 ? 7 : type == 2 ? 13 : 19;
        t->setHorizontalHeaderLabels({QStringLiteral("coeffiecient"), QStringLiteral("value")});
        // The start fit comes before the rows are filled, because the loop below reads its values
        // from the pattern. A failure that gives no reason passes without a message.
        if (type == 1) {
            QString why;
            if (!patternpanel::polynomialStartFit(*p, &why) && !why.isEmpty()) messages::warn(this, why);
        }
    }
    t->setRowCount(rows);
    // Positions are typed in the native unit whatever the plot shows, hence limits for an angle or
    // for a time of flight.
    const double lo = p->constantWavelength ? -180 : 0, hi = p->constantWavelength ? 360 : 999999;
    for (int r = 0; r < rows; ++r) {
        t->setVerticalHeaderItem(r, new QTableWidgetItem(QString::number(r + 1)));
        if (type == 0) {
            auto* pos = tableBox(lo, hi);
            setBlocked(pos, p->backgroundX[r]);
            connect(pos, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &Fit_window::onbgr2th_valueChanged);
            t->setCellWidget(r, 0, pos);
            bgrX.push_back(pos);
        } else {
            QString text;
            // Row 1 is labelled C0 and row 9 C8, while row 10 takes 8 - 10 and becomes C-2. In
            // type 3 the rows from 7 on alternate: 7 is C'1, 8 is r1, 9 is C'2, and so on to row
            // 18, which is r6.
            if (r == 0)
                text = QStringLiteral("origin");
            else if (r <= (type == 2 ? 12 : 6))
                text = QStringLiteral("C<sub>%1</sub>").arg(r - 1 <= 8 ? r - 1 : 8 - r);
            else
                text = (r % 2 ? QStringLiteral("C'<sub>%1</sub>") : QStringLiteral("r<sub>%1</sub>")).arg((r - 7) / 2 + 1);
            auto* label = new QLabel(text);
            label->setAlignment(Qt::AlignCenter);
            t->setCellWidget(r, 0, label);
            bgrLabels.push_back(label);
        }
        auto* cell = new QWidget;
        auto* lay = new QHBoxLayout(cell);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setAlignment(Qt::AlignCenter);
        auto* value = tableBox(settingranges::patternBackground.lo, settingranges::patternBackground.hi);
        value->setMaximumWidth(80);
        auto* flag = new QCheckBox;
        lay->addWidget(value);
        lay->addWidget(flag);
        // Connected before the value is known; setBlocked further down keeps the slot quiet while
        // the row is being filled.
        connect(value, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &Fit_window::onbgrCounts_valueChanged);
        t->setCellWidget(r, 1, cell);
        // These two vectors get an entry per row for every type, unlike bgrX, which is filled for
        // points only, and bgrLabels, for models only.
        bgrY.push_back(value);
        bgrYFit.push_back(flag);
        double v = 0.0;
        bool checked = false;
        if (type == 0) {
            v = p->backgroundCounts.value(r);
            checked = p->backgroundFlags.value(r) != 0;
        } else if (r == 0) {
            v = p->origin;
        } else if (r <= (type == 2 ? 12 : 6)) {
            // A coefficient the pattern does not hold yet shows as 0 and unchecked, so arrays that
            // are short for the chosen model are never read past their end.
            v = r - 1 < p->polyCoefficients.size() ? p->polyCoefficients(r - 1) : 0.0;
            checked = r - 1 < p->polyCoefficientFlags.size() && p->polyCoefficientFlags(r - 1) != 0;
        } else if (r % 2) {
            const int k = (r - 7) / 2;
            v = k < p->debyeCoefficients.size() ? p->debyeCoefficients(k) : 0.0;
            checked = k < p->debyeCoefficientFlags.size() && p->debyeCoefficientFlags(k) != 0;
        } else {
            // Both members of a pair share an index: rows 7 and 8 give k = 0, rows 17 and 18 give
            // k = 5. A missing radius shows as 1, not 0.
            const int k = (r - 8) / 2;
            v = k < p->debyeRadii.size() ? p->debyeRadii(k) : 1.0;
            checked = k < p->debyeRadiusFlags.size() && p->debyeRadiusFlags(k) != 0;
        }
        setBlocked(value, v);
        flag->setChecked(checked);
    }
    t->resizeColumnsToContents();
    t->horizontalHeader()->setStretchLastSection(true);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    t->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    connect_patternSignals(true);
    checkBgrPoints();
    setupChanged = true;
}

// Disables fit flags that cannot be used: row 0 of a model, which is the origin, and points inside
// an excluded region. The test is strict at both ends, so with a region from 20 to 30 a point at
// 20 stays enabled and one at 25 does not. Only the boxes change, with their signals blocked;
// backgroundFlags is not written here.
void Fit_window::checkBgrPoints()
{
    PowderPattern* p = shownPattern();
    if (!p) return;
    if (p->backgroundType != 0) {
        if (!bgrYFit.empty()) {
            const QSignalBlocker b(bgrYFit[0]);
            bgrYFit[0]->setChecked(false);
            bgrYFit[0]->setEnabled(false);
        }
        return;
    }
    for (std::size_t i = 0; i < bgrYFit.size() && int(i) < p->backgroundX.size(); ++i) {
        const double x = p->backgroundX[int(i)];
        bool inside = false;
        for (const auto& r : p->excludedRegions)
            inside = inside || (r.lower < x && x < r.upper);
        const QSignalBlocker b(bgrYFit[i]);
        // Unchecking is one-way: a point that later leaves the region is enabled again but stays
        // unchecked.
        if (inside) bgrYFit[i]->setChecked(false);
        bgrYFit[i]->setEnabled(!inside);
    }
}

// The type is the action's position in its menu, so the four models must be the only entries there
// and stand in type order. Choosing the current type does nothing. The new type is stored before
// createBgrTable runs, because the table takes its row layout from it.
void Fit_window::setBackgroundType()
{
    auto* action = qobject_cast<QAction*>(sender());
    auto* menu = action ? qobject_cast<QMenu*>(action->parent()) : nullptr;
    PowderPattern* p = shownPattern();
    if (!menu || !p) return;
    const int type = int(menu->actions().indexOf(action));
    if (type < 0 || type > 3 || type == p->backgroundType) return;
    p->backgroundType = type;
    createBgrTable();
    readPatternValues(p);
    p->calcBackground();
    p->calcPattern();
    // plot_pattern sets the axes from the ranges stored in the pattern, so the zoom has to be
    // stored before the redraw.
    keepZoom(p);
    plot_pattern(p);
    // Only type 0 has points to pick on the plot; for a model the select mode is switched off
    // while the button stays down.
    if (ui->bgrSelect->isChecked()) ui->patternPlot->setBgrSelectMode(type == 0);
    ui->patternPlot->replot();
}

// There are two ways in. With sorted false the values are native and are appended as given, with
// no recalculation, so the caller answers for their order. With sorted true x is in the displayed
// unit; it is converted, inserted, and the background and pattern are calculated and drawn again.
// A position without a finite native value is dropped.
void Fit_window::addBgrPoint(double x, double counts, int flag, bool sorted)
{
    PowderPattern* p = shownPattern();
    if (!p) return;
    if (!sorted) {
        p->backgroundX.append(x);
        p->backgroundCounts.append(counts);
        p->backgroundFlags.append(flag);
        createBgrTable();
        return;
    }
    const double native = p->convertPoint(x, QStringLiteral("fromX"));
    if (!std::isfinite(native)) return;
    patternpanel::insertBgrPoint(*p, native, counts, flag);
    p->calcBackground();
    p->calcPattern();
    keepZoom(p);
    createBgrTable();
    plot_pattern(p);
}

void Fit_window::deleteBgrPoint(int i)
{
    PowderPattern* p = shownPattern();
    if (!p || i < 0 || i >= p->backgroundX.size()) return;
    p->backgroundX.remove(i);
    // Counts and flags run parallel to the positions but may be shorter, so each is checked before
    // its entry is removed.
    if (i < p->backgroundCounts.size()) p->backgroundCounts.remove(i);
    if (i < p->backgroundFlags.size()) p->backgroundFlags.remove(i);
    // The flags of the background points start at index 5 of patternFlags: deleting point 2 erases
    // entry 7, and the later flags move down together with their points.
    if (std::size_t(5 + i) < p->patternFlags.size()) p->patternFlags.erase(p->patternFlags.begin() + 5 + i);
    createBgrTable();
    readPatternValues(p);
    if (ui->bgrSelect->isChecked()) {
        p->calcBackground();
        p->calcPattern();
        keepZoom(p);
        plot_pattern(p);
    }
    setupChanged = true;
}

// Moves one point and keeps its index, so that a drag can go on with the same i. Nothing is sorted
// or recalculated here; only the marker graph and the two boxes of the row follow.
// reorderBgrPoints does the sorting.
void Fit_window::modifyBgrPoint(int i, double x, double counts)
{
    PowderPattern* p = shownPattern();
    if (!p || i < 0 || i >= p->backgroundX.size() || i >= p->backgroundCounts.size()) return;
    const double native = p->convertPoint(x, QStringLiteral("fromX"));
    if (!std::isfinite(native)) return;
    p->backgroundX[i] = native;
    p->backgroundCounts[i] = counts;
    CustomPlotZoom* plot = ui->patternPlot;
    if (ui->bgrSelect->isChecked() && plot->graphCount() > 0) {
        QVector<double> dx, dy;
        patternpanel::displayed(*p, p->backgroundX, p->backgroundCounts, &dx, &dy);
        // plot_pattern adds the background graph last, which is why the markers are found at
        // graphCount() - 1.
        plot->graph(plot->graphCount() - 1)->setData(dx, dy, true);
        plot->replot();
    }
    // An unblocked change would run onbgr2th_valueChanged, whose sorting could give the point
    // another index in the middle of a move.
    if (std::size_t(i) < bgrX.size()) setBlocked(bgrX[std::size_t(i)], native);
    if (std::size_t(i) < bgrY.size()) setBlocked(bgrY[std::size_t(i)], counts);
}

// Puts the points in order and refreshes the boxes in place. The table slots call this while one
// of those boxes is still sending valueChanged, so rebuilding the table here would delete the
// sender. After sorting a row may hold another point, so position, counts and flag are all
// rewritten, with signals blocked.
void Fit_window::reorderBgrPoints()
{
    PowderPattern* p = shownPattern();
    if (!p) return;
    patternpanel::reorderBgrPoints(*p);
    if (ui->bgrSelect->isChecked()) {
        p->calcBackground();
        p->calcPattern();
        keepZoom(p);
        plot_pattern(p);
    }
    ui->patternPlot->replot();
    for (std::size_t r = 0; r < bgrX.size() && int(r) < p->backgroundX.size(); ++r) {
        setBlocked(bgrX[r], p->backgroundX[int(r)]);
        if (r < bgrY.size()) setBlocked(bgrY[r], p->backgroundCounts.value(int(r)));
        if (r < bgrYFit.size()) {
            const QSignalBlocker b(bgrYFit[r]);
            bgrYFit[r]->setChecked(p->backgroundFlags.value(int(r)) != 0);
        }
    }
}

void Fit_window::onbgr2th_valueChanged(double value)
{
    PowderPattern* p = shownPattern();
    const auto it = std::find(bgrX.begin(), bgrX.end(), sender());
    if (!p || it == bgrX.end()) return;
    const int i = int(it - bgrX.begin());
    if (i >= p->backgroundX.size()) return;
    p->backgroundX[i] = value;
    reorderBgrPoints();
}

void Fit_window::onbgrCounts_valueChanged(double value)
{
    PowderPattern* p = shownPattern();
    const auto it = std::find(bgrY.begin(), bgrY.end(), sender());
    if (!p || it == bgrY.end()) return;
    const int i = int(it - bgrY.begin());
    if (p->backgroundType != 0) {
        // For a model only the origin is checked here, the coefficients pass through. A refused
        // origin is replaced by the stored one before the message opens, with the signal blocked
        // so that the correction does not come back to this slot.
        if (i == 0 && !patternpanel::originUsable(value)) {
            QString why;
            patternpanel::originUsable(value, &why);
            setBlocked(bgrY[0], p->origin);
            messages::warn(this, why);
        }
        return;
    }
    if (i >= p->backgroundCounts.size()) return;
    p->backgroundCounts[i] = value;
    reorderBgrPoints();
}

// Enters or leaves the background mode. The other modes also call this directly after
// setChecked(false), because setChecked changes a button without sending clicked.
void Fit_window::on_bgrSelect_clicked(bool checked)
{
    PowderPattern* p = shownPattern();
    setupChanged = true;
    CustomPlotZoom* plot = ui->patternPlot;
    if (!p || plot->graphCount() == 0) {
        if (!p) ui->bgrSelect->setChecked(false);
        return;
    }
    QCPGraph* markers = plot->graph(plot->graphCount() - 1);
    if (checked) {
        if (ui->excludedRegionsSelect->isChecked()) {
            ui->excludedRegionsSelect->setChecked(false);
            on_excludedRegionsSelect_clicked(false);
            // Leaving the region mode has run plot_pattern, which deletes all graphs, so the
            // marker pointer must be fetched again. Leaving the satellite mode keeps the graphs,
            // so that branch can go on with the old pointer.
            markers = plot->graph(plot->graphCount() - 1);
        } else if (ui->satelliteSelect->isChecked()) {
            ui->satelliteSelect->setChecked(false);
            on_satelliteSelect_clicked(false);
        }
        QVector<double> dx, dy;
        if (p->backgroundType == 0) {
            plot->setBgrSelectMode(true);
            patternpanel::displayed(*p, p->backgroundX, p->backgroundCounts, &dx, &dy);
        } else {
            patternpanel::displayed(*p, p->backgroundCurveX, p->backgroundCurve, &dx, &dy);
        }
        markers->setData(dx, dy, true);
        plot->replot();
        return;
    }
    plot->setBgrSelectMode(false);
    // Cleared before plot_pattern, which deletes this graph and leaves the pointer dangling;
    // markers must not be used after it. A model needs only the clearing, as its curve cannot be
    // edited on the plot.
    markers->data()->clear();
    if (p->backgroundType == 0) {
        p->calcBackground();
        p->calcPattern();
        keepZoom(p);
        plot_pattern(p);
        checkBgrPoints();
    }
    plot->replot();
}

// ---- excluded regions

void Fit_window::rebuildExclTable()
{
    PowderPattern* p = shownPattern();
    QTableWidget* t = ui->exclTable;
    // The boxes go with their rows, so both vectors are emptied and refilled in row order. Index r
    // must mean the same region in exclRegMin, exclRegMax and excludedRegions, since the slots use
    // it for all three.
    t->setRowCount(0);
    exclRegMin.clear();
    exclRegMax.clear();
    if (!p) return;
    const bool cw = p->constantWavelength;
    t->setHorizontalHeaderLabels({cw ? QStringLiteral("2") + kTheta + QStringLiteral("min") : QStringLiteral("TOFmin"),
                                  cw ? QStringLiteral("2") + kTheta + QStringLiteral("max") : QStringLiteral("TOFmax")});
    const double lo = cw ? -180 : 0, hi = cw ? 360 : 999999;
    const int n = p->excludedRegions.size();
    t->setRowCount(n);
    for (int r = 0; r < n; ++r) {
        t->setVerticalHeaderItem(r, new QTableWidgetItem(QString::number(r + 1)));
        auto* a = tableBox(lo, hi);
        auto* b = tableBox(lo, hi);
        setBlocked(a, p->excludedRegions[r].lower);
        setBlocked(b, p->excludedRegions[r].upper);
        connect(a, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &Fit_window::onexclRegMin_valueChanged);
        connect(b, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &Fit_window::onexclRegMax_valueChanged);
        t->setCellWidget(r, 0, a);
        t->setCellWidget(r, 1, b);
        exclRegMin.push_back(a);
        exclRegMax.push_back(b);
    }
    // The neighbour chain, with the boxes quiet: every value already lies inside it.
    for (int r = 0; r < n; ++r) {
        const QSignalBlocker b1(exclRegMin[std::size_t(r)]), b2(exclRegMax[std::size_t(r)]);
        // With regions 10 to 20 and 30 to 40, the first upper end may run from 10 to 30 and the
        // second lower end from 20 to 40. Typed values therefore cannot make regions overlap or
        // turn round.
        exclRegMin[std::size_t(r)]->setRange(r > 0 ? exclRegMax[std::size_t(r - 1)]->value() : lo,
                                             exclRegMax[std::size_t(r)]->value());
        exclRegMax[std::size_t(r)]->setRange(exclRegMin[std::size_t(r)]->value(),
                                             r + 1 < n ? p->excludedRegions[r + 1].lower : hi);
    }
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    t->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
}

// Divides the data by the current regions. It runs on leaving the region mode, before the redraw,
// which gives each included and excluded stretch its own graph.
void Fit_window::applyRegions(PowderPattern* p)
{
    if (!p) return;
    patternpanel::applySplit(*p, patternpanel::splitRegions(*p));
}

// Replaces the region rectangles, clipped to the visible axes: with 10 to 50 in view, a region
// from 5 to 20 is drawn from 10 to 20. Their size depends on the axis ranges, so this must run
// again after those change. With the mode off it only removes the old ones.
void Fit_window::placeRegionRects()
{
    PowderPattern* p = shownPattern();
    CustomPlotZoom* plot = ui->patternPlot;
    for (QCPItemRect* r : exclRects)
        plot->removeItem(r);
    exclRects.clear();
    if (!p || !ui->excludedRegionsSelect->isChecked()) return;
    const QCPRange xr = plot->xAxis->range(), yr = plot->yAxis->range();
    for (const auto& region : p->excludedRegions) {
        const PowderPattern::Range d = p->convertRange(region, QStringLiteral("toX"));
        auto* rect = new QCPItemRect(plot);
        rect->topLeft->setCoords(std::max(d.lower, xr.lower), yr.upper);
        rect->bottomRight->setCoords(std::min(d.upper, xr.upper), yr.lower);
        rect->setPen(QPen(QColor(0, 120, 215), 1));
        rect->setBrush(QColor(0, 120, 215, 50));
        // For a region out of view the clipped ends cross, as with 60 to 70 in a view that ends at
        // 50, where the right end becomes 50. Such a rectangle is hidden instead of drawn inside
        // out.
        rect->setVisible(d.lower <= xr.upper && xr.lower <= d.upper);
        rect->setSelectable(false);
        exclRects.push_back(rect);
    }
}

// show settles both unit and place. True means a range in the displayed unit, inserted before the
// first region with a larger lower end; false means a native range, appended as it comes, so the
// caller must add regions in ascending order. The cut of overlaps and the table limits compare
// only neighbours and rely on that order.
void Fit_window::addExclRegion(PowderPattern::Range range, bool show)
{
    PowderPattern* p = shownPattern();
    if (!p) return;
    PowderPattern::Range r = show ? p->convertRange(range, QStringLiteral("fromX")) : range;
    if (r.lower > r.upper) std::swap(r.lower, r.upper);
    if (!std::isfinite(r.lower) || !std::isfinite(r.upper)) return;
    int at = p->excludedRegions.size();
    if (show)
        for (int i = 0; i < p->excludedRegions.size(); ++i)
            if (p->excludedRegions[i].lower > r.lower) {
                at = i;
                break;
            }
    p->excludedRegions.insert(at, r);
    // An overlap is cut: the earlier region ends where the later one starts.
    for (int i = 0; i + 1 < p->excludedRegions.size(); ++i)
        if (p->excludedRegions[i].upper > p->excludedRegions[i + 1].lower)
            p->excludedRegions[i].upper = p->excludedRegions[i + 1].lower;
    rebuildExclTable();
    placeRegionRects();
    ui->patternPlot->replot();
}

// Moves one displayed end of region i to x. If end is neither "lower" nor "upper", the nearer end
// moves, and a tie goes to the upper one: for 10 to 20 and x = 12 the distances are 8 and 2, so
// the lower end becomes 12.
void Fit_window::modifyExclRegion(int i, double x, const QString& end)
{
    PowderPattern* p = shownPattern();
    if (!p || i < 0 || i >= p->excludedRegions.size()) return;
    PowderPattern::Range d = p->convertRange(p->excludedRegions[i], QStringLiteral("toX"));
    const bool lower = end == QLatin1String("lower") || (end != QLatin1String("upper") && std::abs(d.upper - x) > std::abs(d.lower - x));
    (lower ? d.lower : d.upper) = x;
    PowderPattern::Range r = p->convertRange(d, QStringLiteral("fromX"));
    if (r.lower > r.upper) std::swap(r.lower, r.upper);
    p->excludedRegions[i] = r;
    if (std::size_t(i) < exclRegMin.size()) {
        // In a reversed unit the two ends change places: moving the low d end of 2θ data changes
        // the native upper limit and so the upper box. The other box gets the moved end as its
        // limit, so that later typing cannot cross it.
        const bool nativeLower = lower != reversed(*p);
        QDoubleSpinBox* box = nativeLower ? exclRegMin[std::size_t(i)] : exclRegMax[std::size_t(i)];
        setBlocked(box, nativeLower ? r.lower : r.upper);
        if (nativeLower)
            exclRegMax[std::size_t(i)]->setMinimum(r.lower);
        else
            exclRegMin[std::size_t(i)]->setMaximum(r.upper);
    }
    placeRegionRects();
    ui->patternPlot->replot();
}

void Fit_window::deleteExclRegion(double x)
{
    PowderPattern* p = shownPattern();
    if (!p) return;
    const double native = p->convertPoint(x, QStringLiteral("fromX"));
    // The test is strict, so a position exactly on an edge deletes nothing, and only the first
    // match is removed.
    for (int i = 0; i < p->excludedRegions.size(); ++i)
        if (p->excludedRegions[i].lower < native && native < p->excludedRegions[i].upper) {
            p->excludedRegions.remove(i);
            // The divided data shares the region's index, but it can be shorter than the region
            // list, because addExclRegion adds no entry to it.
            if (i < p->excludedX.size()) p->excludedX.remove(i);
            if (i < p->excludedY.size()) p->excludedY.remove(i);
            if (i < p->excludedSigma.size()) p->excludedSigma.remove(i);
            rebuildExclTable();
            placeRegionRects();
            ui->patternPlot->replot();
            return;
        }
}

void Fit_window::onexclRegMin_valueChanged(double v)
{
    PowderPattern* p = shownPattern();
    const auto it = std::find(exclRegMin.begin(), exclRegMin.end(), sender());
    if (!p || it == exclRegMin.end()) return;
    const int i = int(it - exclRegMin.begin());
    if (i >= p->excludedRegions.size()) return;
    // A new lower end also becomes the least value of its own upper box and the greatest value of
    // the previous region's upper box, which keeps the chain set up in rebuildExclTable.
    exclRegMax[std::size_t(i)]->setMinimum(v);
    if (i > 0) exclRegMax[std::size_t(i - 1)]->setMaximum(v);
    p->excludedRegions[i].lower = v;
    if (ui->excludedRegionsSelect->isChecked()) {
        placeRegionRects();
        ui->patternPlot->replot();
    } else {
        // With the mode off the plot shows divided data, so the leaving path is run to divide,
        // calculate and draw again. With the mode on the data is undivided and moving the
        // rectangles is enough.
        on_excludedRegionsSelect_clicked(false);
    }
}

void Fit_window::onexclRegMax_valueChanged(double v)
{
    PowderPattern* p = shownPattern();
    const auto it = std::find(exclRegMax.begin(), exclRegMax.end(), sender());
    if (!p || it == exclRegMax.end()) return;
    const int i = int(it - exclRegMax.begin());
    if (i >= p->excludedRegions.size()) return;
    // The mirror of the lower end: its own lower box may not pass v, and the next region may not
    // start before it.
    exclRegMin[std::size_t(i)]->setMaximum(v);
    if (std::size_t(i + 1) < exclRegMin.size()) exclRegMin[std::size_t(i + 1)]->setMinimum(v);
    p->excludedRegions[i].upper = v;
    if (ui->excludedRegionsSelect->isChecked()) {
        placeRegionRects();
        ui->patternPlot->replot();
    } else {
        on_excludedRegionsSelect_clicked(false);
    }
}

void Fit_window::on_excludedRegionsSelect_clicked(bool checked)
{
    PowderPattern* p = shownPattern();
    setupChanged = true;
    CustomPlotZoom* plot = ui->patternPlot;
    if (!p) {
        ui->excludedRegionsSelect->setChecked(false);
        return;
    }
    if (checked) {
        // The other mode is left first, because leaving the background mode can redraw the plot;
        // done later, that would bring back the stretches emptied below.
        if (ui->bgrSelect->isChecked()) {
            ui->bgrSelect->setChecked(false);
            on_bgrSelect_clicked(false);
        } else if (ui->satelliteSelect->isChecked()) {
            ui->satelliteSelect->setChecked(false);
            on_satelliteSelect_clicked(false);
        }
        plot->setExclRegSelectMode(true);
        // The user edits on the undivided data: graph 0 holds the whole pattern, the other stretch and
        // excluded graphs are emptied.
        const int stretches = p->includedX.size() + p->excludedX.size();
        for (int g = 0; g < stretches && g < plot->graphCount(); ++g)
            plot->graph(g)->data()->clear();
        if (plot->graphCount() > 0) {
            QVector<double> dx, dy;
            patternpanel::displayed(*p, p->x, p->y, &dx, &dy);
            plot->graph(0)->setData(dx, dy, true);
        }
        placeRegionRects();
        plot->replot();
        return;
    }
    plot->setExclRegSelectMode(false);
    placeRegionRects(); // none while the mode is off
    applyRegions(p);
    keepZoom(p);
    p->calcPattern();
    plot_pattern(p);
    // The regions may now cover other background points, so their fit flags are checked again.
    checkBgrPoints();
}

// ---- satellites

void Fit_window::on_satelliteSelect_clicked(bool checked)
{
    PowderPattern* p = shownPattern();
    CustomPlotZoom* plot = ui->patternPlot;
    if (checked) {
        // Satellites belong to the current phase and need its magnetic part. Without it the button
        // is released before any other mode is left.
        const bool magnetic = p && currentPhase < int(p->magneticContribution.size()) &&
                              p->magneticContribution[std::size_t(currentPhase)];
        if (!magnetic) {
            QMessageBox::warning(this, tr("Satellites"), tr("Current phase has no magnetic contribution to pattern!"));
            ui->satelliteSelect->setChecked(false);
            return;
        }
        if (ui->excludedRegionsSelect->isChecked()) {
            ui->excludedRegionsSelect->setChecked(false);
            on_excludedRegionsSelect_clicked(false);
        } else if (ui->bgrSelect->isChecked()) {
            ui->bgrSelect->setChecked(false);
            on_bgrSelect_clicked(false);
        }
        plot->setSatelliteSelectMode(true);
        // The two bar sets are made once and reused. The plot owns them, and they outlast
        // plot_pattern because clearGraphs removes graphs only.
        if (!calculatedSatelliteBars) {
            calculatedSatelliteBars = new QCPBars(plot->xAxis, plot->yAxis);
            calculatedSatelliteBars->setName(QStringLiteral("calculated"));
            calculatedSatelliteBars->setPen(QPen(QColor(0, 255, 255, 255)));
            calculatedSatelliteBars->setBrush(QColor(0, 255, 255, 125));
            observedSatelliteBars = new QCPBars(plot->xAxis, plot->yAxis);
            observedSatelliteBars->setName(QStringLiteral("observed"));
            observedSatelliteBars->setPen(QPen(QColor(0, 0, 255, 255)));
            observedSatelliteBars->setBrush(QColor(0, 0, 255, 125));
            for (QCPBars* b : {calculatedSatelliteBars, observedSatelliteBars}) {
                b->setAntialiased(false);
                b->removeFromLegend();
                // Widths are fractions of the axis rectangle, so the bars look the same at any
                // zoom. The observed bars are half as wide and drawn later, which leaves the
                // calculated ones visible behind them.
                b->setWidthType(QCPBars::wtAxisRectRatio);
            }
            calculatedSatelliteBars->setWidth(0.01);
            observedSatelliteBars->setWidth(0.005);
        }
        plot->bars = observedSatelliteBars;
        plot->bars2 = calculatedSatelliteBars;
        plotSatellites(true);
        openSatellitesWindow();
        return;
    }
    closeSatellitesWindow();
    plot->setSatelliteSelectMode(false);
    // Leaving the mode drops the phase's calculated satellites from the pattern; the observed ones
    // stay there and only vanish from the plot.
    if (p && currentPhase < int(p->calculatedSatellites.size())) p->calculatedSatellites[std::size_t(currentPhase)].clear();
    for (QCPBars* b : {observedSatelliteBars, calculatedSatelliteBars})
        if (b) b->data()->clear();
    plot->replot();
}

// With show false only the button is released; setChecked sends no clicked, so the mode's leaving
// path does not run from here. Otherwise both lists of the current phase go to the bars in the
// displayed unit, and a phase without a list gives empty bars.
void Fit_window::plotSatellites(bool show)
{
    if (!show) {
        ui->satelliteSelect->setChecked(false);
        return;
    }
    PowderPattern* p = shownPattern();
    if (!p || !observedSatelliteBars) return;
    auto fill = [&](QCPBars* bars, const std::vector<QMap<double, double>>& list) {
        QVector<double> x, y;
        if (currentPhase >= 0 && currentPhase < int(list.size()))
            for (auto it = list[std::size_t(currentPhase)].cbegin(); it != list[std::size_t(currentPhase)].cend(); ++it) {
                x.append(it.key());
                y.append(it.value());
            }
        QVector<double> dx, dy;
        patternpanel::displayed(*p, x, y, &dx, &dy);
        bars->setData(dx, dy);
    };
    fill(observedSatelliteBars, p->observedSatellites);
    fill(calculatedSatelliteBars, p->calculatedSatellites);
    ui->patternPlot->replot();
}

namespace {
// The data point of a native position: the first point at or beyond it, the last one past the data.
int dataPoint(const PowderPattern& p, double native)
{
    const int n = p.x.size();
    if (n == 0) return -1;
    // The search needs p.x in ascending order. With x at 10, 20 and 30, a position of 15 gives
    // index 1, and 35 gives 3, which is clamped to 2.
    const int i = int(std::lower_bound(p.x.constBegin(), p.x.constEnd(), native) - p.x.constBegin());
    return std::clamp(i, 0, n - 1);
}
// Rounds to six decimals, so 12.34567891 becomes 12.345679. Satellites are keyed by position, and
// this keeps keys on the same 1e-6 grid that modifySatellite steps along.
double satelliteKey(double native)
{
    return std::round(native * 1e6) / 1e6;
}
} // namespace

void Fit_window::addSatellite(double x)
{
    PowderPattern* p = shownPattern();
    if (!p || currentPhase < 0 || currentPhase >= int(p->observedSatellites.size())) return;
    const double native = p->convertPoint(x, QStringLiteral("fromX"));
    const int i = dataPoint(*p, native);
    if (i < 0 || !std::isfinite(native)) return;
    // The bar height is the count of the data point found, not an interpolated one. A second
    // satellite at the same key replaces the first.
    p->observedSatellites[std::size_t(currentPhase)].insert(satelliteKey(native), p->y.value(i));
    plotSatellites(true);
    if (satellitesWindow) satellitesWindow->createTable();
}

// A key cannot be changed in a map, so the satellite is taken out and put in again under its new
// position.
void Fit_window::modifySatellite(int i, double x)
{
    PowderPattern* p = shownPattern();
    if (!p || currentPhase < 0 || currentPhase >= int(p->observedSatellites.size())) return;
    QMap<double, double>& s = p->observedSatellites[std::size_t(currentPhase)];
    if (i < 0 || i >= s.size()) return;
    const double native = p->convertPoint(x, QStringLiteral("fromX"));
    const int point = dataPoint(*p, native);
    if (point < 0 || !std::isfinite(native)) return;
    const double old = (s.cbegin() + i).key();
    s.remove(old);
    double key = satelliteKey(native);
    // insert would overwrite a satellite already at this key, so the moved one steps past it in
    // its direction of travel: going from 10 onto 20 it lands at 20.000001.
    while (s.contains(key))
        key += key > old ? 1e-6 : -1e-6;
    s.insert(key, p->y.value(point));
    // The map is sorted, so a move can change the index: of 10, 20 and 30, moving the first to 25
    // makes it number 1. pickIndex follows so that the next move takes the same satellite.
    ui->patternPlot->pickIndex = int(std::distance(s.begin(), s.find(key)));
    plotSatellites(true);
    if (satellitesWindow) satellitesWindow->modifySatellite(ui->patternPlot->pickIndex, key);
}

void Fit_window::removeSatellite(int i)
{
    PowderPattern* p = shownPattern();
    if (!p || currentPhase < 0 || currentPhase >= int(p->observedSatellites.size())) return;
    QMap<double, double>& s = p->observedSatellites[std::size_t(currentPhase)];
    if (i < 0 || i >= s.size()) return;
    // A copy of the key: remove() reads its argument after freeing the node it names.
    const double key = (s.cbegin() + i).key();
    s.remove(key);
    plotSatellites(true);
    if (satellitesWindow) satellitesWindow->createTable();
}
