#pragma once

// The fit window's layout in the settings store (group "Quorvex"): one table of keys, read when the
// window opens and written when it closes.

#include <QRect>
#include <vector>

namespace fitlayout {

inline constexpr const char* sizeKey = "FWsize";
inline constexpr const char* positionKey = "FWpos";

struct SplitterKey
{
    const char* key;
    const char* splitter; // object name in the form
};
const std::vector<SplitterKey>& splitterKeys();

// `frame` moved (and, only if it is larger, shrunk) into `available`: a position stored on another screen
// never leaves the window out of reach.
QRect fitInto(const QRect& frame, const QRect& available);

} // namespace fitlayout
