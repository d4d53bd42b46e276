/*
 * Shows and edits two tables, of sites and of spins, whose items hold the numbers in full while
 * the cells show them rounded. SiteRows and SpinRows read and write the items by row and keep
 * numbers within their limits. Delegate asks a Cell for each index what to draw and which editor
 * to open. A finished edit goes from the editor's signal through commitData to setModelData, which
 * writes the item and then calls `edited`.
 */
#include "site_table.h"

#include "app/document/cell_rewrite.h"
#include "model/setting_ranges.h"

#include "widgets/customwidgets.h"
#include "widgets/table_room.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QBrush>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSpinBox>
#include <QStyle>
#include <QTableWidget>
#include <algorithm>
#include <cmath>

static_assert(cellrewrite::kMaxSiteRows == sitetable::kLoadedSites,
              "a rewritten cell fills what the window holds");

namespace sitetable {

namespace {

// The colour has a role of its own, which Qt's standard drawing does not look at; paint reads it
// and draws the square.
constexpr int colourRole = Qt::UserRole + 1;
constexpr int markRole = Qt::UserRole + 2; // 1 recognised, 0 not, absent: no mark yet

template <class Box> void plainNumberBox(Box* box)
{
    box->setSingleStep(0); // neither the arrow keys nor the wheel change a value
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    box->setFrame(false);
}

int columnOf(const QModelIndex& index)
{
    return index.isValid() ? index.column() : -1;
}

// The readers refuse a value beyond these same ranges.
Cell number(const settingranges::Range& range, int decimals)
{
    return {Cell::Number, range.lo, range.hi, decimals};
}

} // namespace

// Editors, rounding, column widths and the limits of SiteRows::setValue all take a site column's
// kind, range and decimals from here, so a change in this switch reaches them together. Zero
// decimals, as for AtomSize, also selects the whole-number box in createEditor and whole-number
// storage in setValue.
Cell siteCell(int column)
{
    switch (column) {
    case Label:
        return {Cell::Label};
    case SiteLabel:
        return {Cell::Text};
    case X:
    case Y:
    case Z:
        return number(settingranges::siteCoordinate, 5);
    case B:
        return number(settingranges::siteB, 3);
    case Occupancy:
        return number(settingranges::siteOccupancy, 3);
    case AtomSize:
        return number(settingranges::atomSize, 0);
    case SpinSize:
        return number(settingranges::spinSize, 1);
    case Plot:
        return {Cell::Check};
    case Colour:
        return {Cell::Colour};
    default:
        return {};
    }
}

bool isNumberColumn(int column)
{
    return siteCell(column).kind == Cell::Number;
}

NumberColumn numberColumn(int column)
{
    const Cell c = siteCell(column);
    return {c.lo, c.hi, c.decimals};
}

QString shownText(const Cell& cell, double value)
{
    return QString::number(value, 'f', cell.decimals);
}

QString shownText(int column, double value)
{
    return shownText(siteCell(column), value);
}

namespace {

// Gives the number a box with this cell's limits and decimals would hold after being given
// `value`. With 3 decimals and a range that contains it, 0.12345 becomes "0.123" and then 0.123.
// Going through text gives the same double as the box's own rounding, which lets setModelData
// compare with ==.
double boxValue(const Cell& cell, double value)
{
    const double bounded = std::clamp(value, cell.lo, cell.hi);
    return QString::number(bounded, 'f', cell.decimals).toDouble();
}

} // namespace

double boxValue(int column, double value)
{
    return boxValue(siteCell(column), value);
}

Delegate::Delegate(QObject* parent) : QStyledItemDelegate(parent) {}

// A `describe` function replaces the site columns altogether; without one the column number alone
// decides.
Cell Delegate::cellOf(const QModelIndex& index) const
{
    if (!index.isValid()) return {};
    return describe ? describe(index) : siteCell(index.column());
}

// Each editor sends commitData on editingFinished, so an edit is stored even when that signal is
// raised by shortcutcommit::commitEditor and the editor stays open. Qt may commit the same editor
// again as it closes; setModelData then finds the value unchanged and returns. The const_cast is
// needed because this method is const and a signal is not.
QWidget* Delegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const Cell c = cellOf(index);
    if (c.kind == Cell::Label) {
        auto* edit = new CustomLineEdit(parent);
        edit->setFrame(false);
        const int row = index.row();
        // textChanged also fires for text set by the program, so labelTyped hears the label that
        // setEditorData fills in as well as what is typed.
        connect(edit, &QLineEdit::textChanged, this, [this, row](const QString& text) {
            if (labelTyped) labelTyped(row, text);
        });
        connect(edit, &QLineEdit::editingFinished, this,
                [self = const_cast<Delegate*>(this), edit] { emit self->commitData(edit); });
        // Remembered so that labelEditor can hand out the open edit; destroyEditor forgets it
        // again.
        openLabel = edit;
        openLabelRow = row;
        return edit;
    }
    // Text, check and colour cells get no editor: checks are toggled in editorEvent.
    if (c.kind != Cell::Number) return nullptr;
    if (c.decimals == 0) {
        auto* box = new CustomSpinBox(parent);
        plainNumberBox(box);
        box->setRange(int(c.lo), int(c.hi));
        connect(box, &QAbstractSpinBox::editingFinished, this,
                [self = const_cast<Delegate*>(this), box] { emit self->commitData(box); });
        return box;
    }
    auto* box = new CustomDoubleSpinBox(parent);
    plainNumberBox(box);
    box->setRange(c.lo, c.hi);
    box->setDecimals(c.decimals);
    connect(box, &QAbstractSpinBox::editingFinished, this,
            [self = const_cast<Delegate*>(this), box] { emit self->commitData(box); });
    return box;
}

