// The profile side of the powder panel: the inputs each peak function uses, the quick resolution plot,
// the plot's zoom for the settings dialog and the data viewer of a pattern.
#include "fit_window.h"

#include "pattern_panel_profile.h"
#include "ui_fit_window.h"
#include "viewdata.h"

#include "widgets/customplotzoom.h"
#include "app/maps_projections.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>
#include <qcustomplot.h>

namespace {

// Written as code points, so the labels do not depend on how the compiler decodes the source file.
const QChar kDelta(0x0394), kEta(0x03b7), kSigma(0x03c3), kGamma(0x03b3), kAlpha(0x03b1), kBeta(0x03b2),
    kKappa(0x03ba), kTheta(0x03b8);

// A label, its value box and its fit box.
struct Group
{
    QLabel* label;
    QWidget* box;
    QCheckBox* fit;
};

// Leaves the fit boxes' check marks as they are: a parameter marked for refinement is still marked
// once its box is usable again.
void enable(std::initializer_list<QWidget*> widgets)
{
    for (QWidget* w : widgets)
        w->setEnabled(true);
}

// Unlike switchGroup, this keeps a checked fit box checked, so locking a linked value does not
// alter its refinement mark.
void disable(std::initializer_list<QWidget*> widgets)
{
    for (QWidget* w : widgets)
        w->setEnabled(false);
}

// Off also unchecks the fit box, so the read-back does not refine a value the function ignores.
void switchGroup(const Group& g, bool on)
{
    g.label->setEnabled(on);
    g.box->setEnabled(on);
    g.fit->setEnabled(on);
    if (!on) {
        // Unchecking would otherwise emit the box's toggled signal and run connected slots while
        // the panel is still half switched.
        const QSignalBlocker quiet(g.fit);
        g.fit->setChecked(false);
    }
}

// The rest is read as Latin-1, so a Greek letter has to come in through the QChar argument.
QString sub(QChar lead, const char* rest)
{
    return QString(lead) + QLatin1String(rest);
}

QString sub(QChar a, QChar b, const char* rest)
{
    return QString(a) + QString(b) + QLatin1String(rest);
}

} // namespace

