#pragma once

class QTableView;

namespace columnfitter {

// Each column of the view as wide as its header and the cells it measures, the room left over shared
// equally; where the view is narrower the table scrolls. The needs are measured again when the rows, the
// headers or the font change, not at each resize; a measure reads up to the header's precision of rows.
// Owned by the view; call once its model is set.
void fit(QTableView& view);

} // namespace columnfitter
