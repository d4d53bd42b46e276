#pragma once

// Integration files of peak-integration programs (.col, .fsq, .sf, .bra) read into raw records for the
// data-reduction window.

#include "datasets_common.h"

struct IntegrationRead
{
    Outcome outcome;
    Dataset records;
    int negative = 0;  // intensities set to 0
    int zeroSigma = 0; // uncertainties set to 1
    int nanSigma = 0;  // reflections dropped
    QString report;    // the counted lines, empty when nothing was counted
};

namespace datasets {

// The format follows the suffix of `path` (any case). Refused for other suffixes, at the first line that
// does not hold its numbers, and when no reflection is left.
IntegrationRead readIntegration(const QByteArray& bytes, const QString& path);

} // namespace datasets
