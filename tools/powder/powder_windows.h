#pragma once

namespace toolwindows {
class Factories;
}

// The pattern editor and the powder simulator join the tool-window table; both open a new window on
// every request.
void addPowderWindows(toolwindows::Factories& table);
