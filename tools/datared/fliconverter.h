#pragma once

// The polarised scan converter: raw scan files of the chosen layout converted into one table row per
// polarisation setting, editable, and written as a polarimetry list (.fli). The reading and the lines are
// in fli_converter_calc.h.
//
// Calling order: the main window's "-> fli file" builds it with the start path of its file dialogs and
// shows it; it tells the main window when it closes and deletes itself.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

namespace Ui {
class FliConverter;
}

class FliConverter : public QDialog
{
    Q_OBJECT

public:
    FliConverter(QWidget* parent, const QString& startPath);
    ~FliConverter() override;

    Ui::FliConverter* ui;

    // Tests answer the file dialogs through these (unset: the real dialogs).
    static std::function<QStringList()> openAnswer;
    static std::function<QString()> saveAnswer;

public slots:
    void on_load_clicked();
    void on_export_2_clicked();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString startPath;
};
