#pragma once

#include "model/instrument.h"

#include <QDialog>

namespace Ui {
class Instrument_window;
}

// "Instrument": the diffractometer chosen from presets (instrument_presets.h) and edited. OK checks the
// description and hands it to the main window's orientation operation (AppHost::changeOrientation),
// which stores it; a refused description keeps the dialog open with the reason shown. OK stores only the
// values changed in the dialog over the instrument as it is then, and asks before overwriting a value also
// changed elsewhere.
class Instrument_window : public QDialog
{
    Q_OBJECT
public:
    explicit Instrument_window(QWidget* parent);
    ~Instrument_window() override;

    void fillForm(const Instrument& in);
    // The description the widgets show, derived members computed; not yet checked.
    Instrument readForm() const;

    void done(int result) override;

    Ui::Instrument_window* ui; // the form, owned; public for the tests that drive it

public slots:
    void on_instrument_currentIndexChanged(const QString& name);
    void on_scattGeom_currentIndexChanged(const QString& geometry);
    void on_buttonBox_accepted();
    void on_buttonBox_rejected();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setLimits(const Instrument& in);
    void setAxes(const char* x, const char* y, const char* z);

    Instrument opened; // the form as read right after it was filled: what the person has not changed
};
