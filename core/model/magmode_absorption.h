#pragma once

class MagMode;

// The absorption and incoherent cross sections of the phase's cell atoms at wavelength lambda (angstrom),
// in barn per cell: what MagMode::calcMu stores in linearAbsorption, for readers that must not write it.
double linearAbsorptionAt(const MagMode& phase, double lambda);