// Works in three passes: rename the labels and enable the common boxes, switch six groups by what
// the chosen function uses, then lock the linked values. The lock must come last, because the
// earlier passes enable boxes without looking at the links.
void Fit_window::togglePeakFunctionValues(const QString& kind)
{
    const bool nuclear = kind == QLatin1String("nuc");
    // A kind other than "nuc" or "mag" leaves the panel untouched.
    if (!nuclear && kind != QLatin1String("mag")) return;
    PowderPattern* p = shownPattern();
    // With no shown pattern, or a phase index outside its constraint list, the map is empty and
    // nothing gets locked.
    const QMap<QString, QPair<int, int>> links =
        p && currentPhase >= 0 && currentPhase < int(p->phaseConstraints.size())
            ? p->phaseConstraints[std::size_t(currentPhase)]
            : QMap<QString, QPair<int, int>>();
    // Width and asymmetry labels follow the nuclear function for both contributions.
    const int nucRow = ui->peakFunction->currentIndex();
    // Taken from the nuclear row even when kind is "mag". After a change of the nuclear function
    // the "mag" call is needed too, or the increment labels keep their former names.
    const bool tof = patternpanel::timeOfFlightFunction(nucRow);

    if (nuclear) {
        // Undoes the locks of an earlier call. Eta, X, Y, S1, SL and DL are not listed, because
        // the loop further down sets them on or off.
        enable({ui->u, ui->u_fit, ui->v, ui->v_fit, ui->w, ui->w_fit, ui->Ig, ui->Ig_fit, ui->Asy1, ui->Asy1_fit,
                ui->Asy2, ui->Asy2_fit, ui->Asy3, ui->Asy3_fit, ui->Asy4, ui->Asy4_fit});
        ui->label_u->setText(tof ? sub(kSigma, "<sub>2</sub> =") : QStringLiteral("u ="));
        ui->label_v->setText(tof ? sub(kSigma, "<sub>1</sub> =") : QStringLiteral("v ="));
        ui->label_w->setText(tof ? sub(kSigma, "<sub>0</sub> =") : QStringLiteral("w ="));
        ui->label_Ig->setText(tof ? sub(kGamma, "<sub>2</sub> =") : QStringLiteral("I<sub>G</sub> ="));
        ui->label_X->setText(tof ? sub(kGamma, "<sub>1</sub> =") : QStringLiteral("X ="));
        ui->label_Y->setText(tof ? sub(kGamma, "<sub>0</sub> =") : QStringLiteral("Y ="));
        ui->label_Asy1->setText(tof ? sub(kAlpha, "<sub>0</sub> =") : QStringLiteral("A<sub>1</sub> ="));
        ui->label_Asy2->setText(tof ? sub(kAlpha, "<sub>1</sub> =") : QStringLiteral("A<sub>2</sub> ="));
        ui->label_Asy3->setText(tof ? sub(kBeta, "<sub>0</sub> =") : QStringLiteral("A<sub>3</sub> ="));
        // The fourth box has three names: A4 outside time of flight, beta 1 for row 9, and kappa
        // for the other time-of-flight rows.
        ui->label_Asy4->setText(!tof ? QStringLiteral("A<sub>4</sub> =")
                                     : nucRow == 9 ? sub(kBeta, "<sub>1</sub> =") : sub(kKappa, " ="));
        // Row 6 is tested first and reads the box as the exponent m. In time of flight the name
        // I_G moves to this box, since the Ig box has just been renamed gamma 2.
        ui->label_eta->setText(nucRow == 6 ? QStringLiteral("m =")
                               : tof       ? QStringLiteral("I<sub>G</sub> =")
                                           : sub(kEta, " ="));
    } else {
        enable({ui->deltaU, ui->deltaU_fit, ui->deltaV, ui->deltaV_fit, ui->deltaW, ui->deltaW_fit, ui->IgMag,
                ui->IgMag_fit, ui->Asy1mag, ui->Asy1mag_fit, ui->Asy2mag, ui->Asy2mag_fit, ui->Asy3mag,
                ui->Asy3mag_fit, ui->Asy4mag, ui->Asy4mag_fit});
        ui->label_deltaU->setText(tof ? sub(kDelta, kSigma, "<sub>2m</sub> =") : sub(kDelta, "u<sub>m</sub> ="));
        ui->label_deltaV->setText(tof ? sub(kDelta, kSigma, "<sub>1m</sub> =") : sub(kDelta, "v<sub>m</sub> ="));
        ui->label_deltaW->setText(tof ? sub(kDelta, kSigma, "<sub>0m</sub> =") : sub(kDelta, "w<sub>m</sub> ="));
        ui->label_IgMag->setText(tof ? sub(kDelta, kGamma, "<sub>2m</sub> =") : sub(kDelta, "I<sub>Gm</sub> ="));
        ui->label_Xmag->setText(tof ? sub(kDelta, kGamma, "<sub>1m</sub> =") : sub(kDelta, "X<sub>m</sub> ="));
        ui->label_Ymag->setText(tof ? sub(kDelta, kGamma, "<sub>0m</sub> =") : sub(kDelta, "Y<sub>m</sub> ="));
        ui->label_Asy1mag->setText(tof ? sub(kDelta, kAlpha, "<sub>0m</sub> =") : sub(kDelta, "A<sub>1m</sub> ="));
        ui->label_Asy2mag->setText(tof ? sub(kDelta, kAlpha, "<sub>1m</sub> =") : sub(kDelta, "A<sub>2m</sub> ="));
        ui->label_Asy3mag->setText(tof ? sub(kDelta, kBeta, "<sub>0m</sub> =") : sub(kDelta, "A<sub>3m</sub> ="));
        ui->label_Asy4mag->setText(!tof          ? sub(kDelta, "A<sub>4m</sub> =")
                                   : nucRow == 9 ? sub(kDelta, kBeta, "<sub>1m</sub> =")
                                                 : sub(kDelta, kKappa, " ="));
        // This label follows the magnetic function's own row, unlike the width labels above. With
        // nuclear row 6 and a magnetic function that is neither row 6 nor time of flight, one box
        // is labelled m and the other delta eta.
        const int magRow = ui->peakFunctionMag->currentIndex();
        // The box holds what the magnetic peaks add to the nuclear box's value, whichever function reads it.
        const bool pearson = magRow == 6, tofMag = patternpanel::timeOfFlightFunction(magRow);
        ui->label_etaMag->setText(pearson  ? sub(kDelta, "m<sub>m</sub> =")
                                  : tofMag ? sub(kDelta, "I<sub>Gm</sub> =")
                                           : sub(kDelta, kEta, "<sub>m</sub> ="));
        const QString tip =
            pearson ? tr("The magnetic peaks' increment of the Pearson VII exponent: their exponent is the "
                         "nuclear box's value plus this one")
            : tofMag
                ? tr("The magnetic peaks' increment of I<sub>G</sub>: theirs is the nuclear box's value plus "
                     "this one")
                : tr("The magnetic peaks' increment of the mixing %1: theirs is the nuclear box's value plus "
                     "this one")
                      .arg(kEta);
        ui->label_etaMag->setToolTip(tip);
        ui->etaMag->setToolTip(tip);
    }

    // Which groups are usable depends on the contribution's own function, so the magnetic boxes
    // follow the magnetic row here.
    const int row = nuclear ? nucRow : ui->peakFunctionMag->currentIndex();
    const patternpanel::ProfileGroups on = patternpanel::profileGroups(row);
    // Box names of the six groups; the labels are "label_" + name, the fit boxes name + "_fit".
    const char* nucNames[] = {"eta", "X", "Y", "S1", "SL", "DL"};
    const char* magNames[] = {"etaMag", "Xmag", "Ymag", "S1mag", "SLmag", "DLmag"};
    // The order must match both name lists, since one index reads all three: k = 2 pairs "Y" or
    // "Ymag" with on.Y.
    const bool states[] = {on.eta, on.X, on.Y, on.S1, on.SL, on.DL};
    for (int k = 0; k < 6; ++k) {
        const QString n = QLatin1String(nuclear ? nucNames[k] : magNames[k]);
        // The widgets are found by object name. For k = 0 and "mag" these are label_etaMag, etaMag
        // and etaMag_fit. A group with one of the three not found is skipped whole, so renaming a
        // widget in the form ends its switching without an error.
        const Group g{formChild<QLabel>(QStringLiteral("label_") + n), formChild<QWidget>(n),
                      formChild<QCheckBox>(n + QStringLiteral("_fit"))};
        if (g.label && g.box && g.fit) switchGroup(g, states[k]);
    }

    // Lock step: linked values follow their source and are not edited here.
    const QString contribution = nuclear ? QStringLiteral("(nuclear)") : QStringLiteral("(magnetic)");
    // The keys are plain text such as "profile (nuclear)" and must match the stored link names
    // character for character.
    if (links.contains(QStringLiteral("profile ") + contribution)) {
        if (nuclear)
            disable({ui->u, ui->u_fit, ui->v, ui->v_fit, ui->w, ui->w_fit, ui->Ig, ui->Ig_fit, ui->eta, ui->eta_fit,
                     ui->X, ui->X_fit, ui->Y, ui->Y_fit, ui->S1, ui->S1_fit});
        else
            disable({ui->deltaU, ui->deltaU_fit, ui->deltaV, ui->deltaV_fit, ui->deltaW, ui->deltaW_fit, ui->IgMag,
                     ui->IgMag_fit, ui->etaMag, ui->etaMag_fit, ui->Xmag, ui->Xmag_fit, ui->Ymag, ui->Ymag_fit,
                     ui->S1mag, ui->S1mag_fit});
    }
    // Either name locks the same boxes, whichever function is selected. SL and DL belong to this
    // link, while S1 is locked with the profile.
    if (links.contains(QStringLiteral("asymmetry ") + contribution) ||
        links.contains(QStringLiteral("rise and decay ") + contribution)) {
        if (nuclear)
            disable({ui->Asy1, ui->Asy1_fit, ui->Asy2, ui->Asy2_fit, ui->Asy3, ui->Asy3_fit, ui->Asy4, ui->Asy4_fit,
                     ui->SL, ui->SL_fit, ui->DL, ui->DL_fit});
        else
            disable({ui->Asy1mag, ui->Asy1mag_fit, ui->Asy2mag, ui->Asy2mag_fit, ui->Asy3mag, ui->Asy3mag_fit,
                     ui->Asy4mag, ui->Asy4mag_fit, ui->SLmag, ui->SLmag_fit, ui->DLmag, ui->DLmag_fit});
    }
}

