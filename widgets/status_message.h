#pragma once
// A window's status-bar message in a label of its own, where the bar would paint it in one line: broken
// into a few lines where it is wider than the room beside the bar's permanent widgets, and past them cut
// at a word with the whole text in the label's tooltip (a file's warnings ran past the bar's end at large
// fonts). A status tip, shown while the pointer rests on a menu entry or button, keeps one line so that
// the bar does not change its height as the pointer moves. Nor does a message make the window larger:
// where the window has no height to spare, the message keeps fewer lines. The bar still holds the
// message: its currentMessage(), timeout and messageChanged() are as before; the label only shows it.
#include <QLabel>

class QMainWindow;
class QStatusBar;

namespace statusmessage {

constexpr int kMaxLines = 3;

class Label : public QLabel
{
public:
    // Before any other permanent widget of the window's bar, so the message is left of them; owned by the bar.
    explicit Label(QMainWindow& window);

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showMessage(const QString& message);
    void layOut();
    QSize windowLeast() const;

    QStatusBar& bar;
    QString message;
    bool tip = false;
    bool tipComing = false;
};

} // namespace statusmessage
