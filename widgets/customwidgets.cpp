#include "customwidgets.h"

#include "window_place.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QChildEvent>
#include <QPointer>
#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMetaObject>
#include <QSplitter>
#include <QStackedWidget>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyleOptionFrame>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QVector>
#include <QFontMetrics>
#include <QMimeData>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

CustomComboBox::CustomComboBox(QWidget* parent) : QComboBox(parent) { setAttribute(Qt::WA_MacShowFocusRect, false); }

void CustomComboBox::showPopup()
{
    const QFontMetrics metrics(QApplication::font());
    int widest = 0;
    for (int i = 0; i < count(); ++i) widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
    view()->setMinimumWidth(widest + 30);
    QComboBox::showPopup();
}

void CustomComboBox::setContentsWidth(int characters)
{
    contentsWidth = std::max(0, characters);
    updateGeometry();
}

// The combo measures its items by their ink, which falls a pixel or more short of the advance they are
// drawn with, and the style's field for the text is narrower than the room its size adds: the last letter
// was cut ("neutror"). Widened until its field holds the widest item, a pixel inside on each side as the
// label is drawn.
QSize CustomComboBox::wholeItems(QSize base) const
{
    const QComboBox::SizeAdjustPolicy policy = sizeAdjustPolicy();
    if (policy != QComboBox::AdjustToContents && policy != QComboBox::AdjustToContentsOnFirstShow) return base;
    if (model() != measuredModel) {
        // A form names its items after adding them, and a list may be refilled: measured again then.
        auto* self = const_cast<CustomComboBox*>(this);
        const auto changed = [self] { self->itemsChanged = true; };
        connect(model(), &QAbstractItemModel::dataChanged, self, changed);
        connect(model(), &QAbstractItemModel::rowsInserted, self, changed);
        connect(model(), &QAbstractItemModel::rowsRemoved, self, changed);
        connect(model(), &QAbstractItemModel::modelReset, self, changed);
        connect(model(), &QAbstractItemModel::layoutChanged, self, changed);
        measuredModel = model();
        itemsChanged = true;
    }
    const QString fontKey = font().key();
    if (itemsChanged || measuredFont != fontKey) {
        const QFontMetrics fm = fontMetrics();
        widest = 0;
        for (int i = 0; i < count(); ++i) {
            const int icon = itemIcon(i).isNull() ? 0 : iconSize().width() + 4;
            widest = std::max(widest, fm.horizontalAdvance(itemText(i)) + icon);
        }
        itemsChanged = false;
        measuredFont = fontKey;
    }
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.rect = QRect(QPoint(0, 0), base);
    const int field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this).width();
    return {base.width() + std::max(0, widest + 2 - field), base.height()};
}

QSize CustomComboBox::sizeHint() const
{
    if (contentsWidth == 0) return wholeItems(QComboBox::sizeHint());
    const QFontMetrics fm = fontMetrics();
    QSize size(contentsWidth * fm.horizontalAdvance(QLatin1Char('X')) + iconSize().width() + 4,
               std::max(int(std::ceil(QFontMetricsF(fm).height())), 14) + 2);
    size.setHeight(std::max(size.height(), iconSize().height() + 2));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_ComboBox, &option, size, this);
}

QSize CustomComboBox::minimumSizeHint() const
{
    return contentsWidth == 0 ? wholeItems(QComboBox::minimumSizeHint()) : sizeHint();
}

