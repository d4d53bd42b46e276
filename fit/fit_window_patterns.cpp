// The powder panel's spine: loading patterns, the stored ones on opening, switching the shown pattern
// and phase, the two-way mapping between the section's widgets and the pattern, the central edit
// handler, the links and the tied cell boxes.
#include "fit_window.h"
#include "widgets/shown_value.h"

#include "pattern_panel_calc.h"
#include "pattern_panel_profile.h"
#include "ui_fit_window.h"

#include "app/app_host.h"
#include "app/calculation_progress.h"
#include "model/magmode.h"
#include "model/powderpattern_links.h"
#include "model/powderpattern_slots.h"
#include "widgets/app_settings.h"
#include "widgets/customplotzoom.h"
#include "widgets/customwidgets.h"
#include "widgets/file_question.h"
#include "widgets/messages.h"
#include "widgets/plot_owners.h"

#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <qcustomplot.h>

namespace {

// Both letters are given by code point, so the label and menu texts built from them do not depend
// on the encoding of the source.
const QChar kTheta(0x03b8), kAlpha(0x03b1);

// Sits between the pattern plot and its frame, so the plot finds its owner for the editing modes
// without the fit window taking on the interface of the other plots.
class PatternPlotHost : public QWidget, public PatternPlotOwner
{
public:
    PatternPlotHost(Fit_window* w, QWidget* parent) : QWidget(parent), fit(w) {}
    // The queries and edits go straight to the window, so the host keeps no copy of the pattern or
    // phase: the plot sees whatever currentPattern and currentPhase select at the moment of the
    // call.
    PowderPattern* plottedPattern() override { return fit->shownPattern(); }
    int plottedPhase() const override { return fit->shownPhase(); }
    void addBgrPoint(double x, double y, int flag, bool replot) override { fit->addBgrPoint(x, y, flag, replot); }
    void modifyBgrPoint(int i, double x, double y) override { fit->modifyBgrPoint(i, x, y); }
    void reorderBgrPoints() override { fit->reorderBgrPoints(); }
    void deleteBgrPoint(int i) override { fit->deleteBgrPoint(i); }
    void addExclRegion(PowderPattern::Range range, bool replot) override { fit->addExclRegion(range, replot); }
    void modifyExclRegion(int i, double x, const QString& end) override { fit->modifyExclRegion(i, x, end); }
    void deleteExclRegion(double x) override { fit->deleteExclRegion(x); }
    void addSatellite(double x) override { fit->addSatellite(x); }
    void modifySatellite(int i, double x) override { fit->modifySatellite(i, x); }
    void removeSatellite(int i) override { fit->removeSatellite(i); }
    // Weights and reflection texts are not served through this host: the edit does nothing and the
    // text comes back empty.
    void modifyWeight(double, double) override {}
    QString reflectionText(const QString&, double, double) const override { return QString(); }

private:
    // Borrowed pointer: showStoredPatterns creates the host and passes the window itself.
    Fit_window* fit;
};

// Bounds-checked read for the per-phase and flag lists: an index of -1 or one past the end gives
// `fill` instead of reading outside. The result is a copy, so writing to it leaves the list alone;
// put is the way to write.
template <class T> T at(const std::vector<T>& v, int j, T fill = T())
{
    return j >= 0 && j < int(v.size()) ? v[std::size_t(j)] : fill;
}

// The phase list has its own overload: the answer for an index outside it is a null pointer, which
// callers test before use.
const MagMode* at(const PatternPhases& v, int j)
{
    return j >= 0 && j < int(v.size()) ? v[std::size_t(j)] : nullptr;
}

// Writes entry j and grows a list that is too short. The new entries in between take the same
// value: with one entry present, put(v, 3, 7) leaves the first as it was and makes entries 1, 2
// and 3 equal to 7. A negative j, meaning no phase is chosen, is ignored.
template <class T> void put(std::vector<T>& v, int j, const T& value)
{
    if (j < 0) return;
    if (int(v.size()) <= j) v.resize(std::size_t(j + 1), value);
    v[std::size_t(j)] = value;
}

// Sets a box without its valueChanged. The tied boxes are written this way, so one typed value
// does not start the edit handler again for each follower. The box still clamps the value to its
// range.
void setValue(QDoubleSpinBox* box, double v)
{
    const QSignalBlocker block(box);
    box->setValue(v);
}

// Widgets of the per-phase values with fit flags, in flag order (45 entries).
struct PhaseField
{
    // Pointer to the member list, so that one loop can reach any of the values as p->*list for a
    // given pattern, with the phase as index into it.
    std::vector<double> PowderPattern::*list;
    // Object name of the value's spin box. The matching fit check box is looked up under the same
    // name with "_fit" appended, so a renamed widget has to be renamed here and in its check box.
    const char* box;
};

// The position in this table is the slot number: it indexes phaseFlags and is the argument of
// powderslots::slotRange. Slots are also used as bare numbers, such as 6 for Bov, 11 for eta, 30
// for etaMag and 26 to 41 for the magnetic profile, so moving an entry would shift stored flags
// and ranges to other values.
const PhaseField kPhaseFields[45] = {
    {&PowderPattern::a, "latticeA"},        {&PowderPattern::b, "latticeB"},
    {&PowderPattern::c, "latticeC"},        {&PowderPattern::alpha, "latticeAlpha"},
    {&PowderPattern::beta, "latticeBeta"},  {&PowderPattern::gamma, "latticeGamma"},
    {&PowderPattern::Bov, "Bov"},           {&PowderPattern::u, "u"},
    {&PowderPattern::v, "v"},               {&PowderPattern::w, "w"},
    {&PowderPattern::Ig, "Ig"},             {&PowderPattern::eta, "eta"},
    {&PowderPattern::X, "X"},               {&PowderPattern::Y, "Y"},
    {&PowderPattern::S1, "S1"},             {&PowderPattern::A1, "Asy1"},
    {&PowderPattern::A2, "Asy2"},           {&PowderPattern::A3, "Asy3"},
    {&PowderPattern::A4, "Asy4"},           {&PowderPattern::S_L, "SL"},
    {&PowderPattern::D_L, "DL"},            {&PowderPattern::P1, "P1"},
    {&PowderPattern::P2, "P2"},             {&PowderPattern::qx, "qx"},
    {&PowderPattern::qy, "qy"},             {&PowderPattern::qz, "qz"},
    {&PowderPattern::deltaU, "deltaU"},     {&PowderPattern::deltaV, "deltaV"},
    {&PowderPattern::deltaW, "deltaW"},     {&PowderPattern::IgMag, "IgMag"},
    {&PowderPattern::etaMag, "etaMag"},     {&PowderPattern::Xmag, "Xmag"},
    {&PowderPattern::Ymag, "Ymag"},         {&PowderPattern::S1mag, "S1mag"},
    {&PowderPattern::A1mag, "Asy1mag"},     {&PowderPattern::A2mag, "Asy2mag"},
    {&PowderPattern::A3mag, "Asy3mag"},     {&PowderPattern::A4mag, "Asy4mag"},
    {&PowderPattern::S_Lmag, "SLmag"},      {&PowderPattern::D_Lmag, "DLmag"},
    {&PowderPattern::P1mag, "P1mag"},       {&PowderPattern::P2mag, "P2mag"},
    {&PowderPattern::abs1, "powderAbs1"},   {&PowderPattern::abs2, "powderAbs2"},
    {&PowderPattern::ext, "powderExt"}};

// Slots 23 (qx) to 41 (P2mag) matter only with a magnetic contribution. Slots 42 to 44, absorption
// and extinction, come after them in the table but belong to the phase as a whole, hence the upper
// end.
bool magneticSlot(int s)
{
    return s >= 23 && s <= 41;
}

bool hasMagneticSites(const MagMode* m)
{
    return m && !m->magneticSites.empty();
}

// The eta box holds a mixing, or the exponent of a Pearson VII peak, and the etaMag box the magnetic peaks'
// increment of it: their ranges follow the functions.
void holdEtaRanges(QDoubleSpinBox* eta, QDoubleSpinBox* etaMag, bool constantWavelength, int peakFunction,
                   int peakFunctionMag)
{
    // Slots 11 and 30 are eta and etaMag. The increment's range depends on the nuclear function as
    // well as the magnetic one, so both boxes have to be set again when either function changes.
    const settingranges::Range r = powderslots::slotRange(11, constantWavelength, peakFunction);
    // setRange pulls a value outside the new range to its nearest end and then emits valueChanged.
    // Callers therefore quiet the section first, and set the ranges before they fill in the
    // values.
    eta->setRange(r.lo, r.hi);
    const settingranges::Range m = powderslots::slotRange(30, constantWavelength, peakFunction, peakFunctionMag);
    etaMag->setRange(m.lo, m.hi);
}

} // namespace

// Null when no pattern is chosen or the index is past the list, so callers test it. The session
// keeps the object; the pointer is good only as long as the pattern stays in the session's list.
PowderPattern* Fit_window::shownPattern() const
{
    const auto& list = session->patterns();
    return currentPattern >= 0 && currentPattern < int(list.size()) ? list[std::size_t(currentPattern)] : nullptr;
}

// Looks the phase up in the pattern's own list, which addPowderData copies from the session. Null
// without a pattern or with currentPhase outside the list.
const MagMode* Fit_window::shownPatternPhase() const
{
    const PowderPattern* p = shownPattern();
    return p ? at(p->phases, currentPhase) : nullptr;
}

// Switches off whichever editing modes are on. setChecked from code does not emit clicked, so each
// slot is called by hand; without that the button would be up while the mode's handler had not
// run.
void Fit_window::leavePatternModes()
{
    if (ui->bgrSelect->isChecked()) {
        ui->bgrSelect->setChecked(false);
        on_bgrSelect_clicked(false);
    }
    if (ui->excludedRegionsSelect->isChecked()) {
        ui->excludedRegionsSelect->setChecked(false);
        on_excludedRegionsSelect_clicked(false);
    }
    if (ui->satelliteSelect->isChecked()) {
        ui->satelliteSelect->setChecked(false);
        on_satelliteSelect_clicked(false);
    }
}