// A decimal box rounds what it is given here, while the item keeps its full number. Everything is
// selected so that the first key typed replaces the old content.
void Delegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const QVariant value = index.data(Qt::EditRole);
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        edit->setText(value.toString());
        edit->selectAll();
    } else if (auto* whole = qobject_cast<QSpinBox*>(editor)) {
        whole->setValue(value.toInt());
        whole->selectAll();
    } else if (auto* box = qobject_cast<QDoubleSpinBox*>(editor)) {
        box->setValue(value.toDouble());
        box->selectAll();
    }
}

void Delegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    // A commit may show a message (its event loop closes the editor) or refill the table; Qt's commit
    // and the editor's own key handling still use the editor once this returns.
    ++committing;
    // The destructor runs on every return path. Commits can nest, so the outermost one alone,
    // where the count falls to 0, releases the held editors. QPointer skips an editor that has
    // died with its parent meanwhile, and deleteLater waits for the event loop because callers up
    // the stack may still be inside the editor.
    struct Done
    {
        const Delegate& d;
        ~Done()
        {
            if (--d.committing > 0) return;
            for (const QPointer<QWidget>& closed : d.closedWhileCommitting)
                if (closed) closed->deleteLater();
            d.closedWhileCommitting.clear();
        }
    } done{*this};
    // Row and column are copied before setData, since a refill of the table set off by it could
    // leave the index pointing at nothing when `edited` is called.
    const int column = columnOf(index), row = index.row();
    const Cell c = cellOf(index);
    const QVariant old = index.data(Qt::EditRole);
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
        if (edit->text() == old.toString()) return;
        model->setData(index, edit->text(), Qt::EditRole);
    } else if (auto* whole = qobject_cast<QSpinBox*>(editor)) {
        whole->interpretText();
        if (whole->value() == old.toInt()) return;
        model->setData(index, whole->value(), Qt::EditRole);
    } else if (auto* box = qobject_cast<QDoubleSpinBox*>(editor)) {
        // Takes in text still being typed, so value() agrees with it. Say the item holds 0.12345
        // with 3 decimals: the untouched box reads 0.123, boxValue gives 0.123 too, and the item
        // keeps 0.12345. Typing 0.124 differs and is stored.
        box->interpretText();
        // A box that still shows the kept number leaves it in full.
        if (box->value() == boxValue(c, old.toDouble())) return;
        model->setData(index, box->value(), Qt::EditRole);
    } else {
        return;
    }
    // Reached only after a changed value was passed to the model; an edit that ends where it began
    // calls nothing.
    if (edited) edited(row, column);
}

QLineEdit* Delegate::labelEditor(int row) const
{
    return openLabel && openLabelRow == row ? openLabel.data() : nullptr;
}

