#pragma once

#include <QStringList>
#include <functional>

// Runs `action` and answers every message box it opens with its default button, as a person reading it
// would; returns the texts of the boxes in order (empty when none opened).
QStringList runAnsweringMessageBoxes(const std::function<void()>& action);
