#pragma once

// The LaTeX tables of Tools > LaTeX export, without the window: the nuclear and magnetic structure tables
// of a phase and the multiplication, irreps and basis-vector tables of its representation analysis. Each
// builder returns one text whose every line ends with a lone carriage return (no line feed anywhere), for
// pasting into a revtex document. Symbols and labels are escaped; the formula of the cell contents is
// written as LaTeX on purpose.

#include <QString>
#include <QStringList>
#include <complex>
#include <vector>

class MagMode;

namespace latextables {

// Backslash, braces, "_", "&", "%", "$", "#", "^" and "~" written so that they compile as text.
QString escape(const QString& text);
// Group symbol for a caption: the setting suffix ("_OC2", "_RH1" ...) dropped, the first character kept and
// the rest lower-cased ("FD-3M_OC2" -> "Fd-3m"), escaped.
QString groupText(const QString& symbol);
// A complex number with tolerance 0.001: a real part near +-1 as "%2.0f ", otherwise "%4.3f "; the
// imaginary part after "+ " or "- ", as "i" near magnitude 1, otherwise "%4.3fi".
QString complexText(std::complex<double> z);

// Fitted values of the whole fit parameter list (the texts ErrorPos::makeQStrings(3) gives) and where the
// shown phase's parameters lie in it (its block of the layout the list was made with).
struct FitTexts
{
    QStringList texts;    // empty: no fit results
    int phaseStart = 0;   // S
    int nuclearCount = 0; // the block's structural entries, before its magnetic ones
    int dataSets = 0;    // N, scale factors of the first phase
    bool refineNuclear = false;
    bool present() const { return !texts.isEmpty(); }
    // Entry p, or the plain value when the list ends before p (the results of another model).
    QString at(int p, double plain) const;
};

QString nuclearTable(const MagMode& phase, const FitTexts& fit);
QString magneticTable(const MagMode& phase, const FitTexts& fit);

// The group tables need a representation analysis with at least one irrep; false and the reason when the
// phase has none. irrep and site are 0-based; an index outside the analysis is refused.
bool multiplicationTable(const MagMode& phase, QString* text, QString* why);
bool irrepsTable(const MagMode& phase, QString* text, QString* why);
bool basisVectorTable(const MagMode& phase, int irrep, int site, QString* text, QString* why);
// How many irreps and magnetic sites (orbit-operator entries) the analysis offers for the choice.
int irrepCount(const MagMode& phase);
int analysisSiteCount(const MagMode& phase);

} // namespace latextables
