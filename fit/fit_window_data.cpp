// The fit window's data sets: registration (row i of a list is set i of its kind), labels, the
// polarisation modes, selection and the data-set menu with its editors, Delete and Replace.
#include "fit_window.h"

#include "ui_fit_window.h"

#include "fit/datasets/registry.h"
#include "model/powderpattern_links.h"
#include "fit/datasets/weights.h"
#include "widgets/messages.h"
#include "model/magmode.h"
#include "model/powderpattern.h"
#include "widgets/file_question.h"

#include <QAction>
#include <QInputDialog>
#include <QListWidget>
#include <QMenu>
#include <QRegularExpression>
#include <algorithm>
#include <qcustomplot.h>

#include <cmath>

namespace {

// A list fits its widest label.
void fitWidth(QListWidget* list)
{
    const int w = list->sizeHintForColumn(0);
    // A hint of 200 pixels gives a width of 230. Qt answers -1 for a list without rows, so an
    // empty list takes the fixed 350.
    list->setFixedWidth(w > 9 ? w + 30 : 350);
}

// These keys are what updateDatasetNames and the context menu compare against. Another object
// gives a null string, which updateDatasetNames ignores.
QString kindOfList(const Ui::Fit_window* ui, const QObject* list)
{
    if (list == ui->loadedInts) return QStringLiteral("int");
    if (list == ui->loadedFlis) return QStringLiteral("fli");
    if (list == ui->loadedPatterns) return QStringLiteral("pattern");
    return QString();
}

// The list a menu action belongs to: the action's menu is a child of the list.
QListWidget* listOfAction(QObject* sender)
{
    // Relies on dataset_customContextMenuRequested creating the menu as a child of the list and on
    // QMenu::addAction making the menu the action's parent. A slot that was not started from such
    // a menu gets null here.
    auto* action = qobject_cast<QAction*>(sender);
    QObject* menu = action ? action->parent() : nullptr;
    return menu ? qobject_cast<QListWidget*>(menu->parent()) : nullptr;
}

// Zero has no sign and gives 0, so a product with it vanishes too.
int signOf(double x)
{
    return x > 0 ? 1 : (x < 0 ? -1 : 0);
}

} // namespace

// Static, so one factory serves every window. It stays empty until it is assigned, and calling an
// empty std::function throws std::bad_function_call, so test it before use.
std::function<QWidget*(Fit_window*, const QString&, const Dataset&, const QString&, bool)>
    Fit_window::dataReductionFactory;

// Erases in the order given, and each erase moves the records behind it one place up. Rows that
// mean positions before the call must therefore come in descending order: with {2, 5} the record
// once at 5 is at 4 when its turn comes, with {5, 2} both are hit.
void Fit_window::removeRecords(bool intensities, int index, const std::vector<int>& rows)
{
    std::vector<Dataset>& sets = intensities ? intData : fliData;
    if (index < 0 || std::size_t(index) >= sets.size()) return;
    Dataset& set = sets[std::size_t(index)];
    for (int n : rows) {
        // A row outside the set is skipped before the counter is touched, so the record count
        // drops by one per record really erased.
        if (n < 0 || std::size_t(n) >= set.size()) continue;
        set.erase(set.begin() + n);
        (intensities ? intRecordCount : fliRecordCount) -= 1;
    }
    setupChanged = true;
}

// Unique connections make a second call harmless: no slot would run twice for one signal. The
// three lists share their slots, which tell them apart by sender().
void Fit_window::setUpDataSets()
{
    // The casts give the braces one common element type, without which the loop could not deduce
    // an initializer list from different widget classes.
    for (QListWidget* list : {static_cast<QListWidget*>(ui->loadedFlis), static_cast<QListWidget*>(ui->loadedInts),
                              static_cast<QListWidget*>(ui->loadedPatterns)}) {
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(list, &QWidget::customContextMenuRequested, this, &Fit_window::dataset_customContextMenuRequested,
                Qt::UniqueConnection);
        connect(list, &QListWidget::currentRowChanged, this, &Fit_window::currentDataset, Qt::UniqueConnection);
    }
    for (QDoubleSpinBox* box : {static_cast<QDoubleSpinBox*>(ui->weightPolar),
                                static_cast<QDoubleSpinBox*>(ui->weightInts),
                                static_cast<QDoubleSpinBox*>(ui->weightPatterns)})
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &Fit_window::setWeights,
                Qt::UniqueConnection);
}

