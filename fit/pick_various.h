#pragma once

// The "Set various" picker of a constraint row: the names of every phase's parameters (tool tip "phase
// n"), moved between the available and the selected list. It is modal, so the row and phase it was
// opened for cannot change under it; OK leaves the selection in selected() (entries "name_ph<n>"), an
// empty selection meaning the row is to be deleted.
//
// Calling order: construct with the row's stored entries, exec(); on Accepted read selected().

#include <QDialog>
#include <QStringList>
#include <vector>

class MagMode;

namespace Ui {
class Pick_various;
}

class Pick_various : public QDialog
{
    Q_OBJECT

public:
    Pick_various(QWidget* parent, int row, int phase, bool refineNuclear, bool useFormFactors,
                 const std::vector<MagMode*>& phases, const QStringList& stored);
    ~Pick_various() override;

    QStringList selected() const;

    int row;
    int phase;
    bool useFormFactors;
    bool refineNuclear;
    Ui::Pick_various* ui;

public slots:
    void on_add_clicked();
    void on_remove_clicked();
};
