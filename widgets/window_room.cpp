#include "window_room.h"

#include "bounded_scroll_area.h"
#include "window_place.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontInfo>
#include <QLayout>
#include <QMainWindow>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <utility>

namespace windowroom {

namespace {

constexpr const char* scrollName = "windowRoomScroll";
// What the window holds around the scroll area (a main window's bars, a dialog's buttons), measured when
// it is wrapped and whenever wholeOnScreen is asked again.
constexpr const char* chromeKey = "windowRoomChrome";
// The bound the scroll area was last told its window leaves it.
constexpr const char* toldBoundKey = "windowRoomToldBound";
constexpr const char* followerName = "windowRoomFontFollower";

QSize leastOf(const QWidget& w) { return w.minimumSizeHint().expandedTo(w.minimumSize()); }

QSize borderOf(const QWidget& w)
{
    const QMargins f = windowplace::frameOf(w);
    return {f.left() + f.right(), f.top() + f.bottom()};
}

// The client area the window's screen leaves it.
QSize spaceOf(const QWidget& w)
{
    const QRect room = windowplace::roomOf(w);
    if (room.isEmpty()) return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    return (room.size() - borderOf(w)).expandedTo(QSize(1, 1));
}

BoundedScrollArea* areaOf(const QWidget& w)
{
    return w.findChild<BoundedScrollArea*>(QLatin1String(scrollName));
}

BoundedScrollArea::Bound boundFor(QWidget& w)
{
    return [window = QPointer<QWidget>(&w)] {
        if (!window) return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        return (spaceOf(*window) - window->property(chromeKey).toSize()).expandedTo(QSize(0, 0));
    };
}

constexpr const char* buttonsName = "windowRoomButtons";

bool isButtons(QLayoutItem& item)
{
    if (QWidget* w = item.widget())
        return qobject_cast<QPushButton*>(w) || qobject_cast<QDialogButtonBox*>(w);
    QLayout* row = item.layout();
    if (!row) return false;
    bool any = false;
    for (int i = 0; i < row->count(); ++i) {
        QLayoutItem* part = row->itemAt(i);
        if (part->spacerItem()) continue;
        if (!isButtons(*part)) return false;
        any = true;
    }
    return any;
}

// The layout of `top` or of one within it that holds `w` itself, and where.
QLayout* holderOf(QLayout& top, QWidget& w, int& at)
{
    for (int i = 0; i < top.count(); ++i) {
        QLayoutItem* item = top.itemAt(i);
        if (item->widget() == &w) {
            at = i;
            return &top;
        }
        if (item->layout())
            if (QLayout* inner = holderOf(*item->layout(), w, at)) return inner;
    }
    return nullptr;
}

// Whether the button box lies in the window's contents as such, not in a tab, a page, a pane or a scrolled
// part of its own.
bool plainlyIn(const QWidget& box, const QWidget& w)
{
    for (const QWidget* p = box.parentWidget(); p && p != &w; p = p->parentWidget())
        if (qobject_cast<const QTabWidget*>(p) || qobject_cast<const QStackedWidget*>(p) ||
            qobject_cast<const QAbstractScrollArea*>(p) || qobject_cast<const QSplitter*>(p))
            return false;
    return true;
}

// What wrap took apart, to put back once the contents fit the screen again: the layout and place the
// dialog's buttons came from, and the margins of its layout.
constexpr const char* wrappedName = "windowRoomWrapped";

class Wrapped : public QObject
{
public:
    explicit Wrapped(QWidget& w) : QObject(&w) { setObjectName(QLatin1String(wrappedName)); }
    QPointer<QLayout> buttonsFrom;
    int buttonsAt = -1;
    QMargins margins;
};

// The dialog's own buttons, taken out of its layout before that moves into the scroll area: the row of
// buttons at the bottom of its layout (spacers below it aside), else its button box where the contents
// hold it. Null where it has neither; `from` and `at` say where it was.
QLayoutItem* takeButtons(QWidget& w, QLayout& layout, QPointer<QLayout>& from, int& at)
{
    auto* column = qobject_cast<QBoxLayout*>(&layout);
    if (column && column->direction() == QBoxLayout::TopToBottom)
        for (int i = column->count() - 1; i >= 0; --i) {
            QLayoutItem* item = column->itemAt(i);
            if (item->spacerItem()) continue;
            if (!isButtons(*item)) break;
            from = column;
            at = i;
            return column->takeAt(i);
        }
    for (QDialogButtonBox* box : w.findChildren<QDialogButtonBox*>()) {
        QLayout* own = box->parentWidget() ? box->parentWidget()->layout() : nullptr;
        QLayout* holder =
            own && box->window() == &w && plainlyIn(*box, w) ? holderOf(*own, *box, at) : nullptr;
        if (!holder) continue;
        from = holder;
        return holder->takeAt(at);
    }
    return nullptr;
}

// The buttons below the scroll area, as far from the window's edges as the contents were; what they
// take of the window's height is the window's, not the contents'. A row wider than the screen (large
// buttons at the largest fonts) scrolls sideways in a bounded area of its own, never out of view below.
void keepButtonsOut(QWidget& w, QLayoutItem* buttons, QLayout& contents, QBoxLayout& outer)
{
    if (!buttons) return;
    const QMargins m = contents.contentsMargins();
    auto* holder = new QWidget;
    holder->setObjectName(w.objectName() + QStringLiteral("_buttons"));
    auto* row = new QVBoxLayout(holder);
    row->setContentsMargins(m.left(), std::max(0, contents.spacing()), m.right(), m.bottom());
    contents.setContentsMargins(m.left(), m.top(), m.right(), 0);
    if (QLayout* l = buttons->layout()) {
        row->addLayout(l);
    } else {
        row->addWidget(buttons->widget());
        delete buttons;
    }
    const auto across = [window = QPointer<QWidget>(&w)] {
        return QSize(window ? spaceOf(*window).width() : QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    };
    BoundedScrollArea* area = BoundedScrollArea::around(*holder, across, &w);
    area->setObjectName(QLatin1String(buttonsName));
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    outer.addWidget(area);
}

// What the window holds besides the scroll area: a main window's bars, a dialog's buttons.
QSize chromeOf(QWidget& w, const BoundedScrollArea& area)
{
    if (qobject_cast<QMainWindow*>(&w)) return (leastOf(w) - leastOf(area)).expandedTo(QSize(0, 0));
    const auto* buttons = w.findChild<BoundedScrollArea*>(QLatin1String(buttonsName));
    return {0, buttons ? buttons->minimumSizeHint().height() : 0};
}

void wrap(QWidget& w)
{
    BoundedScrollArea* area = nullptr;
    if (auto* main = qobject_cast<QMainWindow*>(&w)) {
        QWidget* central = main->centralWidget();
        if (!central) return;
        w.setProperty(chromeKey, (leastOf(w) - leastOf(*central)).expandedTo(QSize(0, 0)));
        main->takeCentralWidget();
        area = BoundedScrollArea::around(*central, boundFor(w), main);
        main->setCentralWidget(area);
    } else if (QLayout* layout = w.layout()) {
        auto* wrapped = new Wrapped(w);
        wrapped->margins = layout->contentsMargins();
        QLayoutItem* buttons = takeButtons(w, *layout, wrapped->buttonsFrom, wrapped->buttonsAt);
        auto* contents = new QWidget;
        contents->setObjectName(w.objectName() + QStringLiteral("_contents"));
        contents->setLayout(layout); // taken from the window with the widgets it lays out
        auto* outer = new QVBoxLayout(&w);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        w.setProperty(chromeKey, QSize(0, 0));
        area = BoundedScrollArea::around(*contents, boundFor(w), &w);
        outer->addWidget(area);
        keepButtonsOut(w, buttons, *layout, *outer);
        w.setProperty(chromeKey, chromeOf(w, *area));
    }
    if (!area) return;
    area->setObjectName(QLatin1String(scrollName));
    // In a window already shown, shown now: a part still hidden counts for nothing in the window's size,
    // which a refit measures before the next event pass would show it.
    if (w.isVisible())
        for (const char* name : {scrollName, buttonsName})
            if (auto* part = w.findChild<BoundedScrollArea*>(QLatin1String(name)); part && part->isHidden()) part->show();
}

// Where and how large the window is shown when it asks for `size`: within its screen where it has one.
windowplace::Placement onScreen(const QWidget& w, QSize size, QSize least)
{
    const QRect room = windowplace::roomOf(w);
    if (room.isEmpty()) return {size, w.pos()};
    return windowplace::fit(size, w.pos(), least, windowplace::frameOf(w), room);
}

constexpr const char* openingName = "windowRoomOpeningSize";

class OpeningSize : public QObject
{
public:
    OpeningSize(QWidget& w, std::function<QSize()> size) : QObject(&w), size(std::move(size))
    {
        setObjectName(QLatin1String(openingName));
    }
    std::function<QSize()> size;
};

// The size the window's own code would open it at now, if it says.
std::optional<QSize> ownOpeningSize(const QWidget& w)
{
    const auto* own =
        dynamic_cast<OpeningSize*>(w.findChild<QObject*>(QLatin1String(openingName), Qt::FindDirectChildrenOnly));
    if (!own || !own->size) return std::nullopt;
    return own->size();
}

// The window's size at the font it was last fitted to: a size a person gives it at that font is kept,
// the one the layouts force on it while the font changes is not.
class FontFollower : public QObject
{
public:
    explicit FontFollower(QWidget& w) : QObject(&w), window(w)
    {
        setObjectName(QLatin1String(followerName));
        remember();
        // How it opened, side by side: at the size it asks for, pushed up to its least size, or at a size
        // of its own (a stored one) that the least size only raises.
        const QSize least = leastOf(window);
        byHint = {size.width() == hint.width(), size.height() == hint.height()};
        byLeast = {size.width() <= least.width(), size.height() <= least.height()};
        asked = size;
        keepGiven();
    }
    // Whether its size is the one it would open at now, as its screen holds it: else a person (or its own
    // code) gave it another.
    bool atOpeningSize() const
    {
        const QSize least = leastOf(window);
        return window.size() == onScreen(window, opensAt(window.sizeHint().expandedTo(least), least), least).size;
    }
    // A size the window had at a font other than by a refit and other than the one it opens at: a
    // person's, or one its own code gave it.
    void keepGiven()
    {
        given = atOpeningSize() ? QSize() : window.size();
        givenAt = pixelsOf(font);
    }
    static int pixelsOf(const QFont& f) { return f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize(); }
    void remember()
    {
        font = QApplication::font();
        hint = window.sizeHint().expandedTo(leastOf(window));
        size = window.size();
    }
    // The size it would open at now: as its own code says, else found as at its opening from its hint and
    // least size at this font.
    QSize opensAt(QSize nowHint, QSize nowLeast) const
    {
        if (const std::optional<QSize> own = ownOpeningSize(window)) return own->expandedTo(nowLeast);
        const auto side = [](bool byHint, bool byLeast, int asked, int hint, int least) {
            return byHint ? std::max(hint, least) : byLeast ? least : std::max(asked, least);
        };
        return {side(byHint.first, byLeast.first, asked.width(), nowHint.width(), nowLeast.width()),
                side(byHint.second, byLeast.second, asked.height(), nowHint.height(), nowLeast.height())};
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &window) return false;
        if (event->type() == QEvent::Resize && !refitting && QApplication::font() == font) {
            size = window.size();
            given = atOpeningSize() ? QSize() : size;
            givenAt = pixelsOf(font);
        }
        // The contents may grow at any time (a font, a longer table): once laid out, the window is put
        // back on its screen, its contents scrolling where they need more.
        if (event->type() == QEvent::LayoutRequest && !pending) {
            pending = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    pending = false;
                    wholeOnScreen(window);
                    windowplace::keepOnScreen(window);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

    QWidget& window;
    QFont font;
    QSize hint, size;
    std::pair<bool, bool> byHint, byLeast;
    QSize asked;
    QSize given;
    int givenAt = 0;
    bool refitting = false;
    bool pending = false;
};

// A part of the wrap taken out of the window at once (nothing finds it again), deleted once events pass.
void dropPart(QWidget* part)
{
    if (!part) return;
    part->setObjectName(QString());
    part->hide();
    part->deleteLater();
}

// The window's contents taken out of the scroll area wrap put them in, as they were before it: where a
// smaller font lets them fit the screen again, the window opens as a fresh one would. False where the
// place its buttons came from has gone.
bool unwrap(QWidget& w, BoundedScrollArea& area)
{
    if (auto* main = qobject_cast<QMainWindow*>(&w)) {
        QWidget* central = area.takeWidget();
        if (!central) return false;
        dropPart(&area);
        main->setCentralWidget(central); // the area, shown no more, goes once events pass
        central->show();
        return true;
    }
    auto* wrapped = w.findChild<Wrapped*>(QLatin1String(wrappedName), Qt::FindDirectChildrenOnly);
    QLayout* layout = area.widget() ? area.widget()->layout() : nullptr;
    auto* buttonsArea = w.findChild<BoundedScrollArea*>(QLatin1String(buttonsName));
    auto* back = wrapped ? qobject_cast<QBoxLayout*>(wrapped->buttonsFrom.data()) : nullptr;
    QLayout* row = buttonsArea && buttonsArea->widget() ? buttonsArea->widget()->layout() : nullptr;
    if (!wrapped || !layout || (buttonsArea && (!back || !row || row->count() != 1))) return false;
    QLayoutItem* buttons = row ? row->takeAt(0) : nullptr;
    layout->setContentsMargins(wrapped->margins);
    delete w.layout(); // the column of the scroll area and the buttons' row; their widgets stay
    w.setLayout(layout); // taken back from the contents with the widgets it lays out
    if (buttons) {
        const int at = std::clamp(wrapped->buttonsAt, 0, back->count());
        if (QLayout* l = buttons->layout()) {
            l->setParent(nullptr);
            back->insertLayout(at, l);
        } else {
            back->insertWidget(at, buttons->widget());
            delete buttons;
        }
    }
    dropPart(&area);
    dropPart(buttonsArea);
    delete wrapped;
    // Shown now, as wrap shows its parts: the window is measured before the next event pass.
    for (QWidget* part : w.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (part->isHidden() && !part->testAttribute(Qt::WA_WState_ExplicitShowHide) && part != &area &&
            part != buttonsArea)
            part->show();
    return true;
}

// Out of the scroll area where the contents with what the window holds around them fit its screen now.
void unwrapWhereItFits(QWidget& w)
{
    BoundedScrollArea* area = areaOf(w);
    if (!area) return;
    const QSize need = area->contentsLeast() + w.property(chromeKey).toSize(), space = spaceOf(w);
    if (need.width() <= space.width() && need.height() <= space.height()) unwrap(w, *area);
}

FontFollower* followerOf(QWidget& w)
{
    return dynamic_cast<FontFollower*>(w.findChild<QObject*>(QLatin1String(followerName), Qt::FindDirectChildrenOnly));
}

} // namespace

void wholeOnScreen(QWidget& w)
{
    if (!w.isWindow()) return;
    w.ensurePolished();
    if (w.layout()) w.layout()->activate();
    if (BoundedScrollArea* area = areaOf(w)) {
        w.setProperty(chromeKey, chromeOf(w, *area));
        // Told again only where its bound moved: the window's layout asked anew sends the window another
        // layout request, which brought it back here without end (a window that scrolled never rested,
        // and a file dialog opened on it had each of its widgets walked at every turn).
        const QSize bound = boundFor(w)();
        if (area->property(toldBoundKey).toSize() != bound) {
            area->setProperty(toldBoundKey, bound);
            area->updateGeometry();
        }
        // The window's least size follows the new bound now: a fit right after reads it.
        if (w.layout()) w.layout()->activate();
        return;
    }
    const QSize least = leastOf(w), space = spaceOf(w);
    if (least.width() <= space.width() && least.height() <= space.height()) return;
    wrap(w);
    if (w.layout()) w.layout()->activate();
}

bool scrolls(const QWidget& w) { return areaOf(w) != nullptr; }

void measureAnew(QWidget& w)
{
    for (QWidget* part : w.findChildren<QWidget*>())
        if (part->window() == &w) part->updateGeometry();
    for (QLayout* layout : w.findChildren<QLayout*>())
        layout->invalidate();
    if (QLayout* top = w.layout()) {
        top->invalidate();
        top->activate();
    }
}

void setOpeningSize(QWidget& w, std::function<QSize()> size)
{
    delete w.findChild<QObject*>(QLatin1String(openingName), Qt::FindDirectChildrenOnly);
    new OpeningSize(w, std::move(size));
}

void followFont(QWidget& w)
{
    if (!w.isWindow() || followerOf(w)) return;
    w.installEventFilter(new FontFollower(w));
}

void refitToFont(QWidget& w)
{
    FontFollower* f = followerOf(w);
    if (!f || f->font == QApplication::font()) return;
    if (w.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
        f->remember();
        return;
    }
    measureAnew(w);
    unwrapWhereItFits(w);
    measureAnew(w);
    wholeOnScreen(w);
    measureAnew(w); // once more where its contents went into a scroll area just now
    const QSize least = leastOf(w);
    const QSize hint = w.sizeHint().expandedTo(least);
    // At the size it opens at, it takes the one it would open at with this font, as a window opened anew.
    // A size given otherwise changes by as much as its hint (a person's larger size grows with the
    // contents), never below the size it would open at with this font, nor, at a font as large as the one
    // it was given at, below that size (the screen may have cut it at a larger one).
    const QSize opens = f->opensAt(hint, least).expandedTo(least);
    QSize target = opens;
    if (f->given.isValid()) {
        target = target.expandedTo(f->size + hint - f->hint);
        if (FontFollower::pixelsOf(QApplication::font()) >= f->givenAt) target = target.expandedTo(f->given);
    }
    f->refitting = true;
    const windowplace::Placement p = onScreen(w, target, least);
    w.resize(p.size);
    if (!windowplace::roomOf(w).isEmpty()) w.move(p.frameAt);
    f->refitting = false;
    f->remember();
}

} // namespace windowroom