namespace customwidgets {
void showWholeValues(QAbstractSpinBox* box)
{
    // Measured afresh: the box keeps its size hint until it hears of the new font, which may come later.
    box->setSpecialValueText(box->specialValueText());
    const QSize need = box->sizeHint();
    if (box->maximumWidth() < need.width()) box->setMaximumWidth(need.width());
    // A height capped for the start font cut the value's glyphs at 40 (a multipole's first coefficient).
    if (box->maximumHeight() < need.height()) box->setMaximumHeight(need.height());
}

void keepWholeValues(QAbstractSpinBox* box)
{
    showWholeValues(box);
    static const char* formLeast = "customwidgetsFormLeastWidth";
    if (!box->property(formLeast).isValid()) box->setProperty(formLeast, box->minimumWidth());
    const int least = std::max(box->property(formLeast).toInt(), box->sizeHint().width());
    if (box->minimumWidth() != least) box->setMinimumWidth(least);
}

namespace {

constexpr const char* formLimit = "customwidgetsFormMaximumSize";
constexpr const char* liftedLimit = "customwidgetsLiftedMaximumSize";
constexpr const char* formLeast = "customwidgetsFormMinimumSize";
constexpr const char* liftedLeast = "customwidgetsLiftedMinimumSize";
constexpr const char* followerName = "customwidgetsContentsFollower";
constexpr const char* columnFollowerName = "customwidgetsColumnFollower";
constexpr const char* stretchedWidth = "customwidgetsStretchedColumnsWidth";

// The least width keepStretchedColumnsWhole gave the table (0 for none), kept by the other least sizes.
int stretchedLeast(const QTableView& table) { return table.property(stretchedWidth).toInt(); }

// The size the form (or the code that made the widget) gave it under `key`: read on the first call, and
// read again where someone other than us set another since.
QSize formSize(QWidget* w, const char* key, const char* lifted, QSize now)
{
    const QVariant ours = w->property(lifted);
    if (!w->property(key).isValid() || (ours.isValid() && ours.toSize() != now)) w->setProperty(key, now);
    return w->property(key).toSize();
}

void liftMaximum(QWidget* w, QSize need)
{
    const QSize limit = formSize(w, formLimit, liftedLimit, w->maximumSize()).expandedTo(need);
    w->setProperty(liftedLimit, limit);
    if (w->maximumSize() != limit) w->setMaximumSize(limit);
}

// A least size the form set (a fixed width) held no lower than `need`; where it set none the layout
// already asks the widget's own least size.
void liftMinimum(QWidget* w, QSize need)
{
    const QSize form = formSize(w, formLeast, liftedLeast, w->minimumSize());
    const QSize least(form.width() > 0 ? std::max(form.width(), need.width()) : 0,
                      form.height() > 0 ? std::max(form.height(), need.height()) : 0);
    w->setProperty(liftedLeast, least);
    if (w->minimumSize() != least) w->setMinimumSize(least);
}

bool partOfABox(const QWidget* w)
{
    const QWidget* p = w->parentWidget();
    return qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p);
}

QSize comboNeed(const QComboBox* box)
{
    const QFontMetrics fm = box->fontMetrics();
    const bool icon = !box->itemIcon(box->currentIndex()).isNull();
    QSize text(fm.horizontalAdvance(box->currentText()) + (icon ? box->iconSize().width() + 4 : 0),
               std::max(int(std::ceil(QFontMetricsF(fm).height())), 14) + 2);
    if (icon) text.setHeight(std::max(text.height(), box->iconSize().height() + 2));
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    option.frame = box->hasFrame();
    option.currentText = box->currentText();
    option.iconSize = box->iconSize();
    const QSize current = box->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, box);
    // A combo sized to a count of characters keeps that size where its text is shorter.
    return current.expandedTo(box->minimumSizeHint());
}

QSize lineEditNeed(const QLineEdit* edit)
{
    const QFontMetrics fm = edit->fontMetrics();
    const QMargins m = edit->textMargins(), c = edit->contentsMargins();
    const QSize text(fm.horizontalAdvance(edit->text()) + 2 * 2 + m.left() + m.right() + c.left() + c.right(), // 2: the edit's own margin
                     edit->sizeHint().height());
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = QRect(QPoint(0, 0), text);
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    // The style adds its frame and padding; the height is the edit's own.
    const QSize whole = edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, edit);
    return {whole.width(), text.height()};
}

