// The pattern plot: its redraw, the displayed x unit, the boundary boxes, the section-label menus with
// the instrument presets and links, and the pattern's two exports.
#include "fit_window.h"

#include "pattern_panel_calc.h"
#include "ui_fit_window.h"

#include "model/magmode.h"
#include "model/pattern_file.h"
#include "widgets/app_settings.h"
#include "widgets/customplotzoom.h"
#include "widgets/customwidgets.h"
#include "widgets/messages.h"
#include "widgets/file_question.h"
#include "widgets/plot_pdf.h"

#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <algorithm>
#include <cmath>
#include <qcustomplot.h>

namespace {

// Draws the powder pattern and runs the panel's unit, range, link, preset and export actions. A
// slot that changes what is shown writes to the pattern first and then calls plot_pattern, which
// deletes all graphs and builds them again in an order the editing modes depend on. The visible
// window comes from fullXRange and fullYRange, so a zoom that should survive must be stored there
// before the redraw. The section menus carry their data in titles, texts and positions, which the
// slots read back from the sending action; wording and order there are part of the logic.
const QChar kTheta(0x03b8), kMu(0x03bc), kAngstrom(0x212b);

// A thin upright bar, centred on the height of its point, that serves as the scatter shape of the
// peak positions.
QPainterPath peakMark()
{
    QPainterPath path;
    path.addRect(QRectF(0, -5, 0.1, 10));
    return path;
}

} // namespace

