/*
 * Runs the cell-finder dialog: peaks picked in the host's pattern are listed in one table, a grid
 * search proposes unit cells that index them, and the chosen cell is drawn as calculated bars in
 * the host's plot. The host owns the picked peaks, so the window reads them again after each
 * change it makes; axis conversion of calculated values, the search axis and peak finding use the
 * window's own working copy. A search fills the result list, selecting a result fills the
 * calculated columns and the cell boxes, and editing a box or moving the slider redraws the bars.
 * Row i of the peak table, picked peak i and reflection i of a fit are taken to belong together.
 */
#include "cellfinder_window.h"
#include "app/window_life.h"
#include "ui_cellfinder_window.h"

#include "cellfinder_host.h"

#include "model/errorpos.h"
#include "widgets/customwidgets.h"
#include "widgets/messages.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QSettings>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// The range follows the displayed axis: -180 to 360 for constant wavelength, which leaves room for
// negative differences, otherwise 0 to 999999. A single step of 0 keeps the wheel and arrow keys
// from changing a value. The box has no parent yet; the table takes ownership when it is set as a
// cell widget.
CustomDoubleSpinBox* peakBox(bool constantWavelength)
{
    auto* b = new CustomDoubleSpinBox;
    b->setRange(constantWavelength ? -180.0 : 0.0, constantWavelength ? 360.0 : 999999.0);
    b->setDecimals(2);
    b->setSingleStep(0);
    b->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    b->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return b;
}

// Indices are doubles and may be fractional. Rounding to hundredths before formatting keeps whole
// numbers short: 2.0 gives "2", while 0.3333 becomes 33 / 100 and gives "0.33".
QString indexText(const PowderPattern::Reflection& r)
{
    const auto n = [](double v) { return QString::number(std::round(100.0 * v) / 100.0); };
    return QStringLiteral("(%1 %2 %3)").arg(n(r.h), n(r.k), n(r.l));
}

} // namespace

// The peak finder is built from the working copy's y, so workingCopy must not be null, and pattern
// has to be declared before peakFinder in the class, because members initialise in declaration
// order.
CellFinder_window::CellFinder_window(QWidget* parent, CellFinderHost* h, std::unique_ptr<PowderPattern> workingCopy)
    : QDialog(parent), ui(new Ui::CellFinder_window), host(h), pattern(std::move(workingCopy)),
      peakFinder(pattern->y)
{
    ui->setupUi(this);
    ui->alphaLabel->setText(QStringLiteral("\u03b1 ="));
    ui->betaLabel->setText(QStringLiteral("\u03b2 ="));
    ui->gammaLabel->setText(QStringLiteral("\u03b3 ="));
    ui->angleLabel->setText(QStringLiteral("\u03b1, \u03b2, \u03b3:"));
    ui->peaks->setColumnCount(4);
    ui->peaks->setHorizontalHeaderLabels({QStringLiteral("obs"), QStringLiteral("cal"), QStringLiteral("dif"),
                                          QStringLiteral("(hkl)")});
    ui->peaks->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The event filter lets a box become the slider's target when it gains focus. Boxes and slider
    // stay disabled until fillResults() has run, as there is no cell to vary before that.
    for (CustomDoubleSpinBox* b : cellBoxes()) {
        connect(b, SIGNAL(valueChanged(double)), this, SLOT(on_cellParameterChanged(double)));
        b->installEventFilter(this);
        b->setEnabled(false);
    }
    ui->paramSlider->setEnabled(false);
    ui->numberOfPeaks->clear();
    // One connection for every row: the row comes with the click.
    connect(ui->results->verticalHeader(), &QHeaderView::sectionClicked, this, &CellFinder_window::setCurrentResult);

    // Group and key names must match those written in closeEvent(); the defaults apply until a
    // geometry has been saved.
    QSettings settings;
    settings.beginGroup(QStringLiteral("Quorvex"));
    resize(settings.value(QStringLiteral("cellFinderWindowSize"), QSize(880, 699)).toSize());
    move(settings.value(QStringLiteral("cellFinderWindowPosition"), QPoint(200, 200)).toPoint());
    settings.endGroup();
}

CellFinder_window::~CellFinder_window()
{
    delete ui;
}

