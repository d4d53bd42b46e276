#pragma once

// The fit-results viewer: reflection by reflection what the run compared (polarimetry or flipping
// ratios, intensities, powder reflections), one tab per kind, a data-set (pattern and phase) selector
// above each table, and quick XY plots of any column from the header menus. The single-crystal tables
// come from the run's own history entry; the powder tab reads the fitted patterns as they are now.
//
// Calling order: construct on the run's results (at least one history entry), show, setData(),
// format(); the selectors refill the tables. setStylesheet recolours the satellite rows on a theme
// change. Closing hides the viewer and emits closed().

#include "viewer_results.h"

#include "widgets/app_settings.h"

#include <QDialog>
#include <memory>

class QTableWidget;

namespace resulttables {
struct Table;
}

namespace Ui {
class ViewResults;
}

class ViewResults : public QDialog
{
    Q_OBJECT

public:
    // `phases` and `currentPhase` decide the two flags (lambda/2 columns, centrosymmetric groups).
    ViewResults(QWidget* parent, std::shared_ptr<const ViewerResults> results, const std::vector<MagMode*>& phases,
                int currentPhase, const App_settings& preferences);
    ~ViewResults() override;

    void setStylesheet(const QString& themeColor, bool dark);
    void setData();
    void format();
    // Places a new item with `text` at (row, column) of table 0 (table), 1 (tableINT) or 2 (tablePOW).
    void enter_cell(int table, const QString& text, int row, int column);

    QString fitMode;
    bool hasLambdaHalf = false;
    bool centrosymmetric = false;
    Ui::ViewResults* ui;

signals:
    void closed();

public slots:
    void on_intData_currentIndexChanged(int index);
    void on_powderData_currentIndexChanged(int index);
    void on_powderPhase_currentIndexChanged(int index);
    void on_fliData_currentIndexChanged(int index);
    void on_POWcustomHHeaderContextMenuRequested(const QPoint& pos);
    void on_INTcustomHHeaderContextMenuRequested(const QPoint& pos);
    void on_SNPcustomHHeaderContextMenuRequested(const QPoint& pos);
    void plotQuickXY();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    const ParameterState& latest() const { return results->history.back(); }
    const PowderPattern* shownPattern() const;
    int shownPowderPhase() const;
    void fillPowderPhases();
    void fill(int id, const resulttables::Table& rows);
    QTableWidget* tableOf(int id) const;
    void popUp(int id, const QPoint& pos, const QStringList& actions);

    std::shared_ptr<const ViewerResults> results;
    App_settings prefs;
};
