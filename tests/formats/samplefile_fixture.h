#pragma once

// A sample model that uses every block of the sample file, for the sample-file tests and the bench.

#include "formats/samplefile.h"

namespace samplefile_fixture {

// Three phases (plain, local-susceptibility and magnetic-space-group), every form-factor model, domains,
// twins, faces, bonds, guides of every kind, data sets, constraints, a stored fit with uncertainties and
// the run's covariance, four powder patterns (one per background type) and a batch result. `extraSites`
// adds that many plain sites to every phase.
SampleFile fullModel(int extraSites = 0);

// The first line two file texts differ in, both lines quoted, or their lengths where one ends first.
QString firstDifference(const QByteArray& a, const QByteArray& b);

} // namespace samplefile_fixture
