#pragma once

#include "app/document/own_edits.h"
#include "tools/crystal/spacegroupinfo_calc.h"

#include <QDialog>
#include <QMap>
#include <map>
#include <memory>
#include <optional>

class AppHost;
class CrystalHost;
class CustomComboBox;
class MagneticSpaceGroups;
class QCloseEvent;
class QTableWidget;
class QTextEdit;
class QTimer;
class SnapshotNotice;
struct ModelChange;

namespace Ui {
class SpaceGroupInfo_window;
}

// The space-group tables: the 230 groups, the 1651 magnetic groups and the magnetic superspace groups of
// the main window's table by system and list or typed label, each with its operations by centring block
// and its Wyckoff positions in a chosen setting (basis text or rotation and translation tables; a
// superspace group shows those of its basic group, which the magnetic tab follows), and on the Preview
// tab the transfer of a group into the phase the
// window was opened on and the return to that phase as it was then. The Preview tab also moves the free
// coordinates of the sites within their Wyckoff positions and the basis-vector coefficients of the
// magnetic sites, the sites held on their positions. The window is bound to that phase (by its
// identity): a transfer, reset or preview change is refused once it is gone or while another phase is
// shown. Model changes go through the host's one model operation; what is shown and transferred is
// computed in spacegroupinfo_calc.h. Without a superspace table the superspace tab says so and its
// controls and transfer are disabled.
class SpaceGroupInfo_window : public QDialog
{
    Q_OBJECT

public:
    SpaceGroupInfo_window(QWidget* parent, MagneticSpaceGroups& tables, std::unique_ptr<CrystalHost> crystalHost);
    ~SpaceGroupInfo_window() override;

    // The settings-store keys of the window's geometry (group "Quorvex").
    static constexpr const char* sizeKey = "SGWsize";
    static constexpr const char* positionKey = "SGWpos";

