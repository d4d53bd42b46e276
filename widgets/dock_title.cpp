#include "dock_title.h"

#include <QApplication>
#include <QDockWidget>
#include <QEvent>

namespace docktitle {

namespace {

constexpr const char* followerName = "dockTitleFollower";

// The application's font with a strategy bit it lacks; quality and outline preference pick the same
// glyphs of an outline font.
QFont apart()
{
    const QFont app = QApplication::font();
    QFont marked = app;
    for (QFont::StyleStrategy bit : {QFont::PreferQuality, QFont::PreferOutline}) {
        if (!(marked == app)) break;
        marked.setStyleStrategy(QFont::StyleStrategy(marked.styleStrategy() | bit));
    }
    return marked;
}

// A font of its own no longer follows the application's by itself: it is set again when the application
// font changes, and after a style sheet is applied (taking the old one down gives the dock back the font
// it had before it, the last font's).
class Follower : public QObject
{
public:
    explicit Follower(QDockWidget& dock) : QObject(&dock), dock(dock)
    {
        setObjectName(QLatin1String(followerName));
        connect(qApp, &QGuiApplication::fontChanged, this, &Follower::mark);
        dock.installEventFilter(this);
        mark();
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &dock && (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange))
            mark();
        return false;
    }
    void mark()
    {
        const QFont font = apart();
        if (!(dock.font() == font)) dock.setFont(font);
    }

private:
    QDockWidget& dock;
};

} // namespace

void follow(QDockWidget& dock)
{
    if (!dock.findChild<Follower*>(QLatin1String(followerName), Qt::FindDirectChildrenOnly)) new Follower(dock);
}

} // namespace docktitle
