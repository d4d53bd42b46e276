#pragma once

#include "tables/elementtables.h"

#include <QDialog>
#include <QString>

namespace Ui {
class Manage_ff;
}

// The manager of user-defined elements: a new record typed in or condensed from a linear combination of
// built-in ions, its curves drawn live; the list of stored records with their curves, and deletion. The
// records live only in the main window's map of user-defined elements; the list follows every change of it.
class Manage_ff : public QDialog
{
    Q_OBJECT
public:
    explicit Manage_ff(QWidget* parent);
    ~Manage_ff() override;

    void setStylesheet(const QString& theme, bool dark);
    void plot_add(double A, double a, double B, double b, double C, double c, double D);
    void plotx_add(double a1, double a2, double a3, double a4, double b1, double b2, double b3, double b4,
                   double c);

    // The anomalous dispersion of the last accepted combination, and whether one is accepted (so that a
    // combination whose sums happen to be zero or negative still gives its own values).
    Element::Dispersion10 mixDispersion = Element::Dispersion10::Zero();
    bool combinationAccepted = false;
    // The mode the window's marks are drawn for (the combination field's green and red).
    bool dark = false;

public slots:
    void on_A_valueChanged(double);
    void on_a_valueChanged(double);
    void on_B_valueChanged(double);
    void on_b_valueChanged(double);
    void on_C_valueChanged(double);
    void on_c_valueChanged(double);
    void on_D_valueChanged(double);
    void on_a1_valueChanged(double);
    void on_a2_valueChanged(double);
    void on_a3_valueChanged(double);
    void on_a4_valueChanged(double);
    void on_b1_valueChanged(double);
    void on_b2_valueChanged(double);
    void on_b3_valueChanged(double);
    void on_b4_valueChanged(double);
    void on_c1_valueChanged(double);
    void on_comboBox_currentIndexChanged(const QString& text);
    void on_save_clicked();
    void on_deleteButton_clicked();
    void on_lincombi_textChanged(const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void refill();
    void replotMagnetic();
    void replotXray();
    Ui::Manage_ff* ui;
};
