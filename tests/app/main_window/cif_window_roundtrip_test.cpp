// The files of the tests through the main window, as a person takes them: every CIF, magnetic CIF and
// sample file opened by File > Open, saved, opened and saved again gives the same bytes, the same
// messages and the same model on both opens; a magnetic group's BNS number and name survive the magnetic export and its
// reopening; and with a site row not yet filled in, every export and save refuses naming the row or
// leaves the row out.
#include "structure_fixture.h"
#include "samplefile_fixture.h"

#include "formats/cif_import.h"
#include "formats/cif_symmetry.h"
#include "formats/latex_tables.h"
#include "model/magmode.h"
#include "tests/fixture_path.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every CIF, magnetic CIF and sample file below tests/, wherever a test keeps it, in one order.
QStringList fixtureFiles()
{
    const QString root = fixturePath(QString());
    QStringList files;
    QDirIterator it(root, {QStringLiteral("*.cif"), QStringLiteral("*.mcif"), QStringLiteral("*.xml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

// The fixtures that are no model to open: a fragment of a sample file and the fuzzer's damaged seeds.
const QStringList& refusedFixtures()
{
    static const QStringList files{
        QStringLiteral("formats/data/samplefile_fit_flags.xml"),
        QStringLiteral("fuzz/corpus/samplefile/chosen_model_zero_coefficients.xml"),
        QStringLiteral("fuzz/corpus/samplefile/one_phase.xml"),
        QStringLiteral("fuzz/corpus/samplefile/three_phases.xml"),
    };
    return files;
}

QString number(double v)
{
    return QString::number(v + 0.0, 'g', 17);
}

QString vectorText(const Eigen::Vector3d& v)
{
    return number(v[0]) + QLatin1Char(' ') + number(v[1]) + QLatin1Char(' ') + number(v[2]);
}

// A position of the cell as six decimals in [0, 1): generated atoms are compared as sets.
QString cellPosition(const Eigen::Vector3d& v)
{
    QStringList parts;
    for (int i = 0; i < 3; ++i) {
        double x = std::round(v[i] * 1e6) / 1e6;
        x -= std::floor(x);
        parts << QString::number(x + 0.0, 'f', 6);
    }
    return parts.join(QLatin1Char(' '));
}

QString roundedMoment(const Eigen::Vector3d& m)
{
    QStringList parts;
    for (int i = 0; i < 3; ++i)
        parts << QString::number(std::round(m[i] * 1e6) / 1e6 + 0.0, 'f', 6);
    return parts.join(QLatin1Char(' '));
}

// The model as lines of text: per phase its group and magnetic group, cell, propagation vector, every
// site's values in full, its operations and the atoms of both cells (as sorted sets).
QStringList modelLines(MainWindowUnderTest& w)
{
    QStringList lines;
    for (std::size_t i = 0; i < w.phases.size(); ++i) {
        const MagMode& p = *w.phases[i];
        const auto& g = p.magneticSpaceGroup;
        lines << QStringLiteral("phase %1 group '%2' msg %3 bns '%4' '%5' parent '%6' %7 setting '%8'")
                     .arg(i)
                     .arg(p.spaceGroup)
                     .arg(p.useMSG)
                     .arg(g.bnsNumber, g.bnsSymbol, g.spaceGroupLabel)
                     .arg(g.spaceGroupNumber)
                     .arg(g.settingText);
        lines << QStringLiteral("cell ") + vectorText({p.a, p.b, p.c}) + QLatin1Char(' ') +
                     vectorText({p.alpha, p.beta, p.gamma});
        lines << QStringLiteral("k ") + vectorText(p.propagationVector);
        for (const AtomInfo* s : p.sites) {
            if (!s) {
                lines << QStringLiteral("site (empty row)");
                continue;
            }
            QString line = QStringLiteral("site %1 '%2' '%3' at %4 occ %5 B %6")
                               .arg(QString::fromStdString(s->label), QString::fromStdString(s->siteLabel),
                                    QString::fromStdString(s->typeSymbol), vectorText(s->position),
                                    number(s->occupancy), number(s->B));
            if (s->aniso)
                for (int r = 0; r < 3; ++r)
                    line += QStringLiteral(" beta ") + vectorText(s->Baniso->row(r).transpose());
            line += QStringLiteral(" moment ") + vectorText(s->momentReal) + QLatin1Char(' ') + vectorText(s->momentImag);
            lines << line;
        }
        QStringList operations;
        for (const Symmetry_operator& o : p.operators) {
            QString t;
            for (int r = 0; r < 3; ++r)
                t += vectorText(o.rotation.row(r).transpose()) + QLatin1Char('|');
            operations << t + cellPosition(o.translation) + QStringLiteral(" t") + QString::number(o.timeReversal);
        }
        operations.sort();
        lines << QStringLiteral("%1 operations, %2 in the table").arg(p.operators.size()).arg(p.numberOfOperators);
        lines << operations;
        QStringList atoms;
        for (const AtomInfo* a : p.cellAtoms)
            atoms << QStringLiteral("cell atom %1 %2").arg(QString::fromStdString(a->name), cellPosition(a->position));
        atoms.sort();
        lines << atoms;
        for (std::size_t d = 0; d < p.magneticCellAtoms.size(); ++d) {
            QStringList magnetic;
            for (const AtomInfo* a : p.magneticCellAtoms[d])
                magnetic << QStringLiteral("domain %1 atom %2 %3 moment %4")
                                .arg(d)
                                .arg(QString::fromStdString(a->name), cellPosition(a->position),
                                     roundedMoment(a->momentReal));
            magnetic.sort();
            lines << magnetic;
        }
    }
    return lines;
}

QString firstDifferentLine(const QStringList& a, const QStringList& b)
{
    for (int i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i]) return QStringLiteral("line %1:\n  %2\n  %3").arg(i + 1).arg(a[i], b[i]);
    return QStringLiteral("lengths %1 and %2 lines").arg(a.size()).arg(b.size());
}

// The BNS number a magnetic CIF names, or empty.
QString bnsNumberIn(const QByteArray& text)
{
    static const QRegularExpression number(QStringLiteral("_space_group[._]magn[._]number_BNS\\s+['\"]?([0-9.]+)"));
    return number.match(QString::fromUtf8(text)).captured(1);
}

class CifWindowRoundTrip : public ::testing::Test
{
protected:
    ~CifWindowRoundTrip() override { leaveSession(session); }
    MainWindowUnderTest& m() { return session->window(); }
    MagMode& phase() { return session->phase(); }
    QString file(const QString& name) const { return dir.filePath(name); }
    QAction* action(const char* name) { return m().findChild<QAction*>(QLatin1String(name)); }
    void newSession()
    {
        leaveSession(session);
        session = std::make_unique<StructureWindow>();
    }
    // File > Open, Save as and Export by their menu entries, a name typed into the dialog; the boxes shown.
    QStringList open(const QString& path)
    {
        m().askFileName = [path](const QString&, const QString&, const QString&, bool) { return path; };
        return texts(boxesShownBy([&] { action("actionLoad")->trigger(); }));
    }
    QStringList saveAs(const QString& path)
    {
        m().askFileName = [path](const QString&, const QString&, const QString&, bool) { return path; };
        return texts(boxesShownBy([&] { action("actionSave_as")->trigger(); }));
    }
    QStringList exportTo(const char* actionName, const QString& path)
    {
        m().cifExportFileName = [path](const QString&, const QString&) { return path; };
        return texts(boxesShownBy([&] { action(actionName)->trigger(); }));
    }

    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/cifroundtrip-XXXXXX")};
    std::unique_ptr<StructureWindow> session = std::make_unique<StructureWindow>();
};

TEST_F(CifWindowRoundTrip, EveryFixtureSavesOpensAndSavesTheSameBytes)
{
    const QStringList files = fixtureFiles();
    ASSERT_GE(files.size(), 20);
    for (const QString& fixture : files) {
        SCOPED_TRACE(fixture.toStdString());
        newSession();
        const QString name = QFileInfo(fixture).fileName();
        const QStringList opened = open(fixturePath(fixture));
        if (refusedFixtures().contains(fixture)) {
            EXPECT_EQ(opened.size(), 1) << opened.join('\n').toStdString();
            continue;
        }
        const QString first = file(name + QStringLiteral(".first.xml"));
        const QString second = file(name + QStringLiteral(".second.xml"));
        const QStringList model = modelLines(m());
        ASSERT_TRUE(saveAs(first).isEmpty());
        // The same messages on the second open as on the first (a site of no element said on both), but a
        // domain read on the arm its operation gives is saved there and has nothing to say the second time.
        const bool movesDomains =
            std::any_of(opened.begin(), opened.end(),
                        [](const QString& t) { return t.contains(QLatin1String("saving the file keeps it there")); });
        EXPECT_EQ(open(first), movesDomains ? QStringList() : opened);
        const QStringList reopened = modelLines(m());
        EXPECT_TRUE(model == reopened) << firstDifferentLine(model, reopened).toStdString();
        ASSERT_TRUE(saveAs(second).isEmpty());
        const QByteArray a = contents(first), b = contents(second);
        ASSERT_FALSE(a.isEmpty());
        EXPECT_TRUE(a == b) << samplefile_fixture::firstDifference(a, b).toStdString();
    }
}

// A site whose label names no element ("Wat") is said on the first open as on a reopening, and the phase
// the file gives is the one its sample file gives again: the operator table and magnetic cell of a plain
// phase, not an empty table that a reopening fills.
TEST_F(CifWindowRoundTrip, ASiteOfNoElementIsSaidAndBuiltAsOnReopening)
{
    const QString cif = fixturePath(QStringLiteral("formats/data/water_site_listed.cif"));
    const QStringList waiting{QStringLiteral("Site 11 (Wat) has no element: choose one in the site table.")};
    EXPECT_EQ(open(cif), waiting);
    const MagMode fromCif(phase());
    ASSERT_EQ(fromCif.sites.size(), 11u);
    ASSERT_TRUE(fromCif.sites[10]);
    EXPECT_EQ(fromCif.sites[10]->siteLabel, "Wat");
    EXPECT_EQ(fromCif.cellAtoms.size(), 44u); // eleven general positions of four operations
    ASSERT_TRUE(saveAs(file(QStringLiteral("water.xml"))).isEmpty());
    EXPECT_EQ(open(file(QStringLiteral("water.xml"))), waiting);
    EXPECT_EQ(phase().numberOfOperators, fromCif.numberOfOperators);
    EXPECT_EQ(phase().operatorRotations, fromCif.operatorRotations);
    EXPECT_EQ(phase().magneticCellAtoms.size(), fromCif.magneticCellAtoms.size());
    EXPECT_EQ(phase().cellAtoms.size(), fromCif.cellAtoms.size());
}

// One row of magnetic_fixture_groups.txt: a magnetic fixture and its group as read, by spglib.
struct FixtureGroup
{
    QString file; // below tests/
    QString number;
    QString name;
    std::vector<Symmetry_operator> operations;
};

std::vector<FixtureGroup> fixtureGroups()
{
    std::vector<FixtureGroup> rows;
    const QString table = QString::fromUtf8(contents(fixturePath(QStringLiteral("app/main_window/data/magnetic_fixture_groups.txt"))));
    for (const QString& line : table.split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const QStringList part = line.split(QStringLiteral(" | "));
        if (part.size() != 4) return {};
        FixtureGroup row{part[0], part[1], part[2], {}};
        for (const QString& text : part[3].split(QLatin1Char(';'))) {
            Symmetry_operator op;
            if (!cif::parseTriplet(text, true, op, nullptr)) return {};
            row.operations.push_back(op);
        }
        rows.push_back(row);
    }
    return rows;
}

// Every magnetic fixture below tests/ by File > Open, after Apply, and after Save as and opening the saved
// file: File > Export > mcif writes the operations of the file's group as read and spglib's BNS number of
// those operations (make_magnetic_fixture_groups.py), with its name, which is the number the file states
// where that names them; the export opened again has the number it wrote, also after a sample-file round
// trip. A number that names another group than the listed operations form is kept beside them as the file
// gave it.
TEST_F(CifWindowRoundTrip, MagneticExportsWriteTheGroupSpglibFindsForTheirOperations)
{
    const std::vector<FixtureGroup> rows = fixtureGroups();
    QStringList tabled, magnetic;
    for (const FixtureGroup& row : rows)
        tabled << row.file;
    for (const QString& fixture : fixtureFiles())
        if (fixture.endsWith(QLatin1String(".mcif"))) magnetic << fixture;
    ASSERT_EQ(tabled, magnetic) << "make_magnetic_fixture_groups.py writes a row for every magnetic fixture";
    int named = 0;
    for (const FixtureGroup& row : rows) {
        SCOPED_TRACE(row.file.toStdString());
        const QString name = QFileInfo(row.file).completeBaseName();
        const QString given = bnsNumberIn(contents(fixturePath(row.file)));
        for (const QString& road : {QStringLiteral("opened"), QStringLiteral("applied"), QStringLiteral("saved")}) {
            SCOPED_TRACE(road.toStdString());
            newSession();
            ASSERT_LE(open(fixturePath(row.file)).size(), 1);
            if (road == QLatin1String("opened") && !given.isEmpty()) {
                EXPECT_EQ(phase().magneticSpaceGroup.bnsNumber, given);
                ++named;
            }
            if (road != QLatin1String("opened")) session->apply();
            if (road == QLatin1String("saved")) {
                ASSERT_TRUE(saveAs(file(name + QStringLiteral(".xml"))).isEmpty());
                ASSERT_LE(open(file(name + QStringLiteral(".xml"))).size(), 1);
            }
            const QString exported = file(name + QLatin1Char('.') + road + QStringLiteral(".mcif"));
            ASSERT_TRUE(exportTo("actionMcif", exported).isEmpty());
            const QByteArray text = contents(exported);
            cif::Structure back;
            QString why;
            ASSERT_TRUE(cif::readCif(text, back, &why)) << why.toStdString();
            EXPECT_TRUE(cif::sameOperationSet(cif::withCentrings(back.operations, back.centrings), row.operations, true))
                << text.toStdString();
            const QString written = bnsNumberIn(text);
            if (given == row.number) {
                EXPECT_EQ(written, given) << text.toStdString();
            }
            // Every export names the group its operations form, whatever the file stated.
            ASSERT_FALSE(written.isEmpty()) << text.toStdString();
            EXPECT_EQ(written, row.number) << text.toStdString();
            EXPECT_EQ(back.bnsName.remove(QLatin1Char(' ')), row.name);
            ASSERT_TRUE(open(exported).isEmpty());
            EXPECT_EQ(phase().magneticSpaceGroup.bnsNumber, written);
            if (road != QLatin1String("opened")) continue;
            ASSERT_TRUE(saveAs(file(name + QStringLiteral(".export.xml"))).isEmpty());
            ASSERT_TRUE(open(file(name + QStringLiteral(".export.xml"))).isEmpty());
            const QString again = file(name + QStringLiteral(".again.mcif"));
            ASSERT_TRUE(exportTo("actionMcif", again).isEmpty());
            EXPECT_EQ(bnsNumberIn(contents(again)), written);
        }
    }
    EXPECT_GE(named, 10);
}

// A P_I4/mmm-named file whose listed operations form P_Immm, its moments all zero (given so, or against their
// sites and projected to zero at the open): File > Open, Apply, File > Export > mcif writes the file's
// operations, not the grey group of the nuclear ones that zero moments keep too.
TEST_F(CifWindowRoundTrip, AppliedListedOperationsWithZeroMomentsExportTheFilesGroup)
{
    const QByteArray text = contents(fixturePath(QStringLiteral("formats/data/body_anticentred_orthorhombic_subset.mcif")));
    cif::Structure original;
    QString why;
    ASSERT_TRUE(cif::readCif(text, original, &why)) << why.toStdString();
    const std::vector<Symmetry_operator> listed = cif::withCentrings(original.operations, original.centrings);
    ASSERT_EQ(listed.size(), 16u);
    int row = 0;
    for (const char* moments : {"Fe1 0 0 0\nFe2 0 0 0\n", "Fe1 0 0 3.2\nFe2 0 2.1 0\n"}) {
        SCOPED_TRACE(moments);
        QByteArray changed = text;
        changed.replace("Fe1 0 3.2 0\nFe2 0 0 2.1\n", moments);
        ASSERT_NE(changed, text);
        const QString path = file(QStringLiteral("zero_moments_%1.mcif").arg(++row));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(changed);
        f.close();
        newSession();
        EXPECT_LE(open(path).size(), 1);
        session->apply();
        const QString exported = file(QStringLiteral("zero_moments_%1.export.mcif").arg(row));
        ASSERT_TRUE(exportTo("actionMcif", exported).isEmpty());
        cif::Structure back;
        ASSERT_TRUE(cif::readCif(contents(exported), back, &why)) << why.toStdString();
        EXPECT_TRUE(cif::sameOperationSet(cif::withCentrings(back.operations, back.centrings), listed, true))
            << contents(exported).toStdString();
    }
}

// Every CIF and magnetic CIF fixture of the formats tests by every road a person takes: opened, after Apply,
// saved and opened again, exported and opened again: the crystal system (which ties the cell in the powder
// fit) is the one of the file's operations that make_listed_systems.py takes from spglib.
TEST_F(CifWindowRoundTrip, TheCrystalSystemOfEveryFixtureIsTheSameOnEveryRoad)
{
    int rows = 0;
    for (const QString& line :
         QString::fromUtf8(contents(fixturePath(QStringLiteral("formats/data/listed_systems.txt"))))
             .split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (f.size() != 3 || line.startsWith(QLatin1Char('#'))) continue;
        ++rows;
        const QString& fixture = f[0];
        const std::string system = f[2].toStdString();
        SCOPED_TRACE(fixture.toStdString());
        newSession();
        ASSERT_LE(open(fixturePath(QStringLiteral("formats/data/") + fixture)).size(), 1);
        EXPECT_EQ(phase().crystalSystem.toStdString(), system) << "opened";
        session->apply();
        EXPECT_EQ(phase().crystalSystem.toStdString(), system) << "after Apply";
        const QString name = QFileInfo(fixture).completeBaseName();
        ASSERT_TRUE(saveAs(file(name + QStringLiteral(".system.xml"))).isEmpty());
        ASSERT_LE(open(file(name + QStringLiteral(".system.xml"))).size(), 1);
        EXPECT_EQ(phase().crystalSystem.toStdString(), system) << "saved and opened again";
        const bool magnetic = fixture.endsWith(QLatin1String(".mcif"));
        const QString exported =
            file(name + (magnetic ? QStringLiteral(".system.mcif") : QStringLiteral(".system.cif")));
        ASSERT_TRUE(exportTo(magnetic ? "actionMcif" : "actionCif", exported).isEmpty());
        ASSERT_LE(open(exported).size(), 1);
        EXPECT_EQ(phase().crystalSystem.toStdString(), system) << "exported and opened again";
    }
    EXPECT_GE(rows, 20);
}

// A sample file whose tensor breaks its site's symmetry (Mn on the 3-fold axis of P6_3/mmc with B12 = 0,
// where beta12 = beta11 / 2): File > Open averages it over the site's operations and says so by site.
TEST_F(CifWindowRoundTrip, ASampleFileTensorAgainstItsSiteIsAveragedWithAWord)
{
    ASSERT_TRUE(open(fixturePath(QStringLiteral("formats/data/site_symmetry/beta_p63mmc.cif"))).isEmpty());
    const double b11 = (*phase().sites[0]->Baniso)(0, 0);
    ASSERT_NEAR((*phase().sites[0]->Baniso)(0, 1), b11 / 2, 1e-12);
    const QString saved = file(QStringLiteral("mn_on_the_axis.xml"));
    ASSERT_TRUE(saveAs(saved).isEmpty());
    QString text = QString::fromUtf8(contents(saved));
    static const QRegularExpression b12(QStringLiteral("B12=\"[^\"]*\""));
    const QRegularExpressionMatch first = b12.match(text);
    ASSERT_TRUE(first.hasMatch());
    text.replace(first.capturedStart(), first.capturedLength(), QStringLiteral("B12=\"0\""));
    const QString broken = file(QStringLiteral("mn_broken.xml"));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    newSession();
    const QStringList shown = open(broken);
    ASSERT_EQ(shown.size(), 1) << shown.join('\n').toStdString();
    EXPECT_TRUE(shown[0].contains(QLatin1String("site 1 (")) &&
                shown[0].contains(QLatin1String("break the symmetry")))
        << shown[0].toStdString();
    const Eigen::Matrix3d beta = *phase().sites[0]->Baniso;
    EXPECT_NEAR(beta(0, 0), beta(1, 1), 1e-12);
    EXPECT_NEAR(beta(0, 1), beta(0, 0) / 2, 1e-12);
    EXPECT_NEAR(beta(0, 2), 0, 1e-12);
    EXPECT_NEAR(beta(1, 2), 0, 1e-12);
}

// Every CIF and magnetic CIF fixture opened and exported by File > Export > cif and mcif: the nuclear export
// is written for each, the magnetic one for each phase with magnetic sites (else refused, writing nothing),
// and each export opens again. With QUORVEX_CIF_EXPORT_DIR set the exports go there, named after the
// fixture, for the outside readers' check (cif_outside_readers.py).
TEST_F(CifWindowRoundTrip, EveryFixtureExportsAsCifAndMcif)
{
    const QByteArray outside = qgetenv("QUORVEX_CIF_EXPORT_DIR");
    const QDir out(outside.isEmpty() ? dir.path() : QString::fromLocal8Bit(outside));
    int files = 0, magnetic = 0;
    for (const QString& fixture : fixtureFiles()) {
        if (fixture.endsWith(QLatin1String(".xml"))) continue;
        SCOPED_TRACE(fixture.toStdString());
        ++files;
        newSession();
        const QStringList opened = open(fixturePath(fixture));
        // A site of no element waits in the site table and stays out of the exports.
        EXPECT_LE(opened.size(), 1) << opened.join('\n').toStdString();
        const QString name = QFileInfo(fixture).completeBaseName();
        const bool hasMagneticSites = !phase().magneticSites.empty();
        const QString cif = out.filePath(name + QStringLiteral(".window.cif"));
        const QString mcif = out.filePath(name + QStringLiteral(".window.mcif"));
        QFile::remove(cif);
        QFile::remove(mcif);
        EXPECT_TRUE(exportTo("actionCif", cif).isEmpty());
        const QStringList shown = exportTo("actionMcif", mcif);
        if (hasMagneticSites) {
            ++magnetic;
            EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
        } else {
            EXPECT_EQ(shown.size(), 1);
            EXPECT_FALSE(QFile::exists(mcif));
        }
        // The magnetic export once more after Apply, and after Save as and opening the saved file: the
        // outside readers hold each one's operations and number against spglib's group of the fixture's.
        if (hasMagneticSites && fixture.endsWith(QLatin1String(".mcif"))) {
            const QString applied = out.filePath(name + QStringLiteral(".applied.mcif"));
            const QString saved = out.filePath(name + QStringLiteral(".saved.mcif"));
            QFile::remove(applied);
            QFile::remove(saved);
            newSession();
            EXPECT_LE(open(fixturePath(fixture)).size(), 1);
            session->apply();
            EXPECT_TRUE(exportTo("actionMcif", applied).isEmpty());
            ASSERT_TRUE(saveAs(file(name + QStringLiteral(".applied.xml"))).isEmpty());
            EXPECT_LE(open(file(name + QStringLiteral(".applied.xml"))).size(), 1);
            EXPECT_TRUE(exportTo("actionMcif", saved).isEmpty());
        }
        for (const QString& written : {cif, mcif}) {
            if (!QFile::exists(written)) continue;
            SCOPED_TRACE(written.toStdString());
            EXPECT_LE(open(written).size(), 1);
        }
    }
    EXPECT_GE(files, 20);
    EXPECT_GE(magnetic, 10);
}

// A phase with the "Number of sites" box raised by one with its up arrow: File > Export > cif and mcif
// refuse naming the empty row and write nothing, Save as leaves the row's site out (the file opens again
// with the row empty), the LaTeX table is the one without the row. The same after an Apply.
TEST_F(CifWindowRoundTrip, AnEmptySiteRowIsRefusedByNameOrLeftOut)
{
    for (const QString& fixture : {QStringLiteral("spinel_origin2.cif"), QStringLiteral("lamno3_pnma.mcif")}) {
        SCOPED_TRACE(fixture.toStdString());
        newSession();
        ASSERT_TRUE(open(fixturePath(QStringLiteral("formats/data/") + fixture)).isEmpty());
        const int sites = int(phase().sites.size());
        const QString table = latextables::nuclearTable(phase(), {});
        auto* count = session->count("sitenum");
        ASSERT_EQ(count->value(), sites);
        QTest::keyClick(count, Qt::Key_Up);
        ASSERT_EQ(count->value(), sites + 1);
        ASSERT_EQ(phase().sites.size(), std::size_t(sites + 1));
        EXPECT_FALSE(phase().sites.back());
        const QString empty =
            QStringLiteral("site row %1 is empty; fill it in or lower the number of sites").arg(sites + 1);
        for (const bool applied : {false, true}) {
            SCOPED_TRACE(applied ? "after Apply" : "as raised");
            if (applied) {
                EXPECT_FALSE(session->apply().isEmpty()); // the row waits for its label
            }
            for (const char* entry : {"actionCif", "actionMcif"}) {
                SCOPED_TRACE(entry);
                const QString path = file(fixture + QLatin1String(entry));
                const QStringList shown = exportTo(entry, path);
                ASSERT_EQ(shown.size(), 1);
                // The spinel's magnetic export says first that it has no magnetic sites.
                if (fixture.endsWith(QLatin1String(".mcif")) || QByteArray(entry) == "actionCif") {
                    EXPECT_TRUE(shown[0].contains(empty)) << shown[0].toStdString();
                }
                EXPECT_FALSE(QFile::exists(path));
            }
            QApplication::clipboard()->setText(QStringLiteral("before"));
            boxesShownBy([&] { action("actionNuclear_structure_table")->trigger(); });
            EXPECT_EQ(QApplication::clipboard()->text().toStdString(), table.toStdString());

            const QString saved = file(fixture + QLatin1String(applied ? ".applied.xml" : ".xml"));
            ASSERT_TRUE(saveAs(saved).isEmpty());
            EXPECT_EQ(contents(saved).count("<position "), sites);
        }
        // Opened again, the row is there and still empty, and the file says which row waits.
        const QStringList reopened = open(file(fixture + QStringLiteral(".xml")));
        ASSERT_EQ(reopened.size(), 1);
        EXPECT_TRUE(reopened[0].startsWith(QStringLiteral("Site %1 ").arg(sites + 1))) << reopened[0].toStdString();
        ASSERT_EQ(phase().sites.size(), std::size_t(sites + 1));
        EXPECT_FALSE(phase().sites.back());
        EXPECT_EQ(latextables::nuclearTable(phase(), {}).toStdString(), table.toStdString());
    }
}

} // namespace
