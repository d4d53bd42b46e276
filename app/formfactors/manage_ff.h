#pragma once

#include "tables/elementtables.h"
#include "widgets/held_work.h"

#include <QDialog>
#include <QString>
#include <QStringList>

namespace Ui {
class Manage_ff;
}

// The manager of user-defined elements: a new record typed in or condensed from a linear combination of
// built-in ions, its curves drawn live; the list of stored records with their curves, and deletion. The
// records live only in the main window's map of user-defined elements; the list follows every change of it.
// A new record typed and not saved is asked about when the window ends (HeldWork).
class Manage_ff : public QDialog, public HeldWork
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

    // Whether the new record's fields hold values typed since the window opened or last saved one.
    bool holdsNewElement() const { return addForm() != savedForm; }
    // A new record typed and not saved: asks whether to save it as Save does; a Save refused keeps the
    // window (said why).
    bool settleHeldWork() override;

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
    // Esc asks about a new record not saved before the dialog is hidden; Cancel keeps it open.
    void reject() override;

private:
    void refill();
    void replotMagnetic();
    void replotXray();
    // Save's steps; `tell`: the button's own "saved" box. False (said why) when refused.
    bool saveNewElement(bool tell);
    // The new record's fields as shown.
    QStringList addForm() const;
    Ui::Manage_ff* ui;
    QStringList savedForm;   // the fields when the window opened or last saved a record
    bool closeAsked = false; // Esc or a question settled the close already
};
