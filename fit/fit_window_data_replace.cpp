// Replace of a powder pattern from the data-set menu: the new file is read first, and only a good
// reading replaces the measurement; the pattern keeps its setup.
#include "fit_window.h"

#include "ui_fit_window.h"

#include "widgets/customplotzoom.h"
#include "fit/datasets/pattern_measurement.h"
#include "fit/pattern_panel_calc.h"
#include "widgets/file_question.h"
#include "widgets/messages.h"

#include <QMessageBox>
#include <qcustomplot.h>

// Swaps the measured data of one loaded powder pattern for those of another file. The menu handler
// checks the row, asks for a file and passes both on; replacePattern reads into a local
// PowderPattern and returns false before touching the session if that fails. After that the order
// counts: measurement, regions and pattern sequence come first, because the list entry, boxes and
// axis ranges are then read from the updated pattern.
void Fit_window::replacePatternDataset(int row)
{
    const auto& patterns = session->patterns();
    if (row < 0 || std::size_t(row) >= patterns.size()) return;
    const QString file = fileQuestion.open(this, tr("Open powder pattern"), lastPatternFile,
                                           tr("TK and Quorvex patterns (*.dat *.qvx *.gss *.xys)"));
    if (file.isEmpty()) return;
    if (!replacePattern(row, file)) return;
    raise();
    activateWindow();
}

bool Fit_window::replacePattern(int row, const QString& file)
{
    const auto& patterns = session->patterns();
    if (row < 0 || std::size_t(row) >= patterns.size()) return false;
    const PowderPattern reading(file, ui->instrType->currentIndex());
    if (reading.fileError || reading.x.isEmpty()) {
        QMessageBox::critical(this, tr("Error"), patternpanel::readFailure(reading));
        return false;
    }
    // Taken from the reading here but shown last, so the message box opens over widgets that
    // already agree with the new data.
    const QString notice = patternpanel::readNotice(reading);
    PowderPattern* p = patterns[std::size_t(row)];
    datasets::takeMeasurement(*p, reading);
    applyRegions(p);
    doPatternSequence(p, true);

    const QString name = patternpanel::displayName(file);
    {
        // Renaming the current entry changes the combo's current text, and without the blockers
        // that could run slots meant for a selection.
        const QSignalBlocker b1(ui->patternFileName), b2(ui->plotData_powder);
        if (row < ui->patternFileName->count()) ui->patternFileName->setItemText(row, name);
        if (row < ui->plotData_powder->count()) ui->plotData_powder->setItemText(row, name);
    }
    if (QListWidgetItem* item = ui->loadedPatterns->item(row)) item->setText(patternpanel::listEntry(*p));
    const int widest = ui->loadedPatterns->sizeHintForColumn(0);
    // A hint of 200 gives 230 pixels, while a hint of 9 or less falls back to 350.
    const int width = widest > 9 ? widest + 30 : 350;
    ui->loadedPatterns->setMinimumWidth(width);
    ui->loadedPatterns->setMaximumWidth(width);

    // The range boxes and the plot belong to the pattern on show: another pattern's stay as they are.
    PowderPattern* shown = shownPattern();
    if (shown == p) setBoundaryBoxes(p, true);
    if (shown) {
        CustomPlotZoom* plot = ui->patternPlot;
        plot->xAxis->setRange(shown->plotXRange.lower, shown->plotXRange.upper);
        plot->yAxis->setRange(shown->plotYRange.lower, shown->plotYRange.upper);
        plot->xAxisRange = plot->xAxis->range();
        plot->yAxisRange = plot->yAxis->range();
    }
    on_excludedRegionsSelect_clicked(false);
    setupChanged = true;
    if (!notice.isEmpty()) messages::warn(this, notice);
    return true;
}
