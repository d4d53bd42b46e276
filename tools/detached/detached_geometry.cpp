/*
 * Maps a detached window to its settings keys and first-open size, and moves that geometry between
 * a widget and QSettings. restore and store both take their keys from keysOf and use the same
 * settings group, so what one writes the other finds.
 */
#include "detached_geometry.h"

#include "widgets/settings_store.h"
#include "widgets/window_place.h"

#include <QSettings>
#include <QWidget>
#include <array>

namespace detachedgeometry {

namespace {

const std::array<Keys, 3>& rows()
{
    // Static storage, because keysOf hands out references into this table.
    static const std::array<Keys, 3> table = {{
        {Window::UnitCell, "ucDetachWindowSize", "ucDetachWindowPosition", {900, 720}},
        {Window::MultiQ, "multiqWindowSize", "multiqWindowPosition", {900, 720}},
        {Window::SpinCorrelation, "spinCorrWindowSize", "spinCorrWindowPosition", {1300, 780}},
    }};
    return table;
}

} // namespace

const Keys& keysOf(Window window)
{
    for (const Keys& k : rows())
        if (k.window == window) return k;
    // A value without a row falls back to the unit-cell row and so shares its keys.
    return rows().front();
}

QSize defaultSize(Window window) { return keysOf(window).firstOpen; }
QPoint defaultPosition() { return {200, 80}; }

void restore(QWidget& w, Window window)
{
    const Keys& k = keysOf(window);
    QSettings s;
    s.beginGroup(QLatin1String(settingsstore::group()));
    QSize size = s.value(QLatin1String(k.size), k.firstOpen).toSize();
    // A stored value that is no size converts to an invalid QSize, and 0 x 600 is valid but empty;
    // both give way to the first-open size.
    if (!size.isValid() || size.isEmpty()) size = k.firstOpen;
    const QPoint at = s.value(QLatin1String(k.position), defaultPosition()).toPoint();
    s.endGroup();
    windowplace::place(w, size, at);
}

void store(const QWidget& w, Window window)
{
    const Keys& k = keysOf(window);
    QSettings s;
    s.beginGroup(QLatin1String(settingsstore::group()));
    s.setValue(QLatin1String(k.size), w.size());
    s.setValue(QLatin1String(k.position), w.pos());
    s.endGroup();
}

} // namespace detachedgeometry
