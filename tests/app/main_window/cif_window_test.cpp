// File > Export > cif/mcif and the CIF import through the real main window: a phase typed into the
// panels is exported and read back; failed exports keep the old file; damaged files, out-of-range values
// and a cancelled superspace question leave the model as it was.
#include "failing_allocator.h"
#include "large_files.h"
#include "structure_fixture.h"
#include "../../core/model/regularfile_paths.h"

#include "formats/cif_import.h"
#include "formats/cif_symmetry.h"
#include "widgets/customwidgets.h"
#include "widgets/status_message.h"
#include "model/magmode.h"
#include "model/powderpattern.h"
#include "model/wyckoff_match.h"
#include "tables/magneticsuperspacegroups.h"
#include "tools/irreps/irreps_window.h"
#include "tools/sample/sampleinfo_window.h"
#include "view3d/glwidget.h"
#include "view3d/scene_build.h"
#include "tests/fixture_path.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

QByteArray fixture(const char* name)
{
    QFile f(fixturePath(QStringLiteral("formats/data/") + QLatin1String(name)));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What a failed import must leave exactly as it was.
struct ModelPrint
{
    std::size_t phases = 0;
    const MagMode* first = nullptr;
    double a = 0, c = 0;
    QString group;
    std::vector<std::string> labels;
    std::vector<Eigen::Vector3d> positions;
    int shown = -1;

    static ModelPrint of(MainWindowUnderTest& m)
    {
        ModelPrint p;
        p.phases = m.phases.size();
        p.first = m.phases.front().get();
        p.a = m.phases.front()->a;
        p.c = m.phases.front()->c;
        p.group = m.phases.front()->spaceGroup;
        for (const AtomInfo* s : m.phases.front()->sites) {
            p.labels.push_back(s ? s->label : std::string());
            p.positions.push_back(s ? s->position : Eigen::Vector3d::Zero());
        }
        p.shown = m.getCurrentPhase();
        return p;
    }
    bool operator==(const ModelPrint& o) const
    {
        return phases == o.phases && first == o.first && a == o.a && c == o.c && group == o.group &&
               labels == o.labels && positions == o.positions && shown == o.shown;
    }
};

class CifWindow : public ::testing::Test
{
protected:
    MainWindowUnderTest& m() { return w.window(); }
    QString file(const char* name) const { return dir.filePath(QLatin1String(name)); }
    QAction* action(const char* name) { return m().findChild<QAction*>(QLatin1String(name)); }

    // Rutile, TiO2 in P4_2/mnm, with an anisotropic oxygen: a phase as a person types it.
    void typeRutile()
    {
        w.typeGroup(QStringLiteral("P42/mnm"));
        w.typeCell(4.5937, 4.5937, 2.9587, 90, 90, 90);
        w.typeSites({{QStringLiteral("Ti"), {0, 0, 0}, 0.42, 1},
                     {QStringLiteral("O"), {0.30478, 0.30478, 0}, 0.55, 1}});
        ASSERT_TRUE(w.apply().isEmpty());
        AtomInfo& o = *w.phase().sites[1];
        o.aniso = true;
        // A tensor the site symmetry m.mm allows: beta11 = beta22, beta13 = beta23 = 0.
        o.Baniso.edit() << 0.0071, 0.0018, 0, 0.0018, 0.0071, 0, 0, 0, 0.0160;
        ASSERT_TRUE(w.apply().isEmpty());
    }
    // Antiferromagnetic bcc iron: k = (0,0,1) gives the body centre the opposite moment.
    void typeAfmIron()
    {
        w.typeBccIron(QStringLiteral("MFE3"));
        w.typeK(0, 0, 1);
        ASSERT_TRUE(w.apply().isEmpty());
        ASSERT_EQ(m().spinRows.count(), 1);
        m().spinRows.setValue(0, 2, 2.2);
        ASSERT_TRUE(w.apply().isEmpty());
    }
    // A powder refinement over the shown phase: its own block, then the pattern's 45 entries for it
    // (a, b, c, alpha, beta, gamma, overall B, ...), all zero and fixed. The main window keeps the layout
    // of the record.
    ErrorPos& powderFit(int phaseBlock)
    {
        fitparams::PhaseBlock block = fitparams::layoutBlocks({&w.phase()}).front();
        block.total = phaseBlock;
        m().fitLayout = {block};
        ErrorPos& fit = m().fitResults;
        const int n = phaseBlock + 45;
        fit.values = Eigen::VectorXd::Zero(n);
        fit.errors = Eigen::VectorXd::Zero(n);
        fit.refined = Eigen::VectorXi::Zero(n);
        fit.RfPowder = {{4.2}};
        return fit;
    }
    bool exportTo(const QString& path, bool magnetic, QStringList* shown = nullptr)
    {
        bool ok = false;
        const QStringList boxes = texts(boxesShownBy([&] { ok = m().exportCifFile(path, magnetic); }));
        if (shown) *shown = boxes;
        return ok;
    }
    bool load(const QString& path, bool asNewPhase, QStringList* shown = nullptr)
    {
        bool ok = false;
        const QStringList boxes = texts(boxesShownBy([&] { ok = m().loadCifFile(path, asNewPhase); }));
        if (shown) *shown = boxes;
        return ok;
    }

    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/cifwindow-XXXXXX")};
    StructureWindow w;
};

TEST_F(CifWindow, ExportMenuWritesTheShownPhaseAndReadsBackTheSameStructure)
{
    typeRutile();
    const MagMode before(w.phase());
    QStringList asked;
    m().cifExportFileName = [&](const QString& title, const QString& filter) {
        asked << title << filter;
        return file("rutile.cif");
    };
    EXPECT_TRUE(action("actionCif")->isEnabled());
    EXPECT_TRUE(texts(boxesShownBy([&] { action("actionCif")->trigger(); })).isEmpty());
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Save cif-file..."), QStringLiteral("*.cif")}));
    ASSERT_TRUE(QFileInfo(file("rutile.cif")).isFile());

    QStringList shown;
    ASSERT_TRUE(load(file("rutile.cif"), false, &shown)) << shown.join('\n').toStdString();
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
    ASSERT_EQ(m().phases.size(), 1u);
    const MagMode& p = w.phase();
    EXPECT_EQ(p.spaceGroup, before.spaceGroup);
    EXPECT_NEAR(p.a, 4.5937, 1e-9);
    EXPECT_NEAR(p.c, 2.9587, 1e-9);
    ASSERT_EQ(p.sites.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const AtomInfo &x = *before.sites[i], &y = *p.sites[i];
        EXPECT_EQ(y.label, x.label);
        EXPECT_LT((y.position - x.position).norm(), 1e-9);
        EXPECT_NEAR(y.occupancy, x.occupancy, 1e-9);
        EXPECT_EQ(y.aniso, x.aniso);
        if (x.aniso) {
            EXPECT_LT((*y.Baniso - *x.Baniso).norm(), 1e-5 * x.Baniso->norm());
        } else {
            EXPECT_NEAR(y.B, x.B, 1e-6);
        }
    }
    EXPECT_EQ(p.cellAtoms.size(), before.cellAtoms.size()); // 2 Ti + 4 O
    EXPECT_EQ(p.cellAtoms.size(), 6u);
    // The panels and the view show the imported phase.
    EXPECT_EQ(m().findChild<QLineEdit*>("space_group")->text(), QStringLiteral("P42/mnm"));
    EXPECT_EQ(m().siteRows.label(1), QStringLiteral("O"));
    EXPECT_NEAR(m().siteRows.value(1, sitetable::X), 0.30478, 1e-9);
    EXPECT_FALSE(m().structureView->scene.actors.empty());
    EXPECT_TRUE(action("actionCif")->isEnabled());
}

TEST_F(CifWindow, MagneticExportReadsBackTheSameMoments)
{
    typeAfmIron();
    const MagMode before(w.phase());
    ASSERT_EQ(before.magneticCellAtoms.size(), 1u);
    ASSERT_EQ(before.magneticCellAtoms[0].size(), 2u);
    m().cifExportFileName = [&](const QString& title, const QString& filter) {
        EXPECT_EQ(title, QStringLiteral("Save mcif-file..."));
        EXPECT_EQ(filter, QStringLiteral("*.mcif"));
        return file("iron.mcif");
    };
    EXPECT_TRUE(texts(boxesShownBy([&] { action("actionMcif")->trigger(); })).isEmpty());

    QStringList shown;
    ASSERT_TRUE(load(file("iron.mcif"), false, &shown)) << shown.join('\n').toStdString();
    const MagMode& p = w.phase();
    EXPECT_NEAR(p.a, 2.8665, 1e-9);
    ASSERT_EQ(p.sites.size(), 1u);
    EXPECT_EQ(p.sites[0]->label, "MFE3"); // the ion's form factor, not the first iron entry
    ASSERT_EQ(p.magneticSites.size(), 1u);
    ASSERT_EQ(p.magneticCellAtoms.size(), 1u);
    ASSERT_EQ(p.magneticCellAtoms[0].size(), 2u);
    // The same moment at each atom: +2.2 at the origin, -2.2 at the body centre, along c.
    for (const AtomInfo* a : before.magneticCellAtoms[0]) {
        const AtomInfo* match = nullptr;
        for (const AtomInfo* b : p.magneticCellAtoms[0])
            if ((b->position - a->position).norm() < 1e-6) match = b;
        ASSERT_NE(match, nullptr);
        EXPECT_LT((match->moment - a->moment).norm(), 1e-6) << a->position.transpose();
        EXPECT_NEAR(std::abs(a->moment[2].real()), 2.2, 1e-9);
    }
}

// After a powder refinement the cell comes from the pattern block of the shown phase, which follows
// the parameters of all phases (45 per phase, a first).
TEST_F(CifWindow, CellOfAPowderRefinementWithItsUncertainty)
{
    typeRutile();
    const int phaseBlock = 12;
    ErrorPos& fit = powderFit(phaseBlock);
    fit.values[phaseBlock] = 4.59412;
    fit.errors[phaseBlock] = 0.00031;
    fit.refined[phaseBlock] = 1;
    ASSERT_TRUE(exportTo(file("powder.cif"), false));
    const QString text = QString::fromUtf8(contents(file("powder.cif")));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("_cell_length_a +4\\.5941\\(3\\)\n"))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("_cell_length_c +2\\.9587\n"))))
        << text.toStdString();
}

// The first stored pattern's overall B of the shown phase decides whether the fit used one B for all
// sites; its refined value follows gamma in the pattern block.
TEST_F(CifWindow, OverallBOfAPowderRefinementForEverySite)
{
    typeRutile();
    const int phaseBlock = 12;
    ErrorPos& fit = powderFit(phaseBlock);
    fit.values.segment(phaseBlock, 7) << 4.5937, 4.5937, 2.9587, 90, 90, 90, 0.47;
    fit.errors[phaseBlock + 6] = 0.02;
    fit.refined[phaseBlock + 6] = 1;
    // Without a stored pattern there is no overall B: the sites' own values.
    ASSERT_TRUE(exportTo(file("sites.cif"), false));
    EXPECT_TRUE(contents(file("sites.cif")).contains("_atom_site_aniso_U_11"));

    auto* pattern = new PowderPattern(10.0, 20.0, 0.5);
    pattern->Bov = {0.4};
    m().powderPatterns.push_back(pattern);
    ASSERT_TRUE(exportTo(file("overall.cif"), false));
    const QString text = QString::fromUtf8(contents(file("overall.cif")));
    EXPECT_FALSE(text.contains(QLatin1String("_atom_site_aniso"))) << text.toStdString();
    // 0.47(2) / 8 pi^2 = 0.00595(25)
    EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("\\n(Ti|O) .* Uiso +0\\.0060\\(3\\) "))), 2)
        << text.toStdString();
}

TEST_F(CifWindow, RefusedExportSaysWhyAndWritesNothing)
{
    w.typeBccIron(QStringLiteral("Fe")); // not magnetic: no magnetic CIF
    ASSERT_TRUE(w.apply().isEmpty());
    QStringList shown;
    EXPECT_FALSE(exportTo(file("fe.mcif"), true, &shown));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QLatin1String("fe.mcif"))) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(QLatin1String("no magnetic sites"))) << shown[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(file("fe.mcif")));
    // A cancelled dialog writes nothing and says nothing.
    m().cifExportFileName = [](const QString&, const QString&) { return QString(); };
    EXPECT_TRUE(texts(boxesShownBy([&] { action("actionCif")->trigger(); })).isEmpty());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

// The two ways a write fails: the folder takes no new file, or the disk takes no more bytes (the
// second holds for every user, the first not for the superuser).
TEST_F(CifWindow, FailedExportReportsAndKeepsTheOldFile)
{
    typeRutile();
    const QByteArray old = "data_old\n_cell_length_a 1\n";
    for (const char* how : {"read-only folder", "file size limit"}) {
        SCOPED_TRACE(how);
        const QString sub = file(how);
        ASSERT_TRUE(QDir().mkpath(sub));
        const QString target = sub + QStringLiteral("/rutile.cif");
        ASSERT_TRUE(writeFile(target, old));
        QStringList shown;
        bool ok = true;
        if (std::string(how) == "read-only folder") {
            QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
            if (writeFile(sub + QStringLiteral("/probe"), "x")) { // the superuser writes anyway
                QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner);
                continue;
            }
            ok = exportTo(target, false, &shown);
            QFile::setPermissions(sub,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        } else {
            rlimit kept{};
            ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &kept), 0);
            rlimit small = kept;
            small.rlim_cur = 64;
            const auto keptHandler = std::signal(SIGXFSZ, SIG_IGN);
            ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
            ok = exportTo(target, false, &shown);
            setrlimit(RLIMIT_FSIZE, &kept);
            std::signal(SIGXFSZ, keptHandler);
        }
        EXPECT_FALSE(ok);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].contains(QLatin1String("rutile.cif"))) << shown[0].toStdString();
        EXPECT_EQ(contents(target), old);
        EXPECT_EQ(QDir(sub).entryList(QDir::Files), QStringList{QStringLiteral("rutile.cif")});
    }
}

// File > Export > cif and mcif of a large phase with every allocation at least as large as the file's
// text (as the program holds it) failed in turn: each says memory ran out and leaves the file there as it
// was; past the last such request the export writes the same structure as before.
TEST_F(CifWindow, AnExportThatRunsOutOfMemoryKeepsTheOldFile)
{
    const struct
    {
        const char* action;
        const char* name;
        QByteArray read; // the large file the phase is read from
    } roads[] = {{"actionCif", "spinel.cif", largefiles::spinelCif(100)},
                 {"actionMcif", "iron.mcif", largefiles::ironMcif(100)}};
    for (const auto& road : roads) {
        SCOPED_TRACE(road.action);
        const QString source = file("source") + QLatin1String(road.name);
        ASSERT_TRUE(writeFile(source, road.read));
        ASSERT_TRUE(load(source, false));
        const QString target = file(road.name);
        m().cifExportFileName = [&target](const QString&, const QString&) { return target; };
        const auto exportShown = [&] { return texts(boxesShownBy([&] { action(road.action)->trigger(); })); };
        ASSERT_TRUE(exportShown().isEmpty());
        const QByteArray text = contents(target);
        ASSERT_FALSE(text.isEmpty());
        const QByteArray old = "data_old\n_cell_length_a 1\n";
        ASSERT_TRUE(writeFile(target, old));
        const QStringList files = QDir(dir.path()).entryList(QDir::Files);
        int refused = 0;
        for (int served = 0;; ++served) {
            SCOPED_TRACE(served);
            ASSERT_LT(served, 200) << "the road makes no end of large requests";
            QStringList shown;
            bool failed = false;
            {
                FailingAllocation failing(sizeof(QChar) * std::size_t(text.size()),
                                          FailingAllocation::Match::AtLeast, served);
                shown = exportShown();
                failed = failing.failed();
            }
            if (!failed) {
                EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
                // The same text after the header, which holds the time of writing.
                const auto body = [](const QByteArray& t) { return t.mid(t.indexOf("data_")); };
                EXPECT_EQ(body(contents(target)), body(text));
                break;
            }
            ++refused;
            ASSERT_EQ(shown.size(), 1) << shown.join('|').toStdString();
            EXPECT_TRUE(shown[0].contains(QLatin1String("not enough memory"))) << shown[0].toStdString();
            EXPECT_EQ(contents(target), old);
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), files); // no temporary file left
        }
        EXPECT_GT(refused, 0);
    }
}