// Stores the axis ranges now on screen in the pattern. The edit handlers call it after the
// recalculation and before plot_pattern, so that an edit redraws with the part of the pattern the
// user is looking at.
void Fit_window::keepZoom(PowderPattern* p)
{
    if (!p) return;
    p->fullXRange = PowderPattern::Range(ui->patternPlot->xAxis->range().lower, ui->patternPlot->xAxis->range().upper);
    p->fullYRange = PowderPattern::Range(ui->patternPlot->yAxis->range().lower, ui->patternPlot->yAxis->range().upper);
}

// ---- opening

void Fit_window::showStoredPatterns()
{
    // The plot's owner for the editing modes, between the plot and its frame.
    if (!patternPlotHost) {
        // This block runs once, guarded by patternPlotHost: a second pass would insert another
        // host and connect the menus twice, so that one right click would open two.
        QLayout* frame = ui->bgrFrame->layout();
        patternPlotHost = new PatternPlotHost(this, ui->bgrFrame);
        auto* lay = new QVBoxLayout(patternPlotHost);
        lay->setContentsMargins(0, 0, 0, 0);
        delete frame->replaceWidget(ui->patternPlot, patternPlotHost); // the old item is ours
        // The plot moves into the host only after the host has taken its place in the frame's
        // layout. Adding it here also makes the host its parent, which puts the host on the way
        // from the plot up to the window.
        lay->addWidget(ui->patternPlot);
        for (QLabel* l : {ui->labelSection3, ui->labelSection4, ui->labelSection9, ui->labelSection10,
                          ui->labelSection11, ui->labelSection12, ui->labelSection6, ui->labelSection7,
                          ui->labelSection13}) {
            // Qt emits customContextMenuRequested only under this policy; with the default one the
            // connection below would stay silent.
            l->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(l, &QWidget::customContextMenuRequested, this, &Fit_window::patternSection_customContextMenuRequested);
        }
        ui->lambda1->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(ui->lambda1, &QWidget::customContextMenuRequested, this, &Fit_window::lambda_customContextMenuRequested);
        for (QWidget* w : std::initializer_list<QWidget*>{ui->tthMin, ui->tthMax, ui->ymin, ui->ymax}) {
            w->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(w, &QWidget::customContextMenuRequested, this, &Fit_window::boundaries_customContextMenuRequested);
        }
        for (QWidget* w : std::initializer_list<QWidget*>{ui->nuclearContribution, ui->magneticContribution})
            connect(w, &QWidget::customContextMenuRequested, this,
                    &Fit_window::nucMagContribution_customContextMenuRequested);
        connect(ui->patternPhase, qOverload<int>(&QComboBox::currentIndexChanged), this, &Fit_window::patternPhaseChosen);
        lastPath = host->openDirectory();
    }
    const std::vector<PowderPattern*> stored = session->patterns();
    // Links are cleaned before the first pattern is added, because addPowderData applies the links
    // over the whole session list, including patterns that have no row in the widgets yet.
    patternlinks::dropInvalidLinks(stored);
    // Stored patterns keep their weights and values: equalWeights is false and stored is true. The
    // returned text can be ignored, since it is filled only for newly loaded patterns.
    for (PowderPattern* p : stored)
        addPowderData(p, false, true);
}

void Fit_window::on_loadPatternDat_clicked()
{
    const QString path = fileQuestion.open(this, tr("Open powder pattern"), lastPath,
                                           tr("TK, GSAS and Quorvex patterns (*.dat *.qvx *.gss *.xys)"));
    if (path.isEmpty()) {
        raise();
        return;
    }
    // Remembered before the file is read, so the next question opens at this place even when the
    // file turns out to be unreadable.
    lastPath = path;
    auto pattern = std::make_unique<PowderPattern>(path, ui->instrType->currentIndex());
    // A file that fails or holds no points ends here: the unique_ptr frees the pattern, and
    // neither the session nor the widgets have been touched.
    if (pattern->fileError || pattern->x.isEmpty()) {
        QMessageBox::critical(this, tr("Error"), patternpanel::readFailure(*pattern));
        return;
    }
    // The raw pointer is taken before the move, since `pattern` is empty once the session owns the
    // object.
    PowderPattern* p = pattern.get();
    QStringList notices{patternpanel::readNotice(*p)};
    // Must come before addPowderData, which looks the pattern up in the session's list and returns
    // at once if it is not there.
    session->addPattern(std::move(pattern));
    notices << addPowderData(p, true, false);
    // Parts with nothing to say are dropped, so the remaining notices are joined without blank
    // paragraphs and a load without remarks shows no message.
    notices.removeAll(QString());
    if (!notices.isEmpty()) messages::warn(this, notices.join(QStringLiteral("\n\n")));
    raise();
}

