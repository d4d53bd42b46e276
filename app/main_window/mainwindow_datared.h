#pragma once

// The fit window's hand-over to data reduction: the factory the main window gives the fit window.

#include "fit/datasets/rawdata.h"

class Fit_window;
class QString;
class QWidget;

// A data-reduction window on the records of kind "INT" or "FR" read from `file` (or, `inNoFile`, made by
// the fit window and to be written there), a child of the fit window, which gets the merged records back;
// null when the fit window belongs to no main window.
QWidget* openDataReduction(Fit_window* fit, const QString& kind, const Dataset& records, const QString& file,
                           bool inNoFile);
