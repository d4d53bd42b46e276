#pragma once

#include <QLayout>
#include <QList>
#include <functional>

// A row of blocks that wraps onto further lines when the width it is given is too small for one line:
// its least width is its widest block's, so a row of inputs never holds a window wider than the screen.
// Docks and main-window areas do not ask a layout's height for a width, so the row reports the height of
// the lines it last laid out as its least height, and asks for a new layout when that changes.
class FlowLayout : public QLayout
{
public:
    explicit FlowLayout(QWidget* parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    QSize maximumSize() const override; // no taller than its lines: the space below goes to others
    void setGeometry(const QRect& rect) override;

    // A flow in place of the layout `old` within its parent box layout: `old` is emptied (its widgets
    // stay where they are, its items, spacers and inner layouts go), then `fill` puts the widgets into
    // blocks of the new flow, which takes over old's spacing and margins. Null, with nothing changed,
    // when `old` is not in a box layout.
    static FlowLayout* instead(QLayout* old, const std::function<void(FlowLayout&)>& fill);

private:
    // Lays the items out within `rect` (when `apply`) and returns the height the lines take.
    int arrange(const QRect& rect, bool apply) const;
    QList<QLayoutItem*> items;
    int linesHeight = -1; // of the last layout; -1 before the first
};
