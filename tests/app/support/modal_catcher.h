#pragma once

#include <QStringList>
#include <functional>

// Runs `action` and closes every message box it opens with OK once shown, as a person reading it would
// (boxesShownBy); returns the texts of the boxes in order (empty when none opened).
QStringList runAnsweringMessageBoxes(const std::function<void()>& action);
