#pragma once

#include <cstddef>

// Qt's item views are built without exceptions: an item that cannot be allocated there dereferences the
// failed allocation and stops the program. A table that is about to grow by many items asks for their
// memory once first, so that a machine short of it refuses the fill with std::bad_alloc, which the caller
// (an edit that undoes itself, a window that is not opened) can meet.
namespace tableroom {

// Throws std::bad_alloc when `items` items of about `bytesPerItem` each (the item, its values and the
// view's share of it, with room to spare) cannot be had now; holds nothing once it returns.
void reserve(std::size_t items, std::size_t bytesPerItem);

} // namespace tableroom
