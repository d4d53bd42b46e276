#pragma once

namespace toolwindows {
class Factories;
}

// The intensity map joins the tool-window table: a new map on every request, each with its own tables.
void addIntmapsWindows(toolwindows::Factories& table);
