#pragma once

namespace toolwindows {
class Factories;
}

// The spin-correlation window joins the tool-window table.
void addSpincorrWindows(toolwindows::Factories& table);