// Rebuilds the plot in a fixed graph order: observed stretches, excluded stretches, calculated
// curve, difference, a row of marks per phase, background. The region mode writes to graph 0 and
// the background mode to the last graph, so a new graph has to go between them.
void Fit_window::plot_pattern(PowderPattern* p)
{
    CustomPlotZoom* plot = ui->patternPlot;
    if (!p) return;
    const App_settings& s = host->preferences();
    plot->clearGraphs();
    plot->graphKinds.clear();
    auto add = [&](const QString& kind, const QString& name, bool legend) {
        QCPGraph* g = plot->addGraph();
        // graphKinds is keyed by graph index, so it is cleared together with the graphs and filled
        // right after each addGraph.
        plot->graphKinds[plot->graphCount() - 1] = kind;
        g->setName(name);
        if (!legend) g->removeFromLegend();
        return g;
    };
    auto scatter = [](QCPGraph* g, const QColor& c, QCPScatterStyle::ScatterShape shape, int size) {
        g->setPen(QPen(c, 1));
        g->setScatterStyle(QCPScatterStyle(shape, QPen(c, 3), QBrush(c), size));
    };
    QVector<double> dx, dy;
    // At least one observed graph is made even when there is no included stretch, so that graph 0
    // is there for the observed data. Only the first stretch gets a legend entry.
    for (int k = 0; k < std::max(1, int(p->includedX.size())); ++k) {
        QCPGraph* g = add(QStringLiteral("POWobs"), QStringLiteral("observed"), k == 0);
        scatter(g, Qt::red, QCPScatterStyle::ssCircle, 3);
        if (k < p->includedX.size()) {
            patternpanel::displayed(*p, p->includedX[k], p->includedY.value(k), &dx, &dy);
            g->setData(dx, dy, true);
        }
    }
    for (int k = 0; k < p->excludedX.size(); ++k) {
        QCPGraph* g = add(QStringLiteral("POWobs"), QStringLiteral("excluded"), k == 0);
        scatter(g, Qt::gray, QCPScatterStyle::ssCircle, 3);
        patternpanel::displayed(*p, p->excludedX[k], p->excludedY.value(k), &dx, &dy);
        g->setData(dx, dy, true);
    }
    QCPGraph* calc = add(QStringLiteral("POWcal"), QStringLiteral("calculated"), true);
    calc->setPen(QPen(darkMode ? Qt::white : Qt::black, 1));
    patternpanel::displayed(*p, p->calcX, p->yCalc, &dx, &dy);
    calc->setData(dx, dy, true);

    // The index window is looked up in native units. Conversion can turn the ends round, as from d
    // to 2θ, so they are put in order before the call.
    const PowderPattern::Range native = p->convertRange(p->plotXRange, QStringLiteral("fromX"));
    const patternpanel::IndexWindow w =
        patternpanel::plotIndexWindow(*p, std::min(native.lower, native.upper), std::max(native.lower, native.upper));
    p->plotFirst = w.first;
    p->plotLast = w.end;
    const double span = w.ymax - w.ymin;
    const int N = p->nuclearPositions.size();
    // The marks and the difference curve sit below the data, spaced by its height. With N = 2,
    // ymin = 100 and ymax = 1100 the span is 1000: the rows of marks lie at 50 and -10, and the
    // zero of the difference at 100 - 0.27 * 1000 = -170.
    const double offset = w.ymin - (0.06 * N + 0.15) * span;
    QCPGraph* dif = add(QStringLiteral("POWdif"), QStringLiteral("difference"), true);
    dif->setPen(QPen(Qt::blue, 1));
    // The shift goes into a copy, so the pattern's own difference stays unshifted; the plot gets
    // the offset separately.
    QVector<double> shifted = p->difference;
    for (double& v : shifted)
        v += offset;
    patternpanel::displayed(*p, p->calcX, shifted, &dx, &dy);
    dif->setData(dx, dy, true);
    plot->powderDifOffset = offset;
    plot->labelMaps = p->convertLabels(p->nuclearLabels, QStringLiteral("toX"));
    plot->labelMaps2 = p->convertLabels(p->magneticLabels, QStringLiteral("toX"));
    for (int j = 0; j < N; ++j) {
        QCPGraph* g = add(QStringLiteral("POWlab"), QStringLiteral("peak position"), j == 0);
        g->setLineStyle(QCPGraph::lsNone);
        QCPScatterStyle mark(peakMark(), QPen(Qt::green, 0), QBrush(Qt::green), 10);
        g->setScatterStyle(mark);
        QVector<double> positions = p->nuclearPositions[j];
        // Nuclear and magnetic peaks of a phase share one row of marks. Joining the two lists
        // breaks the order, hence the sort.
        if (j < p->magneticPositions.size()) positions += p->magneticPositions[j];
        std::sort(positions.begin(), positions.end());
        const double height = w.ymin - (0.06 * j + 0.05) * span;
        patternpanel::displayed(*p, positions, QVector<double>(positions.size(), height), &dx, &dy);
        g->setData(dx, dy, false);
    }
    // Added even when it stays empty, so that the last graph is the background one for
    // on_bgrSelect_clicked and modifyBgrPoint. It gets data only while the background mode is on.
    QCPGraph* bgr = add(QStringLiteral("POWbgr"), QString(), false);
    bgr->setPen(QPen(Qt::green, 2));
    if (p->backgroundType == 0)
        bgr->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssSquare, QPen(Qt::green, 3), QBrush(Qt::green), 5));
    if (ui->bgrSelect->isChecked()) {
        if (p->backgroundType == 0)
            patternpanel::displayed(*p, p->backgroundX, p->backgroundCounts, &dx, &dy);
        else
            patternpanel::displayed(*p, p->backgroundCurveX, p->backgroundCurve, &dx, &dy);
        bgr->setData(dx, dy, true);
    }

    const QString twoTheta = QStringLiteral("2") + kTheta;
    QString xl, minL, maxL;
    // xAxis 0 is the native unit, so its texts also depend on the kind of data; 1 is Q, and the
    // last branch is d for both kinds.
    if (p->xAxis == 0 && p->constantWavelength) {
        xl = twoTheta + QStringLiteral(" (deg)");
        minL = twoTheta + QStringLiteral("<sub>min</sub> =");
        maxL = twoTheta + QStringLiteral("<sub>max</sub> =");
    } else if (p->xAxis == 0) {
        xl = QStringLiteral("TOF (") + kMu + QStringLiteral("s)");
        minL = QStringLiteral("TOF<sub>min</sub> =");
        maxL = QStringLiteral("TOF<sub>max</sub> =");
    } else if (p->xAxis == 1) {
        xl = QStringLiteral("Q (") + kAngstrom + QStringLiteral("-1)");
        minL = QStringLiteral("Q<sub>min</sub> =");
        maxL = QStringLiteral("Q<sub>max</sub> =");
    } else {
        xl = QStringLiteral("d (") + kAngstrom + QStringLiteral(")");
        minL = QStringLiteral("d<sub>min</sub> =");
        maxL = QStringLiteral("d<sub>max</sub> =");
    }
    plot->xAxis->setLabel(xl);
    ui->label_2thmin->setText(minL);
    ui->label_2thmax->setText(maxL);
    plot->yAxis->setLabel(QStringLiteral("counts"));
    for (QCPAxis* a : {plot->xAxis, plot->yAxis}) {
        a->setVisible(true);
        a->setTicks(true);
    }
    for (QCPAxis* a : {plot->xAxis2, plot->yAxis2}) {
        a->setVisible(true);
        a->setTicks(false);
        a->setLabel(QString());
    }
    plot->legend->setVisible(ui->legendButton->isChecked());
    plot->setZoomMode(true);
    plot->plotType = QStringLiteral("powder");
    plot->xUnit = p->xAxis;
    // The axes take the full ranges, which hold the current zoom. The plot ranges, which the
    // boundary boxes set, are handed to the plot's own fields instead.
    plot->xAxis->setRange(p->fullXRange.lower, p->fullXRange.upper);
    plot->yAxis->setRange(p->fullYRange.lower, p->fullYRange.upper);
    plot->xAxisRange = QCPRange(p->plotXRange.lower, p->plotXRange.upper);
    plot->yAxisRange = QCPRange(p->plotYRange.lower, p->plotYRange.upper);
    plot->xAxis2Range = plot->xAxis2->range();
    plot->yAxis2Range = plot->yAxis2->range();
    {
        // Blocked, because the slots of these boxes call plot_pattern again. The decimals come
        // before the values, since a box rounds to them: with one decimal a Q of 1.234 would be
        // shown as 1.2. The limits keep the two ends 0.1 apart.
        const QSignalBlocker b1(ui->tthMin), b2(ui->tthMax);
        const int decimals = p->xAxis == 0 ? 1 : 3;
        ui->tthMin->setDecimals(decimals);
        ui->tthMax->setDecimals(decimals);
        ui->tthMin->setMaximum(p->plotXRange.upper - 0.1);
        ui->tthMin->setValue(p->plotXRange.lower);
        ui->tthMax->setMinimum(p->plotXRange.lower + 0.1);
        ui->tthMax->setValue(p->plotXRange.upper);
    }
    if (chiText) {
        chiText->setText(patternpanel::chiSquareLabel(*p));
        chiText->setVisible(ui->chiButton->isChecked());
        QFont f = font();
        f.setPointSize(s.chisqFontSize);
        chiText->setFont(f);
    }
    QFont f = font();
    f.setPointSize(s.axisLabelFontSize);
    plot->xAxis->setLabelFont(f);
    plot->yAxis->setLabelFont(f);
    f.setPointSize(s.tickLabelFontSize);
    plot->xAxis->setTickLabelFont(f);
    plot->yAxis->setTickLabelFont(f);
    f.setPointSize(s.plotLegendFontSize);
    plot->legend->setFont(f);
    plot->labelFontSize = s.toolTipFontSize;
    // Must follow the setting of the axis ranges above, because the rectangles are clipped to the
    // visible window.
    placeRegionRects();
    showMetricNotice(*p);
    plot->replot();
}

