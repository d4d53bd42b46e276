#pragma once

// The polarised scan converter: raw scan files of the chosen layout converted into one table row per
// polarisation setting, editable, and written as a polarimetry list (.fli). The reading and the lines are
// in fli_converter_calc.h.
//
// Calling order: the main window's "-> fli file" builds it with the start path of its file dialogs and
// shows it; it tells the main window when it closes and deletes itself. A table converted or edited and
// not exported is held work: whatever ends the window, or a new Load, asks first (HeldWork).

#include "widgets/held_work.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

namespace Ui {
class FliConverter;
}

class FliConverter : public QDialog, public HeldWork
{
    Q_OBJECT

public:
    FliConverter(QWidget* parent, const QString& startPath);
    ~FliConverter() override;

    Ui::FliConverter* ui;

    // Tests answer the file dialogs through these (unset: the real dialogs).
    static std::function<QStringList()> openAnswer;
    static std::function<QString()> saveAnswer;

    // Rows converted or edited since the last export.
    bool holdsTable() const { return unsaved; }
    // Asks whether to export the rows first: Yes writes them as Export does (false when no file was
    // chosen or written), No drops them, Cancel keeps them.
    bool settleHeldWork() override;

public slots:
    void on_load_clicked();
    void on_export_2_clicked();

    void reject() override; // Esc

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString startPath;
    bool unsaved = false;
    bool closeAsked = false; // the ending under way asked already
    bool exportTable();
    // The question of settleHeldWork, with `answers` saying what No and Cancel do where it is asked.
    bool settleTable(const QString& answers);
};
