/*
 * Each cell carries its number, check, range and decimals as item data, and the delegate turns
 * that data into painted text, an editor or a width. ParameterRows writes the items and the
 * delegate reads them back through the model index, so the three custom roles are the agreement
 * between the two. A typed number goes from the editor through setModelData into the item and
 * then, queued, to the edited callback; a toggled check reaches that callback at once. attach has
 * to come first: without a table, reads give default values and writes do nothing.
 */
#include "parameter_table.h"

#include "widgets/customwidgets.h"
#include "widgets/table_room.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableWidget>
#include <algorithm>

namespace paramtable {

namespace {

constexpr int loRole = Qt::UserRole + 1;
constexpr int hiRole = Qt::UserRole + 2;
// Doubles as the mark of a number cell: resize sets it from column 1 on and leaves it off the
// labels in column 0.
constexpr int decimalsRole = Qt::UserRole + 3;

bool isNumberCell(const QModelIndex& index)
{
    return index.isValid() && index.data(decimalsRole).isValid();
}

Range rangeOf(const QModelIndex& index)
{
    return {index.data(loRole).toDouble(), index.data(hiRole).toDouble(), index.data(decimalsRole).toInt()};
}

} // namespace

// Rounds by way of text, so the result is exactly the number that the shown digits parse to, and
// bounds it afterwards. With a range of 0 to 1 and 3 decimals, 0.12345 gives 0.123 and 1.2 gives
// 1. lo must not exceed hi, as std::clamp requires.
double shownValue(const Range& range, double value)
{
    return std::clamp(QString::number(value, 'f', range.decimals).toDouble(), range.lo, range.hi);
}

QString shownText(const Range& range, double value)
{
    return QString::number(shownValue(range, value), 'f', range.decimals);
}

Delegate::Delegate(QObject* parent) : QStyledItemDelegate(parent) {}

QWidget* Delegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    if (!isNumberCell(index)) return nullptr;
    const Range r = rangeOf(index);
    auto* box = new CustomDoubleSpinBox(parent);
    box->setRange(r.lo, r.hi);
    box->setDecimals(r.decimals);
    box->setSingleStep(0); // neither the arrow keys nor the wheel change a value
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setAlignment(Qt::AlignCenter);
    box->setFrame(false);
    // commitData makes the view call setModelData. Qt's own event filter may commit the same edit
    // again; setModelData then finds the box equal to the stored number and returns. The cast is
    // needed because createEditor is const and the signal is not.
    connect(box, &QAbstractSpinBox::editingFinished, this,
            [self = const_cast<Delegate*>(this), box] { emit self->commitData(box); });
    return box;
}

void Delegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* box = qobject_cast<QDoubleSpinBox*>(editor)) {
        box->setValue(index.data(Qt::EditRole).toDouble());
        box->selectAll();
    }
}

// Stores the box's number only if it differs from what the cell shows. With 0.123456 kept at 3
// decimals the box opens at 0.123, so leaving it untouched keeps all six digits, while typing
// 0.124 stores 0.124.
void Delegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* box = qobject_cast<QDoubleSpinBox*>(editor);
    if (!box || !isNumberCell(index)) return;
    // Takes in text that was typed but not yet turned into a value, so the comparison below sees
    // the latest input.
    box->interpretText();
    // A box that still shows the kept number leaves it in full.
    if (box->value() == shownValue(rangeOf(index), index.data(Qt::EditRole).toDouble())) return;
    model->setData(index, box->value(), Qt::EditRole);
    // Heard once the editor is done: what hears it may rebuild the table, and the editor with it.
    const int row = index.row(), column = index.column();
    // The delegate is the context object, so the call is dropped if the delegate is destroyed
    // first. Row and column are passed as numbers because a QModelIndex is not meant to be kept
    // until later.
    QMetaObject::invokeMethod(
        const_cast<Delegate*>(this),
        [self = const_cast<Delegate*>(this), row, column] {
            if (self->edited) self->edited(row, column, false);
        },
        Qt::QueuedConnection);
}

bool Delegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                           const QModelIndex& index)
{
    // The base class does the toggling and can also consume events that change nothing, so its
    // return value does not tell whether the check changed. Comparing the state before and after
    // does.
    const QVariant before = index.data(Qt::CheckStateRole);
    const bool taken = QStyledItemDelegate::editorEvent(event, model, option, index);
    if (before.isValid() && index.data(Qt::CheckStateRole) != before && edited)
        edited(index.row(), index.column(), true);
    return taken;
}

void Delegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (isNumberCell(index)) {
        option->text = shownText(rangeOf(index), index.data(Qt::EditRole).toDouble());
        option->displayAlignment = Qt::AlignCenter;
    }
    if (!(index.flags() & Qt::ItemIsEnabled)) {
        // A locked cell fades towards the background whatever the theme's disabled colours are.
        const QColor text = option->palette.color(QPalette::Active, QPalette::Text);
        const QColor base = option->palette.color(QPalette::Active, QPalette::Base);
        // Halfway between text and background in each channel: black on white gives (0 + 255) / 2
        // = 127, a middle grey.
        const QColor faded((text.red() + base.red()) / 2, (text.green() + base.green()) / 2,
                           (text.blue() + base.blue()) / 2);
        // All three groups are set, since the group used for painting depends on whether the
        // window is active and the cell enabled.
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            option->palette.setColor(g, QPalette::Text, faded);
    }
}

QSize Delegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (!isNumberCell(index)) return size;
    // As wide as the cell's widest value beside its check.
    const Range r = rangeOf(index);
    const QFontMetrics metrics(option.font);
    // Both limits are measured because the lower one can be longer through its minus sign: -1 to 1
    // with 3 decimals compares "-1.000" with "1.000".
    const int widest =
        std::max(metrics.horizontalAdvance(shownText(r, r.lo)), metrics.horizontalAdvance(shownText(r, r.hi)));
    const QWidget* widget = option.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    const int check = style->pixelMetric(QStyle::PM_IndicatorWidth, &option, widget);
    size.setWidth(std::max(size.width(), widest + check + 18));
    return size;
}

} // namespace paramtable

using namespace paramtable;

// A null table is accepted and leaves the object inert. Columns are only ever added, so a table
// that already has more keeps them.
void ParameterRows::attach(QTableWidget* t, int columns, std::function<void(int, int, bool)> edited)
{
    table = t;
    if (!t) return;
    t->setColumnCount(std::max(t->columnCount(), columns));
    // Parented to the table, because setItemDelegate does not take ownership.
    auto* delegate = new Delegate(t);
    delegate->edited = std::move(edited);
    t->setItemDelegate(delegate);
    t->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                       QAbstractItemView::AnyKeyPressed);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setWordWrap(false);
    // Every row as high as one line of numbers: no row is measured.
    QStyleOptionViewItem option;
    option.initFrom(t);
    t->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The taller of a text line and a check box decides: a font height of 16 and an indicator of
    // 13 give max(24, 19) = 24 pixels.
    t->verticalHeader()->setDefaultSectionSize(
        std::max(t->fontMetrics().height() + 8,
                 t->style()->pixelMetric(QStyle::PM_IndicatorHeight, &option, t) + 6));
}

// The other accessors rely on this null result for a missing table, a row or column out of range
// and a cell without an item.
QTableWidgetItem* ParameterRows::item(int row, int column) const
{
    return table ? table->item(row, column) : nullptr;
}

int ParameterRows::count() const
{
    return table ? table->rowCount() : 0;
}

// columnRanges[c] belongs to table column c + 1, so the table needs one column more than there are
// ranges. A negative n counts as 0, and shrinking removes rows from the end.
void ParameterRows::resize(int n, const std::vector<Range>& columnRanges)
{
    if (!table) return;
    n = std::max(n, 0);
    const int old = table->rowCount();
    // Items with five values each (the number, its check, range and decimals): asked for before they are
    // made (tableroom).
    if (n > old) tableroom::reserve(std::size_t(n - old) * (columnRanges.size() + 1), 384);
    table->setRowCount(n);
    // Rows that were there before keep their items as they are, even if columnRanges now differs;
    // setRange is the way to change those.
    if (n <= old) return;
    // One item of each column made whole, and copies of it in every new row: five values set per cell
    // of tens of thousands of rows cost more than a copy.
    QTableWidgetItem label;
    label.setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    std::vector<QTableWidgetItem> cells(columnRanges.size());
    for (std::size_t c = 0; c < columnRanges.size(); ++c) {
        QTableWidgetItem& cell = cells[c];
        cell.setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
        cell.setData(Qt::EditRole, 0.0);
        cell.setData(Qt::CheckStateRole, Qt::Unchecked);
        cell.setData(loRole, columnRanges[c].lo);
        cell.setData(hiRole, columnRanges[c].hi);
        cell.setData(decimalsRole, columnRanges[c].decimals);
    }
    for (int r = old; r < n; ++r) {
        // The table takes ownership of what setItem is given, so it gets heap clones and not the
        // local templates.
        table->setItem(r, 0, label.clone());
        for (std::size_t c = 0; c < cells.size(); ++c)
            table->setItem(r, int(c) + 1, cells[c].clone());
    }
}

