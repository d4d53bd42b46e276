/*
 * An event filter on the whole application catches each dialog's Show event, measures its title
 * with widthFor and widens the dialog if it is narrower.
 */
#include "dialog_titles.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QScreen>
#include <QString>

#include <algorithm>

namespace dialogtitles {

namespace {

// The frame's window icon, its three buttons and the margins beside the title text.
constexpr int frameAllowance = 160;

class Filter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt sends this event just before the window appears, so the new width is there from the
        // start; returning false lets the dialog handle the event as usual.
        if (event->type() != QEvent::Show) return false;
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (!dialog || !dialog->isWindow() || dialog->windowTitle().isEmpty()) return false;
        int wanted = widthFor(dialog->windowTitle(), dialog->font());
        if (const QScreen* screen = dialog->screen()) wanted = std::min(wanted, screen->availableGeometry().width());
        // Only ever widens, and leaves a dialog alone when its maximum width is below the wanted
        // one.
        if (dialog->width() < wanted && dialog->maximumWidth() >= wanted) dialog->resize(wanted, dialog->height());
        return false;
    }
};

} // namespace

int widthFor(const QString& title, const QFont& font)
{
    QFont bold = font;
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(title) + frameAllowance;
}

void install(QObject* owner)
{
    qApp->installEventFilter(new Filter(owner));
}

} // namespace dialogtitles
