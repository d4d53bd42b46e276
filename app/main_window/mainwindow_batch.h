#pragma once

// The main window's side of the batch window (mainwindow_batch.cpp).

class MainWindow;

// True, after a message, while a batch run refines the main window's phases: until it ends they must
// stay as they are.
bool refuseWhileBatchRuns(MainWindow& m);