QString ParameterRows::label(int row) const
{
    const QTableWidgetItem* it = item(row, 0);
    return it ? it->text() : QString();
}

// Writes only on a difference, like the setters below, so refreshing a row with unchanged content
// sends no itemChanged signal.
void ParameterRows::setLabel(int row, const QString& text)
{
    if (QTableWidgetItem* it = item(row, 0); it && it->text() != text) it->setText(text);
}

double ParameterRows::value(int row, int column) const
{
    const QTableWidgetItem* it = item(row, column);
    return it ? it->data(Qt::EditRole).toDouble() : 0.0;
}

void ParameterRows::setValue(int row, int column, double value)
{
    QTableWidgetItem* it = item(row, column);
    // The same number again is no change (not even -0 for 0, which the cell would show alike).
    if (it && it->data(Qt::EditRole).toDouble() != value) it->setData(Qt::EditRole, value);
}

double ParameterRows::shown(int row, int column) const
{
    return shownValue(range(row, column), value(row, column));
}

bool ParameterRows::flag(int row, int column) const
{
    const QTableWidgetItem* it = item(row, column);
    return it && it->checkState() == Qt::Checked;
}

void ParameterRows::setFlag(int row, int column, bool on)
{
    QTableWidgetItem* it = item(row, column);
    if (it && (it->checkState() == Qt::Checked) != on) it->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

bool ParameterRows::enabled(int row, int column) const
{
    const QTableWidgetItem* it = item(row, column);
    return it && (it->flags() & Qt::ItemIsEnabled);
}

// Touches only the enabled bit. The number and the check stay, so a disabled cell can still read
// as flagged.
void ParameterRows::setEnabled(int row, int column, bool on)
{
    QTableWidgetItem* it = item(row, column);
    if (!it || bool(it->flags() & Qt::ItemIsEnabled) == on) return;
    it->setFlags(on ? it->flags() | Qt::ItemIsEnabled : it->flags() & ~Qt::ItemIsEnabled);
}

void ParameterRows::setAllEnabled()
{
    if (!table) return;
    for (int r = 0; r < table->rowCount(); ++r)
        for (int c = 1; c < table->columnCount(); ++c)
            if (QTableWidgetItem* it = table->item(r, c); it && !(it->flags() & Qt::ItemIsEnabled))
                it->setFlags(it->flags() | Qt::ItemIsEnabled);
}

// The check is cleared separately because setEnabled leaves it alone; otherwise flag would still
// report the parameter as fitted. Enabling the cell again does not bring the check back.
void ParameterRows::lock(int row, int column)
{
    setEnabled(row, column, false);
    setFlag(row, column, false);
}

// A missing cell gives the default Range, -1 to 1 with 3 decimals.
Range ParameterRows::range(int row, int column) const
{
    const QTableWidgetItem* it = item(row, column);
    if (!it) return {};
    return {it->data(loRole).toDouble(), it->data(hiRole).toDouble(), it->data(decimalsRole).toInt()};
}

// The kept number is not bounded to the new range, only its display is: a value of 2 in a cell set
// to 0 to 1 shows 1 while value still returns 2.
void ParameterRows::setRange(int row, int column, const Range& r)
{
    QTableWidgetItem* it = item(row, column);
    if (!it) return;
    if (it->data(loRole).toDouble() != r.lo) it->setData(loRole, r.lo);
    if (it->data(hiRole).toDouble() != r.hi) it->setData(hiRole, r.hi);
    if (it->data(decimalsRole).toInt() != r.decimals) it->setData(decimalsRole, r.decimals);
}

QString ParameterRows::toolTip(int row, int column) const
{
    const QTableWidgetItem* it = item(row, column);
    return it ? it->toolTip() : QString();
}

void ParameterRows::setToolTip(int row, int column, const QString& tip)
{
    if (QTableWidgetItem* it = item(row, column); it && it->toolTip() != tip) it->setToolTip(tip);
}