QString Fit_window::addPowderData(PowderPattern* p, bool equalWeights, bool stored)
{
    // Brings a pattern the session already owns into the panel. It adds the list entries, fills in
    // start values for a new pattern or takes over the stored ones, brings the per-phase lists to
    // length, then shows, calculates and plots. The result names values that had to be held at the
    // end of a range, and is empty otherwise.
    if (!p) return QString();
    // A tab that is not in the widget is put in front of the last one: with four tabs present it
    // goes to index 3. The max covers an empty tab widget, where the index would be -1.
    if (patternsTab && ui->tabWidget->indexOf(patternsTab) < 0)
        ui->tabWidget->insertTab(std::max(0, ui->tabWidget->count() - 1), patternsTab, QStringLiteral("Patterns"));
    const auto& list = session->patterns();
    const auto found = std::find(list.begin(), list.end(), p);
    if (found == list.end()) return QString();
    const int index = int(found - list.begin());
    // The per-phase lists of the pattern are indexed like this phase list, so it is renewed before
    // any of them is filled or extended.
    p->phases = session->phases();
    const App_settings& s = host->preferences();
    {
        // Adding the first item to a combo box, and choosing the new one, emit
        // currentIndexChanged. Unblocked, that would show and plot the pattern before its lists
        // below are filled. The block ends with this scope.
        const QSignalBlocker b1(ui->patternFileName), b2(ui->plotData_powder);
        const QString name = patternpanel::displayName(p->file);
        ui->plotData_powder->addItem(name);
        ui->patternFileName->addItem(name);
        ui->patternFileName->setCurrentIndex(ui->patternFileName->count() - 1);
    }
    // Set by hand because the chooser's signal was blocked. From here on shownPattern returns the
    // new pattern, which the tables and setters below rely on.
    currentPattern = index;
    ui->loadedPatterns->addItem(patternpanel::listEntry(*p));
    ui->loadedPatterns->show();
    ui->loadedPatterns->setCurrentRow(ui->loadedPatterns->count() - 1);
    currentPatternRow = ui->loadedPatterns->count() - 1;
    for (QWidget* w : std::initializer_list<QWidget*>{ui->fitButton, ui->viewPattern, ui->savePattern})
        w->setEnabled(true);
    showPlotExportState();
    ui->refineNucPowder->show();
    ui->puremagPowder->show();
    // Loading a pattern resets the weights of the whole list to equal shares: with four patterns
    // each gets 0.25, replacing weights set by hand. The entries are then written again from the
    // changed patterns.
    if (equalWeights) {
        const int n = int(list.size());
        for (int i = 0; i < n; ++i) {
            list[std::size_t(i)]->weight = 1.0 / n;
            if (QListWidgetItem* item = ui->loadedPatterns->item(i))
                item->setText(patternpanel::listEntry(*list[std::size_t(i)]));
        }
    }
    int widest = 0;
    for (int i = 0; i < ui->loadedPatterns->count(); ++i)
        widest = std::max(widest, ui->loadedPatterns->sizeHintForColumn(0));
    // The list is held at its widest entry plus 30 pixels, so a hint of 200 gives 230. A hint of 9
    // or less is taken as no usable width and gives 350.
    const int width = widest > 9 ? widest + 30 : 350;
    ui->loadedPatterns->setMinimumWidth(width);
    ui->loadedPatterns->setMaximumWidth(width);
    ui->weightPatterns->setMaximum(1.0);
    ui->weightPatterns->setEnabled(true);
    ui->label_weightPatterns->setEnabled(true);
    // The first data set of any kind puts the weight point at its corner (that kind's weight 1).
    visiblePlotData(int(fliData.size()), int(intData.size()), int(list.size()));

    const int phases = int(p->phases.size());
    QStringList held;
    if (stored) {
        p->takeStoredLists();
        // The first five flags belong to lambda1, zeroShift, deltaX, deltaY and the scale; those
        // of the background start at index 5. A shorter stored list is filled up with 0, which
        // means not refined.
        if (p->patternFlags.size() < std::size_t(5)) p->patternFlags.resize(5, 0);
    } else {
        p->source = s.cstype;
        const bool ownFormat = ui->instrType->currentText() == QLatin1String("Quorvex format");
        if (!ownFormat) {
            // The wavelength in use comes from the parent window if that is an AppHost. With
            // another parent, or a wavelength of 0, the pattern keeps the lambda it was read with.
            // The own format is left out, so its wavelengths and ratio stay as read.
            const AppHost* app = dynamic_cast<AppHost*>(parentWidget());
            const double wl = app ? app->wavelengthInUse() : 0.0;
            if (wl > 0.0) p->lambda = p->lambda2 = wl;
            p->ratio = 0.0;
        }
        p->K = 0.5;
        if (p->constantWavelength) {
            p->twoThetaM = 26.58;
        } else {
            p->twoThetaM = 90.0;
            // The own format's TOFD line carries the diffractometer constant; without one it starts at 10000.
            if (!ownFormat || p->deltaX == 0.0) p->deltaX = 10000.0;
        }
        p->purelyMagnetic = false;
        p->peakProfileRange = s.profileRange;
        p->constrainLattice = s.constrainLattice;
        p->constrainPropagationVector = s.constrainKvec;
        p->calcPatternExcluded = s.calcPatternExcl ? 1 : 0;
        // A new pattern starts with nothing refined and no links to other patterns.
        p->patternFlags.assign(5, 0);
        p->patternConstraints.clear();
        // Every phase starts from the section as it stands (the previous pattern's values or the form's).
        for (int j = 0; j < phases; ++j) {
            const MagMode* m = p->phases[std::size_t(j)];
            put(p->nuclearContribution, j, true);
            // The magnetic contribution starts switched on only for phases that have magnetic
            // sites, the same condition setPatternValues enforces later.
            put(p->magneticContribution, j, hasMagneticSites(m));
            put(p->nuclearContributionType, j, QStringLiteral("Rietveld"));
            put(p->magneticContributionType, j, QStringLiteral("Rietveld"));
            // A box of another kind of pattern may hold more than this one keeps.
            for (int f = 0; f < 45; ++f) {
                const auto* box = formChild<QDoubleSpinBox>(QLatin1String(kPhaseFields[f].box));
                const settingranges::Range range =
                    powderslots::slotRange(f, p->constantWavelength, ui->peakFunction->currentIndex(),
                                           ui->peakFunctionMag->currentIndex());
                // A value whose box is not found starts from 0, which is then clamped like the
                // others, so a range that excludes 0 gives its nearest end.
                put(p->*kPhaseFields[f].list, j, std::clamp(box ? box->value() : 0.0, range.lo, range.hi));
            }
            // Cell and propagation vector come from the phase itself. These lines must follow the
            // loop above, which has just filled the same slots from the boxes, where the values of
            // another phase may stand.
            put(p->a, j, m->a);
            put(p->b, j, m->b);
            put(p->c, j, m->c);
            put(p->alpha, j, m->alpha);
            put(p->beta, j, m->beta);
            put(p->gamma, j, m->gamma);
            put(p->qx, j, m->propagationVector.x());
            put(p->qy, j, m->propagationVector.y());
            put(p->qz, j, m->propagationVector.z());
            // The pattern's box holds less than the phase may: the end, and a word.
            const settingranges::Range bov = powderslots::slotRange(6, p->constantWavelength);
            // Overall B also comes from the phase, but held to the pattern's range. If the phase's
            // value had to be moved, the text below gives both numbers, written in the shortest
            // form that reads back exactly.
            put(p->Bov, j, std::clamp(m->overallB, bov.lo, bov.hi));
            if (!bov.holds(m->overallB))
                held << tr("The overall B %1 of phase %2 lies beyond the %3 to %4 the pattern holds: the "
                           "pattern starts from %5.")
                            .arg(QString::number(m->overallB, 'g', QLocale::FloatingPointShortest))
                            .arg(j + 1)
                            .arg(QString::number(bov.lo, 'g', QLocale::FloatingPointShortest),
                                 QString::number(bov.hi, 'g', QLocale::FloatingPointShortest),
                                 QString::number(p->Bov[std::size_t(j)], 'g', QLocale::FloatingPointShortest));
            put(p->asymmetryLimit, j, ui->AsyLim->value());
            put(p->peakFunction, j, ui->peakFunction->currentIndex());
            put(p->peakFunctionMag, j, ui->peakFunctionMag->currentIndex());
            put(p->prefFunction, j, ui->prefFunction->currentIndex());
            put(p->prefFunctionMag, j, ui->prefFunctionMag->currentIndex());
            put(p->absModel, j, ui->absModel->currentIndex());
            put(p->prefVector, j, Eigen::Vector3d(ui->prefH->value(), ui->prefK->value(), ui->prefL->value()));
            put(p->prefVectorMag, j, Eigen::Vector3d(ui->prefHmag->value(), ui->prefKmag->value(), ui->prefLmag->value()));
            put(p->phaseFlags, j, std::vector<int>(45, 0));
            put(p->phaseConstraints, j, QMap<QString, QPair<int, int>>());
            put(p->observedSatellites, j, QMap<double, double>());
            put(p->calculatedSatellites, j, QMap<double, double>());
        }
        // The summary is built once the contributions and their types are set for all phases.
        patternpanel::updateContributionSummary(*p);
    }
    // Per-phase lists the record may lack (older files) get one entry per phase.
    for (int j = 0; j < phases; ++j) {
        // resize leaves existing entries alone and adds empty maps. For a new pattern the loop
        // changes nothing, as the branch above has filled these lists.
        if (int(p->observedSatellites.size()) <= j) p->observedSatellites.resize(std::size_t(j + 1));
        if (int(p->calculatedSatellites.size()) <= j) p->calculatedSatellites.resize(std::size_t(j + 1));
        if (int(p->phaseConstraints.size()) <= j) p->phaseConstraints.resize(std::size_t(j + 1));
    }
    createBgrTable();
    rebuildExclTable();
    applyRegions(p);
    checkBgrPoints();
    // toggleLabels changes ranges and decimals, which can change the boxes' values. Connected,
    // those changes would reach patternValueChangedBy, which reads the whole section into the
    // shown pattern, and the boxes do not show this pattern yet.
    connect_patternSignals(false);
    toggleLabels(p->source, p->constantWavelength);
    connect_patternSignals(true);
    // Links go first, then the widgets: setPatternValues thus shows the values as they stand after
    // linking.
    applyPatternConstraints();
    setPatternValues(p, nullptr);
    patternpanel::doPatternSequence(*p, true);
    // Stored LeBail fits are only queued here; recoverStoredLeBail works through the queue later
    // with a progress dialog.
    if (stored && p->hasLeBail) leBailToRecover.push_back(p);
    // Taken over after the calculation, so plotting starts from the pattern's plot range. The edit
    // handlers instead keep the range on screen through keepZoom.
    p->fullXRange = p->plotXRange;
    p->fullYRange = p->plotYRange;
    setBoundaryBoxes(p, true);
    plot_pattern(p);
    return held.join(QLatin1Char('\n'));
}

void Fit_window::recoverStoredLeBail()
{
    std::vector<PowderPattern*> waiting;
    // The queue is emptied before the work starts. The loop runs over a local list, so a pattern
    // queued while the progress dialog is up waits for the next call instead of changing the list
    // under the loop.
    waiting.swap(leBailToRecover);
    for (PowderPattern* p : waiting) {
        // The window may be closed while a recovery is running, so the session is tested again for
        // each pattern.
        if (!session) return; // closed meanwhile
        const std::vector<PowderPattern*>& patterns = session->patterns();
        // A pattern can also be removed meanwhile. Only the pointer is compared here; it is not
        // followed until it has been found in the list.
        if (std::find(patterns.begin(), patterns.end(), p) == patterns.end()) continue;
        {
            CalculationProgress progress(*this, tr("Recovering LeBail fit..."), 10001);
            patternpanel::recoverLeBail(*p, [&progress](int value) { return !progress.advance(value); });
            progress.dialog().close();
            // The window is going away: return at once, without touching the pattern or the
            // widgets again.
            if (progress.windowEnding()) return;
        }
        p->fullXRange = p->plotXRange;
        p->fullYRange = p->plotYRange;
        // A recovered pattern that is not on screen keeps its new ranges for later; the boxes and
        // the plot belong to the shown one.
        if (p != shownPattern()) continue;
        setBoundaryBoxes(p, true);
        plot_pattern(p);
    }
}

void Fit_window::setBoundaryBoxes(PowderPattern* p, bool crossLimits)
{
    // The boxes are filled from the pattern here, so their signals are held back: a limit set from
    // code must not count as one typed by the user.
    const QSignalBlocker b1(ui->tthMin), b2(ui->tthMax), b3(ui->ymin), b4(ui->ymax);
    if (p->constantWavelength || p->xAxis != 0) {
        // On axis 0 of a constant-wavelength pattern the limits are angles: -180 to 179 for the
        // lower box and 1 to 360 for the upper. On the other axes both boxes run from 0 to 100000.
        ui->tthMin->setRange(p->xAxis == 0 ? -180 : 0, p->xAxis == 0 ? 179 : 100000);
        ui->tthMax->setRange(p->xAxis == 0 ? 1 : 0, p->xAxis == 0 ? 360 : 100000);
    } else {
        ui->tthMin->setRange(0, 100000);
        // The upper box normally starts at 50000. A pattern ending earlier needs 0 instead: with
        // an upper end of 20000 the box would otherwise clamp the value to 50000 and show a limit
        // the pattern does not have.
        ui->tthMax->setRange(50000 > p->plotXRange.upper ? 0 : 50000, 500000);
    }
    ui->tthMin->setValue(p->plotXRange.lower);
    // With crossLimits the two boxes bound each other and stay at least 0.1 apart: for 10 to 90,
    // the upper box takes no less than 10.1 and the lower one no more than 89.9. The setRange
    // calls above first clear the bounds left by the previous pattern.
    if (crossLimits) ui->tthMax->setMinimum(p->plotXRange.lower + 0.1);
    ui->tthMax->setValue(p->plotXRange.upper);
    if (crossLimits) ui->tthMin->setMaximum(p->plotXRange.upper - 0.1);
    ui->ymin->setValue(p->plotYRange.lower);
    if (crossLimits) ui->ymax->setMinimum(p->plotYRange.lower + 0.1);
    ui->ymax->setValue(p->plotYRange.upper);
    if (crossLimits) ui->ymin->setMaximum(p->plotYRange.upper - 0.1);
}

void Fit_window::doPatternSequence(PowderPattern* p, bool newReflections)
{
    if (p) patternpanel::doPatternSequence(*p, newReflections);
}

// ---- switching