TEST_F(CifWindow, DamagedOrHostileFilesLeaveTheModel)
{
    typeRutile();
    const QByteArray good = fixture("spinel_origin2.cif");
    static const char junk[] = "\x00\x01\xff\xfe data_\x00 loop_ ;";
    const struct
    {
        const char* name;
        QByteArray text;
        const char* problem;
    } cases[] = {
        {"truncated.cif", good.left(good.indexOf("loop_")), "atom-site loop"},
        {"quote.cif", "data_x\n_cell_length_a '5.0\n", "line 2"},
        {"nocell.cif", "data_x\n_cell_length_b 5\n", "_cell_length_a"},
        {"unknown.cif",
         QByteArray(good).replace("_cell_angle_gamma                 90", "_cell_angle_gamma ?"),
         "_cell_angle_gamma"},
        {"binary.cif", QByteArray(junk, sizeof junk - 1), ""},
        {"empty.cif", QByteArray(), ""},
        // B = 8 pi^2 15.2 = 1200 A^2 and a = 1200 A: beyond what the panels hold, so not cut silently.
        {"hugeB.cif", QByteArray(good).replace(" 0.0052(3)", " 15.2(3)"), "Mg1"},
        {"longcell.cif",
         QByteArray(good).replace("_cell_length_a                    8.0806(2)", "_cell_length_a 1200"),
         "_cell_length_a = 1200"},
    };
    const ModelPrint before = ModelPrint::of(m());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(file(c.name), c.text));
        QStringList shown;
        EXPECT_FALSE(load(file(c.name), false, &shown));
        ASSERT_EQ(shown.size(), 1) << shown.join('\n').toStdString();
        EXPECT_TRUE(shown[0].contains(QLatin1String(c.name))) << shown[0].toStdString();
        EXPECT_TRUE(shown[0].contains(QLatin1String(c.problem))) << shown[0].toStdString();
        EXPECT_TRUE(ModelPrint::of(m()) == before);
        EXPECT_FALSE(load(file(c.name), true, &shown));
        EXPECT_TRUE(ModelPrint::of(m()) == before);
    }
    for (const QString& path : {file("missing.cif"), dir.path()}) {
        QStringList shown;
        EXPECT_FALSE(load(path, false, &shown));
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].contains(QDir::toNativeSeparators(path)));
        EXPECT_TRUE(ModelPrint::of(m()) == before);
    }
}

// A pipe, a device or a file over the CIF limit: one box with the reason, nothing read, the model kept.
TEST_F(CifWindow, OnlyRegularFilesUpToTheLimitAreRead)
{
    typeRutile();
    const ModelPrint before = ModelPrint::of(m());
    const std::vector<oddpaths::OddPath> odd = oddpaths::make(dir, regularfile::kCifLimit);
    ASSERT_EQ(odd.size(), 4u);
    for (const oddpaths::OddPath& p : odd) {
        SCOPED_TRACE(p.what);
        QStringList shown;
        EXPECT_FALSE(load(p.path, false, &shown));
        ASSERT_EQ(shown.size(), 1) << shown.join('\n').toStdString();
        EXPECT_TRUE(shown[0].contains(p.says)) << shown[0].toStdString();
        EXPECT_TRUE(shown[0].contains(p.path)) << shown[0].toStdString();
        EXPECT_TRUE(ModelPrint::of(m()) == before);
    }
}

// Disordered atoms of published files carry B of tens of Å²: File > Open takes them as the file gives them.
TEST_F(CifWindow, LargeDisplacementsOfPublishedFilesAreKept)
{
    const QByteArray text = "data_disordered\n_cell_length_a 5.7418\n_cell_length_b 7.6677\n"
                            "_cell_length_c 5.5339\n_cell_angle_alpha 90\n_cell_angle_beta 90\n"
                            "_cell_angle_gamma 90\n_space_group_name_H-M_alt 'P n m a'\n"
                            "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
                            "_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_B_iso_or_equiv\n"
                            "La1 La3+ 0.0491 0.25 0.9921 18.06\nMn1 Mn3+ 0 0 0.5 10.74\n"
                            "O1 O2- 0.4873 0.25 0.0746 -0.5\nO2 O2- 0.3066 0.0389 0.7257 85.5\n";
    ASSERT_TRUE(writeFile(file("disordered.cif"), text));
    QStringList shown;
    ASSERT_TRUE(load(file("disordered.cif"), false, &shown)) << shown.join('\n').toStdString();
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
    const double B[] = {18.06, 10.74, -0.5, 85.5};
    ASSERT_EQ(w.phase().sites.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(w.phase().sites[i]);
        EXPECT_EQ(w.phase().sites[i]->B, B[i]);
        EXPECT_EQ(m().siteRows.value(int(i), sitetable::B), B[i]);
    }
    // The value stays as read when the panels are applied again.
    ASSERT_TRUE(w.apply().isEmpty());
    EXPECT_EQ(w.phase().sites[0]->B, 18.06);
    EXPECT_EQ(w.phase().sites[3]->B, 85.5);
}

// A file of more sites than a person types into the site count shows every one of them; the count box
// goes back to the typed limit once a person sets a count below it.
TEST_F(CifWindow, AFileOfMoreSitesThanTheTypedLimitShowsThemAll)
{
    const int n = 10000, side = 22; // 22³ grid points, 10,000 of them taken
    QByteArray text = "data_many\n_cell_length_a 50.6\n_cell_length_b 50.6\n_cell_length_c 50.6\n"
                      "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                      "_space_group_name_H-M_alt 'P 1'\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
                      "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
    const auto coordinate = [](int k) { return (k + 0.25) / side; };
    for (int i = 0; i < n; ++i)
        text += "O" + QByteArray::number(i + 1) + " O2- " + QByteArray::number(coordinate(i % side), 'f', 5) + ' ' +
                QByteArray::number(coordinate((i / side) % side), 'f', 5) + ' ' +
                QByteArray::number(coordinate(i / (side * side)), 'f', 5) + '\n';
    ASSERT_TRUE(writeFile(file("many.cif"), text));
    QStringList shown;
    ASSERT_TRUE(load(file("many.cif"), false, &shown)) << shown.join('\n').toStdString();
    ASSERT_EQ(w.phase().sites.size(), std::size_t(n));
    ASSERT_EQ(m().siteRows.count(), n);
    auto* count = w.count("sitenum");
    EXPECT_EQ(count->value(), n);
    const int last = n - 1;
    ASSERT_TRUE(w.phase().sites[std::size_t(last)]);
    EXPECT_EQ(w.phase().sites[std::size_t(last)]->siteLabel, "O10000");
    EXPECT_NEAR(m().siteRows.value(last, sitetable::Z), coordinate(last / (side * side)), 1e-5);
    // Apply keeps them all.
    ASSERT_TRUE(w.apply().isEmpty());
    EXPECT_EQ(w.phase().sites.size(), std::size_t(n));
    // A count a person sets stays within what a person types.
    count->setValue(20);
    EXPECT_EQ(count->maximum(), sitetable::kTypedSites);
    count->setValue(n);
    EXPECT_EQ(count->value(), sitetable::kTypedSites);
}

// A phase of 10,000 sites from a CIF is saved as a sample file and opened again whole, every value in full.
TEST_F(CifWindow, TenThousandSitesGoThroughASampleFileWhole)
{
    const int n = 10000, side = 22;
    QByteArray text = "data_many\n_cell_length_a 50.6\n_cell_length_b 50.6\n_cell_length_c 50.6\n"
                      "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                      "_space_group_name_H-M_alt 'P 1'\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
                      "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_B_iso_or_equiv\n"
                      "_atom_site_occupancy\n";
    const auto coordinate = [](int k) { return QByteArray::number((k + 0.25) / side, 'g', 17); };
    for (int i = 0; i < n; ++i)
        text += "O" + QByteArray::number(i + 1) + " O2- " + coordinate(i % side) + ' ' +
                coordinate((i / side) % side) + ' ' + coordinate(i / (side * side)) + ' ' +
                QByteArray::number(0.1 + i * 1.23456789e-4, 'g', 17) + ' ' +
                QByteArray::number(1 - i * 7.654321e-6, 'g', 17) + '\n';
    ASSERT_TRUE(writeFile(file("many.cif"), text));
    QStringList shown;
    ASSERT_TRUE(load(file("many.cif"), false, &shown)) << shown.join('\n').toStdString();
    ASSERT_TRUE(w.apply().isEmpty());
    ASSERT_EQ(w.phase().sites.size(), std::size_t(n));
    struct Site
    {
        std::string label, siteLabel;
        Eigen::Vector3d position;
        double B, occupancy;
    };
    std::vector<Site> before;
    for (const AtomInfo* s : w.phase().sites) {
        ASSERT_TRUE(s);
        before.push_back({s->label, s->siteLabel, s->position, s->B, s->occupancy});
    }
    EXPECT_NE(before.back().B, std::round(before.back().B * 1000) / 1000); // more digits than the cells show

    ASSERT_TRUE(m().saveSampleFile(file("many.xml")));
    ASSERT_TRUE(texts(boxesShownBy([&] { m().on_actionReset_triggered(); })).isEmpty());
    ASSERT_EQ(w.phase().sites.size(), 1u);
    ASSERT_TRUE(texts(boxesShownBy([&] { EXPECT_TRUE(m().loadSampleFile(file("many.xml"), false)); })).isEmpty());
    ASSERT_EQ(w.phase().sites.size(), std::size_t(n));
    EXPECT_EQ(m().siteRows.count(), n);
    EXPECT_EQ(w.count("sitenum")->value(), n);
    for (int i = 0; i < n; ++i) {
        const AtomInfo* s = w.phase().sites[std::size_t(i)];
        ASSERT_TRUE(s) << i;
        const Site& b = before[std::size_t(i)];
        if (s->label == b.label && s->siteLabel == b.siteLabel && s->position == b.position && s->B == b.B &&
            s->occupancy == b.occupancy && m().siteRows.value(i, sitetable::B) == b.B)
            continue;
        ADD_FAILURE() << "site " << i + 1 << " " << s->siteLabel << " " << s->position.transpose() << " B " << s->B
                      << " occupancy " << s->occupancy;
        break;
    }
}