// Starts from the host's defaults and puts in the session's phases. The session must hold at least
// one phase, because front() and the clamp need a non-empty list.
MainValues Fit_window::mainValues() const
{
    MainValues v = host->dataSetDefaults();
    if (!session) return v; // closing: the copies of the phases are gone
    const auto& phases = session->phases();
    v.firstPhase = phases.front();
    // An index left over from a longer list falls back to the nearest valid phase: 5 with three
    // phases gives phase 2, and -1 gives phase 0.
    v.currentPhase = phases[std::size_t(std::clamp(currentPhase, 0, int(phases.size()) - 1))];
    return v;
}

// ---- registration

bool Fit_window::addFliData(const QString& file, Dataset records, bool interactive, int index,
                            std::vector<He3Cell> cells, QString* why)
{
    // Only an interactive load overwrites source and magnetic flag; otherwise the records keep
    // what the caller put into them.
    for (Rawdata& r : records) {
        if (!file.isEmpty()) r.path = file; // raw runs keep their own paths
        if (interactive) {
            r.source = QStringLiteral("neutron");
            r.purelyMagnetic = false;
        }
    }
    // The cells go by pointer, so on a replacement even an empty vector overwrites the old cells
    // of the set, while null would leave them alone.
    return addPolarisationSet(std::move(records), interactive, index, QStringLiteral("SNP"), &cells, why);
}

bool Fit_window::addFRData(const QString& file, Dataset records, bool interactive, int index, QString* why)
{
    // Here the path is written without a test for an empty name, unlike in addFliData.
    for (Rawdata& r : records) {
        r.path = file;
        if (interactive) {
            r.source = QStringLiteral("neutron");
            r.purelyMagnetic = false;
        }
    }
    return addPolarisationSet(std::move(records), interactive, index, QStringLiteral("FR"), nullptr, why);
}

// A polarimetry set of either kind joins the list (or replaces set `index`); flipping ratios have no
// 3He cells (`cells` null: a new set gets none, a replaced one keeps its own).
bool Fit_window::addPolarisationSet(Dataset records, bool interactive, int index, const QString& mode,
                                    std::vector<He3Cell>* cells, QString* why)
{
    // Both sizes are read before addSet, because the records are moved into it and the old set is
    // replaced by it. Replacing 100 records with 120 changes the total by 20; for a new set the
    // old size is 0.
    const std::size_t n = records.size();
    const std::size_t old = index >= 0 && std::size_t(index) < fliData.size() ? fliData[std::size_t(index)].size() : 0;
    // A refusal returns here, before the counters, cells, lists or mode are touched.
    if (!datasets::addSet(fliData, std::move(records), index, interactive, why)) return false;
    fliRecordCount += int(n) - int(old);
    // Index -1 means append. One entry of cells is pushed per new set, an empty one for flipping
    // ratios, so that he3Cells[i] keeps belonging to fliData[i].
    if (index == -1) {
        he3Cells.push_back(cells ? std::move(*cells) : std::vector<He3Cell>());
        polarisationFromFile = true;
        setPolGUI(mode);
        // The empty texts are placeholders: updateDatasetNames labels only rows that already
        // exist, so the items have to be there before it runs.
        ui->plotData_fli->addItem(QString());
        ui->loadedFlis->addItem(QString());
    } else if (cells) {
        // The cell list may be shorter than the list of sets, so it grows up to the replaced index
        // first; the sets in between get empty entries.
        if (std::size_t(index) >= he3Cells.size()) he3Cells.resize(std::size_t(index) + 1);
        he3Cells[std::size_t(index)] = std::move(*cells);
    }
    // The labels come before fitWidth, which measures them.
    updateDatasetNames(QStringLiteral("fli"));
    fitWidth(ui->loadedFlis);
    if (index == -1) {
        ui->fitButton->setEnabled(true);
        ui->loadedFlis->show();
        // Selecting the row runs currentDataset, which reads fliData and he3Cells at that row;
        // both must be complete by now. A replacement leaves the selection where it was.
        ui->loadedFlis->setCurrentRow(int(fliData.size()) - 1);
        // deleteDataset lowers this maximum to 0 when the last set goes; without raising it again
        // the box could not take a weight.
        ui->weightPolar->setMaximum(1.0);
        ui->weightPolar->setEnabled(true);
        ui->label_weightPolar->setEnabled(true);
        visiblePlotData(int(fliData.size()), int(intData.size()), int(session->patterns().size()));
    }
    setupChanged = true;
    disableParamsDueWeight();
    return true;
}

