#include "status_message.h"

#include "message_lines.h"

#include <QEvent>
#include <QLayout>
#include <QMainWindow>
#include <QStatusBar>
#include <QStatusTipEvent>

namespace statusmessage {

Label::Label(QMainWindow& window) : QLabel(window.statusBar()), bar(*window.statusBar())
{
    setObjectName(QStringLiteral("statusMessage"));
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    // Its width is what the bar leaves, never what the message asks: a long message neither widens the
    // window nor pushes the permanent widgets out.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(1);
    hide();
    bar.addPermanentWidget(this, 1);
    connect(&bar, &QStatusBar::messageChanged, this, [this](const QString& m) {
        tip = tipComing;
        showMessage(m);
    });
    window.installEventFilter(this);
}

bool Label::eventFilter(QObject* watched, QEvent* event)
{
    // A message shown as the window opens was laid out at the height it had then; made taller, the
    // window has room for more of its lines.
    if (event->type() == QEvent::Resize && watched == window()) layOut();
    // The window would show the tip through the bar all the same; shown here to know it is one.
    if (event->type() != QEvent::StatusTip) return QLabel::eventFilter(watched, event);
    tipComing = true;
    bar.showMessage(static_cast<QStatusTipEvent*>(event)->tip());
    tipComing = false;
    return true;
}

void Label::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    layOut();
}

void Label::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) layOut();
}

void Label::showMessage(const QString& text)
{
    message = text;
    setVisible(!message.isEmpty());
    if (message.isEmpty()) {
        // Nor does a message gone hold the bar at its height.
        clear();
        setToolTip(QString());
    }
    layOut();
}

QSize Label::windowLeast() const
{
    QWidget* top = window();
    if (!top || top == this || !top->layout()) return QSize();
    bar.updateGeometry();
    top->layout()->invalidate();
    return top->minimumSizeHint().expandedTo(top->minimumSize());
}

void Label::layOut()
{
    if (message.isEmpty()) return;
    const QFontMetrics fm(font());
    const auto width = [&fm](const QString& t) { return fm.horizontalAdvance(t); };
    const auto showIn = [&](int most) {
        const messagelines::Shown shown = messagelines::fit(message, width, contentsRect().width(), most);
        const QString lines = shown.lines.join(QLatin1Char('\n'));
        if (text() != lines) setText(lines);
        setToolTip(shown.whole ? QString() : message);
        return int(shown.lines.size());
    };
    const int need = showIn(tip ? 1 : kMaxLines);
    if (need <= 1) return;
    // Only the lines the window has height to spare for beyond its least: at a large font that is near
    // the screen's height, and a bar taller than that made the window taller than the screen.
    showIn(1);
    const QSize base = windowLeast();
    const int spare = window()->height() - base.height();
    showIn(std::max(1, std::min(need, 1 + spare / fm.lineSpacing())));
}

} // namespace statusmessage