// The file's site labels stay the sites' names beside their element keys: in the table, through Apply,
// a sample file and a CIF export, and in the 3-D view.
TEST_F(CifWindow, SiteLabelsOfTheFileBesideTheElementKeys)
{
    const QByteArray text = "data_LaMnO3\n_cell_length_a 5.7418\n_cell_length_b 7.6677\n"
                            "_cell_length_c 5.5339\n_cell_angle_alpha 90\n_cell_angle_beta 90\n"
                            "_cell_angle_gamma 90\n_space_group_name_H-M_alt 'P n m a'\n"
                            "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
                            "_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_B_iso_or_equiv\n"
                            "La1 La3+ 0.0491 0.25 0.9921 0.38\nMn1 Mn3+ 0 0 0.5 0.26\n"
                            "O1 O2- 0.4873 0.25 0.0746 0.52\nO2 O2- 0.3066 0.0389 0.7257 0.55\n";
    ASSERT_TRUE(writeFile(file("lamno3.cif"), text));
    QStringList shown;
    ASSERT_TRUE(load(file("lamno3.cif"), false, &shown)) << shown.join('\n').toStdString();
    const std::vector<std::string> labels{"La1", "Mn1", "O1", "O2"}, keys{"LA3", "MN3", "O2", "O2"};
    const auto expectLabels = [&](const char* when) {
        SCOPED_TRACE(when);
        const MagMode& p = w.phase();
        ASSERT_EQ(p.sites.size(), 4u);
        auto* table = m().findChild<QTableWidget*>(QStringLiteral("atomTable"));
        ASSERT_EQ(table->columnCount(), 11);
        for (std::size_t i = 0; i < 4; ++i) {
            ASSERT_TRUE(p.sites[i]);
            EXPECT_EQ(p.sites[i]->siteLabel, labels[i]);
            EXPECT_EQ(p.sites[i]->label, keys[i]);
            EXPECT_EQ(m().siteRows.label(int(i)).toStdString(), keys[i]);
            const QTableWidgetItem* name = table->item(int(i), sitetable::SiteLabel);
            ASSERT_TRUE(name);
            EXPECT_EQ(name->text().toStdString(), labels[i]);
            EXPECT_FALSE(name->flags() & Qt::ItemIsEditable);
        }
        const QMap<int, QString> names = scenebuild::siteNames(p);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(names.value(i).toStdString(), labels[std::size_t(i)]);
    };
    expectLabels("after the import");
    ASSERT_TRUE(w.apply().isEmpty());
    expectLabels("after Apply");

    ASSERT_TRUE(m().saveSampleFile(file("lamno3.xml")));
    const QByteArray xml = contents(file("lamno3.xml"));
    EXPECT_TRUE(xml.contains("siteLabel=\"O1\"") && xml.contains("siteLabel=\"O2\"")) << xml.toStdString();
    ASSERT_TRUE(texts(boxesShownBy([&] { m().on_actionReset_triggered(); })).isEmpty());
    {
        // The reset's one empty row names no site of the model it replaced.
        auto* table = m().findChild<QTableWidget*>(QStringLiteral("atomTable"));
        const QTableWidgetItem* name = table->item(0, sitetable::SiteLabel);
        EXPECT_TRUE(!name || name->text().isEmpty()) << name->text().toStdString();
    }
    ASSERT_TRUE(texts(boxesShownBy([&] { EXPECT_TRUE(m().loadSampleFile(file("lamno3.xml"), false)); }))
                    .isEmpty());
    expectLabels("after saving and opening");

    ASSERT_TRUE(exportTo(file("lamno3_export.cif"), false));
    cif::Structure back;
    QString why;
    ASSERT_TRUE(cif::readCif(contents(file("lamno3_export.cif")), back, &why)) << why.toStdString();
    ASSERT_EQ(back.sites.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(back.sites[i].label().toStdString(), labels[i]);
}

// A magnetic site at x, 2x, 1/4 given one cell over (0.849, 0.698 = 2 * 0.849 - 1) and a site at
// 1/3, 2/3, 1/4 written with four decimals find their positions 6h and 2c of P6_3/mmc on import.
TEST_F(CifWindow, WyckoffPositionsOfSitesGivenOneCellOverOrWithFewDigits)
{
    QByteArray text = "data_hexagonal\n_space_group_magn.number_BNS 194.263\n_cell_length_a 5.665\n"
                      "_cell_length_b 5.665\n_cell_length_c 4.531\n_cell_angle_alpha 90\n"
                      "_cell_angle_beta 90\n_cell_angle_gamma 120\nloop_\n"
                      "_space_group_symop_magn_operation.id\n_space_group_symop_magn_operation.xyz\n";
    const char* ops[] = {"x,y,z",         "-y,x-y,z",       "-x+y,-x,z",       "-x,-y,z+1/2",  "y,-x+y,z+1/2",
                         "x-y,x,z+1/2",   "y,x,-z",         "x-y,-y,-z",       "-x,-x+y,-z",   "-y,-x,-z+1/2",
                         "-x+y,y,-z+1/2", "x,x-y,-z+1/2",   "-x,-y,-z",        "y,-x+y,-z",    "x-y,x,-z",
                         "x,y,-z+1/2",    "-y,x-y,-z+1/2",  "-x+y,-x,-z+1/2",  "-y,-x,z",      "-x+y,y,z",
                         "x,x-y,z",       "y,x,z+1/2",      "x-y,-y,z+1/2",    "-x,-x+y,z+1/2"};
    int id = 0;
    for (const char* op : ops)
        text += QByteArray::number(++id) + ' ' + op + ",+1\n";
    text += "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
            "_atom_site_fract_z\nMn1 Mn 0.849 0.698 0.25\nSn1 Sn 0.3333 0.6667 0.25\n"
            "loop_\n_atom_site_moment.label\n_atom_site_moment.crystalaxis_x\n"
            "_atom_site_moment.crystalaxis_y\n_atom_site_moment.crystalaxis_z\nMn1 0 0 0\n";
    ASSERT_TRUE(writeFile(file("hexagonal.mcif"), text));
    QStringList shown;
    ASSERT_TRUE(load(file("hexagonal.mcif"), false, &shown)) << shown.join('\n').toStdString();
    EXPECT_FALSE(shown.join('\n').contains(QLatin1String("could not be identified")))
        << shown.join('\n').toStdString();
    const MagMode& p = w.phase();
    ASSERT_EQ(p.sites.size(), 2u);
    ASSERT_TRUE(p.sites[0] && p.sites[1]);
    EXPECT_EQ(p.sites[0]->wyckoffSymbol, QStringLiteral("6h"));
    EXPECT_EQ(p.sites[1]->wyckoffSymbol, QStringLiteral("2c"));
}

TEST_F(CifWindow, AsNewPhaseAddsExactlyOnePhase)
{
    typeRutile();
    const double a = w.phase().a;
    ASSERT_TRUE(writeFile(file("spinel.cif"), fixture("spinel_origin2.cif")));
    m().settings.cstype = QStringLiteral("xray"); // the file names its probe: neutron
    QStringList shown;
    ASSERT_TRUE(load(file("spinel.cif"), true, &shown)) << shown.join('\n').toStdString();
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
    ASSERT_EQ(m().phases.size(), 2u);
    EXPECT_EQ(m().fitConstraints.size(), 2u);
    EXPECT_EQ(m().getCurrentPhase(), 1);
    EXPECT_EQ(w.count("modnum")->maximum(), 2);
    EXPECT_EQ(m().phases[0]->a, a);
    EXPECT_EQ(m().phases[0]->spaceGroup, QStringLiteral("P42/mnm"));
    EXPECT_EQ(m().phases[1]->spaceGroup, QStringLiteral("Fd-3m_OC2"));
    EXPECT_NEAR(w.number("cell_a")->value(), m().phases[1]->a, 1e-9);
    EXPECT_EQ(m().siteRows.count(), int(m().phases[1]->sites.size()));
    EXPECT_TRUE(m().settings.checkspecial); // off only while the phase was applied
    EXPECT_EQ(m().settings.cstype, QStringLiteral("neutron"));
    EXPECT_NEAR(w.number("lambda")->value(), 1.594, 1e-9);
    // Without asNewPhase the model is replaced: one phase again.
    ASSERT_TRUE(load(file("spinel.cif"), false, &shown));
    EXPECT_EQ(m().phases.size(), 1u);
    EXPECT_EQ(m().phases[0]->spaceGroup, QStringLiteral("Fd-3m_OC2"));
}

// A file's message reads whole in a window up to 1600 px wide at fonts 13, 18 and 40: in the few lines of the bar's
// message label, left of the bar's permanent widgets, or past those cut at a word with the whole text in
// the label's tooltip. The bar paints a message itself in one line from 6 px to 2 px before its first
// visible permanent widget; that room is none, so nothing of it is painted under the renderer's note (it
// was cut there from font 13 and past the bar's end from 18).
TEST_F(CifWindow, AFilesMessageReadsWholeAtEveryFont)
{
    ASSERT_TRUE(writeFile(file("lamno3.mcif"), fixture("lamno3_pnma.mcif")));
    QStatusBar& bar = *m().statusBar();
    m().resize(1600, 900);
    m().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m()));
    auto* label = bar.findChild<QLabel*>(QStringLiteral("statusMessage"));
    ASSERT_NE(label, nullptr) << "the bar paints the message in one line";
    const int start = int(m().settings.fontsize);
    m().setStylesheet(m().settings.themeColor, m().settings.darkMode);
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
    const int startHeight = bar.height();
    int wrapped = 0;
    for (int size : {13, 18, 40}) {
        SCOPED_TRACE("font " + std::to_string(size));
        m().settings.fontsize = size;
        m().setStylesheet(m().settings.themeColor, m().settings.darkMode);
        m().resize(1600, 900); // or as wide as the screen lets it
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
        const int width = m().width();
        QStringList said;
        ASSERT_TRUE(load(file("lamno3.mcif"), false, &said)) << said.join('\n').toStdString();
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(m().width(), width) << "widened by its message";
        const QString message = bar.currentMessage();
        ASSERT_TRUE(message.startsWith(QLatin1String("lamno3.mcif: "))) << message.toStdString();
        ASSERT_TRUE(label->isVisible());
        const QFontMetrics fm(label->font());
        const QStringList lines = label->text().split(QLatin1Char('\n'));
        EXPECT_LE(lines.size(), statusmessage::kMaxLines);
        for (const QString& line : lines)
            EXPECT_LE(fm.horizontalAdvance(line), label->contentsRect().width()) << line.toStdString();
        EXPECT_GE(label->height(), fm.lineSpacing() * (lines.size() - 1) + fm.height()) << "every line in the bar";
        if (lines.join(QLatin1Char(' ')) == message.simplified()) {
            EXPECT_TRUE(label->toolTip().isEmpty());
        } else {
            EXPECT_EQ(label->toolTip(), message) << "neither shown whole nor in the tooltip";
            EXPECT_EQ(lines.size(), statusmessage::kMaxLines);
            EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << lines.last().toStdString();
        }
        if (lines.size() > 1) ++wrapped;
        EXPECT_TRUE(bar.rect().contains(label->geometry()));
        EXPECT_LE(label->x() - 2 - 6, 0) << "room left for the bar's own one-line message";
        for (QWidget* w : bar.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (w != label && w->isVisible()) {
                EXPECT_FALSE(label->geometry().intersects(w->geometry())) << w->objectName().toStdString();
            }
        }
        bar.clearMessage();
        QCoreApplication::processEvents();
        EXPECT_FALSE(label->isVisible()) << "left after the message is gone";
    }
    EXPECT_GE(wrapped, 1) << "the message never needed a second line: the test proves nothing";
    m().settings.fontsize = start;
    m().setStylesheet(m().settings.themeColor, m().settings.darkMode);
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(bar.height(), startHeight) << "the bar keeps its height once the message is gone";
}

// A magnetic cell in a non-standard setting with anti-translations among its centrings, opened through
// the main window: the shown phase holds the file's whole magnetic cell (16 atoms of Fe1 and 4 of Fe2,
// each with the moment its operation gives), and the status bar says how the cell was built.
TEST_F(CifWindow, NonStandardMagneticCellKeepsItsCentrings)
{
    ASSERT_TRUE(writeFile(file("cc2c.mcif"), fixture("monoclinic_anticentred_setting.mcif")));
    QStringList shown;
    ASSERT_TRUE(load(file("cc2c.mcif"), false, &shown)) << shown.join('\n').toStdString();
    const MagMode& p = *m().phases.front();
    ASSERT_FALSE(p.magneticCellAtoms.empty());
    ASSERT_EQ(p.magneticCellAtoms[0].size(), 20u);
    // Fe2 at (0, 0, 1/4) carries (0.5, 0, -1.5); its image by the anti-translation (1/2, 0, 0)' the
    // opposite, by the A centring (0, 1/2, 1/2) the same.
    const struct
    {
        Eigen::Vector3d position;
        double sign;
    } images[] = {{{0, 0, 0.25}, 1}, {{0.5, 0, 0.25}, -1}, {{0, 0.5, 0.75}, 1}, {{0.5, 0.5, 0.75}, -1}};
    for (const auto& x : images) {
        int found = 0;
        for (const AtomInfo* a : p.magneticCellAtoms[0])
            if ((a->position - x.position).norm() < 1e-6) {
                ++found;
                EXPECT_LT((a->moment.real() - x.sign * Eigen::Vector3d(0.5, 0, -1.5)).norm(), 1e-6)
                    << x.position.transpose();
            }
        EXPECT_EQ(found, 1) << x.position.transpose();
    }
    EXPECT_TRUE(m().statusBar()->currentMessage().contains(QLatin1String("magnetic cell is built from")))
        << m().statusBar()->currentMessage().toStdString();
}

TEST_F(CifWindow, ImportedSitesCarryTheRestrictionCodesOfTheirSiteSymmetry)
{
    // Fd-3m origin 2: Mg on 8a (-43m, cubic: B11 = B22 = B33, no off-diagonal terms), Al on 16d and O on 32e
    // (a 3-fold axis along [111]: equal diagonal and equal off-diagonal terms).
    const int cubic = 17, threefoldAlong111 = 18;
    ASSERT_TRUE(writeFile(file("spinel.cif"), fixture("spinel_origin2.cif")));
    const struct
    {
        const char* how;
        bool asNewPhase;
    } cases[] = {{"into a reset model", false}, {"as a new phase", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        QStringList shown;
        ASSERT_TRUE(load(file("spinel.cif"), c.asNewPhase, &shown)) << shown.join('\n').toStdString();
        const MagMode& p = w.phase();
        ASSERT_EQ(p.sites.size(), 3u);
        EXPECT_EQ(p.sites[0]->betaConstraint, cubic);
        EXPECT_EQ(p.sites[1]->betaConstraint, threefoldAlong111);
        EXPECT_EQ(p.sites[2]->betaConstraint, threefoldAlong111);
    }
}

TEST_F(CifWindow, SaveAsAfterAnImportProposesTheSampleFileName)
{
    ASSERT_TRUE(writeFile(file("spinel.cif"), fixture("spinel_origin2.cif")));
    bool opened = false;
    ASSERT_TRUE(texts(boxesShownBy([&] { opened = m().loadSampleFile(file("spinel.cif"), false); })).isEmpty());
    ASSERT_TRUE(opened);
    QStringList proposed;
    m().askFileName = [&](const QString&, const QString& start, const QString&, bool) {
        proposed << start;
        return start; // the person takes the proposal
    };
    const QStringList shown = texts(boxesShownBy([&] { action("actionSave_as")->trigger(); }));
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
    EXPECT_EQ(proposed, QStringList{file("spinel.xml")});
    EXPECT_TRUE(QFile::exists(file("spinel.xml")));
    EXPECT_FALSE(QFile::exists(file("spinel.cif.xml")));
    EXPECT_EQ(m().sampleFileName, file("spinel.xml"));
    QFile cif(file("spinel.cif"));
    ASSERT_TRUE(cif.open(QIODevice::ReadOnly));
    EXPECT_EQ(cif.readAll(), fixture("spinel_origin2.cif"));
}

TEST_F(CifWindow, CancelledSuperspaceQuestionLeavesTheModel)
{
    typeRutile();
    QByteArray text = fixture("iron_bcc_ferro.mcif");
    const int from = text.indexOf("_space_group_magn.transform_BNS_Pp_abc");
    const int to = text.indexOf("_cell_length_a");
    text.replace(
        from, to - from,
        "_space_group_magn.ssg_number \"139.1.1.1.m537.1\"\n"
        "loop_\n_space_group_magn_ssg_transforms.id\n_space_group_magn_ssg_transforms.Pp_superspace\n"
        "_space_group_magn_ssg_transforms.source\n1 a1,a2,a3,a4;0,0,0,0 ISOMAG-ISO(3+d)D\n\n");
    const int ops = text.indexOf("loop_\n_space_group_symop_magn_operation.id");
    const int types = text.indexOf("loop_\n_atom_type_symbol");
    text.remove(ops, types - ops);
    ASSERT_TRUE(writeFile(file("modulated.mcif"), text));

    QStringList offered;
    m().cifSettingChoice = [&](const QStringList& items, QString*) {
        offered = items;
        return false;
    };
    const ModelPrint before = ModelPrint::of(m());
    QStringList shown;
    EXPECT_FALSE(load(file("modulated.mcif"), false, &shown));
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
    EXPECT_EQ(offered, (QStringList{QStringLiteral("ISO(3+d)D"), QStringLiteral("ISOMAG-ISO(3+d)D")}));
    EXPECT_TRUE(ModelPrint::of(m()) == before);

    // Answered: the group of the built-in superspace table, or one message when the table lacks it
    // (the table is an optional part of the build).
    m().cifSettingChoice = [](const QStringList& items, QString* chosen) {
        *chosen = items.front();
        return true;
    };
    if (load(file("modulated.mcif"), false, &shown)) {
        EXPECT_TRUE(w.phase().useMSSG);
    } else {
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].contains(QLatin1String("modulated.mcif"))) << shown[0].toStdString();
        if (m().magneticSuperSpaceGroups().groupsByIndex.isEmpty()) {
            EXPECT_TRUE(shown[0].contains(QLatin1String("no superspace-group table")))
                << shown[0].toStdString();
        }
        EXPECT_TRUE(ModelPrint::of(m()) == before);
    }
}

// A superspace file read with the ISOMAG convention although its first row is not an ISOMAG row: the
// phase shown is the one re-expressed in the row's setting (here an origin shift by a/4).
TEST_F(CifWindow, SuperspaceFileInTheChosenSetting)
{
    typeRutile();
    m().magneticSuperSpaceGroups() =
        MagneticSuperSpaceGroups(fixturePath(QStringLiteral("core/tables/data/ssg_small.txt")));
    m().magneticSuperSpaceGroups().magneticSpaceGroups = &m().magneticSpaceGroups;
    const QByteArray text = "data_modulated\n"
                            "_cell_length_a 5.0\n_cell_length_b 6.0\n_cell_length_c 7.0\n"
                            "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                            "_parent_space_group.name_H-M_alt 'P 1'\n_parent_space_group.IT_number 1\n"
                            "_space_group_magn.ssg_number \"1.1.1.1.m1.1\"\n"
                            "loop_\n_space_group_magn_ssg_transforms.id\n"
                            "_space_group_magn_ssg_transforms.Pp_superspace\n"
                            "_space_group_magn_ssg_transforms.source\n"
                            "1 a1,a2,a3,a4;0,0,0,0 ISO(3+d)D\n2 a1,a2,a3,a4;1/4,0,0,0 ISO(3+d)D\n\n"
                            "loop_\n_parent_propagation_vector.id\n_parent_propagation_vector.kxkykz\n"
                            "k1 [0 0 0.3]\n\n"
                            "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
                            "_atom_site_fract_y\n_atom_site_fract_z\nFe1 Fe3+ 0.1 0.2 0.3\n\n"
                            "loop_\n_atom_site_moment.label\n_atom_site_moment.crystalaxis_x\n"
                            "_atom_site_moment.crystalaxis_y\n_atom_site_moment.crystalaxis_z\n"
                            "Fe1 0 0 2.5\n";
    ASSERT_TRUE(writeFile(file("setting.mcif"), text));
    m().cifSettingChoice = [](const QStringList& items, QString* chosen) {
        *chosen = items.back();
        return true;
    };
    QStringList shown;
    ASSERT_TRUE(load(file("setting.mcif"), false, &shown)) << shown.join('\n').toStdString();
    const MagMode& p = w.phase();
    EXPECT_TRUE(p.useMSSG);
    EXPECT_LT((p.sgTransformation.translation - Eigen::Vector3d(0.25, 0, 0)).norm(), 1e-12);
    ASSERT_EQ(p.sites.size(), 1u);
    EXPECT_LT((p.sites[0]->position - Eigen::Vector3d(0.85, 0.2, 0.3)).norm(), 1e-9);
    EXPECT_NEAR(p.a, 5.0, 1e-9);
    EXPECT_LT((p.propagationVector - Eigen::Vector3d(0, 0, 0.3)).norm(), 1e-12);

    // A setting whose cell the panels cannot hold (a = 201 x 5 A) is refused before the model changes.
    QByteArray wide = text;
    wide.replace("2 a1,a2,a3,a4;1/4,0,0,0", "2 201a1,a2,a3,a4;0,0,0,0");
    ASSERT_TRUE(writeFile(file("wide.mcif"), wide));
    const ModelPrint before = ModelPrint::of(m());
    EXPECT_FALSE(load(file("wide.mcif"), false, &shown));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QLatin1String("setting"))) << shown[0].toStdString();
    EXPECT_TRUE(ModelPrint::of(m()) == before);
}

} // namespace

