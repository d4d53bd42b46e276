// The structure factors, polarisation and flipping ratios of every magnetic CIF the tests hold, on every road
// a person takes with it: opened, applied, saved as a sample file and opened again, exported as mCIF and
// opened again. Each is checked against a sum written here over the file's own operations and centrings
// (time reversal included), read from the file's text by the small reader below, not by the program's.
#include "structure_fixture.h"

#include "model/atominfo.h"
#include "model/hkl.h"
#include "model/magmode.h"
#include "tests/core/model/hkl_test_helpers.h"
#include "tests/fixture_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

using cd = std::complex<double>;
constexpr double pi = 3.141592653589793;

// --- a reader of the few CIF items the sums need ------------------------------------------------------

struct Loop
{
    // Column tags in file order; each row holds exactly one token per tag, so a column index found
    // here is valid in every row.
    QStringList names;
    std::vector<QStringList> rows;
    int column(const QString& name) const { return names.indexOf(name); }
};

QStringList tokens(const QString& line)
{
    QStringList out;
    static const QRegularExpression word(QStringLiteral("'([^']*)'|\"([^\"]*)\"|(\\S+)"));
    for (auto it = word.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // A group that took no part in the match has start -1, so an empty quoted value still
        // counts as a token. Testing the captured text instead would lose that case and shift the
        // columns of the row.
        out << (m.capturedStart(1) >= 0 ? m.captured(1) : m.capturedStart(2) >= 0 ? m.captured(2) : m.captured(3));
    }
    return out;
}

struct CifText
{
    // Tags standing outside a loop with their value; a tag alone on its line gets an empty string.
    std::map<QString, QString> items;
    std::vector<Loop> loops;

    explicit CifText(const QString& text)
    {
        // The loop being filled, or null outside one. It points into `loops`, which may move when
        // it grows, so it is set afresh right after each `emplace_back`.
        Loop* open = nullptr;
        QStringList pending;
        for (QString line : text.split(QLatin1Char('\n'))) {
            line = line.trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
            if (line == QLatin1String("loop_")) {
                loops.emplace_back();
                open = &loops.back();
                continue;
            }
            if (line.startsWith(QLatin1Char('_'))) {
                // A tag is a column name only while the loop has no data yet, not even part of a
                // row. After data it ends the loop and is read as a single item.
                if (open && open->rows.empty() && pending.isEmpty()) {
                    open->names << line;
                    continue;
                }
                open = nullptr;
                const QStringList t = tokens(line);
                items[t.value(0)] = t.value(1);
                continue;
            }
            if (!open) continue;
            pending << tokens(line);
            // Rows are cut by token count, not by line, so a row may run over several lines. With
            // three names, four tokens give one row and leave one in `pending` for the next line.
            while (pending.size() >= open->names.size()) {
                open->rows.push_back(pending.mid(0, open->names.size()));
                pending = pending.mid(open->names.size());
            }
        }
    }
    // The loop holding one of the names, and that name's column.
    std::pair<const Loop*, int> find(const QStringList& names) const
    {
        // Loops are tried in file order and the first with any of the names wins. The pointer
        // returned points into this object, which has to outlive it.
        for (const Loop& l : loops)
            for (const QString& n : names)
                if (l.column(n) >= 0) return {&l, l.column(n)};
        return {nullptr, -1};
    }
};

// A number as CIF writes it: "4.6(1)", "1/2", "-0.25".
double number(QString text)
{
    // The uncertainty in brackets is dropped first, so "4.6(1)" gives 4.6; "1/2" gives 0.5. Text
    // that is no number, such as "?" or an empty string, gives 0.
    text = text.section(QLatin1Char('('), 0, 0);
    if (text.contains(QLatin1Char('/'))) return text.section('/', 0, 0).toDouble() / text.section('/', 1, 1).toDouble();
    return text.toDouble();
}

struct Operation
{
    // R and t start at zero because the parser adds the terms of a triplet into them one by one.
    // `theta` is 1, or -1 with time reversal.
    Eigen::Matrix3d R = Eigen::Matrix3d::Zero();
    Eigen::Vector3d t = Eigen::Vector3d::Zero();
    double theta = 1;
};

