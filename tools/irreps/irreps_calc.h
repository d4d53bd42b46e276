#pragma once

#include "model/irreps.h"

#include <Eigen/Dense>
#include <QMap>
#include <QString>
#include <QStringList>
#include <complex>
#include <functional>
#include <vector>

// What the irreducible-representations window shows, computed without widgets: the text form of complex
// numbers and their letter abbreviations, the cells of the multiplication table and of the table of
// irreducible representations, the basis-vector cells in their three display modes, and the report of
// the "Symmetry" tab. The window only puts these texts into its tables.
namespace irrepscalc {

using Complex = std::complex<double>;
// Name -> abbreviated value; ordered by name as text ("a" < "aa" < ... < "az" < "b").
using Abbreviations = QMap<QString, Complex>;

// The text of z in the tables: " 1 ", "-1 ", "0.500 + 0.866i", "-i", " 0 " ... (tolerance 0.001).
QString complexText(Complex z);

// The 51 names for abbreviated numbers: "a" to "z" without "i" (the imaginary unit), then "aa" to "az".
const QStringList& abbreviationNames();

// 1, -1, i, -i and 0 are written out and never abbreviated.
bool isPlainValue(Complex z);

// Gives z (rounded to 1e-6) the next free name unless it, its negative or either conjugate has one.
// Past the last name nothing is added and the number keeps its plain text.
void registerAbbreviation(Abbreviations& names, Complex z);

// `text` with every abbreviated value written by its name: v -> name, -v -> "-name", conj(v) -> "name*",
// -conj(v) -> "-name*"; a match directly after a "-" belongs to another number and stays.
QString abbreviated(QString text, const Abbreviations& names);

// One legend line per abbreviation, in map order: name = modulus exp(-2 pi i t) = value.
QStringList legendLines(const Abbreviations& names);

// "2 0,0,z" and the like: short symbol, intrinsic translation, location (and inversion point).
QString operationDescription(const Symmetry_operator& op);

// The elements of a matrix by rows: three blanks between elements, a line break between rows.
QString matrixText(const Eigen::MatrixXcd& m);

// Symbol of the product in row r, column c of the multiplication table; "?" where the analysis found
// no element for it (the table marks that with -1).
QString productSymbol(const Irreps& ir, int r, int c);

// The note under the multiplication table, and the note for a clicked cell.
QString defaultProductNote(const Irreps& ir);
QString productNote(const Irreps& ir, int r, int c);

// The note under a table when the analysis is incomplete: its errors, one per line; empty otherwise.
QString errorNote(const Irreps& ir);

// Header text of an orbit atom: "(0 1/2 0.12)".
QString positionLabel(const Eigen::Vector3d& x);

// Tab name of orbit j of the analysed site number `site` (from 0) with `orbitCount` orbits.
QString siteTabName(int site, int orbit, int orbitCount);

enum class DisplayMode { Normalized, Abbreviated, SmallestOne, None };
DisplayMode displayModeOf(const QString& text);

// Rows of the basis-vector table of orbit t for irrep r: multiplicity times dimension.
int basisVectorRows(const Irreps& ir, int irrep, int orbit);

// Smallest non-negligible real (else imaginary) part of basis vector v over the atoms of an orbit;
// 1e6 when every part is negligible.
double smallestComponent(const std::vector<std::vector<Eigen::Vector3cd>>& atoms, std::size_t v);

// Cell text of one basis vector on one atom: three lines x, y, z.
QString basisVectorText(const Eigen::Vector3cd& vector, DisplayMode mode, double smallest,
                        const Abbreviations& names);

// Entry of the row-header menu for the fully selected rows (ascending).
QString transferMenuText(const QList<int>& rows);
constexpr const char* kTooManyIrreps = "Select a maximum of 2 irreps!";

// Characters chi_r(g) = trace of each irrep matrix: one row per irrep, one column per element.
Eigen::MatrixXcd characterTable(const Irreps& ir);

// The "Symmetry" tab: pieces of HTML or plain text in writing order. `width` measures a text in pixels
// (the application font in the window); `settingText` is the setting transformation's text, empty for
// the standard setting.
struct ReportPiece
{
    bool html;
    QString text;
};
std::vector<ReportPiece> symmetryReport(const Irreps& ir, const QString& settingText,
                                        const std::function<int(const QString&)>& width);
// The heading's space-group text with the setting and origin-choice notes.
QString spaceGroupHeading(const QString& symbol, const QString& settingText);
// "48 operators in space group Fd-3m (Origin choice 2)", or, when the phase's operations are not those
// of its table symbol (operations as listed in a file), "128 operators as listed for the phase (no space
// group of the table)".
QString operatorsHeading(const QString& symbol, int count, const QString& settingText);

} // namespace irrepscalc