// File > Open of a published structure with upper-case labels, no type column and a water site: the labels
// give iron and chlorine, the water site opens without an element (named in the load's box and message,
// marked in the site table, scattering nothing), Apply refuses until an element is chosen for it, and the sample file
// keeps it as it is: opened again, it says so once and builds the cells as the CIF file did.
TEST_F(CifWindow, ASiteOfNoElementOpensAndWaitsForItsElement)
{
    const QByteArray text =
        "data_x\n_cell_length_a 5.64\n_cell_length_b 5.64\n_cell_length_c 5.64\n"
        "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
        "_symmetry_space_group_name_H-M 'P 1'\nloop_\n_atom_site_label\n_atom_site_fract_x\n"
        "_atom_site_fract_y\n_atom_site_fract_z\nFE1 0 0 0\nCL1 0.5 0.5 0.5\n"
        "Wat 0.25 0.25 0.25\n";
    ASSERT_TRUE(writeFile(file("water.cif"), text));
    m().askFileName = [&](const QString&, const QString&, const QString&, bool) { return file("water.cif"); };
    QStringList shown = texts(boxesShownBy([&] { action("actionLoad")->trigger(); }));
    // Said on this first open as on every later one.
    EXPECT_EQ(shown, QStringList{"Site 3 (Wat) has no element: choose one in the site table."});
    EXPECT_TRUE(m().statusBar()->currentMessage().contains(QLatin1String("site Wat names no known element")))
        << m().statusBar()->currentMessage().toStdString();
    ASSERT_EQ(w.phase().sites.size(), 3u);
    EXPECT_EQ(w.phase().sites[0]->label, "FE");
    EXPECT_EQ(w.phase().sites[1]->label, "CL");
    const AtomInfo* water = w.phase().sites[2];
    ASSERT_TRUE(water);
    EXPECT_EQ(water->label, "");
    EXPECT_EQ(water->siteLabel, "Wat");
    EXPECT_EQ(water->scatteringLengthRe, 0.0);
    EXPECT_EQ(w.phase().cellAtoms.size(), 3u);
    const auto cellOf = [](const MagMode& p) {
        std::vector<std::pair<std::string, Eigen::Vector3d>> atoms;
        for (const AtomInfo* a : p.cellAtoms)
            atoms.emplace_back(a->label, a->position);
        return atoms;
    };
    const auto cifCell = cellOf(w.phase());
    auto* table = m().findChild<QTableWidget*>(QStringLiteral("atomTable"));
    EXPECT_TRUE(m().siteRows.label(2).isEmpty());
    EXPECT_TRUE(m().siteRows.marked(2, false, false));
    QStyleOptionViewItem option;
    auto* delegate = qobject_cast<sitetable::Delegate*>(table->itemDelegate());
    ASSERT_TRUE(delegate);
    delegate->initStyleOption(&option, table->model()->index(2, sitetable::Label));
    EXPECT_EQ(option.text, QStringLiteral("?"));

    const std::vector<Eigen::Vector3d> before{w.phase().sites[0]->position, w.phase().sites[1]->position};
    EXPECT_EQ(w.apply(), QStringList{"Site 3 (Wat) has no element: choose one in the site table."});
    ASSERT_EQ(w.phase().sites.size(), 3u);
    ASSERT_TRUE(w.phase().sites[2]);
    EXPECT_EQ(w.phase().sites[2]->label, "");

    // Saved and opened again, the site still waits for its element.
    ASSERT_TRUE(m().saveSampleFile(file("water.xml")));
    shown = texts(boxesShownBy([&] { EXPECT_TRUE(m().loadSampleFile(file("water.xml"), false)); }));
    // Said once, and the cells built as the CIF file's were.
    EXPECT_EQ(shown, QStringList{"Site 3 (Wat) has no element: choose one in the site table."});
    EXPECT_EQ(cellOf(w.phase()), cifCell);
    ASSERT_EQ(w.phase().sites.size(), 3u);
    ASSERT_TRUE(w.phase().sites[2]);
    EXPECT_EQ(w.phase().sites[2]->label, "");
    EXPECT_EQ(w.phase().sites[2]->siteLabel, "Wat");
    EXPECT_EQ(w.phase().sites[2]->position, Eigen::Vector3d(0.25, 0.25, 0.25));

    // Oxygen chosen in the site table: Apply takes it, and the site keeps its own name.
    ASSERT_TRUE(typeIntoCell(table, 2, sitetable::Label, QStringLiteral("O")));
    shown = w.apply();
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
    ASSERT_TRUE(w.phase().sites[2]);
    EXPECT_EQ(w.phase().sites[2]->label, "O");
    EXPECT_EQ(w.phase().sites[2]->siteLabel, "Wat");
    EXPECT_NEAR(w.phase().sites[2]->scatteringLengthRe, 0.5803, 1e-12);
    EXPECT_EQ(w.phase().sites[0]->position, before[0]);
}

// A published structure in P 21 n b (Pna2_1 with its axes turned, a setting the table does not hold): four
// operations and no type column. Every site has four atoms in the cell and is 4a, on every road: the file
// opened, with a water site named "Wat" that waits for its element, a sample file saved and opened again,
// the element chosen and applied; the label's menu offers no positions of P1, which the phase is not.
TEST_F(CifWindow, AGroupOfItsOwnOperationsNamesEveryOrbitOnEveryRoad)
{
    const auto text = [](const char* water) {
        QByteArray t = "data_mineral\n_cell_length_a 7.1\n_cell_length_b 9.2\n_cell_length_c 8.6\n"
                       "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                       "_symmetry_space_group_name_H-M 'P 21 n b'\nloop_\n_symmetry_equiv_pos_as_xyz\n"
                       "x,y,z\nx,y+1/2,-z+1/2\nx+1/2,-y,-z\nx+1/2,-y+1/2,z+1/2\n"
                       "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                       "Si1 0.1 0.2 0.3\nO1 0.35 0.05 0.12\n";
        return t + water + " 0.61 0.27 0.44\n";
    };
    const auto expectOrbits = [&](const char* when, std::size_t atoms) {
        SCOPED_TRACE(when);
        const MagMode& p = w.phase();
        ASSERT_EQ(p.sites.size(), 3u);
        for (const AtomInfo* s : p.sites) {
            ASSERT_TRUE(s);
            EXPECT_EQ(s->wyckoffSymbol, QStringLiteral("4a")) << s->siteLabel;
        }
        EXPECT_EQ(p.cellAtoms.size(), atoms);
        for (const AtomInfo* a : p.cellAtoms)
            EXPECT_EQ(a->wyckoffSymbol, QStringLiteral("4a")) << a->siteLabel;
        EXPECT_TRUE(m().wyckoffGroupOf(p).bnsWyckoffPositions.isEmpty());
        EXPECT_EQ(siteCellMenu(m(), 0, sitetable::Label), nullptr);
    };

    ASSERT_TRUE(writeFile(file("mineral.cif"), text("O2")));
    QStringList shown;
    ASSERT_TRUE(load(file("mineral.cif"), false, &shown)) << shown.join('\n').toStdString();
    expectOrbits("opened with its elements", 12);

    ASSERT_TRUE(writeFile(file("water.cif"), text("Wat")));
    ASSERT_TRUE(load(file("water.cif"), false, &shown)) << shown.join('\n').toStdString();
    expectOrbits("opened with a site of no element", 12);

    ASSERT_TRUE(m().saveSampleFile(file("water.xml")));
    shown = texts(boxesShownBy([&] { EXPECT_TRUE(m().loadSampleFile(file("water.xml"), false)); }));
    EXPECT_EQ(shown, QStringList{"Site 3 (Wat) has no element: choose one in the site table."});
    expectOrbits("saved and opened again", 12);

    auto* table = m().findChild<QTableWidget*>(QStringLiteral("atomTable"));
    ASSERT_TRUE(typeIntoCell(table, 2, sitetable::Label, QStringLiteral("O")));
    shown = w.apply();
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
    expectOrbits("with its element chosen", 12);
}

// A group of its own operations shows the name the file gives it, or the count of its operations where
// it gives none, never P1's; its sites' free coordinates are those its operations leave free (La on the
// mirror of P m c n at x = 1/4). The same on every road: opened, applied as shown, its name typed again and
// applied, saved and opened again, and opened from a file that still calls it P1 (as older files do).
TEST_F(CifWindow, AGroupOfItsOwnOperationsShowsItsNameAndFreeCoordinatesOnEveryRoad)
{
    const struct
    {
        const char* symmetry;
        std::vector<const char*> ops;
        const char* name;
        const char* freeLa;
        std::size_t cellAtoms;
    } cases[] = {
        {"_symmetry_space_group_name_H-M 'P 21 n b'\n",
         {"x,y,z", "x,y+1/2,-z+1/2", "x+1/2,-y,-z", "x+1/2,-y+1/2,z+1/2"}, "P 21 n b", "x, y, z", 8},
        {"", {"x,y,z", "-x+1/2,-y+1/2,z+1/2", "x+1/2,-y,-z", "-x,y+1/2,-z+1/2", "-x,-y,-z", "x+1/2,y+1/2,-z+1/2",
              "-x+1/2,y,z", "x,-y+1/2,z+1/2"},
         "8 listed operations", "1/4, y, z", 12},
    };
    auto* entry = m().findChild<QLineEdit*>(QStringLiteral("space_group"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray text = QByteArray("data_x\n_cell_length_a 5.5\n_cell_length_b 7.7\n_cell_length_c 5.7\n"
                                     "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n") +
                          c.symmetry + "loop_\n_symmetry_equiv_pos_as_xyz\n";
        for (const char* o : c.ops)
            text += QByteArray(o) + "\n";
        text += "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                "La1 0.25 0.12 0.31\nO2 0.13 0.21 0.37\n";
        const auto expectShown = [&](const char* when) {
            SCOPED_TRACE(when);
            const MagMode& p = w.phase();
            EXPECT_EQ(entry->text(), QLatin1String(c.name));
            EXPECT_EQ(p.spaceGroup, QLatin1String(c.name));
            EXPECT_EQ(p.operators.size(), c.ops.size());
            ASSERT_EQ(p.sites.size(), 2u);
            ASSERT_TRUE(p.sites[0] && p.sites[1]);
            EXPECT_EQ(p.sites[0]->wyckoffCoordinates, QLatin1String(c.freeLa));
            EXPECT_EQ(p.sites[1]->wyckoffCoordinates, QLatin1String("x, y, z"));
            EXPECT_EQ(p.cellAtoms.size(), c.cellAtoms);
        };
        const QString cif = file("listed.cif"), xml = file("listed.xml");
        ASSERT_TRUE(writeFile(cif, text));
        QStringList shown;
        ASSERT_TRUE(load(cif, false, &shown)) << shown.join('\n').toStdString();
        expectShown("opened");
        shown = w.apply();
        EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
        expectShown("applied with the entry untouched");
        entry->selectAll();
        QTest::keyClick(entry, Qt::Key_Delete);
        QTest::keyClicks(entry, QLatin1String(c.name));
        shown = w.apply();
        EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
        expectShown("its name typed again and applied");
        ASSERT_TRUE(m().saveSampleFile(xml));
        EXPECT_TRUE(texts(boxesShownBy([&] { EXPECT_TRUE(m().loadSampleFile(xml, false)); })).isEmpty());
        expectShown("saved and opened again");
        QByteArray older = contents(xml);
        const QByteArray named = "spaceGroup=\"" + QByteArray(c.name) + '"';
        ASSERT_TRUE(older.contains(named));
        older.replace(named, "spaceGroup=\"P1\"");
        ASSERT_TRUE(writeFile(xml, older));
        EXPECT_TRUE(texts(boxesShownBy([&] { EXPECT_TRUE(m().loadSampleFile(xml, false)); })).isEmpty());
        EXPECT_EQ(entry->text(), QStringLiteral("%1 listed operations").arg(c.ops.size()));
        EXPECT_EQ(w.phase().operators.size(), c.ops.size());
        EXPECT_EQ(w.phase().sites[0]->wyckoffCoordinates, QLatin1String(c.freeLa));
    }
}

// I 1 c 1 by four listed operations, two of them the other two with the body centring, in the order of the
// published file and in one with the centring second. The lattice is body-centred on every road: the file
// opened, Apply, the sample file saved and opened again, the CIF export opened again; the operator table
// keeps its t(1/2,1/2,1/2) row, and the analysis for k = 0 (iron made magnetic in the site table) has the
// point group m of order 2: the identity and the glide, two irreps, 3 G1 + 3 G2 on the general site, whose
// two atoms modulo the centring carry the regular representation once per moment component.
TEST_F(CifWindow, AGroupOfListedOperationsIsBodyCentredOnEveryRoad)
{
    const QByteArray published = fixture("listed_body_centred.cif");
    QByteArray reordered = published;
    reordered.replace("x,-y,z+1/2\nx+1/2,y+1/2,z+1/2\n", "x+1/2,y+1/2,z+1/2\nx,-y,z+1/2\n");
    ASSERT_NE(reordered, published);
    auto* table = m().findChild<QTableWidget*>(QStringLiteral("atomTable"));
    const auto expectBodyCentred = [&](const char* when) {
        SCOPED_TRACE(when);
        const MagMode& p = w.phase();
        EXPECT_EQ(p.spaceGroup, QStringLiteral("I 1 c 1"));
        EXPECT_EQ(p.centringLetter, QStringLiteral("I"));
        EXPECT_EQ(p.operators.size(), 4u);
        ASSERT_EQ(p.operatorTranslations.size(), 2u);
        EXPECT_TRUE(p.operatorRotations[0].isIdentity() && p.operatorTranslations[0].isZero());
        EXPECT_TRUE(p.operatorRotations[1].isIdentity());
        EXPECT_EQ(p.operatorTranslations[1], Eigen::Vector3d(0.5, 0.5, 0.5));
        EXPECT_EQ(p.cellAtoms.size(), 12u);
    };
    const auto expectAnalysis = [&](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_EQ(w.phase().magneticSites, std::vector<int>{0});
        action("actionIrreps")->trigger();
        Irreps_window* window = m().irrepsWindow;
        ASSERT_NE(window, nullptr);
        const Irreps& ir = window->analysis();
        ASSERT_EQ(ir.littleGroup.size(), 2u);
        EXPECT_TRUE(ir.littleGroup[0].rotation.isIdentity());
        EXPECT_TRUE(ir.littleGroup[1].rotation.isApprox(Eigen::Vector3d(1, -1, 1).asDiagonal().toDenseMatrix()));
        EXPECT_EQ(ir.irrepMatrices.size(), 2u);
        ASSERT_EQ(ir.irrepMultiplicities.rows(), 2);
        ASSERT_EQ(ir.irrepMultiplicities.cols(), 1);
        EXPECT_EQ(ir.irrepMultiplicities(0, 0), 3);
        EXPECT_EQ(ir.irrepMultiplicities(1, 0), 3);
        window->close();
    };
    const auto makeIronMagnetic = [&]() {
        ASSERT_TRUE(typeIntoCell(table, 0, sitetable::Label, QStringLiteral("MFE3")));
        const QStringList shown = w.apply();
        EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
    };
    for (const QByteArray& text : {published, reordered}) {
        SCOPED_TRACE(text == published ? "the published order" : "the centring second");
        ASSERT_TRUE(writeFile(file("ic.cif"), text));
        QStringList shown;
        ASSERT_TRUE(load(file("ic.cif"), false, &shown)) << shown.join('\n').toStdString();
        expectBodyCentred("opened");
        makeIronMagnetic();
        expectBodyCentred("applied");
        expectAnalysis("applied");

        ASSERT_TRUE(m().saveSampleFile(file("ic.xml")));
        EXPECT_TRUE(texts(boxesShownBy([&] { EXPECT_TRUE(m().loadSampleFile(file("ic.xml"), false)); })).isEmpty());
        expectBodyCentred("saved and opened again");
        expectAnalysis("saved and opened again");
        // A file written before such groups had a name of their own calls the group P1.
        QByteArray older = contents(file("ic.xml"));
        ASSERT_TRUE(older.contains("spaceGroup=\"I 1 c 1\""));
        older.replace("spaceGroup=\"I 1 c 1\"", "spaceGroup=\"P1\"");
        ASSERT_TRUE(writeFile(file("ic_older.xml"), older));
        EXPECT_TRUE(texts(boxesShownBy([&] { EXPECT_TRUE(m().loadSampleFile(file("ic_older.xml"), false)); })).isEmpty());
        EXPECT_EQ(w.phase().spaceGroup, QStringLiteral("4 listed operations"));
        EXPECT_EQ(w.phase().centringLetter, QStringLiteral("I"));
        EXPECT_EQ(w.phase().operatorTranslations.size(), 2u);
        ASSERT_TRUE(m().loadSampleFile(file("ic.xml"), false));

        ASSERT_TRUE(exportTo(file("ic_export.cif"), false, &shown)) << shown.join('\n').toStdString();
        ASSERT_TRUE(load(file("ic_export.cif"), false, &shown)) << shown.join('\n').toStdString();
        expectBodyCentred("exported and opened again");
        makeIronMagnetic();
        expectAnalysis("exported and opened again");
    }
}

// A magnetic file given by its operations, in a setting whose group the table does not give: the nuclear
// operations are sixteen listed ones. Their pure translations, not the name "16 listed operations", give the
// lattice: the face centring (0,1/2,1/2) beside the doubling along a. The analysis takes the operations
// (its little group begins with the identity), and Apply and a sample file saved and opened again keep the
// letter and the magnetic cell: the commit adds no centring row the file's operator table holds already.
TEST_F(CifWindow, AMagneticFileOfListedOperationsIsCentredByItsTranslations)
{
    // The fixture without its BNS number and setting: only the operations give the group.
    QByteArray text = fixture("monoclinic_anticentred_setting.mcif");
    for (const char* line : {"_space_group_magn.transform_BNS_Pp_abc  'c,-b,a;1/4,0,0'\n",
                             "_space_group_magn.number_BNS  15.90\n", "_space_group_magn.name_BNS  \"C_c2/c\"\n"}) {
        ASSERT_TRUE(text.contains(line)) << line;
        text.replace(line, "");
    }
    ASSERT_TRUE(writeFile(file("cc2c.mcif"), text));
    QStringList shown;
    ASSERT_TRUE(load(file("cc2c.mcif"), false, &shown)) << shown.join('\n').toStdString();
    ASSERT_FALSE(w.phase().useMSG);
    ASSERT_EQ(w.phase().spaceGroup, QStringLiteral("16 listed operations"));
    const auto moments = [](const MagMode& p) {
        std::vector<std::pair<Eigen::Vector3d, Eigen::Vector3d>> out;
        if (!p.magneticCellAtoms.empty())
            for (const AtomInfo* a : p.magneticCellAtoms[0])
                out.emplace_back(a->position, a->moment.real());
        return out;
    };
    const auto opened = moments(w.phase());
    ASSERT_EQ(opened.size(), 20u);
    const auto expectCentred = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(w.phase().centringLetter, QStringLiteral("A"));
        const auto now = moments(w.phase());
        ASSERT_EQ(now.size(), opened.size());
        for (std::size_t i = 0; i < now.size(); ++i) {
            EXPECT_LT((now[i].first - opened[i].first).norm(), 1e-9) << i;
            EXPECT_LT((now[i].second - opened[i].second).norm(), 1e-9) << i;
        }
        action("actionIrreps")->trigger();
        Irreps_window* window = m().irrepsWindow;
        ASSERT_NE(window, nullptr);
        const Irreps& ir = window->analysis();
        ASSERT_FALSE(ir.littleGroup.empty());
        EXPECT_TRUE(ir.littleGroup[0].rotation.isIdentity() && ir.littleGroup[0].translation.isZero());
        EXPECT_FALSE(ir.irrepMatrices.empty());
        window->close();
    };
    expectCentred("opened");
    shown = w.apply();
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
    expectCentred("applied");
    ASSERT_TRUE(m().saveSampleFile(file("cc2c.xml")));
    boxesShownBy([&] { EXPECT_TRUE(m().loadSampleFile(file("cc2c.xml"), false)); });
    expectCentred("saved and opened again");
}