// "x+1/2,-y,z,-1": rows of x, y, z with their fractions, then the time reversal.
Operation operation(const QString& triplet)
{
    Operation op;
    const QStringList parts = triplet.split(QLatin1Char(','));
    // A short triplet is reported here and the parts present are still read; a missing fourth part
    // would make `theta` 0.
    EXPECT_EQ(parts.size(), 4) << triplet.toStdString();
    for (int i = 0; i < 3 && i < parts.size(); ++i) {
        // One signed term at a time: a number, a letter or both. "x+1/2" matches as "x", adding 1
        // to R(0, 0), then "+1/2", adding 0.5 to t[0]; "x-y" gives the row (1, -1, 0).
        static const QRegularExpression term(QStringLiteral("([+-]?)(\\d+(?:\\.\\d*)?(?:/\\d+)?)?([xyz]?)"));
        for (auto it = term.globalMatch(parts[i].trimmed()); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // Every group in the pattern is optional, so it also matches nothing, for example at
            // the end of the text; without this skip such a match would add 1 to the translation.
            if (m.capturedLength() == 0) continue;
            const double sign = m.captured(1) == QLatin1String("-") ? -1 : 1;
            const double value = m.captured(2).isEmpty() ? 1 : number(m.captured(2));
            if (m.captured(3).isEmpty())
                op.t[i] += sign * value;
            else
                op.R(i, m.captured(3)[0].unicode() - 'x') += sign * value;
        }
    }
    op.theta = number(parts.value(3));
    return op;
}

// --- the magnetic cell and its sums -----------------------------------------------------------------

struct CellAtom
{
    // Index into `Reference::sites`, and into the program's list of sites as well, which has to
    // keep the file's order.
    int site;
    Eigen::Vector3d x;
    Eigen::Vector3d moment; // components along the unit cell axes, Bohr magnetons
};

// The full magnetic cell built from the text of one file: the sites as written, and `atoms` with
// every distinct image of each. A contradiction found while building goes into `problem` for the
// caller to report, as a constructor has no result to fail with.
struct Reference
{
    QString name;
    double a[3], angles[3];
    std::vector<Eigen::Vector3d> sites;
    std::vector<double> B, occupancy;
    std::vector<CellAtom> atoms;
    Eigen::Matrix3d A; // direct axes as columns, Cartesian
    QString problem;
    bool antiTranslation = false; // a pure translation with time reversal among the operations

