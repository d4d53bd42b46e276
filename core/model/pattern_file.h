#pragma once

// The program's own pattern file (format 0) as every window saves it: TITLE, WAVE, TOFD (time of flight),
// TEMP, COMP, DATA and one row per point. Each number has the decimals of the old fixed columns and as
// many more as it needs to read back as the value itself, so that ordinary values keep their columns and
// the reader, which takes each value after its label (or by its words in a row), gets back what the
// pattern held, bit for bit.

#include "powderpattern.h"

#include <QString>

namespace patternfile {

struct Header
{
    QString title;
    double lambda1 = 1.0, lambda2 = 1.0, ratio = 1.0;
    double d1 = 0.0, d2 = 0.0; // time of flight: the diffractometer constants (deltaX, deltaY)
    double tset = 0.0, treg = 0.0, tsamp = 0.0;
    double composition = 0.0;
    bool timeOfFlight = false;
    // false: the COMP line only where the composition is not 0 (a file without it reads as 0)
    bool withComposition = true;
};

// The header that gives back the pattern's own values; the title "Quorvex pattern file" when it has none.
Header headerOf(const PowderPattern& p);

// The file's text for `p` under `h`, with `xShift` added to every position and `yShift` to every count.
QString text(const PowderPattern& p, const Header& h, double xShift = 0.0, double yShift = 0.0);

// Empty when every number of the file is finite, else which one is not (a file holding it would not
// read back).
QString unwritable(const PowderPattern& p, const Header& h, double xShift = 0.0, double yShift = 0.0);

// `v` with at least `decimals` decimals and the fewest more that read back exactly (the shortest exact
// form where fixed decimals cannot hold it), right-justified in `width` characters.
QString number(double v, int decimals, int width);

} // namespace patternfile
