#pragma once

#include <QDialog>

namespace Ui {
class Ext_window;
}
class QDoubleSpinBox;
class QLabel;

// "Extinction parameters": the extinction model of the phases. Shows the first phase's model; OK writes
// the dialog's model and values into every phase (they take effect at the next calculation).
class Ext_window : public QDialog
{
    Q_OBJECT
public:
    explicit Ext_window(QWidget* parent);
    ~Ext_window() override;
    void reject() override; // Escape acts as Cancel

private slots:
    void on_set_ext_accepted();
    void on_set_ext_rejected();
    void on_shelx_clicked(bool on);
    void on_bc_clicked(bool on);
    void on_shelXtype_currentTextChanged(const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Ui::Ext_window* ui;
    // The anisotropic boxes in the order of the phase's tensor: x11 x22 x33 x12 x23 x13.
    QDoubleSpinBox* tensorBox(int i) const;
    QLabel* tensorLabel(int i) const;
};
