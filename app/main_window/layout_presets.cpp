/*
 * Looks a menu action's name up in a fixed table and hands the bytes stored under its resource to
 * the window as a dock state.
 */
#include "layout_presets.h"

#include <QFile>
#include <QMainWindow>

namespace layoutpresets {

const std::vector<Preset>& presets()
{
    static const std::vector<Preset> rows = {
        {"actionClassic", ":/classicView.txt"},     {"actionCompact", ":/compactView.txt"},
        {"actionCompact_2", ":/compact2View.txt"},  {"actionStructure", ":/structureView.txt"},
        {"actionHkl", ":/hklView.txt"},             {"actionUnit_cell", ":/unitCellView.txt"},
    };
    return rows;
}

QString resourceFor(const char* action)
{
    for (const Preset& p : presets())
        if (qstrcmp(p.action, action) == 0) return QLatin1String(p.resource);
    return QString();
}

bool apply(QMainWindow& window, const QString& resource)
{
    QFile f(resource);
    if (!f.open(QIODevice::ReadOnly)) return false;
    // restoreState() refuses a state saved under another version number, so the 0 must match the
    // one given to saveState().
    return window.restoreState(f.readAll(), 0);
}

} // namespace layoutpresets