void Fit_window::on_patternFileName_currentIndexChanged(int index)
{
    if (index < 0 || index >= int(session->patterns().size())) return; // an emptied chooser
    // Done while currentPattern still names the old pattern, so that the modes end on the pattern
    // they were working on.
    leavePatternModes();
    currentPattern = index;
    PowderPattern* p = shownPattern();
    // Tables first, then labels and ranges, then links, then values: the value boxes must have
    // this pattern's ranges before they are filled, or its numbers would be clamped to those of
    // the previous one.
    createBgrTable();
    rebuildExclTable();
    checkBgrPoints();
    connect_patternSignals(false);
    toggleLabels(p->source, p->constantWavelength);
    connect_patternSignals(true);
    applyPatternConstraints();
    setPatternValues(p, nullptr);
    setBoundaryBoxes(p, false);
    plot_pattern(p);
}

void Fit_window::patternPhaseChosen(int index)
{
    PowderPattern* p = shownPattern();
    if (!p || index < 0 || index >= int(p->phases.size())) return;
    // The phase only selects whose values the section shows. The links are applied again and the
    // widgets refilled, but nothing is recalculated or plotted.
    currentPhase = index;
    applyPatternConstraints();
    setPatternValues(p, nullptr);
}

void Fit_window::resetPatternBoundaries()
{
    PowderPattern* p = shownPattern();
    if (!p || p->x.isEmpty()) return;
    // For an empty y both iterators are the end iterator, so the next line reads them only if
    // there are points and otherwise takes 0 and 1.
    const auto mm = std::minmax_element(p->y.constBegin(), p->y.constEnd());
    const double lo = p->y.isEmpty() ? 0.0 : *mm.first, hi = p->y.isEmpty() ? 1.0 : *mm.second, d = hi - lo;
    const PowderPattern::Range xr = p->convertRange(PowderPattern::Range(p->x.first(), p->x.last()), QStringLiteral("toX"));
    p->plotXRange = p->fullXRange = xr;
    // Leaves 35 % of the height free below the data and 10 % above: counts from 0 to 1000 give
    // -350 to 1100.
    p->plotYRange = p->fullYRange = PowderPattern::Range(lo - 0.35 * d, hi + 0.1 * d);
    setBoundaryBoxes(p, true);
    plot_pattern(p);
}

// ---- the section's widgets and the pattern

void Fit_window::setPatternValues(PowderPattern* p, QObject* sender)
{
    // Pattern to widgets, the counterpart of readPatternValues. `sender` is the box being typed
    // in: it is left out, so its text is not rewritten under the cursor; null fills all boxes.
    if (!p) return;
    const int j = currentPhase;
    const MagMode* phase = at(p->phases, j);
    // Quiet until the end of the method. Otherwise the first box set would start
    // patternValueChangedBy, which reads the remaining boxes, still showing the old values, back
    // into the pattern.
    connect_patternSignals(false);
    ui->source->setCurrentText(p->source);
    const std::pair<QDoubleSpinBox*, double> scalars[] = {
        {ui->lambda1, p->lambda}, {ui->lambda2, p->lambda2}, {ui->ratio, p->ratio},   {ui->xrayK, p->K},
        {ui->xrayTthM, p->twoThetaM}, {ui->zeroShift, p->delta0}, {ui->deltaX, p->deltaX}, {ui->deltaY, p->deltaY},
        {ui->powderScale, p->scale}, {ui->radius, p->sampleRadius}};
    for (const auto& [box, v] : scalars)
        box->setValue(v);
    // Background values (the flags follow with the others).
    if (p->backgroundType == 0) {
        // Background type 0 has one box per point; the shorter of the two lists sets the end.
        for (std::size_t i = 0; i < bgrY.size() && int(i) < p->backgroundCounts.size(); ++i)
            bgrY[i]->setValue(p->backgroundCounts[int(i)]);
    } else if (!bgrY.empty()) {
        // For the other types box 0 is the origin and the coefficients follow from box 1, twelve
        // for type 2 and six otherwise. A coefficient the pattern lacks shows as 0.
        bgrY[0]->setValue(p->origin);
        const int poly = p->backgroundType == 2 ? 12 : 6;
        for (int k = 0; k < poly && k + 1 < int(bgrY.size()); ++k)
            bgrY[std::size_t(k + 1)]->setValue(k < p->polyCoefficients.size() ? p->polyCoefficients(k) : 0.0);
        // Type 3 adds six pairs behind the six coefficients: k = 0 uses boxes 7 and 8, k = 5 boxes
        // 17 and 18. The loop condition tests the second box of the pair, so a half pair is not
        // touched. Missing amplitudes show as 0 and missing radii as 1.
        if (p->backgroundType == 3)
            for (int k = 0; k < 6 && 8 + 2 * k < int(bgrY.size()); ++k) {
                bgrY[std::size_t(7 + 2 * k)]->setValue(p->debyeCoefficients.size() > k ? p->debyeCoefficients(k) : 0.0);
                bgrY[std::size_t(8 + 2 * k)]->setValue(p->debyeRadii.size() > k ? p->debyeRadii(k) : 1.0);
            }
    }
    // These two rules change the pattern and not just the display: a purely magnetic pattern has
    // no nuclear contribution, and a phase without magnetic sites has no magnetic one.
    if (p->purelyMagnetic) put(p->nuclearContribution, j, false);
    if (!hasMagneticSites(phase)) put(p->magneticContribution, j, false);
    const bool magnetic = at(p->magneticContribution, j, false);
    ui->nuclearContribution->setChecked(at(p->nuclearContribution, j, false));
    ui->nuclearContribution->setEnabled(!p->purelyMagnetic);
    ui->magneticContribution->setChecked(magnetic);
    ui->magneticContribution->setEnabled(hasMagneticSites(phase));
    // The ranges must fit this pattern's functions before the loop sets eta and etaMag, or the
    // boxes would clamp values that are valid here. Without a magnetic contribution the magnetic
    // combo is not refilled, so its present entry is used.
    holdEtaRanges(ui->eta, ui->etaMag, p->constantWavelength, at(p->peakFunction, j, 0),
                  magnetic ? at(p->peakFunctionMag, j, 0) : ui->peakFunctionMag->currentIndex());
    for (int f = 0; f < 45; ++f) {
        // Without the magnetic contribution these boxes keep what they show. readPatternValues
        // skips the same slots, so what is left in them does not reach the pattern.
        if (magneticSlot(f) && !magnetic) continue;
        auto* box = formChild<QDoubleSpinBox>(QLatin1String(kPhaseFields[f].box));
        if (!box || box == sender) continue;
        box->setValue(at(p->*kPhaseFields[f].list, j, 0.0));
    }
    ui->AsyLim->setValue(at(p->asymmetryLimit, j, 0.0));
    ui->peakFunction->setCurrentIndex(at(p->peakFunction, j, 0));
    ui->prefFunction->setCurrentIndex(at(p->prefFunction, j, 0));
    ui->absModel->setCurrentIndex(at(p->absModel, j, 0));
    // The outer Vector3d is needed: Zero() is an expression of another type, and the template
    // could not settle on one T for the list and the fill value.
    const Eigen::Vector3d pv = at(p->prefVector, j, Eigen::Vector3d(Eigen::Vector3d::Zero()));
    ui->prefH->setValue(pv.x());
    ui->prefK->setValue(pv.y());
    ui->prefL->setValue(pv.z());
    // Comes before the fit boxes are set: switched off, it clears the magnetic ones, and the loop
    // below then skips them so they stay cleared.
    togglePatternMagneticValues(magnetic);
    if (magnetic) {
        ui->peakFunctionMag->setCurrentIndex(at(p->peakFunctionMag, j, 0));
        ui->prefFunctionMag->setCurrentIndex(at(p->prefFunctionMag, j, 0));
        const Eigen::Vector3d pm = at(p->prefVectorMag, j, Eigen::Vector3d(0, 0, 1));
        ui->prefHmag->setValue(pm.x());
        ui->prefKmag->setValue(pm.y());
        ui->prefLmag->setValue(pm.z());
    }
    const std::vector<int> flags = at(p->phaseFlags, j, std::vector<int>());
    for (int f = 0; f < 45; ++f) {
        if (magneticSlot(f) && !magnetic) continue;
        if (auto* box = formChild<QCheckBox>(QLatin1String(kPhaseFields[f].box) + QStringLiteral("_fit")))
            box->setChecked(at(flags, f, 0) != 0);
    }
    QCheckBox* own[] = {ui->lambda1_fit, ui->zeroShift_fit, ui->deltaX_fit, ui->deltaY_fit, ui->powderScale_fit};
    // The pattern's own flags show only if the phase has a flag list; without a chosen phase the
    // boxes end unchecked.
    for (int f = 0; f < 5; ++f)
        own[f]->setChecked(!flags.empty() && at(p->patternFlags, f, 0) != 0);
    // Background flags follow the five own ones: box 0 belongs to patternFlags[5], box 3 to
    // patternFlags[8]. readPatternValues builds the list in the same order.
    for (std::size_t i = 0; i < bgrYFit.size(); ++i)
        bgrYFit[i]->setChecked(!flags.empty() && at(p->patternFlags, int(5 + i), 0) != 0);
    // The magnetic switch above enables the q-vector and magnetic orientation inputs: the links lock
    // them again. The profile toggles come after the fit boxes, so a function's unused inputs end
    // unchecked whatever the stored flags say.
    lockLinkedInputs();
    togglePeakFunctionValues(QStringLiteral("nuc"));
    if (magnetic) togglePeakFunctionValues(QStringLiteral("mag"));
    connect_patternSignals(true);
}

void Fit_window::showWrittenPattern(bool recalculate)
{
    // For a pattern whose values were written by code and not through the widgets: show them,
    // recalculate on request with the present reflections, and plot.
    PowderPattern* p = shownPattern();
    if (!p) return;
    setPatternValues(p, nullptr);
    if (recalculate) {
        patternpanel::doPatternSequence(*p, false);
        keepZoom(p);
    }
    plot_pattern(p);
}

