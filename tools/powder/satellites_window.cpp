/*
 * Runs the propagation-vector search for the pattern the host shows and lets the user compare,
 * adjust and accept a result. A successful search replaces the working copy, the outcome and the
 * target indices together; showing a result then sets chosenQ and binds its reflections, which the
 * q boxes and the slider need to redraw the satellites. Edits of q reach the host only as
 * satellites to draw, until OK writes chosenQ to the pattern and phase that were searched. The
 * ways of closing meet in closeEvent, which clears the drawing and tells the host.
 */
#include "satellites_window.h"
#include "app/window_life.h"
#include "ui_satellites_window.h"

#include "satellites_calc.h"

#include "model/magmode.h"
#include "model/powderpattern.h"
#include "widgets/customwidgets.h"
#include "widgets/messages.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <cmath>

namespace {

// The box has no parent; setCellWidget hands it to the table. With keyboard tracking off,
// valueChanged comes when an entry is finished and not at each typed digit, so a half-typed
// position does not move a satellite.
CustomDoubleSpinBox* valueBox(double lo, double hi, int decimals)
{
    auto* box = new CustomDoubleSpinBox;
    box->setRange(lo, hi);
    box->setDecimals(decimals);
    box->setSingleStep(0);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setKeyboardTracking(false);
    return box;
}

QLabel* centredLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Sets a value without its valueChanged signal. The slots here write to the boxes and the slider
// themselves, so without the blocker such a write would re-enter them, or send a position back to
// the host that has just reported it.
template <class T> void setQuietly(T* w, double v)
{
    const QSignalBlocker quiet(w);
    w->setValue(v);
}

// The tie type ("", "aa0", "aaa") of result n.
QString typeOfShown(const qvecsearch::Outcome& o, int n)
{
    // Before a result is shown n is -1; the null string then means no tie.
    return n >= 0 && n < int(o.results.size()) ? o.results[std::size_t(n)].mode : QString();
}

} // namespace

satellites_window::satellites_window(QWidget* parent, std::unique_ptr<SatellitesHost> h)
    : QDialog(parent), ui(new Ui::satellites_window), host(std::move(h))
{
    ui->setupUi(this);
    // Closing deletes the window, so the host must let go of it when satellitesClosed is called.
    setAttribute(Qt::WA_DeleteOnClose);
    ui->satellites->setColumnCount(4);
    ui->satellites->setHorizontalHeaderLabels({QStringLiteral("obs"), QStringLiteral("cal"), QStringLiteral("dif"),
                                               QStringLiteral("(hkl)")});
    for (int c = 0; c < 3; ++c) {
        CustomDoubleSpinBox* box = qBox(c);
        box->installEventFilter(this);
        // The box hands its focus to its line edit, which is what receives the focus event.
        if (auto* edit = box->findChild<QLineEdit*>()) edit->installEventFilter(this);
        box->setKeyboardTracking(false);
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                [this, c](double v) { qBoxChanged(c, v); });
        // The boxes and the slider are enabled by the first successful search, since an edit of q
        // needs a result to start from.
        box->setEnabled(false);
    }
    ui->qSlider->setEnabled(false);
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
    connect(ui->results->verticalHeader(), &QHeaderView::sectionClicked, this, &satellites_window::setCurrentResult);
    // Until a search, OK and closing refer to the pattern and phase the host shows now.
    if (host) {
        patternIndex = host->currentPattern();
        phaseIndex = host->currentPhase();
    }
    // The group and keys are the ones closeEvent writes.
    QSettings settings;
    settings.beginGroup(QStringLiteral("Quorvex"));
    resize(settings.value(QStringLiteral("satellitesWindowSize"), size()).toSize());
    move(settings.value(QStringLiteral("satellitesWindowPosition"), QPoint(200, 200)).toPoint());
    settings.endGroup();
}

satellites_window::~satellites_window()
{
    delete ui;
}

