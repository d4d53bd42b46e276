#pragma once

namespace toolwindows {
class Factories;
}

// The detached views (the "Full window" unit cell and the multi-q structure) join the tool-window table.
void addDetachedWindows(toolwindows::Factories& table);
