#pragma once

#include <QTime>

// The automatic dark mode's period of the day. Times compare as milliseconds since midnight.
namespace darkperiod {

// Dark when from < till and from <= t <= till, or, when the period wraps past midnight (from >= till),
// when t >= from or t <= till; equal ends make the whole day dark.
bool isDark(QTime t, QTime from, QTime till);

// Milliseconds from `now` to the next boundary of the period (`from` or `till`), at most one day ahead: the
// interval of the main window's single-shot dark-mode timer.
int msecsToNextBoundary(QTime now, QTime from, QTime till);

} // namespace darkperiod