// The component must be 0, 1 or 2, in the order of q.
CustomDoubleSpinBox* satellites_window::qBox(int component) const
{
    CustomDoubleSpinBox* boxes[] = {ui->qx, ui->qy, ui->qz};
    return boxes[component];
}

// The boxes show q at their three decimals; what OK writes is chosenQ, the refined value or what was typed.
void satellites_window::showQ(const Eigen::Vector3d& q)
{
    // The unrounded q is kept here: a refined 0.33333 shows as 0.333, yet 0.33333 is what later
    // edits start from and what OK writes.
    chosenQ = q;
    for (int c = 0; c < 3; ++c)
        setQuietly(qBox(c), q[c]);
}

// Converts with the pattern the host shows now, which need not be the searched one (patternIndex).
// Without a pattern the value passes through unchanged.
double satellites_window::toShown(double measured) const
{
    const PowderPattern* p = host ? host->pattern(host->currentPattern()) : nullptr;
    return p ? p->convertPoint(measured, QStringLiteral("toX")) : measured;
}

// ---- the satellite table

void satellites_window::createTable()
{
    QTableWidget* t = ui->satellites;
    // Dropping the rows deletes their cell widgets, so the vectors that point to them must be
    // emptied at the same time.
    t->setRowCount(0);
    obsBoxes.clear(), calBoxes.clear(), difBoxes.clear(), hklLabels.clear();
    const PowderPattern* p = host ? host->pattern(host->currentPattern()) : nullptr;
    const int phase = host ? host->currentPhase() : -1;
    if (!p || phase < 0 || std::size_t(phase) >= p->observedSatellites.size()) return;
    const QMap<double, double>& list = p->observedSatellites[std::size_t(phase)];
    const bool measuredAxis = p->xAxis == 0;
    const double lo = p->constantWavelength ? -180 : 0, hi = p->constantWavelength ? 360 : 999999;
    // Q and d are small numbers: two decimals would show every difference as 0.
    const int decimals = measuredAxis ? 2 : 4;
    t->setRowCount(list.size());
    QStringList rows;
    int i = 0;
    // The map runs in ascending position, so row i is the i-th satellite; the lambda below
    // captures that row number, not the position.
    for (auto it = list.cbegin(); it != list.cend(); ++it, ++i) {
        rows << QString::number(i + 1);
        CustomDoubleSpinBox* obs = valueBox(lo, hi, decimals);
        // The value is set before the signal is connected, so filling the table does not call
        // obsChanged.
        obs->setValue(p->convertPoint(it.key(), QStringLiteral("toX")));
        connect(obs, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                [this, i](double v) { obsChanged(i, v); });
        CustomDoubleSpinBox* cal = valueBox(lo, hi, decimals);
        // A difference can be negative, so its range is symmetric: -360 to 360 at constant
        // wavelength.
        CustomDoubleSpinBox* dif = valueBox(-hi, hi, decimals);
        cal->setReadOnly(true);
        dif->setReadOnly(true);
        QLabel* hkl = centredLabel(QString());
        t->setCellWidget(i, 0, obs);
        t->setCellWidget(i, 1, cal);
        t->setCellWidget(i, 2, dif);
        t->setCellWidget(i, 3, hkl);
        obsBoxes.push_back(obs), calBoxes.push_back(cal), difBoxes.push_back(dif), hklLabels.push_back(hkl);
    }
    t->setVerticalHeaderLabels(rows);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}

// Takes x on the measured axis and shows it on the displayed one. It sets the box quietly, so a
// report from the host does not go back to it as a new move.
void satellites_window::modifySatellite(int i, double x)
{
    if (i >= 0 && i < int(obsBoxes.size())) setQuietly(obsBoxes[std::size_t(i)], toShown(x));
}