void Fit_window::readPatternValues(PowderPattern* p)
{
    // Widgets to pattern, for the current phase. It reads the whole section and not just the
    // changed box, so the widgets must already show this pattern when it is called.
    if (!p) return;
    const int j = currentPhase;
    p->source = ui->source->currentText();
    // A box still showing the pattern's value leaves it exact (a refined scale keeps every digit).
    const std::pair<QDoubleSpinBox*, double*> scalars[] = {
        {ui->lambda1, &p->lambda}, {ui->lambda2, &p->lambda2}, {ui->ratio, &p->ratio},   {ui->xrayK, &p->K},
        {ui->xrayTthM, &p->twoThetaM}, {ui->zeroShift, &p->delta0}, {ui->deltaX, &p->deltaX}, {ui->deltaY, &p->deltaY},
        {ui->powderScale, &p->scale}, {ui->radius, &p->sampleRadius}};
    for (const auto& [box, value] : scalars)
        *value = boxValue(box, *value);
    if (p->backgroundType == 0) {
        for (std::size_t i = 0; i < bgrY.size() && int(i) < p->backgroundCounts.size(); ++i) {
            p->backgroundCounts[int(i)] = boxValue(bgrY[i], p->backgroundCounts[int(i)]);
            // The background's fit state is kept twice: here next to the values, and at the end of
            // the method in patternFlags. Both are read from the same check boxes.
            if (int(i) < p->backgroundFlags.size() && i < bgrYFit.size())
                p->backgroundFlags[int(i)] = bgrYFit[i]->isChecked() ? 1 : 0;
        }
    } else if (!bgrY.empty()) {
        double origin = boxValue(bgrY[0], p->origin);
        // An origin that cannot be used leaves the pattern's old one in place.
        if (patternpanel::originUsable(origin)) p->origin = origin; // 0 is refused where it is typed
        const int poly = p->backgroundType == 2 ? 12 : 6;
        // Keeps the coefficients already there and takes the new ones from the zero vector: a list
        // of six grows to twelve with 0 in the last six. This makes room for the longest case,
        // type 2.
        if (p->polyCoefficients.size() < 12) p->polyCoefficients.conservativeResizeLike(Eigen::VectorXd::Zero(12));
        if (p->polyCoefficientFlags.size() < 12) p->polyCoefficientFlags.conservativeResize(12);
        for (int k = 0; k < poly && k + 1 < int(bgrY.size()); ++k) {
            p->polyCoefficients(k) = boxValue(bgrY[std::size_t(k + 1)], p->polyCoefficients(k));
            p->polyCoefficientFlags(k) = bgrYFit[std::size_t(k + 1)]->isChecked() ? 1 : 0;
        }
        if (p->backgroundType == 3) {
            // Brings the amplitudes and radii to exactly six. New ones start as 0 and 1, the same
            // values setPatternValues shows for missing entries.
            p->debyeCoefficients.conservativeResizeLike(Eigen::VectorXd::Zero(6));
            p->debyeRadii.conservativeResizeLike(Eigen::VectorXd::Ones(6));
            p->debyeCoefficientFlags.conservativeResize(6);
            p->debyeRadiusFlags.conservativeResize(6);
            for (int k = 0; k < 6 && 8 + 2 * k < int(bgrY.size()); ++k) {
                p->debyeCoefficients(k) = boxValue(bgrY[std::size_t(7 + 2 * k)], p->debyeCoefficients(k));
                p->debyeCoefficientFlags(k) = bgrYFit[std::size_t(7 + 2 * k)]->isChecked() ? 1 : 0;
                p->debyeRadii(k) = boxValue(bgrY[std::size_t(8 + 2 * k)], p->debyeRadii(k));
                p->debyeRadiusFlags(k) = bgrYFit[std::size_t(8 + 2 * k)]->isChecked() ? 1 : 0;
            }
        }
    }
    put(p->nuclearContribution, j, ui->nuclearContribution->isChecked());
    put(p->magneticContribution, j, ui->magneticContribution->isChecked());
    const bool magnetic = ui->magneticContribution->isChecked();
    for (int f = 0; f < 45; ++f) {
        // With the contribution switched off the pattern keeps its magnetic values, so they are
        // still there when it is switched on again.
        if (magneticSlot(f) && !magnetic) continue;
        if (auto* box = formChild<QDoubleSpinBox>(QLatin1String(kPhaseFields[f].box)))
            put(p->*kPhaseFields[f].list, j, boxValue(box, at(p->*kPhaseFields[f].list, j, 0.0)));
    }
    put(p->asymmetryLimit, j, ui->AsyLim->value());
    put(p->peakFunction, j, ui->peakFunction->currentIndex());
    put(p->prefFunction, j, ui->prefFunction->currentIndex());
    put(p->absModel, j, ui->absModel->currentIndex());
    put(p->prefVector, j, Eigen::Vector3d(ui->prefH->value(), ui->prefK->value(), ui->prefL->value()));
    if (magnetic) {
        put(p->peakFunctionMag, j, ui->peakFunctionMag->currentIndex());
        put(p->prefFunctionMag, j, ui->prefFunctionMag->currentIndex());
        put(p->prefVectorMag, j, Eigen::Vector3d(ui->prefHmag->value(), ui->prefKmag->value(), ui->prefLmag->value()));
    }
    // Unlike the values, the flags are read for the magnetic slots too.
    // togglePatternMagneticValues unchecks those boxes when the contribution is off, so they are
    // stored as 0 and a hidden value is not refined. A slot without a check box also stays 0.
    std::vector<int> flags(45, 0);
    for (int f = 0; f < 45; ++f)
        if (auto* box = formChild<QCheckBox>(QLatin1String(kPhaseFields[f].box) + QStringLiteral("_fit")))
            flags[std::size_t(f)] = box->isChecked() ? 1 : 0;
    put(p->phaseFlags, j, flags);
    // Rebuilt from scratch: the five own flags, then one per background box. A change of this
    // order has to be made in setPatternValues as well.
    p->patternFlags = {ui->lambda1_fit->isChecked(), ui->zeroShift_fit->isChecked(), ui->deltaX_fit->isChecked(),
                       ui->deltaY_fit->isChecked(), ui->powderScale_fit->isChecked()};
    for (QCheckBox* b : bgrYFit)
        p->patternFlags.push_back(b->isChecked() ? 1 : 0);
}

void Fit_window::patternValueChangedBy(QObject* s)
{
    // Central handler for an edit by widget `s`. It first settles what the widget changes in other
    // widgets, then reads the section into the pattern, applies links and ties, recalculates and
    // plots. Reading before the first step would store flags and values the widgets are about to
    // drop.
    PowderPattern* p = shownPattern();
    if (!p) return;
    // Done before the read-back: switching off clears the magnetic fit boxes, and the cleared
    // state is what must reach the pattern. The section is quiet because those changes would call
    // this handler again.
    if (s == ui->magneticContribution) {
        connect_patternSignals(false);
        togglePatternMagneticValues(ui->magneticContribution->isChecked());
        connect_patternSignals(true);
    } else if (s == ui->source) {
        const bool xray = ui->source->currentText() == QLatin1String("xray");
        ui->label_K->setVisible(xray);
        ui->xrayK->setVisible(xray);
        const bool showM = xray || !p->constantWavelength;
        ui->label_tthM->setText(QStringLiteral("2") + kTheta + (xray ? QStringLiteral("<sub>M</sub> =")
                                                                      : QStringLiteral("<sub>B</sub> =")));
        ui->label_tthM->setVisible(showM);
        ui->xrayTthM->setVisible(showM);
    } else if (s == ui->lambda1 || s == ui->lambda2) {
        // A wavelength typed by hand belongs to no entry of the anode menu: -1 matches none of the
        // indices 0 to 4, so none is ticked.
        p->xrayLambda = -1;
    } else if (s == ui->peakFunction || s == ui->peakFunctionMag) {
        // Asked before the read-back, while the pattern still holds the old function to compare
        // with. If the user keeps it, the combos are back at the old entries and there is nothing
        // to recalculate.
        if (!settleShapeValues(*p)) return;
        // The magnetic labels follow the nuclear function, so a nuclear change relabels both.
        connect_patternSignals(false);
        holdEtaRanges(ui->eta, ui->etaMag, p->constantWavelength, ui->peakFunction->currentIndex(),
                      ui->peakFunctionMag->currentIndex());
        if (s == ui->peakFunction) togglePeakFunctionValues(QStringLiteral("nuc"));
        if (ui->magneticContribution->isChecked()) togglePeakFunctionValues(QStringLiteral("mag"));
        connect_patternSignals(true);
    }
    // From here on the pattern holds what the widgets show, and the links below work on the new
    // values.
    readPatternValues(p);
    auto* check = qobject_cast<QCheckBox*>(s);
    // Fit boxes only change flags, which the read-back has stored; the curve stays the same, so
    // nothing is calculated. The two contribution boxes are check boxes too, but they change the
    // pattern and go on.
    if (check && check != ui->nuclearContribution && check != ui->magneticContribution) return;
    if (s == ui->nuclearContribution || s == ui->magneticContribution) patternpanel::updateContributionSummary(*p);
    applyPatternConstraints();
    const QObject* cell[] = {ui->latticeA, ui->latticeB, ui->latticeC, ui->latticeAlpha, ui->latticeBeta,
                             ui->latticeGamma, ui->qx};
    const bool cellBox = std::find(std::begin(cell), std::end(cell), s) != std::end(cell);
    // The ties in applyPatternConstraints may have written follower boxes without a signal, after
    // the first read-back. The second one brings them into the pattern: typing a in a cubic cell
    // must also store b and c. The section is then refilled except for the box being typed in.
    if (cellBox) {
        readPatternValues(p);
        setPatternValues(p, s);
    } else if (s == ui->nuclearContribution || s == ui->magneticContribution) {
        setPatternValues(p, s);
    }
    const QObject* rebuild[] = {ui->source, ui->lambda1, ui->lambda2, ui->qy, ui->qz, ui->nuclearContribution,
                                ui->magneticContribution};
    // Edits of the cell, the propagation vector, the source, the wavelengths or the contributions
    // ask for new reflections; other edits recalculate with those at hand.
    bool newReflections = cellBox || std::find(std::begin(rebuild), std::end(rebuild), s) != std::end(rebuild);
    // For time of flight these two boxes also ask for new reflections; with a constant wavelength
    // they do not.
    if (!p->constantWavelength && (s == ui->deltaX || s == ui->xrayTthM)) newReflections = true;
    patternpanel::doPatternSequence(*p, newReflections);
    keepZoom(p);
    plot_pattern(p);
}