// A label's measure of its text apart from its least size: QLabel widens its size hint to its least size,
// so a least size raised at a large font held itself there at a smaller one (Crystal calculator's captions
// stayed 208 px wide back at 13, where they need 70). Measured by a label like it that has none.
QSize labelNeed(const QLabel* label)
{
    if (label->minimumWidth() == 0 && label->minimumHeight() == 0) return label->sizeHint();
    QLabel probe;
    probe.setFont(label->font());
    probe.setTextFormat(label->textFormat());
    probe.setText(label->text());
    probe.setMargin(label->margin());
    probe.setIndent(label->indent());
    probe.setAlignment(label->alignment());
    probe.setFrameStyle(label->frameStyle());
    probe.setLineWidth(label->lineWidth());
    probe.setMidLineWidth(label->midLineWidth());
    probe.setContentsMargins(label->contentsMargins());
    return probe.sizeHint();
}

// What the widget needs to show its own text whole; empty for one without text of its own.
QSize textNeed(QWidget* w)
{
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text().isEmpty() || label->wordWrap() ? QSize() : labelNeed(label);
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text().isEmpty() ? QSize() : button->sizeHint();
    if (auto* box = qobject_cast<QComboBox*>(w)) return box->count() == 0 ? QSize() : comboNeed(box);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text().isEmpty() ? QSize() : lineEditNeed(edit);
    if (auto* buttons = qobject_cast<QDialogButtonBox*>(w)) return buttons->sizeHint();
    return {};
}

bool isPane(const QWidget* w)
{
    if (qobject_cast<const QAbstractScrollArea*>(w)) return false;
    return w->layout() || qobject_cast<const QTabWidget*>(w) || qobject_cast<const QStackedWidget*>(w) ||
           qobject_cast<const QSplitter*>(w);
}

bool inItemView(const QWidget* w, const QWidget* window)
{
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<const QAbstractItemView*>(p)) return true;
    return false;
}

// A status bar's notes give way to the window: cut where a large font leaves no room, their whole text in
// the tool tip; lifting them would widen the window past its screen.
bool inStatusBar(const QWidget* w, const QWidget* window)
{
    for (const QWidget* p = w; p && p != window; p = p->parentWidget())
        if (qobject_cast<const QStatusBar*>(p)) return true;
    return false;
}

// A tab bar shows all its tabs at once where their whole row fits the screen: without scroll buttons the
// bar asks for the row's width, and its tab widget and window take it (the Powder pattern's and Form
// factor models' tabs scrolled from font 18). A longer row (a tab per orbit member) keeps its buttons.
void keepTabsInView(QWidget& window)
{
    const QScreen* screen = window.screen();
    if (!screen) return;
    const QMargins frame = windowplace::frameOf(window);
    const int room = screen->availableGeometry().width() - frame.left() - frame.right();
    for (QTabBar* bar : window.findChildren<QTabBar*>()) {
        const bool across = bar->shape() == QTabBar::RoundedNorth || bar->shape() == QTabBar::RoundedSouth ||
                            bar->shape() == QTabBar::TriangularNorth || bar->shape() == QTabBar::TriangularSouth;
        if (bar->window() != &window || !across || bar->elideMode() != Qt::ElideNone) continue;
        const bool scroll = bar->sizeHint().width() > room; // the whole row, whatever the bar shows of it
        if (bar->usesScrollButtons() == scroll) continue;
        if (auto* tabs = qobject_cast<QTabWidget*>(bar->parentWidget())) {
            tabs->setUsesScrollButtons(scroll);
            tabs->updateGeometry();
        } else {
            bar->setUsesScrollButtons(scroll);
        }
    }
}

// A small table (a matrix, a vector) whose form caps its size shows every cell: its cap and least size
// raised to all its rows and columns with its headers and frame (at 40 the space group tables' R and t
// showed a row and a half behind scroll bars). A longer table scrolls within the form's cap.
constexpr int smallTable = 8;

