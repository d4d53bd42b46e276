#pragma once

// The fit window's anisotropic-B dialog: the nine betas of one atom of the phase shown when it opened,
// as spin boxes kept within the site symmetry (locked boxes, linked values), a fit flag per independent
// beta and an ellipsoid preview. OK writes the betas and flags into that atom (when the phase and atom
// still exist) and runs the fit window's model update; opening writes nothing.
//
// Calling order: construct (parent: the fit window; the atom's site index), show, initialize().

#include <Eigen/Dense>
#include <QDialog>

#include "beta_table.h"

class AtomInfo;
class CustomDoubleSpinBox;
class Fit_window;
class GLWidget;
class MagMode;
class QCheckBox;

namespace Ui {
class Fitbaniso_window;
}

class Fitbaniso_window : public QDialog
{
    Q_OBJECT

public:
    Fitbaniso_window(QWidget* parent, int atomIndex);
    ~Fitbaniso_window() override;

    void initialize();
    void plot_ellipsoid();

    int atomIndex;
    int betaConstraint = 0;
    // The atom's own ties where its code names no pattern.
    betatable::Ties ties;
    GLWidget* view = nullptr;
    Ui::Fitbaniso_window* ui;

signals:
    void closed();
    // An edit of a box or flag (the fit window marks its model changed).
    void edited();

public slots:
    void on_B11_valueChanged(double x);
    void on_B12_valueChanged(double x);
    void on_B13_valueChanged(double x);
    void on_B22_valueChanged(double x);
    void on_B23_valueChanged(double x);
    void on_B33_valueChanged(double x);
    void on_buttonBox_accepted();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Fit_window* fitWindow() const;
    MagMode* phase() const;
    AtomInfo* atom() const;
    CustomDoubleSpinBox* boxOf(int beta) const;
    QCheckBox* flagOf(int beta) const;
    void follow(int source, double x);
    Eigen::Matrix3d shown() const;

    MagMode* openedPhase = nullptr;
    const AtomInfo* openedAtom = nullptr;
    Eigen::Matrix3d openedValues = Eigen::Matrix3d::Zero(); // the betas the boxes were opened with
};
