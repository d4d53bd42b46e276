#pragma once

// A main window holding the sample-file fixture's model (three phases, four patterns whose files are
// not there, a fit setup), and the helpers to open its fit window and answer the dialogs it raises.

#include "tests/app/main_window/main_window_under_test.h"
#include "formats/samplefile.h"

#include <QByteArray>
#include <QStringList>
#include <functional>
#include <memory>

class Fit_window;
class QTableWidget;

namespace fitfixture {

// A main window; with `fullModel` its model is the fixture's, else the fresh one-phase model. The
// wavelength is set either way.
std::unique_ptr<MainWindowUnderTest> mainWindow(bool fullModel);

// The main window's model as the sample file writes it (copies, so nothing of it changes).
QByteArray sampleBytes(const MainWindowUnderTest& m);

// Runs `run`, answering every message box with its default button (or with `answer` where a box offers
// Yes) and cancelling every file dialog; returns "title: text" of every box in order.
QStringList answering(const std::function<void()>& run, int answer = 0);

// Tools > Fit, with the dialogs of the opening answered; the window it opened (or raised).
FitWindowUnderTest* openFit(MainWindowUnderTest& m, QStringList* shown = nullptr);

// Only the polarisation data take part (weight 1, the others 0) and Fit can be clicked.
void polarisationOnly(FitWindowUnderTest& fit);

// A person's edit of an item table's cell: F2 (double-click when the table is shown), `text` typed over
// the number, Return. The check of a cell: space on it. False when the cell has no editor or check.
bool typeIntoCell(QTableWidget* table, int row, int column, const QString& text);
bool toggleCellCheck(QTableWidget* table, int row, int column);

} // namespace fitfixture
