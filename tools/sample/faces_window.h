#pragma once

#include "app/color_window.h"
#include "faces_host.h"
#include "faces_model.h"

#include <Eigen/Dense>
#include <QDialog>
#include <QTimer>

#include <functional>

namespace Ui {
class Faces_window;
}
class QCloseEvent;

// "Set crystal faces": the crystal's faces drawn over a series of camera photographs of the mounted
// crystal, listed in a table, aligned by sample and camera offsets. Works on copies; OK writes faces,
// planes, view matrix and display settings into the first phase's absorption record through the host,
// then runs `onAccepted`. Loading a photo series stores the index path at once.
//
// Calling order: construct with the host, the caller tag ("sampleinfo" or "datared"), the callback and the
// parent; show it. The colour dialog reaches it as its ColorTarget parent.
class Faces_window : public QDialog, public ColorTarget
{
    Q_OBJECT
public:
    Faces_window(FacesHost& host, QString caller, std::function<void()> onAccepted, QWidget* parent = nullptr);
    ~Faces_window() override;

    void update_GLwidget();
    void colorChosen(QToolButton* button, const QColor& colour, const QString& caller, const QString& title) override;

    // Loads a series from two or more images or one crystalFrames.info; false with a message box shown and
    // nothing changed (faces kept) when a file cannot be read or the series is refused.
    bool loadFrames(const QStringList& fileNames);

    // Table rows of the view's faces (the view calls these).
    void addPlane(const Eigen::Vector3d& hkl, double constant);
    void setActivePlane(int row);
    int activeRow() const { return activePlane; }

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void on_buttonBox_accepted();
    void on_loadFrames_clicked();
    void on_horizontalSlider_valueChanged(int value);
    void on_playPushButton_clicked(bool checked);
    void on_playbackPushButton_clicked(bool checked);
    void on_stopPushButton_clicked(bool);
    void on_nextFramePushButton_clicked();
    void on_previousFramePushButton_clicked();
    void on_plus90_clicked() { turnBy(90); }
    void on_minus90_clicked() { turnBy(-90); }
    void on_plus180_clicked() { turnBy(180); }
    void on_minus180_clicked() { turnBy(-180); }
    void on_xoffset_valueChanged(double) { passOffsets(); }
    void on_yoffset_valueChanged(double) { passOffsets(); }
    void on_zoffset_valueChanged(double) { passOffsets(); }
    void on_chioffset_valueChanged(double) { passOffsets(); }
    void on_xoffset_camera_valueChanged(double) { passOffsets(); }
    void on_yoffset_camera_valueChanged(double) { passOffsets(); }
    void on_right_currentIndexChanged(int) { setViewmatrix(); }
    void on_up_currentIndexChanged(int) { setViewmatrix(); }
    void on_spinBox_2_valueChanged(int) { setViewmatrix(); }
    void on_zoom_valueChanged(double zoom);
    void on_planeAlpha_valueChanged(int a);
    void on_selectedPlaneAlpha_valueChanged(int a);
    void on_crosshair_clicked(bool checked);
    void on_circleRadius_valueChanged(double r);
    void on_hidePlanes_clicked(bool checked);
    void on_hideModel_clicked(bool checked);
    void on_crosshairColor_clicked() { openColour(0); }
    void on_edgeColor_clicked() { openColour(1); }
    void on_selectedEdgeColor_clicked() { openColour(2); }
    void on_planeColor_clicked() { openColour(3); }
    void on_selectedPlaneColor_clicked() { openColour(4); }
    void on_bgrColor_clicked() { openColour(5); }
    void on_paramSlider_valueChanged(int v);
    void cellClicked(int row, int column);
    void cellChanged(int row, int column);
    void deletePlane();
    void rowMenu(const QPoint& pos);
    void viewMenu(const QPoint& pos);
    void adjustViewSize();
    void nextPlaybackFrame();

private:
    void setViewmatrix();
    void themeButtons(const QString& accent, bool dark);
    void passOffsets();
    void turnBy(int degrees);
    void openColour(int which);
    void startPlayback(int direction);
    void stopPlayback();
    void restoreFaces(const AbsorptionCorrection& crystal);
    void showIntersections(const facesmodel::Intersections& x);
    void writeRow(int row);
    void resetSlider(bool enabled);
    void setButtonColour(QToolButton* button, const QColor& colour);
    QColor& colourOf(int which);

    Ui::Faces_window* ui;
    FacesHost& host;
    QString caller;
    std::function<void()> onAccepted;
    Eigen::Matrix3d labUB = Eigen::Matrix3d::Identity();
    Eigen::Matrix3d viewMatrix = Eigen::Matrix3d::Identity();
    double modelScale = 0.2;
    int activePlane = -1;
    int activeColumn = -1;
    double selectedValue = 0.0;
    int firstFrameAngle = -175;
    int playDirection = 0;
    QTimer playTimer;
    QColor colorButtonBorder;
};
