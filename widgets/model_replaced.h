#pragma once

#include <QVariant>
#include <QWidget>

// A tool window closed because a file's model took the place of the one it showed, or by File > Reset: its
// closing questions ("save the results into the model?") would write into a model that never held what
// they ask about, or that goes at once. The command asked them before (HeldWork), and the main window marks
// the window just before it closes it. A window that closes its own held-work windows with it (the fit
// window its data reduction) asked them too, and marks them the same way.
namespace modelreplaced {

inline constexpr char kProperty[] = "modelReplaced";

inline void mark(QWidget& w) { w.setProperty(kProperty, true); }
inline bool marked(const QWidget& w) { return w.property(kProperty).toBool(); }

} // namespace modelreplaced
