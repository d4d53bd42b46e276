#pragma once

// The basis-vector dialog: per phase whether basis vectors are in use and whether they are the user's
// or the chosen irreps'; per magnetic site up to six complex basis vectors. It works on copies taken
// when it opens (basis_vectors.h); OK writes the flags and the edited user matrices back into the phases
// that still exist, shows the phase last shown, switches the spin table and runs the apply step. A site
// with more than six basis vectors shows its first six and says so; its further rows are kept. Once the
// model changes, the notice bar says the copies are of the model as it was; its Reload takes them again.
//
// Calling order: construct (parent: the main window; the phase to show), show. Closing clears the main
// window's pointer.

#include "basis_vectors.h"

#include <QDialog>
#include <vector>

class CustomDoubleSpinBox;
class AppHost;
class QLabel;
class SnapshotNotice;

namespace Ui {
class BV_window;
}

class BV_window : public QDialog
{
    Q_OBJECT

public:
    BV_window(QWidget* parent, int phase);
    ~BV_window() override;

    void saveCurrentScreen();
    void loadCurrentScreen();

    std::vector<CustomDoubleSpinBox*> bvRx, bvRy, bvRz, bvIx, bvIy, bvIz;
    std::vector<QLabel*> bvLabels, iLabels;
    int phaseIndex = 0;
    int atomIndex = 0;
    std::vector<basisvectors::PhaseCopy> copies;
    SnapshotNotice* notice = nullptr;
    Ui::BV_window* ui;

public slots:
    void on_numBV_valueChanged(int n);
    void on_useBVs_clicked(bool on);
    void on_selectedPhase_currentIndexChanged(int i);
    void on_atom_currentIndexChanged(int i);
    void on_bvSlider_valueChanged(int value);
    void on_buttonBox_accepted();
    void on_buttonBox_rejected();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    AppHost* host() const;
    // Copies of every phase as the model holds them now, phase `phase` (0-based) shown.
    void takeCopies(int phase);
    const MagMode* phaseAt(int i) const;
    void storeShownValues();
    void fillAtoms();
    std::vector<const MagMode*> openedPhases; // as at the opening; read only through the ids below
    std::vector<unsigned long long> openedIds;
};
