#pragma once

class QWidget;
struct Map3dSource;
namespace toolwindows {
class Factories;
}

// The bonds and guides-to-the-eye dialogs join the tool-window table.
void addEditorWindows(toolwindows::Factories& table);

// A new 3-D map window on `source`, the child of `parent`, shown and fitted; it deletes itself when closed.
QWidget* openMap3dWindow(QWidget* parent, const Map3dSource& source);