// False where the table is not one of those.
bool keepSmallTableWhole(QTableView& table)
{
    const QAbstractItemModel* model = table.model();
    if (!model || model->rowCount() > smallTable || model->columnCount() > smallTable) return false;
    const QSize cap = formSize(&table, formLimit, liftedLimit, table.maximumSize());
    if (cap.width() >= QWIDGETSIZE_MAX && cap.height() >= QWIDGETSIZE_MAX) return false;
    const QHeaderView* across = table.horizontalHeader();
    const QHeaderView* down = table.verticalHeader();
    const QAbstractItemView& view = table; // its measures of a row and a column are public there
    // A stretched section is as long as the room it is given: its need is its contents'.
    const auto length = [](const QHeaderView* h, int i, int now, int contents) {
        return h->sectionResizeMode(i) == QHeaderView::Stretch ? std::max(h->minimumSectionSize(), contents) : now;
    };
    QSize need(down->isHidden() ? 0 : down->sizeHint().width(), across->isHidden() ? 0 : across->sizeHint().height());
    for (int c = 0; c < model->columnCount(); ++c)
        if (!table.isColumnHidden(c)) need.rwidth() += length(across, c, table.columnWidth(c), view.sizeHintForColumn(c));
    for (int r = 0; r < model->rowCount(); ++r)
        if (!table.isRowHidden(r)) need.rheight() += length(down, r, table.rowHeight(r), view.sizeHintForRow(r));
    const int grid = table.showGrid() ? 1 : 0; // the line after the last row and column
    need += QSize(2 * table.frameWidth() + grid, 2 * table.frameWidth() + grid);
    need.setWidth(std::max(need.width(), stretchedLeast(table))); // its stretched headers whole
    liftMaximum(&table, need);
    const QSize form = formSize(&table, formLeast, liftedLeast, table.minimumSize());
    const QSize least = form.expandedTo(need).expandedTo(QSize(stretchedLeast(table), 0)).boundedTo(table.maximumSize());
    table.setProperty(liftedLeast, least);
    if (table.minimumSize() != least) table.setMinimumSize(least);
    // Every cell in view: a bar would take a row's room and hide what it scrolls to.
    if (least == least.expandedTo(need)) {
        table.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        table.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    return true;
}

int textRowNeed(const QTableView& table);

// A table that takes the height its window gives it (a list of atoms, of bonds) shows a few rows at every
// font: its own least size is a scroll area's, and at 40 a window opened at its least height showed the
// header alone. Its least height is that of its header, the first rows (a row's height at this font where
// it has fewer), its frame and a scroll bar across; a height the form chose is kept.
constexpr int rowsInView = 3;

void keepRowsInView(QTableView& table)
{
    if (!table.model() || !(table.sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag)) return;
    if (formSize(&table, formLimit, liftedLimit, table.maximumSize()).height() < QWIDGETSIZE_MAX) return;
    const QHeaderView* across = table.horizontalHeader();
    const QHeaderView* down = table.verticalHeader();
    const QAbstractItemView& view = table; // its measure of a row is public there
    const int row = std::max(textRowNeed(table), down->defaultSectionSize());
    const int rows = table.model()->rowCount();
    int need = (across->isHidden() ? 0 : across->sizeHint().height()) + 2 * table.frameWidth();
    // A stretched row is as high as the room the table has: its need is its contents'.
    for (int r = 0; r < rowsInView; ++r)
        need += r >= rows || table.isRowHidden(r)                     ? row
                : down->sectionResizeMode(r) == QHeaderView::Stretch ? std::max(row, view.sizeHintForRow(r))
                                                                     : table.rowHeight(r);
    if (table.horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        need += table.horizontalScrollBar()->sizeHint().height();
    const QSize form = formSize(&table, formLeast, liftedLeast, table.minimumSize());
    const QSize least(std::max(form.width(), stretchedLeast(table)), std::max(form.height(), need));
    table.setProperty(liftedLeast, least);
    if (table.minimumSize() != least) table.setMinimumSize(least);
}

void keepWidgetsWhole(QWidget& window)
{
    keepTabsInView(window);
    const QList<QWidget*> all = window.findChildren<QWidget*>();
    // Reversed, each widget comes after all it holds: a pane measures the room its raised parts ask.
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        QWidget* w = *it;
        if (w->window() != &window || partOfABox(w) || qobject_cast<QAbstractSpinBox*>(w)) continue;
        if (inItemView(w, &window)) continue; // the view gives its cells their room (keepColumnsWhole)
        if (inStatusBar(w, &window)) continue;
        const bool texty = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
                           qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w) ||
                           qobject_cast<QDialogButtonBox*>(w);
        if (texty) {
            const QSize need = textNeed(w);
            liftMaximum(w, need);
            liftMinimum(w, need);
        } else if (isPane(w)) {
            const QSize need = w->minimumSizeHint();
            liftMaximum(w, need);
            liftMinimum(w, need);
        } else if (auto* table = qobject_cast<QTableView*>(w)) {
            if (!keepSmallTableWhole(*table)) keepRowsInView(*table);
        }
    }
}

