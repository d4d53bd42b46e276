/*
 * Registers the intensity map window so each request opens a new one, deleted on close.
 */
#include "intmaps_windows.h"

#include "intmaps_window.h"

#include "app/tool_windows.h"

void addIntmapsWindows(toolwindows::Factories& table)
{
    table.add({QStringLiteral("actionIntensity_map"), toolwindows::Instances::NewEach,
               toolwindows::deletedOnClose<Intmaps_window>,
               {}});
}
