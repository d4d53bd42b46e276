#pragma once

// The site table holds its values in items: one delegate makes the number box or line edit of a cell only
// while that cell is edited, so a table of thousands of sites costs items, not widgets. SiteRows is the
// one way the window reads and writes a row.

#include <QColor>
#include <QString>
#include <QStyledItemDelegate>

#include <Eigen/Core>
#include <QPointer>
#include <functional>

class QLineEdit;

class QTableWidget;
class QTableWidgetItem;

namespace sitetable {

enum Column { Label = 0, X, Y, Z, B, Occupancy, Plot, Colour, AtomSize, SpinSize, SiteLabel, ColumnCount };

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

// The delegate of the site table. `labelTyped` hears each keystroke in a label editor (the row's mark and
// its spin row follow it) and `labelClosed` the editor's end; `edited` hears a cell a person committed
// (changed); `border` is the colour cells' frame. An editor's finished edit (Return, a shortcut that
// commits it) reaches the cell even while the editor stays open.
class Delegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit Delegate(QObject* parent = nullptr);

    std::function<void(int row, const QString& text)> labelTyped;
    std::function<void(int row)> labelClosed;
    std::function<void(int row, int column)> edited;
    std::function<QColor()> border;
    // The label editor open on `row`, or null. A change of the cell's data while it is open would write the
    // cell back into it: the mark of a label being typed is the editor's own.
    QLineEdit* labelEditor(int row) const;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // What a cell shows (its text is the number rounded to the column's decimals).
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    mutable QPointer<QLineEdit> openLabel;
    mutable int openLabelRow = -1;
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