// Whatever is not "x" gives the vertical range, so a misspelt axis name does not show up as an
// error.
PowderPattern::Range Fit_window::getPatternPlotZoomRange(const QString& axis) const
{
    const QCPRange r = axis == QLatin1String("x") ? ui->patternPlot->xAxis->range() : ui->patternPlot->yAxis->range();
    return PowderPattern::Range(r.lower, r.upper);
}

// The options go to the whole list of patterns, but only the shown one is recalculated and redrawn
// here. Without a shown pattern the options are still stored.
void Fit_window::setPatternOptions(bool constrainLattice, bool constrainPropagationVector, int peakProfileRange,
                                   int calcPatternExcluded)
{
    const auto& list = session->patterns();
    if (list.empty()) return;
    for (PowderPattern* p : list) {
        p->constrainLattice = constrainLattice;
        p->constrainPropagationVector = constrainPropagationVector;
        p->peakProfileRange = peakProfileRange;
        p->calcPatternExcluded = calcPatternExcluded;
    }
    PowderPattern* p = shownPattern();
    if (!p) return;
    p->updateReflections(); // the window's reach decides which reflections reach the data
    p->calcReflections();
    p->calcPattern();
    // Read before plot_pattern redraws, so the zoom now on screen becomes the stored full range.
    p->fullXRange = getPatternPlotZoomRange(QStringLiteral("x"));
    p->fullYRange = getPatternPlotZoomRange(QStringLiteral("y"));
    plot_pattern(p);
}

