#pragma once

#include "app/color_window.h"
#include "tools/crystal/phasetransition_calc.h"

#include <QColor>
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class AppHost;
class CrystalHost;
class CustomComboBox;
class CustomDoubleSpinBox;
class CustomLineEdit;
class CustomSpinBox;
class QCheckBox;
class QCloseEvent;
class QLabel;
class QToolButton;

namespace Ui {
class PhaseTransition_window;
}

// The phase-transition plotter: chosen reflections followed through the phases of the model as if each
// phase were one state of a sample, one or two quantities per reflection drawn against an x value per
// phase, and exported as PDF or as columns. It changes no phase. It follows the host's model signal
// after every model change (refresh); the values come from phasetransition_calc.h.
class PhaseTransition_window : public QDialog, public ColorTarget
{
    Q_OBJECT

public:
    PhaseTransition_window(QWidget* parent, std::unique_ptr<CrystalHost> host);
    ~PhaseTransition_window() override;

    // The model changed: the phases table follows the number of phases, then recompute and redraw.
    void refresh();
    void calcReflections();
    void plot();
    void setColor(int row);
    void setStylesheet(const QString& theme, bool dark);
    void colorChosen(QToolButton* button, const QColor& colour, const QString& caller, const QString& title) override;

    // The two exports once a file is chosen; false (an existing file kept, the reason in *why) on failure
    // and while the values wait for a wavelength.
    bool exportPdf(const QString& fileName, QString* why);
    bool exportAscii(const QString& fileName, QString* why);
    // Test hooks: the format question ("PDF", "ASCII"; empty: cancelled) and the file question.
    std::function<QString()> askFormat;
    std::function<QString(const QString& filter)> askFileName;

    // Per reflection row, one entry per phase (what the plot and the export show).
    std::vector<std::vector<double>> y1Values, y2Values;
    std::vector<double> xValues;
    std::vector<QColor> colors;

    Ui::PhaseTransition_window* ui;

public slots:
    void on_addButton_clicked();
    void on_plot1_currentIndexChanged(int index);
    void on_plot2_currentIndexChanged(int index);
    void on_type1_currentIndexChanged(int);
    void on_type2_currentIndexChanged(int);
    void on_gridButton_clicked(bool down);
    void on_legendButton_clicked(bool down);
    void on_xLabel_textChanged(const QString&);
    void on_yLabel_textChanged(const QString&);
    void on_yLabel2_textChanged(const QString&);
    void on_exportButton_clicked();
    void on_customVHeaderContextMenuRequested(const QPoint& pos);
    // Removes reflection row `row` (nothing for a row that does not exist).
    void removeReflection(int row);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct ReflectionRow
    {
        phasetransition::Row reflection;
        QLabel* label = nullptr;
        CustomComboBox* lineStyle = nullptr;
        CustomSpinBox* lineWidth = nullptr;
        CustomComboBox* marker = nullptr;
        CustomSpinBox* markerSize = nullptr;
        QToolButton* colorButton = nullptr;
        QCheckBox* show = nullptr;
        CustomLineEdit* legend = nullptr;
        std::shared_ptr<int> index; // the row's current position, kept by removeReflection
    };
    void buildPhasesTable(int phases);
    // The radiation, polarisation, wavelength, orientation and instrument the values are computed under.
    phasetransition::Conditions conditions() const;
    // Shows what the values wait for (phasetransition::missingCondition), or nothing; returns it.
    QString showWaiting();
    // Whether the values can be computed; else what they wait for in *why.
    bool valuesReady(QString* why);
    void styleColorButton(QToolButton* button, const QColor& colour) const;
    QString graphName(int row) const;
    static void enableItem(CustomComboBox* box, int index, bool on);

    AppHost* app = nullptr;
    std::unique_ptr<CrystalHost> host;
    std::vector<ReflectionRow> rows;
    std::vector<CustomDoubleSpinBox*> xValueBoxes;
    std::vector<CustomLineEdit*> xLabelEdits;
    bool darkMode = false;
};