bool Fit_window::addData(const QString& file, Dataset records, bool interactive, int index, QString* why)
{
    // An interactive intensity load takes its source from the host's defaults, where the
    // polarimetry loads set neutron.
    const QString source = host->dataSetDefaults().source;
    for (Rawdata& r : records) {
        r.path = file;
        if (interactive) {
            r.source = source;
            r.purelyMagnetic = false;
        }
    }
    const std::size_t n = records.size();
    const std::size_t old = index >= 0 && std::size_t(index) < intData.size() ? intData[std::size_t(index)].size() : 0;
    if (!datasets::addSet(intData, std::move(records), index, interactive, why)) return false;
    // The size is tested after the set was added, so the first set adds no factor here: loading
    // three sets calls addScaleFactor twice. A replacement adds none.
    if (index == -1 && intData.size() > 1) addScaleFactor(); // every later set has its own scale
    intRecordCount += int(n) - int(old);
    if (index == -1) {
        ui->plotData_int->addItem(QString());
        ui->fitButton->setEnabled(true);
        ui->viewint->setEnabled(true);
        ui->saveint->setEnabled(true);
        ui->refinenuc->show();
        ui->puremag->show();
        // The switch appears only if the first phase has absorption planes; the other controls of
        // this kind appear with any new set.
        if (!session->phases().front()->absorption.planes.empty()) ui->ontheflyAbsorption->show();
        ui->loadedInts->addItem(QString());
    }
    updateDatasetNames(QStringLiteral("int"));
    fitWidth(ui->loadedInts);
    if (index == -1) {
        ui->loadedInts->show();
        ui->loadedInts->setCurrentRow(int(intData.size()) - 1);
        ui->weightInts->setMaximum(1.0);
        ui->weightInts->setEnabled(true);
        ui->label_weightInts->setEnabled(true);
        visiblePlotData(int(fliData.size()), int(intData.size()), int(session->patterns().size()));
    }
    setupChanged = true;
    disableParamsDueWeight();
    return true;
}

// Rewrites the labels of one kind from the data, in the list and, for reflection sets, in the plot
// chooser. Reflection kinds end in storeDataSets; patterns and unknown kinds return before it.
// Call it after each change to something a label shows.
void Fit_window::updateDatasetNames(const QString& kind)
{
    if (kind == QLatin1String("int") || kind == QLatin1String("fli")) {
        const bool ints = kind == QLatin1String("int");
        const std::vector<Dataset>& sets = ints ? intData : fliData;
        QListWidget* list = ints ? ui->loadedInts : ui->loadedFlis;
        QComboBox* chooser = ints ? ui->plotData_int : ui->plotData_fli;
        // The label kind follows the window's present mode, so one call labels the polarimetry
        // sets all as FR or all as SNP.
        const QString labelKind =
            ints ? QStringLiteral("int") : (flippingRatioMode ? QStringLiteral("FR") : QStringLiteral("SNP"));
        // Changing the text of a combo box's current item sends a signal; blocking it keeps a mere
        // relabelling from acting like a new choice.
        const QSignalBlocker block(chooser);
        // Both bounds are needed because the rows and the sets can differ in number while one is
        // being changed. A set without records keeps its old label, since the text is made from
        // its first record.
        for (int row = 0; row < list->count() && std::size_t(row) < sets.size(); ++row) {
            if (sets[std::size_t(row)].empty()) continue;
            const QString label = datasets::datasetLabel(labelKind, sets[std::size_t(row)].front());
            list->item(row)->setText(label);
            // The chooser has one entry ahead of the sets, so set 0 is its item 1 and set r its
            // item r + 1. deleteDataset uses the same offset.
            if (row + 1 < chooser->count()) chooser->setItemText(row + 1, label);
        }
    } else if (kind == QLatin1String("pattern")) {
        const auto& patterns = session->patterns();
        for (int row = 0; row < ui->loadedPatterns->count() && std::size_t(row) < patterns.size(); ++row)
            ui->loadedPatterns->item(row)->setText(datasets::baseName(patterns[std::size_t(row)]->file) +
                                                   QStringLiteral(" (weight = %1)")
                                                       .arg(patterns[std::size_t(row)]->weight));
        return;
    } else {
        return;
    }
    storeDataSets();
}

// ---- polarisation modes

void Fit_window::setPolGUI(const QString& mode)
{
    const bool snp = mode == QLatin1String("SNP"), fr = mode == QLatin1String("FR");
    // An unknown mode leaves everything as it is. The mode "none" goes on and switches the
    // polarimetry controls off.
    if (!snp && !fr && mode != QLatin1String("none")) return;
    // For "none" this passes false, just as for SNP; the two differ only in the widgets below.
    setPolarisationKind(fr);
    for (QWidget* w : spinFilterControls())
        w->setVisible(snp);
    ui->viewfli->setEnabled(snp || fr);
    ui->savefli->setEnabled(snp || fr);
    ui->viewcell->setVisible(snp);
    ui->refineNucSNP->setVisible(snp || fr);
    // The reflections are dropped only when no polarimetry is left. Otherwise
    // showCalibrationReflections clears and refills them when a set is selected.
    if (!snp && !fr) ui->cellhkl->clear();
}