    CustomComboBox* originChoice = nullptr;
    SpaceGroupSymbols spaceGroupSymbols;
    Symmetry_operator sgSetting;
    MagneticSpaceGroups::MagneticSpaceGroup magneticSpaceGroup;
    Symmetry_operator msgSetting;
    MagneticSuperSpaceGroups::MagneticSuperSpaceGroup magneticSuperSpaceGroup;
    Symmetry_operator mssgSetting;
    // Preview row -> (site index, coordinate or basis vector).
    QMap<int, Eigen::Vector2i> crystalParameterRows, magneticParameterRows;
    QString previewGroupType = QStringLiteral("SG");
    // Owned: a constructor that runs out of memory part-way frees it too.
    std::unique_ptr<Ui::SpaceGroupInfo_window> ui;

public slots:
    void on_sgSystem_currentTextChanged(const QString& text);
    void on_sgList_currentIndexChanged(int index);
    void on_sgLabel_textChanged(const QString& text);
    void onsgOriginChoice_currentIndexChanged(int index);
    void on_TstringSG_textChanged(const QString& text);
    void writeTstringSG(int row, int column);
    void on_transformSG_clicked();
    void on_transferSG_clicked();
    void on_resetSymmetry_clicked();
    void on_msgSystem_currentTextChanged(const QString& text);
    void on_msgList_currentIndexChanged(int index);
    void on_msgLabel_textChanged(const QString& text);
    void on_TstringMSG_textChanged(const QString& text);
    void writeTstringMSG(int row, int column);
    void on_transformMSG_clicked();
    void on_transferMSG_clicked();
    void on_mssgSystem_currentTextChanged(const QString& text);
    void on_mssgList_currentIndexChanged(int index);
    void on_mssgLabel_textChanged(const QString& text);
    void on_TstringMSSG_textChanged(const QString& text);
    void writeTstringMSSG(int row, int column);
    void on_transformMSSG_clicked();
    void on_transferMSSG_clicked();
    void crystalParameterChanged(double value);
    void crystalParameterSliderChanged(int value);
    void magneticParameterChanged(double value);
    void magneticParameterSliderChanged(int value);
    void on_resetParameters_clicked();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fillSGlist(const QString& system);
    void setChooser(const QStringList& entries, int index);
    void generateSGoutput();
    void fillMSGlist(const QString& system);
    void generateMSGoutput();
    void fillMSSGlist(const QString& system);
    void generateMSSGoutput();
    void showSuperSpaceSetting(const Symmetry_operator& setting);
    // The listing and Wyckoff rows into a text box, the column widths from the application font.
    void writeOutput(QTextEdit* box, const sginfo::Listing& list, bool firstLetterP,
                     const std::vector<sginfo::WyckoffRow>& rows, const QString& source);
    void showSettingInTables(const Symmetry_operator& setting);
    // Transform and Transfer only while the label names a group and the basis text is understood (the
    // magnetic transfer also needs the crystallographic basis text, the parent's setting).
    void updateButtons();
    // Green for understood, red for refused, in colours that read in the program's mode.
    void mark(QWidget* w, bool good);
    // Runs `edit` on the bound phase through the host's model operation; false (after the message) when
    // the phase is gone, not shown, or the edit refuses.
    bool changeBoundPhase(const std::function<bool(MagMode&, QString*)>& edit);
    const MagMode* boundPhase() const;
    // Rebuilds the crystal table, and the magnetic one when asked (else it is emptied), from the bound
    // phase's sites.
    void createParameterTables(bool magnetic);
    void fillParameterTable(QTableWidget* table, const std::vector<sginfo::ParameterRow>& rows, bool magnetic);
    // A parameter moved: its partner follows and the value waits for the next pass of the event loop, so
    // that a dragged slider makes one model change per pass.
    void parameterMoved(bool magnetic, QObject* from, double value);
    void applyParameters();
    // Writes rows (row -> value) into the bound phase, the sites held on their positions; the rows moved are
    // this window's (noteAsMoved) or, for its reset, no longer.
    bool writeRows(const std::map<int, double>& crystal, const std::map<int, double>& magnetic,
                   bool noteAsMoved);
    void takeReferenceSites();
    void followModel(const ModelChange& change);
    // A change of the bound phase, this window's own or made elsewhere: while the window has changed
    // nothing, the phase as it is now is the one Reset symmetry returns to; after a change of its own, what
    // is changed elsewhere is listed, shown on the notice and asked about before a reset overwrites it.
    void noteChange(const MagMode& phase);
    // True when nothing changed elsewhere since this window's first change, or the person agreed to
    // overwrite what did.
    bool overwriteAgreed();
    // The phase as it is now becomes the one Reset symmetry returns to (the notice's Reload).
    void takePhaseAsFound();
    // The values of the preview rows (crystal rows, then magnetic rows), as the ledger lays them out.
    std::vector<double> rowValues(const MagMode& phase) const;

    // The group and setting whose Wyckoff positions hold the sites on the "SG" preview: those of the last
    // transfer, or of the phase as the window found it.
    QString previewKey;
    Symmetry_operator previewSetting;
    std::vector<AtomInfo> referenceSites;
    std::map<int, double> pendingCrystal, pendingMagnetic; // row -> value
    QTimer* parameterTimer = nullptr;

    AppHost* host = nullptr;
    std::unique_ptr<CrystalHost> crystal;
    MagneticSpaceGroups& magneticTables;
    MagneticSuperSpaceGroups* superSpaceTables = nullptr; // the host's; null or empty: none
    std::optional<sginfo::Snapshot> phaseSnapshot;        // the phase as Reset symmetry puts it back
    std::optional<sginfo::Snapshot> lastSeen;             // the bound phase after the last change of it
    QStringList changedElsewhere;                         // since this window's first change of its own
    bool ownChanges = false; // the phase is no longer as phaseSnapshot has it by this window
    bool ownEditRunning = false;
    SnapshotNotice* notice = nullptr;
    // The preview rows this window moved since the tables were built: Reset parameters takes back these.
    ownedits::Ledger movedRows{0};
    bool basisUnderstood = true;
    bool msgBasisUnderstood = true;
    bool mssgBasisUnderstood = true;
    bool built = false; // the form is filled: the marks may be restyled
};
