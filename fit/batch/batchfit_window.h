#pragma once

// The batch refinement window: a series of powder patterns made from the main window's first stored
// pattern, their list and view, the result table export and the hand-over of the results at closing.
// What it computes lives in batch_series.h, batch_snapshot.h, batch_constraints.h and batch_export.h.

#include <QDialog>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

#include "app/color_window.h"
#include "batch/batch_export.h"
#include "batch/batch_host.h"
#include "batch/batch_run.h"
#include "batch/batch_series.h"
#include "batch/batch_snapshot.h"
#include "batch/batch_table.h"
#include "widgets/file_question.h"
#include "widgets/held_work.h"

class QCPErrorBars;
class QCPItemText;
class QCheckBox;
class QLabel;
class QToolButton;
class CustomComboBox;
class CustomSpinBox;
class CustomLineEdit;
class QCloseEvent;
namespace Ui {
class BatchFit_window;
}

class BatchFit_window : public QDialog, public ColorTarget, public HeldWork
{
    Q_OBJECT
public:
    // Needs a usable model pattern: check refusal first. `host` is the main window's side; the window
    // owns it.
    BatchFit_window(QWidget* parent, std::unique_ptr<BatchHost> host);
    ~BatchFit_window() override;

    // Why the main window's state cannot open a batch window (empty when it can).
    static QString refusal(BatchHost& host);
    const BatchHost& batchHost() const { return *host; }

    void setStylesheet(const QString& themeColor, bool dark);
    // The stored batch results, loaded and calculated again (calculations that let events through). Called
    // once the window is one of the program's open windows, so that a close or a File > Open at their first
    // pass finds it there.
    void showStoredResults();
    void loadFiles(const QStringList& files, int format);
    void sortBy(const QString& choice);
    void plotPattern(PowderPattern* pattern);
    // The table the ASCII export writes: the plotted curves of the parameter plot.
    batchfit::ParameterTable parameterTable() const;
    bool writeAscii(const QString& path, QString* why) const;
    // Results not handed to the model: asks whether to hand them over (HeldWork).
    bool settleHeldWork() override;
    // The question of settleHeldWork, its No and Cancel told by `answers` (what they drop or keep).
    bool settleResults(const QString& answers);

    // The parameter table: rows for the refined parameters, chi-square and the R factors, valued from
    // the selected pattern's result; the plot choices of every row.
    void createParamTable();
    void modifyParamTable();
    // Rebuilds the parameter plot from the checked rows; setColor restyles one row's curve.
    void plotParams();
    void setColor(int row);
    void colorChosen(QToolButton* button, const QColor& colour, const QString& caller, const QString& title) override;

    batchfit::PatternSeries series;
    QString sortVariable = QStringLiteral("file name");
    QString openDir;
    // The file questions of Load and the exports; tests answer them here.
    FileQuestion fileQuestion;

public slots:
    void on_loadButton_clicked();
    void on_sortButton_clicked();
    void on_clearButton_clicked();
    // Runs the series; while it runs the button reads "Stop!" and a click ends the series.
    void on_fitButton_clicked();
    void on_loadedFiles_currentRowChanged(int row);
    void on_gridButton_clicked(bool on);
    void on_legendButton_clicked(bool on);
    void on_chiButton_clicked(bool on);
    void on_exportButton_clicked();
    void on_exportButton_2_clicked();
    void on_tthMin_valueChanged(double v);
    void on_tthMax_valueChanged(double v);
    void on_ymin_valueChanged(double v);
    void on_ymax_valueChanged(double v);
    void resetPatternBoundaries();
    void on_gridButton_2_clicked(bool on);
    void on_legendButton_2_clicked(bool on);
    void on_sigmaButton_clicked(bool on);
    void on_xLabel_textChanged(const QString& text);
    void on_yLabel_textChanged(const QString& text);
    void on_yLabel2_textChanged(const QString& text);
    void oncolor_clicked();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Esc asks about the results before the dialog is hidden; Cancel keeps it open.
    void reject() override;

private:
    // A run or the recalculation of stored results starts or ends: the Fit button, the other buttons and
    // the host's hold on the model follow.
    void setRunning(bool on);
    void setIcons();
    void restoreGeometry();
    void storeGeometry() const;
    void relabelRows();
    void updateButtons();
    void applyBoundaries();
    void redrawCurrent();
    void showStoredBatch(const std::vector<ErrorPos>& records);
    void parameterChanged();
    void addRowWidgets(int row, const QString& label, const QString& value);
    void clearParamTable();
    int selectedPattern() const;
    std::vector<bool> plottedRows() const;
    batchfit::RunSettings runSettings() const;

    std::unique_ptr<BatchHost> host;
    Ui::BatchFit_window* ui;
    // Copies of the main window's phases, taken as the window opens and again as each run starts: the runs
    // refine these (the model is read only), and the patterns point at them.
    std::vector<std::unique_ptr<MagMode>> phases;
    // The identities of the phases copied (a copy has its own): a run over another model is refused.
    std::vector<unsigned long long> openedOver;
    std::vector<MagMode*> phasePointers() const;
    std::unique_ptr<PowderPattern> model;
    QCPItemText* chiLabel = nullptr;
    bool darkMode = false;
    bool resultsSaved = true;
    bool closeAsked = false; // Esc asked the close's question already
    batchfit::BatchVector vector;
    bool running = false, stopAsked = false;

    std::vector<batchfit::TableRow> tableRows;
    std::vector<QLabel*> paramLabels;
    std::vector<QCheckBox*> plotBoxes, plotBoxes2;
    std::vector<CustomComboBox*> lineStyleBoxes, markerBoxes;
    std::vector<CustomSpinBox*> lineWidthBoxes, markerSizeBoxes;
    std::vector<QToolButton*> colorButtons;
    std::vector<QColor> plotColors;
    std::vector<CustomLineEdit*> nameEdits;
    std::vector<QCPErrorBars*> curveErrorBars; // per curve, null without error bars
    QVector<double> plotX;
    std::vector<QVector<double>> plotY, plotYErrors;
    QStringList plotNames;
    QPointer<Color_window> colorWindow;

public:
    bool isRunning() const { return running; }
    void requestStop() { stopAsked = true; }
};
