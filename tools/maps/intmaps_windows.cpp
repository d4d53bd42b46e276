#include "intmaps_windows.h"

#include "intmaps_window.h"

#include "app/tool_windows.h"

void addIntmapsWindows(toolwindows::Factories& table)
{
    table.add({QStringLiteral("actionIntensity_map"), toolwindows::Instances::NewEach,
               [](QWidget* main, int) {
                   auto* w = new Intmaps_window(main);
                   w->setAttribute(Qt::WA_DeleteOnClose);
                   return w;
               },
               {}});
}
