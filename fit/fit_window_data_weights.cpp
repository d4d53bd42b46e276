// The weights of the three data kinds: typed into their boxes, dragged in the triangle, and the Fit
// tab adapted to the numbers of loaded sets.
#include "fit_window.h"

#include "ui_fit_window.h"

#include "fit/datasets/weights.h"
#include "widgets/customplotzoom.h"
#include "widgets/customwidgets.h"
#include "model/magmode.h"

#include <algorithm>
#include <qcustomplot.h>

namespace {

// Keeps the three weight boxes, the marker in the triangle and the triangle's fill in step.
// setWeights starts from a typed number and moves the marker, modifyWeight starts from a point and
// writes the boxes, and visiblePlotData adapts the controls to the loaded sets and places the
// first marker. All three rely on the triangle being graph 0 and the marker being the last graph.
// They block the boxes' signals before writing, so one change does not set off another.
weights::Kinds available(const Ui::Fit_window* ui)
{
    weights::Kinds k;
    k.polar = ui->weightPolar->maximum() > 0.001;
    k.ints = ui->weightInts->maximum() > 0.001;
    k.patterns = ui->weightPatterns->maximum() > 0.001;
    return k;
}

// The triangle's fill: red for SNP, green for INT, blue for POW.
QColor fillOf(const weights::Values& v, int alpha)
{
    // The conversion truncates, so 0.5 gives 127; the clamp keeps a weight slightly outside 0 to 1
    // from making an invalid colour.
    return QColor(std::clamp(int(255 * v.polar), 0, 255), std::clamp(int(255 * v.ints), 0, 255),
                  std::clamp(int(255 * v.patterns), 0, 255), alpha);
}

} // namespace

void Fit_window::setWeights(double value)
{
    // The edited kind is told from the sender, so a call that does not come from one of the three
    // boxes ends at the last branch.
    auto* box = qobject_cast<QDoubleSpinBox*>(sender());
    weights::Kind changed;
    if (box == ui->weightPolar)
        changed = weights::Kind::Polar;
    else if (box == ui->weightInts)
        changed = weights::Kind::Ints;
    else if (box == ui->weightPatterns)
        changed = weights::Kind::Patterns;
    else
        return;
    const QSignalBlocker b1(ui->weightPolar), b2(ui->weightInts), b3(ui->weightPatterns);
    const weights::Values now{ui->weightPolar->value(), ui->weightInts->value(), ui->weightPatterns->value()};
    const weights::Values v = weights::typed(now, changed, value, available(ui));
    ui->weightPolar->setValue(v.polar);
    ui->weightInts->setValue(v.ints);
    ui->weightPatterns->setValue(v.patterns);
    // Read back after writing, so that marker and fill follow the numbers as the boxes rounded and
    // clamped them.
    const weights::Values shown{ui->weightPolar->value(), ui->weightInts->value(), ui->weightPatterns->value()};
    CustomPlotZoom* p = ui->fitTriangle;
    const Eigen::Vector2d q = weights::pointOf(shown);
    p->graph(p->graphCount() - 1)->setData({q.x()}, {q.y()});
    // Green is the remainder and not the INT box's number: with 0.333 and 0.333 for the others it
    // becomes 0.334.
    p->graph(0)->setBrush(fillOf({shown.polar, 1 - shown.polar - shown.patterns, shown.patterns}, 50));
    p->replot();
    setupChanged = true;
    disableParamsDueWeight();
}

void Fit_window::modifyWeight(double x, double y)
{
    Eigen::Vector2d q;
    // A refused point leaves the marker, the boxes and setupChanged as they were.
    if (!weights::placePoint(Eigen::Vector2d(x, y), available(ui), q)) return;
    CustomPlotZoom* p = ui->fitTriangle;
    p->graph(p->graphCount() - 1)->setData({q.x()}, {q.y()});
    const weights::Values v = weights::fromPoint(q);
    p->graph(0)->setBrush(fillOf(v, darkMode ? 100 : 50));
    p->replot();
    // Without the blockers the first setValue could enter setWeights while the other two boxes
    // still hold old weights.
    const QSignalBlocker b1(ui->weightPolar), b2(ui->weightInts), b3(ui->weightPatterns);
    ui->weightPatterns->setValue(v.patterns);
    ui->weightPolar->setValue(v.polar);
    ui->weightInts->setValue(v.ints);
    setupChanged = true;
    disableParamsDueWeight();
}

