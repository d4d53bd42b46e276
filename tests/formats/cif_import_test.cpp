// Reading CIF and magnetic CIF files into the checked record and the phase built from it. Numbers
// are checked against the CIF definitions: B = 8 pi^2 U, beta_ij = 2 pi^2 a*_i a*_j U_ij.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>

#include "app/document/phase_edit.h"
#include "formats/cif_import.h"
#include "formats/cif_symmetry.h"
#include "model/magmode.h"
#include "model/wyckoff_match.h"
#include "tables/elementtables.h"
#include "tables/magneticspacegroups.h"
#include "tables/magneticsuperspacegroups.h"
#include "tests/fixture_path.h"

namespace {

constexpr double kPi = 3.141592653589793;

QByteArray fixture(const char* name)
{
    QFile f(fixturePath(QStringLiteral("formats/data/") + QLatin1String(name)));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

cif::Structure read(const char* name)
{
    cif::Structure s;
    QString why;
    EXPECT_TRUE(cif::readCif(fixture(name), s, &why)) << name << ": " << why.toStdString();
    return s;
}

MagneticSpaceGroups& groups()
{
    static MagneticSpaceGroups table;
    return table;
}

std::unique_ptr<MagMode> phaseOf(const cif::Structure& s)
{
    cif::Tables t;
    t.magneticSpaceGroups = &groups();
    QString why;
    auto p = cif::buildPhase(s, t, nullptr, &why);
    EXPECT_TRUE(p) << why.toStdString();
    return p;
}

const cif::Site& site(const cif::Structure& s, const char* label)
{
    for (const cif::Site& x : s.sites)
        if (x.label() == QLatin1String(label)) return x;
    ADD_FAILURE() << "no site " << label;
    static cif::Site none;
    return none;
}

TEST(CifImport, SpinelWithUGivesBetaOfTheDefinition)
{
    const cif::Structure s = read("spinel_origin2.cif");
    EXPECT_EQ(s.spaceGroupKey, QStringLiteral("Fd-3m_OC2"));
    EXPECT_DOUBLE_EQ(s.a, 8.0806);
    EXPECT_EQ(s.radiation, QStringLiteral("neutron"));
    EXPECT_DOUBLE_EQ(s.wavelength, 1.594);
    ASSERT_EQ(s.sites.size(), 3u);
    EXPECT_NEAR(site(s, "Mg1").B, 8 * kPi * kPi * 0.0052, 1e-12);
    EXPECT_FALSE(site(s, "Mg1").aniso);
    const cif::Site& o = site(s, "O1");
    ASSERT_TRUE(o.aniso);
    const double astar = 1 / 8.0806; // cubic
    EXPECT_NEAR(o.beta()(0, 0), 2 * kPi * kPi * astar * astar * 0.0066, 1e-12);
    EXPECT_NEAR(o.beta()(1, 2), 2 * kPi * kPi * astar * astar * -0.0004, 1e-12);
    EXPECT_NEAR(o.B, 8 * kPi * kPi * 0.0066, 1e-9); // U_eq of a cubic tensor is U_11
    EXPECT_NEAR(o.position[0], 0.2624, 1e-12);
    EXPECT_EQ(o.elementKey(), QStringLiteral("O2"));
    auto p = phaseOf(s);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->cellAtoms.size(), 56u); // 8a + 16d + 32e
}

TEST(CifImport, UAndBGiveOneBeta)
{
    const cif::Structure u = read("spinel_origin2.cif");
    const cif::Structure b = read("spinel_origin2_B.cif"); // cell after the loops
    ASSERT_EQ(u.sites.size(), b.sites.size());
    for (size_t i = 0; i < u.sites.size(); ++i) {
        SCOPED_TRACE(u.sites[i].label().toStdString());
        EXPECT_NEAR(u.sites[i].B, b.sites[i].B, 1e-5);
        EXPECT_EQ(u.sites[i].aniso, b.sites[i].aniso);
        EXPECT_LT((u.sites[i].beta() - b.sites[i].beta()).norm(), 1e-8);
    }
}

TEST(CifImport, LabelsWithoutTypesAndAnisoRowsPairedByLabel)
{
    const cif::Structure s = read("monoclinic_labels.cif");
    EXPECT_EQ(cif::itNumberOfKey(s.spaceGroupKey), 14);
    EXPECT_TRUE(cif::sameOperationSet(cif::operationsOfKey(s.spaceGroupKey), s.operations, false));
    ASSERT_EQ(s.sites.size(), 5u);
    EXPECT_EQ(site(s, "O1").elementKey(), QStringLiteral("O")); // a serial number, not the O- ion
    EXPECT_EQ(site(s, "C1").elementKey(), QStringLiteral("C"));
    EXPECT_EQ(site(s, "H2A").elementKey(), QStringLiteral("H"));
    EXPECT_TRUE(site(s, "O1").aniso);
    EXPECT_TRUE(site(s, "C1").aniso);
    EXPECT_FALSE(site(s, "C2").aniso);
    EXPECT_NEAR(site(s, "C2").position[0], 0.25, 1e-12);
    EXPECT_NEAR(site(s, "H2B").occupancy, 0.5, 1e-12);
    // C1's U_11 = 0.0288 belongs to C1, not to the first site of the table.
    const double sb = std::sin(104.312 * kPi / 180);
    const double astar = 1 / (7.1204 * sb);
    EXPECT_NEAR(site(s, "C1").beta()(0, 0), 2 * kPi * kPi * astar * astar * 0.0288, 1e-10);
}

// Moment and anisotropic rows in an order of their own go to the sites they name, and only to those.
TEST(CifImport, RowsOfLaterLoopsGoToTheSitesTheyName)
{
    const int n = 300;
    QByteArray text = "data_x\n_cell_length_a 40\n_cell_length_b 40\n_cell_length_c 40\n_cell_angle_alpha 90\n"
                      "_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
                      "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
    for (int i = 1; i <= n; ++i)
        text += "Fe" + QByteArray::number(i) + " Fe3+ " + QByteArray::number(i / 1000.0) + " 0 0\n";
    text += "loop_\n_atom_site_moment.label\n_atom_site_moment.crystalaxis_x\n_atom_site_moment.crystalaxis_y\n"
            "_atom_site_moment.crystalaxis_z\n";
    const auto moment = [](int i) { return Eigen::Vector3d(i % 7 - 3, 0.5, -0.01 * i); };
    for (int i = n; i >= 1; i -= 2) // every second site, last first
        text += "Fe" + QByteArray::number(i) + ' ' + QByteArray::number(moment(i)[0]) + ' ' +
                QByteArray::number(moment(i)[1]) + ' ' + QByteArray::number(moment(i)[2]) + '\n';
    text += "loop_\n_atom_site_aniso_label\n_atom_site_aniso_U_11\n_atom_site_aniso_U_22\n_atom_site_aniso_U_33\n"
            "_atom_site_aniso_U_12\n_atom_site_aniso_U_13\n_atom_site_aniso_U_23\n";
    for (int i = 3; i <= n; i += 3)
        text += "Fe" + QByteArray::number(i) + ' ' + QByteArray::number(i * 1e-4) + " .01 .01 0 0 0\n";
    cif::Structure s;
    QString why;
    ASSERT_TRUE(cif::readCif(text, s, &why)) << why.toStdString();
    ASSERT_EQ(s.sites.size(), std::size_t(n));
    const double astar = 1 / 40.0;
    for (int i = 1; i <= n; ++i) {
        SCOPED_TRACE(i);
        const cif::Site& one = s.sites[std::size_t(i - 1)];
        ASSERT_EQ(one.label().toStdString(), "Fe" + std::to_string(i));
        EXPECT_EQ(one.hasMoment, i % 2 == 0);
        if (one.hasMoment) {
            EXPECT_LT((one.moment() - moment(i)).norm(), 1e-12);
        }
        EXPECT_EQ(one.aniso, i % 3 == 0);
        if (one.aniso) {
            EXPECT_NEAR(one.beta()(0, 0), 2 * kPi * kPi * astar * astar * i * 1e-4, 1e-15);
        }
    }
}

TEST(CifImport, SettingsFromSymbolNumberAndOperations)
{
    struct Case
    {
        const char* file;
        const char* key;
        int cellAtoms;
    };
    const Case cases[] = {
        {"corundum_hexagonal.cif", "R-3c_RH2", 30},
        {"pnnn_origin2_symops.cif", "Pnnn_OC2", 4 + 8}, // Cu at the inversion centre: 4, not 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const cif::Structure s = read(c.file);
        EXPECT_EQ(s.spaceGroupKey, QLatin1String(c.key));
        auto p = phaseOf(s);
        ASSERT_TRUE(p);
        EXPECT_EQ(static_cast<int>(p->cellAtoms.size()), c.cellAtoms);
    }
    EXPECT_FALSE(read("pnnn_origin2_symops.cif").warnings.isEmpty());
}

TEST(CifImport, SymbolsAsFilesWriteThem)
{
    struct Case
    {
        const char* symbol;
        int number;
        const char* key;
        bool warns;
    };
    const Case cases[] = {
        {"R -3 m:R", 0, "R-3m_RH1", false},
        {"R -3 m :H", 0, "R-3m_RH2", false},
        {"P 1 21/c 1", 14, "P21/c", false},
        {"P 21/n 21/m 21/a", 62, "Pnma", false},
        {"P 1 21/n 1", 0, "P121/n1", false},
        {"Q 9", 62, "Pnma", true},
        {"P 42/m 21/n 2/m", 136, "P42/mnm", true},
        {"F d -3 m", 0, "Fd-3m_OC1", true},
        {"", 0, "P1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        QStringList warnings;
        QString why;
        const QString key = cif::resolveSpaceGroup(QLatin1String(c.symbol), c.number, {}, warnings, &why);
        EXPECT_EQ(key, QLatin1String(c.key)) << why.toStdString();
        EXPECT_EQ(!warnings.isEmpty(), c.warns) << warnings.join(QLatin1Char(';')).toStdString();
    }
    QStringList warnings;
    QString why;
    EXPECT_TRUE(cif::resolveSpaceGroup(QStringLiteral("Q 9"), 0, {}, warnings, &why).isEmpty());
    EXPECT_TRUE(why.contains(QLatin1String("Q 9")));
}

TEST(CifImport, CancelledSuperspaceChoiceBuildsNothing)
{
    cif::Structure s = read("iron_bcc_ferro.mcif");
    s.bnsNumber.clear();
    s.operations.clear();
    s.centrings.clear();
    s.ssgNumber = QStringLiteral("1.1.1.1.m1.1");
    s.ssgTransforms = QStringList{QStringLiteral("a1,a2,a3,a4;0,0,0,0")};
    MagneticSuperSpaceGroups none(QStringLiteral("/nonexistent/ssg.txt"));
    cif::Tables t;
    t.magneticSpaceGroups = &groups();
    t.magneticSuperSpaceGroups = &none;
    QStringList offered;
    QString why;
    auto p = cif::buildPhase(
        s, t,
        [&offered](const QStringList& items, QString*) {
            offered = items;
            return false;
        },
        &why);
    EXPECT_FALSE(p);
    EXPECT_EQ(offered, (QStringList{QStringLiteral("ISO(3+d)D"), QStringLiteral("ISOMAG-ISO(3+d)D")}));
    EXPECT_TRUE(why.contains(QLatin1String("cancelled")));
}

// Metric tensor of a cell (lengths in Å, angles in degrees).
Eigen::Matrix3d metricOf(double a, double b, double c, double al, double be, double ga)
{
    const double d = kPi / 180;
    Eigen::Matrix3d G;
    G << a * a, a * b * std::cos(ga * d), a * c * std::cos(be * d), a * b * std::cos(ga * d), b * b,
        b * c * std::cos(al * d), a * c * std::cos(be * d), b * c * std::cos(al * d), c * c;
    return G;
}

// The setting step of a superspace file, on a triclinic phase in P1.1(a,b,g)0 of the hand-made table:
// picking the ISOMAG convention for a file whose first row is not an ISOMAG row re-expresses the phase
// in the row's setting; a file whose first row is an ISOMAG row keeps its cell and sites.
TEST(CifImport, SuperspaceSettingStep)
{
    MagneticSuperSpaceGroups table(fixturePath(QStringLiteral("core/tables/data/ssg_small.txt")));
    table.magneticSpaceGroups = &groups();
    cif::Tables t;
    t.magneticSpaceGroups = &groups();
    t.magneticSuperSpaceGroups = &table;

    cif::Structure s;
    s.a = 5.0;
    s.b = 6.0;
    s.c = 7.0;
    s.alpha = 80.0;
    s.beta = 95.0;
    s.gamma = 105.0;
    s.symbol = QStringLiteral("P 1");
    s.itNumber = 1;
    s.spaceGroupKey = QStringLiteral("P1");
    s.magnetic = true;
    s.ssgNumber = QStringLiteral("1.1.1.1.m1.1");
    s.k = Eigen::Vector3d(0.1, 0.2, 0.3);
    cif::Site fe;
    fe.setLabel(QStringLiteral("Fe1"));
    fe.setElementKey(QStringLiteral("FE3"));
    fe.setMagneticKey(QStringLiteral("MFE3"));
    fe.position = Eigen::Vector3d(0.1, 0.2, 0.3);
    fe.B = 0.5;
    fe.aniso = true;
    Eigen::Matrix3d feBeta;
    feBeta << 0.004, 0.001, 0.0005, 0.001, 0.003, 0.0002, 0.0005, 0.0002, 0.002;
    fe.setBeta(feBeta);
    fe.hasMoment = true;
    fe.setMoment(Eigen::Vector3d(1.0, 2.0, 3.0));
    cif::Site o;
    o.setLabel(QStringLiteral("O1"));
    o.setElementKey(QStringLiteral("O"));
    o.position = Eigen::Vector3d(0.6, 0.7, 0.8);
    s.sites = {fe, o};
    const Eigen::Matrix3d G = metricOf(s.a, s.b, s.c, s.alpha, s.beta, s.gamma);
    // New axes a, a+b, c; origin at (1/4, 0, 0).
    Eigen::Matrix3d P;
    P << 1, 1, 0, 0, 1, 0, 0, 0, 1;
    const Eigen::Vector3d origin(0.25, 0, 0);

    struct Case
    {
        const char* name;
        const char* firstSource;
        const char* pick;
        bool setting;   // sgTransformation set
        bool converted; // cell, sites and moments re-expressed
    };
    const Case cases[] = {
        {"ISO file, ISO picked", "ISO(3+d)D", "ISO(3+d)D", false, false},
        {"ISO file, ISOMAG picked", "ISO(3+d)D", "ISOMAG-ISO(3+d)D", true, true},
        {"ISOMAG file, ISO picked", "ISOMAG-ISO(3+d)D", "ISO(3+d)D", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.ssgTransforms =
            QStringList{QStringLiteral("a1,a2,a3,a4;0,0,0,0"), QStringLiteral("a1,a1+a2,a3,a4;1/4,0,0,0")};
        s.ssgSources = QStringList{QLatin1String(c.firstSource), QStringLiteral("ISO(3+d)D")};
        if (QLatin1String(c.firstSource) != QLatin1String("ISO(3+d)D")) s.ssgTransforms.swapItemsAt(0, 1);
        QString why;
        auto p = cif::buildPhase(
            s, t,
            [&c](const QStringList&, QString* chosen) {
                *chosen = QLatin1String(c.pick);
                return true;
            },
            &why);
        ASSERT_TRUE(p) << why.toStdString();
        EXPECT_TRUE(p->useMSSG);
        const Symmetry_operator& T = p->sgTransformation;
        EXPECT_LT((T.rotation - (c.setting ? P : Eigen::Matrix3d::Identity())).norm(), 1e-12);
        EXPECT_LT((T.translation - (c.setting ? origin : Eigen::Vector3d::Zero())).norm(), 1e-12);
        // k is a reciprocal vector: k . x is kept, so k' = P^T k.
        EXPECT_LT((p->propagationVector - (c.setting ? Eigen::Vector3d(P.transpose() * s.k) : s.k)).norm(),
                  1e-12);
        ASSERT_EQ(p->sites.size(), 2u);
        const AtomInfo& f = *p->sites[0];
        if (!c.converted) {
            EXPECT_NEAR(p->b, 6.0, 1e-9);
            EXPECT_NEAR(p->gamma, 105.0, 1e-9);
            EXPECT_LT((f.position - fe.position).norm(), 1e-12);
            EXPECT_LT((f.momentReal - fe.moment()).norm(), 1e-12);
            continue;
        }
        // The new metric is P^T G P.
        const Eigen::Matrix3d G2 = P.transpose() * G * P;
        const Eigen::Matrix3d Gp = metricOf(p->a, p->b, p->c, p->alpha, p->beta, p->gamma);
        EXPECT_LT((Gp - G2).norm(), 1e-9 * G2.norm());
        // Positions: x' = P^-1 (x - origin), in the cell.
        for (size_t i = 0; i < 2; ++i) {
            Eigen::Vector3d x = P.inverse() * (s.sites[i].position - origin);
            for (int k = 0; k < 3; ++k)
                x[k] -= std::floor(x[k]);
            EXPECT_LT((p->sites[i]->position - x).norm(), 1e-9) << i;
        }
        // The moment is the same vector: its dot products with the old axes are kept.
        const Eigen::Vector3d u = fe.moment().cwiseQuotient(Eigen::Vector3d(s.a, s.b, s.c));
        const Eigen::Vector3d u2 = f.momentReal.cwiseQuotient(Eigen::Vector3d(p->a, p->b, p->c));
        for (int j = 0; j < 3; ++j) {
            const Eigen::Vector3d axis = Eigen::Vector3d::Unit(j);
            EXPECT_NEAR(u2.dot(Gp * (P.inverse() * axis)), u.dot(G * axis), 1e-9) << j;
        }
        // The displacement is the same: h^T beta h with h' = P^T h.
        const Eigen::Vector3d h(1, 2, 3);
        const Eigen::Vector3d h2 = P.transpose() * h;
        EXPECT_NEAR(h2.dot(*f.Baniso * h2), h.dot(fe.beta() * h), 1e-12);
    }

    // A transform without an inverse is refused.
    s.ssgTransforms = QStringList{QStringLiteral("a1,a1,a3,a4;0,0,0,0")};
    s.ssgSources = QStringList{QStringLiteral("ISO(3+d)D")};
    QString why;
    EXPECT_FALSE(cif::buildPhase(s, t, nullptr, &why));
    EXPECT_TRUE(why.contains(QLatin1String("no inverse"))) << why.toStdString();
}

TEST(CifImport, OnlyTheFirstStructureIsRead)
{
    const cif::Structure s = read("two_blocks.cif");
    EXPECT_DOUBLE_EQ(s.a, 3.0);
    EXPECT_EQ(s.spaceGroupKey, QStringLiteral("Pm-3m"));
    ASSERT_EQ(s.sites.size(), 1u);
    EXPECT_EQ(s.sites[0].label(), QStringLiteral("Fe1"));
    EXPECT_TRUE(s.radiation.isEmpty()); // the second block's X-ray does not leak
    EXPECT_TRUE(s.warnings.join(QLatin1Char(' ')).contains(QLatin1String("second")));
}

TEST(CifImport, ACellOnlyBlockIsPassedOver)
{
    const QByteArray cell = "_cell_length_a 4\n_cell_length_b 4\n_cell_length_c 4\n_cell_angle_alpha 90\n"
                            "_cell_angle_beta 90\n_cell_angle_gamma 90\n";
    const QByteArray text =
        "data_global\n" + cell + "data_phase\n" + cell +
        "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
        "Ni1 0 0 0\n";
    cif::Structure s;
    QString why;
    ASSERT_TRUE(cif::readCif(text, s, &why)) << why.toStdString();
    EXPECT_EQ(s.blockName, QStringLiteral("phase"));
    ASSERT_EQ(s.sites.size(), 1u);
}

// Sites of one type hold one copy of its texts (a million oxygens are one "O2-"), and each site still
// reads as its own: label, element, charge, the file's own symbol, the line of its row.
TEST(CifImport, SitesOfOneTypeShareItsTexts)
{
    const QByteArray text = "data_x\n_cell_length_a 4\n_cell_length_b 4\n_cell_length_c 4\n"
                            "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                            "_space_group_name_H-M_alt 'P 1'\n"
                            "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
                            "_atom_site_fract_y\n_atom_site_fract_z\n"
                            "O1 O2- 0.1 0.2 0.3\nFe1 Fe3+ 0 0 0\nO2 O2- 0.4 0.5\n0.6\nO3 O2- 0.7 0.8 0.9\n";
    cif::Structure s;
    QString why;
    ASSERT_TRUE(cif::readCif(text, s, &why)) << why.toStdString();
    ASSERT_EQ(s.sites.size(), 4u);
    struct Row
    {
        const char* label;
        const char* key;
        const char* own;
        double z;
        int line;
    };
    const Row rows[] = {{"O1", "O2", "O2-", 0.3, 15}, {"Fe1", "FE3", "Fe3+", 0, 16},
                        {"O2", "O2", "O2-", 0.6, 17}, {"O3", "O2", "O2-", 0.9, 19}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(rows[i].label);
        EXPECT_EQ(s.sites[i].label(), QLatin1String(rows[i].label));
        EXPECT_EQ(s.sites[i].elementKey(), QLatin1String(rows[i].key));
        EXPECT_EQ(s.sites[i].ownSymbol(), QLatin1String(rows[i].own));
        EXPECT_DOUBLE_EQ(s.sites[i].position.z(), rows[i].z);
        EXPECT_EQ(s.sites[i].line, rows[i].line);
    }
    for (std::size_t i : {2u, 3u}) {
        EXPECT_EQ(s.sites[i].typeSymbol().constData(), s.sites[0].typeSymbol().constData());
        EXPECT_EQ(s.sites[i].elementKey().constData(), s.sites[0].elementKey().constData());
        EXPECT_EQ(s.sites[i].ownSymbol().constData(), s.sites[0].ownSymbol().constData());
    }
}

// Labels of every length and in both encodings read back as written, find their moment and anisotropic
// rows, and keep apart from each other: one a byte longer than another, or equal up to its last byte.
TEST(CifImport, LabelsOfEveryLengthReadBackAndPairRows)
{
    struct Case
    {
        const char* name;
        bool latin1; // the file is written in Latin-1 (not valid UTF-8)
        QStringList labels;
    };
    const QString e = QString(QChar(0xE9)); // é
    const QString seventeen = QStringLiteral("Fe_abcdefghijklmn"), eighteen = seventeen + QLatin1Char('o');
    const Case cases[] = {
        {"short and long",
         false,
         {QStringLiteral("F"), QStringLiteral("Fe1"), seventeen, eighteen, seventeen + QStringLiteral("pq"),
          QStringLiteral("Fe_a_label_of_well_over_forty_bytes_in_all_1"),
          QStringLiteral("Fe_a_label_of_well_over_forty_bytes_in_all_2")}},
        {"UTF-8",
         false,
         {QStringLiteral("Fe") + e, QStringLiteral("Fe") + e + QStringLiteral("_abcdefghijklmn"),
          QStringLiteral("Fe") + e + QStringLiteral("_abcdefghijklm")}},
        {"Latin-1",
         true,
         {QStringLiteral("Fe") + e, QStringLiteral("Fe") + e + QStringLiteral("_abcdefghijklmnop")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString text = QStringLiteral(
            "data_x\n_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n_cell_angle_alpha 90\n"
            "_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
            "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n");
        for (int i = 0; i < c.labels.size(); ++i)
            text += c.labels[i] + QStringLiteral(" Fe3+ 0.%1 0 0\n").arg(i + 1);
        text += QStringLiteral("loop_\n_atom_site_moment.label\n_atom_site_moment.crystalaxis_x\n"
                               "_atom_site_moment.crystalaxis_y\n_atom_site_moment.crystalaxis_z\n");
        for (int i = c.labels.size() - 1; i >= 0; --i)
            text += c.labels[i] + QStringLiteral(" %1 0 0\n").arg(i + 1);
        text += QStringLiteral("loop_\n_atom_site_aniso_label\n_atom_site_aniso_U_11\n_atom_site_aniso_U_22\n"
                               "_atom_site_aniso_U_33\n_atom_site_aniso_U_12\n_atom_site_aniso_U_13\n"
                               "_atom_site_aniso_U_23\n");
        for (int i = c.labels.size() - 1; i >= 0; --i)
            text += c.labels[i] + QStringLiteral(" 0.0%1 .01 .01 0 0 0\n").arg(i + 1);
        const QByteArray bytes = c.latin1 ? text.toLatin1() : text.toUtf8();
        cif::Structure s;
        QString why;
        ASSERT_TRUE(cif::readCif(bytes, s, &why)) << why.toStdString();
        ASSERT_EQ(int(s.sites.size()), c.labels.size());
        for (int i = 0; i < c.labels.size(); ++i) {
            SCOPED_TRACE(c.labels[i].toStdString());
            const cif::Site& one = s.sites[std::size_t(i)];
            EXPECT_EQ(one.label(), c.labels[i]);
            EXPECT_EQ(std::string(one.labelUtf8()), c.labels[i].toStdString());
            EXPECT_DOUBLE_EQ(one.position.x(), 0.1 * (i + 1));
            EXPECT_DOUBLE_EQ(one.moment().x(), i + 1);
            ASSERT_TRUE(one.aniso);
            EXPECT_NEAR(one.beta()(0, 0), 2 * kPi * kPi * 0.01 * 0.01 * (i + 1), 1e-15);
            // A copy is a site of its own; a new label changes only its own.
            cif::Site copy = one;
            EXPECT_EQ(copy.label(), c.labels[i]);
            copy.setLabel(QStringLiteral("O9"));
            copy.setElementKey(QStringLiteral("O"));
            EXPECT_EQ(copy.label(), QStringLiteral("O9"));
            EXPECT_EQ(one.label(), c.labels[i]);
            EXPECT_EQ(one.elementKey(), QStringLiteral("FE3"));
            EXPECT_EQ(copy.typeSymbol(), QStringLiteral("Fe3+"));
            EXPECT_EQ(copy.beta(), one.beta());
        }
    }
}

TEST(CifImport, ElementKeysOfTypeSymbolsAndLabels)
{
    struct Case
    {
        const char* text;
        bool type;
        const char* key;
        int charge;
    };
    const Case cases[] = {
        {"Fe0+", true, "FE", 0},
        {"C0+", true, "C", 0},
        {"Mn3+", true, "MN3", 3},
        {"O2-", true, "O2", -2},
        {"Fe+3", true, "FE3", 3},
        {"Fe", true, "FE", 0},
        {"Fe1", false, "FE", 0},
        {"H2A", false, "H", 0},
        {"C1", false, "C", 0},
        {"Cl1", false, "CL", 0},
        {"OW3", false, "O", 0},
        {"Qq", true, "", 0},
        // Upper-case type symbols of published files: a two-letter element name is that element.
        {"CA", true, "CA", 0},
        {"NB", true, "NB", 0},
        {"CO", true, "CO", 0},
        {"CA2+", true, "CA2", 2},
        {"SN4+", true, "SN4", 4},
        {"OW", true, "O", 0},
        {"C", true, "C", 0},
        {"CS1+", true, "CS1", 1},
        // Labels are read case-blind with the two-letter symbol first, as gemmi 0.5.7 reads these labels
        // without a type column (Fe, Cl, Na, Ca, Co, Nb, Si, Br, Ho, Cu, Mn, Pb, Sr).
        {"FE1", false, "FE", 0},
        {"fe1", false, "FE", 0},
        {"CL1", false, "CL", 0},
        {"cl1", false, "CL", 0},
        {"NA1", false, "NA", 0},
        {"CA1", false, "CA", 0},
        {"Co1", false, "CO", 0},
        {"CO1", false, "CO", 0},
        {"NB2", false, "NB", 0},
        {"Nb2", false, "NB", 0},
        {"SI1", false, "SI", 0},
        {"BR1", false, "BR", 0},
        {"HO1", false, "HO", 0},
        {"CU1", false, "CU", 0},
        {"MN1", false, "MN", 0},
        {"PB1", false, "PB", 0},
        {"SR1", false, "SR", 0},
        {"O1", false, "O", 0},
        {"D1", false, "D", 0},
        {"K1", false, "K", 0},
        {"U1", false, "U", 0},
        // A label's charge is not read (gemmi gives Mn3+ the charge 3).
        {"Mn3+", false, "MN", 0},
        // Where gemmi reads no element, a second letter that is no symbol is kept as a serial letter here:
        // the water oxygen "OW1", "HW1", "OH1", "KA1", "UA1".
        {"OW1", false, "O", 0},
        {"HW1", false, "H", 0},
        {"OH1", false, "O", 0},
        {"KA1", false, "K", 0},
        {"UA1", false, "U", 0},
        // The table's "O2" is the oxide O2- (10 electrons): an ion of the other sign is the neutral element.
        {"O2+", true, "O", 2},
        {"Cl1-", true, "CL1", -1},
        {"Cl+", true, "CL", 1},
        {"La3-", true, "LA", -3},
        // A label that begins with a word names no element: "Wat" is no tungsten, "Oxy2" no oxygen; a word
        // that begins with a two-letter element, or a symbol and a lower-case serial letter, are read.
        {"Wat", false, "", 0},
        {"WAT", false, "", 0},
        {"wat", false, "", 0},
        {"WAT1", false, "", 0},
        {"Wat12", false, "", 0},
        {"Xx1", false, "", 0},
        {"Q1", false, "", 0},
        {"Wat", true, "", 0},
        {"Oxy2", false, "", 0},
        {"Ow1", false, "O", 0},
        {"Cat1", false, "CA", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int charge = 99;
        EXPECT_EQ(cif::elementKeyOf(QLatin1String(c.text), c.type, &charge), QLatin1String(c.key));
        if (*c.key) {
            EXPECT_EQ(charge, c.charge);
        }
    }
    QString warning;
    EXPECT_EQ(cif::magneticKeyOf(QStringLiteral("MN3"), 3, true, &warning), QStringLiteral("MMN3"));
    EXPECT_TRUE(warning.isEmpty());
    EXPECT_EQ(cif::magneticKeyOf(QStringLiteral("FE"), 0, false, &warning), QStringLiteral("MFE2"));
    EXPECT_FALSE(warning.isEmpty());
    EXPECT_TRUE(cif::magneticKeyOf(QStringLiteral("O"), 0, false, &warning).isEmpty());
}

TEST(CifImport, TripletsInEveryWrittenForm)
{
    struct Case
    {
        const char* text;
        bool magnetic;
        Eigen::Matrix3d R;
        Eigen::Vector3d t;
        int tau;
    };
    Eigen::Matrix3d hex;
    hex << -1, 1, 0, -1, 0, 0, 0, 0, 1;
    const Case cases[] = {
        {"-x+y,-x,z", false, hex, Eigen::Vector3d::Zero(), 1},
        {"x-1/4,y+1/6,1/2+z", false, Eigen::Matrix3d::Identity(), Eigen::Vector3d(0.75, 1.0 / 6, 0.5), 1},
        {" X , Y , Z+0.5 ", false, Eigen::Matrix3d::Identity(), Eigen::Vector3d(0, 0, 0.5), 1},
        {"x,y,z+1/2,-1", true, Eigen::Matrix3d::Identity(), Eigen::Vector3d(0, 0, 0.5), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Symmetry_operator op;
        QString why;
        ASSERT_TRUE(cif::parseTriplet(QLatin1String(c.text), c.magnetic, op, &why)) << why.toStdString();
        EXPECT_LT((op.rotation - c.R).norm(), 1e-12);
        EXPECT_LT((op.translation - c.t).norm(), 1e-12);
        EXPECT_EQ(op.timeReversal, c.tau);
        Symmetry_operator back;
        ASSERT_TRUE(
            cif::parseTriplet(cif::tripletText(op.rotation, op.translation, op.timeReversal, c.magnetic),
                              c.magnetic, back, &why));
        EXPECT_TRUE(cif::sameOperation(op, back, true));
    }
    for (const char* bad : {"x,y", "x,x,z", "x,y,z,2", "x,y,q", "x,y,z/0", "x,,z", "x+y+z+1/0,y,z"}) {
        SCOPED_TRACE(bad);
        Symmetry_operator op;
        QString why;
        EXPECT_FALSE(cif::parseTriplet(QLatin1String(bad), std::string(bad) == "x,y,z,2", op, &why));
        EXPECT_FALSE(why.isEmpty());
    }
}

TEST(CifImport, MagneticSpaceGroupByBnsNumberInBothItemGenerations)
{
    for (const char* file : {"iron_bcc_ferro.mcif", "iron_bcc_ferro_2016.mcif"}) {
        SCOPED_TRACE(file);
        const cif::Structure s = read(file);
        EXPECT_TRUE(s.magnetic);
        EXPECT_EQ(s.bnsNumber, QStringLiteral("139.537"));
        EXPECT_EQ(s.operations.size(), 16u);
        EXPECT_EQ(s.centrings.size(), 2u);
        // The atom-type loop of the first file gives Fe3+; the older file names no charge.
        EXPECT_EQ(site(s, "Fe1").magneticKey(), std::string(file) == "iron_bcc_ferro.mcif"
                                                    ? QStringLiteral("MFE3")
                                                    : QStringLiteral("MFE2"));
        EXPECT_NEAR(site(s, "Fe1").moment()[2], 2.22, 1e-12);
        auto p = phaseOf(s);
        ASSERT_TRUE(p);
        EXPECT_TRUE(p->useMSG);
        EXPECT_EQ(p->magneticSpaceGroup.bnsNumber, QStringLiteral("139.537"));
        ASSERT_EQ(p->magneticCellAtoms.size(), 1u);
        ASSERT_EQ(p->magneticCellAtoms[0].size(), 2u); // body centre carries the same moment
        for (const AtomInfo* a : p->magneticCellAtoms[0])
            EXPECT_LT((a->moment - Eigen::Vector3cd(0, 0, 2.22)).norm(), 1e-9);
    }
}

TEST(CifImport, PerovskiteATypeAntiferromagnet)
{
    const cif::Structure s = read("lamno3_pnma.mcif");
    EXPECT_EQ(s.bnsNumber, QStringLiteral("62.448"));
    EXPECT_EQ(s.spaceGroupKey, QStringLiteral("Pnma"));
    EXPECT_NEAR(site(s, "La1").B, 0.38, 1e-12);
    auto p = phaseOf(s);
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->useMSG);
    EXPECT_EQ(p->cellAtoms.size(), 20u); // 4c La, 4b Mn, 4c O1, 8d O2
    ASSERT_EQ(p->magneticCellAtoms.size(), 1u);
    ASSERT_EQ(p->magneticCellAtoms[0].size(), 4u);
    // Ferromagnetic planes y = 0 and y = 1/2 with opposite moments along a.
    for (const AtomInfo* a : p->magneticCellAtoms[0]) {
        SCOPED_TRACE(a->position.transpose());
        const double sign = std::abs(a->position[1]) < 1e-6 ? 1.0 : -1.0;
        EXPECT_LT((a->moment - Eigen::Vector3cd(sign * 3.87, 0, 0)).norm(), 1e-9);
    }
}

TEST(CifImport, DoubledMagneticCellKeepsItsOwnGroup)
{
    const cif::Structure s = read("tetragonal_afm_doubled.mcif");
    EXPECT_TRUE(s.hasK);
    EXPECT_LT((s.k - Eigen::Vector3d(0, 0, 0.5)).norm(), 1e-12);
    EXPECT_TRUE(s.warnings.join(QLatin1Char(' ')).contains(QLatin1String("parent cell")));
    EXPECT_EQ(site(s, "Mn1").magneticKey(), QStringLiteral("MMN2"));
    auto p = phaseOf(s);
    ASSERT_TRUE(p);
    ASSERT_FALSE(p->magneticCellAtoms.empty());
    int up = 0, down = 0;
    for (const AtomInfo* a : p->magneticCellAtoms[0]) {
        const double mz = a->moment[2].real();
        if (std::abs(a->position[2]) < 1e-6 && std::abs(mz - 4.6) < 1e-6) ++up;
        if (std::abs(a->position[2] - 0.5) < 1e-6 && std::abs(mz + 4.6) < 1e-6) ++down;
    }
    EXPECT_EQ(up, 1);
    EXPECT_EQ(down, 1);
    EXPECT_EQ(p->cellAtoms.size(), 6u); // Mn, O1 and O2 each at z and z + 1/2
}

TEST(CifImport, RefusedFilesNameTheLine)
{
    const QByteArray cell =
        "data_x\n_cell_length_a 4\n_cell_length_b 4\n_cell_length_c 4\n_cell_angle_alpha 90\n"
        "_cell_angle_beta 90\n";
    const QByteArray sites =
        "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
        "Fe1 0 0 0\n";
    struct Case
    {
        const char* name;
        QByteArray text;
        const char* reason; // a part of the message
    };
    const Case cases[] = {
        {"empty", "", "no data_"},
        {"no cell", "data_x\n" + sites, "_cell_length_a"},
        {"no gamma", cell + sites, "_cell_angle_gamma"},
        {"unknown gamma", cell + "_cell_angle_gamma ?\n" + sites, "line 7"},
        {"flat cell", cell + "_cell_angle_gamma 179.99999\n" + sites, "volume"},
        {"unknown x",
         cell + "_cell_angle_gamma 90\nloop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n"
                "_atom_site_fract_z\nFe1 ? 0 0\n",
         "line 13"},
        {"moment on a site of no element",
         cell + "_cell_angle_gamma 90\n" + sites +
             "Wat 0.5 0.5 0.5\nloop_\n_atom_site_moment.label\n_atom_site_moment.crystalaxis_x\n"
             "_atom_site_moment.crystalaxis_y\n_atom_site_moment.crystalaxis_z\nWat 0 0 1\n",
         "site Wat carries a moment but names no element"},
        {"bad operation",
         cell + "_cell_angle_gamma 90\nloop_\n_space_group_symop_operation_xyz\nx,x,z\n" + sites,
         "determinant"},
        {"unknown symbol", cell + "_cell_angle_gamma 90\n_space_group_name_H-M_alt 'X 9'\n" + sites, "X 9"},
        {"moment of nobody",
         cell + "_cell_angle_gamma 90\n" + sites +
             "loop_\n_atom_site_moment.label\n_atom_site_moment.crystalaxis_x\n"
             "_atom_site_moment.crystalaxis_y\n_atom_site_moment.crystalaxis_z\nMn9 0 0 1\n",
         "Mn9"},
        {"ambiguous label",
         cell + "_cell_angle_gamma 90\n" + sites +
             "Fe1 0.5 0.5 0.5\nloop_\n_atom_site_aniso_label\n"
             "_atom_site_aniso_U_11\n_atom_site_aniso_U_22\n_atom_site_aniso_U_33\n_atom_site_aniso_U_12\n"
             "_atom_site_aniso_U_13\n_atom_site_aniso_U_23\nFe1 .01 .01 .01 0 0 0\n",
         "two sites"},
        {"ambiguous moment label",
         cell + "_cell_angle_gamma 90\n" + sites +
             "Fe1 0.5 0.5 0.5\nloop_\n_atom_site_moment.label\n_atom_site_moment.crystalaxis_x\n"
             "_atom_site_moment.crystalaxis_y\n_atom_site_moment.crystalaxis_z\nFe1 0 0 1\n",
         "two sites"},
        {"short loop", cell + "_cell_angle_gamma 90\nloop_\n_atom_site_label\n_atom_site_fract_x\nFe1 0 0\n",
         "line 8"},
        // Beyond what the main window's boxes show and a sample file takes back (settingranges).
        {"edge beyond the boxes",
         "data_x\n_cell_length_a 4\n_cell_length_b 1000.5\n_cell_length_c 4\n_cell_angle_alpha 90\n"
         "_cell_angle_beta 90\n_cell_angle_gamma 90\n" + sites,
         "line 3: _cell_length_b = 1000.5 \u00c5 lies beyond 1000 \u00c5"},
        {"wavelength beyond the box", cell + "_cell_angle_gamma 90\n_diffrn_radiation_wavelength 1500\n" + sites,
         "line 8: _diffrn_radiation_wavelength = 1500 \u00c5 lies beyond 1000 \u00c5"},
        // Just beyond an end: the digits that differ are shown.
        {"edge just beyond the boxes",
         "data_x\n_cell_length_a 1000.0001\n_cell_length_b 4\n_cell_length_c 4\n_cell_angle_alpha 90\n"
         "_cell_angle_beta 90\n_cell_angle_gamma 90\n" + sites,
         "line 2: _cell_length_a = 1000.0001 \u00c5 lies beyond 1000 \u00c5"},
        {"wavelength just beyond the box",
         cell + "_cell_angle_gamma 90\n_diffrn_radiation_wavelength 1000.000001\n" + sites,
         "line 8: _diffrn_radiation_wavelength = 1000.000001 \u00c5 lies beyond 1000 \u00c5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cif::Structure s;
        QString why;
        EXPECT_FALSE(cif::readCif(c.text, s, &why));
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.reason))) << why.toStdString();
        // a line is named once at most ("line 7: line 7: ..." would repeat the prefix)
        EXPECT_LE(why.count(QStringLiteral("line "), Qt::CaseInsensitive), 1) << why.toStdString();
    }
    // The ends themselves are read.
    cif::Structure s;
    QString why;
    ASSERT_TRUE(cif::readCif("data_x\n_cell_length_a 4\n_cell_length_b 1000\n_cell_length_c 4\n_cell_angle_alpha 90\n"
                             "_cell_angle_beta 90\n_cell_angle_gamma 90\n_diffrn_radiation_wavelength 1000\n" + sites,
                             s, &why))
        << why.toStdString();
    EXPECT_EQ(s.b, 1000.0);
    EXPECT_EQ(s.wavelength, 1000.0);
}

// A wavelength that is none (0 or below) or too small for the model to show is not taken: the structure
// is read, the model keeps its own wavelength (0 in the structure), and a warning names the line.
TEST(CifImport, AWavelengthThatIsNoneOrTooSmallIsNotTakenWithAWarning)
{
    const QString sites = QStringLiteral("loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n"
                                         "_atom_site_fract_z\nFe1 0 0 0\n");
    const struct
    {
        const char* value;
        double taken;
        const char* warning; // empty: none
    } cases[] = {
        {"-1.5", 0.0, "line 8: _diffrn_radiation_wavelength = -1.5 \u00c5 is no wavelength"},
        {"0", 0.0, "line 8: _diffrn_radiation_wavelength = 0 \u00c5 is no wavelength"},
        {"1e-300", 0.0, "line 8: _diffrn_radiation_wavelength = 1e-300 \u00c5 is below 0.001 \u00c5"},
        {"0.0009", 0.0, "line 8: _diffrn_radiation_wavelength = 0.0009 \u00c5 is below 0.001 \u00c5"},
        {"0.001", 0.001, ""},
        {"1.594(2)", 1.594, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        cif::Structure s;
        QString why;
        ASSERT_TRUE(cif::readCif((QStringLiteral("data_x\n_cell_length_a 4\n_cell_length_b 4\n_cell_length_c 4\n"
                                                 "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                                                 "_diffrn_radiation_wavelength %1\n")
                                      .arg(QLatin1String(c.value)) +
                                  sites)
                                     .toUtf8(),
                                 s, &why))
            << why.toStdString();
        EXPECT_EQ(s.wavelength, c.taken);
        const QStringList said = s.warnings.filter(QStringLiteral("_diffrn_radiation_wavelength"));
        if (*c.warning == 0) {
            EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
        } else {
            ASSERT_EQ(said.size(), 1) << s.warnings.join('\n').toStdString();
            EXPECT_TRUE(said[0].startsWith(QString::fromUtf8(c.warning))) << said[0].toStdString();
            EXPECT_TRUE(said[0].endsWith(QStringLiteral("the model keeps its own wavelength"))) << said[0].toStdString();
        }
    }
}

namespace {

// The 1-based line of the first line of `text` that starts with `start`.
int lineStarting(const QByteArray& text, const QByteArray& start)
{
    const QList<QByteArray> lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(start)) return i + 1;
    ADD_FAILURE() << start.constData();
    return 0;
}

// An iron site with a moment, well inside a long file: seven comment lines before data_ and the cell
// edge b on line 85. `change` replaces the line that starts with its first text by its second.
QByteArray longMcif(const QByteArray& from = {}, const QByteArray& to = {})
{
    QByteArray text;
    for (int i = 1; i <= 7; ++i)
        text += "# header " + QByteArray::number(i) + "\n";
    text += "data_long\n_cell_length_a 4\n";
    for (int i = 10; i <= 84; ++i)
        text += "_note_" + QByteArray::number(i) + " " + QByteArray::number(i) + "\n";
    text +=
        "_cell_length_b 4.5\n_cell_length_c 5\n_cell_angle_alpha 90\n_cell_angle_beta 90\n"
        "_cell_angle_gamma 90\n"
        "loop_\n_parent_propagation_vector.id\n_parent_propagation_vector.kxkykz\nk1 [0 0 0]\n"
        "loop_\n_space_group_symop_magn_operation.id\n_space_group_symop_magn_operation.xyz\n1 x,y,z,+1\n"
        "loop_\n_space_group_symop_magn_centering.id\n_space_group_symop_magn_centering.xyz\n1 x,y,z,+1\n"
        "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
        "_atom_site_fract_z\n_atom_site_occupancy\n_atom_site_U_iso_or_equiv\n"
        "O1 O 0.5 0.5 0.5 1 0.01\nFe1 Fe3+ 0 0 0 1 0.005\n"
        "loop_\n_atom_site_moment.label\n_atom_site_moment.crystalaxis_x\n_atom_site_moment.crystalaxis_y\n"
        "_atom_site_moment.crystalaxis_z\nFe1 0 0 4.5\n";
    if (!from.isEmpty()) {
        const int line = lineStarting(text, from);
        QList<QByteArray> lines = text.split('\n');
        lines[line - 1] = to;
        text = lines.join('\n');
    }
    return text;
}

} // namespace

// A value at fault is named by its own line, not by the data_ line of its block; a value beyond what the
// main window's cells hold (settingranges) is refused as such, and the ends themselves are read exactly.
TEST(CifImport, ValuesAtFaultAreNamedByTheirOwnLine)
{
    const struct
    {
        const char* from; // the line replaced
        const char* to;
        const char* says; // after "line N: ", N the replaced line's
    } cases[] = {
        {"_cell_length_b", "_cell_length_b 0", "cell lengths must be positive (_cell_length_b = 0)"},
        {"_cell_length_b", "_cell_length_b -4.5", "cell lengths must be positive (_cell_length_b = -4.5)"},
        {"_cell_angle_beta", "_cell_angle_beta 180", "cell angles must lie between 0 and 180 degrees"},
        {"_cell_angle_gamma", "_cell_angle_gamma 179.99999",
         "the cell angles 90, 90, 179.99999 span no volume"},
        {"Fe1 Fe3+", "Fe1 Fe3+ 0 0 0 10 0.005", "site Fe1: occupancy = 10 lies outside 0 to 9.9"},
        // B = 8 pi^2 U: U = 20 A^2 is B = 1579.137 A^2
        {"Fe1 Fe3+", "Fe1 Fe3+ 0 0 0 1 20", "site Fe1: B = 1579.1367"},
        {"Fe1 0 0", "Fe1 0 0 1e308",
         "moment of Fe1: _atom_site_moment.crystalaxis_z = 1e+308 \u03bcB lies outside -99.99 to 99.99 "
         "\u03bcB"},
        {"Fe1 0 0", "Fe1 -100 0 0", "moment of Fe1: _atom_site_moment.crystalaxis_x = -100"},
        {"k1 ", "k1 [0 0 1e308]", "component 3 of the propagation vector = 1e+308 lies outside -100 to 100"},
        {"1 x,y,z,+1", "1 -x,y,z,+1", "centring '-x y z' has a rotation"},
        // A coordinate that keeps no fraction would wrap to some place in the cell without a word.
        {"Fe1 Fe3+", "Fe1 Fe3+ 1e308 0 0 1 0.005", "site Fe1: coordinate '1e308' is too large"},
        {"Fe1 Fe3+", "Fe1 Fe3+ 0 -1e9 0 1 0.005", "site Fe1: coordinate '-1e9' is too large"},
        {"Fe1 Fe3+", "Fe1 Fe3+ 0 0 123456789012 1 0.005", "site Fe1: coordinate '123456789012' is too large"},
    };
    // The centring row is the second "1 x,y,z,+1": the operation's own one stays.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        QByteArray text = longMcif(c.from, c.to);
        int line = lineStarting(text, c.to);
        if (QByteArray(c.from) == "1 x,y,z,+1") {
            // put the rotation on the centring row instead of the operation's
            text = longMcif();
            QList<QByteArray> lines = text.split('\n');
            int second = -1;
            for (int i = 0, n = 0; i < lines.size(); ++i)
                if (lines[i] == "1 x,y,z,+1" && ++n == 2) second = i;
            ASSERT_GE(second, 0);
            lines[second] = c.to;
            text = lines.join('\n');
            line = second + 1;
        }
        cif::Structure s;
        QString why;
        EXPECT_FALSE(cif::readCif(text, s, &why));
        const QString expected = QStringLiteral("line %1: %2").arg(line).arg(QString::fromUtf8(c.says));
        EXPECT_TRUE(why.startsWith(expected)) << why.toStdString() << "\nexpected " << expected.toStdString();
    }
    // A row written over several lines: the line of the value, not of the row's first.
    {
        const QByteArray text = longMcif("Fe1 0 0", "Fe1 0\n0\n1e308");
        cif::Structure s;
        QString why;
        EXPECT_FALSE(cif::readCif(text, s, &why));
        EXPECT_TRUE(why.startsWith(QStringLiteral("line %1: moment of Fe1").arg(lineStarting(text, "1e308"))))
            << why.toStdString();
    }
    EXPECT_EQ(lineStarting(longMcif(), "_cell_length_b"), 85);
    EXPECT_EQ(lineStarting(longMcif(), "data_"), 8);
    // A symbol no table holds is named at the line of the symbol.
    {
        const QByteArray text =
            "data_x\n_cell_length_a 4\n_cell_length_b 4\n_cell_length_c 4\n_cell_angle_alpha 90\n"
            "_cell_angle_beta 90\n_cell_angle_gamma 90\n\n_space_group_name_H-M_alt 'X 9'\n"
            "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nFe1 0 0 "
            "0\n";
        cif::Structure s;
        QString why;
        EXPECT_FALSE(cif::readCif(text, s, &why));
        EXPECT_TRUE(why.startsWith(QStringLiteral("line 9: "))) << why.toStdString();
    }
    // The ends of the ranges are read as written.
    cif::Structure s;
    QString why;
    QByteArray text = longMcif("Fe1 Fe3+", "Fe1 Fe3+ 0 0 0 9.9 0.005");
    text.replace("Fe1 0 0 4.5", "Fe1 -99.99 0 99.99");
    ASSERT_TRUE(cif::readCif(text, s, &why)) << why.toStdString();
    ASSERT_EQ(s.sites.size(), 2u);
    EXPECT_EQ(s.sites[1].occupancy, 9.9);
    EXPECT_EQ(s.sites[1].moment(), Eigen::Vector3d(-99.99, 0, 99.99));
    // Coordinates outside the cell still wrap into it, up to the largest that keeps a fraction.
    text = longMcif("Fe1 Fe3+", "Fe1 Fe3+ -0.25 1.25 999999999.5 1 0.005");
    ASSERT_TRUE(cif::readCif(text, s, &why)) << why.toStdString();
    EXPECT_EQ(s.sites[1].position, Eigen::Vector3d(0.75, 0.25, 0.5));
}

// An anisotropic row whose equivalent B no site cell holds, a beta no beta window holds, or whose tensor is
// no finite one, is refused at the row's line; the equivalent B at the end of the range is read.
TEST(CifImport, AnisotropicRowsOutsideTheSiteTableAreNamedByTheirLine)
{
    // On a cubic 4 A cell U_eq is the mean of U_11, U_22, U_33, so B = 8 pi^2 U.
    const auto withAniso = [](const QByteArray& u) {
        QByteArray text = longMcif("_cell_length_b", "_cell_length_b 4");
        text.replace("_cell_length_c 5", "_cell_length_c 4");
        return text + "loop_\n_atom_site_aniso_label\n_atom_site_aniso_U_11\n_atom_site_aniso_U_22\n"
                      "_atom_site_aniso_U_33\n_atom_site_aniso_U_12\n_atom_site_aniso_U_13\n"
                      "_atom_site_aniso_U_23\n\nO1 " + u + "\n";
    };
    const double Umax = 999.999 / (8 * kPi * kPi); // the largest B the site table holds
    const struct
    {
        QByteArray u;
        const char* says;
    } cases[] = {
        {"20 20 20 0 0 0", "site O1: equivalent B of the anisotropic row = 1579.1367"},
        {"1e308 1e308 1e308 0 0 0", "site O1: equivalent B of the anisotropic row is not a finite number"},
        {"-2 -2 -2 0 0 0", "site O1: equivalent B of the anisotropic row = -157.91367"},
        // beta12 = 2 pi^2 a*^2 U12 = 1.2337 x 90: past the beta windows' 99.99, the equivalent B small.
        {"0.01 0.01 0.01 90 0 0", "site O1: beta12 = 111.03"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.u.constData());
        const QByteArray text = withAniso(c.u);
        cif::Structure s;
        QString why;
        EXPECT_FALSE(cif::readCif(text, s, &why));
        const QString expected =
            QStringLiteral("line %1: %2").arg(lineStarting(text, "O1 " + c.u)).arg(QString::fromUtf8(c.says));
        EXPECT_TRUE(why.startsWith(expected)) << why.toStdString() << "\nexpected " << expected.toStdString();
    }
    const QByteArray u = QByteArray::number(Umax * (1 - 1e-12), 'g', 17);
    cif::Structure s;
    QString why;
    ASSERT_TRUE(cif::readCif(withAniso(u + " " + u + " " + u + " 0 0 0"), s, &why)) << why.toStdString();
    EXPECT_TRUE(s.sites[0].aniso);
    EXPECT_NEAR(s.sites[0].B, 999.999, 1e-6);
}

// A published structure with upper-case labels, no type column and water sites: the labels give iron,
// chlorine, sodium and calcium, and the water sites open without an element, named in the warnings,
// scattering nothing.
TEST(CifImport, LabelsWithoutATypeColumnGiveTheirElementsAndWaterOpensWithoutOne)
{
    const QByteArray text =
        "data_x\n_cell_length_a 5\n_cell_length_b 5\n_cell_length_c 5\n_cell_angle_alpha 90\n"
        "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P 1'\nloop_\n"
        "_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
        "FE1 0 0 0\nCL1 0.5 0 0\nNA1 0 0.5 0\nCA1 0 0 0.5\nWat 0.5 0.5 0.5\nWAT1 0.25 0.25 0.25\n";
    cif::Structure s;
    QString why;
    ASSERT_TRUE(cif::readCif(text, s, &why)) << why.toStdString();
    const char* keys[] = {"FE", "CL", "NA", "CA", "", ""};
    ASSERT_EQ(s.sites.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(s.sites[i].elementKey(), QLatin1String(keys[i])) << s.sites[i].label().toStdString();
    const QString warnings = s.warnings.join(QLatin1Char(' '));
    EXPECT_TRUE(warnings.contains(QLatin1String("sites Wat, WAT1 name no known element")))
        << warnings.toStdString();
    auto p = phaseOf(s);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->sites.size(), 6u);
    EXPECT_EQ(p->sites[0]->name, "FE");
    EXPECT_EQ(p->sites[1]->name, "CL");
    for (std::size_t i : {std::size_t(4), std::size_t(5)}) {
        const AtomInfo& w = *p->sites[i];
        EXPECT_EQ(w.label, "");
        EXPECT_EQ(w.name, "");
        EXPECT_EQ(w.scatteringLengthRe, 0.0);
        EXPECT_EQ(w.scatteringLengthIm, 0.0);
        EXPECT_EQ(w.xrayCoefficients->norm(), 0.0);
        EXPECT_FALSE(w.hasMagneticFormFactor);
    }
    EXPECT_EQ(p->sites[4]->siteLabel, "Wat");
    EXPECT_EQ(p->sites[4]->position, Eigen::Vector3d(0.5, 0.5, 0.5));
    EXPECT_EQ(p->cellAtoms.size(), 6u);
    // A type symbol that names no element opens the same way.
    const QByteArray typed =
        "data_x\n_cell_length_a 5\n_cell_length_b 5\n_cell_length_c 5\n_cell_angle_alpha 90\n"
        "_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
        "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nO1 O 0 0 0\nOW Wat 0.5 0.5 0.5\n";
    ASSERT_TRUE(cif::readCif(typed, s, &why)) << why.toStdString();
    EXPECT_EQ(s.sites[1].elementKey(), QString());
    EXPECT_TRUE(s.warnings.join(QLatin1Char(' ')).contains(QLatin1String("site OW names no known element")));
}

TEST(CifImport, UnknownNumbersAreNotZeros)
{
    const QByteArray text =
        "data_x\n_cell_length_a 4\n_cell_length_b 4\n_cell_length_c 4\n_cell_angle_alpha 90\n"
        "_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_atom_site_label\n_atom_site_fract_x\n"
        "_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_occupancy\n_atom_site_U_iso_or_equiv\n"
        "Fe1 -1.25 2.5 0 ? ?\n";
    cif::Structure s;
    QString why;
    ASSERT_TRUE(cif::readCif(text, s, &why)) << why.toStdString();
    ASSERT_EQ(s.sites.size(), 1u);
    EXPECT_DOUBLE_EQ(s.sites[0].occupancy, 1.0);
    EXPECT_LT((s.sites[0].position - Eigen::Vector3d(0.75, 0.5, 0)).norm(), 1e-12);
    EXPECT_EQ(s.spaceGroupKey, QStringLiteral("P1"));
    EXPECT_FALSE(s.warnings.isEmpty());
}

// Numbers in every form a file writes them, read as the value written (the C++ library's reading in
// the classic locale is the reference), and texts that are no number refused with the line, in ASCII
// and in other characters.
TEST(CifImport, NumbersInEveryWrittenForm)
{
    struct Case
    {
        QByteArray text; // the occupancy as written
        bool number;
    };
    const Case cases[] = {
        {"0.5", true},
        {"5.", true},
        {".5(1)", true},
        {"+0.25", true},
        {"1.2e-3", true},
        {"12E-1(3)", true},
        {"0.123456789012345678", true},
        {"' 0.75 '", true},
        {"'0.5\xc2\xa0'", true}, // a no-break space is trimmed as before
        {"0.5(12)", true},
        {"007", true},
        {"'.'", false},
        {"-", false},
        {"1e", false},
        {"1.2.3", false},
        {"0.5()", false},
        {"0.5(1", false},
        {"0.5(1)x", false},
        {"1e999", false},
        {"0x10", false},
        {"'0.5 0.5'", false},
        {"\xd9\xa5", false}, // an Arabic-Indic five
        {"-0.5", false},     // a number, but no occupancy
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QByteArray text =
            "data_x\n_cell_length_a 4\n_cell_length_b 4\n_cell_length_c 4\n_cell_angle_alpha 90\n"
            "_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_atom_site_label\n_atom_site_fract_x\n"
            "_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_occupancy\nFe1 0 0 0 " +
            c.text + "\n";
        cif::Structure s;
        QString why;
        const bool ok = cif::readCif(text, s, &why);
        if (!c.number) {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(why.startsWith(QLatin1String("line 14:"))) << why.toStdString();
            continue;
        }
        ASSERT_TRUE(ok) << why.toStdString();
        QByteArray plain = c.text;
        plain.replace('\'', "").replace("\xc2\xa0", "");
        if (plain.contains('(')) plain.truncate(plain.indexOf('('));
        std::istringstream in(plain.trimmed().toStdString());
        in.imbue(std::locale::classic());
        double expected = -1;
        in >> expected;
        EXPECT_EQ(s.sites[0].occupancy, expected);
    }
}

// The magnetic cell of a record computed here from the file's own operations times its centrings: every
// image x' = R x + t (+ centring) brought into [0, 1), its moment tau det(R) L R L^-1 m with L the axis
// lengths (moments are components along a/|a|, b/|b|, c/|c|). One atom per distinct position and label.
struct CellMoment
{
    QString label;
    Eigen::Vector3d position;
    Eigen::Vector3d moment;
};

Eigen::Vector3d wrapped(Eigen::Vector3d x)
{
    for (int i = 0; i < 3; ++i) {
        x[i] -= std::floor(x[i]);
        if (x[i] > 1 - 1e-9) x[i] = 0;
    }
    return x;
}

bool samePosition(const Eigen::Vector3d& a, const Eigen::Vector3d& b)
{
    Eigen::Vector3d d = a - b;
    for (int i = 0; i < 3; ++i)
        d[i] -= std::round(d[i]);
    return d.norm() < 1e-5;
}

std::vector<CellMoment> ownMagneticCell(const cif::Structure& s)
{
    std::vector<Symmetry_operator> cent = s.centrings;
    cent.push_back(Symmetry_operator());
    const Eigen::Matrix3d L = Eigen::Vector3d(s.a, s.b, s.c).asDiagonal();
    std::vector<CellMoment> out;
    for (const cif::Site& site : s.sites) {
        if (!site.hasMoment) continue;
        for (const Symmetry_operator& o : s.operations)
            for (const Symmetry_operator& c : cent) {
                const Eigen::Vector3d x = wrapped(o.rotation * site.position + o.translation + c.translation);
                bool known = false;
                for (const CellMoment& m : out)
                    known = known || (m.label == site.label() && samePosition(m.position, x));
                if (known) continue;
                const double f = o.timeReversal * c.timeReversal * o.rotation.determinant();
                out.push_back({site.label(), x, f * (L * o.rotation * L.inverse() * site.moment())});
            }
    }
    return out;
}

void expectMagneticCell(const MagMode& p, const std::vector<CellMoment>& want)
{
    ASSERT_FALSE(p.magneticCellAtoms.empty());
    const std::vector<AtomInfo*>& got = p.magneticCellAtoms.front();
    EXPECT_EQ(got.size(), want.size());
    for (const CellMoment& w : want) {
        int found = 0;
        for (const AtomInfo* a : got) {
            if (!samePosition(a->position, w.position)) continue;
            ++found;
            EXPECT_LT((a->moment.real() - w.moment).norm(), 1e-6)
                << w.label.toStdString() << " at " << w.position.transpose() << ": " << a->moment.real().transpose()
                << " for " << w.moment.transpose();
            EXPECT_LT(a->moment.imag().norm(), 1e-9);
        }
        EXPECT_EQ(found, 1) << w.label.toStdString() << " at " << w.position.transpose();
    }
}

// A magnetic cell in a non-standard setting of BNS 15.90 with four centrings (two of them
// anti-translations): the phase's magnetic cell is the file's, moment by moment, whether the file's
// setting, no setting or no BNS number is given, and the notes say how the cell was built.
TEST(CifImport, MagneticCellOfANonStandardSettingIsTheFilesOwn)
{
    const QByteArray text = fixture("monoclinic_anticentred_setting.mcif");
    struct Case
    {
        const char* name;
        QByteArray from, to;
    };
    const Case cases[] = {
        {"as written", QByteArray(), QByteArray()},
        {"no setting", "_space_group_magn.transform_BNS_Pp_abc  'c,-b,a;1/4,0,0'", ""},
        {"no BNS number", "_space_group_magn.number_BNS  15.90", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray t = text;
        if (!c.from.isEmpty()) {
            ASSERT_TRUE(t.contains(c.from));
            t.replace(c.from, c.to);
        }
        cif::Structure s;
        QString why;
        ASSERT_TRUE(cif::readCif(t, s, &why)) << why.toStdString();
        ASSERT_EQ(s.operations.size(), 4u);
        ASSERT_EQ(s.centrings.size(), 4u);
        const std::vector<CellMoment> want = ownMagneticCell(s);
        ASSERT_EQ(want.size(), 20u); // 16 of Fe1, 4 of Fe2
        cif::Tables tables;
        tables.magneticSpaceGroups = &groups();
        QStringList notes;
        auto p = cif::buildPhase(s, tables, nullptr, &why, &notes);
        ASSERT_TRUE(p) << why.toStdString();
        expectMagneticCell(*p, want);
        ASSERT_EQ(notes.size(), 1) << notes.join('\n').toStdString();
        EXPECT_TRUE(notes.front().contains(QLatin1String("magnetic cell is built from"))) << notes.front().toStdString();
        if (!p->useMSG) {
            EXPECT_TRUE(notes.front().contains(QLatin1String("4 operations and 4 centrings")));
        }
        // The nuclear cell holds every atom of the 16 operations' positions: 16 + 4 + 16.
        EXPECT_EQ(p->cellAtoms.size(), 36u);
    }
}

// Groups longer than the operator table's 20 rows: sixteen operations with two centrings (one an
// anti-translation), and NiO's 4 operations with 32 centrings (16 anti-translations, the body centre among
// them). The phase holds fewer operations, and they make the file's magnetic cell, moment by moment; the
// record of the phase committed as it is (an Apply of what the panels show) keeps it.
TEST(CifImport, AGroupLongerThanTheOperatorTableKeepsItsMagneticCell)
{
    struct Case
    {
        const char* file;
        std::size_t atoms;
    };
    // Mn at the origin and, reversed, at the anti-translation; the 32 Ni of the doubled cubic cell.
    const Case cases[] = {{"tetragonal_afm_along_a.mcif", 2}, {"nio_doubled_listed.mcif", 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        cif::Structure s;
        QString why;
        ASSERT_TRUE(cif::readCif(fixture(c.file), s, &why)) << why.toStdString();
        ASSERT_GT(s.operations.size() * s.centrings.size(), 20u);
        const std::vector<CellMoment> want = ownMagneticCell(s);
        ASSERT_EQ(want.size(), c.atoms);
        cif::Tables tables;
        tables.magneticSpaceGroups = &groups();
        auto p = cif::buildPhase(s, tables, nullptr, &why);
        ASSERT_TRUE(p) << why.toStdString();
        if (!p->useMSG) {
            EXPECT_LE(p->numberOfOperators, 20);
        }
        expectMagneticCell(*p, want);

        const std::map<std::string, Element> noUserElements;
        phaseedit::Surroundings around;
        around.elements = &noUserElements;
        const phaseedit::PhaseEdit record = phaseedit::recordOf(*p, around);
        const phaseedit::CommitResult r = phaseedit::commit(*p, record, {&noUserElements, &groups()});
        ASSERT_TRUE(r.refused.isEmpty()) << r.refused.toStdString();
        expectMagneticCell(*p, want);
    }
}

// Groups of the table in settings it does not hold ('I 1 c 1', 'P 21 n b') and files without a symbol
// are read by their listed operations, with a note; lists that form no group are refused with the item
// and line.
TEST(CifImport, ListedOperationsOfOtherSettingsAreTheGroup)
{
    const QByteArray cell = "data_x\n_cell_length_a 5.1\n_cell_length_b 6.2\n_cell_length_c 7.3\n"
                            "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n";
    const QByteArray sites = "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n"
                             "_atom_site_fract_z\nFe1 0.11 0.23 0.37\n";
    struct Case
    {
        const char* name;
        QByteArray symmetry;
        std::vector<const char*> ops;
        const char* sameAs; // the table entry and coordinates the note names, or empty
        const char* wyckoff; // of the general site: the table group's symbol, in the table group's cell
    };
    const Case cases[] = {
        {"I 1 c 1", "_space_group_name_H-M_alt 'I 1 c 1'\n_space_group_IT_number 9\n",
         {"x,y,z", "x,-y,z+1/2", "x+1/2,y+1/2,z+1/2", "x+1/2,-y+1/2,z"}, "I11b in the coordinates x,z,-y", "4a"}, // the axes turned before the origin is shifted
        {"P 21 n b", "_space_group_name_H-M_alt 'P 21 n b'\n_space_group_IT_number 33\n",
         {"x,y,z", "x+1/2,-y,-z", "x,y+1/2,-z+1/2", "x+1/2,-y+1/2,z+1/2"}, "Pna21 in the coordinates y,z,x", "4a"},
        {"no symbol", "", {"x,y,z", "-x,-y,z+1/2", "x+1/3,y+2/3,z", "-x+1/3,-y+2/3,z+1/2", "x+2/3,y+1/3,z",
                           "-x+2/3,-y+1/3,z+1/2"}, "", "2a"}, // P1121 in a cell of three of its own: 2a in its cell
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray text = cell + c.symmetry + "loop_\n_space_group_symop_operation_xyz\n";
        for (const char* o : c.ops)
            text += QByteArray(o) + "\n";
        text += sites;
        cif::Structure s;
        QString why;
        ASSERT_TRUE(cif::readCif(text, s, &why)) << why.toStdString();
        EXPECT_TRUE(s.spaceGroupKey.isEmpty());
        EXPECT_TRUE(s.warnings.join(' ').contains(QLatin1String("listed operations"))) << s.warnings.join('\n').toStdString();
        EXPECT_EQ(s.warnings.join(' ').contains(QLatin1String("they are those of ")), *c.sameAs != 0);
        EXPECT_TRUE(s.warnings.join(' ').contains(QLatin1String(c.sameAs))) << s.warnings.join('\n').toStdString();
        auto p = phaseOf(s);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->operators.size(), c.ops.size());
        // A general site has one atom per listed operation.
        EXPECT_EQ(p->cellAtoms.size(), c.ops.size());
        EXPECT_EQ(p->sites[0]->wyckoffSymbol, QLatin1String(c.wyckoff));
        for (const char* o : c.ops) {
            Symmetry_operator op;
            ASSERT_TRUE(cif::parseTriplet(QLatin1String(o), false, op, &why));
            const Eigen::Vector3d x = wrapped(op.rotation * s.sites[0].position + op.translation);
            int found = 0;
            for (const AtomInfo* a : p->cellAtoms)
                found += samePosition(a->position, x) ? 1 : 0;
            EXPECT_EQ(found, 1) << o;
        }
    }
    // 'x,y,z+1/3' without its square is no group.
    cif::Structure s;
    QString why;
    EXPECT_FALSE(cif::readCif(cell + "loop_\n_space_group_symop_operation_xyz\nx,y,z\n-x,-y,z+1/3\n" + sites, s, &why));
    EXPECT_TRUE(why.startsWith(QLatin1String("line 8: the operations of _space_group_symop_operation_xyz form no group")))
        << why.toStdString();
}

// A published structure in P m c n, a setting of Pnma the table does not hold, without a type column and
// with a water site of no element: every site is named by its orbit, with the letters of Pnma (the site on
// the mirror 4c, the others 8d, as spglib names them), the cells' atoms too.
TEST(CifImport, AGroupOfItsOwnOperationsNamesTheOrbitsOfItsSites)
{
    QByteArray text = "data_x\n_cell_length_a 5.5\n_cell_length_b 7.7\n_cell_length_c 5.7\n_cell_angle_alpha 90\n"
                      "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P m c n'\n"
                      "loop_\n_symmetry_equiv_pos_as_xyz\n";
    for (const char* o : {"x,y,z", "-x+1/2,-y+1/2,z+1/2", "x+1/2,-y,-z", "-x,y+1/2,-z+1/2", "-x,-y,-z",
                          "x+1/2,y+1/2,-z+1/2", "-x+1/2,y,z", "x,-y+1/2,z+1/2"})
        text += QByteArray(o) + "\n";
    text += "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
            "La1 0.25 0.12 0.31\nO2 0.13 0.21 0.37\nWat 0.13 0.21 0.87\n";
    cif::Structure s;
    QString why;
    ASSERT_TRUE(cif::readCif(text, s, &why)) << why.toStdString();
    EXPECT_TRUE(s.spaceGroupKey.isEmpty());
    auto p = phaseOf(s);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->sites.size(), 3u);
    const char* expected[] = {"4c", "8d", "8d"};
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(p->sites[i]->wyckoffSymbol, QLatin1String(expected[i])) << p->sites[i]->siteLabel;
    EXPECT_EQ(p->cellAtoms.size(), 20u);
    for (const AtomInfo* a : p->cellAtoms)
        EXPECT_EQ(a->wyckoffSymbol, QLatin1String(a->siteLabel == "La1" ? "4c" : "8d")) << a->siteLabel;
}

// Damaged magnetic files: a singular or infinite basis change and nine operations that form no group are
// refused with the item and its line.
TEST(CifImport, SingularTransformsAndOpenOperationListsAreRefused)
{
    const QByteArray text = fixture("monoclinic_anticentred_setting.mcif");
    const QByteArray bns = "_space_group_magn.transform_BNS_Pp_abc  'c,-b,a;1/4,0,0'";
    QByteArray nine = "loop_\n_space_group_symop_magn_operation.id\n_space_group_symop_magn_operation.xyz\n";
    const char* ops[] = {"x,y,z,+1",   "-x,-y,z,+1",  "y,-x,z,+1",  "x,-y,-z,+1", "-x,y,-z,+1",
                         "-x,-y,-z,+1", "x,y,-z,-1", "-y,x,z,+1", "y,x,-z,+1"};
    for (int i = 0; i < 9; ++i)
        nine += QByteArray::number(i + 1) + " " + ops[i] + "\n";
    const int loopStart = text.indexOf("loop_\n_space_group_symop_magn_operation.id");
    const int loopEnd = text.indexOf("loop_\n_space_group_symop_magn_centering.id");
    const QByteArray openList = text.left(loopStart) + nine + text.mid(loopEnd);
    struct Case
    {
        const char* name;
        QByteArray text;
        const char* reason;
    };
    const Case cases[] = {
        {"singular", QByteArray(text).replace(bns, "_space_group_magn.transform_BNS_Pp_abc  'a,a,c;0,0,0'"),
         "line 16: _space_group_magn.transform_BNS_Pp_abc 'a,a,c;0,0,0' is singular"},
        {"division by zero", QByteArray(text).replace(bns, "_space_group_magn.transform_BNS_Pp_abc  'a,b,c;1/0,0,0'"),
         "line 16: _space_group_magn.transform_BNS_Pp_abc 'a,b,c;1/0,0,0' holds a number that is not finite"},
        {"singular parent", QByteArray(text).replace("'2a,b,c;0,0,0'", "'2a,b,0c;0,0,0'"),
         "line 11: _parent_space_group.transform_Pp_abc '2a,b,0c;0,0,0' is singular"},
        {"nine operations",  openList,
         "the operations of _space_group_symop_magn_operation.xyz with their centrings form no group"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cif::Structure s;
        QString why;
        EXPECT_FALSE(cif::readCif(c.text, s, &why));
        EXPECT_TRUE(why.contains(QString::fromUtf8(c.reason))) << why.toStdString();
    }
    cif::Structure s;
    QString why;
    cif::readCif(openList, s, &why);
    EXPECT_TRUE(why.startsWith(QStringLiteral("line %1:").arg(openList.left(loopStart).count('\n') + 1)))
        << why.toStdString();
}

// A (3+1)-dimensional magnetic file in the older item names: its superspace group is read by number;
// without the table the message says so, and a file that gives the group only by its operations is
// told that, not that it has none.
TEST(CifImport, OlderSuperspaceNamesAreRead)
{
    const QByteArray head =
        "data_ssg_old\n_cell_length_a 5.0\n_cell_length_b 6.0\n_cell_length_c 7.0\n_cell_angle_alpha 80\n"
        "_cell_angle_beta 95\n_cell_angle_gamma 105\n_space_group.magn_ssg_name \"P1.1(abg)0\"\n";
    const QByteArray number = "_space_group.magn_ssg_number \"1.1.1.1.m1.1\"\n";
    const QByteArray rest =
        "_cell_wave_vector_x 0.1\n_cell_wave_vector_y 0.2\n_cell_wave_vector_z 0.3\n"
        "loop_\n_space_group.magn_ssg_transforms_id\n_space_group.magn_ssg_transforms_Pp_superspace\n"
        "_space_group.magn_ssg_transforms_source\n1 a1,a2,a3,a4;0,0,0,0 ISO(3+d)D\n"
        "loop_\n_space_group_symop.magn_ssg_operation_id\n_space_group_symop.magn_ssg_operation_algebraic\n"
        "1 x1,x2,x3,x4,+1\n"
        "loop_\n_space_group_symop.magn_ssg_centering_id\n_space_group_symop.magn_ssg_centering_algebraic\n"
        "1 x1,x2,x3,x4,+1\n2 x1,x2,x3,x4+1/2,-1\n"
        "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
        "_atom_site_fract_z\nFe1 Fe3+ 0.1 0.2 0.3\n"
        "loop_\n_atom_site_moment_label\n_atom_site_moment_crystalaxis_x\n_atom_site_moment_crystalaxis_y\n"
        "_atom_site_moment_crystalaxis_z\nFe1 1 2 3\n";
    MagneticSuperSpaceGroups table(fixturePath(QStringLiteral("core/tables/data/ssg_small.txt")));
    table.magneticSpaceGroups = &groups();
    MagneticSuperSpaceGroups none(QStringLiteral("/nonexistent/ssg.txt"));
    const auto iso = [](const QStringList&, QString* chosen) {
        *chosen = QStringLiteral("ISO(3+d)D");
        return true;
    };
    {
        cif::Structure s;
        QString why;
        ASSERT_TRUE(cif::readCif(head + number + rest, s, &why)) << why.toStdString();
        EXPECT_EQ(s.ssgNumber, QStringLiteral("1.1.1.1.m1.1"));
        EXPECT_EQ(s.ssgTransforms, QStringList{QStringLiteral("a1,a2,a3,a4;0,0,0,0")});
        EXPECT_EQ(s.ssgOperationCount, 1);
        cif::Tables t;
        t.magneticSpaceGroups = &groups();
        t.magneticSuperSpaceGroups = &table;
        auto p = cif::buildPhase(s, t, iso, &why);
        ASSERT_TRUE(p) << why.toStdString();
        EXPECT_TRUE(p->useMSSG);
        t.magneticSuperSpaceGroups = &none;
        EXPECT_FALSE(cif::buildPhase(s, t, iso, &why));
        EXPECT_TRUE(why.contains(QLatin1String("no superspace-group table"))) << why.toStdString();
    }
    {
        cif::Structure s;
        QString why;
        ASSERT_TRUE(cif::readCif(head + rest, s, &why)) << why.toStdString();
        cif::Tables t;
        t.magneticSpaceGroups = &groups();
        t.magneticSuperSpaceGroups = &none;
        EXPECT_FALSE(cif::buildPhase(s, t, iso, &why));
        EXPECT_TRUE(why.contains(QLatin1String("given by the operations of _space_group_symop.magn_ssg_operation_algebraic (line 17)")))
            << why.toStdString();
        EXPECT_TRUE(why.contains(QLatin1String("no superspace-group table"))) << why.toStdString();
        EXPECT_FALSE(why.contains(QLatin1String("without a group")));
    }
}

// A superspace file in a setting with its origin moved, (a1, a2, a3, a4; 1/8, 0, 0, 0) from the table's
// P-1.1(a,b,g)0 (whose inversion is -x+1/2, -y+1/2, -z+1/2, -x4): in the file's coordinates
// x = x_file + (1/8, 0, 0) the inversion becomes -x_file + (1/2 - 2/8, 1/2, 1/2), which the file lists. The
// group read is the file's own list, operation by operation (translations modulo the lattice), and the
// setting kept is the change of coordinates (I, -s).
TEST(CifImport, ASuperspaceSettingWithAnOriginShiftGivesTheFilesOperations)
{
    const QByteArray text =
        "data_ssg_shift\n_cell_length_a 5.0\n_cell_length_b 6.0\n_cell_length_c 7.0\n_cell_angle_alpha 80\n"
        "_cell_angle_beta 95\n_cell_angle_gamma 105\n_space_group_magn.ssg_name \"P-1.1(abg)0\"\n"
        "_space_group_magn.ssg_number \"2.1.1.1.m4.1\"\n"
        "_cell_wave_vector_x 0.1\n_cell_wave_vector_y 0.2\n_cell_wave_vector_z 0.3\n"
        "loop_\n_space_group_magn_ssg_transforms.id\n_space_group_magn_ssg_transforms.Pp_superspace\n"
        "_space_group_magn_ssg_transforms.source\n1 a1,a2,a3,a4;1/8,0,0,0 ISO(3+d)D\n"
        "loop_\n_space_group_symop_magn_ssg_operation.id\n_space_group_symop_magn_ssg_operation.algebraic\n"
        "1 x1,x2,x3,x4,+1\n2 -x1+1/4,-x2+1/2,-x3+1/2,-x4,+1\n"
        "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
        "_atom_site_fract_z\nFe1 Fe3+ 0.1 0.2 0.3\n";
    MagneticSuperSpaceGroups table(fixturePath(QStringLiteral("core/tables/data/ssg_small.txt")));
    table.magneticSpaceGroups = &groups();
    cif::Structure s;
    QString why;
    ASSERT_TRUE(cif::readCif(text, s, &why)) << why.toStdString();
    cif::Tables t;
    t.magneticSpaceGroups = &groups();
    t.magneticSuperSpaceGroups = &table;
    const auto iso = [](const QStringList&, QString* chosen) {
        *chosen = QStringLiteral("ISO(3+d)D");
        return true;
    };
    auto p = cif::buildPhase(s, t, iso, &why);
    ASSERT_TRUE(p) << why.toStdString();
    ASSERT_TRUE(p->useMSSG);
    // The file's list, written out.
    const Eigen::Matrix4d inversion = -Eigen::Matrix4d::Identity();
    const std::vector<std::pair<Eigen::Matrix4d, Eigen::Vector4d>> listed{
        {Eigen::Matrix4d::Identity(), Eigen::Vector4d::Zero()}, {inversion, Eigen::Vector4d(0.25, 0.5, 0.5, 0)}};
    const auto& ops = p->magneticSuperSpaceGroup.operators;
    ASSERT_EQ(ops.size(), listed.size());
    for (const auto& [R, tr] : listed) {
        bool found = false;
        for (const Symmetry_operator& op : ops) {
            Eigen::Vector4d d = op.translation4 - tr;
            d -= d.array().round().matrix().eval();
            if ((op.rotation4 - R).cwiseAbs().maxCoeff() < 1e-9 && d.cwiseAbs().maxCoeff() < 1e-9 && op.timeReversal == 1)
                found = true;
        }
        EXPECT_TRUE(found) << tr.transpose();
    }
    EXPECT_LT((p->mssgTransformation.rotation4 - Eigen::Matrix4d::Identity()).norm(), 1e-12);
    EXPECT_LT((p->mssgTransformation.translation4 - Eigen::Vector4d(-0.125, 0, 0, 0)).norm(), 1e-12)
        << p->mssgTransformation.translation4.transpose();
}

// The records of the fixtures, for the outside readers' comparison (cif_outside_readers.py): cell,
// sites with beta and B, moments. Written only when QUORVEX_CIF_EXPORT_DIR is set.
TEST(CifImport, RecordsForOutsideReaders)
{
    const QByteArray dir = qgetenv("QUORVEX_CIF_EXPORT_DIR");
    if (dir.isEmpty()) GTEST_SKIP() << "QUORVEX_CIF_EXPORT_DIR not set";
    for (const char* file :
         {"spinel_origin2.cif", "monoclinic_labels.cif", "corundum_hexagonal.cif", "pnnn_origin2_symops.cif",
          "iron_bcc_ferro.mcif", "tetragonal_afm_doubled.mcif", "lamno3_pnma.mcif",
          "monoclinic_anticentred_setting.mcif", "charges_unlisted.cif", "gadolinium_uncharged.mcif"}) {
        const cif::Structure s = read(file);
        QJsonObject o;
        o[QStringLiteral("cell")] = QJsonArray{s.a, s.b, s.c, s.alpha, s.beta, s.gamma};
        QJsonArray sites;
        for (const cif::Site& x : s.sites) {
            QJsonObject j;
            j[QStringLiteral("label")] = x.label();
            j[QStringLiteral("position")] = QJsonArray{x.position[0], x.position[1], x.position[2]};
            j[QStringLiteral("occupancy")] = x.occupancy;
            j[QStringLiteral("B")] = x.B;
            j[QStringLiteral("aniso")] = x.aniso;
            j[QStringLiteral("beta")] = QJsonArray{x.beta()(0, 0), x.beta()(1, 1), x.beta()(2, 2),
                                                   x.beta()(0, 1), x.beta()(0, 2), x.beta()(1, 2)};
            j[QStringLiteral("moment")] = QJsonArray{x.moment()[0], x.moment()[1], x.moment()[2]};
            sites.append(j);
        }
        o[QStringLiteral("sites")] = sites;
        QFile f(QDir(QString::fromLocal8Bit(dir))
                    .filePath(QFileInfo(QLatin1String(file)).fileName() + QStringLiteral(".json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(o).toJson());
    }
}

// Truncations and byte flips of every fixture: the reader either refuses with a reason or gives a
// record from which a phase is built; nothing crashes.
TEST(CifImport, HostileInputsNeverCrash)
{
    const char* files[] = {"spinel_origin2.cif",          "monoclinic_labels.cif",  "iron_bcc_ferro.mcif",
                           "tetragonal_afm_doubled.mcif", "corundum_hexagonal.cif", "lamno3_pnma.mcif",
                           "monoclinic_anticentred_setting.mcif"};
    cif::Tables t;
    t.magneticSpaceGroups = &groups();
    unsigned seed = 12345;
    for (const char* f : files) {
        const QByteArray full = fixture(f);
        for (int trial = 0; trial < 40; ++trial) {
            QByteArray text = full.left(static_cast<int>(full.size() * (trial % 10 + 1) / 10));
            for (int flip = 0; flip < trial % 5; ++flip) {
                seed = seed * 1103515245u + 12345u;
                const int at =
                    static_cast<int>((seed >> 8) % static_cast<unsigned>(std::max(1, text.size())));
                if (!text.isEmpty()) text[at] = static_cast<char>("'\";_#\n ?.x-9"[(seed >> 4) % 13]);
            }
            cif::Structure s;
            QString why;
            if (!cif::readCif(text, s, &why)) {
                EXPECT_FALSE(why.isEmpty());
                continue;
            }
            QString reason;
            cif::buildPhase(s, t, nullptr, &reason);
        }
    }
}

} // namespace

TEST(CifImport, ACellPastTheBudgetIsRefusedBeforeItIsBuilt)
{
    // 21,000 general sites in Fd-3m: 4,032,000 images, past the cap of cell atoms.
    QByteArray text = "data_large\n_cell_length_a 8.08\n_cell_length_b 8.08\n_cell_length_c 8.08\n"
                      "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                      "_space_group_name_H-M_alt 'F d -3 m :2'\n"
                      "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
                      "_atom_site_fract_y\n_atom_site_fract_z\n";
    for (int i = 0; i < 21000; ++i)
        text += QStringLiteral("O%1 O 0.%2 0.%3 0.%4\n")
                    .arg(i)
                    .arg(10000 + i % 7919, 5, 10, QLatin1Char('0'))
                    .arg(20000 + i % 6007, 5, 10, QLatin1Char('0'))
                    .arg(30000 + i % 5003, 5, 10, QLatin1Char('0'))
                    .toLatin1();
    cif::Structure s;
    QString why;
    ASSERT_TRUE(cif::readCif(text, s, &why)) << why.toStdString();
    ASSERT_EQ(s.sites.size(), 21000u);
    cif::Tables t;
    t.magneticSpaceGroups = &groups();
    EXPECT_FALSE(cif::buildPhase(s, t, nullptr, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("21,000 sites × 192 operations"))) << why.toStdString();
}

namespace {

// An operation as a magnetic CIF writes it, by the test itself: "-x+1/2,y,-z,-1".
QByteArray magneticTriplet(const Eigen::Matrix3d& W, const Eigen::Vector3d& w, int timeReversal)
{
    QByteArray text;
    for (int i = 0; i < 3; ++i) {
        QByteArray row;
        for (int j = 0; j < 3; ++j) {
            const int c = int(std::lround(W(i, j)));
            if (c == 0) continue;
            row += c < 0 ? "-" : row.isEmpty() ? "" : "+";
            if (std::abs(c) != 1) row += QByteArray::number(std::abs(c));
            row += "xyz"[j];
        }
        const double t = w[i] - std::floor(w[i]);
        const int quarters = int(std::lround(t * 4)) % 4;
        if (quarters == 2) row += "+1/2";
        if (quarters == 1) row += "+1/4";
        if (quarters == 3) row += "+3/4";
        text += row + ',';
    }
    return text + (timeReversal > 0 ? "+1" : "-1");
}

struct StandardOperation
{
    Eigen::Matrix3d W;
    Eigen::Vector3d w;
    int timeReversal;
};

// The operations and centrings of a group given in its standard setting, in the setting whose basis is
// (a, b, c) P with the origin at p: W' = P^-1 W P, w' = P^-1 (w + W p - p), a centring c' = P^-1 c (P of
// determinant 1: the same number of centrings).
std::pair<std::vector<StandardOperation>, std::vector<Eigen::Vector3d>>
inSetting(const std::vector<StandardOperation>& ops, const std::vector<Eigen::Vector3d>& centrings,
          const Eigen::Matrix3d& P, const Eigen::Vector3d& p)
{
    const Eigen::Matrix3d Q = P.inverse();
    std::vector<StandardOperation> out;
    for (const StandardOperation& o : ops)
        out.push_back({Q * o.W * P, Q * (o.w + o.W * p - p), o.timeReversal});
    std::vector<Eigen::Vector3d> shifted;
    for (const Eigen::Vector3d& c : centrings)
        shifted.push_back(Q * c);
    return {out, shifted};
}

} // namespace

// A magnetic CIF that reaches the setting of a magnetic label by its BNS number and another transformation
// than the one the export writes (I 1 2 1 of C2 by a+c, b, c with the origin at 1/2, 0, 0, where the export
// writes a-c, b, c) gives the label's operations, and the group is named by the label, as an exported one
// is. A type-III group of the family (C2', BNS 5.15) has no label: its name is its BNS symbol with the
// file's transformation, in which its operations are the file's. The operations are written by the test
// from the standard setting's.
TEST(CifImport, AMagneticLabelsSettingReachedByAnyTransformationIsNamedByTheLabel)
{
    Eigen::Matrix3d twofold = Eigen::Matrix3d::Identity();
    twofold(0, 0) = twofold(2, 2) = -1;
    const Eigen::Matrix3d one = Eigen::Matrix3d::Identity();
    const Eigen::Vector3d zero = Eigen::Vector3d::Zero();
    const std::vector<Eigen::Vector3d> cCentring = {zero, Eigen::Vector3d(0.5, 0.5, 0)};
    struct Setting
    {
        const char* text;
        Eigen::Matrix3d P; // columns: the new basis vectors in the old ones
        Eigen::Vector3d p;
        bool exported; // the transformation the export writes for I121
    };
    Eigen::Matrix3d plus, minus;
    plus << 1, 0, 0, 0, 1, 0, 1, 0, 1;   // a+c, b, c
    minus << 1, 0, 0, 0, 1, 0, -1, 0, 1; // a-c, b, c
    const Setting settings[] = {{"a+c,b,c;1/2,0,0", plus, Eigen::Vector3d(0.5, 0, 0), false},
                                {"a-c,b,c;0,0,0", minus, zero, true}};
    struct Group
    {
        const char* number;
        const char* name;
        int twofoldTime;
        const char* named;
    };
    const Group groups_[] = {{"5.13", "C2", 1, "I121"}, {"5.15", "C2'", -1, "C2'"}};
    // The setting the export writes for I121: the first file's is another.
    const QString written = MagneticSpaceGroups::conversionOperatorToString(
        wyckoff::magneticLabelSetting(QStringLiteral("I121"), 5, one, zero));
    for (const Group& g : groups_)
        for (const Setting& s : settings) {
            SCOPED_TRACE(std::string(g.number) + " in " + s.text);
            EXPECT_EQ(QString(written).remove(' ').contains(QLatin1String(s.text)), s.exported)
                << written.toStdString();
            const auto [ops, centrings] =
                inSetting({{one, zero, 1}, {twofold, zero, g.twofoldTime}}, cCentring, s.P, s.p);
            // The C centring is the body centre of both cells.
            const Eigen::Vector3d body = centrings[1] - centrings[1].array().floor().matrix();
            EXPECT_LT((body - Eigen::Vector3d::Constant(0.5)).norm(), 1e-12);
            QByteArray text =
                QByteArray("data_setting\n_space_group_magn.transform_BNS_Pp_abc '") + s.text +
                "'\n_space_group_magn.number_BNS " + g.number + "\n_space_group_magn.name_BNS \"" + g.name +
                "\"\n_cell_length_a 6.1\n_cell_length_b 4.3\n_cell_length_c 5.7\n_cell_angle_alpha 90\n"
                "_cell_angle_beta 97\n_cell_angle_gamma 90\nloop_\n"
                "_space_group_symop_magn_operation.id\n_space_group_symop_magn_operation.xyz\n";
            for (std::size_t i = 0; i < ops.size(); ++i)
                text += QByteArray::number(int(i) + 1) + ' ' +
                        magneticTriplet(ops[i].W, ops[i].w, ops[i].timeReversal) + '\n';
            text += "loop_\n_space_group_symop_magn_centering.id\n_space_group_symop_magn_centering.xyz\n";
            for (std::size_t i = 0; i < centrings.size(); ++i)
                text += QByteArray::number(int(i) + 1) + ' ' + magneticTriplet(one, centrings[i], 1) + '\n';
            text +=
                "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
                "_atom_site_fract_z\nFe1 Fe 0.13 0.27 0.41\nloop_\n_atom_site_moment.label\n"
                "_atom_site_moment.crystalaxis_x\n_atom_site_moment.crystalaxis_y\n"
                "_atom_site_moment.crystalaxis_z\nFe1 0 2 0\n";
            cif::Structure structure;
            QString why;
            ASSERT_TRUE(cif::readCif(text, structure, &why)) << why.toStdString() << '\n'
                                                             << text.toStdString();
            const std::unique_ptr<MagMode> p = phaseOf(structure);
            ASSERT_TRUE(p);
            ASSERT_TRUE(p->useMSG);
            EXPECT_EQ(p->spaceGroup.toStdString(), g.named);
            EXPECT_EQ(p->magneticSpaceGroup.bnsNumber.toStdString(), g.number);
            // The group's operations, centring copies included, are the file's modulo the lattice.
            std::vector<Symmetry_operator> file;
            for (const StandardOperation& o : ops)
                for (const Eigen::Vector3d& c : centrings)
                    file.emplace_back(o.W, o.w + c, o.timeReversal);
            const std::vector<Symmetry_operator> own(p->magneticSpaceGroup.bnsOperators.begin(),
                                                     p->magneticSpaceGroup.bnsOperators.end());
            EXPECT_EQ(own.size(), file.size());
            for (const Symmetry_operator& o : file)
                EXPECT_TRUE(std::any_of(own.begin(), own.end(), [&](const Symmetry_operator& q) {
                    return cif::sameOperation(o, q, true);
                })) << magneticTriplet(o.rotation, o.translation, o.timeReversal).toStdString();
            // The label's group needs no transformation; the number's is the file's.
            EXPECT_EQ(p->msgTransformation.rotation.isIdentity(1e-12), std::string(g.named) == "I121");
            // Either way the label's sites have the setting's letters (spglib's per-setting tables,
            // core/model/data/wyckoff_settings.txt: I 1 2 1's 2a at 0, y, 0 and 2b at 0, y, 1/2).
            if (std::string(g.named) == "I121") {
                const Eigen::Matrix3d cell = Eigen::Matrix3d::Identity();
                for (const auto& [point, symbol] : {std::pair{Eigen::Vector3d(0, 0.3094, 0), "2a"},
                                                    std::pair{Eigen::Vector3d(0, 0.3094, 0.5), "2b"},
                                                    std::pair{Eigen::Vector3d(0.1372, 0.3094, 0.4213), "4c"}})
                    EXPECT_EQ(wyckoff::identify(cell, QStringLiteral("I"), point,
                                                p->magneticSpaceGroup.bnsWyckoffPositions)
                                  .symbol.toStdString(),
                              symbol);
            }
        }
}

// A file whose BNS number names another group than its listed operations form (C_c2/c stated, a subgroup
// listed; P_I4/mmm stated, P_Immm listed): the open says that the number was set aside, and which group the
// operations form (spglib's, make_magnetic_fixture_groups.py), as the export writes it.
TEST(CifImport, AStatedNumberSetAsideNamesTheGroupTheOperationsForm)
{
    const struct
    {
        const char* file;
        const char* stated;
        const char* formed;
    } cases[] = {
        {"monoclinic_setting_subgroup.mcif", "BNS 15.90", "which form BNS 2.7 P_S-1"},
        {"body_anticentred_orthorhombic_subset.mcif", "BNS 123.350", "which form BNS 47.256 P_Immm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        cif::Tables t;
        t.magneticSpaceGroups = &groups();
        QString why;
        QStringList notes;
        auto p = cif::buildPhase(read(c.file), t, nullptr, &why, &notes);
        ASSERT_TRUE(p) << why.toStdString();
        const QString all = notes.join(QLatin1Char('\n'));
        EXPECT_TRUE(all.contains(QLatin1String(c.stated)) && all.contains(QLatin1String(c.formed)))
            << all.toStdString();
    }
}

// A BNS number in a setting one of whose axes is an anti-translation of the group (P_a2/m, whose a/2 is one,
// in '1/2a+c,2b,-a'): the cell is not a cell of the group, and the table's conversion gave the operations of
// C_a2/m (12.64, spglib) under the name 10.47. Refused with the reason; the same number in a setting of the
// group ('c,2b,-a', the anti-translation along c') opens.
TEST(CifImport, ASettingWhoseAxisIsAnAntiTranslationIsRefused)
{
    const auto file = [](const char* setting) {
        return QByteArray("data_x\n_space_group_magn.transform_BNS_Pp_abc '") + setting +
               "'\n_space_group_magn.number_BNS 10.47\n_cell_length_a 5\n_cell_length_b 6\n_cell_length_c 7\n"
               "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\nloop_\n_atom_site_label\n"
               "_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
               "Fe1 Fe3+ 0.1234 0.2718 0.3617\nloop_\n_atom_site_moment.label\n_atom_site_moment.crystalaxis_x\n"
               "_atom_site_moment.crystalaxis_y\n_atom_site_moment.crystalaxis_z\nFe1 1 0 0\n";
    };
    cif::Tables t;
    t.magneticSpaceGroups = &groups();
    for (const char* setting : {"1/2a+c,2b,-a;0,-1/2,0", "c,2b,-a;0,0,0"}) {
        SCOPED_TRACE(setting);
        cif::Structure s;
        QString why;
        ASSERT_TRUE(cif::readCif(file(setting), s, &why)) << why.toStdString();
        auto p = cif::buildPhase(s, t, nullptr, &why);
        if (QByteArray(setting).startsWith("1/2a")) {
            EXPECT_FALSE(p);
            EXPECT_TRUE(why.contains(QLatin1String("no cell of the group"))) << why.toStdString();
        } else {
            ASSERT_TRUE(p) << why.toStdString();
            EXPECT_EQ(p->magneticSpaceGroup.bnsNumber.toStdString(), "10.47");
        }
    }
}
