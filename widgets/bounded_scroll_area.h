#pragma once

#include <QScrollArea>
#include <functional>

class QDockWidget;

// A scroll area that asks for all its contents need while that is within a bound, and for no more than the
// bound beyond it: a dock keeps its whole contents in view where there is room, and scrolls them (instead
// of pushing its window past the screen) where a large font makes them need more. The bound is asked for
// each time the layout asks, so it follows the screen, the font and where the docks are.
class BoundedScrollArea : public QScrollArea
{
public:
    using Bound = std::function<QSize()>;
    explicit BoundedScrollArea(Bound bound, QWidget* parent = nullptr);

    // `contents` put inside a new bounded scroll area (a child of `parent`), for the caller to place where
    // the contents were; they keep their names, layout and look.
    static BoundedScrollArea* around(QWidget& contents, Bound bound, QWidget* parent);
    // The dock's contents put inside a new bounded scroll area, which becomes the dock's widget.
    static BoundedScrollArea* around(QDockWidget& dock, Bound bound);

    // Called when the contents' least size has changed (others whose bounds depend on this area's least
    // size ask again).
    void setOnLeastChanged(std::function<void()> call) { onLeastChanged = std::move(call); }

    // The least size of the contents with the area's frame, whatever the bound; and the thickness of the
    // scroll bar a side cut to its bound shows across the other.
    QSize contentsLeast() const { return least() + frame(); }
    int barThickness() const;

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitContents();
    void contentsChanged();
    std::function<void()> onLeastChanged;
    QSize lastLeast;
    QSize least() const;
    QSize frame() const;
    QSize bounded(QSize wanted) const;
    Bound bound;
};
