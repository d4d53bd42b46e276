#pragma once

#include "app/color_window.h"
#include "app/document/own_edits.h"
#include "tools/powder/powder_simulation.h"
#include "tools/powder/powder_tables.h"

#include <QColor>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class AppHost;
namespace powderpresets {
struct Preset;
}
class MagMode;
class PowderPattern;
class QCloseEvent;
class QDoubleSpinBox;
class QSlider;
class QToolButton;

namespace Ui {
class Powder_window;
}

namespace powdersim {
// The default colour of the curves of phase `j` (cycling through six) on the plot of the light or dark
// mode, whose background is white or black: each reads at least at curveContrast on it.
QColor defaultCurveColour(std::size_t j, bool dark);
constexpr double curveContrast = 3.0;
// A colour after a change of mode: a default of either mode (the text colour black or white included)
// becomes the same default of `dark`; any other colour, one a person chose, stays.
QColor curveColourInMode(const QColor& c, bool dark);
} // namespace powdersim

// The powder simulator: the pattern the main window's phases give on a chosen instrument, as the global
// sum, each phase and each phase's nuclear and magnetic parts, with the cell and propagation vector of the
// shown phase on spin boxes and sliders. Those write into the model through the host's one model operation;
// every open simulator follows the host's model signal (refreshPlot). The main window opens a new one per
// request, keeps it among its open tool windows and deletes it when it closes.
//
// The simulator follows its phase by identity (MagMode::id), never by pointer or index, so phases added or
// removed in the main window leave it in step; what it computes lives in powder_simulation.h.
class Powder_window : public QDialog, public ColorTarget
{
    Q_OBJECT

public:
    // The first pattern is computed before any widget is made: out of memory, nothing is built.
    explicit Powder_window(QWidget* parent);
    Powder_window(QWidget* parent, powdersim::Start first);
    ~Powder_window() override;

    // The model changed: follow the phase list, the shown phase and its values, recompute and redraw.
    void refreshPlot();
    void setStylesheet(const QString& theme, bool dark);
    void plot();

    // The two exports once a file is chosen; false (old file kept, reason in *why) on failure.
    bool exportPdf(const QString& fileName, QString* why = nullptr);
    bool exportAscii(const QString& fileName, QString* why = nullptr);

    void colorChosen(QToolButton* button, const QColor& colour, const QString& caller, const QString& title) override;

    // What is drawn and its settings (read by the tests and the plot).
    const powdersim::Curves& curves() const { return shownCurves; }
    const PowderPattern& simulation() const { return *pattern; }
    // The identity of the phase the cell controls show.
    unsigned long long shownPhaseId() const { return snapshot.phaseId; }
    int refreshCount() const { return refreshes; }

    std::vector<QColor> phaseColors, nucColors, magColors;
    std::vector<QString> phaseLineStyles, nucLineStyles, magLineStyles;
    std::vector<bool> phaseShown, nucShown, magShown;
    QColor globalPatternColor, buttonBorderColor;
    bool darkPlot = false; // the plot in the dark mode's colours: the defaults of new curves follow it
    int xrayLine = -1;
    QStringList cwInstruments, tofInstruments;

    std::unique_ptr<Ui::Powder_window> ui;

public slots:
    void on_globalColor_clicked();
    void on_phaseColor_clicked();
    void on_nucColor_clicked();
    void on_magColor_clicked();
    void on_phaseLine_currentIndexChanged(const QString& text);
    void on_nucLine_currentIndexChanged(const QString& text);
    void on_magLine_currentIndexChanged(const QString& text);
    void on_globalLine_currentIndexChanged(const QString& text);
    void on_showGlobal_clicked(bool on);
    void on_showPhase_clicked(bool on);
    void on_showNuclear_clicked(bool on);
    void on_showMagnetic_clicked(bool on);
    void on_gridButton_clicked(bool on);
    void on_legendButton_clicked(bool on);
    void on_xAxisButton_clicked();
    void on_exportButton_clicked();
    void on_source_currentIndexChanged(const QString& text);
    void on_instrument_currentIndexChanged(const QString& name);
    void on_configuration_currentIndexChanged(const QString& configuration);
    void on_lambda_valueChanged(double);
    void on_lambda2_valueChanged(double);
    void on_ratio_valueChanged(double);
    void on_u_valueChanged(double);
    void on_v_valueChanged(double);
    void on_w_valueChanged(double);
    void on_beta1_valueChanged(double);
    void on_deltaNuc_valueChanged(double value);
    void on_deltaMag_valueChanged(double value);
    void on_tthmin_valueChanged(double value);
    void on_tthmax_valueChanged(double value);
    void on_resetParameters_clicked();
    void on_phase_currentIndexChanged(int index);
    void lambda_customContextMenuRequested(const QPoint& pos);
    void setXrayLambda();
    void cellParameterChanged(double);
    void cellParameterSliderChanged(int value);

protected:
    void closeEvent(QCloseEvent* event) override;
    // Esc closes as the window's close does: the change query, the geometry, leaving the main window's list.
    void reject() override;

private:
    AppHost* host = nullptr;
    std::unique_ptr<PowderPattern> pattern;
    // Copies of the main window's phases, taken anew for each calculation: the pattern points at them,
    // since computing its reflections regenerates the cells of the phases it is given.
    std::vector<std::unique_ptr<MagMode>> phaseCopies;
    std::vector<MagMode*> copyPhases();
    powdersim::Curves shownCurves;
    powdersim::Snapshot snapshot;
    std::vector<unsigned long long> patternPhaseIds; // the phases the pattern's entries belong to
    std::vector<powdersim::Increments> increments;    // per pattern phase
    bool initializing = true;
    bool adopting = false; // the constructor takes the start's copies and pattern instead of computing them
    bool constantWavelength = true;
    bool closing = false;
    int refreshes = 0;

