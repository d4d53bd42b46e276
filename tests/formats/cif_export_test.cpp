// The CIF and magnetic CIF exports, read back by the program's own reader; uncertainties at the
// refinement's parameter positions. When QUORVEX_CIF_EXPORT_DIR is set, the exports of the fixtures are
// also written there for the outside readers (cif_outside_readers.py).

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>

#include "formats/cif_export.h"
#include "formats/cif_import.h"
#include "formats/cif_symmetry.h"
#include "formats/samplefile.h"
#include "model/errorpos.h"
#include "model/magmode.h"
#include "model/wyckoff_match.h"
#include "symmetry/spacegroupsymbols.h"
#include "tables/elementtables.h"
#include "tables/magneticspacegroups.h"
#include "tests/fixture_path.h"

namespace {

constexpr double kPi = 3.141592653589793;

QByteArray fixture(const QString& name)
{
    QFile f(fixturePath(QStringLiteral("formats/data/") + name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

MagneticSpaceGroups& groups()
{
    static MagneticSpaceGroups table;
    return table;
}

cif::Structure readText(const QByteArray& text)
{
    cif::Structure s;
    QString why;
    EXPECT_TRUE(cif::readCif(text, s, &why)) << why.toStdString() << "\n" << text.toStdString();
    return s;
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

cif::ExportInput inputOf(const MagMode& p, const ErrorPos* fit = nullptr)
{
    cif::ExportInput in;
    in.phase = &p;
    in.fit = fit;
    if (fit) in.block = fitparams::layoutBlocks({const_cast<MagMode*>(&p)}).front(); // laid out for the fit
    in.magneticSpaceGroups = &groups();
    in.when = QDateTime(QDate(2026, 12, 18), QTime(10, 0, 0));
    return in;
}

void expectSameStructure(const cif::Structure& a, const cif::Structure& b)
{
    EXPECT_NEAR(a.a, b.a, 1e-6);
    EXPECT_NEAR(a.c, b.c, 1e-6);
    EXPECT_NEAR(a.beta, b.beta, 1e-6);
    EXPECT_EQ(a.spaceGroupKey, b.spaceGroupKey);
    ASSERT_EQ(a.sites.size(), b.sites.size());
    for (size_t i = 0; i < a.sites.size(); ++i) {
        SCOPED_TRACE(a.sites[i].label().toStdString());
        EXPECT_LT((a.sites[i].position - b.sites[i].position).norm(), 1e-6);
        EXPECT_NEAR(a.sites[i].B, b.sites[i].B, 1e-5 * (1 + a.sites[i].B));
        EXPECT_NEAR(a.sites[i].occupancy, b.sites[i].occupancy, 1e-9);
        EXPECT_EQ(a.sites[i].aniso, b.sites[i].aniso);
        EXPECT_LT((a.sites[i].beta() - b.sites[i].beta()).norm(), 1e-5 * (1e-3 + a.sites[i].beta().norm()));
        EXPECT_EQ(a.sites[i].elementKey().left(1), b.sites[i].elementKey().left(1));
        EXPECT_LT((a.sites[i].moment() - b.sites[i].moment()).norm(), 1e-5);
    }
}

void writeForOutsideReaders(const QString& name, const QString& text)
{
    const QByteArray dir = qgetenv("QUORVEX_CIF_EXPORT_DIR");
    if (dir.isEmpty()) return;
    QFile f(QDir(QString::fromLocal8Bit(dir)).filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

TEST(CifExport, NuclearExportsReadBackUnchanged)
{
    for (const char* file : {"spinel_origin2.cif", "monoclinic_labels.cif", "corundum_hexagonal.cif",
                             "pnnn_origin2_symops.cif", "charges_unlisted.cif"}) {
        SCOPED_TRACE(file);
        const cif::Structure original = readText(fixture(QLatin1String(file)));
        auto p = phaseOf(original);
        ASSERT_TRUE(p);
        const cif::ExportResult r = cif::writeCif(inputOf(*p));
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_FALSE(r.text.contains(QLatin1String("nAo")));
        const cif::Structure back = readText(r.text.toUtf8());
        expectSameStructure(original, back);
        EXPECT_TRUE(back.warnings.isEmpty()) << back.warnings.join(QLatin1Char('\n')).toStdString();
        writeForOutsideReaders(
            QFileInfo(QLatin1String(file)).completeBaseName() + QStringLiteral("_export.cif"), r.text);
    }
}

// A group of its own listed operations (I 1 c 1, which no table entry holds in this setting) is written
// with its operations and the symbol its file gave it, and the number of the table group it is in other
// coordinates (Cc, 9); one given without a symbol keeps "?", never the number alone, whose standard
// setting it is not. Read back, each is the same group of the same body-centred lattice under the same name.
TEST(CifExport, AGroupOfListedOperationsReadsBackAsTheSameGroup)
{
    const struct
    {
        QByteArray symbol; // the fixture's symbol line replaced by this
        const char* name;
        const char* written;
    } cases[] = {
        {"_symmetry_space_group_name_H-M  'I 1 c 1'", "I 1 c 1",
         "_symmetry_space_group_name_H-M    'I 1 c 1'\n_space_group_name_H-M_alt         'I 1 c 1'\n"
         "_space_group_IT_number            9\n"},
        {"", "4 listed operations",
         "_symmetry_space_group_name_H-M    ?\n_space_group_name_H-M_alt         ?\n"
         "_space_group_IT_number            ?\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray text = fixture(QStringLiteral("listed_body_centred.cif"));
        text.replace("_symmetry_space_group_name_H-M  'I 1 c 1'", c.symbol);
        auto p = phaseOf(readText(text));
        ASSERT_TRUE(p);
        EXPECT_EQ(p->spaceGroup, QLatin1String(c.name));
        EXPECT_EQ(p->centringLetter, QStringLiteral("I"));
        const cif::ExportResult r = cif::writeCif(inputOf(*p));
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_TRUE(r.text.contains(QLatin1String(c.written))) << r.text.toStdString();
        for (const char* op : {"x,-y,z+1/2", "x+1/2,y+1/2,z+1/2", "x+1/2,-y+1/2,z"})
            EXPECT_TRUE(r.text.contains(QLatin1String(op))) << op;
        auto back = phaseOf(readText(r.text.toUtf8()));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->spaceGroup, QLatin1String(c.name));
        EXPECT_EQ(back->centringLetter, QStringLiteral("I"));
        EXPECT_TRUE(wyckoff::sameOperationSet(back->operators, p->operators));
        EXPECT_EQ(back->cellAtoms.size(), 12u); // three sites in the general position of 4
        if (!QByteArray(c.symbol).isEmpty()) writeForOutsideReaders(QStringLiteral("listed_body_centred_export.cif"), r.text);
    }
}

// f(0) of an X-ray form factor is the electron count of the atom or ion: a1 + a2 + a3 + a4 + c.
double electrons(const Eigen::Matrix<double, 1, 9>& f)
{
    return f[0] + f[1] + f[2] + f[3] + f[8];
}

// Ions keep their charge through export and import (their X-ray form factors differ from the neutral
// atom's), upper-case two-letter symbols of published files are those elements, and the cell is written
// with the digits it was read with.
TEST(CifExport, IonChargesUpperCaseSymbolsAndTheCellAsRead)
{
    const QByteArray text = "data_ions\n_cell_length_a 7.08123\n_cell_length_b 8.312345\n"
                            "_cell_length_c 9.1234567\n_cell_angle_alpha 90\n_cell_angle_beta 104.2968\n"
                            "_cell_angle_gamma 90\n_space_group_name_H-M_alt 'P 1 21/c 1'\n"
                            "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
                            "_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_B_iso_or_equiv\n"
                            "La1 La3+ 0.11 0.12 0.13 0.4\nMn1 Mn3+ 0.21 0.22 0.23 0.3\n"
                            "O1 O2- 0.31 0.32 0.33 0.5\nCa1 CA 0.41 0.42 0.43 0.6\n"
                            "Nb1 NB 0.01 0.02 0.03 0.7\nCo1 CO 0.06 0.07 0.08 0.7\n";
    // Electron counts from the atomic numbers: La 57, Mn 25, O 8, Ca 20, Nb 41, Co 27, and the charges.
    struct Expected
    {
        const char* key;
        const char* symbol;
        double electrons;
    };
    const Expected expected[] = {{"LA3", "La3+", 54}, {"MN3", "Mn3+", 22}, {"O2", "O2-", 10},
                                 {"CA", "Ca", 20},    {"NB", "Nb", 41},    {"CO", "Co", 27}};
    auto p = phaseOf(readText(text));
    ASSERT_TRUE(p);
    ASSERT_EQ(p->sites.size(), 6u);
    const cif::ExportResult r = cif::writeCif(inputOf(*p));
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    for (const char* line : {"_cell_length_a +7\\.08123\\n", "_cell_length_b +8\\.312345\\n",
                             "_cell_length_c +9\\.1234567\\n", "_cell_angle_beta +104\\.2968\\n",
                             "_cell_angle_alpha +90\\n"})
        EXPECT_TRUE(r.text.contains(QRegularExpression(QLatin1String(line)))) << line << r.text.toStdString();
    const cif::Structure back = readText(r.text.toUtf8());
    EXPECT_EQ(back.beta, 104.2968);
    EXPECT_EQ(back.c, 9.1234567);
    auto again = phaseOf(back);
    ASSERT_TRUE(again);
    ASSERT_EQ(back.sites.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(expected[i].key);
        EXPECT_EQ(back.sites[i].typeSymbol(), QLatin1String(expected[i].symbol));
        EXPECT_EQ(back.sites[i].elementKey(), QLatin1String(expected[i].key));
        // Within the fits of the tables (Nb sums to 40.96); an ion differs by whole electrons.
        EXPECT_NEAR(electrons(p->sites[i]->xrayCoefficients), expected[i].electrons, 0.05);
        EXPECT_NEAR(electrons(again->sites[i]->xrayCoefficients), expected[i].electrons, 0.05);
    }
}

// The type symbols of the export's site loop, by site label.
std::map<QString, QString> typeSymbols(const QString& text)
{
    std::map<QString, QString> out;
    for (const cif::Site& s : readText(text.toUtf8()).sites)
        out[s.label()] = s.typeSymbol();
    return out;
}

// The file's own type symbol and charge are written back, also where the element table has no ion of that
// charge (Te1+, C4+, N5+: the neutral atom's form factor is used) and where the reader chose a form factor's
// charge for a moment the file gives no charge for (Gd stays Gd). The same after a sample-file write and
// read; a sample file without the stored symbols reads and exports as before.
TEST(CifExport, TheFilesOwnTypeSymbolsAndChargesAreWritten)
{
    struct Case
    {
        const char* file;
        bool magnetic;
        std::map<QString, QString> symbols; // the fixture's own _atom_site_type_symbol column
        std::map<QString, QString> before;  // as the element keys alone give them
    };
    const Case cases[] = {
        {"charges_unlisted.cif",
         false,
         {{"Te1", "Te1+"}, {"C1", "C4+"}, {"N1", "N5+"}, {"O1", "O2-"}},
         {{"Te1", "Te"}, {"C1", "C"}, {"N1", "N"}, {"O1", "O2-"}}},
        {"gadolinium_uncharged.mcif", true, {{"Gd1", "Gd"}, {"O1", "O2-"}}, {}},
        // The charge of the atom-type loop is the file's own as well.
        {"iron_bcc_ferro.mcif", true, {{"Fe1", "Fe3+"}}, {{"Fe1", "Fe3+"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto p = phaseOf(readText(fixture(QLatin1String(c.file))));
        ASSERT_TRUE(p);
        const auto exported = [&c](const MagMode& phase) {
            const cif::ExportResult r =
                c.magnetic ? cif::writeMagneticCif(inputOf(phase)) : cif::writeCif(inputOf(phase));
            EXPECT_TRUE(r.ok) << r.message.toStdString();
            return r.text;
        };
        const QString text = exported(*p);
        EXPECT_EQ(typeSymbols(text), c.symbols) << text.toStdString();
        if (std::string(c.file) == "gadolinium_uncharged.mcif") {
            // A moment without a charge takes a charged form factor; the file's type stays as it was.
            ASSERT_EQ(p->sites.size(), 2u);
            EXPECT_EQ(p->sites[0]->label.rfind("MGD", 0), 0u) << p->sites[0]->label;
            EXPECT_NE(p->sites[0]->label, "MGD0");
            writeForOutsideReaders(QStringLiteral("gadolinium_uncharged_export.mcif"), text);
        }
        // Read again, the export gives the same form factors (keys) and symbols.
        auto again = phaseOf(readText(text.toUtf8()));
        ASSERT_TRUE(again);
        ASSERT_EQ(again->sites.size(), p->sites.size());
        for (std::size_t i = 0; i < p->sites.size(); ++i) {
            EXPECT_EQ(again->sites[i]->label, p->sites[i]->label);
            EXPECT_EQ(again->sites[i]->typeSymbol, p->sites[i]->typeSymbol);
        }

        SampleFile model;
        model.phases.push_back(std::make_unique<MagMode>(*p));
        QByteArray bytes = writeSampleFile(model);
        SampleFile back;
        SampleReadOptions options;
        options.readPatternData = false;
        // The cells as the window makes them after reading.
        const auto regenerated = [](MagMode& phase) -> MagMode& {
            phase.setCenteringLabel();
            phase.rebuildCell = true;
            phase.gencell();
            for (std::size_t j = 0; j < phase.magneticSites.size(); ++j)
                phase.calcMoment(int(j));
            phase.genmagcell();
            return phase;
        };
        ASSERT_TRUE(parseSampleFile(bytes, "charges.xml", back, options).ok);
        EXPECT_EQ(typeSymbols(exported(regenerated(*back.phases.front()))), c.symbols);
        if (c.before.empty()) continue;
        // A file written before the symbols were stored.
        bytes = QString::fromUtf8(bytes)
                    .remove(QRegularExpression(QStringLiteral(" typeSymbol=\"[^\"]*\"")))
                    .toUtf8();
        ASSERT_FALSE(bytes.contains("typeSymbol"));
        SampleFile old;
        ASSERT_TRUE(parseSampleFile(bytes, "old.xml", old, options).ok);
        EXPECT_TRUE(old.phases.front()->sites[0]->typeSymbol.empty());
        EXPECT_EQ(typeSymbols(exported(regenerated(*old.phases.front()))), c.before);
    }
}

TEST(CifExport, SettingSuffixNumberAndOneTripletEach)
{
    auto p = phaseOf(readText(fixture(QStringLiteral("spinel_origin2.cif"))));
    ASSERT_TRUE(p);
    const QString t = cif::writeCif(inputOf(*p)).text;
    EXPECT_TRUE(t.contains(QLatin1String("'Fd-3m:2'")));
    EXPECT_TRUE(t.contains(QRegularExpression(QStringLiteral("_space_group_IT_number +227"))));
    const cif::Structure back = readText(t.toUtf8());
    EXPECT_EQ(back.operations.size(), 192u);
    for (size_t i = 0; i < back.operations.size(); ++i)
        for (size_t j = i + 1; j < back.operations.size(); ++j)
            EXPECT_FALSE(cif::sameOperation(back.operations[i], back.operations[j], false));
}

TEST(CifExport, NumbersWithUncertainties)
{
    struct Case
    {
        double v, su;
        const char* text;
    };
    const Case cases[] = {
        {0.12346, 0.0005, "0.1235(5)"},
        {5.4321, 0.00012, "5.43210(12)"},
        {1234.5, 12, "1235(12)"},
        {-0.25, 0.003, "-0.250(3)"},
        {0.5, 2.0, "1(2)"},
        {1.0, 0.0, "1"},
        {0.000012, 0.0, "1.2e-05"},
        {std::nan(""), 0.1, "?"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cif::numberText(c.v, c.su), QLatin1String(c.text)) << c.v << " " << c.su;
}

TEST(CifExport, UncertaintiesAtTheRefinementsPositions)
{
    auto p = phaseOf(readText(fixture(QStringLiteral("spinel_origin2.cif"))));
    ASSERT_TRUE(p);
    p->firstParameterIndex = 3; // a phase after a phase of three parameters
    p->countModeFitParams(true, false, 1);
    ASSERT_GT(p->nuclearParameterCount, 0);
    ErrorPos fit;
    const int n = p->firstParameterIndex + p->totalParameterCount;
    fit.values = Eigen::VectorXd::Zero(n);
    fit.errors = Eigen::VectorXd::Zero(n);
    fit.refined = Eigen::VectorXi::Zero(n);
    // Sites: Mg iso (5), Al aniso (10), O aniso (10): O's x at 3 + 15, Al's beta_11 at 3 + 5 + 3.
    const int ox = 3 + 15, al11 = 3 + 5 + 3;
    fit.values[ox] = 0.26243;
    fit.errors[ox] = 0.00004;
    fit.refined[ox] = 1;
    const double astar = 1 / 8.0806;
    const double f = 2 * kPi * kPi * astar * astar;
    fit.values[al11] = f * 0.0047;
    fit.errors[al11] = f * 0.0002;
    fit.refined[al11] = 1;
    cif::ExportInput in = inputOf(*p, &fit);
    // A later edit lays the phase out anew (here: as the only phase); the record keeps the fit's layout.
    p->firstParameterIndex = 0;
    p->nuclearParameterCount = 1;
    // After a powder fit the pattern's a, b, c, alpha, beta, gamma follow the phases' blocks.
    in.cellParameterIndex = n;
    fit.values.conservativeResize(n + 6);
    fit.errors.conservativeResize(n + 6);
    fit.refined.conservativeResize(n + 6);
    fit.values.tail(6) << 8.08071, 8.08071, 8.08071, 90, 90, 90;
    fit.errors.tail(6) << 0.00012, 0.00012, 0.00012, 0, 0, 0;
    fit.refined.tail(6) << 1, 1, 1, 0, 0, 0;
    const QString t = cif::writeCif(in).text;
    EXPECT_TRUE(t.contains(QRegularExpression(QStringLiteral("_cell_length_c +8\\.08071\\(12\\)\\n"))));
    EXPECT_TRUE(t.contains(QRegularExpression(QStringLiteral("_cell_angle_alpha +90\\n"))));
    EXPECT_TRUE(t.contains(QRegularExpression(QStringLiteral("\\nO1 +O2- +0\\.26243\\(4\\)"))))
        << t.toStdString();
    EXPECT_TRUE(t.contains(QRegularExpression(QStringLiteral("\\nAl1 +0\\.0047\\(2\\)")))) << t.toStdString();
}

// A powder fit with an overall B used exp(-B s^2) of that one B for every site, tensors unused: each
// site is written with U_iso = B / (8 pi^2), with the fit's uncertainty where it refined B.
TEST(CifExport, OverallBOfAPowderFitForEverySite)
{
    auto p = phaseOf(readText(fixture(QStringLiteral("spinel_origin2.cif"))));
    ASSERT_TRUE(p);
    p->countModeFitParams(true, false, 1);
    const int n = p->totalParameterCount;
    ErrorPos fit;
    fit.values = Eigen::VectorXd::Zero(n + 7);
    fit.errors = Eigen::VectorXd::Zero(n + 7);
    fit.refined = Eigen::VectorXi::Zero(n + 7);
    fit.values.tail(7) << 8.0806, 8.0806, 8.0806, 90, 90, 90, 0.85;
    fit.errors[n + 6] = 0.03;
    fit.refined[n + 6] = 1;
    const double eightPiSq = 8 * kPi * kPi;
    struct Case
    {
        const char* name;
        int cellIndex;
        double overallB;
        bool refined;
        const char* uText; // expected U of every site; empty: the sites' own values
    };
    const Case cases[] = {
        {"refined overall B", n, 0.7, true, "0.0108(4)"}, // 0.85(3) / 8 pi^2
        {"fixed overall B", n, 0.6, false, "0.00759909"},
        {"no overall B", n, 0.0, true, ""},
        {"single-crystal fit", -1, 0.6, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fit.refined[n + 6] = c.refined ? 1 : 0;
        fit.values[n + 6] = c.refined ? 0.85 : c.overallB;
        cif::ExportInput in = inputOf(*p, &fit);
        in.cellParameterIndex = c.cellIndex;
        in.overallB = c.overallB;
        const cif::ExportResult r = cif::writeCif(in);
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        const cif::Structure back = readText(r.text.toUtf8());
        ASSERT_EQ(back.sites.size(), 3u);
        if (!*c.uText) {
            EXPECT_TRUE(r.text.contains(QLatin1String("_atom_site_aniso_U_11")));
            EXPECT_TRUE(back.sites[1].aniso);
            continue;
        }
        EXPECT_FALSE(r.text.contains(QLatin1String("_atom_site_aniso"))) << r.text.toStdString();
        const double expected = c.refined ? 0.85 : c.overallB;
        for (const cif::Site& site : back.sites) {
            SCOPED_TRACE(site.label().toStdString());
            EXPECT_FALSE(site.aniso);
            EXPECT_NEAR(site.B / eightPiSq, expected / eightPiSq, c.refined ? 5e-5 : 1e-8);
        }
        const QRegularExpression row(QStringLiteral("\\n(Mg|Al|O)1 .* Uiso +%1 ")
                                         .arg(QRegularExpression::escape(QLatin1String(c.uText))));
        EXPECT_EQ(r.text.count(row), 3) << r.text.toStdString();
        if (c.refined) writeForOutsideReaders(QStringLiteral("spinel_overall_b_export.cif"), r.text);
    }
}

TEST(CifExport, MagneticSpaceGroupPhaseReadsBack)
{
    for (const char* file : {"iron_bcc_ferro.mcif", "iron_bcc_ferro_2016.mcif"}) {
        SCOPED_TRACE(file);
        const cif::Structure original = readText(fixture(QLatin1String(file)));
        auto p = phaseOf(original);
        ASSERT_TRUE(p);
        const cif::ExportResult r = cif::writeMagneticCif(inputOf(*p));
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_TRUE(r.text.contains(QLatin1String("_space_group_magn.name_BNS  \"I4/mm'm'\"")));
        const cif::Structure back = readText(r.text.toUtf8());
        EXPECT_EQ(back.bnsNumber, QStringLiteral("139.537"));
        EXPECT_EQ(back.operations.size(), 16u);
        EXPECT_EQ(back.centrings.size(), 2u);
        ASSERT_EQ(back.sites.size(), 1u);
        EXPECT_LT((back.sites[0].moment() - Eigen::Vector3d(0, 0, 2.22)).norm(), 1e-9);
        if (std::string(file) == "iron_bcc_ferro.mcif")
            writeForOutsideReaders(QStringLiteral("iron_bcc_ferro_export.mcif"), r.text);
    }
    const cif::Structure original = readText(fixture(QStringLiteral("lamno3_pnma.mcif")));
    auto p = phaseOf(original);
    ASSERT_TRUE(p);
    const cif::ExportResult r = cif::writeMagneticCif(inputOf(*p));
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    const cif::Structure back = readText(r.text.toUtf8());
    expectSameStructure(original, back);
    EXPECT_EQ(back.bnsNumber, QStringLiteral("62.448"));
    writeForOutsideReaders(QStringLiteral("lamno3_pnma_export.mcif"), r.text);
}

// LaMnO3 in Pn'ma' with q = (1/2, 0, 0) typed beside the group: the group's cell, modulated from cell to
// cell, is what the phase describes. The file holds that structure in the doubled cell with q, not the
// group's k = 0, and reads back to the same moments, atom by atom: those of the group's cell times
// cos(2 pi q.n) in cell n.
TEST(CifExport, AGroupWithATypedPropagationVectorIsWrittenAsTheModulatedStructure)
{
    const cif::Structure original = readText(fixture(QStringLiteral("lamno3_pnma.mcif")));
    auto p = phaseOf(original);
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->useMSG);
    const Eigen::Vector3d q(0.5, 0, 0);
    p->propagationVector = q;
    p->propagationVectorStar = {q};
    p->rebuildCell = true;
    p->gencell();
    p->genmagcell();
    ASSERT_FALSE(p->magneticCellAtoms.empty());
    const std::vector<AtomInfo*>& groupCell = p->magneticCellAtoms.front();
    ASSERT_EQ(groupCell.size(), 4u);

    const cif::ExportResult r = cif::writeMagneticCif(inputOf(*p));
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_TRUE(r.text.contains(QLatin1String("'2a,b,c;0,0,0'"))) << r.text.toStdString();
    const cif::Structure back = readText(r.text.toUtf8());
    EXPECT_LT((back.k - q).norm(), 1e-12);
    EXPECT_NEAR(back.a, 2 * original.a, 1e-9);
    auto b = phaseOf(back);
    ASSERT_TRUE(b);
    ASSERT_FALSE(b->magneticCellAtoms.empty());
    ASSERT_EQ(b->magneticCellAtoms.front().size(), 8u);
    for (const AtomInfo* atom : b->magneticCellAtoms.front()) {
        // Position in the group's cell and the cell it lies in.
        const Eigen::Vector3d x(2 * atom->position[0], atom->position[1], atom->position[2]);
        const Eigen::Vector3d n = x.array().floor().matrix();
        const AtomInfo* source = nullptr;
        for (const AtomInfo* g : groupCell) {
            Eigen::Vector3d d = g->position - (x - n);
            d -= d.array().round().matrix();
            if (d.norm() < 1e-5) source = g;
        }
        ASSERT_TRUE(source) << x.transpose();
        const Eigen::Vector3d expected = source->moment.real() * std::cos(2 * kPi * q.dot(n));
        EXPECT_LT((atom->moment.real() - expected).norm(), 1e-4) << x.transpose();
        EXPECT_NEAR(std::abs(atom->moment[0].real()), 3.87, 1e-6);
    }
    writeForOutsideReaders(QStringLiteral("lamno3_half_q_export.mcif"), r.text);

    // A q without a real supercell is refused, saying why; nothing is written.
    const Eigen::Vector3d third(1.0 / 3, 0, 0);
    p->propagationVector = third;
    p->propagationVectorStar = {third};
    p->genmagcell();
    const cif::ExportResult refused = cif::writeMagneticCif(inputOf(*p));
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.text.isEmpty());
    EXPECT_TRUE(refused.message.contains(QLatin1String("beside magnetic space group"))) << refused.message.toStdString();
}

TEST(CifExport, OperationsOnlyMagneticFileReadsBack)
{
    const cif::Structure original = readText(fixture(QStringLiteral("tetragonal_afm_doubled.mcif")));
    auto p = phaseOf(original);
    ASSERT_TRUE(p);
    const cif::ExportResult r = cif::writeMagneticCif(inputOf(*p));
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    const cif::Structure back = readText(r.text.toUtf8());
    auto q = phaseOf(back);
    ASSERT_TRUE(q);
    ASSERT_EQ(q->magneticCellAtoms.size(), 1u);
    EXPECT_EQ(q->magneticCellAtoms[0].size(), 2u);
    for (const AtomInfo* a : q->magneticCellAtoms[0])
        EXPECT_NEAR(a->moment[2].real(), a->position[2] < 0.25 ? 4.6 : -4.6, 1e-6);
    EXPECT_EQ(q->cellAtoms.size(), p->cellAtoms.size());
    writeForOutsideReaders(QStringLiteral("tetragonal_afm_doubled_export.mcif"), r.text);
}

bool sameSpot(const Eigen::Vector3d& a, const Eigen::Vector3d& b)
{
    Eigen::Vector3d d = a - b;
    for (int i = 0; i < 3; ++i)
        d[i] -= std::round(d[i]);
    return d.norm() < 1e-5;
}

// Each magnetic atom of the first domain of p once in q, at the same spot with the same moment.
void expectSameMagneticAtoms(const MagMode& p, const MagMode& q)
{
    for (const AtomInfo* a : p.magneticCellAtoms[0]) {
        int found = 0;
        for (const AtomInfo* b : q.magneticCellAtoms[0])
            if (sameSpot(a->position, b->position)) {
                ++found;
                EXPECT_LT((a->moment - b->moment).norm(), 1e-4) << a->position.transpose();
            }
        EXPECT_EQ(found, 1) << a->position.transpose();
    }
}

// A magnetic cell in a non-standard setting of BNS 15.90 with anti-translations among its centrings:
// the magnetic export writes each operation of the group once (no translation both with and without time
// reversal, which would put 1' in the group and contradict the moments) and reads back to the same
// magnetic cell, moment by moment; the nuclear export reads back by its listed operations.
TEST(CifExport, NonStandardMagneticCellWritesTheGroupItHolds)
{
    // As written, and without its BNS setting: then the phase holds the file's operations as an
    // operator table, and the export derives the group from the moments.
    const QByteArray text = fixture(QStringLiteral("monoclinic_anticentred_setting.mcif"));
    const QByteArray setting = "_space_group_magn.transform_BNS_Pp_abc  'c,-b,a;1/4,0,0'\n";
    ASSERT_TRUE(text.contains(setting));
    for (const QByteArray& source : {text, QByteArray(text).replace(setting, "")}) {
        SCOPED_TRACE(source.contains(setting) ? "as written" : "without the setting");
        const cif::Structure original = readText(source);
        auto p = phaseOf(original);
        ASSERT_TRUE(p);
        ASSERT_FALSE(p->magneticCellAtoms.empty());
        ASSERT_EQ(p->magneticCellAtoms[0].size(), 20u);
        const cif::ExportResult r = cif::writeMagneticCif(inputOf(*p));
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        const cif::Structure back = readText(r.text.toUtf8());
        const std::vector<Symmetry_operator> group = cif::withCentrings(back.operations, back.centrings);
        EXPECT_EQ(group.size(), 16u);
        for (size_t i = 0; i < group.size(); ++i)
            for (size_t j = i + 1; j < group.size(); ++j)
                EXPECT_FALSE(cif::sameOperation(group[i], group[j], false))
                    << group[i].triplet.toStdString() << " / " << group[j].triplet.toStdString() << "\n"
                    << r.text.toStdString();
        auto q = phaseOf(back);
        ASSERT_TRUE(q);
        ASSERT_FALSE(q->magneticCellAtoms.empty());
        EXPECT_EQ(q->magneticCellAtoms[0].size(), p->magneticCellAtoms[0].size());
        expectSameMagneticAtoms(*p, *q);
        if (source.contains(setting))
            writeForOutsideReaders(QStringLiteral("monoclinic_anticentred_setting_export.mcif"), r.text);

        const cif::ExportResult n = cif::writeCif(inputOf(*p));
        ASSERT_TRUE(n.ok) << n.message.toStdString();
        const cif::Structure nuclear = readText(n.text.toUtf8());
        EXPECT_EQ(nuclear.operations.size(), p->operators.size());
        auto np = phaseOf(nuclear);
        ASSERT_TRUE(np);
        EXPECT_EQ(np->cellAtoms.size(), p->cellAtoms.size());
    }
}

// Every magnetic fixture exported: the operations written are the group of the file as read (every
// operation times every centring, time reversal included), and where a BNS number is written, read back it
// is the group of those operations in the setting written. The outside readers hold the number against
// spglib's group of the written operations (cif_outside_readers.py).
TEST(CifExport, EveryMagneticFixtureWritesTheGroupOfItsOperations)
{
    const QStringList files =
        QDir(fixturePath(QStringLiteral("formats/data"))).entryList({QStringLiteral("*.mcif")});
    ASSERT_GE(files.size(), 10);
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const cif::Structure original = readText(fixture(file));
        auto p = phaseOf(original);
        ASSERT_TRUE(p);
        const cif::ExportResult r = cif::writeMagneticCif(inputOf(*p));
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        const cif::Structure back = readText(r.text.toUtf8());
        const std::vector<Symmetry_operator> written = cif::withCentrings(back.operations, back.centrings);
        if (!original.operations.empty()) {
            EXPECT_TRUE(cif::sameOperationSet(
                written, cif::withCentrings(original.operations, original.centrings), true))
                << r.text.toStdString();
        }
        // A number written without its setting (the file gave none) is held against spglib's group of the
        // operations by the outside readers; with its setting, its operations are the ones written.
        if (!back.bnsNumber.isEmpty() && !back.bnsTransform.isEmpty()) {
            bool ok = false;
            // The text gives the setting's axes; the table converts by the coordinate change, its inverse.
            const Symmetry_operator T = cif::invertedSetting(MagneticSpaceGroups::conversionStringToOperator(
                QLatin1Char('(') + back.bnsTransform + QLatin1Char(')'), &ok));
            ASSERT_TRUE(ok) << back.bnsTransform.toStdString();
            const auto g = wyckoff::magneticGroupRecord(groups(), back.bnsNumber, T.rotation, T.translation);
            EXPECT_EQ(g.bnsSymbol.toStdString(), back.bnsName.toStdString());
            EXPECT_TRUE(cif::sameOperationSet(
                std::vector<Symmetry_operator>(g.bnsOperators.begin(), g.bnsOperators.end()), written, true))
                << back.bnsNumber.toStdString() << " in " << back.bnsTransform.toStdString() << "\n"
                << r.text.toStdString();
        }
        writeForOutsideReaders(QFileInfo(file).completeBaseName() + QStringLiteral("_every_export.mcif"),
                               r.text);
    }
}

// Listed operations whose moments are all zero (given so, or projected to zero where they break their site):
// the export writes the file's operations, not a grey group of the nuclear ones, which zero moments keep too.
TEST(CifExport, ZeroMomentsKeepTheGroupOfTheListedOperations)
{
    const QByteArray text = fixture(QStringLiteral("body_anticentred_orthorhombic_subset.mcif"));
    const struct
    {
        const char* moments;
        const char* what;
    } rows[] = {
        {"Fe1 0 0 0\nFe2 0 0 0\n", "given as zero"},
        // along the mirror on which each atom sits, which the site reverses: projected to zero
        {"Fe1 0 0 3.2\nFe2 0 2.1 0\n", "against their sites"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        QByteArray changed = text;
        changed.replace("Fe1 0 3.2 0\nFe2 0 0 2.1\n", row.moments);
        ASSERT_NE(changed, text);
        const cif::Structure original = readText(changed);
        auto p = phaseOf(original);
        ASSERT_TRUE(p);
        const cif::ExportResult r = cif::writeMagneticCif(inputOf(*p));
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        const cif::Structure back = readText(r.text.toUtf8());
        EXPECT_TRUE(cif::sameOperationSet(cif::withCentrings(back.operations, back.centrings),
                                          cif::withCentrings(original.operations, original.centrings), true))
            << r.text.toStdString();
    }
}

// A phase of listed operations beside the group record its file's BNS number gave (the number names the
// group in a setting the file does not give, or a group the listed operations are a subgroup of): the
// magnetic export writes the record's number and name where the written operations are its group, in the
// setting in which its operations are those written, and where the number names another group than the
// operations form (a subgroup of it, or a group of another type), the group they form, in the setting in
// which its record is the written operations; the same operations and moments, and opened again the
// phase has the record again where it was written.
TEST(CifExport, AGroupRecordBesideListedOperationsKeepsItsNumberAndName)
{
    struct Case
    {
        const char* file;
        const char* number;
        const char* name;
        const char* setting; // as the export writes it; empty: no setting line
    };
    const Case cases[] = {
        // the number's setting found for the written operations: the 4-fold along a; the anti-translation
        // (1/2,1/2,0)' the standard setting's (0,0,1/2)'
        {"tetragonal_afm_along_a.mcif", "124.360", "P_c4/mcc", "-c,a,-b;0,0,0"},
        // C_c2/c named, the operations of P_S-1 listed (a subgroup of it): the group they form is written
        {"monoclinic_setting_subgroup.mcif", "2.7", "P_S-1", "-c,a-b-c,-a-b-c;1/4,1/4,1/4"},
        {"triclinic_anticentred_number_only.mcif", "2.7", "P_S-1", "-a-b,-a-b-c,-b-c;0,0,0"},
        // P_I4/mmm named, the operations of P_Immm listed with the anti-centring: their own group is written.
        {"body_anticentred_orthorhombic_subset.mcif", "47.256", "P_Immm", "a,b,c;0,0,0"},
        // the same with a site on each mirror, one at the origin whose moment is zero and one with none
        {"body_anticentred_orthorhombic_sites.mcif", "47.256", "P_Immm", "a,b,c;0,0,0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const cif::Structure original = readText(fixture(QLatin1String(c.file)));
        auto p = phaseOf(original);
        ASSERT_TRUE(p);
        ASSERT_FALSE(p->useMSG);
        ASSERT_FALSE(p->magneticSpaceGroup.bnsNumber.isEmpty()); // the record the file gave
        const cif::ExportResult r = cif::writeMagneticCif(inputOf(*p));
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        const cif::Structure back = readText(r.text.toUtf8());
        EXPECT_EQ(back.bnsNumber.toStdString(), c.number);
        EXPECT_EQ(back.bnsName.toStdString(), c.name);
        EXPECT_EQ(back.bnsTransform.toStdString(), c.setting);
        EXPECT_TRUE(cif::sameOperationSet(cif::withCentrings(back.operations, back.centrings),
                                          cif::withCentrings(original.operations, original.centrings), true));
        auto q = phaseOf(back);
        ASSERT_TRUE(q);
        EXPECT_EQ(q->magneticSpaceGroup.bnsNumber.toStdString(), c.number);
        EXPECT_EQ(q->magneticSpaceGroup.bnsSymbol.toStdString(), c.name);
        ASSERT_EQ(q->magneticCellAtoms.size(), p->magneticCellAtoms.size());
        ASSERT_FALSE(q->magneticCellAtoms.empty());
        ASSERT_EQ(q->magneticCellAtoms[0].size(), p->magneticCellAtoms[0].size());
        expectSameMagneticAtoms(*p, *q);
        writeForOutsideReaders(QFileInfo(QLatin1String(c.file)).completeBaseName() + QStringLiteral("_kept_export.mcif"),
                               r.text);
    }
}

// A plain phase: P4/mmm, one Mn2+ site with its moment along c, k = (0, 0, 1/2).
std::unique_ptr<MagMode> plainAntiferromagnet(const Eigen::Vector3d& k, const Eigen::Vector3d& imag)
{
    auto p = std::make_unique<MagMode>();
    p->setCell(3.9, 3.9, 3.7, 90, 90, 90);
    SpaceGroupSymbols sg;
    sg.getGenerators(QStringLiteral("P4/mmm"));
    p->spaceGroup = QStringLiteral("P4/mmm");
    p->operators = sg.operators;
    p->setCenteringLabel();
    const Element& mn = ElementTables::_table.at("MMN2");
    auto* site = new AtomInfo("MMN2", Eigen::Vector3d::Zero(), mn.scatteringLength.real(), 0.0, 1.0, 0.4);
    site->name = mn.element;
    site->j0Coefficients = mn.magneticFormFactor;
    site->hasMagneticFormFactor = true;
    site->momentReal = Eigen::Vector3d(0, 0, 4.6);
    site->momentImag = imag;
    p->sites.push_back(site);
    const Element& o = ElementTables::_table.at("O");
    auto* ox = new AtomInfo("O", Eigen::Vector3d(0.5, 0.5, 0), o.scatteringLength.real(), 0.0, 1.0, 0.6);
    ox->name = o.element;
    p->sites.push_back(ox);
    p->magneticSites = {0};
    p->basisVectors.assign(1, Eigen::MatrixXd(0, 6));
    p->irrepOfComponent = Eigen::MatrixXi::Zero(1, 6);
    p->operatorRotations = {Eigen::Matrix3d::Identity()};
    p->operatorTranslations = {Eigen::Vector3d::Zero()};
    p->operatorMomentMatrices = {Eigen::Matrix3d::Identity()};
    p->operatorPhases = {0.0};
    p->numberOfIrreps = 1;
    p->numberOfOperators = 1;
    p->propagationVector = k;
    p->propagationVectorStar = {k};
    p->rebuildCell = true;
    p->gencell();
    p->calcMoment(0);
    p->genmagcell();
    return p;
}

TEST(CifExport, PlainPhaseWithHalfKIsASupercell)
{
    auto p = plainAntiferromagnet(Eigen::Vector3d(0, 0, 0.5), Eigen::Vector3d::Zero());
    const cif::ExportResult r = cif::writeMagneticCif(inputOf(*p));
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_TRUE(r.text.contains(QLatin1String("'a,b,2c;0,0,0'")));
    const cif::Structure back = readText(r.text.toUtf8());
    EXPECT_NEAR(back.c, 7.4, 1e-9);
    EXPECT_LT((back.k - Eigen::Vector3d(0, 0, 0.5)).norm(), 1e-12);
    auto q = phaseOf(back);
    ASSERT_TRUE(q);
    ASSERT_EQ(q->magneticCellAtoms.size(), 1u);
    ASSERT_EQ(q->magneticCellAtoms[0].size(), 2u);
    for (const AtomInfo* a : q->magneticCellAtoms[0])
        EXPECT_NEAR(a->moment[2].real(), a->position[2] < 0.25 ? 4.6 : -4.6, 1e-6);
    EXPECT_EQ(q->cellAtoms.size(), 4u); // two Mn and two O in the doubled cell
    writeForOutsideReaders(QStringLiteral("plain_supercell_export.mcif"), r.text);
}

TEST(CifExport, SavedThroughATemporaryFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("caf\u00e9 phase.cif"));
    QString why;
    ASSERT_TRUE(cif::saveText(path, QStringLiteral("data_x\n"), &why)) << why.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("data_x\n"));
    EXPECT_FALSE(
        cif::saveText(dir.filePath(QStringLiteral("missing/folder/x.cif")), QStringLiteral("x"), &why));
    EXPECT_TRUE(why.contains(QLatin1String("missing/folder")));
}

TEST(CifExport, RefusalsLeaveNoText)
{
    struct Case
    {
        const char* name;
        Eigen::Vector3d k;
        Eigen::Vector3d imag;
        const char* reason;
    };
    const Case cases[] = {
        {"incommensurate k", Eigen::Vector3d(0, 0, 0.3), Eigen::Vector3d::Zero(), "k ="},
        {"third of a cell", Eigen::Vector3d(1.0 / 3, 0, 0), Eigen::Vector3d::Zero(), "k ="},
        {"character i", Eigen::Vector3d::Zero(), Eigen::Vector3d(0, 0, 4.6), "complex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = plainAntiferromagnet(c.k, c.imag);
        const cif::ExportResult r = cif::writeMagneticCif(inputOf(*p));
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.text.isEmpty());
        EXPECT_TRUE(r.message.contains(QLatin1String(c.reason))) << r.message.toStdString();
    }
    MagMode empty;
    EXPECT_FALSE(cif::writeCif(inputOf(empty)).ok);
    EXPECT_FALSE(cif::writeMagneticCif(inputOf(empty)).ok);
}

// A plain phase of P2_1/c, one iron on a general position with a moment, k = 0. The operator table gives the
// other atoms of the site their moments or, holding the identity alone, none: then those atoms scatter as
// atoms without a moment, and the export writes that structure (the three images with zero moments) and the
// group these moments keep (the lattice alone, BNS 1.1), and says so; with the table of the whole group
// unprimed the moments keep P2_1/c (14.75), and with its 2-fold and inversion primed P2_1'/c' (14.77; the
// numbers are spglib's for the written operations and moments).
TEST(CifExport, APlainGroupWithAMomentOnAGeneralSiteWritesTheGroupTheMomentsKeep)
{
    struct Case
    {
        const char* what;
        std::vector<int>
            primes; // time reversal of each of the group's four operations; empty: identity alone
        const char* number;
        std::size_t operations;
        bool warned;
    };
    const Case cases[] = {
        {"identity alone in the table", {}, "1.1", 1, true},
        {"the group unprimed", {1, 1, 1, 1}, "14.75", 4, false},
        {"2-fold and inversion primed", {1, -1, -1, 1}, "14.77", 4, false},
    };
    const Eigen::Vector3d x(0.1234, 0.2718, 0.3617), m(1.1, -0.6, 2.3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = std::make_unique<MagMode>();
        p->setCell(5.1, 6.2, 7.3, 90, 101.5, 90);
        SpaceGroupSymbols sg;
        sg.getGenerators(QStringLiteral("P21/c"));
        p->spaceGroup = QStringLiteral("P21/c");
        p->operators = sg.operators;
        ASSERT_EQ(p->operators.size(), 4u);
        p->setCenteringLabel();
        const Element& fe = ElementTables::_table.at("MFE3");
        auto* site = new AtomInfo("MFE3", x, fe.scatteringLength.real(), 0.0, 1.0, 0.4);
        site->name = fe.element;
        site->j0Coefficients = fe.magneticFormFactor;
        site->hasMagneticFormFactor = true;
        site->momentReal = m;
        p->sites.push_back(site);
        p->magneticSites = {0};
        p->basisVectors.assign(1, Eigen::MatrixXd(0, 6));
        p->irrepOfComponent = Eigen::MatrixXi::Zero(1, 6);
        if (c.primes.empty()) {
            p->operatorRotations = {Eigen::Matrix3d::Identity()};
            p->operatorTranslations = {Eigen::Vector3d::Zero()};
            p->operatorMomentMatrices = {Eigen::Matrix3d::Identity()};
            p->operatorPhases = {0.0};
        } else {
            for (std::size_t i = 0; i < p->operators.size(); ++i) {
                const Eigen::Matrix3d& R = p->operators[i].rotation;
                p->operatorRotations.push_back(R);
                p->operatorTranslations.push_back(p->operators[i].translation);
                p->operatorMomentMatrices.push_back(c.primes[i] * R.determinant() * R);
                p->operatorPhases.push_back(0.0);
            }
        }
        p->numberOfIrreps = 1;
        p->numberOfOperators = static_cast<int>(p->operatorRotations.size());
        p->propagationVector = Eigen::Vector3d::Zero();
        p->propagationVectorStar = {Eigen::Vector3d::Zero()};
        p->rebuildCell = true;
        p->gencell();
        p->calcMoment(0);
        p->genmagcell();
        ASSERT_EQ(p->cellAtoms.size(), 4u);
        const cif::ExportResult r = cif::writeMagneticCif(inputOf(*p));
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_EQ(!r.warnings.isEmpty(), c.warned) << r.warnings.join('\n').toStdString();
        const cif::Structure back = readText(r.text.toUtf8());
        EXPECT_EQ(back.bnsNumber.toStdString(), c.number) << r.text.toStdString();
        const std::vector<Symmetry_operator> written = cif::withCentrings(back.operations, back.centrings);
        EXPECT_EQ(written.size(), c.operations) << r.text.toStdString();
        // The written structure is the one calculated: each of the four atoms with the moment the phase's
        // magnetic cell gives it, none (zero) where it gives none.
        auto q = phaseOf(back);
        ASSERT_TRUE(q);
        ASSERT_FALSE(q->magneticCellAtoms.empty());
        for (const AtomInfo* a : p->cellAtoms) {
            Eigen::Vector3cd want = Eigen::Vector3cd::Zero();
            for (const AtomInfo* b : p->magneticCellAtoms[0])
                if (sameSpot(a->position, b->position)) want = b->moment;
            Eigen::Vector3cd got = Eigen::Vector3cd::Zero();
            int found = 0;
            for (const AtomInfo* b : q->magneticCellAtoms[0])
                if (sameSpot(a->position, b->position)) {
                    got = b->moment;
                    ++found;
                }
            EXPECT_LE(found, 1);
            EXPECT_LT((got - want).norm(), 1e-4) << a->position.transpose();
        }
        writeForOutsideReaders(QStringLiteral("plain_general_site_%1_export.mcif").arg(c.number), r.text);
    }
}

} // namespace

namespace {

// The table make_listed_systems.py writes from spglib's group of each fixture's operations: file, number,
// crystal-system word.
std::vector<std::pair<QString, QString>> listedSystems()
{
    std::vector<std::pair<QString, QString>> rows;
    for (const QString& line :
         QString::fromUtf8(fixture(QStringLiteral("listed_systems.txt"))).split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.size() == 3 && !line.startsWith(QLatin1Char('#'))) rows.emplace_back(f[0], f[2]);
    }
    return rows;
}

} // namespace

// The crystal system (and with it the cell ties of the powder fit) of every fixture as read and as read back
// from its export, nuclear and magnetic: the system of the file's operations in its axes, as spglib finds
// them (no ties where the group's axes are not the cell's).
TEST(CifExport, EveryFixtureKeepsTheCrystalSystemOfItsOperations)
{
    const auto rows = listedSystems();
    ASSERT_GE(rows.size(), 20u);
    for (const auto& [file, system] : rows) {
        SCOPED_TRACE(file.toStdString());
        const cif::Structure original = readText(fixture(file));
        auto p = phaseOf(original);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->crystalSystem.toStdString(), system.toStdString()) << "as read";
        const bool magnetic = file.endsWith(QLatin1String(".mcif"));
        const cif::ExportResult r =
            magnetic ? cif::writeMagneticCif(inputOf(*p)) : cif::writeCif(inputOf(*p));
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        auto q = phaseOf(readText(r.text.toUtf8()));
        ASSERT_TRUE(q);
        EXPECT_EQ(q->crystalSystem.toStdString(), system.toStdString()) << "export read back";
    }
}

namespace {

// One line of bns_exports.txt: a group of the sample in one setting, with spglib's number for it.
struct GroupLine
{
    QString uni, number, name, setting, decoy;
    QStringList cell, reps, centrings;
};

std::vector<GroupLine> groupLines()
{
    std::vector<GroupLine> lines;
    QFile f(fixturePath(QStringLiteral("formats/data/bns_exports.txt")));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const QStringList part = line.split(QStringLiteral(" | "));
        if (part.size() != 8) {
            ADD_FAILURE() << line.toStdString();
            continue;
        }
        lines.push_back({part[0], part[1], part[2], part[3], part[5], part[4].split(QLatin1Char(' ')),
                         part[6].split(QLatin1Char(';')), part[7].split(QLatin1Char(';'))});
    }
    return lines;
}

// The file a person gives: the group by its number (and setting), or by its operations, with or without a
// number and setting beside them; one iron at a general position with a moment in a general direction.
QByteArray groupFile(const GroupLine& g, bool byNumber, const QString& stated, bool withSetting)
{
    QString t = QStringLiteral("data_group\n");
    if (!stated.isEmpty()) {
        if (withSetting) t += QStringLiteral("_space_group_magn.transform_BNS_Pp_abc  '%1'\n").arg(g.setting);
        t += QStringLiteral("_space_group_magn.number_BNS  %1\n").arg(stated);
    }
    const char* axes[] = {"length_a", "length_b", "length_c", "angle_alpha", "angle_beta", "angle_gamma"};
    for (int i = 0; i < 6; ++i)
        t += QStringLiteral("_cell_%1  %2\n").arg(QLatin1String(axes[i]), g.cell[i]);
    if (!byNumber) {
        t += QStringLiteral("loop_\n_space_group_symop_magn_operation.id\n_space_group_symop_magn_operation.xyz\n");
        for (int i = 0; i < g.reps.size(); ++i)
            t += QStringLiteral("%1 %2\n").arg(i + 1).arg(g.reps[i]);
        t += QStringLiteral("loop_\n_space_group_symop_magn_centering.id\n_space_group_symop_magn_centering.xyz\n");
        for (int i = 0; i < g.centrings.size(); ++i)
            t += QStringLiteral("%1 %2\n").arg(i + 1).arg(g.centrings[i]);
    }
    t += QStringLiteral("loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
                        "_atom_site_fract_z\n_atom_site_U_iso_or_equiv\nFe1 Fe3+ 0.1234 0.2718 0.3617 0.005\n"
                        "loop_\n_atom_site_moment.label\n_atom_site_moment.crystalaxis_x\n"
                        "_atom_site_moment.crystalaxis_y\n_atom_site_moment.crystalaxis_z\n");
    // A grey group (time reversal alone among its centrings) holds no moment.
    t += g.centrings.contains(QLatin1String("x,y,z,-1")) ? QStringLiteral("Fe1 0 0 0\n") : QStringLiteral("Fe1 1.1 -0.6 2.3\n");
    return t.toUtf8();
}

// The export read back names the expected BNS number and name, in a setting in which the table's record of
// that number is exactly the written operations.
void expectNamesItsGroup(const cif::Structure& back, const QString& number, const QString& name,
                         const QString& text)
{
    ASSERT_FALSE(back.bnsNumber.isEmpty()) << text.toStdString();
    EXPECT_EQ(back.bnsNumber.toStdString(), number.toStdString()) << text.toStdString();
    EXPECT_EQ(back.bnsName.toStdString(), name.toStdString());
    bool ok = false;
    const QString setting = back.bnsTransform.isEmpty() ? QStringLiteral("a,b,c;0,0,0") : back.bnsTransform;
    const Symmetry_operator T = cif::invertedSetting(
        MagneticSpaceGroups::conversionStringToOperator(QLatin1Char('(') + setting + QLatin1Char(')'), &ok));
    ASSERT_TRUE(ok) << setting.toStdString();
    const auto record = wyckoff::magneticGroupRecord(groups(), back.bnsNumber, T.rotation, T.translation);
    // The table keeps a grey group (type 2) without its time reversal 1'.
    std::vector<Symmetry_operator> whole(record.bnsOperators.begin(), record.bnsOperators.end());
    if (record.type == 2)
        for (const Symmetry_operator& o : std::vector<Symmetry_operator>(whole))
            whole.push_back(Symmetry_operator(o.rotation, o.translation, -o.timeReversal));
    EXPECT_TRUE(cif::sameOperationSet(whole, cif::withCentrings(back.operations, back.centrings), true))
        << back.bnsNumber.toStdString() << " in " << setting.toStdString() << "\n"
        << text.toStdString();
}

std::vector<Symmetry_operator> operationsOf(const QStringList& triplets)
{
    std::vector<Symmetry_operator> ops;
    for (const QString& text : triplets) {
        Symmetry_operator o;
        QString why;
        EXPECT_TRUE(cif::parseTriplet(text, true, o, &why)) << text.toStdString() << ": " << why.toStdString();
        ops.push_back(o);
    }
    return ops;
}

} // namespace

// Every BNS type of a sample of families (every centring and anti-centring), in the standard setting and in
// another, given as a person gives it: by its number (and setting), by its operations alone, by its
// operations with its number and setting, with its number but no setting, and with the number of another
// group of the same kinds of operations beside them. The export writes the operations of the group as read
// (bns_exports.txt, from spglib), and any BNS number and name it writes are spglib's for them, in a setting
// whose operations are those written. The exports go to the outside readers too.
TEST(CifExport, EveryGroupAsAPersonGivesItExportsTheGroupItsOperationsForm)
{
    const std::vector<GroupLine> lines = groupLines();
    ASSERT_GE(lines.size(), 200u);
    const QString standard = QStringLiteral("a,b,c;0,0,0");
    for (size_t n = 0; n < lines.size(); ++n) {
        const GroupLine& g = lines[n];
        const std::vector<Symmetry_operator> want =
            cif::withCentrings(operationsOf(g.reps), operationsOf(g.centrings));
        struct Road
        {
            const char* name;
            bool byNumber;
            QString stated;
            bool withSetting;
        };
        std::vector<Road> roads = {{"number", true, g.number, g.setting != standard},
                                   {"listed", false, QString(), false},
                                   {"listed-number-setting", false, g.number, true}};
        if (g.setting != standard) roads.push_back({"listed-number", false, g.number, false});
        if (g.decoy != QLatin1String("-")) {
            roads.push_back({"listed-decoy", false, g.decoy, false});
            roads.push_back({"listed-decoy-setting", false, g.decoy, true});
        }
        QString systemOfLine;
        // The group's lines are its settings, the standard one first.
        const auto settingIndex = std::count_if(lines.begin(), lines.begin() + std::ptrdiff_t(n),
                                                [&g](const GroupLine& other) { return other.uni == g.uni; });
        for (const Road& road : roads) {
            SCOPED_TRACE(QStringLiteral("%1 %2 in '%3', %4").arg(g.number, g.name, g.setting,
                                                                 QLatin1String(road.name)).toStdString());
            const QByteArray input = groupFile(g, road.byNumber, road.stated, road.withSetting);
            const cif::Structure original = readText(input);
            auto p = phaseOf(original);
            ASSERT_TRUE(p) << input.toStdString();
            const cif::ExportResult r = cif::writeMagneticCif(inputOf(*p));
            ASSERT_TRUE(r.ok) << r.message.toStdString() << "\n" << input.toStdString();
            const cif::Structure back = readText(r.text.toUtf8());
            const std::vector<Symmetry_operator> written = cif::withCentrings(back.operations, back.centrings);
            EXPECT_TRUE(cif::sameOperationSet(written, want, true)) << r.text.toStdString();
            // Every group is named: by the number the file gives where it is right, else by the type and
            // setting the operations form.
            ASSERT_FALSE(back.bnsNumber.isEmpty()) << r.text.toStdString();
            expectNamesItsGroup(back, g.number, g.name, r.text);
            // The crystal system (and with it the fit's ties of the cell) is the same on every road, and after
            // the export is read again.
            if (systemOfLine.isEmpty()) systemOfLine = p->crystalSystem;
            EXPECT_EQ(p->crystalSystem.toStdString(), systemOfLine.toStdString());
            auto q = phaseOf(back);
            ASSERT_TRUE(q);
            EXPECT_EQ(q->crystalSystem.toStdString(), systemOfLine.toStdString()) << "export read back";
            writeForOutsideReaders(QStringLiteral("group_%1_%2_%3_export.mcif")
                                       .arg(g.uni)
                                       .arg(settingIndex)
                                       .arg(QLatin1String(road.name)),
                                   r.text);
        }
    }
}

// Each group of the sample given by its number, with k = (0, 0, 1/2) typed beside it: the export writes the
// modulated structure in the supercell a, b, 2c with the operations of its group (spglib's group of that
// structure, bns_exports_k.txt), and any BNS number and name it writes are spglib's for them.
TEST(CifExport, EveryGroupWithAHalfPropagationVectorExportsTheGroupOfItsSupercell)
{
    QFile f(fixturePath(QStringLiteral("formats/data/bns_exports_k.txt")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    int rows = 0;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const QStringList part = line.split(QStringLiteral(" | "));
        ASSERT_EQ(part.size(), 7) << line.toStdString();
        ++rows;
        SCOPED_TRACE(QStringLiteral("%1 with k = (0, 0, 1/2)").arg(part[1]).toStdString());
        GroupLine g;
        g.number = part[1];
        g.setting = QStringLiteral("a,b,c;0,0,0");
        g.cell = part[2].split(QLatin1Char(' '));
        const std::vector<Symmetry_operator> want = cif::withCentrings(
            operationsOf(part[5].split(QLatin1Char(';'))), operationsOf(part[6].split(QLatin1Char(';'))));
        const bool grey = wyckoff::magneticGroupRecord(groups(), g.number, Eigen::Matrix3d::Identity(),
                                                       Eigen::Vector3d::Zero()).type == 2;
        if (grey) g.centrings = QStringList{QStringLiteral("x,y,z,-1")};
        auto p = phaseOf(readText(groupFile(g, true, g.number, false)));
        ASSERT_TRUE(p);
        const Eigen::Vector3d q(0, 0, 0.5);
        p->propagationVector = q;
        p->propagationVectorStar = {q};
        p->rebuildCell = true;
        p->gencell();
        p->genmagcell();
        const cif::ExportResult r = cif::writeMagneticCif(inputOf(*p));
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        const cif::Structure back = readText(r.text.toUtf8());
        EXPECT_TRUE(cif::sameOperationSet(cif::withCentrings(back.operations, back.centrings), want, true))
            << r.text.toStdString();
        expectNamesItsGroup(back, part[3], part[4], r.text);
        writeForOutsideReaders(QStringLiteral("group_%1_k_export.mcif").arg(part[0]), r.text);
    }
    EXPECT_GE(rows, 100);
}