// Antiferromagnetic bcc iron given by its operations, the body centre an anti-translation (1/2,1/2,1/2)'
// (a cell of P_S-1 that no table setting gives): the nuclear lattice is I, and the body centre keeps the
// opposite moment after Apply and a sample file saved and opened again; the commit adds no t(1/2,1/2,1/2)
// row without time reversal beside the file's own row with it.
TEST_F(CifWindow, AnAntiTranslationOfTheLatticeCentreKeepsItsMoments)
{
    const QByteArray text = "data_fe_afm\n_cell_length_a 2.8665\n_cell_length_b 2.8665\n_cell_length_c 2.8665\n"
                            "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                            "loop_\n_space_group_symop_magn_operation.id\n_space_group_symop_magn_operation.xyz\n"
                            "1 x,y,z,+1\n2 -x,-y,-z,+1\n"
                            "loop_\n_space_group_symop_magn_centering.id\n_space_group_symop_magn_centering.xyz\n"
                            "1 x,y,z,+1\n2 x+1/2,y+1/2,z+1/2,-1\n"
                            "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
                            "_atom_site_fract_y\n_atom_site_fract_z\nFe1 Fe3+ 0 0 0\n"
                            "loop_\n_atom_site_moment.label\n_atom_site_moment.crystalaxis_x\n"
                            "_atom_site_moment.crystalaxis_y\n_atom_site_moment.crystalaxis_z\nFe1 0 0 2.2\n";
    ASSERT_TRUE(writeFile(file("afm.mcif"), text));
    QStringList shown;
    ASSERT_TRUE(load(file("afm.mcif"), false, &shown)) << shown.join('\n').toStdString();
    ASSERT_FALSE(w.phase().useMSG);
    const auto expectAntiCentred = [&](const char* when) {
        SCOPED_TRACE(when);
        const MagMode& p = w.phase();
        EXPECT_EQ(p.centringLetter, QStringLiteral("I"));
        // One row of the body centre in the operator table, the file's, which reverses the moment.
        int centres = 0;
        for (std::size_t r = 0; r < p.operatorTranslations.size(); ++r)
            if (p.operatorRotations[r].isIdentity() && (p.operatorTranslations[r] - Eigen::Vector3d(0.5, 0.5, 0.5)).norm() < 1e-9) {
                ++centres;
                EXPECT_TRUE(p.operatorMomentMatrices[r].isApprox(-Eigen::Matrix3d::Identity()));
            }
        EXPECT_EQ(centres, 1);
        ASSERT_FALSE(p.magneticCellAtoms.empty());
        ASSERT_EQ(p.magneticCellAtoms[0].size(), 2u);
        for (const AtomInfo* a : p.magneticCellAtoms[0]) {
            const double sign = a->position.isZero(1e-9) ? 1.0 : -1.0;
            EXPECT_TRUE(a->position.isZero(1e-9) || (a->position - Eigen::Vector3d(0.5, 0.5, 0.5)).norm() < 1e-9);
            EXPECT_LT((a->moment.real() - sign * Eigen::Vector3d(0, 0, 2.2)).norm(), 1e-9) << a->position.transpose();
        }
    };
    expectAntiCentred("opened");
    shown = w.apply();
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
    expectAntiCentred("applied");
    ASSERT_TRUE(m().saveSampleFile(file("afm.xml")));
    boxesShownBy([&] { EXPECT_TRUE(m().loadSampleFile(file("afm.xml"), false)); });
    expectAntiCentred("saved and opened again");
}

// Sample information numbers the cell's atoms by their site: eleven sites of P 1 21/c 1 in the general
// position, the last a water site of no element, give 1.1 ... 11.4 for the 44 atoms, opened and after a
// sample file saved and opened again.
TEST_F(CifWindow, SampleInformationNumbersTheAtomsOfASiteOfNoElementByItsSite)
{
    QByteArray text = "data_hydrate\n_cell_length_a 7.41\n_cell_length_b 9.83\n_cell_length_c 11.27\n"
                      "_cell_angle_alpha 90\n_cell_angle_beta 101.3\n_cell_angle_gamma 90\n"
                      "_symmetry_space_group_name_H-M 'P 1 21/c 1'\nloop_\n_atom_site_label\n"
                      "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
    const char* labels[] = {"Na1", "Na2", "S1", "S2", "O1", "O2", "O3", "O4", "O5", "O6", "Wat"};
    for (int i = 0; i < 11; ++i)
        text += QByteArray(labels[i]) + ' ' + QByteArray::number(0.03 + 0.071 * i) + ' ' +
                QByteArray::number(0.11 + 0.067 * i) + ' ' + QByteArray::number(0.07 + 0.059 * i) + '\n';
    QStringList want;
    for (int s = 1; s <= 11; ++s)
        for (int n = 1; n <= 4; ++n)
            want << QStringLiteral("%1.%2").arg(s).arg(n);
    const auto shownNumbers = [&]() {
        action("actionSample_info")->trigger();
        SampleInfo_window* info = m().sampleInfoWindow;
        QStringList out;
        if (!info) return out;
        auto* view = info->findChild<QTableView*>(QStringLiteral("atomlist"));
        const QAbstractItemModel* atoms = view ? view->model() : nullptr;
        for (int r = 0; atoms && r < atoms->rowCount(); ++r)
            out << atoms->headerData(r, Qt::Vertical).toString();
        info->close();
        return out;
    };
    ASSERT_TRUE(writeFile(file("hydrate.cif"), text));
    QStringList shown;
    ASSERT_TRUE(load(file("hydrate.cif"), false, &shown)) << shown.join('\n').toStdString();
    ASSERT_EQ(w.phase().cellAtoms.size(), 44u);
    EXPECT_EQ(shownNumbers(), want) << "opened";
    ASSERT_TRUE(m().saveSampleFile(file("hydrate.xml")));
    boxesShownBy([&] { EXPECT_TRUE(m().loadSampleFile(file("hydrate.xml"), false)); });
    ASSERT_EQ(w.phase().cellAtoms.size(), 44u);
    EXPECT_EQ(shownNumbers(), want) << "saved and opened again";
}

// Pnma in the settings P b n m, P c m n and P n a m, which the tables hold by their symbols: the sites get
// the letters of the group, as cctbx's Wyckoff table of each setting gives them (cctbx.sgtbx
// space_group_info(symbol).wyckoff_table() with the site symmetry of each position): the mirror's 4c, the
// two inversion centres 4b and 4a, the general 8d. The same typed and applied, in a sample file saved and
// opened again, and in a CIF file of that symbol.
TEST_F(CifWindow, WyckoffLettersOfPnmaInItsOtherSettings)
{
    using V = Eigen::Vector3d;
    const struct
    {
        const char* symbol;
        const char* cifSymbol;
        std::array<double, 3> lengths;
        std::vector<V> positions;
    } cases[] = {
        {"Pbnm", "P b n m", {5.5, 5.7, 7.7}, {V(0.993, 0.044, 0.25), V(0.5, 0, 0), V(0, 0, 0), V(0.073, 0.486, 0.25), V(0.725, 0.309, 0.039)}},
        {"Pcmn", "P c m n", {7.7, 5.5, 5.7}, {V(0.044, 0.25, 0.993), V(0.5, 0, 0), V(0, 0, 0), V(0.486, 0.25, 0.073), V(0.309, 0.039, 0.725)}},
        {"Pnam", "P n a m", {5.7, 5.5, 7.7}, {V(0.044, 0.993, 0.25), V(0, 0.5, 0), V(0, 0, 0), V(0.486, 0.073, 0.25), V(0.309, 0.725, 0.039)}},
    };
    const QStringList letters{"4c", "4b", "4a", "4c", "8d"};
    const char* labels[] = {"La", "Mn", "Ga", "O", "O"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        const auto expectLetters = [&](const char* when) {
            SCOPED_TRACE(when);
            const MagMode& p = w.phase();
            ASSERT_EQ(p.sites.size(), 5u);
            QStringList got;
            for (const AtomInfo* s : p.sites)
                got << (s ? s->wyckoffSymbol : QStringLiteral("no record"));
            EXPECT_EQ(got, letters);
            EXPECT_EQ(m().wyckoffGroupOf(p).bnsWyckoffPositions.size(), 4);
            EXPECT_EQ(p.cellAtoms.size(), 4u + 4u + 4u + 4u + 8u);
        };
        w.typeGroup(QLatin1String(c.symbol));
        w.typeCell(c.lengths[0], c.lengths[1], c.lengths[2], 90, 90, 90);
        std::vector<TypedSite> sites;
        for (std::size_t i = 0; i < c.positions.size(); ++i)
            sites.push_back({QLatin1String(labels[i]), c.positions[i], 0.5, 1});
        w.typeSites(sites);
        QStringList shown = w.apply();
        EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
        expectLetters("typed and applied");
        ASSERT_TRUE(m().saveSampleFile(file("pnma.xml")));
        boxesShownBy([&] { EXPECT_TRUE(m().loadSampleFile(file("pnma.xml"), false)); });
        expectLetters("saved and opened again");

        QByteArray text = QByteArray("data_x\n_cell_length_a ") + QByteArray::number(c.lengths[0]) +
                          "\n_cell_length_b " + QByteArray::number(c.lengths[1]) + "\n_cell_length_c " +
                          QByteArray::number(c.lengths[2]) +
                          "\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                          "_symmetry_space_group_name_H-M '" + c.cifSymbol + "'\nloop_\n_atom_site_label\n"
                          "_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n";
        for (std::size_t i = 0; i < c.positions.size(); ++i)
            text += QByteArray(labels[i]) + QByteArray::number(int(i) + 1) + ' ' + labels[i] + ' ' +
                    QByteArray::number(c.positions[i].x()) + ' ' + QByteArray::number(c.positions[i].y()) + ' ' +
                    QByteArray::number(c.positions[i].z()) + '\n';
        ASSERT_TRUE(writeFile(file("pnma.cif"), text));
        ASSERT_TRUE(load(file("pnma.cif"), false, &shown)) << shown.join('\n').toStdString();
        EXPECT_EQ(w.phase().spaceGroup, QLatin1String(c.symbol));
        expectLetters("opened from a CIF file");
    }
}

namespace {

// A setting of core/model/data/wyckoff_settings.txt (cctbx's letters checked against spglib's:
// make_wyckoff_settings.py): cell, operations and a point on each Wyckoff position with its symbol.
struct SettingSample
{
    std::array<double, 6> cell{};
    QStringList operations;
    std::vector<std::pair<QString, Eigen::Vector3d>> points;
};

SettingSample settingSample(const QString& name)
{
    SettingSample s;
    QFile f(fixturePath(QStringLiteral("core/model/data/wyckoff_settings.txt")));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    bool inside = false;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList v = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (v[0] == QLatin1String("setting")) {
            if (inside) break;
            inside = v[1] == name;
            for (int i = 0; inside && i < 6; ++i)
                s.cell[std::size_t(i)] = v[3 + i].toDouble();
        } else if (inside && v[0] == QLatin1String("ops")) {
            s.operations = v[1].split(QLatin1Char(';'));
        } else if (inside && v[0] != QLatin1String("cb") && v[0] != QLatin1String("axes")) {
            s.points.emplace_back(v[1] + v[0], Eigen::Vector3d(v[2].toDouble(), v[3].toDouble(), v[4].toDouble()));
        }
    }
    EXPECT_FALSE(s.points.empty()) << name.toStdString();
    return s;
}

} // namespace

