#pragma once

#include "element_lists.h"

#include <QColor>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <vector>

namespace Ui {
class Formfactor_list;
}

// The browser of the element tables: scattering data and form-factor coefficients of one built-in or
// user-defined key, with its magnetic and normalised X-ray curves; Keep overlays the next selection in the
// next colour. Opened once by the main window, which forwards theme changes; its user-defined keys follow
// the model's.
class Formfactor_list : public QDialog
{
    Q_OBJECT
public:
    explicit Formfactor_list(QWidget* parent);
    ~Formfactor_list() override;

    void setStylesheet(const QString& theme, bool dark);
    // Refills the chooser in the given order (user-defined keys last); the first key is shown.
    void sortBy(elementlists::Order order);
    // The exports after their file dialogs; false and why when the file could not be written.
    bool exportAscii(const QString& fileName, QString* why);
    bool exportPdf(const QString& fileName, QString* why);

    int colorIndex = 0;
    bool keepNext = false;
    QString sortMode = QStringLiteral("elementName");
    std::vector<std::vector<double>> magneticCurves, xrayCurves;
    QStringList curveNames;

public slots:
    void on_comboBox_currentIndexChanged(const QString& key);
    void on_tabWidget_currentChanged(int index);
    void on_keep_clicked();
    void on_clear_clicked();
    void on_exportButton_clicked();
    void on_customContextMenuRequested(const QPoint& pos);
    void sortElements(bool);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showRecord(const Element& e);
    void addPair(const QString& key, const Element& e);
    Ui::Formfactor_list* ui;
    std::vector<int> pairGraphs; // graphs of each pair (1 or 2)
};