// The label is made on the first call and then reused, with bgrFrame as its parent and owner. An
// empty notice hides it, so that no blank line is left under the plot.
void Fit_window::showMetricNotice(const PowderPattern& p)
{
    if (!metricNoticeLabel) {
        metricNoticeLabel = new QLabel(ui->bgrFrame);
        metricNoticeLabel->setObjectName(QStringLiteral("metricNotice"));
        metricNoticeLabel->setWordWrap(true);
        // A line under the plot; the plot keeps the height.
        metricNoticeLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        metricNoticeLabel->setContentsMargins(4, 2, 4, 2);
        if (QLayout* lay = ui->bgrFrame->layout()) lay->addWidget(metricNoticeLabel);
    }
    const QString notice = p.metricNotice();
    metricNoticeLabel->setText(notice);
    metricNoticeLabel->setVisible(!notice.isEmpty());
}

// ---- displayed unit and boundaries

void Fit_window::on_xAxis_clicked()
{
    PowderPattern* p = shownPattern();
    if (!p) return;
    // The modes are left while the old unit is still set, because leaving them can convert
    // positions and redraw. After that xAxis goes from 0 to 1 to 2 and back to 0.
    leavePatternModes();
    p->xAxis = (p->xAxis + 1) % 3;
    ui->patternPlot->xUnit = p->xAxis;
    keepZoom(p);
    // The axes still show the old unit at this point. Both stored ranges are converted before
    // plot_pattern puts them on the axes.
    p->fullXRange = p->convertRange(p->fullXRange, QStringLiteral("cycle"));
    p->plotXRange = p->convertRange(p->plotXRange, QStringLiteral("cycle"));
    {
        // Limits left over from the old unit would clamp the new values, so they are opened wide;
        // plot_pattern then sets fresh ones. The signals are blocked because a change of range can
        // change the value and start a redraw too early.
        const QSignalBlocker b1(ui->tthMin), b2(ui->tthMax);
        ui->tthMin->setRange(-1e6, 1e6);
        ui->tthMax->setRange(-1e6, 1e6);
    }
    plot_pattern(p);
}

