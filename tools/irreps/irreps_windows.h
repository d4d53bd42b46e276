#pragma once

namespace toolwindows {
class Factories;
}

// The representation-analysis window joins the tool-window table.
void addIrrepsWindows(toolwindows::Factories& table);
