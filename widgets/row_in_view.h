#pragma once

class QTableView;

// A table that keeps room for its header and one whole row at every font: a layout short of room then
// scrolls the table's dock or window to it, instead of leaving the table its header alone.
namespace rowinview {

// The least height of a table of these parts: its frame (each side), header, one row, and the horizontal
// scroll bar where one shows (0 where none).
int leastHeight(int frame, int header, int row, int bar);

// From now on the table's least height follows its frame, header, first row (the default row height
// while it has none) and horizontal scroll bar as the font, style, rows and columns change; never less
// than the least height it had.
void keep(QTableView& table);

} // namespace rowinview