// A typed boundary also becomes the visible range, which drops the x zoom. The other box's minimum
// follows, so the ends cannot meet: 10 here means at least 10.1 there.
void Fit_window::on_tthMin_valueChanged(double value)
{
    PowderPattern* p = shownPattern();
    if (!p) return;
    p->plotXRange.lower = value;
    p->fullXRange = p->plotXRange;
    ui->tthMax->setMinimum(value + 0.1);
    plot_pattern(p);
}

void Fit_window::on_tthMax_valueChanged(double value)
{
    PowderPattern* p = shownPattern();
    if (!p) return;
    p->plotXRange.upper = value;
    p->fullXRange = p->plotXRange;
    ui->tthMin->setMaximum(value - 0.1);
    plot_pattern(p);
}

// A typed lower count limit replaces the y zoom. keepZoomX saves the x zoom first, since
// plot_pattern would otherwise go back to the x range stored earlier.
void Fit_window::on_ymin_valueChanged(double value)
{
    PowderPattern* p = shownPattern();
    if (!p) return;
    p->plotYRange.lower = value;
    p->fullYRange = p->plotYRange;
    ui->ymax->setMinimum(value + 0.1);
    keepZoomX(p);
    plot_pattern(p);
}

void Fit_window::on_ymax_valueChanged(double value)
{
    PowderPattern* p = shownPattern();
    if (!p) return;
    p->plotYRange.upper = value;
    p->fullYRange = p->plotYRange;
    ui->ymin->setMaximum(value - 1.0);
    keepZoomX(p);
    plot_pattern(p);
}

// Copies the visible x range into fullXRange, from which plot_pattern sets the axis. It has to run
// before the redraw and while plot and pattern still use the same unit.
void Fit_window::keepZoomX(PowderPattern* p)
{
    p->fullXRange = PowderPattern::Range(ui->patternPlot->xAxis->range().lower, ui->patternPlot->xAxis->range().upper);
}

void Fit_window::on_legendButton_clicked(bool checked)
{
    ui->patternPlot->legend->setVisible(checked);
    ui->patternPlot->replot();
}

void Fit_window::on_chiButton_clicked(bool checked)
{
    // The label may not exist, hence the test. plot_pattern reads the same button when it updates
    // the text, so the choice survives a redraw.
    if (chiText) chiText->setVisible(checked);
    ui->patternPlot->replot();
}

void Fit_window::on_gridButton_clicked(bool checked)
{
    // The grid belongs to the axes, which a redraw keeps, so plot_pattern need not restore it.
    ui->patternPlot->xAxis->grid()->setVisible(checked);
    ui->patternPlot->yAxis->grid()->setVisible(checked);
    ui->patternPlot->replot();
}

// ---- section menus

namespace {

// One constraint entry of a section menu. perPhase chooses between a submenu of patterns with
// their phases and a plain list of patterns; sameKind allows only sources whose constantWavelength
// equals that of the shown pattern.
struct Entry
{
    QString text;
    bool perPhase, sameKind;
};

// The text after "Constrain ", which is 10 characters long, is the key of the link: "Constrain
// scale" gives "scale". setPatternConstraint cuts menu titles the same way, so each text must
// begin with that word, and a change of wording changes the key that stored links are found by.
QString key(const Entry& e)
{
    return e.text.mid(10);
}

} // namespace

