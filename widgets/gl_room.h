#pragma once

// Whether this process may make 3-D views. Under a limit on address space (`ulimit -v`) the software GL
// driver starts a thread per core and compiles its shaders at start-up; with too little room it aborts
// the program or makes no context, and a window holding a GL child is then composed through GL that is
// not there, so it draws black. Where the room is short the program starts without any 3-D view: each
// view's place shows why, and no GL widget enters a window.
//
// Calling order: main() decides once, before the application object exists (decide()); tests may set
// the reason themselves (setOffReason()) before they make windows.
#include <QString>

#include <cstdint>

class QLabel;
class QWidget;

namespace glroom {

// The soft limit on this process's address space in bytes, 0 where there is none.
std::uint64_t addressSpaceLimit();

// The address space the 3-D views need to start: the program with its GL driver, and a thread stack
// and arena per driver thread (one per core, at most 32).
std::uint64_t neededFor(int cores);

// The address space the started views keep needing to compose the windows (the driver's frame buffers and
// its copies of the scene's buffers): a model may not take it, since the driver has no way back from a
// failed allocation (it crashes or waits without end).
std::uint64_t keptForDrawing();

// Why there are no 3-D views under `limit` bytes of address space (0: no limit) on `cores` cores; "" where
// they may be made.
QString reasonFor(std::uint64_t limit, int cores);

// Why the program does not start at all under `limit` bytes (0: no limit), "" where it may: with less,
// the display's shared memory for the windows' pictures cannot be mapped and the first paint ends it.
QString startRefusal(std::uint64_t limit);

// Takes reasonFor() of this process; where the views are off also keeps Qt from loading its GL
// integration at all. Before QApplication.
void decide();

// The reason in force; "" where the 3-D views are on.
QString offReason();
void setOffReason(const QString& reason);
inline bool viewsOn() { return offReason().isEmpty(); }

// The label a window shows in a view's place (object name "viewOffNote").
QLabel* offNote(QWidget* parent);

} // namespace glroom