// The order a, b, c, alpha, beta, gamma is relied on elsewhere: the same index 0 to 5 addresses a
// fit's values, the elements of a Cell and selectedParameter.
std::vector<CustomDoubleSpinBox*> CellFinder_window::cellBoxes() const
{
    return {ui->cellA, ui->cellB, ui->cellC, ui->cellAlpha, ui->cellBeta, ui->cellGamma};
}

// Map keys come out in ascending order, so the index in this list doubles as table row and as the
// peak number given to the host, and front() and back() are the lowest and highest peak. Empty
// when there is no pattern or it has no satellites.
std::vector<double> CellFinder_window::pickedPeaks() const
{
    std::vector<double> out;
    PowderPattern* p = host->peakPattern();
    if (!p || p->observedSatellites.empty()) return out;
    const QMap<double, double>& peaks = p->observedSatellites.front();
    for (auto it = peaks.constBegin(); it != peaks.constEnd(); ++it)
        out.push_back(it.key());
    return out;
}

// Rebuilds the peak table from the host's peaks. Dropping the rows deletes their cell widgets, so
// the four pointer lists must be emptied along with them; afterwards entry i of each list is the
// widget in row i. Without a pattern the table stays empty.
void CellFinder_window::createTable()
{
    QTableWidget* t = ui->peaks;
    t->setRowCount(0);
    observedBoxes.clear();
    calculatedBoxes.clear();
    differenceBoxes.clear();
    hklLabels.clear();
    PowderPattern* p = host->peakPattern();
    const std::vector<double> peaks = pickedPeaks();
    if (!p) return;
    const int n = int(peaks.size());
    t->setRowCount(n);
    QStringList numbers;
    for (int i = 1; i <= n; ++i)
        numbers << QString::number(i);
    t->setVerticalHeaderLabels(numbers);
    for (int i = 0; i < n; ++i) {
        auto* obs = peakBox(p->constantWavelength);
        // The value is set before the signal is connected; the other way round, filling the table
        // would call back into onobs_valueChanged() and move peaks.
        obs->setValue(p->convertPoint(peaks[size_t(i)], QStringLiteral("toX")));
        connect(obs, SIGNAL(valueChanged(double)), this, SLOT(onobs_valueChanged(double)));
        auto* cal = peakBox(p->constantWavelength);
        auto* dif = peakBox(p->constantWavelength);
        // Calculated value and difference stay blank until setCurrentResult() fills them.
        cal->clear();
        dif->clear();
        auto* hkl = new QLabel;
        hkl->setAlignment(Qt::AlignCenter);
        t->setCellWidget(i, 0, obs);
        t->setCellWidget(i, 1, cal);
        t->setCellWidget(i, 2, dif);
        t->setCellWidget(i, 3, hkl);
        observedBoxes.push_back(obs);
        calculatedBoxes.push_back(cal);
        differenceBoxes.push_back(dif);
        hklLabels.push_back(hkl);
    }
}

// Peaks are listed by position, so one moved past its neighbour changes row; rereading them all
// keeps row and peak index in step. Signals are blocked because setValue() would otherwise
// re-enter onobs_valueChanged() and move the peaks again.
void CellFinder_window::refillObserved()
{
    PowderPattern* p = host->peakPattern();
    const std::vector<double> peaks = pickedPeaks();
    for (size_t j = 0; p && j < observedBoxes.size() && j < peaks.size(); ++j) {
        const QSignalBlocker block(observedBoxes[j]);
        observedBoxes[j]->setValue(p->convertPoint(peaks[j], QStringLiteral("toX")));
    }
}

// The signal carries only the value, so the row is found by comparing the sender with the stored
// boxes. The value is on the displayed axis, as modifyPeak() expects.
void CellFinder_window::onobs_valueChanged(double v)
{
    for (size_t i = 0; i < observedBoxes.size(); ++i)
        if (observedBoxes[i] == sender()) {
            host->modifyPeak(int(i), v);
            refillObserved();
            return;
        }
}

void CellFinder_window::on_peakFinderSlider_valueChanged(int v)
{
    // The indices count points of the working copy, but the host applies them to its own pattern,
    // so both must hold the same points in the same order.
    const QVector<int> found = peakFinder.findPeaks(v, true, 1);
    ui->numberOfPeaks->setText(found.size() == 1 ? QStringLiteral("1 peak found")
                                                 : QStringLiteral("%1 peaks found").arg(found.size()));
    host->setPeaksAtPoints(std::vector<int>(found.begin(), found.end()));
    // The number of peaks may have changed, so the rows are rebuilt rather than refilled, which
    // also blanks the calculated columns.
    createTable();
}