// Builds the menu of the section label that was clicked. The instrument and background sections
// add actions of their own; the other sections only list entries, which the loop below turns into
// submenus, marking the links now set. The menu deletes itself on closing.
void Fit_window::patternSection_customContextMenuRequested(const QPoint& pos)
{
    auto* label = qobject_cast<QLabel*>(sender());
    PowderPattern* p = shownPattern();
    if (!label || !p) return;
    const auto& list = session->patterns();
    const bool cw = p->constantWavelength;
    auto* menu = new QMenu(label);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    std::vector<Entry> entries;
    if (label == ui->labelSection3) {
        QMenu* instruments = menu->addMenu(QStringLiteral("Instruments"));
        QMenu* institute = nullptr;
        for (const patternpanel::Instrument& in : patternpanel::instruments()) {
            // A new institute menu starts when the name differs from the previous one, so the list
            // must keep the instruments of an institute together; a split group would appear as
            // two menus.
            if (!institute || institute->title() != in.institute) {
                institute = instruments->addMenu(in.institute);
                const bool tofSite = in.institute == QLatin1String("ISIS");
                institute->setEnabled(in.institute == QLatin1String("ORNL") || tofSite != cw);
            }
            QMenu* sub = institute->addMenu(in.name);
            if (in.institute == QLatin1String("ORNL")) sub->setEnabled(cw);
            for (const QString& c : in.choices)
                connect(sub->addAction(c), &QAction::triggered, this, &Fit_window::setConfiguration);
        }
        entries.push_back({QStringLiteral("Constrain wavelength"), false, true});
    } else if (label == ui->labelSection4) {
        const char* models[] = {"linear interpolation", "polynomial (6 coeffs)", "polynomial (12 coeffs)",
                                "polynomial (6 coeffs) + Debye-like"};
        // The index is the value of backgroundType, and setBackgroundType takes the action's
        // position as the type. A reordered list, or another action in this menu, would choose the
        // wrong model.
        for (int i = 0; i < 4; ++i) {
            QAction* a = menu->addAction(QString::fromLatin1(models[i]));
            a->setCheckable(true);
            a->setChecked(p->backgroundType == i);
            connect(a, &QAction::triggered, this, &Fit_window::setBackgroundType);
        }
    } else if (label == ui->labelSection6) {
        entries.push_back({QStringLiteral("Constrain offsets"), false, true});
    } else if (label == ui->labelSection7) {
        entries.push_back({QStringLiteral("Constrain scale"), false, false});
        entries.push_back({QStringLiteral("Constrain Bov"), true, false});
    } else if (label == ui->labelSection9) {
        entries.push_back({QStringLiteral("Constrain lattice"), true, false});
        entries.push_back({QStringLiteral("Constrain q-vector"), true, false});
    } else if (label == ui->labelSection10) {
        entries.push_back({QStringLiteral("Constrain profile (nuclear)"), true, true});
        entries.push_back({QStringLiteral("Constrain profile (magnetic)"), true, true});
    } else if (label == ui->labelSection11) {
        const QString word = cw ? QStringLiteral("asymmetry") : QStringLiteral("rise and decay");
        entries.push_back({QStringLiteral("Constrain %1 (nuclear)").arg(word), true, true});
        entries.push_back({QStringLiteral("Constrain %1 (magnetic)").arg(word), true, true});
    } else if (label == ui->labelSection12) {
        entries.push_back({QStringLiteral("Constrain preferred orientation (nuclear)"), true, false});
        entries.push_back({QStringLiteral("Constrain preferred orientation (magnetic)"), true, false});
    } else if (label == ui->labelSection13) {
        entries.push_back({QStringLiteral("Constrain absorption"), true, true});
        entries.push_back({QStringLiteral("Constrain extinction"), true, true});
    }
    const bool magnetic = currentPhase < int(p->magneticContribution.size()) && p->magneticContribution[std::size_t(currentPhase)];
    const QMap<QString, QPair<int, int>> links =
        currentPhase < int(p->phaseConstraints.size()) ? p->phaseConstraints[std::size_t(currentPhase)]
                                                       : QMap<QString, QPair<int, int>>();
    auto italic = [](QAction* a) {
        QFont f = a->font();
        f.setItalic(true);
        a->setFont(f);
    };
    for (const Entry& e : entries) {
        QMenu* sub = menu->addMenu(e.text);
        const QString k = key(e);
        if (e.perPhase) {
            // Magnetic and q-vector links mean nothing for a phase without a magnetic part; their
            // submenu is disabled and left empty.
            if (!magnetic && (e.text.contains(QLatin1String("magnetic")) || e.text.contains(QLatin1String("q-vector")))) {
                sub->setEnabled(false);
                continue;
            }
            bool any = false;
            for (int pi = 0; pi < int(list.size()); ++pi) {
                QMenu* pm = sub->addMenu(QStringLiteral("Pattern %1").arg(pi + 1));
                for (int f = 0; f < int(list[std::size_t(pi)]->phases.size()); ++f) {
                    QAction* a = pm->addAction(QStringLiteral("Phase %1").arg(f + 1));
                    a->setCheckable(true);
                    // The linked phase is checked, and italics on each level above it lead to the
                    // link without opening every submenu.
                    if (links.contains(k) && links.value(k) == qMakePair(pi, f)) {
                        a->setChecked(true);
                        italic(a);
                        italic(pm->menuAction());
                        italic(sub->menuAction());
                    }
                    // A source must come before the phase it serves. For phase 2 of pattern 2, all
                    // phases of pattern 1 are open and only phase 1 of pattern 2; this also stops
                    // a phase from being linked to itself.
                    if (pi >= currentPattern && f >= currentPhase) a->setEnabled(false);
                    connect(a, &QAction::triggered, this, &Fit_window::setPatternConstraint);
                }
                // Later patterns are closed, and so is the current one when its first phase is
                // shown, as no phase comes before it. If no pattern is left open, the whole entry
                // is disabled.
                const bool off = pi > currentPattern || (pi == currentPattern && currentPhase == 0) ||
                                 (e.sameKind && list[std::size_t(pi)]->constantWavelength != cw);
                pm->setEnabled(!off);
                any = any || !off;
            }
            if (!any) sub->setEnabled(false);
        } else {
            for (int pi = 0; pi < int(list.size()); ++pi) {
                QAction* a = sub->addAction(QStringLiteral("Pattern %1").arg(pi + 1));
                a->setCheckable(true);
                if (p->patternConstraints.contains(k) && p->patternConstraints.value(k) == pi) {
                    a->setChecked(true);
                    italic(a);
                    italic(sub->menuAction());
                }
                // Only earlier patterns can be chosen, so links made here cannot run in a circle.
                // The first pattern has no possible source, and its submenu is disabled.
                a->setEnabled(!(pi >= currentPattern || (e.sameKind && list[std::size_t(pi)]->constantWavelength != cw)));
                connect(a, &QAction::triggered, this, &Fit_window::setPatternConstraint);
            }
            if (currentPattern == 0) sub->setEnabled(false);
        }
    }
    if (label == ui->labelSection10 && cw)
        connect(menu->addAction(QStringLiteral("Plot FWHM vs. 2") + QChar(0x03b8)), &QAction::triggered, this,
                &Fit_window::plotQuickXY);
    // popup returns at once; the actions fire later, from the event loop.
    menu->popup(label->mapToGlobal(pos));
}