// A cell widget's text, or a box's value with its frame and arrows: a row of boxes (volume fractions, a
// transition's x) grows with the font like a row of captions. A pane in a cell (a caption or a box with its
// check box) needs what its parts ask side by side.
QSize cellWidgetNeed(QWidget* cell)
{
    if (auto* box = qobject_cast<QAbstractSpinBox*>(cell)) {
        box->setSpecialValueText(box->specialValueText()); // measured afresh, as showWholeValues does
        return box->sizeHint();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(cell)) // a line to type in needs its height empty too
        return {edit->text().isEmpty() ? 0 : lineEditNeed(edit).width(), edit->sizeHint().height()};
    if (cell->layout() && !qobject_cast<QAbstractButton*>(cell) && !qobject_cast<QLabel*>(cell)) {
        for (QAbstractSpinBox* box : cell->findChildren<QAbstractSpinBox*>())
            box->setSpecialValueText(box->specialValueText());
        return cell->sizeHint();
    }
    return textNeed(cell);
}

// A caption's or button's cap set for the start font held it narrower than its column at 40 (the powder
// window's atom names "MFE3" and "2a" in 50 px, the fit window's "Domain 1" in 80 px within its cell's
// pane); raised to its text, the column is then as wide as it.
void liftCellCaps(QWidget* cell)
{
    if (!qobject_cast<QAbstractSpinBox*>(cell)) liftMaximum(cell, textNeed(cell));
    if (!cell->layout()) return;
    for (QWidget* part : cell->findChildren<QWidget*>())
        if ((qobject_cast<QLabel*>(part) || qobject_cast<QAbstractButton*>(part)) && !partOfABox(part))
            liftMaximum(part, textNeed(part));
}

// The least height of a row of `table` that shows text: a line of a cell of its first row in the
// delegate's measure (one row stands for all: measuring each would walk a model of 60,000 atoms), and
// where the row labels show, a label's line.
int textRowNeed(const QTableView& table)
{
    const QAbstractItemModel& model = *table.model();
    int need = table.verticalHeader()->isHidden() ? 0 : table.verticalHeader()->minimumSectionSize();
    if (model.rowCount() == 0) return need;
    QStyleOptionViewItem option;
    option.initFrom(&table);
    option.font = table.font();
    option.fontMetrics = table.fontMetrics();
    for (int c = 0; c < model.columnCount(); ++c) {
        const QModelIndex at = model.index(0, c);
        if (!table.isColumnHidden(c) && !table.indexWidget(at) && model.data(at).isValid())
            need = std::max(need, table.itemDelegate(at)->sizeHint(option, at).height());
    }
    return need;
}

