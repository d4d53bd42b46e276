#pragma once

namespace toolwindows {
class Factories;
}

// The small dialogs of this layer (settings, scale, extinction, about) join the tool-window table.
void addAppWindows(toolwindows::Factories& table);
