#pragma once

#include "tools/sample/sample_host.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class AppHost;
class MagMode;
class QCloseEvent;
class QTableWidget;

namespace Ui {
class SampleInfo_window;
}

// The sample summary of one phase: space group, lattice and atoms; propagation vector and the spins of a
// chosen domain; the linear absorption and the crystal model of the first phase (the only one the program
// uses), which the window starts as a box, clears, hands to the crystal-faces editor or whose integration
// grid it opens; the convergence and R factors of the last accepted fit. The contents follow the model
// after every change of it. Crystal-model changes go through the host's one model operation; the texts come
// from sampleinfo_calc.h and sample_report.h.
class SampleInfo_window : public QDialog
{
    Q_OBJECT

public:
    SampleInfo_window(QWidget* parent, int phase, std::unique_ptr<SampleHost> sampleHost);
    ~SampleInfo_window() override;

    // The settings-store keys of the window's geometry (group "Quorvex").
    static constexpr const char* sizeKey = "sampleInfoWindowSize";
    static constexpr const char* positionKey = "sampleInfoWindowPosition";

    // Refills the crystal-model line and the faces table from the first phase's record.
    void setPlanes();

    // The dimension dialog and the "Clear model" question; tests replace them. An empty optional is a cancel.
    std::function<std::optional<QString>(QWidget* parent)> askDimensions;
    std::function<bool(QWidget* parent)> confirmClear;

    QPointer<QWidget> facesWindow; // the crystal-faces editor "Edit" opened last
    QPointer<QWidget> gridWindow;  // the grid dialog "Set grid" opened last
    Ui::SampleInfo_window* ui;

private slots:
    void on_domnum_valueChanged(int n);
    void on_pushButton_clicked();
    void on_initOrClear_clicked();
    void on_grid_clicked();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void followModel();
    void fillStructure();
    void fillMagnetic();
    void fillAbsorption();
    void fillFitResults();
    // False after the "Geometry" warning when the orientation matrix is not set.
    bool orientationSet();
    // Runs `change` on the first phase's crystal record through the host's model operation.
    bool changeCrystalModel(const std::function<bool(MagMode&, QString*)>& change);

    AppHost* host = nullptr;
    std::unique_ptr<SampleHost> sample;
    unsigned long long phaseId = 0; // the phase the window shows, by identity
};