// ---- selection

void Fit_window::currentDataset(int row)
{
    // The sender decides which index and widgets change, so a direct call from other code would do
    // nothing useful. The row is -1 when nothing is selected; it is stored as such and the readers
    // of the index check it.
    QObject* list = sender();
    if (list == ui->loadedInts) {
        currentIntDataset = row;
        if (row >= 0 && std::size_t(row) < intData.size() && !intData[std::size_t(row)].empty()) {
            // The box only shows the flag stored in the set. Without the blocker, selecting a row
            // would look like the user toggling it.
            const QSignalBlocker block(ui->puremag);
            ui->puremag->setChecked(intData[std::size_t(row)].front().purelyMagnetic);
        }
    } else if (list == ui->loadedPatterns) {
        currentPatternDataset = row;
        const auto& patterns = session->patterns();
        if (row >= 0 && std::size_t(row) < patterns.size()) {
            const QSignalBlocker block(ui->puremagPowder);
            ui->puremagPowder->setChecked(patterns[std::size_t(row)]->purelyMagnetic);
        }
    } else if (list == ui->loadedFlis) {
        currentFliDataset = row;
        // Without a record to read, the buttons and the reflection list keep their previous state.
        if (row < 0 || std::size_t(row) >= fliData.size() || fliData[std::size_t(row)].empty()) return;
        const Dataset& set = fliData[std::size_t(row)];
        // The first record stands for the whole set here, as it does in the editors, which write
        // each new value to every record.
        ui->apply->setEnabled(!set.front().timeDependentEfficiency);
        ui->viewcell->setEnabled(std::size_t(row) < he3Cells.size() && !he3Cells[std::size_t(row)].empty());
        if (flippingRatioMode) return;
        showCalibrationReflections(set);
    }
}

// Lists the reflections of the set that starIndices accepts for the current phase, in order of
// first appearance. The text is the key, so a reflection measured several times is offered once.
void Fit_window::showCalibrationReflections(const Dataset& set)
{
    ui->cellhkl->clear();
    const MagMode* phase = mainValues().currentPhase;
    for (const Rawdata& r : set) {
        // The check works on a copy, so the records of the set stay untouched.
        Rawdata indexed = r; // without a star every reflection is indexed, as the reader does
        const QString text = datasets::hklText(r);
        if (datasets::starIndices(phase, indexed) && ui->cellhkl->findText(text) < 0) ui->cellhkl->addItem(text);
    }
}

// Recodes the indices of the loaded reflections and returns how many were missed over all sets.
// The first phase is dereferenced, so call it while the session with its phases exists.
int Fit_window::recodeDataSets(const std::vector<Eigen::Vector3d>& oldStar)
{
    // As the readers: polarimetry against the shown phase, intensities against the first.
    const MainValues main = mainValues();
    int missed = 0;
    for (Dataset& set : fliData)
        missed += datasets::recodePolarisationSet(set, main.currentPhase);
    for (Dataset& set : intData)
        missed += datasets::recodeIntensitySet(set, oldStar, *main.firstPhase);
    if (missed > 0) setupChanged = true;
    // The offered reflections depend on the indices just recoded, so the shown polarimetry set is
    // listed anew; flipping ratios have no such list.
    const Dataset* shown = currentFliDataset >= 0 && std::size_t(currentFliDataset) < fliData.size()
                               ? &fliData[std::size_t(currentFliDataset)]
                               : nullptr;
    if (shown && !flippingRatioMode) {
        const QSignalBlocker block(ui->cellhkl);
        showCalibrationReflections(*shown);
    }
    return missed;
}

// ---- the data-set menu and its editors

void Fit_window::dataset_customContextMenuRequested(const QPoint& pos)
{
    auto* list = qobject_cast<QListWidget*>(sender());
    if (!list) return;
    const QString kind = kindOfList(ui, list);
    // Every entry reads the current set: an empty list offers nothing.
    if (list->count() == 0 || list->currentRow() < 0) return;
    // The list must be the parent, because listOfAction climbs from the action over the menu to
    // the list. A new menu is made for each request, and the attribute deletes it on closing
    // instead of leaving it with the list.
    auto* menu = new QMenu(list);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The slots take no arguments, so the checked flag of triggered is dropped. They find their
    // list again through sender().
    auto add = [this, menu](const QString& text, void (Fit_window::*slot)()) {
        connect(menu->addAction(text), &QAction::triggered, this, slot);
    };
    add(tr("Delete"), &Fit_window::deleteDataset);
    add(tr("Replace"), &Fit_window::replaceDataset);
    if (kind == QLatin1String("int")) {
        add(tr("Change source"), &Fit_window::changeSource);
        add(tr("Change wavelength"), &Fit_window::changeLambda);
    } else if (kind == QLatin1String("fli")) {
        add(tr("Change wavelength"), &Fit_window::changeLambda);
        add(tr("Change polarization"), &Fit_window::changePolarization);
        if (!flippingRatioMode) add(tr("Change cell efficiency"), &Fit_window::changeCellEfficiency);
        add(tr("Change orientation"), &Fit_window::changeOrientation);
    }
    add(tr("Change weight"), &Fit_window::changeWeight);
    // popup returns at once while the menu is still open, which is why the menu lives on the heap.
    menu->popup(list->mapToGlobal(pos));
}

