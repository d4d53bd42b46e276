#pragma once

// Structure-factor sums over the unit-cell atoms of a phase, for the nuclear, X-ray and Schwinger
// calculations of a reflection (hkl_nuclear.cpp).
//
// The atoms are copied once into flat arrays (positions, weights, rotated displacement tensors, atom pairs
// related by the centre of symmetry); those arrays are rebuilt whenever anything they were made from has
// changed. Every reflection reads the atoms' current values and compares them with the values the arrays
// were made from, so a refinement that changes a parameter between two evaluations never sees stale
// data; inside hkl::SameModel the comparison is made once per table. The tables and the last few sums of
// each are kept per thread.

#include <Eigen/Core>
#include <complex>
#include <cstddef>
#include <cstdint>

class MagMode;

namespace hklsum {

// What one atom scatters with.
enum class Weight {
    Neutron,      // occupancy x scattering length
    Xray,         // occupancy x (f0 + f' + i f'')
    Schwinger,    // occupancy x (Z - f0), the electrons that do not screen the nucleus
    SchwingerXray // occupancy x (Z - f0 - f' - i f'')
};

// The reflection-dependent part of the weights: s = sin(theta) / lambda of the phase, the wavelength (it
// selects the dispersion pair), the phase's overall B, and whether each atom's own displacement
// parameters apply.
struct Reflection
{
    Weight weight = Weight::Neutron;
    double s = 0;
    double lambda = 0;
    double overallB = 0;
    bool atomicDisplacement = false;
};

class Table;

// The table of a phase's unit-cell atoms (visited site by site through the running end indices), checked
// against the atoms now and rebuilt if they changed. The reference stays valid until the next call.
// `formFactors` selects the X-ray and Schwinger weights, else the neutron scattering lengths.
Table& tableOf(const MagMode& phase, bool formFactors, bool atomicDisplacement);

// occupancy x weight x T x exp(-2 pi i h.r) summed over the table's atoms, T the displacement factor of
// each atom for h. The reflection's atomicDisplacement must be the table's.
std::complex<double> structureFactor(Table& table, const Eigen::Vector3d& h, const Reflection& r);

// sin x and cos x of n angles x in radians, to rounding like the library's functions.
void sinCos(const double* x, size_t n, double* s, double* c);

// hkl::SameModel: while one lives on this thread, each table is checked against its phase once, and the
// magnetic sum (hkl::calcFm) copies each domain's magnetic-cell atoms once: their moments, positions and
// form factors too must not change in it unless modelChanged() is called.
void enterSameModel();
void leaveSameModel();
// The cells were regenerated: every table is checked again on its next use, also inside a scope.
void modelChanged();
// 0 outside a scope; inside one a number of this thread that changes with each outermost scope and with
// modelChanged(): what was read of the model under one number holds while it lasts.
uint64_t sameModelScope();

// Tests: take the portable kernels instead of the ones for the running processor, and drop every cached
// table (the next call rebuilds from the atoms).
void useGenericKernels(bool generic);
void clearTables();
// Whether the last structureFactor call summed atom pairs related by a centre of symmetry.
bool lastSumUsedCentre();

} // namespace hklsum
