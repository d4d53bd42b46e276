#pragma once

#include "tables/elementtables.h"

#include <QString>
#include <string>
#include <vector>

// A weighted sum of built-in ions such as "0.3*MCo2 + 0.7*MFe2", condensed into one record's worth of values:
// the <j0> and X-ray coefficients fitted to the weighted sums of the components' curves, and the weighted
// sums of scattering lengths, cross sections, atomic numbers and anomalous dispersion.
namespace lincombi {

struct Parsed
{
    bool evaluated = false; // false for an empty or blank text: nothing to judge
    bool accepted = false;
    bool badNumber = false; // a weight that does not start with a number ("stod")
    QString why;            // what was refused
    bool magnetic = false;  // every component has a magnetic form factor
    std::vector<double> weights;
    std::vector<std::string> symbols; // upper-cased table keys
};

// Splits at '+' (a lone leading '+' is the sign of the first weight; runs of '+' separate like one), reads
// weight '*' symbol per term, then checks the symbols against the built-in table, refuses magnetic and
// non-magnetic components mixed and weights that do not sum to 1 within 0.001.
Parsed parse(const QString& text);

struct Result
{
    bool magnetic = false;       // the <j0> fit ran
    Element::Coefficients7 j0;   // fitted <j0> coefficients (magnetic only)
    Element::Coefficients9 xray; // fitted X-ray coefficients
    double scatteringRe = 0, scatteringIm = 0, absorption = 0, incoherent = 0, atomicNumber = 0;
    Element::Dispersion10 dispersion; // f' Cr..Ag, then f'' Cr..Ag
};

// Both fits over the 101-point grid (uncertainty 0.01), started from the weighted coefficients.
Result evaluate(const Parsed& combination);

} // namespace lincombi