bool Fit_window::settleShapeValues(PowderPattern& p)
{
    // The pattern still holds the old functions here, as the combos have not been read back yet.
    // True means the change may go on.
    if (askShapeSwitch(p, ui->peakFunction->currentIndex(), ui->peakFunctionMag->currentIndex())) return true;
    // Putting the combos back would otherwise look like another change of function and ask again.
    const QSignalBlocker a(ui->peakFunction), b(ui->peakFunctionMag);
    ui->peakFunction->setCurrentIndex(at(p.peakFunction, currentPhase, 0));
    if (ui->magneticContribution->isChecked())
        ui->peakFunctionMag->setCurrentIndex(at(p.peakFunctionMag, currentPhase, 0));
    return false;
}

bool Fit_window::askShapeSwitch(PowderPattern& p, int now, int nowMag)
{
    const int j = currentPhase;
    const bool magnetic = ui->magneticContribution->isChecked();
    // The pattern gives the old functions and the arguments the new ones; the difference shows
    // which combo was changed.
    const int was = at(p.peakFunction, j, 0), wasMag = at(p.peakFunctionMag, j, 0);
    // Without the magnetic contribution its function is not read back, but its increment stays the pattern's
    // (and is taken up again when the contribution is): its range follows the nuclear function all the same.
    if (!magnetic) nowMag = wasMag;
    const std::vector<patternpanel::OutsideShape> outside = patternpanel::shapesOutside(
        at(p.eta, j, 0.0), at(p.etaMag, j, 0.0), p.constantWavelength, now, nowMag);
    // Both values fit the new functions, so the switch needs no question.
    if (outside.empty()) return true;
    const auto number = [](double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); };
    // The combo the person changed: the nuclear one, or else the magnetic one.
    const bool nuclear = now != was;
    const auto named = [this](int row, bool magneticRow) {
        const QString n = (magneticRow ? ui->peakFunctionMag : ui->peakFunction)->itemText(row);
        return magneticRow ? tr("%1 (magnetic)").arg(n) : n;
    };
    const QString chosen = named(nuclear ? now : nowMag, !nuclear),
                  kept = named(nuclear ? was : wasMag, !nuclear);
    const QString both = tr("%1 (nuclear) and %2").arg(ui->peakFunction->itemText(now), named(nowMag, true));
    QStringList lines, ends;
    for (const patternpanel::OutsideShape& o : outside) {
        // The value is named after the function it was used with until now, not the new one: entry
        // 6 is the Pearson VII, where it is an exponent, and elsewhere it is a mixing.
        const bool pearson = (o.slot == 11 ? was : wasMag) == 6;
        const QString name =
            o.slot == 11
                ? (pearson ? tr("The Pearson VII exponent m") : tr("The mixing %1").arg(QChar(0x03b7)))
                : (pearson ? tr("The magnetic peaks' increment of the exponent, %1m").arg(QChar(0x0394))
                           : tr("The magnetic peaks' increment of the mixing, %1%2")
                                 .arg(QChar(0x0394), QChar(0x03b7)));
        // The nearest end of the new range: with a range of 0 to 1, a value of 3 would be held at
        // 1 and one of 0.4 would not have been listed.
        const double end = std::clamp(o.value, o.range.lo, o.range.hi);
        lines << tr("%1 = %2 lies outside %3 to %4, the values it takes with %5.")
                     .arg(name, number(o.value), number(o.range.lo), number(o.range.hi),
                          o.slot == 11 ? ui->peakFunction->itemText(now) : both);
        ends << number(end);
    }
    QMessageBox box(QMessageBox::Warning, tr("Peak function"), lines.join(QLatin1Char('\n')),
                    QMessageBox::NoButton, this);
    box.setInformativeText(tr("Switch to %1 and hold the value at %2, or keep %3 and the value as it is?")
                               .arg(chosen, ends.join(tr(" and ")), kept));
    QPushButton* change = box.addButton(tr("Switch"), QMessageBox::AcceptRole);
    QPushButton* keep = box.addButton(tr("Keep %1").arg(kept), QMessageBox::RejectRole);
    box.setDefaultButton(keep); // the safe answer loses nothing
    box.setEscapeButton(keep);
    ask(box);
    // Whatever does not press the switch button counts as keeping: Escape is mapped to the keep
    // button, and the pattern has not been changed so far.
    if (box.clickedButton() != change) return false;
    for (const patternpanel::OutsideShape& o : outside) {
        const double end = std::clamp(o.value, o.range.lo, o.range.hi);
        // The value goes into the pattern and into its box. With the box left at the old value,
        // the read-back that follows would work from a number the new function does not take.
        put(o.slot == 11 ? p.eta : p.etaMag, j, end);
        QDoubleSpinBox* shown = o.slot == 11 ? ui->eta : ui->etaMag;
        // The box must stay quiet here: its signal would start the edit handler in the middle of
        // this one, with the second value not yet settled.
        const QSignalBlocker quiet(shown);
        shown->setValue(end); // what a read-back of the boxes takes, before their ranges follow
    }
    return true;
}

// ---- links and ties

void Fit_window::applyPatternConstraints()
{
    const auto& list = session->patterns();
    if (list.empty()) return;
    // Links are applied over the whole list, not just the shown pattern, as an edit here may
    // concern values that others follow. Only the shown pattern has widgets to lock.
    patternlinks::applyPatternLinks(list, true);
    lockLinkedInputs();
}

void Fit_window::lockLinkedInputs()
{
    // Enables or locks inputs according to the links of the shown pattern and phase. Where no link
    // holds the cell or the propagation vector, the ties of the crystal system decide instead. The
    // link names are keys of the stored maps, so they must match the ones the links are stored
    // under.
    PowderPattern* p = shownPattern();
    if (!p) return;
    const int j = currentPhase;
    auto lock = [](std::initializer_list<QWidget*> widgets, bool linked) {
        for (QWidget* w : widgets)
            w->setEnabled(!linked);
    };
    ui->lambda1->setEnabled(!p->patternConstraints.contains(QStringLiteral("wavelength")));
    // A linked wavelength locks only the value; its fit box stays usable, unlike the offsets and
    // the scale below, where both are locked.
    if (p->patternConstraints.contains(QStringLiteral("wavelength"))) ui->lambda1_fit->setEnabled(true);
    lock({ui->zeroShift, ui->zeroShift_fit, ui->deltaX, ui->deltaX_fit, ui->deltaY, ui->deltaY_fit},
         p->patternConstraints.contains(QStringLiteral("offsets")));
    lock({ui->powderScale, ui->powderScale_fit}, p->patternConstraints.contains(QStringLiteral("scale")));
    const QMap<QString, QPair<int, int>> links = at(p->phaseConstraints, j, QMap<QString, QPair<int, int>>());
    const bool magnetic = at(p->magneticContribution, j, false);
    // A linked cell is locked as a whole. Without the link, toggleLatticeConstraints enables the
    // twelve inputs again and locks those the crystal system ties.
    if (links.contains(QStringLiteral("lattice")))
        lock({ui->latticeA, ui->latticeB, ui->latticeC, ui->latticeAlpha, ui->latticeBeta, ui->latticeGamma,
              ui->latticeA_fit, ui->latticeB_fit, ui->latticeC_fit, ui->latticeAlpha_fit, ui->latticeBeta_fit,
              ui->latticeGamma_fit},
             true);
    else
        toggleLatticeConstraints();
    lock({ui->Bov, ui->Bov_fit}, links.contains(QStringLiteral("Bov")));
    lock({ui->prefFunction, ui->prefH, ui->prefK, ui->prefL, ui->P1, ui->P1_fit, ui->P2, ui->P2_fit},
         links.contains(QStringLiteral("preferred orientation (nuclear)")));
    // Without a link and without a magnetic contribution the q inputs are left alone:
    // togglePatternMagneticValues has disabled them, and toggleKvecConstraints would enable them
    // again.
    if (links.contains(QStringLiteral("q-vector")))
        lock({ui->qx, ui->qx_fit, ui->qy, ui->qy_fit, ui->qz, ui->qz_fit}, true);
    else if (magnetic)
        toggleKvecConstraints();
    // Three cases for the same reason: linked locks, magnetic and not linked unlocks, and neither
    // leaves the inputs as the magnetic switch has set them.
    if (links.contains(QStringLiteral("preferred orientation (magnetic)")))
        lock({ui->prefFunctionMag, ui->prefHmag, ui->prefKmag, ui->prefLmag, ui->P1mag, ui->P1mag_fit, ui->P2mag,
              ui->P2mag_fit},
             true);
    else if (magnetic)
        lock({ui->prefFunctionMag, ui->prefHmag, ui->prefKmag, ui->prefLmag, ui->P1mag, ui->P1mag_fit, ui->P2mag,
              ui->P2mag_fit},
             false);
    lock({ui->absModel, ui->powderAbs1, ui->powderAbs1_fit, ui->powderAbs2, ui->powderAbs2_fit},
         links.contains(QStringLiteral("absorption")));
    lock({ui->powderExt, ui->powderExt_fit}, links.contains(QStringLiteral("extinction")));
}