// Values are passed on unchecked; a range that cannot be used is refused by search(), whose reason
// on_findButton_clicked() then shows.
cellfinder::Grid CellFinder_window::readGrid() const
{
    cellfinder::Grid g;
    g.abcMin = ui->abcMin->value();
    g.abcMax = ui->abcMax->value();
    g.abcStep = ui->abcStep->value();
    g.angleMin = ui->angleMin->value();
    g.angleMax = ui->angleMax->value();
    g.angleStep = ui->angleStep->value();
    g.triclinic = ui->triclinic->isChecked();
    g.monoclinic = ui->monoclinic->isChecked();
    g.orthorhombic = ui->orthorhombic->isChecked();
    g.rhombohedral = ui->rhombohedral->isChecked();
    g.hexagonal = ui->hexagonal->isChecked();
    g.cubic = ui->cubic->isChecked();
    return g;
}

// Runs the search on this thread and keeps the window responsive from the progress callback.
// Results are replaced only on success, so a refused search leaves the previous list and its table
// as they were.
void CellFinder_window::on_findButton_clicked()
{
    static const char* const labels[] = {"Generating initial guesses...", "Fitting initial guesses..."};
    const windowlife::Calculation calculation(*this);
    std::unique_ptr<QProgressDialog> dialog;
    int phaseShown = -1;
    const cellfinder::Progress progress = [&](int phase, std::int64_t done, std::int64_t total) {
        // Each phase gets a new dialog with its own label, total and cancel state. The phase
        // indexes labels, so it must be 0 or 1; the total fits an int because the search refuses
        // grids above kMaxTrials, 20 million.
        if (phase != phaseShown) {
            dialog = std::make_unique<QProgressDialog>(QString::fromLatin1(labels[phase]), QStringLiteral("Cancel"), 0,
                                                       int(total), this);
            dialog->setWindowModality(Qt::WindowModal);
            dialog->setMinimumWidth(300);
            dialog->setMinimumDuration(0);
            dialog->show();
            dialog->raise();
            dialog->activateWindow();
            phaseShown = phase;
        }
        dialog->setValue(int(done));
        // Lets the Cancel click and a request to close the window be delivered while the search
        // holds the thread. Returning false ends just the current phase: cancelling the scoring
        // still leads to fitting the trials scored so far.
        QCoreApplication::processEvents();
        return !dialog->wasCanceled() && !calculation.stopAsked();
    };
    // The search's diagnostics go to standard output, as a terminal started with the program shows them.
    const cellfinder::Log toStandardOutput = [](const QString& line) {
        std::fputs(line.toLocal8Bit().constData(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    };
    const std::vector<double> picked = pickedPeaks();
    if (!picked.empty()) {
        // The arrays are copies and serve the diagnostic line alone; the search itself works from
        // the peak positions and the axis, not from the data points.
        QVector<double> x = pattern->x, y = pattern->y, sigma = pattern->sigma;
        cellfinder::trimToPeaks(x, y, sigma, picked.front(), picked.back());
        if (!x.isEmpty()) toStandardOutput(QStringLiteral("first and last point: %1 %2").arg(x.first()).arg(x.last()));
    }
    std::vector<cellfinder::SearchResult> found;
    QString why;
    const bool ok = cellfinder::search(readGrid(), cellfinder::Axis::of(*pattern), picked, ui->numResults->value(),
                                       found, &why, progress, toStandardOutput);
    // The progress dialog goes first, so that it does not stay above a warning. If the window is
    // ending, the function then returns before it touches a widget or opens a message.
    dialog.reset();
    if (calculation.windowEnding()) return;
    if (!ok) {
        messages::warn(this, why);
        return;
    }
    results = std::move(found);
    fillResults();
}

// Rebuilds the result list from results. Removing the rows deletes their widgets, so the pointer
// lists are cleared too, and currentResult becomes -1 so that varyCell() does nothing until a
// result is selected again.
void CellFinder_window::fillResults()
{
    QTableWidget* t = ui->results;
    t->clear();
    t->setRowCount(0);
    resultLabels.clear();
    chisqBoxes.clear();
    currentResult = -1;
    t->setColumnCount(2);
    t->setHorizontalHeaderLabels({QStringLiteral("cell parameters"), QStringLiteral("chisq")});
    const int n = int(results.size());
    t->setRowCount(n);
    QStringList numbers;
    for (int i = 1; i <= n; ++i)
        numbers << QString::number(i);
    t->setVerticalHeaderLabels(numbers);
    for (int i = 0; i < n; ++i) {
        const fitresults& fit = results[size_t(i)].fit;
        ErrorPos e;
        e.values = fit.values;
        e.errors = fit.errors;
        e.refined = results[size_t(i)].trial.flags;
        e.caldec();
        const QStringList s = e.makeQStrings(3);
        // value() gives an empty string for a missing entry instead of reading out of range, and
        // passing all six texts in one arg() call means none of them is scanned for place markers.
        auto* label = new QLabel(QStringLiteral("%1 %2 %3 %4 %5 %6").arg(s.value(0), s.value(1), s.value(2),
                                                                         s.value(3), s.value(4), s.value(5)));
        label->setAlignment(Qt::AlignCenter);
        // Long errors wrap between the parameters instead of pushing chi-square out of sight.
        label->setWordWrap(true);
        label->setToolTip(label->text());
        auto* chi = new CustomDoubleSpinBox;
        chi->setDecimals(5);
        chi->setAlignment(Qt::AlignCenter);
        chi->setButtonSymbols(QAbstractSpinBox::NoButtons);
        // With both limits equal to chi-square the number cannot be edited. Decimals come before
        // the range, since the limits are rounded to them, and the range before the value, which
        // would otherwise be clamped to the old maximum.
        chi->setRange(fit.chi2, fit.chi2);
        chi->setValue(fit.chi2);
        t->setCellWidget(i, 0, label);
        t->setCellWidget(i, 1, chi);
        resultLabels.push_back(label);
        chisqBoxes.push_back(chi);
    }
    // chi-square as wide as its numbers, the cells take the rest of the width
    t->horizontalHeader()->setStretchLastSection(false);
    t->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    t->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    t->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    for (CustomDoubleSpinBox* b : cellBoxes())
        b->setEnabled(true);
    ui->paramSlider->setEnabled(true);
    // Selecting the row only highlights it, as the connection is to clicks on the row header; the
    // result has to be shown by an explicit call.
    if (n > 0) {
        t->selectRow(0);
        setCurrentResult(0);
    }
}

// Shows result k: every reflection of its fit becomes a bar, and those that still have a table row
// fill the calculated columns. An index outside the list is ignored.
void CellFinder_window::setCurrentResult(int k)
{
    if (k < 0 || k >= int(results.size())) return;
    PowderPattern* p = host->peakPattern();
    const fitresults& r = results[size_t(k)].fit;
    std::vector<double> positions;
    for (size_t i = 0; i < r.reflections.size(); ++i) {
        const PowderPattern::Reflection& ref = r.reflections[i];
        positions.push_back(ref.position);
        if (i >= calculatedBoxes.size() || !p) continue; // peaks removed since the search
        const QSignalBlocker b1(calculatedBoxes[i]), b2(differenceBoxes[i]);
        calculatedBoxes[i]->setValue(pattern->convertPoint(ref.position, QStringLiteral("toX")));
        // Observed minus calculated, taken from the two displayed values, so it agrees with what
        // the row shows: 25.31 and 25.28 give 0.03.
        differenceBoxes[i]->setValue(observedBoxes[i]->value() - calculatedBoxes[i]->value());
        hklLabels[i]->setText(indexText(ref));
    }
    const std::vector<CustomDoubleSpinBox*> boxes = cellBoxes();
    for (int j = 0; j < 6 && j < int(r.values.size()); ++j) {
        // Unblocked, each setValue() would run on_cellParameterChanged() and redraw the bars from
        // a cell that is half old and half new.
        const QSignalBlocker block(boxes[size_t(j)]);
        boxes[size_t(j)]->setValue(r.values(j));
    }
    host->setCalculatedPeaks(positions);
    currentResult = k;
}

// Reads the boxes rather than the fit, so the cell includes typed and slider changes and has the
// precision of the boxes' decimals.
cellfinder::Cell CellFinder_window::shownCell() const
{
    cellfinder::Cell c;
    const std::vector<CustomDoubleSpinBox*> boxes = cellBoxes();
    for (int j = 0; j < 6; ++j)
        c(j) = boxes[size_t(j)]->value();
    return c;
}

void CellFinder_window::selectParameter(int j)
{
    const QSignalBlocker block(ui->paramSlider);
    // A newly chosen parameter starts with the slider centred. The signal is blocked, as the move
    // to 0 would otherwise write the previous parameter's base into its box.
    if (j != selectedParameter) ui->paramSlider->setValue(0);
    selectedParameter = j;
    parameterBase = cellBoxes()[size_t(j)]->value();
}

// Focus always selects the box and takes its value as the base. An input method query selects only
// a different box; for the current one it would turn an already shifted value into the base, and
// further slider moves would add up. Events are passed on, not consumed.
bool CellFinder_window::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::InputMethodQuery) {
        const std::vector<CustomDoubleSpinBox*> boxes = cellBoxes();
        for (int j = 0; j < 6; ++j)
            if (watched == boxes[size_t(j)] && (event->type() == QEvent::FocusIn || j != selectedParameter))
                selectParameter(j);
    }
    return QDialog::eventFilter(watched, event);
}