// Stretched columns share the table's width equally: a table with such columns is held at least as wide
// as its widest stretched column's header and cells take in each of them (the fit window's "Domain 1" cut
// at 40 beside its population), its other columns, row labels, frame and a scroll bar down; a least width
// the form set is kept where larger, and a cap it set is raised to it (the fit window's excluded regions,
// held to 220 px, cut "2θmin" at 40).
void keepStretchedColumnsWhole(QTableView& table, int columns)
{
    const QSize form = formSize(&table, formLeast, liftedLeast, table.minimumSize());
    const QHeaderView* down = table.verticalHeader();
    const int need = columns + (down->isHidden() ? 0 : down->sizeHint().width()) + 2 * table.frameWidth() +
                     (table.verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff ? 0 : table.verticalScrollBar()->sizeHint().width());
    table.setProperty(stretchedWidth, need);
    liftMaximum(&table, QSize(need, 0));
    const QSize least(std::max(form.width(), need), form.height());
    table.setProperty(liftedLeast, least);
    if (table.minimumSize() != least) table.setMinimumSize(least);
}

constexpr const char* fittedRows = "customwidgetsFittedRows";
constexpr const char* fittedDefault = "customwidgetsFittedRowDefault";

// Each column at least as wide as its header's text and the cell widgets it holds, each row as high. A row
// that still has the height this gave it, or the rows' default height of then, is one nobody else sized:
// it takes the height a row made now has, so rows shrink with the font as they grow.
void keepColumnsWhole(QTableView* table)
{
    {
        const QAbstractItemModel& model = *table->model();
        QHeaderView* across = table->horizontalHeader();
        QHeaderView* down = table->verticalHeader();
        std::vector<int> rowNeed(std::size_t(model.rowCount()), textRowNeed(*table));
        // A cell widget is given its cell less the grid line.
        const QSize grid = table->showGrid() ? QSize(1, 1) : QSize(0, 0);
        int stretched = 0, widestStretched = 0, setWidths = 0;
        for (int c = 0; c < model.columnCount(); ++c) {
            if (table->isColumnHidden(c)) continue;
            int need = across->isHidden() ? 0 : across->sectionSizeHint(c);
            std::vector<QWidget*> cells;
            for (int r = 0; r < model.rowCount(); ++r)
                if (QWidget* cell = table->indexWidget(model.index(r, c))) {
                    liftCellCaps(cell);
                    const QSize cellNeed = cellWidgetNeed(cell) + grid;
                    need = std::max(need, cellNeed.width());
                    rowNeed[std::size_t(r)] = std::max(rowNeed[std::size_t(r)], cellNeed.height());
                    cells.push_back(cell);
                }
            // A column sized to its contents is bounded by each cell's cap in turn, the last row's too
            // (the space group tables' "La1_cuboctahedral_A_site" held to 156 px by a shorter label below
            // it): every cap of the column is at least the widest need.
            if (across->sectionResizeMode(c) == QHeaderView::ResizeToContents)
                for (QWidget* cell : cells)
                    if (cell->maximumWidth() < need - grid.width()) liftMaximum(cell, QSize(need - grid.width(), 0));
            const QHeaderView::ResizeMode mode = across->sectionResizeMode(c);
            const bool set = mode == QHeaderView::Interactive || mode == QHeaderView::Fixed;
            if (set && table->columnWidth(c) < need) table->setColumnWidth(c, need);
            // Measured again with the caps lifted above.
            if (mode == QHeaderView::ResizeToContents && table->columnWidth(c) < need) table->resizeColumnToContents(c);
            if (mode == QHeaderView::Stretch) {
                ++stretched;
                widestStretched = std::max(widestStretched, need);
            } else {
                setWidths += table->columnWidth(c);
            }
        }
        // The header shares the room among stretched columns equally.
        if (stretched > 0) keepStretchedColumnsWhole(*table, stretched * widestStretched + setWidths);
        const QVector<int> fitted = table->property(fittedRows).value<QVector<int>>();
        const QVariant lastDefault = table->property(fittedDefault);
        QVector<int> now;
        now.reserve(model.rowCount());
        for (int r = 0; r < model.rowCount(); ++r) {
            const QHeaderView::ResizeMode mode = down->sectionResizeMode(r);
            const bool set = mode == QHeaderView::Interactive || mode == QHeaderView::Fixed;
            const int height = table->rowHeight(r);
            const int need = rowNeed[std::size_t(r)];
            const bool ours = (r < fitted.size() && fitted[r] == height) ||
                              (lastDefault.isValid() && lastDefault.toInt() == height);
            const int want = ours ? std::max(need, down->defaultSectionSize()) : std::max(height, need);
            const bool fit = set && !table->isRowHidden(r);
            if (fit && height != want) table->setRowHeight(r, want);
            // As the header took it: it holds a row to its least section size.
            now.push_back(fit && (ours || height != want) ? table->rowHeight(r) : -1);
        }
        table->setProperty(fittedRows, QVariant::fromValue(now));
        table->setProperty(fittedDefault, down->defaultSectionSize());
    }
}

