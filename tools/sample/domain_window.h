#pragma once

#include "tools/sample/domain_calc.h"
#include "tools/sample/sample_host.h"

#include <QDialog>
#include <memory>
#include <vector>

class AppHost;
class QCheckBox;
class QCloseEvent;
class QComboBox;
class QDoubleSpinBox;
class QTableWidget;
class SnapshotNotice;

namespace Ui {
class Domain_window;
}

// The make-up of the sample beyond one structure, for every phase: its volume fraction (with more than
// one phase), the arms of its propagation-vector star, its magnetic domains (operation, time inversion,
// conjugation, arm, population) and its twins (matrix, population) with their tolerance. The window works
// on copies of every phase taken when it opens; the first row of each list is the reference, whose share
// is one minus the others'. Once the model changes, the notice bar says the copies are of the model as it
// was, and its Reload takes them again. OK writes what the person changed in the copies through the host's
// one model operation, over the phases as they are then (refused when the phases changed meanwhile, and the
// window then stays open); it asks before overwriting a list also changed elsewhere. Cancel and closing drop
// them.
class Domain_window : public QDialog
{
    Q_OBJECT

public:
    Domain_window(QWidget* parent, std::unique_ptr<SampleHost> sampleHost);
    ~Domain_window() override;

    // Show one phase's lists in the three editing areas.
    void disp_kvecs(std::vector<Eigen::Vector3d> star);
    void disp_dom(std::vector<Domain> domains);
    void disp_twin(std::vector<Domain> twins);
    // Reads the shown lists into the copies of the shown phase; the sum warnings do not stop it.
    void saveScreen();

    const std::vector<domaincalc::PhaseCopy>& copies() const { return phaseCopies; }
    SnapshotNotice* snapshotNotice() const { return notice; }
    Ui::Domain_window* ui;

private slots:
    void on_buttonBox_accepted();
    void on_numdom_valueChanged(int n);
    void on_numtwins_valueChanged(int n);
    void on_selectedPhase_currentIndexChanged(int index);
    void on_buttonBox_rejected();
    void on_kvecNum_valueChanged(int n);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The copies taken again from the model, the shown phase's lists with them.
    void reload();
    // The copies and what the boxes show of them, taken as the window opens or reloads.
    void takeCopies();
    // The shown phase's lists and tolerance as the boxes read them.
    std::vector<Eigen::Vector3d> readStar() const;
    std::vector<Domain> readDomains(const MagMode* model) const;
    std::vector<Domain> readTwins(const MagMode* model) const;
    // Asks before OK overwrites what was changed elsewhere too; true when nothing is or the person agrees.
    bool overwriteAgreed(const QStringList& clashes);
    // The phase chooser and the volume table (no Phases tab for one phase).
    void listPhases();
    void showTolerance(double tolerance);
    void buildPhaseTable();
    // The reference row's boxes offer only their own letter (the identity).
    void fillComboBoxes(QComboBox* x, QComboBox* y, QComboBox* z, bool reference);
    // Row 0 of a share column shows one minus the sum of the others.
    static void updateReference(const std::vector<QDoubleSpinBox*>& boxes, int rows);
    static QDoubleSpinBox* shareBox(QWidget* parent);
    static void fitHeight(QTableWidget* table, int rows, int cap);

    AppHost* host = nullptr;
    std::unique_ptr<SampleHost> sample;
    std::vector<domaincalc::PhaseCopy> phaseCopies;
    // The copies as taken, and as the boxes read them back when first shown: OK writes only what differs
    // from the latter.
    std::vector<domaincalc::PhaseCopy> openedCopies, shownCopies;
    struct Shown
    {
        bool star = false, domains = false, twins = false, tolerance = false;
    };
    std::vector<Shown> shownParts;
    std::vector<QComboBox*> symmBoxes[3], armBoxes;
    std::vector<QCheckBox*> timeInversionChecks, chiralChecks;
    std::vector<QDoubleSpinBox*> domainPopBoxes, twinPopBoxes, phaseVolumeBoxes, qxBoxes, qyBoxes, qzBoxes;
    std::vector<QTableWidget*> twinMatrixTables;
    std::vector<Eigen::Vector3d> shownStar; // the arms disp_kvecs gave the boxes
    SnapshotNotice* notice = nullptr;
    int shownPhase = 0;
    int domainRows = 0, kvecRows = 0, twinRows = 0;
};