// The open label is forgotten first, so that a labelClosed callback asking labelEditor for this
// row gets null. During a commit the widget is kept in a list instead of being handed to Qt for
// deletion.
void Delegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    if (editor == openLabel) {
        openLabel = nullptr;
        openLabelRow = -1;
    }
    if (committing > 0)
        closedWhileCommitting.emplace_back(editor); // deleted once the commit is over
    else
        QStyledItemDelegate::destroyEditor(editor, index);
    if (cellOf(index).kind == Cell::Label && labelClosed) labelClosed(index.row());
}

// The base class fills the option from the item's roles first; the changes below would be
// overwritten if they came before it. paint and sizeHint both pass through here, so a cell is
// measured with the text it shows.
void Delegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const Cell c = cellOf(index);
    if (disabledColours && !(index.flags() & Qt::ItemIsEnabled)) {
        QColor background, text;
        disabledColours(&background, &text);
        option->backgroundBrush = background;
        // A marked cell keeps its mark's colour: a held value that says something is wrong.
        if (!index.data(Qt::ForegroundRole).isValid()) option->palette.setColor(QPalette::Text, text);
    }
    if (c.kind == Cell::Number) {
        // Formatted from the stored number, replacing the base class's text, so that every row
        // shows the same count of decimals.
        option->text = shownText(c, index.data(Qt::EditRole).toDouble());
        option->displayAlignment = Qt::AlignCenter;
    } else if (c.kind == Cell::Check || c.kind == Cell::Colour) {
        // Drawn by paint, centred.
        option->features &= ~QStyleOptionViewItem::HasCheckIndicator;
        option->text.clear();
    } else if (c.kind == Cell::Label || c.kind == Cell::Text) {
        // The question mark set below lives in the style option alone: the item's text stays
        // empty, and so does what its editor and SiteRows::label give.
        option->displayAlignment = Qt::AlignCenter;
        // A file's site of no known element: its empty key shows as a marked question.
        if (c.kind == Cell::Label && !describe && option->text.isEmpty() &&
            !index.sibling(index.row(), SiteLabel).data().toString().isEmpty())
            option->text = QStringLiteral("?");
    }
}

namespace {

// QRect::center rounds down for an even size, hence the + 1. In a cell 40 wide and 24 high at 0,0
// the centre is 19,11; a side of 16 starts at 12,4, leaving 12 pixels free left and right and 4
// above and below.
QRect centredSquare(const QRect& cell, int side)
{
    return QRect(cell.center().x() - side / 2 + 1, cell.center().y() - side / 2 + 1, side, side);
}

} // namespace

// The base class draws the background and selection, with no text or indicator for these two
// kinds; the check or colour square then goes on top.
void Delegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const Cell::Kind kind = cellOf(index).kind;
    if (kind == Cell::Check) {
        QStyleOptionViewItem check(option);
        initStyleOption(&check, index);
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const int side = style->pixelMetric(QStyle::PM_IndicatorWidth, &option, widget);
        check.rect = centredSquare(option.rect, side);
        // The focus belongs to the whole cell and is not drawn a second time around the check.
        check.state = check.state & ~QStyle::State_HasFocus;
        check.state |=
            index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, widget);
    } else if (kind == Cell::Colour) {
        const QColor colour = index.data(colourRole).value<QColor>();
        const QColor frame = border ? border() : QColor(205, 205, 205);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(frame, 1));
        painter->setBrush(colour);
        // The half-pixel inset puts the middle of the 1-pixel pen on pixel centres: the path is 15
        // wide and the stroke fills the 16-pixel square exactly, without blurred edges.
        painter->drawRoundedRect(QRectF(centredSquare(option.rect, 16)).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        painter->restore();
    }
}