namespace {

// How many of the two lengths after the first (b and c, or the q components y and z) follow it in
// crystal system `sys`.
int tiedFollowers(const QString& sys)
{
    if (sys == QLatin1String("tetragonal") || sys == QLatin1String("trigonal_H") || sys == QLatin1String("hexagonal"))
        return 1;
    if (sys == QLatin1String("cubic") || sys == QLatin1String("trigonal_R")) return 2;
    // Orthorhombic, monoclinic and unknown names end here: no length follows the first one.
    return 0;
}
// Ties a box: shows the value, locks it and takes it out of the fit, since a follower is no free
// parameter. No signal leaves either widget, so the pattern learns of the value only at the next
// read-back.
void fix(QDoubleSpinBox* box, QCheckBox* flag, double value)
{
    setValue(box, value);
    box->setEnabled(false);
    const QSignalBlocker b(flag);
    flag->setChecked(false);
    flag->setEnabled(false);
}
} // namespace

void Fit_window::toggleLatticeConstraints()
{
    PowderPattern* p = shownPattern();
    // Everything is enabled first, so that no lock remains from a phase of another crystal system;
    // the ties below then lock what this one needs.
    for (QWidget* w : std::initializer_list<QWidget*>{ui->latticeA, ui->latticeB, ui->latticeC, ui->latticeAlpha,
                                                      ui->latticeBeta, ui->latticeGamma, ui->latticeA_fit,
                                                      ui->latticeB_fit, ui->latticeC_fit, ui->latticeAlpha_fit,
                                                      ui->latticeBeta_fit, ui->latticeGamma_fit})
        w->setEnabled(true);
    if (!p || !host->preferences().constrainLattice) return;
    const MagMode* m = shownPatternPhase();
    if (!m) return;
    const QString& sys = m->crystalSystem;
    // The leading values are read from the boxes, not the pattern, so the boxes must be up to date
    // when this runs.
    const double a = ui->latticeA->value(), alpha = ui->latticeAlpha->value();
    // Holds the chosen angles at 90 degrees; gamma can be given another value, 120 for the
    // hexagonal cells.
    auto right = [&](bool al, bool be, bool ga, double g = 90.0) {
        if (al) fix(ui->latticeAlpha, ui->latticeAlpha_fit, 90.0);
        if (be) fix(ui->latticeBeta, ui->latticeBeta_fit, 90.0);
        if (ga) fix(ui->latticeGamma, ui->latticeGamma_fit, g);
    };
    if (sys == QLatin1String("monoclinic_a")) {
        // The letter names the free angle: for monoclinic_a alpha stays open, and beta and gamma
        // are held at 90.
        right(false, true, true);
    } else if (sys == QLatin1String("monoclinic_b")) {
        right(true, false, true);
    } else if (sys == QLatin1String("monoclinic_c")) {
        right(true, true, false);
    } else if (sys == QLatin1String("orthorhombic")) {
        right(true, true, true);
    } else if (sys == QLatin1String("tetragonal")) {
        right(true, true, true);
        // b follows a, while c stays free.
        fix(ui->latticeB, ui->latticeB_fit, a);
    } else if (sys == QLatin1String("trigonal_H") || sys == QLatin1String("hexagonal")) {
        right(true, true, true, 120.0);
        fix(ui->latticeB, ui->latticeB_fit, a);
    } else if (sys == QLatin1String("trigonal_R")) {
        // One length and one angle are left: a = 5 and alpha = 57 give b = c = 5 and beta = gamma
        // = 57.
        fix(ui->latticeBeta, ui->latticeBeta_fit, alpha);
        fix(ui->latticeGamma, ui->latticeGamma_fit, alpha);
        fix(ui->latticeB, ui->latticeB_fit, a);
        fix(ui->latticeC, ui->latticeC_fit, a);
    } else if (sys == QLatin1String("cubic")) {
        right(true, true, true);
        fix(ui->latticeB, ui->latticeB_fit, a);
        fix(ui->latticeC, ui->latticeC_fit, a);
    }
}

void Fit_window::toggleKvecConstraints()
{
    PowderPattern* p = shownPattern();
    // Enables the q inputs without looking at the magnetic contribution, so it is called only when
    // that is on.
    for (QWidget* w : std::initializer_list<QWidget*>{ui->qx, ui->qx_fit, ui->qy, ui->qy_fit, ui->qz, ui->qz_fit})
        w->setEnabled(true);
    if (!p || !host->preferences().constrainKvec) return;
    const MagMode* m = shownPatternPhase();
    if (!m) return;
    // The ties follow the system stored for the propagation vector, not the crystal system used
    // for the cell.
    const QString& sys = m->propagationVectorSystem;
    const double q = ui->qx->value();
    const int followers = tiedFollowers(sys);
    // For tetragonal qy shows qx and qz stays free; for cubic both follow.
    if (followers >= 1) fix(ui->qy, ui->qy_fit, q);
    if (followers >= 2) fix(ui->qz, ui->qz_fit, q);
}

void Fit_window::on_latticeA_valueChanged(double value)
{
    // Lets the tied lengths follow while a is being changed: 4.2 in a cubic cell shows 4.2 in b
    // and c as well. The followers are set without signals and reach the pattern through the edit
    // handler's read-back.
    const MagMode* m = shownPatternPhase();
    if (!m || !host->preferences().constrainLattice) return;
    const int followers = tiedFollowers(m->crystalSystem);
    if (followers >= 1) setValue(ui->latticeB, value);
    if (followers >= 2) setValue(ui->latticeC, value);
}

void Fit_window::on_latticeAlpha_valueChanged(double value)
{
    const MagMode* m = shownPatternPhase();
    // trigonal_R is the one system whose other two angles follow alpha; where angles are fixed
    // elsewhere, toggleLatticeConstraints holds them at 90 or 120.
    if (!m || !host->preferences().constrainLattice || m->crystalSystem != QLatin1String("trigonal_R")) return;
    setValue(ui->latticeBeta, value);
    setValue(ui->latticeGamma, value);
}

void Fit_window::on_qx_valueChanged(double value)
{
    const MagMode* m = shownPatternPhase();
    if (!m || !host->preferences().constrainKvec) return;
    const int followers = tiedFollowers(m->propagationVectorSystem);
    if (followers >= 1) setValue(ui->qy, value);
    if (followers >= 2) setValue(ui->qz, value);
}

void Fit_window::togglePatternMagneticValues(bool on)
{
    // Inputs and labels that have no slot in the field table; the boxes with slots 26 to 41 follow
    // in the loop below.
    const char* names[] = {"label_profileMag", "label_etaMag", "label_S1mag", "label_Xmag", "label_Ymag",
                           "label_IgMag", "label_deltaU", "label_deltaV", "label_deltaW", "label_Asy1mag",
                           "label_Asy2mag", "label_Asy3mag", "label_Asy4mag", "label_SLmag", "label_DLmag",
                           "label_preferredMag", "label_prefHKLmag", "label_P1mag", "label_P2mag", "label_qx",
                           "label_qy", "label_qz", "peakFunctionMag", "prefFunctionMag", "prefHmag", "prefKmag",
                           "prefLmag"};
    for (const char* n : names)
        if (auto* w = formChild<QWidget>(QLatin1String(n))) w->setEnabled(on);
    // Starts at 26 and not 23: the three q components need their ties when switched on and are
    // handled at the end.
    for (int f = 26; f <= 41; ++f) {
        const QString n = QLatin1String(kPhaseFields[f].box);
        if (auto* w = formChild<QWidget>(n)) w->setEnabled(on);
        if (auto* c = formChild<QCheckBox>(n + QStringLiteral("_fit"))) {
            c->setEnabled(on);
            // A locked box that stayed checked would be read back as a refined parameter.
            if (!on) c->setChecked(false);
        }
    }
    if (on) {
        toggleKvecConstraints();
        return;
    }
    for (QWidget* w : std::initializer_list<QWidget*>{ui->qx, ui->qy, ui->qz, ui->qx_fit, ui->qy_fit, ui->qz_fit})
        w->setEnabled(false);
    for (QCheckBox* c : {ui->qx_fit, ui->qy_fit, ui->qz_fit})
        c->setChecked(false);
}

