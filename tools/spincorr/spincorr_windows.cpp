#include "spincorr_windows.h"

#include "spincorr_window.h"

#include "app/tool_windows.h"

void addSpincorrWindows(toolwindows::Factories& table)
{
    // One window; it builds the supercell of the current phase once it is on screen.
    table.add({QStringLiteral("actionSpin_correlations"), toolwindows::Instances::RaiseOpen,
               toolwindows::deletedOnClose<Spincorr_window>,
               [](QWidget* w) { static_cast<Spincorr_window*>(w)->initialize(); }});
}
