#pragma once

#include <QDialog>

class AppHost;

namespace Ui {
class Absgeom_window;
}

// The integration grid of the crystal model: the Gauss-Legendre point counts along the three grid axes
// of the first phase's absorption record (the only one the program uses), 1 to 16 each. OK stores them
// through the host's one model operation. Not modal; its opener keeps it.
class Absgeom_window : public QDialog
{
    Q_OBJECT

public:
    explicit Absgeom_window(QWidget* parent);
    ~Absgeom_window() override;

    Ui::Absgeom_window* ui;

private slots:
    void on_buttonBox_accepted();

private:
    AppHost* host = nullptr;
};
