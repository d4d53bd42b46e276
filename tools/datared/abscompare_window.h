#pragma once

// The intensities before and after the last absorption correction of the data-reduction window, against
// 2θ: uncorrected, corrected, and uncorrected scaled to the corrected maximum. A snapshot: it does not
// follow later changes of the data.

#include "datared_calc.h"

#include <QDialog>

class App_settings;

namespace Ui {
class Abscompare_window;
}

class Abscompare_window : public QDialog
{
    Q_OBJECT

public:
    Abscompare_window(QWidget* parent, const datared::Comparison& data, const App_settings& preferences);
    ~Abscompare_window() override;

    Ui::Abscompare_window* ui;
};
