#include "table_room.h"

#include <new>

namespace tableroom {

void reserve(std::size_t items, std::size_t bytesPerItem)
{
    if (items == 0 || bytesPerItem == 0) return;
    // Held through a volatile pointer: the request is made and given back, not optimised away.
    char* volatile room = static_cast<char*>(::operator new(items * bytesPerItem));
    ::operator delete(room);
}

} // namespace tableroom
