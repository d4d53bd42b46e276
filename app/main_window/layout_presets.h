#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

class QMainWindow;

// The six built-in dock layouts of View > Presets, each a window state (QMainWindow::saveState, version 0)
// drawn at build time from the bare form.
namespace layoutpresets {

struct Preset
{
    const char* action;   // the View > Presets entry
    const char* resource; // the stored state
};
const std::vector<Preset>& presets();
// The resource of the entry named `action`; empty for any other name.
QString resourceFor(const char* action);

// Restores the state stored under `resource` on `window`; false, with the window unchanged, when the
// resource is missing or the state does not fit.
bool apply(QMainWindow& window, const QString& resource);

} // namespace layoutpresets
