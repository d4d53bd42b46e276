#pragma once

// Thin subclasses of the standard input widgets that give every form one look: the forms promote their
// widgets to these, and table-filling code creates them as cell widgets. The style sheet names the
// spin boxes, the line edit and the list widget by class. Each adds only constructor settings; the combo
// box also widens its list and itself so no item text is cut off, and can hold its width to a count of
// characters.

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimeEdit>

class CustomComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit CustomComboBox(QWidget* parent = nullptr);
    // The list opens at least as wide as the widest item text (in the application font) plus 30 pixels.
    void showPopup() override;
    // As wide as `characters` characters (and an icon) whatever the items, measured as the minimum-contents
    // policy measures; 0 gives the combo's own sizing back. The policy itself makes the popup list at once,
    // a cost per combo where many share a list of thousands of names.
    void setContentsWidth(int characters);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    // `base` (the combo's own size) widened by what its text field falls short of its widest item.
    QSize wholeItems(QSize base) const;

    int contentsWidth = 0;
    // wholeItems' widest item, the list and font it was measured for, and whether the items changed since.
    mutable int widest = 0;
    mutable const QAbstractItemModel* measuredModel = nullptr;
    mutable QString measuredFont;
    mutable bool itemsChanged = true;
};

class CustomDoubleSpinBox : public QDoubleSpinBox
{
    Q_OBJECT
public:
    explicit CustomDoubleSpinBox(QWidget* parent = nullptr);
};

class CustomSpinBox : public QSpinBox
{
    Q_OBJECT
public:
    explicit CustomSpinBox(QWidget* parent = nullptr);
};

namespace customwidgets {
// Raises the box's maximum width and height to its size hint (its widest value in the font and style in
// use) when they are below, so a limit set for another font never cuts a value.
void showWholeValues(QAbstractSpinBox* box);
// showWholeValues, and the box's least width raised to the same width (the form's own least width kept
// where larger): a layout that is short of room never squeezes the value, the window's contents scroll.
void keepWholeValues(QAbstractSpinBox* box);
// The widget's maximum width and height as the form set them (read on the first call), raised to its
// size hint where that is more (a caption, a button's text, a box's entry in the font and style in use):
// a limit sized for the start font never cuts them at a larger one, and holds again at the start font.
void showWholeText(QWidget* w);
// Every caption, button, box, entry, button box and pane of the window (not those of the windows it
// opens) given the room its whole text asks in the font and style in use, the way showWholeText and
// keepWholeValues give it: the form's maximum sizes raised where the text needs more, a least size the
// form set raised to the text's too, each back to the form's where the font is small again. A table's
// columns and rows widen to their header's text and their cell widgets' where they are narrower, a
// caption's or button's cap in a cell raised as outside one. Widgets
// without text of their own (icon buttons, colour swatches) keep the form's sizes.
void keepWholeWindow(QWidget& window);
// keepWholeWindow's captions, buttons, boxes and panes again whenever the window lays itself out anew (a
// list filled, a longer value chosen after it opened); its tables keep the widths a person gives them.
void followContents(QWidget& window);
// keepWholeWindow's columns and rows of one table, for a window that does not follow its contents: each
// column as wide as its header's text and its cell widgets, a table of equally stretched columns held wide
// enough for the widest, measured again when the font or style changes and when cell widgets are made anew.
void followColumns(QTableView& table);
// The table's vertical header labels, told to the header as one change: QTableWidget tells it one per
// row, and the header measures itself again after each (most of the labelling of thousands of rows); each
// item keeps its other values (tips, alignment).
void setVerticalHeaderLabels(QTableWidget* table, const QStringList& labels);
} // namespace customwidgets

class CustomLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit CustomLineEdit(QWidget* parent = nullptr);
};

class CustomListWidget : public QListWidget
{
    Q_OBJECT
public:
    explicit CustomListWidget(QWidget* parent = nullptr);
};

// Never takes keyboard focus itself; its cell widgets still do.
class CustomTableWidget : public QTableWidget
{
    Q_OBJECT
public:
    explicit CustomTableWidget(QWidget* parent = nullptr);
};

// A read-only report whose layout keeps a minus with what follows it by a word joiner (U+2060): the
// joiner is layout only, so a copy leaves it out. No meta-object of its own.
class OutputTextEdit : public QTextEdit
{
public:
    using QTextEdit::QTextEdit;

protected:
    QMimeData* createMimeDataFromSelection() const override;
};

// No meta-object of its own: it reports its base's class name.
class CustomTimeEdit : public QTimeEdit
{
public:
    explicit CustomTimeEdit(QWidget* parent = nullptr);
};
