#pragma once

#include "correlation_bonds.h"
#include "spin_scattering.h"
#include "spincorr_export.h"

#include "tools/detached/detached_frame.h"
#include "widgets/plot_owners.h"

#include <Eigen/Dense>

class CustomPlotZoom;
class QCPBars;

namespace Ui {
class Spincorr_window;
}

// "Spin correlations": the detached 3-D view of a phase beside three plots of one spin configuration, the
// radial correlation <S(R)>, the powder-averaged intensity I(Q) and the magnetic PDF. The configuration is
// the supercell of the bound phase's magnetic structure, until a spin file is read (then the file's, for
// the window's life). The calculations are spin_config.h, spin_pairs.h and spin_scattering.h; the window
// runs them under a progress dialog and draws their results.
//
// A click on an <S(R)> bar adds green bonds of that length to the phase the window's bond rules were taken
// from (through the host's model operation); a click beside the bars, and closing, take them away again.
//
// Calling order: construct with the main window as parent, show, initialize(); the main window's apply
// step calls updateBonds() then refresh(), its theme switch setStylesheet().
class Spincorr_window : public DetachedFrame, public BondPlotOwner
{
    Q_OBJECT
public:
    explicit Spincorr_window(QWidget* parent);
    ~Spincorr_window() override;

    // The frame's drawing, then the supercell of the bound phase and all three curves.
    void initialize();
    void setStylesheet(const QString& theme, bool dark);
    // Takes over the bond rules of the phase they were copied from, without the rows a bar click added.
    void updateBonds();
    void addBond(double R) override;

    // Reads a spin file and computes the three curves from it; false with the reason (nothing changed).
    bool loadSpinFile(const QString& path, QString* why);
    // Writes the stored points of a curve within the current range; false with the reason.
    bool exportText(spincorr::CurveKind kind, const QString& path, QString* why) const;
    bool exportPdf(spincorr::CurveKind kind, const QString& path, QString* why = nullptr) const;

    void calcSupercell();
    void calcMatrices();
    void calcIofQ();
    void calcMpdf();

    const spincorr::Configuration& configuration() const { return config; }
    const spincorr::PairSums& pairs() const { return sums; }
    const spincorr::Curve& intensityPoints() const { return iofqPoints; }
    const spincorr::Curve& mpdfPoints() const { return mpdfValues; }
    const Eigen::MatrixXd& keptBonds() const { return savedBonds; }
    bool fileMode() const { return spinsFromFile; }
    CustomPlotZoom* plotOf(spincorr::CurveKind kind) const;
    QCPBars* correlationBars() const { return scfBars; }

public slots:
    void on_actionSpinvert_spins_triggered();
    void on_statusbar_messageChanged(const QString& msg);

protected:
    void magplot() override;
    // The bonds, the view and, when its phase changed, the supercell and the curves follow the model (spins
    // read from a file stay).
    void followModel(const ModelChange& change) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void readRanges();
    void connectRanges();
    void magplotSV();
    void plotCorrelation(double lo, double hi);
    void frameAndFonts(CustomPlotZoom* p);
    void drawCurve(CustomPlotZoom* p, const spincorr::Curve& c, double lo, double hi, const QString& xLabel,
                   const QString& yLabel, bool fonts);
    void markMpdf(double R);
    void exportTextAsked(spincorr::CurveKind kind);
    void exportPdfAsked(spincorr::CurveKind kind);
    void rangeChanged(spincorr::CurveKind kind, bool lower, double v);
    const MagMode* phaseWithId(unsigned long long id) const;

    Ui::Spincorr_window* form;
    QString lastDir;
    bool spinsFromFile = false;
    bool darkPlots = false;
    QCPBars* scfBars = nullptr;
    spincorr::Configuration config;
    spincorr::PairSums sums;
    double sumsRmin = 0.0; // the lower end the sums were made with
    // What a Cancel left short in the sums and in each curve, and the pairs' range; empty where whole.
    QString sumsStopped, iofqStopped, mpdfStopped, pairRange;
    void showNotes();
    spincorr::Curve iofqPoints, mpdfValues;
    // The bond rules of one phase (by its id) without the rows a bar click added, and those rows.
    Eigen::MatrixXd savedBonds, addedBonds;
    unsigned long long savedBondsPhase = 0;
};
