// Magnetic space-group table reader: the input is a table file.

#include "fuzz_input.h"
#include "tables/magneticspacegroups.h"

// Replaces the content of one in-memory file with each input and builds the table from its path,
// then checks the result from the group total down to the lists of each Wyckoff position.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static fuzz::MemoryFile file;
    const MagneticSpaceGroups table(file.write(data, size));
    fuzz::require(table.groupsByIndex.size() <= 1651, "no more groups than the table has");
    // With 1650 groups, an empty loadProblem() stops the run; with all 1651 it may be empty or
    // not.
    fuzz::require(table.groupsByIndex.size() == 1651 || !table.loadProblem().isEmpty(),
                  "a table read only in part says so");
    for (const auto& g : table.groupsByIndex)
        for (const auto& w : g.bnsWyckoffPositions)
            fuzz::require(w.offsets.size() == w.positionCount && w.positionMatrices.size() == w.positionCount &&
                              w.momentMatrices.size() == w.positionCount,
                          "a Wyckoff position holds as many positions as it counts");
    return 0;
}
