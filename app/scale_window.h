#pragma once

#include <QDialog>

namespace Ui {
class Scale_window;
}

// "Scale factor": the first scale factor and lambda/2 ratio of phase 1. OK hands both to the main window;
// nothing is redrawn or recalculated here.
class Scale_window : public QDialog
{
    Q_OBJECT
public:
    explicit Scale_window(QWidget* parent);
    ~Scale_window() override;

    void disp_scale(double scale, double lambdaHalf);
    // Escape acts as Cancel, so the dialog always closes through closeEvent.
    void reject() override;

private slots:
    void on_set_scale_accepted();
    void on_set_scale_rejected();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Ui::Scale_window* ui;
    double shownScale = 1.0, shownLambdaHalf = 0.0; // the phase's values disp_scale gave
};