    QDoubleSpinBox* cellBox(int i) const;
    QSlider* cellSlider(int i) const;
    static double cellScale(int i) { return i < 3 ? 100000.0 : 1000.0; }

    powdersim::Fields fields() const;
    const MagMode* shownPhase() const;
    int shownIndex() const;
    void followPhaseList();
    void resetDisplayOptions();
    void takeSnapshot(const MagMode& phase);
    void showCell(const MagMode& phase, bool newRanges);
    void setCellRestrictions(const QString& crystalSystem);
    void writeCell(int driver);
    void recompute(bool reflections);
    void recomputeNow(bool reflections);
    bool shortOfMemory = false; // the last calculation ran out of memory, and said so
    // The last calculation was stopped: its reflection lists are partial, and the next one makes them anew.
    bool reflectionsStale = false;
    bool knownLong = false; // the calculation about to run is known to be long: its progress shows at once
    // The elements last reported without X-ray coefficients: each set is reported once, not at every step.
    QStringList reportedWithoutXray;
    void changeLayout(bool constantWavelengthLayout);
    void setNewXData(bool constantWavelengthGrid);
    void showGrid(const powdersim::Grid& g);
    void fillFields(const powderpresets::Preset& p);
    void identifyXrayLine();
    void showDisplayOptions(int phase);
    void openColorWindow(QToolButton* button, const QString& title);
    void rangeChanged(double lower, double upper);
    QString buttonStyle(const QColor& c) const;
    void paintButton(QToolButton* button, const QColor& c);

    // The atom and magnetic parameter tables, built with each snapshot from its sites (powder_tables.h).
    std::vector<powdertables::Orbit> orbits;        // per site
    std::vector<std::vector<int>> offered;          // per site: the coordinates its rows offer
    std::vector<powdertables::CrystalRow> crystalRows;
    std::vector<powdertables::MagneticRow> magneticRows;
    std::vector<QDoubleSpinBox*> crystalBoxes, magneticBoxes;
    std::vector<QSlider*> crystalSliders, magneticSliders;
    void createParameterTables(const MagMode& phase);
    void showTableValues(const MagMode& phase);
    void writePosition(std::size_t row, double value);
    void writeMagnetic(std::size_t row, double value);
    // One change of the shown phase's sites through the host's model operation; refused when the phase
    // no longer has the snapshot's sites.
    bool writeSites(const std::function<void(MagMode&)>& change);

    // The values this simulator moved in each phase (own_edits.h): its reset and close take back these
    // only, on the phases as they are now.
    ownedits::Ledger ownEdits{powdersim::fixedValues};
    const MagMode* phaseWithId(unsigned long long id) const;
    // One edit of the phase `id` through the host's model operation, noted as this window's.
    bool changeOwnPhase(unsigned long long id, const std::function<bool(MagMode&, QString*)>& change,
                        QString* why);
    // Takes back this window's moves in the phases `ids`; false (reason in *why) when the model refused.
    bool undoOwnEdits(const std::vector<unsigned long long>& ids, QString* why);
    // What closing would take back, and what it would leave as changed elsewhere; empty: nothing to take
    // back.
    QString undoQuestion() const;
    // The values of an undo that stay as they are, named for a message; empty: none.
    QString leftAsTheyAre(const ownedits::Undo& u, const MagMode& phase) const;
};
