/*
 * Adds three entries to the tool-window table, each pairing an action name with the deletedOnClose
 * factory for its window type. Only the multipoles entry has a follow-up step.
 */
#include "formfactor_windows.h"

#include "formfactor_list.h"
#include "manage_ff.h"
#include "multipoles_window.h"

#include "app/tool_windows.h"

#include <QCoreApplication>
#include <QPointer>

void addFormFactorWindows(toolwindows::Factories& table)
{
    using toolwindows::Instances;
    table.add({QStringLiteral("actionMultipoles"), Instances::RaiseOpen,
               toolwindows::deletedOnClose<Multipoles_window>,
               // Its first drawing waits until it is on screen; a window closed meanwhile draws nothing.
               [](QWidget* w) {
                   // Processing events can close and delete the window, which sets the QPointer to
                   // null; a raw pointer would dangle at the visibility check.
                   QPointer<Multipoles_window> window(static_cast<Multipoles_window*>(w));
                   QCoreApplication::processEvents();
                   if (window && window->isVisible()) window->initialize();
               }});
    table.add({QStringLiteral("actionManage_user_defined"), Instances::RaiseOpen,
               toolwindows::deletedOnClose<Manage_ff>,
               {}});
    table.add({QStringLiteral("actionView_list"), Instances::RaiseOpen,
               toolwindows::deletedOnClose<Formfactor_list>,
               {}});
}