void Fit_window::toggleLabels(const QString& source, bool cw)
{
    const QChar delta(0x0394);
    const QString twoTheta = QStringLiteral("2") + kTheta;
    // Sets the section up for constant wavelength (cw) or time of flight: what is visible, the
    // label texts, ranges and decimals. Ranges and decimals can change the values shown, so
    // callers quiet the section before and fill in the pattern's values afterwards.
    for (QWidget* w : std::initializer_list<QWidget*>{ui->label_lambda, ui->lambda1, ui->lambda1_fit, ui->label_lambda2,
                                                      ui->lambda2, ui->label_ratio, ui->ratio})
        w->setVisible(cw);
    // The box is hidden for time of flight but still read back, so a check left in it would keep
    // the wavelength flagged for the fit.
    if (!cw) ui->lambda1_fit->setChecked(false);
    ui->label_2thmin->setText(cw ? twoTheta + QStringLiteral("<sub>min</sub> =") : QStringLiteral("TOF<sub>min</sub> ="));
    ui->label_2thmax->setText(cw ? twoTheta + QStringLiteral("<sub>max</sub> =") : QStringLiteral("TOF<sub>max</sub> ="));
    ui->labelSection6->setText(cw ? tr("Offsets") : tr("Time of flight"));
    // The boxes hold the ranges the model keeps a pattern's values in (the reader's).
    QDoubleSpinBox* own[] = {ui->lambda1, ui->zeroShift, ui->deltaX, ui->deltaY, ui->powderScale};
    // The five boxes are in the order of the first five patternFlags, and k is also the number
    // ownRange expects.
    for (int k = 0; k < 5; ++k)
        own[k]->setRange(powderslots::ownRange(k, cw).lo, powderslots::ownRange(k, cw).hi);
    ui->lambda2->setRange(ui->lambda1->minimum(), ui->lambda1->maximum());
    for (int f = 0; f < powderslots::kPerPhase; ++f)
        if (auto* box = formChild<QDoubleSpinBox>(QLatin1String(kPhaseFields[f].box)))
            box->setRange(powderslots::slotRange(f, cw).lo, powderslots::slotRange(f, cw).hi);
    // Must follow the loop above, which gives slots 11 and 30 a range without knowing the peak
    // function.
    holdEtaRanges(ui->eta, ui->etaMag, cw, ui->peakFunction->currentIndex(), ui->peakFunctionMag->currentIndex());
    for (QDoubleSpinBox* b : {ui->zeroShift, ui->deltaX, ui->deltaY})
        b->setMaximumWidth(cw ? 50 : 75);
    ui->label_deltaZero->setText(cw ? QString(delta) + QStringLiteral("0 =") : QStringLiteral("Z<sub>0</sub> ="));
    ui->label_deltaX->setText(cw ? QString(delta) + QStringLiteral("x =") : QStringLiteral("D<sub>1</sub> ="));
    ui->label_deltaY->setText(cw ? QString(delta) + QStringLiteral("y =") : QStringLiteral("D<sub>2</sub> ="));
    for (QWidget* w : std::initializer_list<QWidget*>{ui->label_S1, ui->S1, ui->S1_fit, ui->label_S1mag, ui->S1mag,
                                                      ui->S1mag_fit, ui->label_AsyLim, ui->AsyLim, ui->label_SL, ui->SL,
                                                      ui->SL_fit, ui->label_DL, ui->DL, ui->DL_fit, ui->label_SLmag,
                                                      ui->SLmag, ui->SLmag_fit, ui->label_DLmag, ui->DLmag, ui->DLmag_fit})
        w->setVisible(cw);
    // The decimals also limit how finely a box holds its value. The width terms get five places
    // with a constant wavelength and three for time of flight; the asymmetry boxes below have it
    // the other way round.
    for (QDoubleSpinBox* b : {ui->u, ui->v, ui->w, ui->Ig, ui->X, ui->Y, ui->deltaU, ui->deltaV, ui->deltaW,
                              ui->IgMag, ui->Xmag, ui->Ymag})
        b->setDecimals(cw ? 5 : 3);
    for (QDoubleSpinBox* b : {ui->Asy1, ui->Asy2, ui->Asy3, ui->Asy4, ui->Asy1mag, ui->Asy2mag, ui->Asy3mag, ui->Asy4mag}) {
        b->setDecimals(cw ? 3 : 5);
        b->setMaximumWidth(cw ? 45 : 65);
    }
    ui->labelSection11->setText(cw ? tr("Asymmetry") : tr("Rise and decay"));
    for (QComboBox* c : {ui->peakFunction, ui->peakFunctionMag})
        for (int i = 0; i < c->count(); ++i) {
            const bool tofItem = c->itemText(i).contains(QLatin1String("TOF"));
            // The role below UserRole is where the combo's standard items keep their flags.
            // Entries naming TOF get 0, and so cannot be chosen, with a constant wavelength; for
            // time of flight the other entries do.
            c->setItemData(i, tofItem != cw ? 33 : 0, Qt::UserRole - 1);
        }
    // These inputs are hidden with a constant wavelength; their flags are cleared so that the
    // read-back does not store them as refined.
    for (QCheckBox* b : {ui->powderAbs1_fit, ui->powderAbs2_fit, ui->powderExt_fit})
        if (cw) b->setChecked(false);
    for (QWidget* w : std::initializer_list<QWidget*>{ui->labelSection13, ui->label_absModel, ui->absModel, ui->label_Abs1,
                                                      ui->label_Abs2, ui->powderAbs1, ui->powderAbs2, ui->powderAbs1_fit,
                                                      ui->powderAbs2_fit, ui->label_48, ui->powderExt, ui->powderExt_fit})
        w->setVisible(!cw);
    const bool xray = source == QLatin1String("xray");
    ui->label_K->setVisible(xray);
    ui->xrayK->setVisible(xray);
    const bool showM = xray || !cw;
    ui->label_tthM->setVisible(showM);
    ui->xrayTthM->setVisible(showM);
    ui->label_tthM->setText(twoTheta + (xray ? QStringLiteral("<sub>M</sub> =") : QStringLiteral("<sub>B</sub> =")));
}

void Fit_window::on_puremagPowder_clicked(bool checked)
{
    const auto& list = session->patterns();
    // The list may have no current row; the remembered one then counts. The row need not be the
    // pattern on screen, hence the test before the widgets are refilled below.
    const int row = ui->loadedPatterns->currentRow() >= 0 ? ui->loadedPatterns->currentRow() : currentPatternRow;
    if (row < 0 || row >= int(list.size())) return;
    PowderPattern* q = list[std::size_t(row)];
    q->purelyMagnetic = checked;
    for (std::size_t j = 0; j < q->phases.size(); ++j) {
        put(q->nuclearContribution, int(j), false);
        put(q->magneticContribution, int(j), hasMagneticSites(q->phases[j]));
    }
    patternpanel::updateContributionSummary(*q);
    patternpanel::doPatternSequence(*q, true);
    setupChanged = true;
    if (q != shownPattern()) return;
    setPatternValues(q, nullptr);
    plot_pattern(q);
}

void Fit_window::setXrayLambda()
{
    auto* action = qobject_cast<QAction*>(sender());
    // The menu is the action's parent, and the position of the action in it is the anode's index.
    // The entries must therefore stay in the order xrayWavelengths uses.
    auto* menu = action ? qobject_cast<QMenu*>(action->parent()) : nullptr;
    PowderPattern* p = shownPattern();
    if (!menu || !p) return;
    const int i = int(menu->actions().indexOf(action));
    double l1 = 0.0, l2 = 0.0;
    // No wavelengths for this index: return before a widget or the pattern has changed.
    if (!PowderPattern::xrayWavelengths(i, l1, l2)) return;
    // Written with the section quiet, then read and recalculated once: an anode whose Kα2 is already
    // shown must still reach the pattern.
    connect_patternSignals(false);
    ui->ratio->setValue(0.5);
    ui->lambda1->setValue(l1);
    ui->lambda2->setValue(l2);
    connect_patternSignals(true);
    readPatternValues(p);
    // Set after the wavelengths are in the pattern. The handler that resets this to -1 on a typed
    // wavelength did not run, because the section was quiet.
    p->xrayLambda = i;
    setupChanged = true;
    applyPatternConstraints();
    patternpanel::doPatternSequence(*p, true);
    keepZoom(p);
    plot_pattern(p);
}

void Fit_window::setContributionType(bool)
{
    auto* action = qobject_cast<QAction*>(sender());
    auto* menu = action ? qobject_cast<QMenu*>(action->parent()) : nullptr;
    PowderPattern* p = shownPattern();
    if (!menu || !p) return;
    const QString type = action->text() == QLatin1String("Rietveld") ? QStringLiteral("Rietveld") : QStringLiteral("LeBail");
    // The check box that opened the menu is its parent and tells which contribution is meant.
    put(menu->parent() == ui->nuclearContribution ? p->nuclearContributionType : p->magneticContributionType,
        currentPhase, type);
    patternpanel::updateContributionSummary(*p);
    // The type alone does not ask for new reflections; the present ones are used again.
    patternpanel::doPatternSequence(*p, false);
    keepZoom(p);
    plot_pattern(p);
    setupChanged = true;
}

void Fit_window::nucMagContribution_customContextMenuRequested(const QPoint& pos)
{
    auto* box = qobject_cast<QCheckBox*>(sender());
    PowderPattern* p = shownPattern();
    if (!box || !p) return;
    const QString type = at(box == ui->nuclearContribution ? p->nuclearContributionType : p->magneticContributionType,
                            currentPhase, QStringLiteral("Rietveld"));
    // popup returns at once, so the menu lives on the heap and deletes itself on closing. The box
    // as parent is what setContributionType looks at later.
    auto* menu = new QMenu(box);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const QString& t : {QStringLiteral("Rietveld"), QStringLiteral("LeBail")}) {
        QAction* a = menu->addAction(t);
        a->setCheckable(true);
        // Compares two yes-or-no answers, so a stored type other than "Rietveld" ticks the LeBail
        // entry and exactly one of the two is checked.
        a->setChecked((t == QLatin1String("Rietveld")) == (type == QLatin1String("Rietveld")));
        connect(a, &QAction::triggered, this, &Fit_window::setContributionType);
    }
    menu->popup(box->mapToGlobal(pos));
}

void Fit_window::lambda_customContextMenuRequested(const QPoint& pos)
{
    PowderPattern* p = shownPattern();
    // The anode menu makes sense only for X-rays; with another source the right click does
    // nothing.
    if (!p || ui->source->currentText() != QLatin1String("xray")) return;
    auto* menu = new QMenu(ui->lambda1);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The order is the index stored in xrayLambda and handed to xrayWavelengths, so a new anode
    // belongs at the end, with the loop count raised.
    const char* anodes[] = {"CuK", "MoK", "AgK", "CrK", "FeK"};
    for (int i = 0; i < 5; ++i) {
        QAction* a = menu->addAction(QString::fromLatin1(anodes[i]) + kAlpha);
        a->setCheckable(true);
        a->setChecked(p->xrayLambda == i);
        connect(a, &QAction::triggered, this, &Fit_window::setXrayLambda);
    }
    menu->popup(ui->lambda1->mapToGlobal(pos));
}

void Fit_window::boundaries_customContextMenuRequested(const QPoint& pos)
{
    // Four boxes share this slot; the sender decides where the menu opens, while the reset itself
    // covers both axes whichever box was clicked.
    auto* box = qobject_cast<QWidget*>(sender());
    if (!box) return;
    auto* menu = new QMenu(box);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->addAction(tr("reset boundaries")), &QAction::triggered, this, &Fit_window::resetPatternBoundaries);
    menu->popup(box->mapToGlobal(pos));
}
