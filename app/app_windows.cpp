/*
 * Adds one table row for each small dialog, under its action's name, with the function that makes
 * it. The scale row alone also carries a filling step, which reads the document through the host
 * above the new window.
 */
#include "app_windows.h"

#include "about_window.h"
#include "app_host.h"
#include "ext_window.h"
#include "scale_window.h"
#include "settings_window.h"
#include "tool_windows.h"

#include "model/magmode.h"

namespace {

// An empty list gives `fallback`, so a phase without scale factors shows 1.0 and one without
// ratios 0.0.
double firstOr(const std::vector<double>& v, double fallback) { return v.empty() ? fallback : v.front(); }

} // namespace

void addAppWindows(toolwindows::Factories& table)
{
    using toolwindows::Instances;
    table.add({QStringLiteral("actionSettings"), Instances::RaiseOpen,
               toolwindows::deletedOnClose<Settings_window>, {}});
    // The scale window shows the first scale factor and lambda/2 ratio of phase 1 as they are when it opens.
    table.add({QStringLiteral("actionScale"), Instances::RaiseOpen, toolwindows::deletedOnClose<Scale_window>,
               [](QWidget* w) {
                   AppHost* host = appHostOf(w->parentWidget());
                   if (!host || host->phaseList().empty()) return;
                   const MagMode& first = *host->phaseList().front();
                   // The cast is unchecked, so this row's maker must stay the one for
                   // Scale_window.
                   static_cast<Scale_window*>(w)->disp_scale(firstOr(first.scale, 1.0), firstOr(first.lambdaHalf, 0.0));
               }});
    table.add({QStringLiteral("actionExtinction"), Instances::RaiseOpen,
               toolwindows::deletedOnClose<Ext_window>, {}});
    table.add({QStringLiteral("actionAbout_Quorvex"), Instances::RaiseOpen,
               toolwindows::deletedOnClose<About_window>, {}});
}
