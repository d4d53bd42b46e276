/*
 * Asks getParameterName for positions 0 to count - 1 in order; a count of 0 gives an empty list.
 */
#include "viewer_results.h"

#include "model/magmode.h"
#include "model/powderpattern.h"

namespace viewerresults {

QStringList snapshotNames(PhaseView phases, const std::vector<PowderPattern*>& patterns, int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << getParameterName(phases, patterns, i, false);
    return names;
}

} // namespace viewerresults
