#pragma once

#include "spin_config.h"

#include <QByteArray>
#include <QIODevice>
#include <vector>

// The spin files of the reverse-Monte-Carlo spin refinement: a header of keyword lines (CELL a b c alpha
// beta gamma; BOX nx ny nz; FORM_FACTOR_J0 A a B b C c D; SITE x y z, the n-th SITE line site n; SCALE s)
// and a block of "SPIN s i j k Sx Sy Sz" lines, the spin components along the unit vectors of the cell
// axes. The first SPIN line ends the header, the first other line (a blank one too) the block. Other
// header lines are ignored.
namespace spincorr {

// An atom of the phase a file site may stand for.
struct PhaseAtom
{
    Eigen::Vector3d position = Eigen::Vector3d::Zero(); // fractional
    int siteIndex = 0;                                  // 0-based phase site
};

// The unit-cell atoms of a phase, in order.
std::vector<PhaseAtom> phaseAtomsOf(const MagMode& phase);

struct SpinFileRead
{
    bool ok = false;
    QString message; // "line 12: ..." when refused
    Configuration configuration;
    long long expectedSpins = 0; // nx ny nz sites, the progress range
    bool cancelled = false;
};

// Reads `bytes` into a new configuration. `previous` gives the scale and form factor a file without
// SCALE or FORM_FACTOR_J0 keeps. A file site takes the exact position and the site of the first atom of
// `atoms` closer than 0.01 (fractional coordinates, unwrapped). Refused, naming the line: a keyword line
// with missing fields or a field that is no finite number, a cell that is not real, a BOX before the
// CELL line or with a count below 1, a SPIN before the BOX line or naming a site that no SITE line
// gave, more SPIN lines than BOX cells times SITE lines; a file without CELL or BOX. A cancel keeps the
// spins read so far.
SpinFileRead readSpinFile(const QByteArray& bytes, const std::vector<PhaseAtom>& atoms, const Configuration& previous,
                          SpinCorrMonitor* monitor = nullptr);

// The largest spin file read: a box of some 10^6 spins at about 40 bytes a line, with room to spare.
constexpr qint64 kSpinFileLimit = 256LL << 20;
// The longest line read (its end of line apart): a keyword with seven numbers, or a header note, with
// room to spare. A longer line is refused, naming it, before it is split into fields.
constexpr int kMaxLineBytes = 64 << 10;

// The same from an open device, read line by line up to the refusal or the end of the spin block (a file
// whose spins outnumber its box is not read past the first one over); refused, naming the line, once more
// than `limit` bytes are read, or at a line longer than kMaxLineBytes.
SpinFileRead readSpinFile(QIODevice& in, const std::vector<PhaseAtom>& atoms, const Configuration& previous,
                          SpinCorrMonitor* monitor = nullptr, qint64 limit = kSpinFileLimit);

} // namespace spincorr
