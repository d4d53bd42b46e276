#pragma once

// The table of one loaded data set of the fit window: polarimetry ("fli"), flipping ratios ("FRs"),
// intensities ("int") or a powder pattern ("pattern"), one row per record. The row menu of the
// single-crystal kinds deletes a record, or every record of the same reflection, from the fit window's
// set as well. Built anew on every request as a child of the fit window; it owns no data.

#include <QDialog>
#include <QPointer>
#include <string>

class Fit_window;

namespace Ui {
class ViewData;
}

class ViewData : public QDialog
{
    Q_OBJECT

public:
    // `parent` is the fit window; a set of `kind` exists at `index`.
    ViewData(QWidget* parent, std::string kind, int index);
    ~ViewData() override;

    int index;
    std::string kind;
    Ui::ViewData* ui;

protected:
    void closeEvent(QCloseEvent* event) override;

public slots:
    void on_customVHeaderContextMenuRequested(QPoint pos);
    void delete_data(bool);
    void delete_alldata(bool);

private:
    void fill();
    // Removes the rows (descending) from the table and the records from the fit window's set.
    void removeRows(const std::vector<int>& rows);
    QPointer<Fit_window> fit;
    int menuRow = -1;
};
