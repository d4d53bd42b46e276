#pragma once

#include "widgets/app_settings.h"

#include <QDialog>
#include <QTime>

class QLabel;

namespace Ui {
class Settings_window;
}

// "Settings": edits the main window's preferences. Labels and plotted objects of the 3-D view are
// previewed at once; OK writes every input and pushes what running objects need; Cancel (also Escape)
// restores the fields this dialog edits as they were when it opened.
class Settings_window : public QDialog
{
    Q_OBJECT
public:
    explicit Settings_window(QWidget* parent);
    ~Settings_window() override;

    // The dark period given by the two time inputs, both ends inclusive.
    bool isDarkTime(QTime t) const;
    void reject() override;

    App_settings savedSettings;

public slots:
    void refreshUnitCell();

private slots:
    void on_buttonBox_accepted();
    void on_buttonBox_rejected();
    void on_unitcell_clicked(bool on);
    void on_check_special_clicked(bool on);
    void on_darkMode_clicked(bool);
    void on_autoDarkMode_clicked(bool on);
    void on_darkFrom_userTimeChanged(const QTime&);
    void on_darkTill_userTimeChanged(const QTime&);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Ui::Settings_window* ui;
    void fillForm(const App_settings& p);
    void setDarkFromClock();
    static void showCaptionOn(QLabel* caption, bool on);
};