void CellFinder_window::on_cellParameterChanged(double v)
{
    {
        // At this point parameterBase still holds the old base, and slider position 0 stands for
        // exactly that value, so an unblocked reset would overwrite what was just typed.
        const QSignalBlocker block(ui->paramSlider);
        ui->paramSlider->setValue(0);
    }
    // A typed value is the slider's new base.
    const std::vector<CustomDoubleSpinBox*> boxes = cellBoxes();
    for (int j = 0; j < 6; ++j)
        if (sender() == boxes[size_t(j)]) selectedParameter = j;
    parameterBase = v;
    varyCell(shownCell());
}

// Shifts the selected parameter about its fixed base: with base 10, position 50 gives 10 (1 + 50 /
// 2000) = 10.25, and returning to 0 gives 10 again.
void CellFinder_window::on_paramSlider_valueChanged(int v)
{
    if (selectedParameter < 0 || selectedParameter > 5) return;
    CustomDoubleSpinBox* box = cellBoxes()[size_t(selectedParameter)];
    {
        const QSignalBlocker block(box); // the base stays: the slider moves about it
        box->setValue(cellfinder::sliderParameter(parameterBase, v));
    }
    varyCell(shownCell());
}

// Redraws the bars for a changed cell using the selected result's reflections. Their indices stay
// as they were fitted, nothing is matched anew, and the peak table keeps the fit's values.
void CellFinder_window::varyCell(const cellfinder::Cell& c)
{
    if (currentResult < 0 || currentResult >= int(results.size())) return;
    Eigen::Matrix3d G;
    // A cell without volume draws no bars rather than bars at NaN.
    if (!cellfinder::reciprocalMetric(c, G)) {
        host->setCalculatedPeaks({});
        return;
    }
    const cellfinder::Axis axis = cellfinder::Axis::of(*pattern);
    std::vector<double> positions;
    for (const PowderPattern::Reflection& ref : results[size_t(currentResult)].fit.reflections) {
        const Eigen::Vector3d h(ref.h, ref.k, ref.l);
        // h·Gh is 1/d², so the inverse root is the spacing: for a cubic cell with a = 4 and (2 0
        // 0) it is 4/16 = 0.25, giving d = 2. Reflections without a finite position on the axis
        // get no bar.
        const double position = axis.position(1.0 / std::sqrt(h.dot(G * h)));
        if (std::isfinite(position)) positions.push_back(position);
    }
    host->setCalculatedPeaks(positions);
}

void CellFinder_window::on_buttonBox_rejected()
{
    // Leaves through closeEvent(), which saves the geometry and informs the host.
    close();
}

void CellFinder_window::closeEvent(QCloseEvent* event)
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("Quorvex"));
    settings.setValue(QStringLiteral("cellFinderWindowSize"), size());
    settings.setValue(QStringLiteral("cellFinderWindowPosition"), pos());
    settings.endGroup();
    // The host is called here, so it must still exist when the window closes.
    host->cellFinderClosed();
    event->accept();
}
