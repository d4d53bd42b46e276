#pragma once

namespace toolwindows {
class Factories;
}

// The structure editor's own dialog of an action (the basis vectors) joins the tool-window table.
void addStructureWindows(toolwindows::Factories& table);