// Number cells with the same limits, decimals, style and font share one remembered size, so a long
// table is not measured cell by cell. That works because the width is taken from the limits, not
// from the value in the cell.
QSize Delegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const Cell c = cellOf(index);
    const QStyle* style = option.widget ? option.widget->style() : nullptr;
    if (c.kind == Cell::Number)
        for (const NumberSize& n : numberSizes)
            if (n.lo == c.lo && n.hi == c.hi && n.decimals == c.decimals && n.style == style &&
                n.font == option.font)
                return n.size;
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QFontMetrics metrics(option.font);
    if (c.kind == Cell::Number) {
        // As wide as the cell's widest value; the value shown is never wider.
        const int widest = std::max(metrics.horizontalAdvance(shownText(c, c.lo)),
                                    metrics.horizontalAdvance(shownText(c, c.hi)));
        size.setWidth(std::max(size.width(), widest + 12));
        numberSizes.push_back({c.lo, c.hi, c.decimals, style, option.font, size});
    } else if (c.kind == Cell::Check || c.kind == Cell::Colour) {
        size.setWidth(std::max(size.width(), 24));
    } else if (c.kind == Cell::Text && c.widest > 0) {
        // `widest` caps the column; a cell whose `widest` is 0 skips this branch and keeps the
        // full width of its text.
        size.setWidth(std::min(size.width() + 8, c.widest));
    } else if (c.kind == Cell::Label) {
        // As wide as the label ("Fe3+", "MMN2" were cut at 50 pixels), never narrower than a letter.
        size.setWidth(std::max(size.width() + 8, 10 + 8));
    }
    return size;
}

bool Delegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                           const QModelIndex& index)
{
    if (cellOf(index).kind != Cell::Check || !(index.flags() & Qt::ItemIsUserCheckable))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    // The whole cell is the check's: a click anywhere in it toggles it.
    bool toggle = false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // A left press is claimed without toggling. The toggle waits for the release, so dragging
        // out of the cell before letting go changes nothing, and the two releases of a double
        // click toggle twice.
        return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    case QEvent::MouseButtonRelease:
        toggle = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
                 option.rect.contains(static_cast<QMouseEvent*>(event)->pos());
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        toggle = key == Qt::Key_Space || key == Qt::Key_Select;
        break;
    }
    default:
        return false;
    }
    // False hands other keys and buttons back to the view, which still needs them for moving and
    // selecting.
    if (!toggle) return false;
    const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    // Written straight to the model: this path does not go through setModelData and does not call
    // `edited`.
    return model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

} // namespace sitetable

using namespace sitetable;

// Null without a table, for a row or column outside it and for a cell with no item; the methods
// below turn that into a default value or do nothing.
QTableWidgetItem* SiteRows::item(int row, int column) const
{
    return table ? table->item(row, column) : nullptr;
}

int SiteRows::count() const
{
    return table ? table->rowCount() : 0;
}

namespace {

// An item with its values and the view's share of it measured about 170 bytes with Qt 5.15; asked with room
// to spare before the rows are made (tableroom).
void reserveRows(int rows, int itemsPerRow)
{
    // The difference is negative when a table shrinks, say 3 - 5 = -2, and would become an
    // enormous count as size_t.
    if (rows > 0) tableroom::reserve(std::size_t(rows) * std::size_t(itemsPerRow), 256);
}

QTableWidgetItem* numberItem(double value)
{
    auto* it = new QTableWidgetItem;
    it->setData(Qt::EditRole, value);
    return it;
}

} // namespace

// Rows that remain keep their contents; only added rows are filled, with the same values that
// clear gives. setRowCount comes first because setItem drops an item for a row that does not
// exist. Without a palette function a new row's colour is invalid.
void SiteRows::resize(int n, const std::function<QColor(int)>& palette)
{
    if (!table) return;
    n = std::max(n, 0);
    const int old = table->rowCount();
    reserveRows(n - old, ColumnCount);
    table->setRowCount(n);
    for (int r = old; r < n; ++r) {
        auto* label = new QTableWidgetItem(QString());
        table->setItem(r, Label, label);
        for (int c : {X, Y, Z, B})
            table->setItem(r, c, numberItem(0.0));
        table->setItem(r, Occupancy, numberItem(1.0));
        auto* plot = new QTableWidgetItem;
        // Not editable but checkable, which is the flag editorEvent asks for before it toggles.
        plot->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        plot->setData(Qt::CheckStateRole, Qt::Checked);
        table->setItem(r, Plot, plot);
        auto* colour = new QTableWidgetItem;
        colour->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        colour->setData(colourRole, palette ? palette(r) : QColor());
        table->setItem(r, Colour, colour);
        auto* atomSize = new QTableWidgetItem;
        atomSize->setData(Qt::EditRole, 10);
        table->setItem(r, AtomSize, atomSize);
        table->setItem(r, SpinSize, numberItem(1.0));
        auto* site = new QTableWidgetItem;
        site->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        table->setItem(r, SiteLabel, site);
    }
}

