#include "orientation_windows.h"

#include "instrument_window.h"
#include "ub_window.h"

#include "app/tool_windows.h"
#include "widgets/window_place.h"

void addOrientationWindows(toolwindows::Factories& table)
{
    using toolwindows::Instances;
    // One dialog at a time; OK stores the instrument through changeOrientation.
    table.add({QStringLiteral("actionInstrument"), Instances::RaiseOpen,
               toolwindows::deletedOnClose<Instrument_window>,
               {}});
    // Modeless and on top; OK stores the table through changeOrientation.
    table.add({QStringLiteral("actionOrientation_matrix"), Instances::RaiseOpen,
               [](QWidget* main, int) {
                   auto* w = new UB_window(main);
                   w->setWindowTitle(QObject::tr("Orientation matrix"));
                   windowplace::keepOnTop(*w);
                   w->setAttribute(Qt::WA_DeleteOnClose);
                   return w;
               },
               {}});
}
