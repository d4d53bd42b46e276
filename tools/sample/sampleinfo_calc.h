#pragma once

#include <Eigen/Dense>
#include <QString>
#include <QStringList>
#include <complex>
#include <vector>

class AbsorptionCorrection;
class MagMode;

// The texts and tables of the sample-information window, without widgets: the space-group line, the
// lattice lines, the atom and spin tables, the absorption line and the crystal-model line and faces, and
// the reading of the dimensions of a box-shaped crystal model.
namespace sampleinfo {

// The general format with six significant digits.
QString number(double v);
// v rounded to two decimals, halves away from zero, then written with number().
QString rounded(double v);
// A complex moment component: "1 + 0.5i", "1 - 0.5i", "-0.5i", "0" (parts within 0.001 of zero drop out).
QString complexText(std::complex<double> value);

QString spaceGroupLine(const MagMode& phase);

struct LatticeTexts
{
    QString abc, angles, volume, abcStar, anglesStar, volumeStar;
};
// From (a, b, c, alpha, beta, gamma), lengths in angstrom and angles in degrees.
LatticeTexts latticeTexts(const Eigen::Matrix<double, 6, 1>& cell);

// A table as shown: column headers, one header and one list of cell texts per row.
struct Table
{
    QStringList columns;
    QStringList rowHeaders;
    std::vector<QStringList> cells;
};
// A table of one row per atom, whose texts are written when a row is shown: a cell of a million atoms
// keeps one small record per atom instead of a text per cell. It holds a copy of what it shows, so it
// outlives the phase it was made from.
struct AtomRows
{
    QStringList columns;
    int rowCount() const { return int(rows.size()); }
    // "g.n": g counts the sites, n the atoms of one site.
    QString header(int row) const;
    QString text(int row, int column) const;

    struct Kind
    {
        QString label, wyckoff;
    };
    struct Row
    {
        int kind = 0, group = 0, number = 0;
        Eigen::Vector3d position = Eigen::Vector3d::Zero();
    };
    std::vector<Kind> kinds; // the label and Wyckoff symbol, once per run of atoms that share them
    std::vector<Row> rows;
    std::vector<Eigen::Vector3cd> moments; // one per row of a spin table, none for the cell atoms
    bool spins = false;
};
// The unit-cell atoms: label, Wyckoff site, x, y, z; rows headed site.atom.
AtomRows atomTable(const MagMode& phase);
// The magnetic atoms of domain `domain` (0-based): label, x, y, z, the real moment and the complex one.
// A domain without a list gives the headers and no rows.
AtomRows spinTable(const MagMode& phase, int domain);

QString propagationLine(const Eigen::Vector3d& q);
// Linear absorption mu = sum / V / 10 (barn per cell, angstrom^3 -> 1/mm) at wavelength lambda (angstrom);
// without a wavelength (0, none given) the line says that it needs one.
QString absorptionLine(double lambda, double absorptionSum, double cellVolume);

// "Crystal defined by N planes,  V = ... mm<sup>3</sup>" for the record's face table and planes.
QString planesLine(const AbsorptionCorrection& record);
// h, k, l, d of each face-table row, rounded to two decimals.
Table faceTable(const AbsorptionCorrection& record);

// Thicknesses along a*, b*, c* (mm) from a text such as "5 x 5 x 5": the parts between blanks that are
// numbers. False with the reason when not exactly three positive finite numbers are given.
bool readDimensions(const QString& text, Eigen::Vector3d& dimensions, QString* why);
// The six faces of the block of those thicknesses: rows h, k, l, distance, frame angle.
Eigen::MatrixXd boxFaces(const Eigen::Vector3d& dimensions);

} // namespace sampleinfo
