// Displacements and moments a CIF gives against the symmetry of their sites: the beta_ij loop read in
// oblique and special cells (structure factors against cctbx's direct sums), U_ij that break a site's
// symmetry averaged with a word as cctbx's site symmetry averages them (|F| equal over equivalents), and
// moments of a magnetic CIF that break their site's magnetic symmetry projected onto the allowed directions.
// The references are written by data/site_symmetry/make_reference.py.

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <cmath>
#include <complex>
#include <map>

#include "formats/cif_import.h"
#include "model/hkl.h"
#include "model/magmode.h"
#include "tables/magneticspacegroups.h"
#include "tests/fixture_path.h"

namespace {

constexpr double kPi = 3.141592653589793;
using cd = std::complex<double>;

QByteArray contents(const QString& name)
{
    QFile f(fixturePath(QStringLiteral("formats/data/site_symmetry/") + name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

MagneticSpaceGroups& groups()
{
    static MagneticSpaceGroups table;
    return table;
}

struct Opened
{
    std::unique_ptr<MagMode> phase;
    QStringList notes;
};

Opened open(const QByteArray& text)
{
    cif::Structure s;
    QString why;
    Opened o;
    EXPECT_TRUE(cif::readCif(text, s, &why)) << why.toStdString();
    cif::Tables t;
    t.magneticSpaceGroups = &groups();
    o.phase = cif::buildPhase(s, t, nullptr, &why, &o.notes);
    EXPECT_TRUE(o.phase) << why.toStdString();
    o.notes << s.warnings;
    return o;
}

cd nuclearF(MagMode& p, const Eigen::Vector3d& h)
{
    const std::vector<const MagMode*> phases{&p};
    hkl r(h.x(), h.y(), h.z(), phases, 2, Eigen::Vector3d(0, 0, 1), 0);
    r.setdata(Eigen::VectorXd(), 1.0, 1.0, false, false, true);
    r.calcFn();
    return r.FN.empty() || r.FN[0].empty() ? cd(0) : r.FN[0][0];
}

// The element of a site label ("Fe1" -> "Fe").
QString elementOf(const std::string& label)
{
    QString e = QString::fromStdString(label);
    while (!e.isEmpty() && !e.back().isLetter())
        e.chop(1);
    return e;
}

// The scattering length the phase gives each element's sites.
std::map<QString, double> lengthsOf(const MagMode& p)
{
    std::map<QString, double> b;
    for (const AtomInfo* s : p.sites)
        b[elementOf(s->siteLabel)] = s->scatteringLengthRe;
    return b;
}

struct Row
{
    QStringList f;
};

std::vector<QStringList> rows(const char* kind)
{
    std::vector<QStringList> out;
    for (const QString& line :
         QString::fromUtf8(contents(QStringLiteral("reference.txt"))).split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (!f.isEmpty() && f[0] == QLatin1String(kind)) out.push_back(f);
    }
    return out;
}

// F of every file of the reference: the sum of each element's cctbx factor weighed by the program's length.
void expectFactorsOfCctbx(const QString& onlyPrefix)
{
    std::map<QString, std::map<std::tuple<int, int, int>, cd>> want;
    std::map<QString, Opened> opened;
    for (const QStringList& f : rows("F")) {
        if (!f[1].startsWith(onlyPrefix)) continue;
        if (!opened.count(f[1])) opened.emplace(f[1], open(contents(f[1])));
        const MagMode& p = *opened[f[1]].phase;
        want[f[1]][{f[2].toInt(), f[3].toInt(), f[4].toInt()}] +=
            lengthsOf(p).at(f[5]) * cd(f[6].toDouble(), f[7].toDouble());
    }
    ASSERT_FALSE(want.empty());
    for (auto& [file, table] : want) {
        SCOPED_TRACE(file.toStdString());
        MagMode& p = *opened[file].phase;
        for (const auto& [h, F] : table) {
            const cd got = nuclearF(p, Eigen::Vector3d(std::get<0>(h), std::get<1>(h), std::get<2>(h)));
            EXPECT_LT(std::abs(got - F), 1e-6 * (1 + std::abs(F)))
                << "(" << std::get<0>(h) << " " << std::get<1>(h) << " " << std::get<2>(h) << "): " << got
                << " / " << F;
        }
    }
}

} // namespace

// C2/c with beta 105 deg, P-1, P6_3/mmc and I4/mmm given by _atom_site_aniso_beta_ij: every site anisotropic
// with the file's tensor, F = cctbx's direct sum of the same u_star.
TEST(CifSiteSymmetry, TheBetaLoopIsReadInObliqueAndSpecialCells)
{
    for (const char* file : {"beta_c2c.cif", "beta_p1bar.cif", "beta_p63mmc.cif", "beta_i4mmm.cif"}) {
        SCOPED_TRACE(file);
        const Opened o = open(contents(QLatin1String(file)));
        ASSERT_TRUE(o.phase);
        EXPECT_TRUE(o.notes.isEmpty()) << o.notes.join(QLatin1Char('\n')).toStdString();
        for (const AtomInfo* s : o.phase->sites)
            EXPECT_TRUE(s->aniso) << s->siteLabel;
    }
    expectFactorsOfCctbx(QStringLiteral("beta_"));
}

// U_ij that break the site's symmetry (Mn on the 3-fold axis of P6_3/mmc with U12 = 0, Cu on the 4-fold axis
// of I4/mmm with U11 != U22): averaged over the site's operations as cctbx averages them, said by site, and
// |F| the same at every reflection the group makes equivalent; F = cctbx's of the averaged tensors.
TEST(CifSiteSymmetry, UThatBreaksTheSiteSymmetryIsAveragedWithAWord)
{
    for (const char* file : {"u_broken_p63mmc.cif", "u_broken_i4mmm.cif"}) {
        SCOPED_TRACE(file);
        Opened o = open(contents(QLatin1String(file)));
        ASSERT_TRUE(o.phase);
        MagMode& p = *o.phase;
        ASSERT_EQ(o.notes.size(), 1) << o.notes.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(o.notes[0].contains(QString::fromStdString(p.sites[0]->siteLabel)))
            << o.notes[0].toStdString();
        // U = beta / (2 pi^2 a*_i a*_j)
        const Eigen::Matrix3d Gi = [&p] {
            const double d = kPi / 180;
            Eigen::Matrix3d G;
            G << p.a * p.a, p.a * p.b * std::cos(p.gamma * d), p.a * p.c * std::cos(p.beta * d), 0, p.b * p.b,
                p.b * p.c * std::cos(p.alpha * d), 0, 0, p.c * p.c;
            G(1, 0) = G(0, 1);
            G(2, 0) = G(0, 2);
            G(2, 1) = G(1, 2);
            return Eigen::Matrix3d(G.inverse());
        }();
        for (const QStringList& f : rows("U")) {
            if (f[1] != QLatin1String(file)) continue;
            const AtomInfo* s = nullptr;
            for (const AtomInfo* x : p.sites)
                if (QString::fromStdString(x->siteLabel) == f[2]) s = x;
            ASSERT_TRUE(s) << f[2].toStdString();
            static const int ij[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
            for (int k = 0; k < 6; ++k) {
                const int i = ij[k][0], j = ij[k][1];
                const double u = (*s->Baniso)(i, j) / (2 * kPi * kPi * std::sqrt(Gi(i, i) * Gi(j, j)));
                EXPECT_NEAR(u, f[3 + k].toDouble(), 1e-9) << f[2].toStdString() << " U" << i + 1 << j + 1;
            }
        }
        // Every reflection against its equivalents h R (the rotations of the phase's operations).
        for (const Eigen::Vector3d& h : {Eigen::Vector3d(-4, -1, -2), Eigen::Vector3d(1, 2, 3),
                                        Eigen::Vector3d(3, 1, 4), Eigen::Vector3d(2, 1, 1)}) {
            const double first = std::abs(nuclearF(p, h));
            for (const Symmetry_operator* o : p.activeOperators()) {
                const Eigen::Vector3d g = o->rotation.transpose() * h;
                EXPECT_NEAR(std::abs(nuclearF(p, g)), first, 1e-9 * (1 + first))
                    << h.transpose() << " / " << g.transpose();
            }
        }
    }
    expectFactorsOfCctbx(QStringLiteral("u_broken_"));
}

// A moment that breaks its site's magnetic symmetry (Cmc'm' 4c, only m_x allowed; P6_3'/mm'c 2c, only m_z):
// projected onto the allowed direction with a word, and |F_M|^2 the same at every reflection the group makes
// equivalent (h R for the rotations of its operations).
TEST(CifSiteSymmetry, AMomentThatBreaksItsSiteIsProjectedWithAWord)
{
    const struct
    {
        const char* file;
        Eigen::Vector3d projected; // the file's moment on the allowed direction
    } cases[] = {
        {"moment_broken_cmcm.mcif", {1.3, 0, 0}},
        {"moment_broken_p63mmc.mcif", {0, 0, 0.8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Opened o = open(contents(QLatin1String(c.file)));
        ASSERT_TRUE(o.phase);
        MagMode& p = *o.phase;
        const QStringList words = o.notes.filter(QStringLiteral("moment"));
        ASSERT_EQ(words.size(), 1) << o.notes.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(words[0].contains(QString::fromStdString(p.sites[0]->siteLabel)))
            << words[0].toStdString();
        EXPECT_LT((p.sites[0]->momentReal - c.projected).norm(), 1e-9) << p.sites[0]->momentReal.transpose();
        const std::vector<const MagMode*> phases{&p};
        auto magnetic = [&phases](const Eigen::Vector3d& h) {
            hkl r(h.x(), h.y(), h.z(), phases, 2, Eigen::Vector3d(0, 0, 1), 0);
            r.setdata(Eigen::VectorXd(), 1.0, 1.0, false, false, true);
            r.calcFn();
            r.calcFm();
            return r.magneticIntensity;
        };
        double largest = 0;
        for (const Eigen::Vector3d& h :
             {Eigen::Vector3d(-1, 1, 0), Eigen::Vector3d(-1, 2, 0), Eigen::Vector3d(1, 1, 1),
              Eigen::Vector3d(0, 2, 1), Eigen::Vector3d(1, 3, 2), Eigen::Vector3d(1, 0, 1)}) {
            const double first = magnetic(h);
            largest = std::max(largest, first);
            for (const Symmetry_operator* op : p.activeOperators()) {
                const Eigen::Vector3d g = op->rotation.transpose() * h;
                EXPECT_NEAR(magnetic(g), first, 1e-9 * (1 + first))
                    << h.transpose() << " / " << g.transpose();
            }
        }
        EXPECT_GT(largest, 1e-2);
    }
}
