#pragma once

namespace toolwindows {
class Factories;
}

// The form-factor windows (multipoles, user-defined elements, the list) join the tool-window table.
void addFormFactorWindows(toolwindows::Factories& table);