// Monoclinic cell choices typed by their symbols and settings given only by their operations in a CIF file:
// an iron site on each Wyckoff position's point has the position's letter and multiplicity, typed and
// applied or opened, and in a sample file saved and opened again.
TEST_F(CifWindow, WyckoffLettersOfOtherSettingsOnEveryRoad)
{
    const auto expectLetters = [&](const SettingSample& s, const char* when) {
        SCOPED_TRACE(when);
        const MagMode& p = w.phase();
        ASSERT_EQ(p.sites.size(), s.points.size());
        for (std::size_t i = 0; i < s.points.size(); ++i) {
            ASSERT_TRUE(p.sites[i]);
            EXPECT_EQ(p.sites[i]->wyckoffSymbol.toStdString(), s.points[i].first.toStdString())
                << s.points[i].second.transpose();
        }
    };
    const auto reopen = [&](const SettingSample& s) {
        ASSERT_TRUE(m().saveSampleFile(file("setting.xml")));
        boxesShownBy([&] { EXPECT_TRUE(m().loadSampleFile(file("setting.xml"), false)); });
        expectLetters(s, "saved and opened again");
    };
    // By symbol: the key and its setting in the reference.
    const std::pair<const char*, const char*> typed[] = {
        {"I121", "I_1_2_1"}, {"A12/m1", "A_1_2/m_1"}, {"I12/m1", "I_1_2/m_1"}, {"P21/n", "P_1_21/n_1"}};
    for (const auto& [key, name] : typed) {
        SCOPED_TRACE(key);
        const SettingSample s = settingSample(QLatin1String(name));
        w.typeGroup(QLatin1String(key));
        w.typeCell(s.cell[0], s.cell[1], s.cell[2], s.cell[3], s.cell[4], s.cell[5]);
        std::vector<TypedSite> sites;
        for (const auto& point : s.points)
            sites.push_back({QStringLiteral("Fe"), point.second, 0.5, 1});
        w.typeSites(sites);
        const QStringList shown = w.apply();
        EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
        expectLetters(s, "typed and applied");
        reopen(s);
    }
    // By operations alone: settings the table holds no key of.
    for (const char* name : {"A_c_m_m", "I_2/m_1_1", "I_m_m_b", "C_1_2/n_1"}) {
        SCOPED_TRACE(name);
        const SettingSample s = settingSample(QLatin1String(name));
        QByteArray text = "data_setting\n";
        const char* items[] = {"length_a", "length_b", "length_c", "angle_alpha", "angle_beta", "angle_gamma"};
        for (int i = 0; i < 6; ++i)
            text += QByteArray("_cell_") + items[i] + ' ' + QByteArray::number(s.cell[std::size_t(i)], 'f', 4) + '\n';
        text += "loop_\n_symmetry_equiv_pos_as_xyz\n" + s.operations.join(QLatin1Char('\n')).toLatin1() +
                "\nloop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
                "_atom_site_fract_z\n";
        for (std::size_t i = 0; i < s.points.size(); ++i)
            text += "Fe" + QByteArray::number(int(i) + 1) + " Fe " + QByteArray::number(s.points[i].second.x(), 'f', 6) +
                    ' ' + QByteArray::number(s.points[i].second.y(), 'f', 6) + ' ' +
                    QByteArray::number(s.points[i].second.z(), 'f', 6) + '\n';
        ASSERT_TRUE(writeFile(file("setting.cif"), text));
        QStringList shown;
        ASSERT_TRUE(load(file("setting.cif"), false, &shown)) << shown.join('\n').toStdString();
        ASSERT_TRUE(w.phase().holdsListedOperations());
        expectLetters(s, "opened from a CIF file");
        reopen(s);
    }
}

namespace {

// The setting's operations from cctbx's table.
std::vector<Symmetry_operator> settingOperations(const SettingSample& s)
{
    std::vector<Symmetry_operator> ops;
    for (const QString& t : s.operations) {
        Symmetry_operator op;
        QString why;
        EXPECT_TRUE(cif::parseTriplet(t, false, op, &why)) << why.toStdString();
        ops.push_back(op);
    }
    return ops;
}

// The part of moment m that the operations leaving point x in place keep: the mean of det(R) R m over them
// (axial, in the cell's axes; the lengths each axis mixes with are equal in the settings tested).
Eigen::Vector3d siteKept(const std::vector<Symmetry_operator>& ops, const Eigen::Vector3d& x, const Eigen::Vector3d& m)
{
    Eigen::Vector3d sum = Eigen::Vector3d::Zero();
    int n = 0;
    for (const Symmetry_operator& o : ops) {
        const Eigen::Vector3d d = o.rotation * x + o.translation - x;
        if ((d - d.array().round().matrix()).cwiseAbs().maxCoeff() > 1e-6) continue;
        sum += o.rotation.determinant() * o.rotation * m;
        ++n;
    }
    return sum / std::max(n, 1);
}

// An atom in the cell with its moment, as text.
QString atomText(Eigen::Vector3d x, const Eigen::Vector3d& moment)
{
    for (int i = 0; i < 3; ++i)
        x[i] -= std::floor(x[i] + 1e-6);
    const auto r = [](double v) { return QString::number(std::abs(v) < 5e-5 ? 0.0 : v, 'f', 4); };
    return QStringLiteral("%1 %2 %3 : %4 %5 %6")
        .arg(r(x[0]), r(x[1]), r(x[2]), r(moment[0]), r(moment[1]), r(moment[2]));
}

// The magnetic cell's atoms, each with its moment, sorted: what every road keeps.
QStringList magneticAtoms(const MagMode& p)
{
    QStringList out;
    for (const auto& domain : p.magneticCellAtoms)
        for (const AtomInfo* a : domain)
            out << atomText(a->position, a->moment.real());
    out.sort();
    return out;
}

} // namespace

// A type-I magnetic group typed by the label of a monoclinic cell choice, origin choice 1 or rhombohedral
// axes ("I121_", "Pnnn_OC1_"), a magnetic iron on each Wyckoff position's point with a moment its site keeps
// (a moment against the site is made whole on the magnetic CIF's road), applied; then
// File > Save as and Open, and File > Export > mcif and Open. On every road the sites have the setting's
// letters and the group its operations in the setting (both cctbx's, core/model/data/wyckoff_settings.txt)
// and the magnetic cell the applied atoms and moments. The group keeps its label in the sample file; the
// magnetic CIF names it by its BNS number in the setting, by which the reopened file is named by the label
// again. A setting given by a BNS number and another transformation in a magnetic CIF keeps it the same way
// and is named by the label too.
TEST_F(CifWindow, MagneticGroupsOfOtherSettingsKeepTheirSettingOnEveryRoad)
{
    // A fresh window per case: a magnetic CIF's setting stays the phase's and would carry the next group.
    std::unique_ptr<StructureWindow> session;
    const auto fresh = [&] {
        leaveSession(session);
        session = std::make_unique<StructureWindow>();
    };
    const auto byMenu = [&](const char* name, const QString& path) {
        MainWindowUnderTest& m = session->window();
        m.askFileName = [path](const QString&, const QString&, const QString&, bool) { return path; };
        m.cifExportFileName = [path](const QString&, const QString&) { return path; };
        return texts(boxesShownBy([&] { m.findChild<QAction*>(QLatin1String(name))->trigger(); }));
    };
    struct Kept
    {
        QString bnsNumber;
        QStringList atoms;
    };
    const auto expectKept = [&](const SettingSample& s, const Kept& kept, const char* when) {
        SCOPED_TRACE(when);
        const MagMode& p = session->phase();
        ASSERT_TRUE(p.useMSG);
        ASSERT_EQ(p.sites.size(), s.points.size());
        for (std::size_t i = 0; i < s.points.size(); ++i) {
            ASSERT_TRUE(p.sites[i]);
            EXPECT_EQ(p.sites[i]->wyckoffSymbol.toStdString(), s.points[i].first.toStdString())
                << s.points[i].second.transpose();
        }
        const MagneticSpaceGroups::MagneticSpaceGroup& g = p.magneticSpaceGroup;
        EXPECT_EQ(g.bnsNumber, kept.bnsNumber);
        std::vector<Symmetry_operator> family;
        for (const Symmetry_operator& o : g.bnsOperators) {
            EXPECT_EQ(o.timeReversal, 1); // a type-I group
            family.emplace_back(o.rotation, o.translation, 1);
        }
        EXPECT_TRUE(wyckoff::sameOperationSet(family, settingOperations(s)));
        EXPECT_EQ(magneticAtoms(p).join('\n').toStdString(), kept.atoms.join('\n').toStdString());
    };
    const auto otherRoads = [&](const SettingSample& s, const Kept& kept, const QString& label) {
        ASSERT_TRUE(byMenu("actionSave_as", file("setting.xml")).isEmpty());
        ASSERT_TRUE(byMenu("actionLoad", file("setting.xml")).isEmpty());
        expectKept(s, kept, "saved and opened again");
        EXPECT_EQ(session->phase().spaceGroup, label);
        ASSERT_TRUE(byMenu("actionMcif", file("setting.mcif")).isEmpty());
        const QStringList opened = byMenu("actionLoad", file("setting.mcif"));
        EXPECT_TRUE(opened.isEmpty()) << opened.join('\n').toStdString();
        expectKept(s, kept, "exported as magnetic CIF and opened");
        // The number in the label's setting is named by the label again (P21/n by its full symbol).
        EXPECT_EQ(session->phase().spaceGroup.toStdString(),
                  label == QLatin1String("P21/n") ? "P121/n1" : label.toStdString());
    };
    const std::pair<const char*, const char*> labels[] = {
        {"I121", "I_1_2_1"},        {"I112", "I_1_1_2"},         {"A12/m1", "A_1_2/m_1"},
        {"I12/m1", "I_1_2/m_1"},    {"B112/m", "B_1_1_2/m"},     {"I112/m", "I_1_1_2/m"},
        {"P112/n", "P_1_1_2/n"},    {"P21/n", "P_1_21/n_1"},     {"P121/n1", "P_1_21/n_1"},
        {"P121/a1", "P_1_21/a_1"},  {"P1121/n", "P_1_1_21/n"},   {"P1121/b", "P_1_1_21/b"},
        {"I12/a1", "I_1_2/a_1"},    {"I2/c", "I_1_2/c_1"},       {"I112/b", "I_1_1_2/b"},
        {"Pnnn_OC1", "P_n_n_n_:1"}, {"P4_2/n_OC1", "P_42/n_:1"}, {"R-3_RH1", "R_-3_:R"}};
    for (const auto& [label, name] : labels) {
        SCOPED_TRACE(label);
        const SettingSample s = settingSample(QLatin1String(name));
        fresh();
        StructureWindow& typed = *session;
        MainWindowUnderTest& m = typed.window();
        typed.typeGroup(QLatin1String(label) + QLatin1Char('_'));
        typed.typeCell(s.cell[0], s.cell[1], s.cell[2], s.cell[3], s.cell[4], s.cell[5]);
        std::vector<TypedSite> sites;
        for (const auto& point : s.points)
            sites.push_back({QStringLiteral("MFE3"), point.second, 0.5, 1});
        typed.typeSites(sites);
        QStringList shown = typed.apply();
        ASSERT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
        // Each site's moment: the part of (1.5, 1, 0.5) that the site's operations keep.
        const std::vector<Symmetry_operator> ops = settingOperations(s);
        ASSERT_EQ(m.spinRows.count(), int(s.points.size()));
        for (int r = 0; r < m.spinRows.count(); ++r) {
            const Eigen::Vector3d kept = siteKept(ops, s.points[std::size_t(r)].second, Eigen::Vector3d(1.5, 1.0, 0.5));
            for (int c = 0; c < 3; ++c)
                if (m.spinRows.enabled(r, c)) m.spinRows.setValue(r, c, kept[c]);
        }
        shown = typed.apply();
        ASSERT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
        EXPECT_EQ(typed.phase().spaceGroup, QLatin1String(label));
        EXPECT_EQ(m.findChild<QLineEdit*>("space_group")->text(), QLatin1String(label) + QLatin1Char('_'));
        const Kept kept{typed.phase().magneticSpaceGroup.bnsNumber, magneticAtoms(typed.phase())};
        ASSERT_FALSE(kept.atoms.filter(QRegularExpression(QStringLiteral(": .*[1-9]"))).isEmpty());
        expectKept(s, kept, "typed and applied");
        // A second Apply reads the entry as it is shown.
        ASSERT_TRUE(typed.apply().isEmpty());
        expectKept(s, kept, "applied again");
        otherRoads(s, kept, QLatin1String(label));
    }

    // BNS 5.13 (C2) taken into I 1 2 1 by the transformation to its cell (a+c, b, c) (cctbx's change of
    // basis), 2 muB along the two-fold axis b on every site, which every operation keeps.
    const SettingSample s = settingSample(QStringLiteral("I_1_2_1"));
    QByteArray text = "data_setting\n_space_group_magn.transform_BNS_Pp_abc 'a+c,b,c;0,0,0'\n"
                      "_space_group_magn.number_BNS 5.13\n_space_group_magn.name_BNS 'C 2'\n";
    const char* items[] = {"length_a", "length_b", "length_c", "angle_alpha", "angle_beta", "angle_gamma"};
    for (int i = 0; i < 6; ++i)
        text += QByteArray("_cell_") + items[i] + ' ' + QByteArray::number(s.cell[std::size_t(i)], 'f', 4) + '\n';
    text += "loop_\n_space_group_symop_magn_operation.id\n_space_group_symop_magn_operation.xyz\n";
    for (int i = 0; i < s.operations.size(); ++i)
        text += QByteArray::number(i + 1) + ' ' + s.operations[i].toLatin1() + ",+1\n";
    text += "loop_\n_space_group_symop_magn_centering.id\n_space_group_symop_magn_centering.xyz\n1 x,y,z,+1\n"
            "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
            "_atom_site_fract_z\n";
    QByteArray moments = "loop_\n_atom_site_moment.label\n_atom_site_moment.crystalaxis_x\n"
                         "_atom_site_moment.crystalaxis_y\n_atom_site_moment.crystalaxis_z\n";
    Kept kept{QStringLiteral("5.13"), {}};
    for (std::size_t i = 0; i < s.points.size(); ++i) {
        const QByteArray site = "Fe" + QByteArray::number(int(i) + 1);
        text += site + " Fe " + QByteArray::number(s.points[i].second.x(), 'f', 6) + ' ' +
                QByteArray::number(s.points[i].second.y(), 'f', 6) + ' ' +
                QByteArray::number(s.points[i].second.z(), 'f', 6) + '\n';
        moments += site + " 0 2 0\n";
    }
    ASSERT_TRUE(writeFile(file("bns.mcif"), text + moments));
    fresh();
    const QStringList shown = byMenu("actionLoad", file("bns.mcif"));
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
    // The orbit of each point under the listed operations, modulo whole cells, each atom with (0, 2, 0).
    const std::vector<Symmetry_operator> ops = settingOperations(s);
    for (const auto& point : s.points) {
        QStringList orbit;
        for (const Symmetry_operator& o : ops)
            orbit << atomText(o.rotation * point.second + o.translation, Eigen::Vector3d(0, 2, 0));
        orbit.removeDuplicates();
        kept.atoms << orbit;
    }
    kept.atoms.sort();
    expectKept(s, kept, "opened from a magnetic CIF");
    // The file's transformation is not the one the label I121 is written with, but it gives the label's
    // operations: the group is named by the label, as an exported I121 is.
    EXPECT_EQ(session->phase().spaceGroup, QStringLiteral("I121"));
    otherRoads(s, kept, QStringLiteral("I121"));
    leaveSession(session);
}

