#pragma once

#include "sample_scene.h"

#include "app/reflection_animator.h"

#include <Eigen/Dense>
#include <QDialog>
#include <QStringList>

class calcUB_window;
struct ModelChange;
class GLWidget;

namespace Ui {
class UB_window;
}

// "Orientation matrix": the sample's UB as an editable 3x3 table, computed from two lattice directions of
// known orientation ("Calc UB"), pasted, or turned by goniometer offsets. The offsets and typing change
// only the table; OK hands the table to the main window's orientation operation
// (AppHost::changeOrientation). The computations are in ub_calc.h.
//
// The window follows the model: a change of the current phase's cell is what Calc UB and the view use
// from then on, and a new matrix of the model replaces the table while the table still holds the model's
// last one untouched (no offsets, nothing typed or computed).
//
// When the first phase has crystal faces, the right half is a 3-D view of the crystal as the goniometer
// holds it (sample_scene.h builds each drawing): the offsets, Calc UB and a refined matrix turn it, and
// the single-reflection calculator animates the turn to a reflection's setting angles through
// ReflectionAnimator. Without faces at opening there is no view and the window is the left column only.
class UB_window : public QDialog, public ReflectionAnimator
{
    Q_OBJECT
public:
    explicit UB_window(QWidget* parent);
    ~UB_window() override;

    // The table: setUB writes it (cellText), getUB reads it back (0 where a cell holds no number).
    void setUB(const Eigen::Matrix3d& M);
    Eigen::Matrix3d getUB() const;
    // The base matrix, without the offsets.
    const Eigen::Matrix3d& baseUB() const { return UB; }
    // A refined matrix from the refinement dialog: the new base, shown in the table (the offsets stay as
    // they are and apply from their next change on).
    void takeRefined(const Eigen::Matrix3d& M);
    // The refinement dialog opened last.
    calcUB_window* refinementWindow() const { return calcUBWindow; }

    void done(int result) override;

    // The sample view; null when the first phase had no faces at opening.
    GLWidget* sampleView() const { return view; }
    // The faces in the crystal frame (taken at opening from the first phase with the model's matrix).
    const samplescene::Crystal& crystal() const { return sample; }
    // The last drawing and how many there were, for the tests.
    const samplescene::Drawing& lastDrawing() const { return drawn; }
    int drawingCount() const { return drawings; }

    // The first phase's faces in the crystal frame, then an unturned drawing.
    void initialize();
    // Rebuilds the view's scene for the goniometer rotation R with the beams and Q of `beams` and schedules
    // a repaint.
    void drawSample(const Eigen::Matrix3d& R, const samplescene::Beams& beams);
    void animateReflection(const Eigen::Vector4d& angles, const Eigen::Vector3d& kf) override;
    // The view as a PNG `zoom` times its size (written whole or not at all); false with the reason, or with
    // *cancelled set after Cancel.
    bool exportPicture(const QString& fileName, int zoom, QString* why, bool* cancelled = nullptr);
    // The themed export icon and the view's colours.
    void setStylesheet(const QString& theme, bool dark);

    Ui::UB_window* ui; // the form, owned; public for the tests that drive it

public slots:
    void on_getUB_clicked();
    void on_calcUB_clicked();
    void on_omegaOffset_valueChanged(double value);
    void on_chiOffset_valueChanged(double value);
    void on_phiOffset_valueChanged(double value);
    void on_omegaSlider_valueChanged(int value);
    void on_chiSlider_valueChanged(int value);
    void on_phiSlider_valueChanged(int value);
    void rotateUB(double omega, double chi, double phi);
    void on_customTableContextMenuRequested(const QPoint& point);
    void pasteValues();
    void on_buttonBox_accepted();
    void on_BLframe_clicked(bool);
    void on_directAxes_clicked(bool);
    void on_reciprocalAxes_clicked(bool);
    void on_edges_clicked(bool);
    void on_faces_clicked(bool);
    void on_exportButton_clicked();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void offsetsChanged();
    // The matrix of the two typed directions (false: refused, and said why).
    bool fromDirections(Eigen::Matrix3d* M);
    // The current phase's cell and the model's matrix, as the model holds them now.
    void followModel(const ModelChange& change);
    void readCell();
    QStringList tableTexts() const;
    void buildSampleView();
    // The drawing at the current offsets, without beams.
    void redraw();
    samplescene::Show shown() const;

    Eigen::Matrix3d UB = Eigen::Matrix3d::Zero();
    Eigen::Matrix3d modelUB = Eigen::Matrix3d::Zero(); // the model's matrix as last read
    QStringList modelTexts;                            // and the table's texts that showed it
    Eigen::Matrix<double, 6, 1> cell;
    QPoint menuPoint; // where the paste menu was asked for, in table coordinates
    calcUB_window* calcUBWindow = nullptr;
    bool directionsTyped = false; // since the matrix was last calculated from them

    GLWidget* view = nullptr;
    Eigen::Matrix3d directBasis = Eigen::Matrix3d::Identity();
    Eigen::Matrix3d reciprocalBasis = Eigen::Matrix3d::Identity();
    samplescene::Crystal sample;
    samplescene::Drawing drawn;
    int drawings = 0;
    int animation = 0; // a newer animation or the window's end stops the running one
};
