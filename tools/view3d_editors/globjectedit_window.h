#pragma once

#include "guide_form.h"

#include "app/color_window.h"

#include <QDialog>
#include <QPointer>
#include <array>
#include <vector>

class AppHost;
class CustomDoubleSpinBox;
class QDoubleSpinBox;
class GuidesToTheEye_window;
class QLabel;
class QLayout;
class QMenu;

namespace Ui {
class GLObjectEdit_window;
}

// "New <type>" / "Edit <type>": one guide to the eye in one form whose rows the type keeps, relabels and
// presets (guide_form.h). OK builds the guide from the form, hands it to the list window that opened the
// editor (by the guide's id, never by a row) and has the list written back into its phase; a "plane" whose
// points define no plane and a box with an edge 0 are refused with the reason and the editor stays open.
// The chosen colours are kept here; the buttons only show them. A right click on a row caption or on the
// points table's row header copies atoms or a spin picked in the main structure view into that row.
class GLObjectEdit_window : public QDialog, public ColorTarget
{
    Q_OBJECT
public:
    // `parent` is the list window; `id` names the edited guide there (ignored for a new one).
    GLObjectEdit_window(QWidget* parent, bool isNew, QString type, int id);
    ~GLObjectEdit_window() override;

    guideform::Form readForm() const;
    void fillForm(const guideform::Form& form);

    void colorChosen(QToolButton* button, const QColor& colour, const QString& caller, const QString& title) override;

public slots:
    void accept() override;
    void on_color1_clicked();
    void on_color2_clicked();
    void on_points_valueChanged(int n);
    void customContextMenuRequested(const QPoint& pos);
    void table_customContextMenuRequested(const QPoint& pos);

private:
    void keepRows(const guideform::TypeRows& rows);
    void paintColours();
    // The menu a right click on a row caption (position, direction, second direction) or on row `row` of
    // the points table's header pops up, its entries copying from the main view's selection into that row;
    // null where nothing is offered (the indices of an "hkl plane", a header position below the rows).
    QMenu* captionMenu(QLabel* caption);
    QMenu* pointsMenu(int row);
    QMenu* copyMenu(QWidget* parent, const std::vector<guideform::Copy>& entries,
                    std::array<QDoubleSpinBox*, 3> target);

    QString type;
    int id = 0;
    bool isNew = true;
    int pointCount = 0;
    std::vector<CustomDoubleSpinBox*> pointX, pointY, pointZ;
    RgbaColor colour1, colour2;
    AppHost* host = nullptr;
    GuidesToTheEye_window* list = nullptr;
    QPointer<Color_window> colorWindow;
    Ui::GLObjectEdit_window* ui;
};
