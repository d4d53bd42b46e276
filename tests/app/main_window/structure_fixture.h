#pragma once

// A main window with real phases typed into its panels, as a person would: the space group (and the
// operations its entry gives the phase), the cell, the site rows and the propagation vector.
#include "tests/app/main_window/main_window_under_test.h"
#include "message_boxes.h"

#include <Eigen/Dense>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QAction;

class QDoubleSpinBox;
class QSpinBox;

struct TypedSite
{
    QString label;
    Eigen::Vector3d position;
    double B = 0, occupancy = 1;
};

class StructureWindow
{
public:
    StructureWindow();
    MainWindowUnderTest& window() { return *main; }
    // The "Phase:" label's menu entry with this text (the menu is built on the click); null when none.
    QAction* phaseMenuEntry(const QString& text);
    MagMode& phase(); // the shown one

    QDoubleSpinBox* number(const char* name) const;
    QSpinBox* count(const char* name) const;
    // The symbol typed into the space-group entry, which gives the phase its operations.
    void typeGroup(const QString& symbol);
    void typeCell(double a, double b, double c, double alpha, double beta, double gamma);
    void typeSites(const std::vector<TypedSite>& sites);
    void typeK(double kx, double ky, double kz);
    // Runs the apply step and returns the texts of the boxes it showed.
    QStringList apply();
    // File > Save as and File > Open with `file` as the name asked for; the texts of the boxes each showed.
    QStringList saveAs(const QString& file);
    QStringList open(const QString& file);
    // The phases of a bcc iron crystal (Im-3m) and of a magnetic one (MFE3 on the bcc sites).
    void typeBccIron(const QString& label = QStringLiteral("Fe"));
    // LaMnO3 in Pbnm (a 5.5367, b 5.7473, c 7.6929; La, Mn, O1, O2).
    void typeLaMnO3();
    // One Fe3+ ion carrying 5 Bohr magnetons along c at the origin of a 5 A cubic P-1 cell, at 0.84 A,
    // each applied.
    void typeMomentAtOrigin();

private:
    std::unique_ptr<MainWindowUnderTest> main;
};

QStringList texts(const std::vector<ShownBox>& boxes);

class QMenu;
class QTableWidget;

// Edits cell (row, column) of an item table as a person does: a double-click on the cell (F2 on a table
// not shown) opens its editor, the typed text replaces what it held, Return commits it. False when no
// editor opened.
bool typeIntoCell(QTableWidget* table, int row, int column, const QString& text);
// Opens the context menu of site-table cell (row, column) as a right click does; the new menu, or null.
QMenu* siteCellMenu(MainWindowUnderTest& w, int row, int column);
// A left click on site-table cell (row, column).
void clickSiteCell(MainWindowUnderTest& w, int row, int column);
// Ends a session before a case starts on a new main window: the window leaves Qt's active-window state
// before it is deleted (a deleted window left there was activated again by the next case's event loop).
void leaveSession(std::unique_ptr<StructureWindow>& s);
