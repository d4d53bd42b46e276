#pragma once

// The site table holds its values in items: one delegate makes the number box or line edit of a cell only
// while that cell is edited, so a table of thousands of sites costs items, not widgets. SiteRows is the
// one way the window reads and writes a row.

#include <QColor>
#include <QString>
#include <QStyledItemDelegate>

#include <Eigen/Core>
#include <QFont>
#include <QPointer>
#include <functional>
#include <vector>

class QLineEdit;

class QTableWidget;
class QTableWidgetItem;

namespace sitetable {

enum Column { Label = 0, X, Y, Z, B, Occupancy, Plot, Colour, AtomSize, SpinSize, SiteLabel, ColumnCount };

// The site count a person sets in the form, and the sites a file may bring: a loaded phase of more than
// kTypedSites shows all its sites (the count box then reaches its count).
constexpr int kTypedSites = 9999;
constexpr int kLoadedSites = 100000;

// Range and decimals of a number column (decimals 0: whole numbers).
struct NumberColumn
{
    double lo = 0, hi = 0;
    int decimals = 0;
};
// False for the columns that hold no number.
bool isNumberColumn(int column);
NumberColumn numberColumn(int column);
// What a number cell shows: the value rounded to the column's decimals.
QString shownText(int column, double value);
// The value a box of the column keeps of `value`: bounded, rounded to its decimals.
double boxValue(int column, double value);

// What a cell of a table under the delegate holds and how it is edited: an editable label, a shown text, a
// number with its range and decimals (0: whole numbers), a check or a colour square.
struct Cell
{
    enum Kind { None, Label, Text, Number, Check, Colour } kind = None;
    double lo = 0, hi = 0;
    int decimals = 0;
    int widest = 0; // the widest a text cell asks to be, in pixels (0: as wide as its text)
};
// The site table's cell of `column`.
Cell siteCell(int column);
// What a number cell shows: `value` rounded to the cell's decimals.
QString shownText(const Cell& cell, double value);

// The delegate of the site and spin tables. `describe` gives each cell's kind (unset: the site table's
// columns). `labelTyped` hears each keystroke in a label editor (the row's mark and
// its spin row follow it) and `labelClosed` the editor's end; `edited` hears a cell a person committed
// (changed); `border` is the colour cells' frame. An editor's finished edit (Return, a shortcut that
// commits it) reaches the cell even while the editor stays open.
class Delegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit Delegate(QObject* parent = nullptr);

    std::function<Cell(const QModelIndex& index)> describe;
    std::function<void(int row, const QString& text)> labelTyped;
    std::function<void(int row)> labelClosed;
    std::function<void(int row, int column)> edited;
    std::function<QColor()> border;
    // Background and text of a cell that is not enabled (unset: the style's).
    std::function<void(QColor* background, QColor* text)> disabledColours;
    // The label editor open on `row`, or null. A change of the cell's data while it is open would write the
    // cell back into it: the mark of a label being typed is the editor's own.
    QLineEdit* labelEditor(int row) const;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // What a cell shows (its text is the number rounded to the column's decimals).
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    Cell cellOf(const QModelIndex& index) const;
    mutable QPointer<QLineEdit> openLabel;
    // A number cell's size depends on its range, decimals, font and style, not on its value: measured once
    // per such kind (text layout of every row was most of a table's fill).
    struct NumberSize
    {
        double lo, hi;
        int decimals;
        const QStyle* style;
        QFont font;
        QSize size;
    };
    mutable std::vector<NumberSize> numberSizes;
    mutable int openLabelRow = -1;
    // Editors closed while a commit runs: deleting one then would pull it from under that commit.
    mutable int committing = 0;
    mutable std::vector<QPointer<QWidget>> closedWhileCommitting;
};

} // namespace sitetable

// The rows of the site table. Numbers are kept as given (what a cell shows is rounded); a person's edit
// stores the number typed.
class SiteRows
{
public:
    QTableWidget* table = nullptr;

    int count() const;
    // Sets the row count: new rows take the defaults (`colour` for row r from `palette`), rows past n go.
    void resize(int n, const std::function<QColor(int row)>& palette);

    QString label(int row) const;
    void setLabel(int row, const QString& text);
    double value(int row, int column) const;
    void setValue(int row, int column, double value);
    Eigen::Vector3d position(int row) const;
    void setPosition(int row, const Eigen::Vector3d& position);
    bool plotted(int row) const;
    void setPlotted(int row, bool on);
    QColor colour(int row) const;
    void setColour(int row, const QColor& colour);
    // The file's site label shown beside the element key.
    QString siteLabel(int row) const;
    void setSiteLabel(int row, const QString& text);
    // The label's green or red mark (the colour of its text).
    void setMark(int row, bool recognised, bool dark);
    bool marked(int row, bool recognised, bool dark) const;
    // Every label takes its mark in the other mode.
    void remark(bool dark);
    // The row defaults: empty label, origin, B 0, occupancy 1, plotted, sizes 10 and 1.
    void clear(int row, const QColor& colour);
    void copy(int from, int to);

private:
    QTableWidgetItem* item(int row, int column) const;
};

namespace spintable {

// Column 0 holds the row's label, columns 1 .. 7 the row's seven values (value c in column c + 1).
constexpr int LabelColumn = 0, Values = 7;
constexpr int Decimals = 3;
struct Range
{
    double lo = 0, hi = 0;
};
// The range of value c (0 .. 6) in a new row: Cartesian components and coefficients -99.99 .. 99.99;
// spherical ones a modulus 0 .. 99.99 and angles -180 .. 180 degrees; the phase -10 .. 10.
Range newRowRange(int c, bool spherical);
// A cell of the spin table (its range read from the cell).
sitetable::Cell cell(const QModelIndex& index);

} // namespace spintable

// The rows of the spin table: a label and seven values per row, each value with its own range. Values are
// kept as given, bounded by their range (what a cell shows is rounded to three decimals).
class SpinRows
{
public:
    QTableWidget* table = nullptr;

    int count() const;
    // Sets the row count: new rows take zeros and the ranges of the representation, rows past n go.
    void resize(int n, bool spherical);

    QString label(int row) const;
    void setLabel(int row, const QString& text);
    // Value c (0 .. 6) of a row.
    double value(int row, int c) const;
    void setValue(int row, int c, double value);
    std::vector<double> values(int row) const;
    void setValues(int row, const std::vector<double>& values);
    // Shows a stored value: the cell's range first widens to hold it, so a later apply reads it back whole.
    void showValues(int row, const std::vector<double>& values);
    // The range first bounds the kept value, as a box's range bounds its value.
    void setRange(int row, int c, double lo, double hi);
    spintable::Range range(int row, int c) const;
    // A cell that is not enabled is shown greyed and takes no edit.
    bool enabled(int row, int c) const;
    void setEnabled(int row, int c, bool on);
    QString toolTip(int row, int c) const;
    void setToolTip(int row, int c, const QString& text);
    // A cell marked as holding a value that is wrong for it: its text in the Bad mark's colour of the mode,
    // enabled or not. remark gives every marked cell the colour of another mode.
    bool marked(int row, int c) const;
    void setMarked(int row, int c, bool on, bool dark);
    void remark(bool dark);

private:
    QTableWidgetItem* item(int row, int c) const;
};