// Reads a link back from the menu it was chosen in. If the action's own menu is a "Constrain" one,
// the link is to a whole pattern; otherwise that menu names the source pattern and its parent
// holds the key. A key holds one source, so a new choice replaces the old one, and unchecking
// removes it.
void Fit_window::setPatternConstraint(bool checked)
{
    auto* action = qobject_cast<QAction*>(sender());
    auto* m = action ? qobject_cast<QMenu*>(action->parent()) : nullptr;
    PowderPattern* p = shownPattern();
    if (!m || !p) return;
    setupChanged = true;
    QString k;
    if (m->title().contains(QLatin1String("Constrain"))) {
        k = m->title().mid(10);
        // "Pattern 2" without its first 8 characters is 2, stored as index 1. Phases are cut after
        // the 6 characters of "Phase " in the other branch.
        const int source = action->text().mid(8).toInt() - 1;
        if (checked)
            p->patternConstraints[k] = source;
        else
            p->patternConstraints.remove(k);
    } else {
        auto* parent = qobject_cast<QMenu*>(m->parent());
        if (!parent) return;
        k = parent->title().mid(10);
        const int sourcePattern = m->title().mid(8).toInt() - 1, sourcePhase = action->text().mid(6).toInt() - 1;
        // The list can be shorter than the number of phases; the new entries up to the current
        // phase hold no links.
        if (currentPhase >= int(p->phaseConstraints.size())) p->phaseConstraints.resize(std::size_t(currentPhase + 1));
        auto& links = p->phaseConstraints[std::size_t(currentPhase)];
        if (checked)
            links[k] = qMakePair(sourcePattern, sourcePhase);
        else
            links.remove(k);
    }
    // The linked values are applied before setPatternValues and the calculation run, so both work
    // with the new link in force. A wavelength link passes true to doPatternSequence, as a preset
    // does.
    applyPatternConstraints();
    setPatternValues(p, nullptr);
    patternpanel::doPatternSequence(*p, k == QLatin1String("wavelength"));
    keepZoom(p);
    plot_pattern(p);
}

