// Which parameters may take part in a fit: the single-crystal weight rule, one scale and lambda/2 row
// per intensity set, basis-vector coefficients, and the dependent first domain and twin populations.
#include "fit_window.h"

#include "ui_fit_window.h"

#include "model/magmode.h"
#include "model/setting_ranges.h"
#include "widgets/customwidgets.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <algorithm>

namespace {

// Below this weight a data kind counts as absent (exactly 0.001 is present).
constexpr double kWeightThreshold = 0.001;

// Disabled and unflagged; the flag's signals stay quiet (the model is told separately).
void lockPair(QWidget* box, QCheckBox* fit)
{
    if (box) box->setEnabled(false);
    if (fit) {
        const QSignalBlocker block(fit);
        fit->setChecked(false);
        fit->setEnabled(false);
    }
}

// Entry i follows entry 0 of its own phase (a mode link), so the population rule derives it.
bool followsFirst(const MagMode& p, int phaseIndex, const QString& key, int i)
{
    const QString k = key.arg(i);
    return p.constraintLinks.contains(k) && p.constraintLinks.value(k) == qMakePair(phaseIndex, 0);
}

} // namespace

bool Fit_window::singleCrystalWeighted() const
{
    return !(ui->weightInts->value() < kWeightThreshold && ui->weightPolar->value() < kWeightThreshold);
}

void Fit_window::disableParamsDueWeight()
{
    // Before the tables exist (data sets reloaded at opening) the opening applies the rule itself.
    if (!parameterList) return;
    refreshLocks(); // ends with applyWeightRule, after the constraint locks
}

void Fit_window::applyWeightRule()
{
    const auto& phases = session->phases();
    MagMode& first = *phases.front();
    const bool faces = !first.absorption.planes.empty();
    const bool present = singleCrystalWeighted();
    const bool nuclear = ui->refinenuc->isChecked();

    // Without a crystal shape the extinction-model group stays as the opening left it: disabled.
    QWidget* modelGroup[] = {ui->useShelX, ui->useBC, ui->domainRadius, ui->mosaicity, ui->distribution};
    if (!faces || !present) {
        for (QWidget* w : modelGroup)
            w->setEnabled(false);
        if (faces) {
            lockPair(nullptr, ui->domainRadius_fit);
            lockPair(nullptr, ui->mosaicity_fit);
        } else {
            ui->domainRadius_fit->setEnabled(false);
            ui->mosaicity_fit->setEnabled(false);
        }
    } else {
        for (QWidget* w : std::initializer_list<QWidget*>{ui->useShelX, ui->useBC, ui->distribution})
            w->setEnabled(true);
    }

    const MagMode& shown = *phases[std::size_t(std::clamp(currentPhase, 0, int(phases.size()) - 1))];
    const int p = std::clamp(currentPhase, 0, int(phases.size()) - 1);
    // Populations that follow the first one of their phase are derived, never free.
    for (std::size_t i = 1; i < domainPopulation.size() && i < shown.magneticDomains.size(); ++i)
        if (!present || followsFirst(shown, p, QStringLiteral("domain population%1"), int(i)))
            lockPair(domainPopulation[i], domainPopulationFit[i]);
    if (nuclear)
        for (std::size_t i = 1; i < twinPopulation.size() && i < shown.twins.size(); ++i)
            if (!present || followsFirst(shown, p, QStringLiteral("twin population%1"), int(i)))
                lockPair(twinPopulation[i], twinPopulationFit[i]);
    if (present) return;

    for (std::size_t i = 0; i < scaleFactors.size(); ++i) {
        lockPair(scaleFactors[i], scaleFactorFits[i]);
        lockPair(lambdaHalfRatios[i], lambdaHalfRatioFits[i]);
    }
    QWidget* terms[] = {ui->x11, ui->x22, ui->x33, ui->x12, ui->x23, ui->x13};
    QCheckBox* termFits[] = {ui->x11_fit, ui->x22_fit, ui->x33_fit, ui->x12_fit, ui->x23_fit, ui->x13_fit};
    for (int k = 0; k < 6; ++k)
        lockPair(terms[k], termFits[k]);

    // The model mirrors the flags: no phase refines what only single-crystal data determine.
    std::fill(first.scaleRefine.begin(), first.scaleRefine.end(), 0);
    std::fill(first.lambdaHalfRefine.begin(), first.lambdaHalfRefine.end(), 0);
    for (MagMode* ph : phases) {
        ph->extinctionXRefine = 0;
        ph->extinctionTensorRefine.setZero();
        if (faces) ph->domainRadiusRefine = ph->mosaicSpreadRefine = 0;
        for (std::size_t d = 1; d < ph->magneticDomains.size(); ++d)
            ph->magneticDomains[d].refinePopulation = 0;
        if (nuclear)
            for (std::size_t t = 1; t < ph->twins.size(); ++t)
                ph->twins[t].refinePopulation = 0;
    }
}