// A magnetic group typed by its label, standard or of another setting, an iron on each Wyckoff position's
// point: the spin table lets edit exactly the components along the cell axes that the site's magnetic point
// group allows, those of the mean of det(R) R m over the operations that leave the point in place (type-I
// groups, the lengths each axis mixes with equal here). A moment against its site, entered in the table
// and applied or read from a sample file, becomes that mean with a word.
TEST_F(CifWindow, MomentsKeepTheirSiteOnApplyAndSampleFileOpen)
{
    const std::pair<const char*, const char*> labels[] = {
        {"C2", "C_1_2_1"},         {"C2/m", "C_1_2/m_1"},       {"P2_1/c", "P_1_21/c_1"},
        {"Pnnn", "P_n_n_n_:2"},    {"P4_2/n", "P_42/n_:2"},     {"R-3", "R_-3_:H"},
        {"P222", "P_2_2_2"},
        {"I121", "I_1_2_1"},       {"I112", "I_1_1_2"},         {"A12/m1", "A_1_2/m_1"},
        {"I12/m1", "I_1_2/m_1"},   {"B112/m", "B_1_1_2/m"},     {"I112/m", "I_1_1_2/m"},
        {"P112/n", "P_1_1_2/n"},   {"P21/n", "P_1_21/n_1"},     {"I2/c", "I_1_2/c_1"},
        {"Pnnn_OC1", "P_n_n_n_:1"}, {"P4_2/n_OC1", "P_42/n_:1"}, {"R-3_RH1", "R_-3_:R"}};
    const Eigen::Vector3d typedMoment(1.5, 1.0, 0.5);
    for (const auto& [label, name] : labels) {
        SCOPED_TRACE(label);
        const SettingSample s = settingSample(QLatin1String(name));
        const std::vector<Symmetry_operator> ops = settingOperations(s);
        std::vector<Eigen::Vector3d> kept;
        for (const auto& point : s.points)
            kept.push_back(siteKept(ops, point.second, typedMoment));
        const bool breaks = std::any_of(kept.begin(), kept.end(), [&](const Eigen::Vector3d& v) {
            return (v - typedMoment).cwiseAbs().maxCoeff() > 1e-6;
        });
        const auto expectKept = [&](const MagMode& p, const char* when) {
            SCOPED_TRACE(when);
            ASSERT_EQ(p.magneticSites.size(), kept.size());
            for (std::size_t r = 0; r < kept.size(); ++r) {
                const AtomInfo* site = p.sites[std::size_t(p.magneticSites[r])];
                ASSERT_TRUE(site);
                EXPECT_LT((site->momentReal - kept[r]).cwiseAbs().maxCoeff(), 1e-9)
                    << r << ": " << site->momentReal.transpose() << " against " << kept[r].transpose();
            }
        };

        StructureWindow typed;
        MainWindowUnderTest& m = typed.window();
        typed.typeGroup(QLatin1String(label) + QLatin1Char('_'));
        typed.typeCell(s.cell[0], s.cell[1], s.cell[2], s.cell[3], s.cell[4], s.cell[5]);
        std::vector<TypedSite> sites;
        for (const auto& point : s.points)
            sites.push_back({QStringLiteral("MFE3"), point.second, 0.5, 1});
        typed.typeSites(sites);
        ASSERT_TRUE(typed.apply().isEmpty());
        ASSERT_TRUE(typed.phase().useMSG);
        ASSERT_EQ(m.spinRows.count(), int(s.points.size()));
        for (int r = 0; r < m.spinRows.count(); ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(m.spinRows.enabled(r, c), std::abs(kept[std::size_t(r)][c]) > 1e-9)
                    << "row " << r << " component " << c << " at " << s.points[std::size_t(r)].second.transpose();

        // The same moment in every row, as a paste or a table kept from another group gives it.
        for (int r = 0; r < m.spinRows.count(); ++r)
            for (int c = 0; c < 3; ++c)
                m.spinRows.setValue(r, c, typedMoment[c]);
        const QStringList said = typed.apply();
        EXPECT_EQ(!said.filter(QStringLiteral("is projected onto the directions the site allows")).isEmpty(), breaks)
            << said.join('\n').toStdString();
        expectKept(typed.phase(), "applied");
        for (int r = 0; r < m.spinRows.count(); ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(m.spinRows.value(r, c), kept[std::size_t(r)][c], 1e-9);

        // A sample file whose moments break their sites.
        const QString path = file("moments.xml");
        m.askFileName = [path](const QString&, const QString&, const QString&, bool) { return path; };
        ASSERT_TRUE(texts(boxesShownBy([&] { m.findChild<QAction*>("actionSave_as")->trigger(); })).isEmpty());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QString xml = QString::fromUtf8(f.readAll());
        f.close();
        // Each stored moment (not the basis vectors beside it) made (1.5, 1, 0.5).
        const QRegularExpression element(QStringLiteral("<magneticMoment [^>]*>"));
        QString changed;
        int from = 0, moments = 0;
        for (auto it = element.globalMatch(xml); it.hasNext(); ++moments) {
            const QRegularExpressionMatch e = it.next();
            QString tag = e.captured(0);
            const char* axes[][2] = {{"Rx", "1.5"}, {"Ry", "1"}, {"Rz", "0.5"}};
            for (const auto& a : axes)
                tag.replace(QRegularExpression(QStringLiteral(" %1=\"[^\"]*\"").arg(QLatin1String(a[0]))),
                            QStringLiteral(" %1=\"%2\"").arg(QLatin1String(a[0]), QLatin1String(a[1])));
            changed += xml.mid(from, e.capturedStart() - from) + tag;
            from = e.capturedEnd();
        }
        xml = changed + xml.mid(from);
        ASSERT_EQ(moments, int(kept.size()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(xml.toUtf8());
        f.close();
        const QStringList opened = texts(boxesShownBy([&] { m.findChild<QAction*>("actionLoad")->trigger(); }));
        EXPECT_EQ(!opened.filter(QStringLiteral("is projected onto the directions the site allows")).isEmpty(), breaks)
            << opened.join('\n').toStdString();
        expectKept(typed.phase(), "sample file opened");
    }
}

namespace {

// One row of the magnetic operator table as the window shows it: the position's and the moment's texts and
// the phase factor in turns.
struct TableRow
{
    const char* x;
    const char* y;
    const char* z;
    const char* u;
    const char* v;
    const char* w;
    double phase;
};

// The magnetic structure factor sum_j m_j exp(2 pi i Q.x_j) of the phase's magnetic cell (Cartesian
// moments) at Q = H - k: the atom at x + L carries exp(2 pi i k.L) m, so the sum over one cell does not
// depend on which copy of an atom the cell lists.
Eigen::Vector3cd cellSum(const MagMode& p, const Eigen::Vector3d& Q)
{
    Eigen::Matrix3d axes;
    for (int i = 0; i < 3; ++i)
        axes.col(i) = p.realBasisVectors[std::size_t(i)].normalized();
    Eigen::Vector3cd F = Eigen::Vector3cd::Zero();
    for (const AtomInfo* a : p.magneticCellAtoms.front())
        F += std::exp(std::complex<double>(0, 2 * M_PI * Q.dot(a->position))) * (axes.cast<std::complex<double>>() * a->moment);
    return F;
}

} // namespace

// Phases whose magnetic symmetry is their own operator table (no magnetic group), with k = 0 and with a
// commensurate k and phase factors: a site on a special position beside one in a general position, its
// moment typed into the spin table. The spin table enables the components the site allows; Apply keeps a
// moment the site allows as it is, without a word, and projects one that breaks it onto what the
// operations keeping the site allow (their moment matrices, phase factors and exp(-2 pi i k.L) for the
// lattice translation L they leave the atom at), with a word; |F_M| of the magnetic cell is then equal over
// each set of equivalent satellites, by a direct sum. A sample file with the breaking moment is projected
// with a word on open; a file with moments the sites allow saves, opens and saves byte-identical.
TEST_F(CifWindow, MomentsOfAnOperatorTableKeepTheirSiteOnApplyAndSampleFileOpen)
{
    using V = Eigen::Vector3d;
    struct Case
    {
        const char* what;
        const char* group;
        std::array<double, 6> cell;
        V k;
        TableRow row;
        V site;
        V typedRe, typedIm;
        // What the operations keeping the site allow, worked by hand: the projection of the typed moment.
        V keptRe, keptIm;
        std::array<bool, 3> free;
    };
    const V zero = V::Zero();
    const Case cases[] = {
        {"2 along b, oblique cell", "P2", {5, 6, 7, 90, 100, 90}, zero, {"-x", "y", "-z", "-u", "v", "-w", 0},
         zero, {1.5, 1, 0.5}, zero, {0, 1, 0}, zero, {false, true, false}},
        {"2 along b, a moment along b", "P2", {5, 6, 7, 90, 100, 90}, zero, {"-x", "y", "-z", "-u", "v", "-w", 0},
         zero, {0, 1.2, 0}, zero, {0, 1.2, 0}, zero, {false, true, false}},
        {"2' along b", "P2", {5, 6, 7, 90, 100, 90}, zero, {"-x", "y", "-z", "u", "-v", "w", 0},
         zero, {1.5, 1, 0.5}, zero, {1.5, 0, 0.5}, zero, {true, false, true}},
        // The site 2.5 mA off the axis: its copies, 5 mA apart, are one atom of the cell, on the axis.
        {"2 along b, 2.5 mA off the axis", "P2", {5, 6, 7, 90, 100, 90}, zero,
         {"-x", "y", "-z", "-u", "v", "-w", 0}, {0.0005, 0.3, 0}, {1.5, 1, 0.5}, zero, {0, 1, 0}, zero,
         {false, true, false}},
        // The inversion leaves (0, 0, 1/2) at (0, 0, -1/2), whose moment k = (0, 0, 1/2) turns over: with a
        // phase 0 the site holds no moment, with a phase 1/2 any; the origin the other way round.
        {"-1 with k (0 0 1/2), phase 0, at (0 0 1/2)", "P-1", {5, 5, 6, 90, 90, 90}, {0, 0, 0.5},
         {"-x", "-y", "-z", "u", "v", "w", 0}, {0, 0, 0.5}, {1.5, 1, 0.5}, {0.2, -0.3, 0.4}, zero, zero,
         {false, false, false}},
        {"-1 with k (0 0 1/2), phase 1/2, at (0 0 1/2)", "P-1", {5, 5, 6, 90, 90, 90}, {0, 0, 0.5},
         {"-x", "-y", "-z", "u", "v", "w", 0.5}, {0, 0, 0.5}, {1.5, 1, 0.5}, {0.2, -0.3, 0.4}, {1.5, 1, 0.5},
         {0.2, -0.3, 0.4}, {true, true, true}},
        {"-1 with k (0 0 1/2), phase 1/2, at the origin", "P-1", {5, 5, 6, 90, 90, 90}, {0, 0, 0.5},
         {"-x", "-y", "-z", "u", "v", "w", 0.5}, zero, {1.5, 1, 0.5}, {0.2, -0.3, 0.4}, zero, zero,
         {false, false, false}},
        // i times the 4-fold keeps only alpha (1, i, 0): the projection of m is (m.(1, -i, 0) / 2) (1, i, 0).
        {"4 with k (0 0 1/4), phase 1/4, at the origin", "P4", {5, 5, 6, 90, 90, 90}, {0, 0, 0.25},
         {"-y", "x", "z", "-v", "u", "w", 0.25}, zero, {1.5, 1, 0.5}, zero, {0.75, 0.5, 0}, {-0.5, 0.75, 0},
         {true, true, false}},
        {"4 with k (0 0 1/4), phase 1/4, a helix at the origin", "P4", {5, 5, 6, 90, 90, 90}, {0, 0, 0.25},
         {"-y", "x", "z", "-v", "u", "w", 0.25}, zero, {0.75, 0.5, 0}, {-0.5, 0.75, 0}, {0.75, 0.5, 0},
         {-0.5, 0.75, 0}, {true, true, false}},
        // (1/2, 0, 0) is kept by the 2-fold (4 twice, phase 1/2) with L = (-1, 0, 0): m_z turns over.
        {"4 with k (0 0 1/4), phase 1/4, at (1/2 0 0)", "P4", {5, 5, 6, 90, 90, 90}, {0, 0, 0.25},
         {"-y", "x", "z", "-v", "u", "w", 0.25}, {0.5, 0, 0}, {1.5, 1, 0.5}, {0.2, -0.3, 0.4}, {1.5, 1, 0},
         {0.2, -0.3, 0}, {true, true, false}},
    };
    // A second magnetic site in a general position, which nothing restricts: its scattering beside the
    // special site's shows a moment that breaks the special site.
    const V general(0.13, 0.27, 0.41), generalRe(0.3, 0.7, 1.1), generalIm(0.2, -0.4, 0.6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A word for the real part and one for the imaginary part, each where it breaks the site.
        const int words = int((c.keptRe - c.typedRe).cwiseAbs().maxCoeff() > 1e-9) +
                          int((c.keptIm - c.typedIm).cwiseAbs().maxCoeff() > 1e-9);
        StructureWindow typed;
        MainWindowUnderTest& m = typed.window();
        typed.typeGroup(QLatin1String(c.group));
        typed.typeCell(c.cell[0], c.cell[1], c.cell[2], c.cell[3], c.cell[4], c.cell[5]);
        typed.typeSites({{QStringLiteral("MFE3"), c.site, 0.5, 1}, {QStringLiteral("MFE3"), general, 0.5, 1}});
        typed.typeK(c.k[0], c.k[1], c.k[2]);
        // Besides the words looked for, a site a few mA off its special position is told so.
        const auto others = [](const QStringList& said) {
            QStringList rest;
            for (const QString& t : said)
                if (!t.contains(QStringLiteral("very close"))) rest << t;
            return rest;
        };
        ASSERT_TRUE(others(typed.apply()).isEmpty());
        typed.count("irrepnum")->setValue(1);
        typed.count("symopnum")->setValue(2);
        ASSERT_EQ(m.symopX.size(), 2u);
        const char* texts6[] = {c.row.x, c.row.y, c.row.z, c.row.u, c.row.v, c.row.w};
        std::vector<QComboBox*>* columns[] = {&m.symopX, &m.symopY, &m.symopZ, &m.symopU, &m.symopV, &m.symopW};
        for (int i = 0; i < 6; ++i) {
            QComboBox* box = (*columns[i])[1];
            const int at = box->findText(QLatin1String(texts6[i]));
            ASSERT_GE(at, 0) << texts6[i];
            box->setCurrentIndex(at);
        }
        m.symopPhase[1]->setValue(c.row.phase);
        ASSERT_TRUE(others(typed.apply()).isEmpty());
        const MagMode& p0 = typed.phase();
        ASSERT_FALSE(p0.useMSG);
        ASSERT_EQ(p0.operatorRotations.size(), 2u);
        ASSERT_DOUBLE_EQ(p0.operatorPhases[1], c.row.phase);
        ASSERT_EQ(m.spinRows.count(), 2);
        for (int col = 0; col < 3; ++col) {
            EXPECT_EQ(m.spinRows.enabled(0, col), c.free[std::size_t(col)]) << "real component " << col;
            EXPECT_EQ(m.spinRows.enabled(0, col + 3), c.free[std::size_t(col)]) << "imaginary component " << col;
            EXPECT_TRUE(m.spinRows.enabled(1, col) && m.spinRows.enabled(1, col + 3)) << "general site " << col;
        }

        for (int col = 0; col < 3; ++col) {
            m.spinRows.setValue(0, col, c.typedRe[col]);
            m.spinRows.setValue(0, col + 3, c.typedIm[col]);
            m.spinRows.setValue(1, col, generalRe[col]);
            m.spinRows.setValue(1, col + 3, c.k.norm() > 0 ? generalIm[col] : 0.0);
        }
        const QStringList said = typed.apply();
        const QString word = QStringLiteral("is projected onto the directions the site allows");
        EXPECT_EQ(said.filter(word).size(), words) << said.join('\n').toStdString();
        for (const QString& w : said.filter(word))
            EXPECT_TRUE(w.startsWith(QStringLiteral("site 1 "))) << w.toStdString();
        const auto expectKept = [&](const char* when) {
            SCOPED_TRACE(when);
            const MagMode& p = typed.phase();
            ASSERT_EQ(p.magneticSites.size(), 2u);
            const AtomInfo& s = *p.sites[std::size_t(p.magneticSites[0])];
            EXPECT_LT((s.momentReal - c.keptRe).cwiseAbs().maxCoeff(), 1e-9) << s.momentReal.transpose();
            EXPECT_LT((s.momentImag - c.keptIm).cwiseAbs().maxCoeff(), 1e-9) << s.momentImag.transpose();
            const AtomInfo& g = *p.sites[std::size_t(p.magneticSites[1])];
            EXPECT_EQ(g.momentReal, generalRe);
            // |F_M| over the satellites' equivalents under the table's rotations (the 4-fold's powers too).
            std::vector<Eigen::Matrix3d> rotations{Eigen::Matrix3d::Identity()};
            for (std::size_t i = 0; i < rotations.size() && rotations.size() < 8; ++i) {
                const Eigen::Matrix3d next = p.operatorRotations[1] * rotations[i];
                if (std::none_of(rotations.begin(), rotations.end(),
                                 [&](const Eigen::Matrix3d& r) { return (r - next).cwiseAbs().maxCoeff() < 1e-9; }))
                    rotations.push_back(next);
            }
            int compared = 0;
            for (int h = -2; h <= 2; ++h)
                for (int k = -2; k <= 2; ++k)
                    for (int l = -2; l <= 2; ++l) {
                        const V Q = V(h, k, l) - c.k;
                        const double F = cellSum(p, Q).norm();
                        for (const Eigen::Matrix3d& R : rotations) {
                            const V Qe = R.inverse().transpose() * Q; // (R x).Qe = x.Q
                            EXPECT_NEAR(cellSum(p, Qe).norm(), F, 1e-9 * (1 + F)) << Q.transpose() << " / " << Qe.transpose();
                            ++compared;
                        }
                    }
            EXPECT_GT(compared, 125);
        };
        expectKept("applied");
        for (int col = 0; col < 3; ++col) {
            EXPECT_NEAR(m.spinRows.value(0, col), c.keptRe[col], 1e-9);
            EXPECT_NEAR(m.spinRows.value(0, col + 3), c.keptIm[col], 1e-9);
        }

        const QString path = file("table-moments.xml");
        m.askFileName = [path](const QString&, const QString&, const QString&, bool) { return path; };
        ASSERT_TRUE(texts(boxesShownBy([&] { m.findChild<QAction*>("actionSave_as")->trigger(); })).isEmpty());
        const QByteArray saved = contents(path);
        const QStringList reopened = texts(boxesShownBy([&] { m.findChild<QAction*>("actionLoad")->trigger(); }));
        EXPECT_TRUE(others(reopened).filter(word).isEmpty()) << reopened.join('\n').toStdString();
        ASSERT_TRUE(texts(boxesShownBy([&] { m.findChild<QAction*>("actionSave")->trigger(); })).isEmpty());
        EXPECT_EQ(contents(path), saved) << "a file whose moments keep their sites stays as it is";

        // The first site's stored moment made the typed one again.
        QString xml = QString::fromUtf8(saved);
        const QRegularExpression element(QStringLiteral("<magneticMoment [^>]*>"));
        const QRegularExpressionMatch first = element.match(xml);
        ASSERT_TRUE(first.hasMatch());
        QString tag = first.captured(0);
        const char* names[] = {"Rx", "Ry", "Rz", "Ix", "Iy", "Iz"};
        for (int i = 0; i < 6; ++i) {
            const double v = i < 3 ? c.typedRe[i] : c.typedIm[i - 3];
            const QRegularExpression attribute(QStringLiteral(" %1=\"[^\"]*\"").arg(QLatin1String(names[i])));
            const QString written = QStringLiteral(" %1=\"%2\"").arg(QLatin1String(names[i])).arg(v, 0, 'g', 17);
            if (tag.contains(attribute))
                tag.replace(attribute, written);
            else
                tag.insert(tag.size() - (tag.endsWith(QStringLiteral("/>")) ? 2 : 1), written);
        }
        xml.replace(first.capturedStart(), first.capturedLength(), tag);
        ASSERT_TRUE(writeFile(path, xml.toUtf8()));
        const QStringList opened = texts(boxesShownBy([&] { m.findChild<QAction*>("actionLoad")->trigger(); }));
        EXPECT_EQ(opened.filter(word).size(), words) << opened.join('\n').toStdString();
        expectKept("sample file opened");
    }
}

// An operator table whose rows give one operation two moment matrices (a 2-fold typed both as 2z and as
// 2z'), or a phase factor its products contradict (a 2-fold with 1/4 at k = 0, which twice is the identity
// with -1), is refused on Apply and on opening a sample file, naming the rows; the phase keeps the table
// and moments it had.
TEST_F(CifWindow, AnOperatorTableThatGivesOneOperationTwoMomentMatricesIsRefusedByItsRows)
{
    StructureWindow typed;
    MainWindowUnderTest& m = typed.window();
    typed.typeGroup(QStringLiteral("P2"));
    typed.typeCell(5, 5, 6, 90, 90, 90);
    typed.typeSites({{QStringLiteral("MFE3"), Eigen::Vector3d(0.13, 0.27, 0.41), 0.5, 1}});
    ASSERT_TRUE(typed.apply().isEmpty());
    typed.count("irrepnum")->setValue(1);
    typed.count("symopnum")->setValue(2);
    const auto setRow = [&](std::size_t row, const std::array<const char*, 6>& cells, double phase) {
        std::vector<QComboBox*>* columns[] = {&m.symopX, &m.symopY, &m.symopZ, &m.symopU, &m.symopV, &m.symopW};
        for (int i = 0; i < 6; ++i) {
            QComboBox* box = (*columns[i])[row];
            const int at = box->findText(QLatin1String(cells[std::size_t(i)]));
            ASSERT_GE(at, 0) << cells[std::size_t(i)];
            box->setCurrentIndex(at);
        }
        m.symopPhase[row]->setValue(phase);
    };
    setRow(1, {"-x", "-y", "z", "-u", "-v", "w"}, 0);
    ASSERT_TRUE(typed.apply().isEmpty());
    ASSERT_EQ(typed.phase().operatorRotations.size(), 2u);

    typed.count("symopnum")->setValue(3);
    setRow(2, {"-x", "-y", "z", "u", "v", "-w"}, 0);
    const QStringList said = typed.apply();
    EXPECT_FALSE(said.filter(QStringLiteral("row 3 with the rows before it gives the operation (-x, -y, z) another "
                                            "moment matrix or phase than row 2"))
                     .isEmpty())
        << said.join('\n').toStdString();
    EXPECT_EQ(typed.phase().operatorRotations.size(), 2u) << "the table it had";

    // A saved file whose 2-fold takes the phase 1/4.
    typed.count("symopnum")->setValue(2);
    ASSERT_TRUE(typed.apply().isEmpty());
    const QString path = file("inconsistent-table.xml");
    m.askFileName = [path](const QString&, const QString&, const QString&, bool) { return path; };
    ASSERT_TRUE(texts(boxesShownBy([&] { m.findChild<QAction*>("actionSave_as")->trigger(); })).isEmpty());
    QString xml = QString::fromUtf8(contents(path));
    const QRegularExpression operators(QStringLiteral("<operator [^>]*>"));
    auto it = operators.globalMatch(xml);
    ASSERT_TRUE(it.hasNext());
    it.next();
    ASSERT_TRUE(it.hasNext());
    const QRegularExpressionMatch second = it.next();
    QString tag = second.captured(0);
    tag.replace(QRegularExpression(QStringLiteral(" phase=\"[^\"]*\"")), QStringLiteral(" phase=\"0.25\""));
    xml.replace(second.capturedStart(), second.capturedLength(), tag);
    ASSERT_TRUE(writeFile(path, xml.toUtf8()));
    const QStringList opened = texts(boxesShownBy([&] { m.findChild<QAction*>("actionLoad")->trigger(); }));
    EXPECT_FALSE(opened.filter(QStringLiteral("row 2 with the rows before it gives the operation (x, y, z) another "
                                              "moment matrix or phase than row 1 (the identity)"))
                     .isEmpty())
        << opened.join('\n').toStdString();
    ASSERT_EQ(typed.phase().operatorPhases.size(), 2u);
    EXPECT_EQ(typed.phase().operatorPhases[1], 0.0) << "the phase it had";
}

// Phases of a magnetic superspace group (k = (0, 0, 0.3)) opened from a magnetic CIF, a site on a special
// position beside one in a general position. The moment held is the first harmonic m of the modulation
// Re(m exp(2 pi i k.L)), m = A exp(2 pi i k.x) for the modulation Re(A exp(2 pi i x4)) of the site at x.
// P-1.1(a,b,g)0 (the inversion through (1/4, 1/4, 1/4) reversing x4): at a centre of inversion
// M(-x4) = M(x4), so A is real and m = exp(2 pi i k.x) times a real vector, whose projection of a real a
// is cos(2 pi k.x) exp(2 pi i k.x) a. Cmm2.1(0,0,g)000: at (0, y, z) the mirror x keeps only m along a.
// The spin table enables the parts the site allows; the file's moment and a typed one that break the site
// are projected with a word, one the site allows is kept without a word; |F_M| is equal over each set of
// equivalent satellites, by a direct sum.
TEST_F(CifWindow, MomentsOfASuperspaceGroupKeepTheirSite)
{
    using V = Eigen::Vector3d;
    typeRutile();
    m().magneticSuperSpaceGroups() =
        MagneticSuperSpaceGroups(fixturePath(QStringLiteral("core/tables/data/ssg_small.txt")));
    m().magneticSuperSpaceGroups().magneticSpaceGroups = &m().magneticSpaceGroups;
    m().cifSettingChoice = [](const QStringList& items, QString* chosen) {
        *chosen = items.front();
        return true;
    };
    struct Case
    {
        const char* ssg;
        const char* parent;
        int number;
        V site;
        V fileMoment;          // real, as the file gives it
        V fileKeptRe, fileKeptIm;
        V typedRe, typedIm;    // typed into the spin table then
        V keptRe, keptIm;
        std::array<bool, 6> free;
    };
    const V a(1.5, 1, 0.5), zero = V::Zero();
    // cos and sin of 2 pi k.x at the two centres of inversion (1/4, 1/4, 1/4) and (1/4, 1/4, 3/4).
    const double c1 = std::cos(2 * M_PI * 0.075), s1 = std::sin(2 * M_PI * 0.075);
    const double c2 = std::cos(2 * M_PI * 0.225), s2 = std::sin(2 * M_PI * 0.225);
    const Case cases[] = {
        {"2.1.1.1.m4.1", "P -1", 2, {0.25, 0.25, 0.25}, a, c1 * c1 * a, c1 * s1 * a, a, zero, c1 * c1 * a,
         c1 * s1 * a, {true, true, true, true, true, true}},
        {"2.1.1.1.m4.1", "P -1", 2, {0.25, 0.25, 0.75}, a, c2 * c2 * a, c2 * s2 * a, c2 * a, s2 * a, c2 * a,
         s2 * a, {true, true, true, true, true, true}},
        {"35.1.13.1.m165.1", "C m m 2", 35, {0, 0.2, 0.1}, a, {1.5, 0, 0}, zero, a, {0.2, -0.3, 0.4},
         {1.5, 0, 0}, {0.2, 0, 0}, {true, false, false, true, false, false}},
    };
    const V general(0.13, 0.27, 0.41), generalRe(0.3, 0.7, 1.1), generalIm(0.2, -0.4, 0.6);
    const QString word = QStringLiteral("is projected onto the directions the site allows");
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 at %2 %3 %4").arg(QLatin1String(c.ssg)).arg(c.site[0]).arg(c.site[1]).arg(c.site[2]).toStdString());
        const auto row = [](const char* label, const V& x) {
            return QStringLiteral("%1 Fe3+ %2 %3 %4\n").arg(QLatin1String(label)).arg(x[0]).arg(x[1]).arg(x[2]);
        };
        const auto moment = [](const char* label, const V& v) {
            return QStringLiteral("%1 %2 %3 %4\n").arg(QLatin1String(label)).arg(v[0]).arg(v[1]).arg(v[2]);
        };
        const QString text =
            QStringLiteral("data_modulated\n_cell_length_a 5.0\n_cell_length_b 6.0\n_cell_length_c 7.0\n"
                           "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                           "_parent_space_group.name_H-M_alt '%1'\n_parent_space_group.IT_number %2\n"
                           "_space_group_magn.ssg_number \"%3\"\n"
                           "loop_\n_space_group_magn_ssg_transforms.id\n_space_group_magn_ssg_transforms.Pp_superspace\n"
                           "_space_group_magn_ssg_transforms.source\n1 a1,a2,a3,a4;0,0,0,0 ISO(3+d)D\n\n"
                           "loop_\n_parent_propagation_vector.id\n_parent_propagation_vector.kxkykz\nk1 [0 0 0.3]\n\n"
                           "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
                           "_atom_site_fract_y\n_atom_site_fract_z\n")
                .arg(QLatin1String(c.parent))
                .arg(c.number)
                .arg(QLatin1String(c.ssg)) +
            row("Fe1", c.site) + row("Fe2", general) +
            QStringLiteral("\nloop_\n_atom_site_moment.label\n_atom_site_moment.crystalaxis_x\n"
                           "_atom_site_moment.crystalaxis_y\n_atom_site_moment.crystalaxis_z\n") +
            moment("Fe1", c.fileMoment) + moment("Fe2", generalRe);
        ASSERT_TRUE(writeFile(file("modulated.mcif"), text.toUtf8()));
        QStringList shown;
        ASSERT_TRUE(load(file("modulated.mcif"), false, &shown)) << shown.join('\n').toStdString();
        const MagMode& p = w.phase();
        ASSERT_TRUE(p.useMSSG);
        ASSERT_FALSE(p.useBasisVectors);
        ASSERT_EQ(p.magneticSites.size(), 2u);
        const int fileWords = int((c.fileKeptRe - c.fileMoment).cwiseAbs().maxCoeff() > 1e-9) +
                              int(c.fileKeptIm.cwiseAbs().maxCoeff() > 1e-9);
        EXPECT_EQ(shown.join('\n').count(word), fileWords) << shown.join('\n').toStdString();
        const auto expectSite = [&](const V& re, const V& im, const char* when) {
            SCOPED_TRACE(when);
            const AtomInfo& s = *w.phase().sites[std::size_t(w.phase().magneticSites[0])];
            EXPECT_LT((s.momentReal - re).cwiseAbs().maxCoeff(), 1e-9) << s.momentReal.transpose();
            EXPECT_LT((s.momentImag - im).cwiseAbs().maxCoeff(), 1e-9) << s.momentImag.transpose();
        };
        expectSite(c.fileKeptRe, c.fileKeptIm, "opened");
        ASSERT_EQ(m().spinRows.count(), 2);
        for (int col = 0; col < 6; ++col) {
            EXPECT_EQ(m().spinRows.enabled(0, col), c.free[std::size_t(col)]) << "part " << col;
            EXPECT_TRUE(m().spinRows.enabled(1, col)) << "general site, part " << col;
        }

        for (int col = 0; col < 3; ++col) {
            m().spinRows.setValue(0, col, c.typedRe[col]);
            m().spinRows.setValue(0, col + 3, c.typedIm[col]);
            m().spinRows.setValue(1, col, generalRe[col]);
            m().spinRows.setValue(1, col + 3, generalIm[col]);
        }
        const QStringList said = w.apply();
        const int words = int((c.keptRe - c.typedRe).cwiseAbs().maxCoeff() > 1e-9) +
                          int((c.keptIm - c.typedIm).cwiseAbs().maxCoeff() > 1e-9);
        EXPECT_EQ(said.join('\n').count(word), words) << said.join('\n').toStdString();
        expectSite(c.keptRe, c.keptIm, "typed and applied");
        // |F_M| of the satellites H - k and their images under the group's rotations: an image of H - k
        // under a rotation that reverses k is a satellite H' + k, whose sum takes the conjugate moments.
        const MagMode& q = w.phase();
        const V k = q.propagationVector;
        Eigen::Matrix3d axes;
        for (int i = 0; i < 3; ++i)
            axes.col(i) = q.realBasisVectors[std::size_t(i)].normalized();
        const auto sum = [&](const V& Q, bool plus) {
            Eigen::Vector3cd F = Eigen::Vector3cd::Zero();
            for (const AtomInfo* atom : q.magneticCellAtoms.front()) {
                const Eigen::Vector3cd mj = plus ? Eigen::Vector3cd(atom->moment.conjugate()) : atom->moment;
                F += std::exp(std::complex<double>(0, 2 * M_PI * Q.dot(atom->position))) *
                     (axes.cast<std::complex<double>>() * mj);
            }
            return F.norm();
        };
        int compared = 0;
        for (int h = -2; h <= 2; ++h)
            for (int kk = -2; kk <= 2; ++kk)
                for (int l = -2; l <= 2; ++l) {
                    const V Q = V(h, kk, l) - k;
                    const double F = sum(Q, false);
                    for (const Symmetry_operator& o : q.magneticSuperSpaceGroup.operators) {
                        const V Qe = o.rotation.inverse().transpose() * Q;
                        const V d = Qe + k; // on the lattice for an H' - k satellite
                        const bool minus = (d - d.array().round().matrix()).cwiseAbs().maxCoeff() < 1e-9;
                        EXPECT_NEAR(sum(Qe, !minus), F, 1e-9 * (1 + F)) << Q.transpose() << " / " << Qe.transpose();
                        ++compared;
                    }
                }
        EXPECT_GE(compared, 250);
    }
}