// Applies an instrument preset. The choice is found by walking up from the action to its
// instrument and institute menus, so those must stay nested as the context menu builds them. An
// entry without a preset leaves the boxes alone but still runs the steps after them.
void Fit_window::setConfiguration()
{
    auto* action = qobject_cast<QAction*>(sender());
    auto* instrument = action ? qobject_cast<QMenu*>(action->parent()) : nullptr;
    auto* institute = instrument ? qobject_cast<QMenu*>(instrument->parent()) : nullptr;
    PowderPattern* p = shownPattern();
    if (!institute || !p) return;
    const int position = int(instrument->actions().indexOf(action));
    // Read before any question: the menu closes, and goes, while one is open.
    const bool krn = institute->title() == QLatin1String("KRN");
    const patternpanel::Preset* preset =
        patternpanel::findPreset(institute->title(), instrument->title(), position, action->text());
    // The preset's functions may not take the shape values as they stand: asked as a change by hand is.
    if (preset &&
        !askShapeSwitch(*p, preset->timeOfFlight ? int(preset->values[4]) : 7, preset->timeOfFlight ? 10 : 7))
        return;
    // Nothing has been changed up to this point, so a refused question leaves boxes and pattern as
    // they were.
    setupChanged = true;
    // With the signals off, the boxes can be filled one by one without their slots working on a
    // half-set preset. The pattern is brought up to date once, after all are set.
    connect_patternSignals(false);
    if (preset) {
        if (preset->setsNeutron) ui->source->setCurrentIndex(0);
        const std::vector<double>& v = preset->values;
        if (!preset->timeOfFlight) {
            // A constant-wavelength preset must hold 10 values: 0 to 5 go into the first six boxes
            // before the peak function is chosen, 6 to 9 into the last four after it.
            QDoubleSpinBox* boxes[] = {ui->lambda1, ui->lambda2, ui->ratio, ui->u, ui->v, ui->w,
                                       ui->X,       ui->Y,       ui->SL,    ui->DL};
            for (int i = 0; i < 6; ++i)
                boxes[i]->setValue(v[std::size_t(i)]);
            ui->peakFunction->setCurrentIndex(7);
            for (int i = 6; i < 10; ++i)
                boxes[i]->setValue(v[std::size_t(i)]);
            ui->peakFunctionMag->setCurrentIndex(7);
        } else {
            // A time-of-flight preset must hold 15 values: 0 to 3 for these boxes, 4 as the index
            // of the nuclear peak function, and 5 to 14 for the ten boxes below.
            QDoubleSpinBox* head[] = {ui->xrayTthM, ui->zeroShift, ui->deltaX, ui->deltaY};
            for (int i = 0; i < 4; ++i)
                head[i]->setValue(v[std::size_t(i)]);
            ui->peakFunction->setCurrentIndex(int(v[4]));
            QDoubleSpinBox* tail[] = {ui->u, ui->v, ui->w, ui->Ig, ui->X, ui->Y, ui->Asy1, ui->Asy2, ui->Asy3, ui->Asy4};
            for (int i = 0; i < 10; ++i)
                tail[i]->setValue(v[std::size_t(5 + i)]);
            ui->peakFunctionMag->setCurrentIndex(10);
        }
    }
    ui->label_K->hide();
    ui->xrayK->hide();
    ui->label_tthM->setVisible(!krn);
    ui->xrayTthM->setVisible(!krn);
    connect_patternSignals(true);
    readPatternValues(p);
    setPatternValues(p, nullptr);
    patternpanel::doPatternSequence(*p, true);
    keepZoom(p);
    plot_pattern(p);
}

