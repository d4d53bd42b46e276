#pragma once

// The links between powder patterns of a fit (a parameter of one pattern constrained to the same
// parameter of another), kept right when a pattern leaves the list.

#include <vector>

class PowderPattern;

namespace patternlinks {

// Pattern `removed` leaves `patterns` (which still hold it at that index or no longer do): links to it
// are dropped and links to the patterns behind it move up by one.
void dropPattern(const std::vector<PowderPattern*>& patterns, int removed);

} // namespace patternlinks
