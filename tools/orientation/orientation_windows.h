#pragma once

namespace toolwindows {
class Factories;
}

// The instrument dialog and the orientation matrix window join the tool-window table.
void addOrientationWindows(toolwindows::Factories& table);