// ---- data-set rows

void Fit_window::addScaleFactor()
{
    MagMode& first = *session->phases().front();
    const std::size_t n = scaleFactors.size() + 1;
    // A stored setup already holds the values of its later sets: a reloaded set keeps them.
    if (first.scale.size() < n) first.scale.resize(n, 1.0);
    if (first.lambdaHalf.size() < n) first.lambdaHalf.resize(n, 0.0);
    if (first.scaleRefine.size() < n) first.scaleRefine.resize(n, 0);
    if (first.lambdaHalfRefine.size() < n) first.lambdaHalfRefine.resize(n, 0);

    auto* row = new QWidget;
    auto box = [](double maximum, double value) {
        auto* b = new CustomDoubleSpinBox;
        b->setButtonSymbols(QAbstractSpinBox::NoButtons);
        b->setDecimals(5);
        b->setMaximum(maximum);
        b->setMaximumWidth(80);
        b->setSingleStep(0);
        b->setAlignment(Qt::AlignCenter);
        b->setValue(value);
        return b;
    };
    CustomDoubleSpinBox* scale = box(settingranges::phaseScale.hi, first.scale[n - 1]);
    CustomDoubleSpinBox* half = box(settingranges::lambdaHalfRatio.hi, first.lambdaHalf[n - 1]);
    auto* scaleFit = new QCheckBox;
    auto* halfFit = new QCheckBox;
    scaleFit->setChecked(first.scaleRefine[n - 1] != 0);
    halfFit->setChecked(first.lambdaHalfRefine[n - 1] != 0);
    auto* lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setAlignment(Qt::AlignCenter);
    lay->addWidget(scale);
    lay->addWidget(scaleFit);
    lay->addSpacerItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    lay->addWidget(half);
    lay->addWidget(halfFit);
    ui->scaleLayout->addWidget(row);
    scaleFactors.push_back(scale);
    lambdaHalfRatios.push_back(half);
    scaleFactorFits.push_back(scaleFit);
    lambdaHalfRatioFits.push_back(halfFit);
    for (QDoubleSpinBox* b : {static_cast<QDoubleSpinBox*>(scale), static_cast<QDoubleSpinBox*>(half)})
        connect(b, SIGNAL(valueChanged(double)), this, SLOT(parameters_changed()), Qt::UniqueConnection);
    for (QCheckBox* c : {scaleFit, halfFit})
        connect(c, SIGNAL(stateChanged(int)), this, SLOT(parameters_changed()), Qt::UniqueConnection);
    setupChanged = true;
    if (!parameterList) return; // the opening lays the lists out once the sets are in
    // The lists follow the layout with one more set; the rows keep their names.
    saveconstraints();
    showConstraintRows(currentPhase);
    disableParamsDueWeight();
}