void keepColumnsWhole(QWidget& window)
{
    for (QTableView* table : window.findChildren<QTableView*>())
        if (table->window() == &window && table->model()) keepColumnsWhole(table);
}

// The window's captions, buttons, boxes and panes again at each new layout, and the columns and rows of a
// table whose cell widgets were made anew (its rows rebuilt after a change of phase) in the same pass: a
// cell widget set is a child added to its table's viewport. One pass per turn of the event loop, each
// rebuilt table measured once in it.
class ContentsFollower : public QObject
{
public:
    explicit ContentsFollower(QWidget& w) : QObject(&w), window(w)
    {
        setObjectName(QLatin1String(followerName));
        watchTables();
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &window && event->type() == QEvent::LayoutRequest) {
            schedule();
        } else if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent*>(event)->child()->isWidgetType()) {
            const auto at = viewports.find(watched);
            if (at != viewports.end() && at->second && at->second->viewport() == watched) {
                rebuilt.insert(at->second.data());
                schedule();
            }
        }
        return false;
    }

private:
    void schedule()
    {
        if (pending) return;
        pending = true;
        QMetaObject::invokeMethod(this, [this] { pass(); }, Qt::QueuedConnection);
    }
    void pass()
    {
        pending = false;
        const std::set<QTableView*> tables = std::move(rebuilt);
        rebuilt.clear();
        for (const auto& [viewport, table] : viewports)
            if (table && tables.count(table.data()) && table->model()) {
                for (QAbstractSpinBox* box : table->findChildren<QAbstractSpinBox*>())
                    keepWholeValues(box);
                keepColumnsWhole(table.data());
            }
        keepWidgetsWhole(window);
        watchTables();
    }
    // Tables the window made since are watched from the next pass.
    void watchTables()
    {
        for (QTableView* table : window.findChildren<QTableView*>()) {
            const auto at = viewports.find(table->viewport());
            if (table->window() != &window || (at != viewports.end() && at->second == table)) continue;
            table->viewport()->installEventFilter(this);
            viewports[table->viewport()] = table;
        }
    }

    QWidget& window;
    bool pending = false;
    std::map<QObject*, QPointer<QTableView>> viewports;
    std::set<QTableView*> rebuilt;
};

// One table's columns and rows measured again after a change of font or style, and after its cell widgets
// were made anew, once per turn of the event loop (the main window's operator table: its stretched columns
// shared what its dock gave, cutting "-x+1/2" at every font but the one it was built at).
class ColumnFollower : public QObject
{
public:
    explicit ColumnFollower(QTableView& table) : QObject(&table), table(table), viewport(table.viewport())
    {
        setObjectName(QLatin1String(columnFollowerName));
        table.installEventFilter(this);
        viewport->installEventFilter(this);
        schedule();
    }
    // Only the pointers kept are compared: the viewport tells of its children while the table is being
    // taken apart, when the table's own members may no longer be called.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type t = event->type();
        if (watched == &table && (t == QEvent::FontChange || t == QEvent::StyleChange || t == QEvent::Show))
            schedule();
        else if (watched == viewport && t == QEvent::ChildAdded &&
                 static_cast<QChildEvent*>(event)->child()->isWidgetType())
            schedule();
        return false;
    }

