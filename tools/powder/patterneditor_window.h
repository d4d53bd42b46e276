#pragma once

#include "app/color_window.h"
#include "tools/cellfinder/cellfinder_host.h"
#include "widgets/file_question.h"
#include "widgets/held_work.h"
#include "widgets/plot_owners.h"

#include <QColor>
#include <QDialog>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVector>
#include <memory>
#include <qcustomplot.h>
#include <vector>

class CellFinder_window;
class CustomComboBox;
class CustomDoubleSpinBox;
class CustomLineEdit;
class CustomSpinBox;
class MagMode;
class PowderPattern;
class QCheckBox;
class QMenu;
class QToolButton;
struct Map3dSource;

namespace Ui {
class PatternEditor_window;
}

// The pattern editor: a stack of measured powder patterns, one table row each, drawn together, combined,
// sorted, saved in the program's own format and shown as a map over temperature. The main window opens a
// new one on every request and keeps it among its open tool windows; each editor owns its patterns.
//
// Calling order: construct with the main window as parent, show; the person loads (loadFiles does the work
// of "Load" once the format and files are chosen), edits rows, creates, saves. Closing stores the
// geometry and takes the window off the main window's list. The plot's fonts follow the preferences.
//
//   patterneditor_window.cpp  construction, loading, the table and its menus, create, save, remove, close
//   patterneditor_plot.cpp    the overlay plot, ranges, x unit, legend, gradient, colours, theme, peaks
//   patterneditor_map.cpp     the temperature map
//   patterneditor_calc.h      what these compute, without widgets
class PatternEditor_window : public QDialog,
                             public PeakPlotOwner,
                             public CellFinderHost,
                             public ColorTarget,
                             public HeldWork
{
    Q_OBJECT

public:
    explicit PatternEditor_window(QWidget* parent);
    ~PatternEditor_window() override;

    QString opendir;
    // The file questions of Load and Export; tests answer them here.
    FileQuestion fileQuestion;
    std::vector<PowderPattern*> patterns; // one per row, owned
    std::vector<CustomDoubleSpinBox*> temperatureBoxes, wavelengthBoxes, xOffsetBoxes, yOffsetBoxes;
    std::vector<CustomSpinBox*> lineWidthBoxes, markerSizeBoxes;
    std::vector<CustomLineEdit*> nameEdits, legendEdits;
    std::vector<CustomComboBox*> lineStyleBoxes, markerBoxes;
    std::vector<QToolButton*> colorButtons;
    std::vector<QColor> colors;
    std::vector<QCheckBox*> showBoxes;
    int temperatureColumn = 0; // column 2 shows 0 Tsamp, 1 Treg, 2 Tset

    // The temperature map (patterneditor_map.cpp).
    QVector<double> mapTemperatures;
    QCPColorMap* colorMap = nullptr;
    QCPColorScale* colorScale = nullptr;
    QCPMarginGroup* marginGroup = nullptr;
    QMargins savedMargins;
    QRect savedOuterRect;
    // The temperatures of the map's patterns, ascending, one per map row (the rows lie evenly in the map).
    std::vector<double> mapPatternTemperatures;
    // The 3-D maps "View 3D" opened; each deletes itself when closed, which empties its entry.
    std::vector<QPointer<QWidget>> map3dWindows;

    std::vector<double> combinationFactors;
    std::vector<int> combinationRows;
    QCPRange xRange, yRange;
    QCPRange temperatureRange{0.0, 300.0};
    QCPRange fullTemperatureRange;
    bool darkMode = false;
    Ui::PatternEditor_window* ui;
    Color_window* colorWindow = nullptr;

    // "Load" after its two questions: reads `files` in format `format` (0 to 7), skipping and then listing
    // the unreadable ones, and redraws.
    void loadFiles(int format, const QStringList& files);
    // Writes row r; `withComposition` for "Save all". False (after saying why) when the file was not written.
    bool saveRow(int r, bool withComposition);
    // Rows `rows` written as Save all writes them; refused (said why) when one would share its file with
    // another row. False when a row was not written.
    bool saveRows(const std::vector<int>& rows);
    // The rows of patterns made here by Create, or whose wavelength, temperature or x or y offset was edited
    // here, and not written since.
    std::vector<int> unsavedRows() const;
    // Patterns made or edited here and not saved: asks whether to save them (HeldWork).
    bool settleHeldWork() override;
    // The question of settleHeldWork, with `answers` saying what No and Cancel do where it is asked.
    bool settleUnsaved(const QString& answers);
    void removeRow(int r);
    void exportPlot(const QString& fileName);
    void addToTable(PowderPattern* pattern);

    // The overlay plot (patterneditor_plot.cpp).
    void plot_patterns();
    void setColor(int row);
    int visiblePatterns() const;
    void resetBoundaries();
    void resetTempBoundaries();
    void setStylesheet(const QString& theme, bool dark);
    // The label, legend and tick fonts of the preferences, as they are now.
    void applyPlotFonts();
    // The map (patterneditor_map.cpp).
    void updateMap();
    bool mapShown() const;
    // What "View 3D" shows: a copy of the map on a frame as wide as its x window and three quarters as deep,
    // its rows at their patterns' temperatures.
    Map3dSource map3dSource() const;

    // Peaks picked on the first pattern (PeakPlotOwner).
    PowderPattern* peakPattern() override;
    void addPeak(double x) override;
    void modifyPeak(int n, double x) override;
    void removePeak(int n) override;
    void plotPeaks(bool show);

    // The cell finder the "Cell" button opens, with its own copy of the first pattern (CellFinderHost).
    QPointer<CellFinder_window> cellFinder;
    void setPeaksAtPoints(const std::vector<int>& points) override;
    void setCalculatedPeaks(const std::vector<double>& positions) override;
    void cellFinderClosed() override;

    // ColorTarget: the colour dialog of a row's button was accepted.
    void colorChosen(QToolButton* button, const QColor& colour, const QString& caller,
                     const QString& title) override;

    // The temperature of pattern p that column 2 shows, and setting it.
    double temperatureOf(const PowderPattern& p) const;
    void setTemperatureOf(PowderPattern& p, double t) const;
    // The headers' menus at a header position (what the context-menu slots pop up); tests trigger their
    // entries directly.
    QMenu* headerMenu(int column);
    QMenu* rowMenu(int row);

public slots:
    void on_loadButton_clicked();
    void on_saveButton_clicked();
    void on_clearButton_clicked();
    void on_createButton_clicked();
    void on_exportButton_clicked();
    void on_lineEdit_textChanged(const QString& text);
    void on_customHHeaderContextMenuRequested(const QPoint& pos);
    void on_customVHeaderContextMenuRequested(const QPoint& pos);
    void parameterChanged();
    void setTdisp();
    void setAllAsFirst();
    void sortColumn();
    void savePattern();
    void removePattern();

    void on_legendButton_clicked(bool on);
    void on_gridButton_clicked(bool on);
    void on_sigmaButton_clicked(bool on);
    void on_xAxisButton_clicked();
    void on_tthMin_valueChanged(double v);
    void on_tthMax_valueChanged(double v);
    void on_yMin_valueChanged(double v);
    void on_yMax_valueChanged(double v);
    void boundaries_customContextMenuRequested(const QPoint& pos);
    void setPatternsShow();
    void setGradient();
    void setLegend();
    void oncolor_clicked();
    void on_cellFinderButton_clicked(bool on);

    void on_pushButton_clicked(bool on);
    void on_pushButton_2_clicked();
    void on_minSlider_valueChanged(int v);
    void on_maxSlider_valueChanged(int v);

protected:
    void closeEvent(QCloseEvent* event) override;
    // Esc asks about unsaved patterns before the dialog is hidden; Cancel keeps it open.
    void reject() override;
    // Without a stored split the table gets room for its columns once the window has its size.
    void showEvent(QShowEvent* event) override;

private:
    std::vector<std::unique_ptr<MagMode>> placeholderPhases; // the patterns' phases (the patterns own none)
    bool defaultSplit = false;
    std::vector<const PowderPattern*> unsaved; // made by Create or edited, not written since
    void hold(const PowderPattern& p);
    bool closeAsked = false;                   // Esc asked the close's question already
    int menuColumn = -1; // the column or row the open header menu was opened on (-1: none)
    int menuRow = -1;
    QString iconSuffix(const QString& theme, bool dark) const;
    void setIcons(const QString& theme, bool dark);
    QString buttonStyle(const QColor& colour) const;
    int rowOf(QObject* widget, int* column) const;
    void fillGraph(int row, QCPGraph* graph);
    QPen rowPen(int row) const;
    QCPScatterStyle rowScatter(int row) const;
    void setBoundaryBoxes();
    void afterRowsChanged();
    void enableLoaded(bool on);
    void mapOff();
    std::vector<QCPErrorBars*> errorBars; // one per graph while "Sigmas" is on, else null entries
};
