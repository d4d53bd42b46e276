#pragma once

#include "irreps_calc.h"
#include "model/irreps.h"

#include <QDialog>
#include <QMap>
#include <QStringList>
#include <complex>
#include <memory>
#include <vector>

class QTableWidget;
class QHeaderView;
class AtomInfo;
class SnapshotNotice;
struct ModelChange;

namespace Ui {
class Irreps_window;
}

// "Irreducible representations": the representation analysis of the main window's current phase for its
// propagation vector, computed when the window opens and again on the notice bar's Reload once that phase
// has changed (the window closes when the phase is deleted): the
// symmetry report, the multiplication table of the little group, its irreps and the basis vectors per
// orbit. The row-header menu of the irreps table hands the chosen irreps with the basis vectors selected
// in the "Basis vectors" tab to the phase (irreps_transfer.h). The texts come from irreps_calc.h.
class Irreps_window : public QDialog
{
    Q_OBJECT
public:
    explicit Irreps_window(QWidget* parent);
    ~Irreps_window() override;

    // The text of a complex number in the tables (also used by the LaTeX table exports).
    static QString writeComplexString(std::complex<double> z) { return irrepscalc::complexText(z); }

    const Irreps& analysis() const { return irreps; }
    // The one basis-vector table, showing the orbit of the tab chosen in the "Basis vectors" tab.
    QTableWidget* basisVectorTable() const { return bvTable; }
    const std::vector<int>& rowsInsertedByLastTransfer() const { return insertedSites; }
    const irrepscalc::Abbreviations& abbreviationTable() const { return abbreviations; }

    SnapshotNotice* snapshotNotice() const { return notice; }

    // Escape closes the window the way the title bar does, so it is always forgotten and its geometry kept.
    void reject() override;

signals:
    // A transfer rewrote the sites of phase `phase` (0-based); sent before the apply step runs, so the
    // main window can show the new sites in its tables first.
    void phaseSitesChanged(int phase);

public slots:
    void on_cellClicked(int row, int column);
    void on_currentCellChanged(int row, int column, int previousRow, int previousColumn);
    void on_customVHeaderContextMenuRequested(const QPoint& position);
    void transferIrreps(bool);
    void on_selectedIrrep_currentIndexChanged(int irrep);
    void on_displayMode_currentIndexChanged(const QString& text);
    void on_BVcustomVHeaderContextMenuRequested(const QPoint& position);
    void on_BVsectionClicked(int section);
    void multBVbyImag(bool);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The analysis of the window's phase as it is now, into every tab.
    void analyse();
    void followModel(const ModelChange& change);
    // Where the window's phase stands in the model now (-1: deleted).
    int phaseIndex() const;
    void writeReport(const QString& settingText);
    void fillMultiplicationTable();
    void fillIrrepsTable();
    void buildBasisVectorTabs();
    void clearBasisVectorTabs();
    // The table filled for the orbit of tab `orbit` (-1: none).
    void showBasisVectorOrbit(int orbit);
    void fillBasisVectorTable(int orbit, int irrep);
    int shownOrbit() const;
    void restoreStoredGeometry();

    // One page and table for every orbit (buildBasisVectorTabs).
    QWidget* bvPage = nullptr;
    QTableWidget* bvTable = nullptr;
    irrepscalc::Abbreviations abbreviations;
    Irreps::Nested4<bool> basisVectorSelection;
    std::vector<int> insertedSites;
    // Copies of the phase's sites and cell atoms, which the analysis borrows: the phase may change
    // (or lose atoms) while the window is open.
    std::vector<std::unique_ptr<AtomInfo>> atomCopies;
    Irreps irreps;
    unsigned long long phaseId = 0;
    SnapshotNotice* notice = nullptr;
    // Owned: a constructor that runs out of memory part-way frees it too.
    std::unique_ptr<Ui::Irreps_window> ui;
};
