#pragma once

#include "bondrules.h"

#include "app/color_window.h"

#include <QDialog>
#include <QPointer>
#include <vector>

class AppHost;
class CustomComboBox;
class CustomDoubleSpinBox;
class MagMode;
class QCheckBox;
class QDial;
struct ModelChange;

namespace Ui {
class Bonds_window;
}

// "Bonds and polyhedra": the bond and polyhedron rules of the phase that was current when the dialog
// opened, one row per rule in the two tables. The rows are a working copy that follows each change of
// that phase until the person edits it; Apply and OK write all of them into that same phase through the
// host's model operation (refused, naming the row, while a row names no atom). The colour rules are bondrules.h; the colours live in `colours`, the buttons only show them.
class Bonds_window : public QDialog, public ColorTarget
{
    Q_OBJECT
public:
    explicit Bonds_window(QWidget* parent);
    ~Bonds_window() override;

    // The rows as they stand, and the rule table Apply would write (false with the reason).
    std::vector<bondrules::BondRow> readRows() const;
    bool readRules(Eigen::MatrixXd& rules, QString* why) const;
    const bondrules::AtomChoices& choices() const { return atoms; }

    struct RowWidgets
    {
        CustomComboBox *atom1, *atom2, *style, *polyAtom1, *polyAtom2, *polyStyle;
        QToolButton *colour1, *colour2, *face, *edge;
        CustomDoubleSpinBox *dmin, *dmax, *radius, *edgeRadius, *minimalDistance;
        QDial *alpha, *faceAlpha, *edgeAlpha;
        QCheckBox *show, *add;
    };
    const std::vector<RowWidgets>& rowWidgets() const { return rows; }

    void colorChosen(QToolButton* button, const QColor& colour, const QString& caller, const QString& title) override;

public slots:
    void on_bondNum_valueChanged(int n);
    void on_apply_clicked();
    void on_buttonBox_accepted();
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool apply();
    // The rows and atom choices read from `phase`; they become the rows the person has not changed.
    void loadRows(const MagMode& phase);
    void followModel(const ModelChange& change);
    void makeRow(int r, const bondrules::BondRow& values);
    void connectRow(int r);
    void atomChosen(int r, bool first, int index);
    void paintRow(int r);
    RgbaColor atomColour(int index) const;

    AppHost* host = nullptr;
    unsigned long long phaseId = 0; // of the phase the rules were read from
    bool bound = false;
    bondrules::AtomChoices atoms;
    RgbaColor faceEdgeDefault;
    std::vector<RowWidgets> rows;
    std::vector<bondrules::BondRow> loadedRows; // as read from the phase last
    std::vector<bondrules::RowColours> colours;
    QPointer<Color_window> colorWindow;
    Ui::Bonds_window* ui;
};
