#include "editor_windows.h"

#include "bonds_window.h"
#include "guidestotheeye_window.h"
#include "map3d_window.h"

#include "app/tool_windows.h"
#include "widgets/window_place.h"

namespace {

template <class W> QWidget* onTop(QWidget* main)
{
    auto* w = new W(main);
    w->setAttribute(Qt::WA_DeleteOnClose);
    windowplace::keepOnTop(*w);
    return w;
}

} // namespace

void addEditorWindows(toolwindows::Factories& table)
{
    // One dialog each, kept on top; a request while one is open does nothing. Each edits the phase current
    // when it opens and writes back into that phase.
    using toolwindows::Instances;
    table.add({QStringLiteral("actionBonds"), Instances::KeepOpen, [](QWidget* main, int) { return onTop<Bonds_window>(main); }, {}});
    table.add({QStringLiteral("actionGuides_to_the_eye"), Instances::KeepOpen,
               [](QWidget* main, int) { return onTop<GuidesToTheEye_window>(main); }, {}});
}

QWidget* openMap3dWindow(QWidget* parent, const Map3dSource& source) { return Map3d_window::open(parent, source); }