QString SiteRows::label(int row) const
{
    const QTableWidgetItem* it = item(row, Label);
    return it ? it->text() : QString();
}

void SiteRows::setLabel(int row, const QString& text)
{
    if (QTableWidgetItem* it = item(row, Label); it && it->text() != text) it->setText(text);
}

// Gives 0.0 for a missing row or a column that holds no number, so a caller cannot tell that from
// a stored zero.
double SiteRows::value(int row, int column) const
{
    const QTableWidgetItem* it = isNumberColumn(column) ? item(row, column) : nullptr;
    return it ? it->data(Qt::EditRole).toDouble() : 0.0;
}

void SiteRows::setValue(int row, int column, double value)
{
    QTableWidgetItem* it = isNumberColumn(column) ? item(row, column) : nullptr;
    if (!it) return;
    const NumberColumn c = numberColumn(column);
    const double bounded = std::isnan(value) ? c.lo : std::clamp(value, c.lo, c.hi);
    const QVariant v = c.decimals == 0 ? QVariant(int(std::lround(bounded))) : QVariant(bounded);
    if (it->data(Qt::EditRole) != v) it->setData(Qt::EditRole, v);
}

Eigen::Vector3d SiteRows::position(int row) const
{
    return {value(row, X), value(row, Y), value(row, Z)};
}

void SiteRows::setPosition(int row, const Eigen::Vector3d& position)
{
    setValue(row, X, position.x());
    setValue(row, Y, position.y());
    setValue(row, Z, position.z());
}

bool SiteRows::plotted(int row) const
{
    const QTableWidgetItem* it = item(row, Plot);
    return it && it->checkState() == Qt::Checked;
}

void SiteRows::setPlotted(int row, bool on)
{
    if (QTableWidgetItem* it = item(row, Plot)) {
        const Qt::CheckState state = on ? Qt::Checked : Qt::Unchecked;
        if (it->checkState() != state) it->setCheckState(state);
    }
}

QColor SiteRows::colour(int row) const
{
    const QTableWidgetItem* it = item(row, Colour);
    return it ? it->data(colourRole).value<QColor>() : QColor();
}

void SiteRows::setColour(int row, const QColor& colour)
{
    if (QTableWidgetItem* it = item(row, Colour); it && it->data(colourRole).value<QColor>() != colour)
        it->setData(colourRole, colour);
}

QString SiteRows::siteLabel(int row) const
{
    const QTableWidgetItem* it = item(row, SiteLabel);
    return it ? it->text() : QString();
}

void SiteRows::setSiteLabel(int row, const QString& text)
{
    if (QTableWidgetItem* it = item(row, SiteLabel); it && it->text() != text) it->setText(text);
}

// Stores the verdict in markRole and its colour as the foreground. The valid foreground is also
// what makes initStyleOption keep this colour in a disabled cell.
void SiteRows::setMark(int row, bool recognised, bool dark)
{
    QTableWidgetItem* it = item(row, Label);
    if (!it || marked(row, recognised, dark)) return;
    it->setData(markRole, recognised ? 1 : 0);
    it->setForeground(theme::markColour(recognised ? theme::Mark::Good : theme::Mark::Bad, dark));
}

// The colour is compared as well as the verdict, so a mark made for the other theme counts as
// absent and setMark paints it again. A label with no mark yet gives false for either verdict.
bool SiteRows::marked(int row, bool recognised, bool dark) const
{
    const QTableWidgetItem* it = item(row, Label);
    if (!it) return false;
    const QVariant mark = it->data(markRole);
    return mark.isValid() && mark.toBool() == recognised &&
           it->foreground().color() ==
               theme::markColour(recognised ? theme::Mark::Good : theme::Mark::Bad, dark);
}

// Rows without a verdict stay unmarked; the others keep theirs and change colour.
void SiteRows::remark(bool dark)
{
    for (int r = 0; r < count(); ++r)
        if (const QTableWidgetItem* it = item(r, Label); it && it->data(markRole).isValid())
            setMark(r, it->data(markRole).toBool(), dark);
}

// Puts a row back to what resize gives a new one. An invalid `colour` leaves the row's colour as
// it is, and the label's mark is not touched.
void SiteRows::clear(int row, const QColor& colour)
{
    setLabel(row, QString());
    setSiteLabel(row, QString());
    setPosition(row, Eigen::Vector3d::Zero());
    setValue(row, B, 0);
    setValue(row, Occupancy, 1);
    setPlotted(row, true);
    if (colour.isValid()) setColour(row, colour);
    setValue(row, AtomSize, 10);
    setValue(row, SpinSize, 1);
}

