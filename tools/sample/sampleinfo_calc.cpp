/*
 * Turns a phase and its crystal record into the texts and tables a window shows, and reads box
 * dimensions back from typed text. Each function works from its arguments alone and keeps nothing
 * between calls. Atom tables are made in two stages: rowsOf() copies the atoms into compact rows
 * once, and AtomRows::text() writes a cell only when it is asked for. readDimensions() checks the
 * typed thicknesses, and boxFaces() turns them into a face table without checking again.
 */
#include "tools/sample/sampleinfo_calc.h"

#include "model/absorptioncorrection.h"
#include "model/atominfo.h"
#include "model/magmode.h"
#include "symmetry/rotmats.h"
#include "symmetry/symmetry_operator.h"
#include "tables/magneticspacegroups.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <cmath>

namespace sampleinfo {

namespace {

const QChar kAngstrom(0x212B), kDegree(0x00B0), kAlpha(0x03B1), kBeta(0x03B2), kGamma(0x03B3), kLambda(0x03BB),
    kMu(0x03BC);

// Halves away from zero, as std::round does.
double roundTo(double v, double scale) { return std::round(v * scale) / scale; }

// Uses the same translation context as the window class's own tr(), so both share one set of
// translations. Under another name the lookups would miss and the untranslated text would be
// shown.
QString tr(const char* text) { return QCoreApplication::translate("SampleInfo_window", text); }

bool isIdentity(const Symmetry_operator& op)
{
    const Eigen::Matrix3d& R = op.rotation;
    // A relative test on squared lengths: 3 is the squared norm of the identity, so the rotation
    // may differ by about one part in a million. A zero matrix fails because its bound is 0. The
    // translation must be exactly zero.
    const double off = (R - Eigen::Matrix3d::Identity()).squaredNorm();
    return off <= 1e-12 * std::min(3.0, R.squaredNorm()) && op.translation.isZero(0.0);
}

// Rows of atoms grouped by site: "g.n", g counting the groups from `firstGroup`, n the atoms within one.
AtomRows rowsOf(const std::vector<AtomInfo*>& atoms, int firstGroup, bool spins)
{
    AtomRows t;
    t.spins = spins;
    t.rows.reserve(atoms.size());
    if (spins) t.moments.reserve(atoms.size());
    int g = firstGroup, n = 0;
    for (const AtomInfo* atom : atoms) {
        // Site indices count from 0 and groups from 1. With firstGroup 1, the site indices 0, 0, 1
        // give the rows 1.1, 1.2 and 2.1.
        if (atom->siteIndex + 1 == g) {
            ++n;
        } else {
            ++g;
            n = 1;
        }
        const QString label = QString::fromStdString(atom->label);
        if (t.kinds.empty() || t.kinds.back().label != label || t.kinds.back().wyckoff != atom->wyckoffSymbol)
            t.kinds.push_back({label, atom->wyckoffSymbol});
        t.rows.push_back({int(t.kinds.size()) - 1, g, n, atom->position});
        if (spins) t.moments.push_back(atom->moment);
    }
    return t;
}

QString fraction(double v)
{
    // Rounding first makes a stray -0.000004 come out as plain 0, since the comparison also holds
    // for negative zero.
    const double r = roundTo(v, 100000.0);
    return r == 0.0 ? QStringLiteral("0") : Symmetry_operator::writeFraction(r, false);
}

} // namespace

QString number(double v) { return QString::number(v, 'g', 6); }

QString rounded(double v) { return number(roundTo(v, 100.0)); }

QString complexText(std::complex<double> value)
{
    const double re = value.real(), im = value.imag();
    if (std::abs(re) > 0.001) {
        QString text = rounded(re);
        if (std::abs(im) > 0.001) text += (im > 0 ? QStringLiteral(" + ") : QStringLiteral(" - ")) + rounded(std::abs(im)) + 'i';
        return text;
    }
    if (std::abs(im) > 0.001) return rounded(im) + 'i';
    return QStringLiteral("0");
}

QString spaceGroupLine(const MagMode& phase)
{
    const QString& S = phase.spaceGroup;
    const Symmetry_operator& op = phase.useMSG    ? phase.msgTransformation
                                  : phase.useMSSG ? phase.mssgTransformation
                                                  : phase.sgTransformation;
    const QString T = isIdentity(op) ? QString() : ' ' + MagneticSpaceGroups::conversionOperatorToString(op);
    QString text;
    // What follows the last underscore tells the setting: "P n n n_OC2" is cut into "P n n n",
    // "OC" and "2" and ends as "P n n n (Origin choice 2)" when the transformation is the
    // identity. Magnetic symbols are shown whole.
    const int cut = S.lastIndexOf('_');
    if (phase.useMSG || phase.useMSSG || cut < 0) {
        text = S + T;
    } else {
        const QString B = S.left(cut), X = S.mid(cut + 1, 2);
        const QChar last = S.isEmpty() ? QChar() : S.back();
        if (X == QLatin1String("OC"))
            text = B + tr("%1 (Origin choice %2)").arg(T, QString(last));
        else if (X == QLatin1String("RH") && last == '1')
            text = B + tr("%1 (Rhombohedral axes)").arg(T);
        else if (X == QLatin1String("RH") && last == '2')
            text = B + tr("%1 (Hexagonal axes)").arg(T);
        else
            text = B;
    }
    return tr("Space group: ") + text;
}

LatticeTexts latticeTexts(const Eigen::Matrix<double, 6, 1>& c)
{
    // Read below as: 0 to 2 the reciprocal lengths, 3 to 5 the reciprocal angles, 6 the cell
    // volume, 7 the reciprocal volume.
    const Eigen::Matrix<double, 8, 1> s = latstar(c[0], c[1], c[2], c[3], c[4], c[5]);
    const QString A = QString(' ') + kAngstrom, inv = A + QStringLiteral("<sup>-1</sup>");
    LatticeTexts t;
    t.abc = "a = " + number(c[0]) + A + "   b = " + number(c[1]) + A + "   c = " + number(c[2]) + A;
    t.angles = kAlpha + QStringLiteral(" = ") + number(c[3]) + kDegree + "   " + kBeta + " = " + number(c[4]) + kDegree +
               "   " + kGamma + " = " + number(c[5]) + kDegree;
    t.volume = "V = " + number(s[6]) + A + "<sup>3</sup>";
    t.abcStar = "a<sup>*</sup> = " + number(s[0]) + inv + "   b<sup>*</sup> = " + number(s[1]) + inv +
                "   c<sup>*</sup> = " + number(s[2]) + inv;
    t.anglesStar = kAlpha + QStringLiteral("<sup>*</sup> = ") + number(s[3]) + kDegree + "  " + kBeta +
                   "<sup>*</sup> = " + number(s[4]) + kDegree + "  " + kGamma + "<sup>*</sup> = " + number(s[5]) +
                   kDegree;
    t.volumeStar = "V<sup>*</sup> = " + number(s[7]) + A + "<sup>-3</sup>";
    return t;
}

QString AtomRows::header(int row) const
{
    const Row& r = rows[std::size_t(row)];
    return QStringLiteral("%1.%2").arg(r.group).arg(r.number);
}

QString AtomRows::text(int row, int column) const
{
    // Neither row nor column is checked, so callers must stay within rowCount() and the header
    // list. In a spin table, column 5 is the real part of the second moment component and column 8
    // the same component as a complex number.
    const Row& r = rows[std::size_t(row)];
    if (column == 0) return kinds[std::size_t(r.kind)].label;
    if (!spins) return column == 1 ? kinds[std::size_t(r.kind)].wyckoff : fraction(r.position[column - 2]);
    if (column <= 3) return number(r.position[column - 1]);
    const Eigen::Vector3cd& m = moments[std::size_t(row)];
    if (column <= 6) return rounded(m[column - 4].real());
    return complexText(m[column - 7]);
}

AtomRows atomTable(const MagMode& phase)
{
    AtomRows t = rowsOf(phase.cellAtoms, 1, false);
    t.columns = QStringList{tr("Atom"), tr("Wyckoff site"), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")};
    return t;
}

AtomRows spinTable(const MagMode& phase, int domain)
{
    AtomRows t;
    if (domain >= 0 && domain < int(phase.magneticCellAtoms.size())) {
        const std::vector<AtomInfo*>& atoms = phase.magneticCellAtoms[std::size_t(domain)];
        // Groups start at the first magnetic atom's own site number, so a list that opens with
        // siteIndex 2 is headed 3.1. An empty list has no front() and is passed over.
        if (!atoms.empty()) t = rowsOf(atoms, atoms.front()->siteIndex + 1, true);
    }
    t.spins = true;
    t.columns = QStringList{tr("Spin"), "x", "y", "z", "Mx", "My", "Mz", "Sx", "Sy", "Sz"};
    return t;
}

QString propagationLine(const Eigen::Vector3d& q)
{
    return tr("Propagation vector: q = (") + number(q[0]) + ' ' + number(q[1]) + ' ' + number(q[2]) + ')';
}

QString absorptionLine(double lambda, double absorptionSum, double cellVolume)
{
    // The absorption cross-sections are given at 1.798 A and grow with the wavelength: without one there
    // is no coefficient to give.
    if (!(lambda > 0) || !std::isfinite(lambda))
        return tr("Linear absorption coefficient: no wavelength given");
    // One barn per cubic angstrom equals 1/cm, hence the 10: a sum of 30 barn in 150 cubic
    // angstrom is 0.2 per cm, shown as 0.02 per mm.
    const double mu = absorptionSum / cellVolume / 10.0;
    return tr("Linear absorption coefficient for ") + kLambda + '=' + number(lambda) + ' ' + kAngstrom + ": " + kMu +
           " = " + number(mu) + " mm<sup>-1</sup>";
}

QString planesLine(const AbsorptionCorrection& record)
{
    // Fewer than four planes cannot enclose a body, so the volume is then given as 0 without being
    // calculated.
    const double V = record.planes.size() < 4 ? 0.0 : roundTo(record.calculateVolume(), 100.0);
    return tr("Crystal defined by %1 planes,  V = %2 mm<sup>3</sup>").arg(record.faces.rows()).arg(number(V));
}

Table faceTable(const AbsorptionCorrection& record)
{
    Table t;
    t.columns = QStringList{"h", "k", "l", "d"};
    const Eigen::MatrixXd& f = record.faces;
    // A box record has five columns, of which the fifth is not shown. A cleared record has no rows
    // and leaves just the headers.
    const int columns = int(std::min<Eigen::Index>(4, f.cols()));
    for (Eigen::Index i = 0; i < f.rows(); ++i) {
        QStringList row;
        for (int j = 0; j < columns; ++j)
            row << rounded(f(i, j));
        t.rowHeaders << QString::number(i + 1);
        t.cells.push_back(row);
    }
    return t;
}

bool readDimensions(const QString& text, Eigen::Vector3d& dimensions, QString* why)
{
    std::vector<double> numbers;
    // Only blanks separate the parts: "5 x 5 x 5" loses its two x parts, whereas "5x5x5" is one
    // unreadable part and yields no number.
    for (const QString& part : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        bool ok = false;
        const double v = part.toDouble(&ok);
        if (ok) numbers.push_back(v);
    }
    if (numbers.size() != 3) {
        if (why) *why = tr("Please enter 3 dimensions!");
        return false;
    }
    for (double v : numbers)
        if (!std::isfinite(v) || v <= 0.0) {
            if (why) *why = tr("The dimensions must be positive lengths in mm: %1 is not.").arg(number(v));
            return false;
        }
    dimensions = Eigen::Vector3d(numbers[0], numbers[1], numbers[2]);
    return true;
}

Eigen::MatrixXd boxFaces(const Eigen::Vector3d& d)
{
    Eigen::MatrixXd f = Eigen::MatrixXd::Zero(6, 5);
    for (int axis = 0; axis < 3; ++axis)
        for (int sign = 0; sign < 2; ++sign) {
            const int row = 2 * axis + sign;
            f(row, axis) = sign == 0 ? 1.0 : -1.0;
            // Distances count from the centre, so two opposite faces each get half the thickness.
            // For thicknesses 5, 4, 3 the row with index 3 is 0, -1, 0, 2, 0.
            f(row, 3) = d[axis] / 2.0;
        }
    return f;
}

} // namespace sampleinfo
