#pragma once

// The main window's side of the batch window (mainwindow_batch.cpp).

#include <QString>

class MainWindow;

// Whether a batch run refines the main window's phases now; a window still being built, which runs the
// stored batch before the table holds it, counts. The one test of the refusals of model changes.
bool batchRunHoldsModel(const MainWindow& m);

// The reason a fit may not start or open now (a batch run refines the phases the fit would copy and
// write back), empty when it may.
QString batchRunRefusesFit(const MainWindow& m);