// The site label and the mark stay behind; they are not part of what is copied.
void SiteRows::copy(int from, int to)
{
    setLabel(to, label(from));
    for (int c : {X, Y, Z, B, Occupancy, AtomSize, SpinSize})
        setValue(to, c, value(from, c));
    setPlotted(to, plotted(from));
    setColour(to, colour(from));
}

namespace spintable {

namespace {

// These follow markRole, which SpinRows sets on the same items, so the numbers must stay distinct.
constexpr int loRole = Qt::UserRole + 3, hiRole = Qt::UserRole + 4;

} // namespace

Range newRowRange(int c, bool spherical)
{
    using namespace settingranges;
    // Tested first because 6 % 3 is 0 and the last line would otherwise take it for a component.
    // In spherical form, c of 0 and 3 run from 0 to the component limit, while 1, 2, 4 and 5 take
    // the angle range.
    if (c == 6) return {momentPhase.lo, momentPhase.hi};
    if (!spherical) return {momentComponent.lo, momentComponent.hi};
    return c % 3 == 0 ? Range{0, momentComponent.hi} : Range{momentAngle.lo, momentAngle.hi};
}

// The limits come from the item's own roles, so two cells of one column may differ, and an editor
// opens with the range last set by setRange.
sitetable::Cell cell(const QModelIndex& index)
{
    if (!index.isValid()) return {};
    // As wide as its labels: a cap cut "MMN2" to "MM...".
    if (index.column() == LabelColumn) return {sitetable::Cell::Text, 0, 0, 0, 0};
    return {sitetable::Cell::Number, index.data(loRole).toDouble(), index.data(hiRole).toDouble(), Decimals};
}

} // namespace spintable

using namespace spintable;

// `c` counts values, one less than the table's column: value 0 is in column 1, and -1 reaches the
// label. Methods about numbers refuse a negative `c` themselves, so that they never treat the
// label as one.
QTableWidgetItem* SpinRows::item(int row, int c) const
{
    return table && c >= -1 && c < Values ? table->item(row, c + 1) : nullptr;
}

int SpinRows::count() const
{
    return table ? table->rowCount() : 0;
}

// `spherical` decides the ranges of added rows alone; rows already there keep theirs. A new value
// is 0, or the nearest limit if the range leaves 0 out.
void SpinRows::resize(int n, bool spherical)
{
    if (!table) return;
    n = std::max(n, 0);
    const int old = table->rowCount();
    reserveRows(n - old, Values + 1);
    table->setRowCount(n);
    for (int r = old; r < n; ++r) {
        auto* label = new QTableWidgetItem;
        label->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        table->setItem(r, LabelColumn, label);
        for (int c = 0; c < Values; ++c) {
            const Range range = newRowRange(c, spherical);
            auto* it = new QTableWidgetItem;
            it->setData(loRole, range.lo);
            it->setData(hiRole, range.hi);
            it->setData(Qt::EditRole, std::clamp(0.0, range.lo, range.hi));
            table->setItem(r, c + 1, it);
        }
    }
}

QString SpinRows::label(int row) const
{
    const QTableWidgetItem* it = item(row, -1);
    return it ? it->text() : QString();
}

void SpinRows::setLabel(int row, const QString& text)
{
    if (QTableWidgetItem* it = item(row, -1); it && it->text() != text) it->setText(text);
}

double SpinRows::value(int row, int c) const
{
    const QTableWidgetItem* it = c >= 0 ? item(row, c) : nullptr;
    return it ? it->data(Qt::EditRole).toDouble() : 0.0;
}

// NaN counts as 0 here, then the range applies; SiteRows::setValue takes the lower limit instead.
// The isValid test matters for an item with no value yet: it reads as 0.0, so a first 0 would
// otherwise not be stored.
void SpinRows::setValue(int row, int c, double value)
{
    QTableWidgetItem* it = c >= 0 ? item(row, c) : nullptr;
    if (!it) return;
    const Range r = range(row, c);
    const double bounded = std::clamp(std::isnan(value) ? 0.0 : value, r.lo, r.hi);
    if (it->data(Qt::EditRole).toDouble() != bounded || !it->data(Qt::EditRole).isValid())
        it->setData(Qt::EditRole, bounded);
}