void Fit_window::visiblePlotData(int nFli, int nInt, int nPat)
{
    // A selector needs a choice, so two sets of a kind are required; the common label appears as
    // soon as one kind has them.
    ui->label_34->setVisible(nFli > 1 || nInt > 1 || nPat > 1);
    ui->label_plotSNP->setVisible(nFli > 1);
    ui->plotData_fli->setVisible(nFli > 1);
    ui->label_plotINT->setVisible(nInt > 1);
    ui->plotData_int->setVisible(nInt > 1);
    ui->label_plotPOW->setVisible(nPat > 1);
    ui->plotData_powder->setVisible(nPat > 1);
    const bool plotType = nInt > 0 || (nFli > 0 && flippingRatioMode);
    ui->fitPlotType->setVisible(plotType);
    ui->fitPlotType->setEnabled(plotType);
    ui->fitButton->setEnabled(nFli > 0 || nInt > 0 || nPat > 0);
    const bool crystal = nFli > 0 || nInt > 0;
    // Needs at least one phase. Without crystal faces the extinction controls further down are
    // left untouched, whatever data are loaded.
    const bool faces = !session->phases().front()->absorption.planes.empty();
    for (std::size_t i = 0; i < lambdaHalfRatios.size(); ++i) {
        lambdaHalfRatios[i]->setEnabled(crystal);
        if (!crystal) {
            lambdaHalfRatioFits[i]->setChecked(false);
            scaleFactorFits[i]->setChecked(false);
            scaleFactors[i]->setEnabled(false);
            scaleFactorFits[i]->setEnabled(false);
        }
        lambdaHalfRatioFits[i]->setEnabled(crystal);
    }
    CustomDoubleSpinBox* terms[] = {ui->x11, ui->x22, ui->x33, ui->x12, ui->x23, ui->x13};
    QCheckBox* flags[] = {ui->x11_fit, ui->x22_fit, ui->x33_fit, ui->x12_fit, ui->x23_fit, ui->x13_fit};
    for (int i = 0; i < 6; ++i) {
        terms[i]->setEnabled(crystal);
        if (!crystal) flags[i]->setChecked(false);
        flags[i]->setEnabled(crystal);
    }
    if (faces) {
        for (QWidget* w : std::initializer_list<QWidget*>{ui->useShelX, ui->useBC, ui->domainRadius, ui->mosaicity,
                                                          ui->distribution, ui->domainRadius_fit, ui->mosaicity_fit})
            w->setEnabled(crystal);
        if (!crystal) {
            ui->domainRadius_fit->setChecked(false);
            ui->mosaicity_fit->setChecked(false);
        }
    }
    CustomPlotZoom* p = ui->fitTriangle;
    QCPGraph* marker = p->graph(p->graphCount() - 1);
    // Emptying the marker also resets the state: the next call with data finds it empty and picks
    // a corner again.
    if (!crystal && nPat <= 0) {
        marker->data()->clear();
        p->graph(0)->setBrush(QColor(255, 255, 255, 50));
        p->replot();
        return;
    }
    // A marker that has a point means weights are already chosen, and loading more sets must not
    // overwrite them. Otherwise SNP takes precedence over INT, and INT over POW.
    if (!marker->data()->isEmpty()) return;
    const QSignalBlocker b1(ui->weightPolar), b2(ui->weightInts), b3(ui->weightPatterns);
    if (nFli > 0) {
        marker->setData({0.5000000000000001}, {weights::kHeight});
        p->graph(0)->setBrush(QColor(255, 0, 0, 50));
        ui->weightPolar->setValue(1.0);
    } else if (nInt > 0) {
        marker->setData({0.0}, {0.0});
        p->graph(0)->setBrush(QColor(0, 255, 0, 50));
        ui->weightInts->setValue(1.0);
    } else {
        marker->setData({1.0}, {0.0});
        p->graph(0)->setBrush(QColor(0, 0, 255, 50));
        ui->weightPatterns->setValue(1.0);
    }
    p->replot();
}