// A typed observed position moves the satellite in the host; the rows then show the host's order.
void satellites_window::obsChanged(int row, double value)
{
    if (!host) return;
    host->moveSatellite(row, value);
    const PowderPattern* p = host->pattern(host->currentPattern());
    const int phase = host->currentPhase();
    if (!p || phase < 0 || std::size_t(phase) >= p->observedSatellites.size()) return;
    // The keys are read again after the move because a satellite may have passed its neighbour.
    // With 10, 20 and 30, typing 25 in the first row gives 20, 25 and 30: the first row then shows
    // 20 and the second 25.
    const QList<double> keys = p->observedSatellites[std::size_t(phase)].keys();
    for (int j = 0; j < keys.size() && j < int(obsBoxes.size()); ++j)
        setQuietly(obsBoxes[std::size_t(j)], toShown(keys[j]));
}

// ---- the search

void satellites_window::on_findButton_clicked()
{
    if (!host) return;
    // Pattern and phase are fixed here for the whole search. Events are processed while it runs,
    // so what the host shows at the end may differ.
    const int pat = host->currentPattern(), phase = host->currentPhase();
    const PowderPattern* source = host->pattern(pat);
    if (!source) {
        messages::warn(this, tr("There is no pattern to search in."));
        return;
    }
    QString why;
    // The new search and its outcome stay local until the run succeeds, so a failed one does not
    // disturb the working copy and indices that the shown result still uses.
    qvecsearch::Search fresh;
    if (!qvecsearch::prepare(*source, phase, &fresh, &why)) {
        messages::warn(this, why);
        return;
    }
    qvecsearch::Grid grid;
    // The order must be that of the Symmetry enum, because the index is cast to it below: box 3,
    // qaa0, becomes AA0.
    const QCheckBox* boxes[] = {ui->qa00, ui->q0b0, ui->q00c, ui->qaa0, ui->qaaa,
                                ui->qab0, ui->qa0c, ui->q0bc, ui->qaac, ui->qabc};
    for (int k = 0; k < 10; ++k)
        if (boxes[k]->isChecked()) grid.symmetries.push_back(qvecsearch::Symmetry(k));
    grid.steps = Eigen::Vector3d(ui->qxStep->value(), ui->qyStep->value(), ui->qzStep->value());
    const MagMode* m = std::size_t(phase) < source->phases.size() ? source->phases[std::size_t(phase)] : nullptr;
    const QString centring = m ? m->centringLetter : QString();
    if (!qvecsearch::boundsFor(centring, &grid.maximum)) {
        messages::warn(this, tr("The lattice centring \"%1\" of the phase gives no bounds for q.").arg(centring));
        return;
    }

    // Two stages, one dialog each: scoring the start vectors, then refining the best.
    const windowlife::Calculation calculation(*this);
    // Null between the stages; progress opens the second dialog at its first call after scoring
    // has ended.
    std::unique_ptr<QProgressDialog> dialog;
    bool scoring = true;
    QElapsedTimer shown;
    shown.start();
    const auto openDialog = [this, &dialog](const QString& text, long long total) {
        // The dialog counts in int, so a larger total is cut to 2^30 = 1073741824; progress limits
        // the value it sets to the same maximum.
        dialog = std::make_unique<QProgressDialog>(text, tr("Cancel"), 0, int(std::min<long long>(total, 1 << 30)), this);
        messages::showProgress(*dialog);
    };
    openDialog(tr("Generating initial guesses..."), qvecsearch::countStartVectors(grid));
    // Called by run after each start vector and each refinement. The dialog is updated and events
    // are processed only after more than 50 ms or at the end of a stage, because doing so for
    // every start vector would slow the search. Returning false stops the current stage only:
    // Cancel during scoring closes the first dialog, and the best vectors scored so far go on to
    // refinement under a second dialog with its own Cancel.
    const auto progress = [&](long long done, long long total) {
        if (!scoring && !dialog) openDialog(tr("Fitting initial guesses..."), total);
        if (done >= total || shown.elapsed() > 50) {
            dialog->setValue(int(std::min<long long>(done, dialog->maximum())));
            QApplication::processEvents();
            shown.restart();
        }
        const bool go = !dialog->wasCanceled() && !calculation.stopAsked();
        if (scoring && (!go || done >= total)) {
            scoring = false;
            dialog.reset();
        }
        return go;
    };
    qvecsearch::Outcome found;
    const bool ok = qvecsearch::run(fresh, grid, ui->numResults->value(), &found, &why, progress);
    dialog.reset();
    // The events processed during the search can include a request to close the window; nothing
    // more is stored or shown then.
    if (calculation.windowEnding()) return;
    if (!ok) {
        // The results and q shown stay as they were.
        messages::warn(this, why);
        return;
    }
    // These four belong together. The working copy is what bindReflections and positionsAt
    // calculate with, and the indices say where OK writes q, even if the host has since moved to
    // another pattern.
    search = std::move(fresh);
    outcome = std::move(found);
    patternIndex = pat;
    phaseIndex = phase;
    showResults();
    for (int c = 0; c < 3; ++c)
        qBox(c)->setEnabled(true);
    ui->qSlider->setEnabled(true);
    // This only highlights the row. setCurrentResult is connected to clicks on the row header, so
    // it has to be called directly.
    ui->results->selectRow(0);
    setCurrentResult(0);
    activateWindow(); // back from the progress dialogs
}