// The result has `Values` entries whatever the row; a missing row gives zeros.
std::vector<double> SpinRows::values(int row) const
{
    std::vector<double> v(Values);
    for (int c = 0; c < Values; ++c)
        v[std::size_t(c)] = value(row, c);
    return v;
}

// A shorter list leaves the remaining values alone, and entries past `Values` are ignored.
void SpinRows::setValues(int row, const std::vector<double>& values)
{
    for (int c = 0; c < Values && std::size_t(c) < values.size(); ++c)
        setValue(row, c, values[std::size_t(c)]);
}

// Widens a range where setValues would cut the number. With limits 0 to 10, a 12 makes them 0 to
// 12 and is stored whole. The range must change first, since setValue clamps to it, and it stays
// widened for later edits. NaN widens nothing and is stored as setValue stores it.
void SpinRows::showValues(int row, const std::vector<double>& values)
{
    for (int c = 0; c < Values && std::size_t(c) < values.size(); ++c) {
        const double v = values[std::size_t(c)];
        const Range r = range(row, c);
        if (!std::isnan(v) && (v < r.lo || v > r.hi)) setRange(row, c, std::min(r.lo, v), std::max(r.hi, v));
        setValue(row, c, v);
    }
}

void SpinRows::setRange(int row, int c, double lo, double hi)
{
    QTableWidgetItem* it = c >= 0 ? item(row, c) : nullptr;
    if (!it) return;
    // Keeps lo <= hi, which std::clamp requires; a reversed pair collapses to `lo`.
    hi = std::max(lo, hi);
    if (it->data(loRole).toDouble() != lo) it->setData(loRole, lo);
    if (it->data(hiRole).toDouble() != hi) it->setData(hiRole, hi);
    // Stores the old value again under the new limits: 8 in a range cut to 0 to 5 becomes 5. Both
    // limits must be written by then.
    setValue(row, c, value(row, c));
}

Range SpinRows::range(int row, int c) const
{
    const QTableWidgetItem* it = c >= 0 ? item(row, c) : nullptr;
    return it ? Range{it->data(loRole).toDouble(), it->data(hiRole).toDouble()} : Range{};
}

bool SpinRows::enabled(int row, int c) const
{
    const QTableWidgetItem* it = item(row, c);
    return it && (it->flags() & Qt::ItemIsEnabled);
}

// Off clears every flag, so the cell cannot be selected or edited either, and the delegate draws
// it in the disabled colours if it has them.
void SpinRows::setEnabled(int row, int c, bool on)
{
    QTableWidgetItem* it = item(row, c);
    if (!it) return;
    const Qt::ItemFlags flags =
        on ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable : Qt::ItemFlags();
    if (it->flags() != flags) it->setFlags(flags);
}

QString SpinRows::toolTip(int row, int c) const
{
    const QTableWidgetItem* it = item(row, c);
    return it ? it->toolTip() : QString();
}

void SpinRows::setToolTip(int row, int c, const QString& text)
{
    if (QTableWidgetItem* it = item(row, c); it && it->toolTip() != text) it->setToolTip(text);
}

bool SpinRows::marked(int row, int c) const
{
    const QTableWidgetItem* it = item(row, c);
    return it && it->data(sitetable::markRole).isValid();
}

// A mark that is already there is written again if its colour belongs to the other theme, which is
// what remark relies on. Taking it off empties both roles: a leftover foreground would make the
// delegate go on treating a disabled cell as marked.
void SpinRows::setMarked(int row, int c, bool on, bool dark)
{
    QTableWidgetItem* it = item(row, c);
    if (!it) return;
    const QColor colour = theme::markColour(theme::Mark::Bad, dark);
    if (on && !(marked(row, c) && it->foreground().color() == colour)) {
        it->setData(sitetable::markRole, 1);
        it->setForeground(colour);
    } else if (!on && marked(row, c)) {
        it->setData(sitetable::markRole, QVariant());
        it->setData(Qt::ForegroundRole, QVariant());
    }
}

void SpinRows::remark(bool dark)
{
    for (int r = 0; r < count(); ++r)
        for (int c = 0; c < Values; ++c)
            if (marked(r, c)) setMarked(r, c, true, dark);
}
