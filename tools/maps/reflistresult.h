#pragma once

#include "tools/maps/reflist_calc.h"
#include "tools/maps/reflist_export.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QCloseEvent;
class SnapshotNotice;

namespace Ui {
class Reflistresult;
}

// The reflections of one list as a sortable table (a click on a column header sorts) and their exports
// "full output" (*.hkl) and "Q8 qlanex" (*.xbu), written from the table as it stands. Closing it shows the
// generator again. The list is of the model as it was when made: once the model changes, its notice says
// so and offers Reload, which the generator answers by listing again with the same limits.
class Reflistresult : public QDialog
{
    Q_OBJECT

public:
    // The polarisation and angle columns as the generator's flags say; the angle columns follow `geometry`.
    Reflistresult(QWidget* parent, bool showPolarisation, bool showAngles, QStringList header,
                  const QString& geometry);
    ~Reflistresult() override;

    // New columns for these flags and header; every row goes.
    void setColumns(bool showPolarisation, bool showAngles, QStringList header, const QString& geometry);

    // Appends the rows in one pass; `arms` is the number of propagation vectors of the listed phase.
    void addPeaks(const std::vector<reflist::Row>& rows, int arms);
    // Columns fitted to their contents, the window at wholeListSize within the screen.
    void format();
    // The size that shows every column and up to shownRows rows (at least 10 rows' room) beside the buttons.
    static constexpr int shownRows = 24;
    QSize wholeListSize() const;
    void sortColumn(int column, Qt::SortOrder order);
    // Writes the table in a format; false (an existing file kept, the reason in *why) on failure.
    bool exportTo(const QString& fileName, reflist::Format format, QString* why) const;

    // Test hooks, the real dialogs when empty: the format question ("full output", "Q8 qlanex"; empty:
    // cancelled) and the file question (caption, filter; empty: cancelled).
    std::function<QString()> askFormat;
    std::function<QString(const QString& caption, const QString& filter)> askFileName;

    Ui::Reflistresult* ui;
    SnapshotNotice* notice;
    // What the list was made of: the limits of the form and the listed phase.
    reflist::Limits limits;
    unsigned long long phaseId = 0;
    // The model side it was made with (the phases' pointers are not kept: they may be gone).
    QString radiation;
    double p0 = 1, cellEfficiency = 1;
    bool ignoreOtherPhases = true;
    QString scatteringGeometry;

public slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();
    void on_customHHeaderContextMenuRequested(const QPoint& pos);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool showPolarisation = false, showAngles = false;
    QString geometry;
    QStringList header;
};
