#pragma once

// The atom and spin tables of the fit window hold their values in items: a number cell keeps the value it
// was given in full and shows it rounded to its cell's decimals, its fit flag is the item's check, and one
// delegate makes a number box only while a cell is edited. So a table of thousands of sites costs items,
// not widgets. ParameterRows is the one way the window reads and writes a row.

#include <QString>
#include <QStyledItemDelegate>

#include <functional>
#include <vector>

class QTableWidget;
class QTableWidgetItem;

namespace paramtable {

// The columns of the two tables (0 is the item label).
enum AtomColumn { AtomLabel = 0, AtomX, AtomY, AtomZ, AtomB, AtomOcc, AtomColumnCount };
enum SpinColumn { SpinLabel = 0, Spin1, Spin2, Spin3, Spin4, Spin5, Spin6, SpinPhase, SpinColumnCount };

// The range and decimals of a number cell.
struct Range
{
    double lo = -1, hi = 1;
    int decimals = 3;
};
// What a box of `range` shows of `value`: bounded, rounded to its decimals.
double shownValue(const Range& range, double value);
QString shownText(const Range& range, double value);

// The delegate of both tables. `edited` hears a cell a person changed: its number (committed with
// Return or by leaving the editor; heard from the event loop once the editor is done) or its check
// (`flag`, at once). Writes through ParameterRows are not edits.
class Delegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit Delegate(QObject* parent = nullptr);

    std::function<void(int row, int column, bool flag)> edited;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // What a cell shows (a number cell: its value rounded to its decimals, within its range).
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

} // namespace paramtable

// The rows of an atom or spin table. Values are kept as given (what a cell shows is rounded and bounded
// to its range); a person's edit stores the number typed.
class ParameterRows
{
public:
    QTableWidget* table = nullptr;

    // Takes `t` with `columns` columns (label first) and puts the delegate on it; `edited` hears a
    // person's edits.
    void attach(QTableWidget* t, int columns, std::function<void(int row, int column, bool flag)> edited);

    int count() const;
    // Sets the row count; new rows take an empty label and, in every number column, 0 with the column's
    // range, unchecked and enabled.
    void resize(int n, const std::vector<paramtable::Range>& columnRanges);

    QString label(int row) const;
    void setLabel(int row, const QString& text);
    double value(int row, int column) const;
    void setValue(int row, int column, double value);
    // What the cell shows of its value (as its box would hold it).
    double shown(int row, int column) const;
    bool flag(int row, int column) const;
    void setFlag(int row, int column, bool on);
    bool enabled(int row, int column) const;
    void setEnabled(int row, int column, bool on);
    // Every number cell enabled.
    void setAllEnabled();
    // Disabled and unchecked: a constrained parameter.
    void lock(int row, int column);
    paramtable::Range range(int row, int column) const;
    void setRange(int row, int column, const paramtable::Range& range);
    QString toolTip(int row, int column) const;
    void setToolTip(int row, int column, const QString& tip);

private:
    QTableWidgetItem* item(int row, int column) const;
};