    Reference(const QString& fileName, const QString& text) : name(fileName)
    {
        const CifText cif(text);
        const char* cellItems[] = {"_cell_length_a", "_cell_length_b", "_cell_length_c",
                                   "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};
        for (int i = 0; i < 3; ++i) {
            a[i] = number(cif.items.count(cellItems[i]) ? cif.items.at(cellItems[i]) : QString());
            angles[i] = number(cif.items.count(cellItems[i + 3]) ? cif.items.at(cellItems[i + 3]) : QString()) * pi / 180;
        }
        const double ca = std::cos(angles[0]), cb = std::cos(angles[1]), cg = std::cos(angles[2]),
                     sg = std::sin(angles[2]);
        const double cy = (ca - cb * cg) / sg;
        // The values fill the matrix row by row: a lies along x, b in the xy plane, and c takes
        // what is left. With three right angles this is diag(a, b, c).
        A << a[0], a[1] * cg, a[2] * cb, 0, a[1] * sg, a[2] * cy, 0, 0, a[2] * std::sqrt(1 - cb * cb - cy * cy);

        std::vector<Operation> ops, centrings;
        for (const Loop& l : cif.loops)
            for (int c = 0; c < l.names.size(); ++c) {
                const QString& n = l.names[c];
                // The loops are recognised by the column's name, centrings and operations apart;
                // an xyz column naming neither is passed over.
                if (!n.endsWith(QLatin1String("xyz"))) continue;
                std::vector<Operation>* into = n.contains(QLatin1String("centering")) ? &centrings
                                               : n.contains(QLatin1String("operation")) ? &ops
                                                                                         : nullptr;
                if (into)
                    for (const QStringList& row : l.rows)
                        into->push_back(operation(row[c]));
            }
        // The images below come from products of one operation and one centring, so if either list
        // were empty the sites would have no atoms at all.
        if (ops.empty() || centrings.empty()) problem = QStringLiteral("no operations or centrings");
        // Whole-cell translations do not count: (1/2, 1/2, 1/2) with -1 leaves a half after
        // rounding and sets the flag, (0, 0, 0) with -1 does not.
        for (const std::vector<Operation>* list : {&ops, &centrings})
            for (const Operation& o : *list)
                if (o.theta < 0 && o.R.isIdentity() && !(o.t - o.t.array().round().matrix()).isZero(1e-9))
                    antiTranslation = true;

        const auto [siteLoop, labelColumn] = cif.find({QStringLiteral("_atom_site_label")});
        if (!siteLoop) return;
        const auto [momentLoop, momentLabel] =
            cif.find({QStringLiteral("_atom_site_moment.label"), QStringLiteral("_atom_site_moment_label")});
        // Gives -1 for a null loop as well as for an absent name, so a file without moments passes
        // through here; `mx` is then never used.
        const auto column = [](const Loop* l, const QStringList& names) {
            for (const QString& n : names)
                if (l && l->column(n) >= 0) return l->column(n);
            return -1;
        };
        // Only the x column is looked up. The y and z columns are taken to follow it directly,
        // here and for the fractional coordinates.
        const int mx = column(momentLoop, {"_atom_site_moment.crystalaxis_x", "_atom_site_moment_crystalaxis_x"});
        const int U = column(siteLoop, {"_atom_site_U_iso_or_equiv"}), Biso = column(siteLoop, {"_atom_site_B_iso_or_equiv"});
        const int occ = column(siteLoop, {"_atom_site_occupancy"});
        // Moments are given along unit axes while R acts on components along the full cell axes. D
        // turns the one into the other, which matters when an operation mixes axes of different
        // lengths.
        const Eigen::Matrix3d D = Eigen::Vector3d(a[0], a[1], a[2]).asDiagonal();
        for (int s = 0; s < int(siteLoop->rows.size()); ++s) {
            const QStringList& row = siteLoop->rows[std::size_t(s)];
            const int fx = siteLoop->column(QStringLiteral("_atom_site_fract_x"));
            const Eigen::Vector3d x(number(row[fx]), number(row[fx + 1]), number(row[fx + 2]));
            sites.push_back(x);
            // B = 8 pi^2 U, so U = 0.01 becomes about 0.79. U is preferred when the file has both,
            // and with neither there is no thermal damping.
            B.push_back(U >= 0 ? 8 * pi * pi * number(row[U]) : Biso >= 0 ? number(row[Biso]) : 0.0);
            occupancy.push_back(occ >= 0 ? number(row[occ]) : 1.0);
            // A site without a row in the moment loop keeps a zero moment and still adds to the
            // nuclear sum.
            Eigen::Vector3d m = Eigen::Vector3d::Zero();
            if (momentLoop)
                for (const QStringList& mrow : momentLoop->rows)
                    if (mrow[momentLabel] == row[labelColumn])
                        m = Eigen::Vector3d(number(mrow[mx]), number(mrow[mx + 1]), number(mrow[mx + 2]));
            // Every operation times every centring: positions modulo the cell, moments as axial vectors
            // reversed by time reversal, on the unit axes.
            for (const Operation& c : centrings)
                for (const Operation& g : ops) {
                    // The operation acts first and the centring second: c.R (g.R x + g.t) + c.t.
                    // The identity followed by a centring (1/2, 1/2, 1/2) with -1 puts the
                    // reversed moment at the body centre.
                    const Eigen::Matrix3d R = c.R * g.R;
                    const Eigen::Vector3d t = c.R * g.t + c.t;
                    const double theta = c.theta * g.theta;
                    Eigen::Vector3d y = R * x + t;
                    y = y.array() - y.array().floor();
                    // The determinant makes the moment axial: an inversion has R = -1 and
                    // determinant -1, so it leaves the moment alone, and only `theta` = -1 then
                    // reverses it.
                    const Eigen::Vector3d my = D * (theta * R.determinant() * R) * D.inverse() * m;
                    bool known = false;
                    for (const CellAtom& atom : atoms) {
                        if (atom.site != s) continue;
                        // The difference is taken modulo the cell, so 0 and 0.99999 are one
                        // position although they lie at opposite ends of the range.
                        const Eigen::Vector3d d = atom.x - y;
                        if (!(d - d.array().round().matrix()).isZero(1e-4)) continue;
                        known = true;
                        // On a special position several products land on the same point. They have
                        // to bring the same moment there; otherwise the file contradicts itself
                        // and no sum over it would mean anything.
                        if (!(atom.moment - my).isZero(1e-6))
                            problem = QStringLiteral("site %1 is given two moments at one position").arg(s);
                    }
                    if (!known) atoms.push_back({s, y, my});
                }
        }
    }

    // The reciprocal axes as columns, without the factor 2 pi: for a right-angled cell a* is 1/a,
    // and the length of the vector for H is 1/d.
    Eigen::Matrix3d reciprocal() const { return A.inverse().transpose(); }
};

// What the program gives at one reflection, and what the sums give.
struct Values
{
    cd FN;
    Eigen::Vector3cd FM; // on the unit cell axes
    double nuclear = 0, magnetic = 0;
    // P[3 * i + j] is the outgoing component j for a beam polarised along i, both in the order x,
    // y, z. The values mean something only where `scatters` is true.
    double P[9];
    bool scatters = true;
    double R = 1;    // flipping ratio at the beam polarisation below, along the vertical axis
    QString Rshown;  // the reflection report's flipping-ratio lines
};

// The spin fractions are 0.95 and 0.05. Below 1 both spin states enter both intensities, so the
// denominator of the flipping ratio vanishes only where nothing scatters.
constexpr double beamPolarisation = 0.9;

// The vertical axis (index coordinates) perpendicular to H that the polarisation frame is built on.
Eigen::Vector3d verticalFor(const Reference& ref, const Eigen::Vector3d& H)
{
    const Eigen::Vector3d q = (ref.reciprocal() * H).normalized();
    Eigen::Vector3d u(0, 0, 1);
    // Within about 26 degrees of c the projection of c across Q becomes short, and along c it is
    // null and has no direction. The x axis is then used, whose component along Q is at most about
    // 0.44.
    if (std::fabs(q.dot(u)) > 0.9) u = Eigen::Vector3d(1, 0, 0);
    const Eigen::Vector3d z = (u - u.dot(q) * q).normalized();
    // Back to index coordinates: the transpose of A undoes the reciprocal matrix, so multiplying
    // the result by `reciprocal()` gives z again, as `summed` does.
    return ref.A.transpose() * z;
}

Values summed(const Reference& ref, const MagMode& p, const Eigen::Vector3d& H, const Eigen::Vector3d& V)
{
    Values v;
    const Eigen::Matrix3d Bstar = ref.reciprocal();
    const Eigen::Vector3d Q = Bstar * H;
    // sin(theta)/lambda, half of 1/d, the variable of both the thermal factor and the form factor.
    const double s = Q.norm() / 2;
    v.FN = 0;
    v.FM.setZero();
    for (const CellAtom& atom : ref.atoms) {
        // Scattering lengths and form factors come from the program's phase. The sums are
        // independent of it in geometry, moments, B and occupancy, but would not notice a wrong
        // scattering length.
        const AtomInfo& site = *p.sites[std::size_t(atom.site)];
        const double T = std::exp(-ref.B[std::size_t(atom.site)] * s * s) * ref.occupancy[std::size_t(atom.site)];
        // The sign of the exponent matters, because FN and FM are compared as complex numbers and
        // not only by their intensities.
        const cd phase = std::exp(cd(0, -2 * pi * H.dot(atom.x)));
        v.FN += cd(site.scatteringLengthRe, site.scatteringLengthIm) * T * phase;
        if (site.hasMagneticFormFactor) v.FM += hkltest::p0 * hkltest::j0(site, s) * T * phase * atom.moment.cast<cd>();
    }
    v.nuclear = std::norm(v.FN);
    // The interaction vector in the frame x along Q, z along the vertical axis.
    Eigen::Matrix3d unitAxes = ref.A;
    // FM has components along unit axes, so the columns lose their lengths before they carry it
    // into Cartesian axes.
    for (int i = 0; i < 3; ++i)
        unitAxes.col(i).normalize();
    const Eigen::Vector3cd F = unitAxes.cast<cd>() * v.FM;
    // z is perpendicular to Q by the choice in `verticalFor`, so x, y, z form a right-handed
    // orthonormal frame. M has no x component because magnetisation along Q does not scatter.
    const Eigen::Vector3d x = Q.normalized(), z = (Bstar * V).normalized(), y = z.cross(x);
    const Eigen::Vector3cd M(0, y.cast<cd>().dot(F), z.cast<cd>().dot(F));
    v.magnetic = M.squaredNorm();
    v.scatters = v.nuclear + v.magnetic > 1e-12;
    for (int i = 0; i < 3; ++i) {
        const hkltest::BM bm = hkltest::blumeMaleev(v.FN, M, Eigen::Vector3d::Unit(i));
        for (int j = 0; j < 3; ++j)
            v.P[3 * i + j] = bm.PI[j] / bm.I;
    }
    // The two beam states along +-z with the fractions (1 +- P)/2 of each spin: I+- of P along +-z.
    const Eigen::Vector3d up = beamPolarisation * Eigen::Vector3d::UnitZ();
    v.R = hkltest::blumeMaleev(v.FN, M, up).I / hkltest::blumeMaleev(v.FN, M, -up).I;
    return v;
}

Values computed(MagMode& p, const Eigen::Vector3d& H, const Eigen::Vector3d& V)
{
    const std::vector<const MagMode*> phases{&p};
    hkl r(H.x(), H.y(), H.z(), phases, 2, V, 0);
    r.setdata(Eigen::VectorXd(), 1.0, 1.0, false, false, true);
    r.calcFn();
    r.calcFm();
    Values v;
    // An empty FN counts as zero, which lets the comparison go on instead of indexing past the
    // end.
    v.FN = r.FN.empty() || r.FN[0].empty() ? cd(0) : r.FN[0][0];
    v.FM = r.FM;
    v.nuclear = r.nuclearIntensity;
    v.magnetic = r.magneticIntensity;
    hkl::PolarElement elements[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            elements[3 * i + j] = {Eigen::Vector3d::Unit(i), Eigen::Vector3d::Unit(j), 1.0};
    double intensities[9];
    r.calcPolar(elements, 9, v.P, intensities);
    // The program's own threshold decides here and a fixed 1e-12 in `summed`; the two verdicts
    // have to agree at every reflection.
    v.scatters = intensities[0] > r.noScatteringBelow();
    // The one-element call says itself where nothing scatters.
    r.Pin = Eigen::Vector3d::Unit(2);
    r.Pout = Eigen::Vector3d::Unit(2);
    const double single = r.calcPolar();
    if (v.scatters) {
        EXPECT_NEAR(single, v.P[8], 1e-12);
    } else {
        EXPECT_TRUE(std::isnan(single)) << H.transpose() << ": " << single;
    }
    r.beamPolarisation = beamPolarisation;
    v.R = r.calcFR();
    v.Rshown = r.makeFROutput();
    return v;
}

// Absolute near zero and relative for large values: the margin is 1e-7 at b = 0 and about 1e-5 at
// b = 100. A NaN fails.
bool near(double a, double b) { return std::fabs(a - b) <= 1e-7 * (1 + std::fabs(b)); }

// Every reflection of the box, against the sums; how many scatter magnetically.
int expectTheSums(const Reference& ref, MagMode& p, const char* road)
{
    SCOPED_TRACE(road);
    EXPECT_TRUE(ref.problem.isEmpty()) << ref.problem.toStdString();
    // The sums pair atoms with the program's sites by index, so a different count has to stop
    // here. It is a plain return, since the fatal assertions need a function returning void.
    if (p.sites.size() != ref.sites.size()) {
        ADD_FAILURE() << p.sites.size() << " sites, the file has " << ref.sites.size();
        return 0;
    }
    for (std::size_t s = 0; s < ref.sites.size(); ++s) {
        const Eigen::Vector3d d = p.sites[s]->position - ref.sites[s];
        EXPECT_TRUE((d - d.array().round().matrix()).isZero(1e-6)) << "site " << s;
    }
    int magnetic = 0, wrong = 0;
    // 4 x 4 x 4 index triples without (0 0 0), 63 reflections, negative indices among them. Once
    // more than five mismatches are counted the rest are skipped to keep the output readable.
    for (int h = -1; h <= 2; ++h)
        for (int k = -1; k <= 2; ++k)
            for (int l = -1; l <= 2; ++l) {
                const Eigen::Vector3d H(h, k, l);
                if (H.isZero() || wrong > 5) continue;
                const Eigen::Vector3d V = verticalFor(ref, H);
                const Values want = summed(ref, p, H, V), got = computed(p, H, V);
                const bool same = std::abs(got.FN - want.FN) <= 1e-7 * (1 + std::abs(want.FN)) &&
                                  (got.FM - want.FM).norm() <= 1e-7 * (1 + want.FM.norm()) &&
                                  near(got.nuclear, want.nuclear) && near(got.magnetic, want.magnetic) &&
                                  got.scatters == want.scatters;
                bool sameP = true;
                // Where nothing scatters the polarisation is zero over zero, so it is compared
                // only for reflections that scatter.
                for (int e = 0; e < 9 && want.scatters; ++e)
                    sameP = sameP && std::fabs(got.P[e] - want.P[e]) < 1e-7;
                // The flipping ratio and its report line; where nothing scatters, no number and a word.
                const bool sameR =
                    want.scatters
                        ? std::fabs(got.R - want.R) <= 1e-7 * (1 + std::fabs(want.R)) &&
                              got.Rshown.contains(QStringLiteral("R = ") + QString::asprintf("%5.4f", want.R))
                        : std::isnan(got.R) && got.Rshown.contains(QStringLiteral("No scattering"));
                if (!sameR) {
                    ++wrong;
                    ADD_FAILURE() << ref.name.toStdString() << " (" << h << " " << k << " " << l << "): R " << got.R
                                  << " / " << want.R << (want.scatters ? "" : " (no scattering)") << ", shown "
                                  << got.Rshown.toStdString();
                }
                if (!same || !sameP) {
                    ++wrong;
                    ADD_FAILURE() << ref.name.toStdString() << " (" << h << " " << k << " " << l << "): FN "
                                  << got.FN << " / " << want.FN << ", FM " << got.FM.transpose() << " / "
                                  << want.FM.transpose() << ", I_N " << got.nuclear << " / " << want.nuclear
                                  << ", I_M " << got.magnetic << " / " << want.magnetic << ", Pxx " << got.P[0]
                                  << " / " << want.P[0] << ", Pyz " << got.P[5] << " / " << want.P[5];
                }
                // The expected intensity uses the form factors of the phase under test. Were they
                // lost on some road, both sides would lose their magnetism and still agree; the
                // count returned is what shows it.
                if (want.magnetic > 1e-6) ++magnetic;
            }
    return magnetic;
}

class CifMagneticSums : public ::testing::Test
{
protected:
    MainWindowUnderTest& m() { return w.window(); }
    QString file(const QString& name) const { return dir.filePath(name); }

    // Declared before the window, so it is destroyed after it and the files outlast the window
    // that wrote them.
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/cifsums-XXXXXX")};
    StructureWindow w;
};

// The magnetic CIFs of the tests with the sums their own text gives.
struct MagneticFile
{
    QString name, path;
    Reference ref;
};

QDir dataFolder() { return QDir(fixturePath(QStringLiteral("formats/data"))); }

std::vector<std::string> magneticFileNames()
{
    std::vector<std::string> out;
    // Sorted by name, so the tests run in a stable order, and a new .mcif file in the folder is
    // picked up without a change here.
    for (const QString& name : dataFolder().entryList({QStringLiteral("*.mcif")}, QDir::Files, QDir::Name))
        out.push_back(name.toStdString());
    return out;
}

MagneticFile magneticFile(const std::string& name)
{
    const QString path = dataFolder().filePath(QString::fromStdString(name));
    QFile f(path);
    // A file that does not open gives an empty text, and its Reference then has `problem` set.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return {QString::fromStdString(name), path, Reference(QString::fromStdString(name), QString::fromUtf8(f.readAll()))};
}

class CifMagneticSumsOf : public CifMagneticSums, public ::testing::WithParamInterface<std::string>
{
protected:
    bool open(const QString& path)
    {
        bool ok = false;
        // Boxes shown while loading do not fail the test; their texts only explain a load that
        // returned false.
        const QStringList shown = texts(boxesShownBy([&] { ok = m().loadCifFile(path, false); }));
        EXPECT_TRUE(ok) << shown.join('\n').toStdString();
        return ok;
    }
};

} // namespace

// Each road starts from the file opened.
TEST_P(CifMagneticSumsOf, EveryRoad)
{
    const MagneticFile f = magneticFile(GetParam());
    ASSERT_TRUE(open(f.path));
    const int magnetic = expectTheSums(f.ref, w.phase(), "opened");
    // Without a magnetic reflection the checks on every road would say nothing about the moments.
    EXPECT_GT(magnetic, 0);

    {
        const QStringList shown = w.apply();
        EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
        EXPECT_EQ(expectTheSums(f.ref, w.phase(), "applied"), magnetic);
    }

    ASSERT_TRUE(open(f.path));
    const QString sample = file(f.name + QStringLiteral(".xml"));
    ASSERT_TRUE(m().saveSampleFile(sample));
    bool ok = false;
    boxesShownBy([&] { ok = m().loadSampleFile(sample, false); });
    ASSERT_TRUE(ok);
    EXPECT_EQ(expectTheSums(f.ref, w.phase(), "saved and opened again"), magnetic);

    ASSERT_TRUE(open(f.path));
    const QString exported = file(QStringLiteral("exported_") + f.name);
    const QStringList shown = texts(boxesShownBy([&] { ok = m().exportCifFile(exported, true); }));
    ASSERT_TRUE(ok) << shown.join('\n').toStdString();
    ASSERT_TRUE(open(exported));
    // The exported file is held against the sums of the first file's text, not of its own, so an
    // export that altered the structure consistently would still be caught.
    EXPECT_EQ(expectTheSums(f.ref, w.phase(), "exported and opened again"), magnetic);
}

INSTANTIATE_TEST_SUITE_P(MagneticFiles, CifMagneticSumsOf, ::testing::ValuesIn(magneticFileNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // The test name is the file name without its last suffix. GoogleTest
                             // accepts only letters, digits and underscores there and needs the
                             // names to be unique, which binds the names of the data files.
                             return QFileInfo(QString::fromStdString(info.param)).completeBaseName().toStdString();
                         });

// Standard, non-standard and listed settings among the files, anti-translations in each: a magnetic group
// of the table whose lattice is primitive with an anti-translation, and files of listed operations whose
// anti-translations are the body or a face centre of the nuclear cell, one in a cell of its own.
TEST_F(CifMagneticSums, TheFilesHoldAntiTranslationsInEverySetting)
{
    const std::vector<std::string> names = magneticFileNames();
    ASSERT_GE(names.size(), 11u);
    int tableGroups = 0, listedCentred = 0;
    for (const std::string& name : names) {
        const MagneticFile f = magneticFile(name);
        if (!f.ref.antiTranslation) continue;
        bool ok = false;
        boxesShownBy([&] { ok = m().loadCifFile(f.path, false); });
        ASSERT_TRUE(ok) << name;
        // Each file with an anti-translation is counted by how the program took it: as a group of
        // its table, or as listed operations on a centred lattice. Listed operations on a P
        // lattice enter neither count.
        if (w.phase().useMSG) ++tableGroups;
        if (!w.phase().useMSG && w.phase().centringLetter != QLatin1String("P")) ++listedCentred;
    }
    EXPECT_GT(tableGroups, 0);
    EXPECT_GE(listedCentred, 3);
}

// The two-atom antiferromagnet by numbers worked out by hand: (1 0 0) is purely magnetic, the moments
// along c perpendicular to Q, so I = (2 p0 3 <j0>)^2; with the vertical z along b the moments lie along
// y = b x a, and P = diag(-1, 1, -1).
TEST_F(CifMagneticSums, TheBodyCentreReversingTheMomentScattersAtOddIndices)
{
    const QString path = fixturePath(QStringLiteral("formats/data/cscl_type_afm_body.mcif"));
    bool ok = false;
    boxesShownBy([&] { ok = m().loadCifFile(path, false); });
    ASSERT_TRUE(ok);
    const std::vector<const MagMode*> phases{&w.phase()};
    hkl r(1, 0, 0, phases, 2, Eigen::Vector3d(0, 1, 0), 0);
    r.setdata(Eigen::VectorXd(), 1.0, 1.0, false, false, true);
    r.calcFn();
    r.calcFm();
    // s = 1/(2a), so 1/6 stands for a cell edge of 3.
    const double j0 = hkltest::j0(*w.phase().sites[0], 1.0 / 6);
    // At (1 0 0) the body centre has the phase -1 and the reversed moment, so the two
    // contributions add to 2 x 3, while the equal nuclear ones cancel.
    EXPECT_NEAR(r.magneticIntensity, std::pow(2 * hkltest::p0 * 3 * j0, 2), 1e-9);
    EXPECT_NEAR(r.nuclearIntensity, 0, 1e-20);
    // Purely magnetic scattering keeps the polarisation component along the interaction vector,
    // here y, and reverses the two across it.
    const double diagonal[3] = {-1, 1, -1};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            r.Pin = Eigen::Vector3d::Unit(i);
            r.Pout = Eigen::Vector3d::Unit(j);
            EXPECT_NEAR(r.calcPolar(), i == j ? diagonal[i] : 0.0, 1e-12) << i << j;
        }
}
