/*
 * Names the settings entries of the fit window's splitters and brings a stored window frame back
 * into the area that is available.
 */
#include "fit_layout.h"

#include <algorithm>

namespace fitlayout {

const std::vector<SplitterKey>& splitterKeys()
{
    static const std::vector<SplitterKey> keys = {
        {"FWsplitterState", "splitter"},
        {"FWsplitterState2", "splitter_2"},
        {"FWverticalSplitterState2", "splitter_3"},
        {"FWverticalSplitterState", "verticalSplitter"},
        {"FWpowderPatternSplitterState", "splitter_4"},
    };
    return keys;
}

QRect fitInto(const QRect& frame, const QRect& available)
{
    if (available.isEmpty()) return frame;
    const int w = std::min(frame.width(), available.width()),
              h = std::min(frame.height(), available.height());
    // w never exceeds the available width, so the upper bound cannot fall below the lower one,
    // which std::clamp requires. A frame 800 wide at x = 3000 lands at 1120 when the area spans 0
    // to 1919.
    const int x = std::clamp(frame.x(), available.left(), available.left() + available.width() - w);
    const int y = std::clamp(frame.y(), available.top(), available.top() + available.height() - h);
    return {x, y, w, h};
}

} // namespace fitlayout
