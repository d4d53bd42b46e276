/*
 * Registers two window factories in the caller's table, each keyed by an action name and marked to
 * build a new window per request.
 */
#include "powder_windows.h"

#include "patterneditor_window.h"
#include "powder_window.h"

#include "app/tool_windows.h"
#include "widgets/window_place.h"

void addPowderWindows(toolwindows::Factories& table)
{
    using toolwindows::Instances;
    table.add({QStringLiteral("actionPattern_editor"), Instances::NewEach,
               toolwindows::deletedOnClose<PatternEditor_window>, {}});
    // The first open simulator stays on top.
    table.add({QStringLiteral("actionPowder_pattern"), Instances::NewEach,
               [](QWidget* main, int alreadyOpen) {
                   auto* w = new Powder_window(main);
                   // Qt deletes the window once its close is accepted, so a plain pointer kept
                   // from here dangles afterwards.
                   w->setAttribute(Qt::WA_DeleteOnClose);
                   if (alreadyOpen == 0) windowplace::keepOnTop(*w);
                   return w;
               },
               {}});
}
