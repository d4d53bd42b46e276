#pragma once

// The data-reduction dialog: the measured reflections of one data set (flipping ratios "FR" or integrated
// intensities "INT") in a table, grouped and merged under a typed space group, with the index
// transformation, the wavelength, the subtraction of a second data set, the export of the merged data and
// Accept, which hands the merged records back as a new data set; for a crystal bounded by faces a clicked
// record is shown in its diffraction position in a 3-D view. The computations are in datared_calc.h,
// datared_export.h, absorption_faces.h and reflection_geometry.h; the window reads the form, calls them and
// shows the result.
//
// Calling order: the fit window's loaders construct it (through the program's factory) with the records
// and a DataredHost, and show it; it deletes itself when closed. It follows the model: a change of the
// current phase or the wavelength refills the table, and the group, wavelength and absorption
// coefficient it was preset with follow too unless the person has changed them.

#include "datared_calc.h"
#include "datared_host.h"
#include "reflection_geometry.h"

#include "model/absorptioncorrection.h"

#include "symmetry/spacegroupsymbols.h"
#include "widgets/held_work.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class GLWidget;
class QMessageBox;
struct ModelChange;

namespace Ui {
class Datared_window;
}

class Datared_window : public QDialog, public HeldWork
{
    Q_OBJECT

public:
    Datared_window(QWidget* parent, const QString& kind, std::vector<Rawdata> data, const QString& fileName,
                   std::unique_ptr<DataredHost> host);
    ~Datared_window() override;

    Ui::Datared_window* ui;

    std::vector<Rawdata> rawdata;              // working records
    std::vector<Eigen::Vector3d> initialHkl;   // the indices each working record arrived with
    // The records before and after the last absorption correction, with the indices they arrived with.
    std::vector<Rawdata> rawdataUncorrected, rawdataCorrected;
    std::vector<Eigen::Vector3d> initialHklUncorrected;
    std::vector<datared::Group> groups;        // display order
    datared::MergeResult merged;               // the last fill: shown groups, rows, statistics
    SpaceGroupSymbols symmetry;
    std::vector<Eigen::Vector3d> kvectors;     // the current phase's star
    QString kind, fileName;
    bool centrosymmetric = false;
    QPointer<QWidget> abscompareWindow; // the last comparison opened
    QPointer<QWidget> facesWindow;      // the crystal-faces editor, one at a time
    QPointer<QWidget> absgeomWindow;    // the last grid dialog opened
    GLWidget* glWidget = nullptr;       // the geometry view of a faced crystal
    // The crystal, instrument and orientation matrix of the last faced run, which the geometry view
    // shows; no grid before the first run.
    AbsorptionCorrection facedCrystal;
    Instrument facedInstrument;
    Eigen::Matrix3d facedUB = Eigen::Matrix3d::Zero();
    datared::ReflectionGeometry shownGeometry; // the last clicked reflection
    bool animating = false;                    // the view is moving into a setting

    // 2θ (degrees) of h, k, l in the current phase's cell at the wavelength shown.
    double calc2Theta(double h, double k, double l) const;
    // Merges the current groups and refills the table, the statistics and the merged list.
    void fillTable();
    // The merged records in table order (what Accept hands back and Export writes).
    std::vector<Rawdata> mergedRecords() const { return datared::mergedRecords(merged); }

    // Tests answer the window's dialogs through these (unset: the real dialogs): the file a file dialog
    // returns for its caption (empty: cancelled), the item of the export chooser (empty: cancelled), the
    // text of the search, and the button a question box is ended with.
    static std::function<QString(const QString& caption)> fileAnswer;
    static std::function<QString(const QStringList& items)> itemAnswer;
    static std::function<QString()> searchAnswer;
    static std::function<int(QMessageBox&)> askHook;

    // Whether the table holds a reduction the person made here (a group typed, a merge, a correction, a
    // transformation, a subtraction, a sort), or records that arrived in no file, that were neither handed
    // to the opener nor exported since. What the window made by itself on opening or on a change of the
    // model from records read from a file is made again by opening that file again.
    bool holdsReduction() const { return reducedUnsaved; }
    // The records arrived in no file (a set the opener made): they are work from the start.
    void holdArrivedRecords() { reducedUnsaved = true; }
    // A reduction not handed on nor exported: asks whether to export it (HeldWork); Yes writes it as Export
    // does, and a file not chosen or not written keeps the window. No leaves the work held: a command that
    // asked further up may still be cancelled, and the next close asks again.
    bool settleHeldWork() override;

public slots:
    void on_spg_textChanged(const QString& text);
    void on_mergeFriedels_clicked(bool);
    void on_mergeRepeated_clicked(bool);
    void on_includeForbidden_clicked(bool);
    void on_aim_valueChanged(double);
    void on_lambda_valueChanged(double lambda);
    void on_apply_clicked();
    void on_undo_clicked();
    void on_compare_clicked();
    void on_shape_currentIndexChanged(int index);
    void on_setFaces_clicked();
    void on_setGeom_clicked();
    void on_applyTransformation_clicked();
    void on_revertTransformation_clicked();
    void on_subtract_clicked();
    void on_accept_clicked();
    void on_export_2_clicked();
    void on_customHHeaderContextMenuRequested(const QPoint& pos);
    void sortColumn(int column, bool ascending);
    void plotQuickXY(int column, int axis);
    void findHKL();
    // A click on a detail index cell of a faced crystal's table shows that reflection in the geometry view.
    void on_cellClicked(int row, int column);

protected:
    void closeEvent(QCloseEvent* event) override;
    // Esc asks about a reduction not kept before the dialog is hidden; Cancel keeps it open.
    void reject() override;
    // A change of mode recolours the highlighted cells and the view's background.
    void changeEvent(QEvent* event) override;

private:
    const MagMode& phase() const; // the main window's current phase
    // The records' propagation codes, the star and the inversion from the current phase.
    void takeUpPhase();
    // The table of the records as they arrived, before a group is typed.
    void fillArrived();
    void followModel(const ModelChange& change);
    // What the group, wavelength and absorption boxes were last set to from the model.
    QString presetGroup;
    double presetLambda = 0, presetMu = 0;
    void applyFaced();
    // Rebuilds the view's scene for orientation M (the final frame when M is the reflection's R).
    void drawOpenGL(const Eigen::Matrix3d& M);
    // The highlighted cells of the table in the accent of the current mode.
    void recolourTable();
    // Every number box at least as wide as its widest value in the font in use.
    void showWholeValues();
    // The run's copies become the working records.
    void finishCorrection();
    datared::MergeInput mergeInput() const;
    datared::StructureFactors structureFactors(const Rawdata& r) const;
    QString askFile(const QString& caption, const QString& dir, const QString& filter, bool save);
    int detailStart() const { return kind == QLatin1String("INT") ? 6 : 11; }
    int twoThetaColumn() const { return kind == QLatin1String("INT") ? 5 : 10; }

    // Export's steps after its button; true when the file was written.
    bool exportMerged();

    bool reducedUnsaved = false; // see holdsReduction
    bool fromModel = false;      // the table is refilled by the window itself, not by the person
    bool closeAsked = false;     // the close is settled (its question answered) and goes on
    bool finished = false;       // the window's place is stored and the opener told
    bool closing = false;        // the export runs for a close's question
    void finishClose();
    std::unique_ptr<DataredHost> host;
};