void Fit_window::removeScaleFactor(int index)
{
    const std::size_t n = scaleFactors.size();
    if (index < 0 || std::size_t(index) >= n || n <= 1) return; // row 0 is the form's and stays
    if (parameterList) getValues(currentPhase);                 // what is being edited counts
    // The rows are positional: the model loses the set's entry, the rows behind move up.
    MagMode& first = *session->phases().front();
    auto erase = [index](auto& list) {
        if (std::size_t(index) < list.size()) list.erase(list.begin() + index);
    };
    erase(first.scale);
    erase(first.lambdaHalf);
    erase(first.scaleRefine);
    erase(first.lambdaHalfRefine);

    QWidget* container = scaleFactors.back()->parentWidget();
    for (QObject* w : std::initializer_list<QObject*>{scaleFactors.back(), lambdaHalfRatios.back(),
                                                      scaleFactorFits.back(), lambdaHalfRatioFits.back()})
        disconnect(w, nullptr, this, nullptr);
    scaleFactors.pop_back();
    lambdaHalfRatios.pop_back();
    scaleFactorFits.pop_back();
    lambdaHalfRatioFits.pop_back();
    ui->scaleLayout->removeWidget(container);
    delete container;

    for (std::size_t r = 0; r < scaleFactors.size(); ++r) {
        const QSignalBlocker b1(scaleFactors[r]), b2(lambdaHalfRatios[r]), b3(scaleFactorFits[r]),
            b4(lambdaHalfRatioFits[r]);
        scaleFactors[r]->setValue(r < first.scale.size() ? first.scale[r] : 1.0);
        lambdaHalfRatios[r]->setValue(r < first.lambdaHalf.size() ? first.lambdaHalf[r] : 0.0);
        scaleFactorFits[r]->setChecked(r < first.scaleRefine.size() && first.scaleRefine[r] != 0);
        lambdaHalfRatioFits[r]->setChecked(r < first.lambdaHalfRefine.size() &&
                                           first.lambdaHalfRefine[r] != 0);
    }
    setupChanged = true;
    if (!parameterList) return;
    // The change cycle over the shorter layout; rows naming the last set's entries are reported.
    applyConstraints(nullptr);
    disableParamsDueWeight();
}

// ---- basis vectors and populations

void Fit_window::disableBVcoefficients(int phaseIndex)
{
    // The locks of the shown phase include the coefficient rule (lockConstrainedWidgets).
    if (phaseIndex != currentPhase || !parameterList) return;
    refreshLocks();
}

void Fit_window::dompops_valueChanged(double)
{
    const auto& phases = session->phases();
    if (currentPhase < 0 || currentPhase >= int(phases.size())) return;
    const MagMode& ph = *phases[std::size_t(currentPhase)];
    const std::size_t n = std::min(domainPopulation.size(), ph.magneticDomains.size());
    if (n == 0) return;
    std::vector<std::size_t> group{0};
    double others = 0;
    for (std::size_t i = 1; i < n; ++i) {
        if (followsFirst(ph, currentPhase, QStringLiteral("domain population%1"), int(i)))
            group.push_back(i);
        else
            others += domainPopulation[i]->value();
    }
    const double share = (1.0 - others) / double(group.size());
    for (std::size_t i : group) {
        const QSignalBlocker block(domainPopulation[i]);
        domainPopulation[i]->setValue(share); // the box clamps to 0 ... 1
    }
}

void Fit_window::twinpops_valueChanged(double)
{
    const auto& phases = session->phases();
    if (currentPhase < 0 || currentPhase >= int(phases.size())) return;
    const MagMode& ph = *phases[std::size_t(currentPhase)];
    const std::size_t n = std::min(twinPopulation.size(), ph.twins.size());
    if (n == 0) return;
    std::size_t group = 1;
    double others = 0;
    for (std::size_t i = 1; i < n; ++i) {
        if (followsFirst(ph, currentPhase, QStringLiteral("twin population%1"), int(i)))
            ++group;
        else
            others += twinPopulation[i]->value();
    }
    // Only the first is written here; its followers take its value when the mode links are applied.
    const QSignalBlocker block(twinPopulation[0]);
    twinPopulation[0]->setValue((1.0 - others) / double(group));
}