// The curves come from the values in the panel's boxes, not from those stored in the pattern, and
// nothing is written back. The pattern only supplies the x positions.
void Fit_window::plotQuickXY()
{
    PowderPattern* p = shownPattern();
    if (!p || p->x.isEmpty()) return;
    const QVector<double>& x = p->x;
    const double u = ui->u->value(), v = ui->v->value(), w = ui->w->value(), ig = ui->Ig->value();
    const double du = ui->deltaU->value(), dv = ui->deltaV->value(), dw = ui->deltaW->value(),
                 dig = ui->IgMag->value();
    QVector<QVector<double>> xs{x}, ys{patternpanel::resolutionCurve(x, u, v, w, ig)};
    QStringList names{QStringLiteral("nuclear")};
    // The magnetic boxes hold increments: u = 0.10 with a deltaU of 0.02 draws the second curve
    // with 0.12. When no increment exceeds 1e-6 in size, that curve would lie on the nuclear one
    // and is left out.
    if (std::max({std::abs(du), std::abs(dv), std::abs(dw), std::abs(dig)}) > 1e-6) {
        xs << x;
        ys << patternpanel::resolutionCurve(x, u + du, v + dv, w + dw, ig + dig);
        names << QStringLiteral("magnetic");
    }
    // The widths have no uncertainty: no error bars (zero-length bars on every point would only
    // thicken the curve).
    const QVector<QVector<double>> errors;
    // The upper end from the finite widths only: a negative argument leaves gaps, not the scale.
    double top = 0.0;
    for (const QVector<double>& y : ys)
        for (double f : y)
            if (std::isfinite(f)) top = std::max(top, f);
    // A tenth of headroom: a largest width of 0.4 gives an axis up to 0.44. With no finite
    // positive width, 1.0 keeps the axis from collapsing to zero height.
    const double upper = top > 0.0 ? 1.1 * top : 1.0;
    auto* plot = new Maps_projections(this, xs, ys, errors, false, true, tr("Resolution curve"),
                                      QStringLiteral("2") + kTheta + QStringLiteral(" (deg)"),
                                      QStringLiteral("FWHM (deg)"), ys.size() > 1, names, false, false, 0.0, upper,
                                      false);
    // Closing the plot frees it. Otherwise each click would leave one more hidden child until this
    // window is destroyed.
    plot->setAttribute(Qt::WA_DeleteOnClose);
    CustomPlotZoom* source = ui->patternPlot;
    plot->setFontLabels(source->xAxis->labelFont().pointSize(), source->xAxis->tickLabelFont().pointSize(),
                        source->labelFontSize);
    plot->show();
    plot->raise();
    plot->activateWindow();
}

void Fit_window::on_viewPattern_clicked()
{
    const int count = int(session->patterns().size());
    if (count == 0) return;
    int row = ui->loadedPatterns->currentRow();
    // No selection gives row -1, and a row beyond the loaded patterns is possible too. Both open
    // the first pattern.
    if (row < 0 || row >= count) row = 0;
    auto* view = new ViewData(this, "pattern", row);
    viewDataWindow = view;
    view->show();
    view->raise();
    view->activateWindow();
}
