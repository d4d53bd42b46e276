#pragma once

#include <QString>
#include <functional>

class App_settings;
class GLWidget;
class QWidget;

// The tiled picture export of a structure view (widgets/graphic_export.h does the tiling, cropping and
// pasting), shared by every window that has one: the view renders zoom x zoom tiles, the texts are drawn
// into the large picture at their enlarged sizes, and the axes and legend insets are pasted into its corners.
namespace viewexport {

// Which texts and insets the picture gets: atom names, the coordinate-axes inset and the legend. The scene
// labels and the text guides are always drawn.
struct Texts
{
    bool atomLabels = false;
    bool axes = false;
    bool legend = false;
};

// Renders the picture of `view` at `zoom` times its size under a window-modal progress dialog of `parent`,
// with the sizes and shifts of the texts and insets from `settings`, and writes it as PNG (".png" added)
// through a temporary file that replaces `fileName` only when complete. False with the reason; a Cancel
// writes nothing and returns false with *cancelled set and no reason. The view shows its own box again
// afterwards, or the one a new model gave it meanwhile. `stop`, asked after each event pass, ends the export as a Cancel does (the caller's window or
// model is to go).
bool exportView(QWidget* parent, GLWidget& view, const App_settings& settings, const Texts& texts,
                const QString& fileName, int zoom, QString* why, bool* cancelled = nullptr,
                const std::function<bool()>& stop = {});

// Asks where the picture goes (a PNG file, starting in `directory`) and at what zoom factor; false when
// either question is cancelled. `askName` (caption, start, filter; empty: cancelled) asks for the file
// where given, else the save dialog does. Where the process has no 3-D views it says so and asks nothing.
bool askTarget(QWidget* parent, const QString& directory, QString* fileName, int* zoom,
               const std::function<QString(const QString& caption, const QString& start,
                                           const QString& filter)>& askName = {});

} // namespace viewexport