void satellites_window::showResults()
{
    QTableWidget* t = ui->results;
    t->setRowCount(0);
    t->setColumnCount(2);
    t->setHorizontalHeaderLabels({QStringLiteral("propagation vector"), QStringLiteral("chisq")});
    t->setRowCount(int(outcome.results.size()));
    QStringList rows;
    for (std::size_t i = 0; i < outcome.results.size(); ++i) {
        const fitresults& r = outcome.results[i];
        rows << QString::number(i + 1);
        t->setCellWidget(int(i), 0, centredLabel(satellites::resultText(r)));
        auto* chi = new CustomDoubleSpinBox;
        // The decimals come before the range, because a spin box rounds its limits to them: at the
        // default two, 0.01234 would become 0.01.
        chi->setDecimals(5);
        chi->setAlignment(Qt::AlignCenter);
        chi->setButtonSymbols(QAbstractSpinBox::NoButtons);
        // Both limits equal the value, so it can be neither clamped nor stepped away from.
        chi->setRange(r.chi2, r.chi2);
        chi->setValue(r.chi2);
        chi->setReadOnly(true);
        t->setCellWidget(int(i), 1, chi);
    }
    t->setVerticalHeaderLabels(rows);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    t->horizontalHeader()->setStretchLastSection(true);
}

// ---- one result

void satellites_window::setCurrentResult(int n)
{
    // Fills the table, the q boxes and the host's drawing from result n and makes it the one that
    // OK and edits of q refer to. An index outside the outcome changes nothing.
    if (!host || n < 0 || n >= int(outcome.results.size())) return;
    const fitresults& r = outcome.results[std::size_t(n)];
    std::vector<double> positions;
    for (const PowderPattern::Reflection& f : r.reflections)
        positions.push_back(f.position);
    // Satellites removed since the search leave fewer rows than the result has reflections.
    for (std::size_t i = 0; i < positions.size() && i < calBoxes.size(); ++i) {
        // Reflection i of the result is taken as the match of row i. Both numbers are on the
        // displayed axis: an observed 12.50 and a calculated 12.46 give 0.04.
        const double cal = toShown(positions[i]);
        setQuietly(calBoxes[i], cal);
        setQuietly(difBoxes[i], obsBoxes[i]->value() - cal);
        hklLabels[i]->setText(satellites::hklText(r.reflections[i].label));
    }
    showQ(r.values);
    // The list indices are needed as soon as q is edited; they belong to this result and must be
    // renewed with it.
    bound = satellites::bindReflections(search, r);
    if (const PowderPattern* measured = host->pattern(patternIndex))
        host->showCalculatedSatellites(patternIndex, phaseIndex, satellites::calculatedSatellites(*measured, positions));
    currentResult = n;
    // No component is chosen yet, so the slider does nothing until a q box gets the focus or a new
    // value.
    activeComponent = -1;
    setQuietly(ui->qSlider, 0);
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(true);
}

