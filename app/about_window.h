#pragma once

#include <QDialog>

namespace Ui {
class About_window;
}

// "About": the program's picture (light or dark), its version, who makes it and the licence.
class About_window : public QDialog
{
    Q_OBJECT
public:
    explicit About_window(QWidget* parent);
    ~About_window() override;

    // "Version 5.3.1", or "Version 5.3" when the patch number is 0.
    static QString versionText(int major, int minor, int patch);
    // Escape closes, so the registry forgets the dialog and the command builds a fresh one.
    void reject() override { close(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Ui::About_window* ui;
};
