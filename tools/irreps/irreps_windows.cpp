#include "irreps_windows.h"

#include "irreps_window.h"

#include "app/tool_windows.h"

void addIrrepsWindows(toolwindows::Factories& table)
{
    // The analysis is of the phase current when the window opens, made again on Reload once that phase
    // changed; a closed window is gone, so the next request analyses the then current phase. A transfer
    // changes the analysed phase through changeModel, which shows it again.
    table.add({QStringLiteral("actionIrreps"), toolwindows::Instances::RaiseOpen,
               toolwindows::deletedOnClose<Irreps_window>,
               {}});
}