// Draws the satellites of the shown result at a trial q. The positions come from the working copy
// and the counts from the host's pattern, whose own propagation vector is not touched. Reflections
// without a binding give NaN and are left out of the drawing.
void satellites_window::varyQvec(const Eigen::Vector3d& q)
{
    if (!host || currentResult < 0) return;
    const PowderPattern* measured = host->pattern(patternIndex);
    if (!measured) return;
    host->showCalculatedSatellites(patternIndex, phaseIndex,
                                   satellites::calculatedSatellites(*measured, satellites::positionsAt(search, bound, q)));
}

void satellites_window::qBoxChanged(int component, double value)
{
    // The typed value becomes the new zero point of the slider.
    setQuietly(ui->qSlider, 0);
    activeComponent = component;
    sliderBase = value;
    // Starting from chosenQ and not from the boxes keeps the unrounded values of the other
    // components. With an "aa0" result at (0.33333 0.33333 0), typing 0.25 in the first box gives
    // (0.25 0.25 0).
    Eigen::Vector3d q = chosenQ;
    q[component] = value;
    showQ(satellites::tiedTo(q, typeOfShown(outcome, currentResult), component));
    varyQvec(chosenQ);
}

void satellites_window::on_qSlider_valueChanged(int value)
{
    if (activeComponent < 0) return;
    Eigen::Vector3d q = chosenQ;
    // The slider counts thousandths from a base that stays fixed during a drag, so successive
    // moves do not add up: base 0.25 and slider -12 give 0.238.
    q[activeComponent] = sliderBase + value / 1000.0;
    showQ(satellites::tiedTo(q, typeOfShown(outcome, currentResult), activeComponent));
    varyQvec(chosenQ);
}

// The q box that gets the focus decides which component the slider moves. The event may arrive at
// the box or at its line edit, hence the test of the parent, and it is passed on so that the box
// still handles it.
bool satellites_window::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn)
        for (int c = 0; c < 3; ++c)
            if (watched == qBox(c) || watched->parent() == qBox(c)) {
                // When another component takes over, the slider returns to 0 quietly and the
                // present value becomes the base, so q does not jump.
                if (c != activeComponent) setQuietly(ui->qSlider, 0);
                activeComponent = c;
                sliderBase = chosenQ[c];
            }
    return QDialog::eventFilter(watched, event);
}

// ---- OK, Cancel, closing

void satellites_window::on_buttonBox_accepted()
{
    // Only a shown result gives a q to write; the boxes hold nothing of the pattern before.
    if (!host || currentResult < 0) return;
    QString why;
    // Writes to the pattern and phase of the search, whatever the host shows now. If they are gone
    // the window stays open with its results.
    if (!host->setPropagationVector(patternIndex, phaseIndex, chosenQ, &why)) {
        messages::warn(this, why);
        return;
    }
    close();
}

void satellites_window::on_buttonBox_rejected()
{
    close();
}

// Escape ends here through QDialog. Going through close() makes it run closeEvent, so the size is
// saved and the host is told as with the other ways out.
void satellites_window::reject()
{
    close();
}

void satellites_window::keyPressEvent(QKeyEvent* event)
{
    // Return in a box takes its value; it does not press OK, which writes the pattern.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // With a push button in focus the key goes on to QDialog as usual.
    if (enter && !qobject_cast<QPushButton*>(focusWidget())) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void satellites_window::closeEvent(QCloseEvent* event)
{
    // The flag keeps a second close event from saving and telling the host again.
    if (!closing) {
        closing = true;
        QSettings settings;
        settings.beginGroup(QStringLiteral("Quorvex"));
        settings.setValue(QStringLiteral("satellitesWindowSize"), size());
        settings.setValue(QStringLiteral("satellitesWindowPosition"), pos());
        settings.endGroup();
        if (host) {
            // The drawing is cleared first, while the host still knows the window.
            host->showCalculatedSatellites(patternIndex, phaseIndex, {});
            host->satellitesClosed();
        }
    }
    // The event is accepted here without QDialog::closeEvent, which would call reject and through
    // it close() again.
    event->accept();
}
