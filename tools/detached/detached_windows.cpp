#include "detached_windows.h"

#include "multiq_window.h"
#include "uc_detach_window.h"

#include "app/tool_windows.h"

namespace {

template <class W> toolwindows::Kind detached(const QString& action)
{
    return {action, toolwindows::Instances::RaiseOpen,
            toolwindows::deletedOnClose<W>,
            // The view takes the main view's rotation and box once it is shown.
            [](QWidget* w) { static_cast<W*>(w)->initialize(); }};
}

} // namespace

void addDetachedWindows(toolwindows::Factories& table)
{
    // One each; a closed one is gone, and the next request builds a new one from the current phase and
    // domain.
    table.add(detached<Uc_detach_window>(QStringLiteral("detach")));
    table.add(detached<Multiq_window>(QStringLiteral("actionMulti_q_structure")));
}