private:
    void schedule()
    {
        if (pending) return;
        pending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                pending = false;
                if (table.model()) keepColumnsWhole(&table);
            },
            Qt::QueuedConnection);
    }

    QTableView& table;
    QWidget* viewport;
    bool pending = false;
};

} // namespace

void followColumns(QTableView& table)
{
    if (table.findChild<QObject*>(QLatin1String(columnFollowerName), Qt::FindDirectChildrenOnly)) return;
    new ColumnFollower(table);
}

void showWholeText(QWidget* w)
{
    if (auto* box = qobject_cast<QAbstractSpinBox*>(w))
        box->setSpecialValueText(box->specialValueText()); // afresh
    liftMaximum(w, w->sizeHint());
}

void keepWholeWindow(QWidget& window)
{
    window.ensurePolished();
    for (QAbstractSpinBox* box : window.findChildren<QAbstractSpinBox*>())
        keepWholeValues(box);
    keepColumnsWhole(window); // first: a small table is measured with its rows as they are now
    keepWidgetsWhole(window);
}

void followContents(QWidget& window)
{
    if (window.findChild<QObject*>(QLatin1String(followerName), Qt::FindDirectChildrenOnly)) return;
    window.installEventFilter(new ContentsFollower(window));
}

void setVerticalHeaderLabels(QTableWidget* table, const QStringList& labels)
{
    const int rows = std::min(table->rowCount(), int(labels.size()));
    {
        const QSignalBlocker quiet(table->model());
        // A header item of the table looks for itself among all header items at each change of its text;
        // a detached copy is labelled and takes its place.
        for (int r = 0; r < rows; ++r) {
            const QTableWidgetItem* held = table->verticalHeaderItem(r);
            const QTableWidgetItem* prototype = held ? held : table->itemPrototype();
            QTableWidgetItem* item = prototype ? prototype->clone() : new QTableWidgetItem;
            item->setText(labels[r]);
            table->setVerticalHeaderItem(r, item);
        }
    }
    if (rows > 0) emit table->model()->headerDataChanged(Qt::Vertical, 0, rows - 1);
}
} // namespace customwidgets

CustomDoubleSpinBox::CustomDoubleSpinBox(QWidget* parent) : QDoubleSpinBox(parent)
{
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setAlignment(Qt::AlignHCenter);
}

CustomSpinBox::CustomSpinBox(QWidget* parent) : QSpinBox(parent)
{
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setAlignment(Qt::AlignHCenter);
}

CustomLineEdit::CustomLineEdit(QWidget* parent) : QLineEdit(parent) { setAttribute(Qt::WA_MacShowFocusRect, false); }

CustomListWidget::CustomListWidget(QWidget* parent) : QListWidget(parent)
{
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

CustomTableWidget::CustomTableWidget(QWidget* parent) : QTableWidget(parent)
{
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFocusPolicy(Qt::NoFocus);
}

CustomTimeEdit::CustomTimeEdit(QWidget* parent) : QTimeEdit(parent) { setAttribute(Qt::WA_MacShowFocusRect, false); }

QMimeData* OutputTextEdit::createMimeDataFromSelection() const
{
    QMimeData* data = QTextEdit::createMimeDataFromSelection();
    if (!data) return data;
    const QChar joiner(0x2060);
    QString html = data->hasHtml() ? data->html() : QString();
    QString text = data->text();
    if (!html.isEmpty()) data->setHtml(html.remove(joiner));
    data->setText(text.remove(joiner));
    return data;
}