namespace {

// The set of `sets` at `row`, or null when there is none with a first record.
Dataset* setAt(std::vector<Dataset>& sets, int row)
{
    // A non-null result has a first record, so callers may use front() without a test. The pointer
    // goes into the vector and is void once sets are added, removed or replaced.
    if (row < 0 || std::size_t(row) >= sets.size() || sets[std::size_t(row)].empty()) return nullptr;
    return &sets[std::size_t(row)];
}

// Asks for a new value of a set property; false on Cancel.
bool askValue(QWidget* parent, const QString& title, const QString& label, double value, double min, double max,
              double& out)
{
    bool ok = false;
    // The dialog works with three decimals, so a stored 1.2346 is offered as 1.235. The output is
    // written on Cancel too, hence callers must look at the returned flag first.
    out = QInputDialog::getDouble(parent, title, label, value, min, max, 3, &ok);
    return ok;
}

} // namespace

void Fit_window::changeSource()
{
    Dataset* set = setAt(intData, ui->loadedInts->currentRow());
    if (set) {
        // The set's own field decides, not the label (a file name may contain either word).
        const QString now = set->front().source;
        // Swaps the two known sources. Another source gives a null string, and the set then stays
        // unchanged.
        const QString next = now == QLatin1String("xray")      ? QStringLiteral("neutron")
                             : now == QLatin1String("neutron") ? QStringLiteral("xray")
                                                               : QString();
        if (!next.isEmpty()) {
            for (Rawdata& r : *set)
                r.source = next;
            setupChanged = true;
        }
    }
    updateDatasetNames(QStringLiteral("int"));
}

void Fit_window::changeLambda()
{
    // One slot serves two kinds: the list whose menu was used picks the set, and a list other than
    // the intensities counts as polarimetry.
    QListWidget* list = listOfAction(sender());
    const bool ints = list == ui->loadedInts;
    Dataset* set = ints ? setAt(intData, currentIntDataset) : setAt(fliData, currentFliDataset);
    double v = 0;
    // The first record supplies the proposed value, and the answer goes to every record, so the
    // set has one wavelength afterwards. The dialog lets 0 through, which the test below turns
    // down before anything is written.
    if (set && askValue(this, tr("Change wavelength"), tr("New wavelength:"), set->front().wavelength, 0, 10, v)) {
        // The set's reflections are calculated at its wavelength: 0 is none.
        if (!(v > 0))
            return messages::warn(this, tr("A wavelength must be positive: the set keeps %1 %2.")
                                            .arg(set->front().wavelength)
                                            .arg(QChar(0x212b)));
        for (Rawdata& r : *set)
            r.wavelength = v;
        setupChanged = true;
    }
    updateDatasetNames(ints ? QStringLiteral("int") : QStringLiteral("fli"));
}

// Sets the weight of one data set within its kind, from 0 to 1. A pattern stores it once, a
// reflection set in each of its records. The weights between the kinds are separate and live in
// the spin boxes.
void Fit_window::changeWeight()
{
    QListWidget* list = listOfAction(sender());
    double v = 0;
    if (list == ui->loadedPatterns) {
        const auto& patterns = session->patterns();
        const int row = currentPatternDataset;
        if (row >= 0 && std::size_t(row) < patterns.size() &&
            askValue(this, tr("Change weight"), tr("New weight:"), patterns[std::size_t(row)]->weight, 0, 1, v)) {
            // The list is const, but its elements are pointers, so the pattern itself can be
            // changed through it.
            patterns[std::size_t(row)]->weight = v;
            setupChanged = true;
        }
        // The label of a pattern shows its weight, so it has to be rewritten.
        updateDatasetNames(QStringLiteral("pattern"));
        return;
    }
    const bool ints = list == ui->loadedInts;
    Dataset* set = ints ? setAt(intData, currentIntDataset) : setAt(fliData, currentFliDataset);
    if (set && askValue(this, tr("Change weight"), tr("New weight:"), set->front().weight, 0, 1, v)) {
        for (Rawdata& r : *set)
            r.weight = v;
        setupChanged = true;
    }
    updateDatasetNames(ints ? QStringLiteral("int") : QStringLiteral("fli"));
}

