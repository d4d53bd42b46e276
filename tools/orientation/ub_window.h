#pragma once

#include <Eigen/Dense>
#include <QDialog>

class calcUB_window;

namespace Ui {
class UB_window;
}

// "Orientation matrix": the sample's UB as an editable 3x3 table, computed from two lattice directions of
// known orientation ("Calc UB"), pasted, or turned by goniometer offsets. The offsets and typing change
// only the table; OK hands the table to the main window's orientation operation
// (AppHost::changeOrientation). The computations are in ub_calc.h.
class UB_window : public QDialog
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

    void reject() override;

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

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void offsetsChanged();

    Eigen::Matrix3d UB = Eigen::Matrix3d::Zero();
    Eigen::Matrix<double, 6, 1> cell;
    QPoint menuPoint; // where the paste menu was asked for, in table coordinates
    calcUB_window* calcUBWindow = nullptr;
};
