#pragma once

#include "tools/crystal/crystalcalc_calc.h"

#include <Eigen/Dense>
#include <QDialog>
#include <QStringList>
#include <QVector>
#include <array>
#include <memory>

class AppHost;
class CrystalHost;
class QCloseEvent;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QTableWidget;

namespace Ui {
class CrystalCalculator;
}

// The crystal calculator: distances, angles, cross products in five frames and 3x3 matrices with the
// recognition of point operations, over the shown phase's lattice, the orientation matrix and the
// instrument, taken again after every change of the model. "Calculate" reads every tab, writes every
// result and draws the current tab's markers into the main structure view. What it computes lives in
// crystalcalc_calc.h; it changes no phase.
class CrystalCalculator : public QDialog
{
    Q_OBJECT

public:
    CrystalCalculator(QWidget* parent, std::unique_ptr<CrystalHost> host);
    ~CrystalCalculator() override;

    // The model as last taken: Cartesian a, b, c and a*, b*, c* of the phase, UB, T UB and T.
    std::array<Eigen::Vector3d, 3> directAxes{}, reciprocalAxes{};
    Eigen::Matrix3d orientationMatrix = Eigen::Matrix3d::Zero();
    Eigen::Matrix3d instrumentOrientationMatrix = Eigen::Matrix3d::Zero();
    Eigen::Matrix3d instrumentTransformation = Eigen::Matrix3d::Identity();
    QStringList operatorNames;
    QVector<Eigen::Matrix3d> operatorMatrices;

    Ui::CrystalCalculator* ui;

public slots:
    void on_pushButton_clicked();
    void on_showAngle1_clicked(bool checked);
    void on_showAngle2_clicked(bool checked);
    void customContextMenuRequested(const QPoint& pos);
    void copyValues();
    void on_customTableContextMenuRequested(const QPoint& pos);
    void setMatrixOperator();
    void copyMatrix();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The lattice of the shown phase, UB and T from the model as it is now.
    void takeModel();
    void followModel();
    // The distance, angle and cross-product tabs' results (they depend on the lattice and orientation).
    void showGeometryResults(const crystalcalc::Geometry& g);
    crystalcalc::Geometry geometry() const;
    // The matrix of a table; bad cells are warned of under "M<name>" and count as 0.
    Eigen::Matrix3d readTable(QTableWidget* table, const QString& name);
    static void writeTable(QTableWidget* table, const Eigen::Matrix3d& m);
    void drawMarkers(const crystalcalc::Geometry& g);
    // The boxes and frame selector a label's row fills (frame null for positions).
    struct Row
    {
        std::array<QDoubleSpinBox*, 3> boxes{};
        QComboBox* frame = nullptr;
    };
    Row rowOf(const QLabel* label) const;
    Eigen::Vector3d valueOf(const Row& row) const;

    AppHost* app = nullptr;
    std::unique_ptr<CrystalHost> host;
};