void Fit_window::changePolarization()
{
    Dataset* set = setAt(fliData, currentFliDataset);
    double v = 0;
    if (set &&
        askValue(this, tr("Change polarization"), tr("New p<sub>0</sub>:"), set->front().polarization, -1, 1, v)) {
        for (Rawdata& r : *set)
            r.polarization = v;
        setupChanged = true;
    }
    updateDatasetNames(QStringLiteral("fli"));
}

void Fit_window::changeCellEfficiency()
{
    Dataset* set = setAt(fliData, currentFliDataset);
    double v = 0;
    // The dialog edits the magnitude only, from 0 to 1; the sign is put back for each record
    // below.
    if (set && askValue(this, tr("Change cell efficiency"), tr("New efficiency:"),
                        std::abs(set->front().cellEfficiency), 0, 1, v)) {
        for (Rawdata& r : *set) {
            // The typed constant replaces an efficiency that varied with time.
            r.timeDependentEfficiency = false;
            // The efficiency takes the sign of the record's polarization: entering 0.8 stores -0.8
            // for a polarization of -0.9, and 0 for a polarization of 0.
            r.cellEfficiency = signOf(r.polarization) * v;
        }
        setupChanged = true;
    }
    updateDatasetNames(QStringLiteral("fli"));
}

// One text field takes either form: three numbers are a vertical axis, nine are a UB matrix row by
// row. Other counts and unreadable numbers are refused and leave the set as it was.
void Fit_window::changeOrientation()
{
    Dataset* set = setAt(fliData, currentFliDataset);
    if (!set) {
        updateDatasetNames(QStringLiteral("fli"));
        return;
    }
    const Rawdata& first = set->front();
    QStringList proposed;
    // isZero(0) tests for exact zeros, which mark a matrix or axis that was not given. The
    // proposal is the matrix if there is one, else the axis, else 0 0 1.
    if (first.UBmatrix.isZero(0)) {
        if (first.verticalAxis.isZero(0))
            proposed = QStringList{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1")};
        else
            for (int i = 0; i < 3; ++i)
                proposed << QString::number(first.verticalAxis(i), 'g', 6);
    } else {
        // Index i runs along the rows: i = 5 is row 1, column 2. Reading the answer below uses the
        // same order, so an accepted proposal returns to the same places.
        for (int i = 0; i < 9; ++i)
            proposed << QString::number(first.UBmatrix(i / 3, i % 3), 'g', 6);
    }
    bool ok = false;
    const QString text = QInputDialog::getText(this, tr("Change orientation"), tr("UB matrix or vertical axis:"),
                                               QLineEdit::Normal, proposed.join(QLatin1Char(' ')), &ok);
    if (ok && !text.trimmed().isEmpty()) {
        const QStringList parts = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        std::vector<double> v;
        bool numbers = true;
        for (const QString& p : parts) {
            double x = 0;
            // After the first unreadable part the rest is no longer parsed; the zeros pushed for
            // it do no harm, as the whole input is then refused.
            numbers = numbers && datasets::number(p, x);
            v.push_back(x);
        }
        if (!numbers || (v.size() != 3 && v.size() != 9)) {
            messages::warn(this, tr("Wrong input!"));
        } else if (v.size() == 3) {
            for (Rawdata& r : *set) {
                r.verticalAxis = Eigen::Vector3d(v[0], v[1], v[2]);
                // The matrix is cleared so that it cannot contradict the new axis; the next
                // proposal then shows the axis.
                r.UBmatrix.setZero();
            }
            setupChanged = true;
        } else {
            Eigen::Matrix3d UB;
            for (int i = 0; i < 9; ++i)
                UB(i / 3, i % 3) = v[std::size_t(i)];
            Eigen::Vector3d axis;
            QString why;
            // The axis is derived before any record is written, so a matrix that yields none
            // leaves the whole set unchanged.
            if (!datasets::verticalAxisFromUB(mainValues().axisTransform, UB, axis, &why)) {
                messages::warn(this, why);
            } else {
                for (Rawdata& r : *set) {
                    r.UBmatrix = UB;
                    r.verticalAxis = axis;
                }
                setupChanged = true;
            }
        }
    }
    updateDatasetNames(QStringLiteral("fli"));
}

// ---- Delete and Replace

namespace {

// Takes row `row` out of `list` without running the selection slot on a half-removed set.
void removeRow(Fit_window* w, QListWidget* list, int row)
{
    // Taking an item out can move the current row and send the signal. As the slot stays silent,
    // the caller must set its current index from the list afterwards.
    QObject::disconnect(list, &QListWidget::currentRowChanged, w, &Fit_window::currentDataset);
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete list->takeItem(row);
    QObject::connect(list, &QListWidget::currentRowChanged, w, &Fit_window::currentDataset, Qt::UniqueConnection);
}

} // namespace

// Each branch removes the data first, then the entries in choosers and list, then sets the current
// index by hand. The steps shared by the kinds, from closing the viewers to relabelling, follow
// after the branches.
void Fit_window::deleteDataset()
{
    QListWidget* list = listOfAction(sender());
    if (!list) return;
    const int r = list->currentRow();
    if (list == ui->loadedInts) {
        if (r < 0 || std::size_t(r) >= intData.size()) return;
        removeScaleFactor(r);
        // The size must be read before removeSet takes the set away.
        intRecordCount -= int(intData[std::size_t(r)].size());
        datasets::removeSet(intData, r);
        ui->plotData_int->removeItem(r + 1);
        removeRow(this, list, r);
        if (intData.empty()) {
            ui->puremag->setChecked(false);
            for (QWidget* w : std::initializer_list<QWidget*>{ui->puremag, ui->refinenuc, ui->ontheflyAbsorption})
                w->hide();
            ui->viewint->setEnabled(false);
            ui->saveint->setEnabled(false);
            ui->weightInts->setMaximum(0);
            ui->weightInts->setEnabled(false);
            ui->label_weightInts->setEnabled(false);
            // If no data of another kind remain, a ticked refinement is switched off by click(),
            // not setChecked(), so that handlers of a user's click run as well.
            if (ui->refinenuc->isChecked() && fliData.empty() && session->patterns().empty()) ui->refinenuc->click();
            currentIntDataset = -1;
        } else {
            currentIntDataset = list->currentRow();
            if (Dataset* set = setAt(intData, currentIntDataset)) ui->puremag->setChecked(set->front().purelyMagnetic);
        }
    } else if (list == ui->loadedFlis) {
        if (r < 0 || std::size_t(r) >= fliData.size()) return;
        fliRecordCount -= int(fliData[std::size_t(r)].size());
        // The polarisation sets behind keep their datasetIndex (their cells' indices refer to it).
        fliData.erase(fliData.begin() + r);
        // The cells go with their set, or the sets behind it would get the cells of their
        // neighbour. The list may be shorter than the sets, hence the test.
        if (std::size_t(r) < he3Cells.size()) he3Cells.erase(he3Cells.begin() + r);
        ui->plotData_fli->removeItem(r + 1);
        removeRow(this, list, r);
        if (fliData.empty()) {
            ui->refineNucSNP->hide();
            ui->weightPolar->setMaximum(0);
            ui->weightPolar->setEnabled(false);
            ui->label_weightPolar->setEnabled(false);
            if (ui->refineNucSNP->isChecked() && intData.empty() && session->patterns().empty())
                ui->refineNucSNP->click();
            setPolGUI(QStringLiteral("none"));
            currentFliDataset = -1;
        } else {
            currentFliDataset = list->currentRow();
        }
    } else if (list == ui->loadedPatterns) {
        if (r < 0 || std::size_t(r) >= session->patterns().size()) return;
        // Links to the pattern go; links to the patterns behind it follow them up.
        session->removePattern(std::size_t(r));
        // Runs after the removal, so the list passed in no longer holds pattern r. With r = 1, a
        // link to pattern 3 becomes one to pattern 2.
        patternlinks::patternRemoved(session->patterns(), r);
        {
            const QSignalBlocker block(ui->plotData_powder);
            // This chooser has no entry ahead of the patterns, so the item is r, not r + 1 as in
            // the two reflection choosers.
            ui->plotData_powder->removeItem(r);
        }
        removeRow(this, list, r);
        const auto& patterns = session->patterns();
        if (patterns.empty()) {
            {
                const QSignalBlocker b1(ui->patternFileName), b2(ui->puremagPowder);
                ui->patternFileName->removeItem(r);
                ui->puremagPowder->setChecked(false);
                ui->puremagPowder->hide();
            }
            ui->refineNucPowder->hide();
            if (ui->refineNucPowder->isChecked() && intData.empty() && fliData.empty()) ui->refineNucPowder->click();
            for (int i = ui->tabWidget->count() - 1; i >= 0; --i)
                if (ui->tabWidget->tabText(i) == QLatin1String("Patterns")) {
                    // removeTab does not delete the page, so the pointer is kept to have the page
                    // at hand later. The tab is found by its title; renaming it would break the
                    // search.
                    patternsTab = ui->tabWidget->widget(i);
                    ui->tabWidget->removeTab(i);
                    break;
                }
            ui->weightPatterns->setMaximum(0);
            ui->weightPatterns->setEnabled(false);
            ui->label_weightPatterns->setEnabled(false);
            currentPatternDataset = -1;
            showPlotExportState();
        } else {
            currentPatternDataset = list->currentRow();
            ui->patternFileName->removeItem(r);
            ui->patternFileName->setCurrentIndex(currentPatternDataset);
            if (currentPatternDataset >= 0 && std::size_t(currentPatternDataset) < patterns.size())
                ui->puremagPowder->setChecked(patterns[std::size_t(currentPatternDataset)]->purelyMagnetic);
        }
    } else {
        return;
    }
    // Viewers of this kind may show a set that moved or went: they close.
    if (viewDataWindow) viewDataWindow->close();
    if (cellPolWindow) cellPolWindow->close();
    // A kind that went takes its weight along; the others share what it had.
    const bool kindGone = (list == ui->loadedInts && intData.empty()) || (list == ui->loadedFlis && fliData.empty()) ||
                          (list == ui->loadedPatterns && session->patterns().empty());
    // Only the loss of a whole kind changes the weights between kinds; deleting one of several
    // sets leaves them.
    if (kindGone) {
        weights::Kinds k;
        k.polar = !fliData.empty();
        k.ints = !intData.empty();
        k.patterns = !session->patterns().empty();
        const weights::Values v = weights::renormalised(
            {ui->weightPolar->value(), ui->weightInts->value(), ui->weightPatterns->value()}, k);
        // The boxes are connected to setWeights, which would otherwise run after each setValue
        // with the three weights only partly updated.
        const QSignalBlocker b1(ui->weightPolar), b2(ui->weightInts), b3(ui->weightPatterns);
        ui->weightPolar->setValue(v.polar);
        ui->weightInts->setValue(v.ints);
        ui->weightPatterns->setValue(v.patterns);
        if (k.count() > 0) {
            const Eigen::Vector2d q = weights::pointOf(v);
            // The marker is taken to be the last graph of the triangle, so graphs added later must
            // go before it. With no kind left it stays where it was.
            QCPGraph* marker = ui->fitTriangle->graph(ui->fitTriangle->graphCount() - 1);
            marker->setData({q.x()}, {q.y()});
        }
    }
    updateDatasetNames(kindOfList(ui, list));
    visiblePlotData(int(fliData.size()), int(intData.size()), int(session->patterns().size()));
    setupChanged = true;
}

// Loads a file into the place of the selected set and carries over settings of its first record.
// Cancelling the file dialog changes nothing, not even the remembered file.
void Fit_window::replaceDataset()
{
    QListWidget* list = listOfAction(sender());
    if (!list) return;
    const int r = list->currentRow();
    if (list == ui->loadedInts) {
        const Dataset* set = setAt(intData, r);
        if (!set) return;
        const QString file =
            fileQuestion.open(this, tr("Open int file"), lastIntFile, tr("TK intensity files (*.int)"));
        if (file.isEmpty()) return;
        lastIntFile = file;
        // A copy, not a reference: the reader replaces the very set this record lives in.
        const Rawdata first = set->front();
        // The reader registers the new records in place only once they read: a refused file keeps the set.
        loadint(file, false, first.source, first.weight, first.purelyMagnetic, r);
    } else if (list == ui->loadedFlis) {
        const Dataset* set = setAt(fliData, r);
        if (!set) return;
        const Rawdata first = set->front();
        if (flippingRatioMode) {
            const QString file = fileQuestion.open(this, tr("Open int file"), lastFliFile,
                                                   tr("TK flipping ratio files (*.int)"));
            if (file.isEmpty()) return;
            lastFliFile = file;
            // The second argument is true for flipping ratios and false for plain intensities,
            // since both come from .int files through the same reader.
            loadint(file, true, QStringLiteral("neutron"), first.weight, false, r);
        } else {
            const QString file =
                fileQuestion.open(this, tr("Open fli file"), lastFliFile, tr("SNP files (*.fli)"));
            if (file.isEmpty()) return;
            lastFliFile = file;
            // Wavelength, orientation, polarization, efficiency and weight come from the old set,
            // so values edited through the menu survive the replacement.
            loadfli(file, first.wavelength, first.UBmatrix, first.verticalAxis,
                    first.polarization, first.cellEfficiency, first.weight, r);
        }
    } else if (list == ui->loadedPatterns) {
        // Patterns have their own routine and return at once, so the closing of viewers below
        // applies to reflection sets only.
        replacePatternDataset(r);
        return;
    } else {
        return;
    }
    if (viewDataWindow) viewDataWindow->close();
    if (cellPolWindow) cellPolWindow->close();
    raise();
    activateWindow();
}