// ---- exports

void Fit_window::on_savePattern_clicked()
{
    const auto& list = session->patterns();
    int row = ui->loadedPatterns->currentRow();
    if (row < 0 || row >= int(list.size())) row = currentPattern; // no selection: the shown pattern
    if (row < 0 || row >= int(list.size())) return;
    // The row selected in the list is saved, which need not be the pattern on the plot.
    const PowderPattern& p = *list[std::size_t(row)];
    const QString path =
        fileQuestion.save(this, tr("Save Quorvex pattern file..."), lastPath, QStringLiteral("*.qvx"));
    raise();
    activateWindow();
    if (path.isEmpty()) return;
    // Every answer first, so that a cancel leaves any existing file as it was.
    patternfile::Header h = patternfile::headerOf(p);
    const QString title = tr("Save pattern...");
    bool ok = false;
    const QString t = QInputDialog::getText(this, title, tr("Title:"), QLineEdit::Normal, h.title, &ok);
    if (!ok) return;
    h.title = t;
    // Each question points straight into the header h, which is a local value, so the answers go
    // into the file text and a cancel halfway leaves nothing behind.
    struct Ask
    {
        const char* label;
        double* value;
        double lo, hi;
        int decimals;
    } asks[] = {{"Lambda1:", &h.lambda1, 0, 10, 5}, {"Lambda2:", &h.lambda2, 0, 10, 5}, {"ratio:", &h.ratio, 0, 1, 5},
                {"Tset:", &h.tset, 0, 3000, 2},     {"Treg:", &h.treg, 0, 3000, 2},     {"Tsamp:", &h.tsamp, 0, 3000, 2},
                {"Doping x:", &h.composition, 0, 100, 3}};
    for (const Ask& a : asks) {
        // The range takes in the pattern's own value, and a proposal taken as shown keeps all its digits.
        const double proposed = *a.value;
        // The dialog clamps its start value to the limits, so a stored wavelength of 12 would be
        // offered as 10; here the upper limit becomes 12 instead.
        const double v = QInputDialog::getDouble(this, title, tr(a.label), proposed, std::min(a.lo, proposed),
                                                 std::max(a.hi, proposed), a.decimals, &ok);
        if (!ok) return;
        *a.value = patternpanel::keptAnswer(proposed, v, a.decimals);
    }
    QString why = patternfile::unwritable(p, h);
    // A reason from unwritable stops the condition before writeText is reached, so the target file
    // is not touched. Otherwise why is filled by a failed write, and one message serves both
    // cases.
    if (!why.isEmpty() || !patternpanel::writeText(path, patternfile::text(p, h), &why))
        messages::error(this, why);
}

void Fit_window::on_exportButton_clicked()
{
    PowderPattern* p = shownPattern();
    if (!p) return;
    bool ok = false;
    const QString format = QInputDialog::getItem(this, tr("Export plot"), tr("Format:"), {QStringLiteral("PDF"), QStringLiteral("ASCII")},
                                                 0, false, &ok);
    if (!ok) return;
    CustomPlotZoom* plot = ui->patternPlot;
    if (format == QLatin1String("PDF")) {
        const QString path = fileQuestion.save(this, tr("Save plot..."), lastPath, QStringLiteral("*.pdf"));
        if (path.isEmpty()) return;
        QString why;
        // The page takes the plot's present size on the screen.
        if (!plotpdf::save(*plot, path, plot->width(), plot->height(), QCP::epAllowCosmetic, &why))
            messages::error(this, why);
        return;
    }
    const QString path = fileQuestion.save(this, tr("Save plot..."), lastPath, QStringLiteral("*.dat"));
    if (path.isEmpty()) return;
    // Only the stretch in view is written. The text is cut by native positions, and conversion
    // from Q or d can reverse the ends, so they are put in order below.
    const PowderPattern::Range r = p->convertRange(
        PowderPattern::Range(plot->xAxis->range().lower, plot->xAxis->range().upper), QStringLiteral("fromX"));
    QString why;
    if (!patternpanel::writeText(path, patternpanel::asciiPlotText(*p, std::min(r.lower, r.upper), std::max(r.lower, r.upper)), &why))
        messages::error(this, why);
}
