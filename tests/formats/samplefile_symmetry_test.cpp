// The symmetry a phase holds beyond its symbol through the sample file: the nuclear operations of a
// group that is no table entry, the magnetic group's BNS record and parent, the cells they generate;
// a second save of an unchanged model; cells and occupancies the reader refuses.

#include "formats/cif_export.h"
#include "formats/cif_import.h"
#include "formats/cif_symmetry.h"
#include "formats/samplefile.h"
#include "symmetry/spacegroupsymbols.h"
#include "tests/fixture_path.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cmath>

namespace {

SampleReadOptions noData()
{
    SampleReadOptions o;
    o.readPatternData = false;
    return o;
}

MagneticSpaceGroups& groups()
{
    static MagneticSpaceGroups table;
    return table;
}

QByteArray fixture(const char* name)
{
    QFile f(fixturePath(QStringLiteral("formats/data/") + QLatin1String(name)));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

std::unique_ptr<MagMode> imported(const QByteArray& text)
{
    cif::Structure s;
    QString why;
    EXPECT_TRUE(cif::readCif(text, s, &why)) << why.toStdString();
    cif::Tables t;
    t.magneticSpaceGroups = &groups();
    auto p = cif::buildPhase(s, t, nullptr, &why);
    EXPECT_TRUE(p) << why.toStdString();
    return p;
}

QByteArray saved(const MagMode& phase)
{
    SampleFile m;
    m.phases.push_back(std::make_unique<MagMode>(phase));
    return writeSampleFile(m);
}

// Reopens the document as the window does: the reader, the magnetic group from the table by its
// symbol in the stored setting (the space-group entry), the stored record laid on, then the cells.
SampleFile reopened(const QByteArray& bytes)
{
    SampleFile back;
    const SampleFileResult r = parseSampleFile(bytes, "road.xml", back, noData());
    EXPECT_TRUE(r.ok) << r.message.toStdString();
    if (!r.ok || back.phases.empty()) return back;
    MagMode& p = *back.phases.front();
    SpaceGroupSymbols table;
    if (table.getGenerators(p.spaceGroup).isEmpty()) {
        const Symmetry_operator& T = p.msgTransformation;
        MagneticSpaceGroups::MagneticSpaceGroup g = groups().getMSG(p.spaceGroup, T.rotation, T.translation);
        if (!g.bnsSymbol.isEmpty()) {
            p.useMSG = true;
            p.spaceGroup = g.bnsSymbol;
            p.magneticSpaceGroup = g;
            samplefile::restoreListedSymmetry(p, back.listedSymmetry.front());
        }
    }
    p.setCenteringLabel();
    p.rebuildCell = true;
    p.gencell();
    for (std::size_t j = 0; j < p.magneticSites.size(); ++j)
        p.calcMoment(int(j));
    p.genmagcell();
    return back;
}

QString firstDifference(const QByteArray& a, const QByteArray& b)
{
    const QList<QByteArray> la = a.split('\n'), lb = b.split('\n');
    for (int i = 0; i < std::min(la.size(), lb.size()); ++i)
        if (la[i] != lb[i]) return QStringLiteral("line %1:\n  %2\n  %3").arg(i + 1).arg(QString(la[i]), QString(lb[i]));
    return QStringLiteral("lengths %1 and %2 lines").arg(la.size()).arg(lb.size());
}

Eigen::Vector3d reduced(Eigen::Vector3d v)
{
    for (int i = 0; i < 3; ++i) {
        v[i] -= std::floor(v[i]);
        if (v[i] > 1.0 - 1e-6) v[i] = 0.0;
    }
    return v;
}

// Same atoms (element, position modulo the cell, moment) in any order.
void expectSameAtoms(const std::vector<AtomInfo*>& expected, const std::vector<AtomInfo*>& actual, const char* what)
{
    ASSERT_EQ(expected.size(), actual.size()) << what;
    for (const AtomInfo* e : expected) {
        bool found = false;
        for (const AtomInfo* a : actual)
            found = found || (a->name == e->name && (reduced(a->position) - reduced(e->position)).norm() < 1e-6 &&
                              (a->momentReal - e->momentReal).norm() < 1e-6);
        EXPECT_TRUE(found) << what << ": " << e->name << " at " << e->position.transpose() << " moment "
                           << e->momentReal.transpose();
    }
}

void expectSameCells(const MagMode& expected, const MagMode& actual)
{
    expectSameAtoms(expected.cellAtoms, actual.cellAtoms, "nuclear cell");
    ASSERT_EQ(expected.magneticCellAtoms.size(), actual.magneticCellAtoms.size());
    for (std::size_t d = 0; d < expected.magneticCellAtoms.size(); ++d)
        expectSameAtoms(expected.magneticCellAtoms[d], actual.magneticCellAtoms[d], "magnetic cell");
}

int count(const std::vector<AtomInfo*>& atoms, const char* element)
{
    int n = 0;
    for (const AtomInfo* a : atoms)
        n += a->label.rfind(element, 0) == 0 ? 1 : 0;
    return n;
}

// The document without the given elements, as a file written before they existed.
QByteArray without(const QByteArray& bytes, std::initializer_list<const char*> names)
{
    tinyxml2::XMLDocument doc;
    EXPECT_EQ(doc.Parse(bytes.constData(), std::size_t(bytes.size())), tinyxml2::XML_SUCCESS);
    tinyxml2::XMLElement* s = doc.RootElement()->FirstChildElement("sample")->FirstChildElement("symmetry");
    for (const char* n : names)
        if (tinyxml2::XMLElement* e = s->FirstChildElement(n)) s->DeleteChild(e);
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    return QByteArray(printer.CStr());
}

TEST(SampleFileSymmetry, ListedOperationsGenerateTheSameCellsAfterReopening)
{
    const auto original = imported(fixture("tetragonal_afm_along_a.mcif"));
    ASSERT_TRUE(original);
    // As imported: no table group, the operations kept as listed (16 x the two translations), the
    // magnetic cell from the operator table, the BNS group only named. Whatever magnetic cell the import
    // builds, the reopened phase must build the same.
    ASSERT_FALSE(original->useMSG);
    EXPECT_EQ(original->operators.size(), 32u);
    EXPECT_EQ(original->magneticSpaceGroup.bnsNumber, QStringLiteral("124.360"));
    // Mn at 0 and 1/2 along a, O1 at (0,1/2,1/2) and (1/2,1/2,1/2), O2 at 1/4 and 3/4 along a (three
    // atoms with the identity alone).
    ASSERT_EQ(original->cellAtoms.size(), 6u);
    ASSERT_EQ(count(original->cellAtoms, "MMN"), 2);
    ASSERT_EQ(original->magneticCellAtoms.size(), 1u);
    ASSERT_FALSE(original->magneticCellAtoms.front().empty());

    const QByteArray bytes = saved(*original);
    const SampleFile back = reopened(bytes);
    ASSERT_EQ(back.phases.size(), 1u);
    const MagMode& p = *back.phases.front();
    EXPECT_TRUE(cif::sameOperationSet(original->operators, p.operators, false));
    EXPECT_EQ(p.magneticSpaceGroup.bnsNumber, QStringLiteral("124.360"));
    EXPECT_EQ(p.magneticSpaceGroup.bnsSymbol, original->magneticSpaceGroup.bnsSymbol);
    EXPECT_FALSE(p.magneticSpaceGroup.bnsSymbol.isEmpty());
    EXPECT_EQ(p.magneticSpaceGroup.spaceGroupLabel, original->magneticSpaceGroup.spaceGroupLabel);
    EXPECT_EQ(p.magneticSpaceGroup.spaceGroupNumber, original->magneticSpaceGroup.spaceGroupNumber);
    expectSameCells(*original, p);
    // And a second save of the reopened phase writes the same document.
    const QByteArray again = saved(p);
    EXPECT_TRUE(again == bytes) << firstDifference(bytes, again).toStdString();
}

TEST(SampleFileSymmetry, FilesWithoutTheListedElementsReadAsBefore)
{
    const auto original = imported(fixture("tetragonal_afm_along_a.mcif"));
    ASSERT_TRUE(original);
    const QByteArray older = without(saved(*original), {"nuclearOperations", "magneticGroup"});
    SampleFile back;
    ASSERT_TRUE(parseSampleFile(older, "older.xml", back, noData()).ok);
    const MagMode& p = *back.phases.front();
    EXPECT_TRUE(p.operators.empty());
    EXPECT_TRUE(p.magneticSpaceGroup.bnsNumber.isEmpty());
    ASSERT_EQ(back.listedSymmetry.size(), 1u);
    EXPECT_FALSE(back.listedSymmetry.front().hasOperations);
    EXPECT_FALSE(back.listedSymmetry.front().hasMagneticGroup);
    // Nothing is added on saving it again.
    const QByteArray again = writeSampleFile(back);
    EXPECT_TRUE(again == older) << firstDifference(older, again).toStdString();
}

TEST(SampleFileSymmetry, TableGroupsStoreNoOperations)
{
    const auto p = imported(fixture("spinel_origin2.cif"));
    ASSERT_TRUE(p);
    const QByteArray bytes = saved(*p);
    EXPECT_FALSE(bytes.contains("nuclearOperations"));
    EXPECT_FALSE(bytes.contains("magneticGroup"));
}

// CIF -> model -> sample file -> reopen -> magnetic CIF -> model: the group, its parent, the nuclear
// operations and every atom of both cells.
TEST(SampleFileSymmetry, MagneticGroupParentSurvivesTheRoad)
{
    const auto original = imported(fixture("tetragonal_afm_doubled.mcif"));
    ASSERT_TRUE(original);
    ASSERT_TRUE(original->useMSG);
    const SampleFile back = reopened(saved(*original));
    const MagMode& p = *back.phases.front();
    EXPECT_TRUE(p.useMSG);
    EXPECT_EQ(p.spaceGroup, original->spaceGroup);
    EXPECT_EQ(p.magneticSpaceGroup.bnsNumber, original->magneticSpaceGroup.bnsNumber);
    EXPECT_EQ(p.magneticSpaceGroup.spaceGroupLabel, QStringLiteral("P 4/m m m"));
    EXPECT_EQ(p.magneticSpaceGroup.spaceGroupNumber, 123);
    EXPECT_EQ(p.magneticSpaceGroup.spaceGroupSettingText, original->magneticSpaceGroup.spaceGroupSettingText);
    EXPECT_TRUE(cif::sameOperationSet(original->operators, p.operators, false));
    expectSameCells(*original, p);

    cif::ExportInput in;
    in.phase = &p;
    in.magneticSpaceGroups = &groups();
    const cif::ExportResult r = cif::writeMagneticCif(in);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    // For the outside readers' check (cif_outside_readers.py), when it asks for the exports.
    const QByteArray dir = qgetenv("QUORVEX_CIF_EXPORT_DIR");
    if (!dir.isEmpty()) {
        QFile out(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("tetragonal_afm_doubled_road_export.mcif")));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(r.text.toUtf8());
    }
    EXPECT_TRUE(r.text.contains(QLatin1String("_parent_space_group.IT_number      123"))) << r.text.toStdString();
    EXPECT_FALSE(r.text.contains(QLatin1String("_parent_space_group.name_H-M_alt   ?")));
    cif::Structure s;
    QString why;
    ASSERT_TRUE(cif::readCif(r.text.toUtf8(), s, &why)) << why.toStdString();
    EXPECT_EQ(s.symbol, QStringLiteral("P 4/m m m"));
    EXPECT_EQ(s.itNumber, 123);
    const auto again = imported(r.text.toUtf8());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->magneticSpaceGroup.bnsNumber, original->magneticSpaceGroup.bnsNumber);
    expectSameCells(*original, *again);
}

// The reader alone (no look-up of the group by its symbol) keeps the BNS number and symbol the file
// stores, so a write, read, write gives the same document; also for a record that holds nothing else.
TEST(SampleFileSymmetry, TheReaderAloneKeepsTheBnsRecordOfATabledGroup)
{
    struct Case
    {
        const char* file;
        const char* bns; // as the fixture's _space_group_magn.number_BNS gives it
        bool bare;       // the record without its parent and vector
    };
    for (const Case& c :
         {Case{"iron_bcc_ferro.mcif", "139.537", false}, Case{"lamno3_pnma.mcif", "62.448", false},
          Case{"tetragonal_afm_along_a.mcif", "124.360", false},
          Case{"monoclinic_anticentred_setting.mcif", "15.90", false},
          Case{"monoclinic_setting_subgroup.mcif", "15.90", false},
          Case{"iron_bcc_ferro.mcif", "139.537", true}}) {
        SCOPED_TRACE(std::string(c.file) + (c.bare ? " bare" : ""));
        auto phase = imported(fixture(c.file));
        ASSERT_TRUE(phase);
        ASSERT_EQ(phase->magneticSpaceGroup.bnsNumber, QLatin1String(c.bns));
        if (c.bare) {
            MagneticSpaceGroups::MagneticSpaceGroup& g = phase->magneticSpaceGroup;
            g.spaceGroupLabel.clear();
            g.spaceGroupNumber = 0;
            g.spaceGroupSettingText.clear();
            g.settingText.clear();
            g.propagationVector.setZero();
        }
        const QByteArray first = saved(*phase);
        ASSERT_TRUE(first.contains("bnsNumber=\"" + QByteArray(c.bns) + "\""));
        SampleFile back;
        ASSERT_TRUE(parseSampleFile(first, "first.xml", back, noData()).ok);
        ASSERT_EQ(back.phases.size(), 1u);
        EXPECT_EQ(back.phases.front()->magneticSpaceGroup.bnsNumber, QLatin1String(c.bns));
        EXPECT_EQ(back.phases.front()->magneticSpaceGroup.bnsSymbol, phase->magneticSpaceGroup.bnsSymbol);
        const QByteArray second = writeSampleFile(back);
        EXPECT_TRUE(first == second) << firstDifference(first, second).toStdString();
    }
}

// A group record kept beside the listed operations it does not generate (they are a subgroup of it) keeps
// the file's setting of the group (c,-b,a;1/4,0,0 for BNS 15.90): the sample file stores it, and the table's
// group of the stored number in the stored setting, which a reopening through the window takes, is the
// record the import made; the file's own operations of the group in that setting are among its operations.
TEST(SampleFileSymmetry, AGroupRecordBesideListedOperationsKeepsTheFilesSetting)
{
    auto phase = imported(fixture("monoclinic_setting_subgroup.mcif"));
    ASSERT_TRUE(phase);
    EXPECT_FALSE(phase->useMSG);
    ASSERT_EQ(phase->magneticSpaceGroup.bnsNumber, QLatin1String("15.90"));
    QString setting = MagneticSpaceGroups::conversionOperatorToString(cif::invertedSetting(phase->msgTransformation));
    EXPECT_EQ(setting.remove(QLatin1Char(' ')).toStdString(), "(c,-b,a;1/4,0,0)");
    const std::vector<Symmetry_operator> record(phase->magneticSpaceGroup.bnsOperators.begin(),
                                                phase->magneticSpaceGroup.bnsOperators.end());
    // monoclinic_anticentred_setting.mcif lists the group's operations in this setting
    cif::Structure whole;
    QString why;
    ASSERT_TRUE(cif::readCif(fixture("monoclinic_anticentred_setting.mcif"), whole, &why))
        << why.toStdString();
    for (const Symmetry_operator& o : cif::withCentrings(whole.operations, whole.centrings)) {
        const bool found = std::any_of(record.begin(), record.end(), [&o](const Symmetry_operator& r) {
            return cif::sameOperation(r, o, true);
        });
        EXPECT_TRUE(found) << o.rotation << "\n" << o.translation.transpose() << " " << o.timeReversal;
    }

    const QByteArray first = saved(*phase);
    EXPECT_TRUE(first.contains("MSGtransformation=")) << first.toStdString();
    SampleFile back;
    ASSERT_TRUE(parseSampleFile(first, "first.xml", back, noData()).ok);
    ASSERT_EQ(back.phases.size(), 1u);
    const MagMode& p = *back.phases.front();
    EXPECT_TRUE(p.msgTransformation.rotation.isApprox(phase->msgTransformation.rotation));
    EXPECT_TRUE(p.msgTransformation.translation.isApprox(phase->msgTransformation.translation));
    const MagneticSpaceGroups::MagneticSpaceGroup again = groups().getMSG(
        p.magneticSpaceGroup.bnsNumber, p.msgTransformation.rotation, p.msgTransformation.translation);
    EXPECT_TRUE(cif::sameOperationSet(
        std::vector<Symmetry_operator>(again.bnsOperators.begin(), again.bnsOperators.end()), record, true));
    EXPECT_TRUE(first == writeSampleFile(back));
}

// The magnetic cell holds one atom for each image of the one site (0.13, 0.37, 0.41) with moment
// (1.1, -0.6, 2.3) under the operations (the site is general), the moment turned as an axial vector with
// the time reversal: R m det R times it (rotations here mix only axes of equal length).
void expectImagesOfTheSite(const MagMode& phase, const std::vector<Symmetry_operator>& ops)
{
    ASSERT_FALSE(phase.magneticCellAtoms.empty());
    const std::vector<AtomInfo*>& atoms = phase.magneticCellAtoms.front();
    EXPECT_EQ(atoms.size(), ops.size());
    const Eigen::Vector3d x(0.13, 0.37, 0.41), m(1.1, -0.6, 2.3);
    for (const Symmetry_operator& o : ops) {
        Eigen::Vector3d y = o.rotation * x + o.translation;
        y = y.array() - y.array().floor();
        const Eigen::Vector3d n = o.timeReversal * o.rotation.determinant() * (o.rotation * m);
        const bool found = std::any_of(atoms.begin(), atoms.end(), [&](const AtomInfo* a) {
            Eigen::Vector3d d = a->position - y;
            d = d.array() - d.array().round();
            return d.norm() < 1e-6 && (a->moment.real() - n).norm() < 1e-6;
        });
        EXPECT_TRUE(found) << y.transpose() << " moment " << n.transpose();
    }
}

// A file that gives a magnetic group only by its BNS number and a setting (transform_BNS_Pp_abc: the new axes
// in the standard ones and the origin shift) that does not commute with the group's operations, one of
// them enlarging the cell, and a file that also lists its operations: the import builds the group's operations in that setting, and the magnetic
// CIF export, read again, gives them too. bns_setting_operations.py writes them from spglib.
TEST(SampleFileSymmetry, AGroupGivenByItsNumberAndSettingHasTheSettingsOperations)
{
    QFile f(fixturePath(QStringLiteral("formats/data/bns_setting_operations.txt")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    // The third file lists its operations, in the setting it gives the group in.
    const char* files[] = {"bns_setting/monoclinic.mcif", "bns_setting/tetragonal.mcif",
                           "monoclinic_anticentred_setting.mcif"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(files[i]);
        const QStringList part = lines[i].split(QStringLiteral(" | "));
        ASSERT_EQ(part.size(), 3);
        std::vector<Symmetry_operator> expected;
        for (const QString& text : part[2].split(QLatin1Char(';'))) {
            Symmetry_operator op;
            ASSERT_TRUE(cif::parseTriplet(text, true, op, nullptr)) << text.toStdString();
            expected.push_back(op);
        }
        const QByteArray text = fixture(files[i]);
        ASSERT_TRUE(text.contains(part[1].toUtf8()));
        const auto phase = imported(text);
        ASSERT_TRUE(phase);
        ASSERT_TRUE(phase->useMSG);
        EXPECT_EQ(phase->magneticSpaceGroup.bnsNumber, part[0]);
        const std::vector<Symmetry_operator> got(phase->magneticSpaceGroup.bnsOperators.begin(),
                                                 phase->magneticSpaceGroup.bnsOperators.end());
        EXPECT_TRUE(cif::sameOperationSet(got, expected, true));
        if (i < 2) expectImagesOfTheSite(*phase, expected);

        cif::ExportInput in;
        in.phase = phase.get();
        in.magneticSpaceGroups = &groups();
        const cif::ExportResult r = cif::writeMagneticCif(in);
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        cif::Structure s;
        QString why;
        ASSERT_TRUE(cif::readCif(r.text.toUtf8(), s, &why)) << why.toStdString();
        if (!s.operations.empty()) {
            EXPECT_TRUE(cif::sameOperationSet(cif::withCentrings(s.operations, s.centrings), expected, true))
                << r.text.toStdString();
        }
        const auto again = imported(r.text.toUtf8());
        ASSERT_TRUE(again);
        EXPECT_EQ(again->magneticSpaceGroup.bnsNumber, part[0]);
        EXPECT_TRUE(cif::sameOperationSet(std::vector<Symmetry_operator>(again->magneticSpaceGroup.bnsOperators.begin(),
                                                                         again->magneticSpaceGroup.bnsOperators.end()),
                                          expected, true))
            << r.text.toStdString();
        if (i < 2) expectImagesOfTheSite(*again, expected);
    }
}

// Values that no decimal text holds exactly, a view box and a rotation as the view leaves them: the
// save after reopening (the view widening the box to its aspect again) writes the same bytes.
TEST(SampleFileSymmetry, SecondSaveOfAnUnchangedModelIsByteIdentical)
{
    auto phase = imported(fixture("tetragonal_afm_along_a.mcif"));
    ASSERT_TRUE(phase);
    phase->setCell(7.4 + 1.0 / 3.0, 3.9, 0.1 + 0.2, 90.0, 90.0, 90.0);
    phase->sites.front()->position = Eigen::Vector3d(1.0 / 3.0, 2.0 / 3.0, 1e-7);
    phase->sites.front()->B = 0.47373468234;
    SampleFile m;
    m.phases.push_back(std::move(phase));
    const double angle = 0.7;
    m.view.rotationMatrix = Eigen::AngleAxisd(angle, Eigen::Vector3d(1, 2, 3).normalized()).toRotationMatrix();
    // A wide view: the box rounded to hundredths (-7.69 ... 7.69 by -2.31 ... 2.31) is refitted to -7.7.
    const int width = 1000, height = 300;
    m.view.visibleBox = samplefile::fitBoxToView({{-7.69, 7.69, -1.0, 1.0}}, width, height);
    const QByteArray first = writeSampleFile(m);
    SampleFile back;
    ASSERT_TRUE(parseSampleFile(first, "first.xml", back, noData()).ok);
    back.view.visibleBox = samplefile::fitBoxToView(back.view.visibleBox, width, height);
    const QByteArray second = writeSampleFile(back);
    EXPECT_TRUE(first == second) << firstDifference(first, second).toStdString();
    SampleFile third;
    ASSERT_TRUE(parseSampleFile(second, "second.xml", third, noData()).ok);
    EXPECT_EQ(third.view.visibleBox, m.view.visibleBox);
    EXPECT_EQ(third.view.rotationMatrix, m.view.rotationMatrix);
}

// Cells and occupancies the CIF reader refuses: a message naming the line, and the model untouched.
TEST(SampleFileSymmetry, CellsWithoutVolumeAndNegativeOccupanciesAreRefused)
{
    const auto phase = imported(fixture("spinel_origin2.cif"));
    ASSERT_TRUE(phase);
    const QByteArray good = saved(*phase);
    struct Case
    {
        const char* element;
        const char* attribute;
        double value;
        const char* reason;
    };
    const Case cases[] = {
        {"cellParameters", "alpha", 170, "span no volume"},
        {"cellParameters", "a", -5, "not above 0"},
        {"occupation", "occ", -3, "below 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        tinyxml2::XMLDocument doc;
        ASSERT_EQ(doc.Parse(good.constData(), std::size_t(good.size())), tinyxml2::XML_SUCCESS);
        tinyxml2::XMLElement* sample = doc.RootElement()->FirstChildElement("sample");
        tinyxml2::XMLElement* e = sample->FirstChildElement(c.element);
        if (!e) e = sample->FirstChildElement("atoms")->FirstChildElement("atom")->FirstChildElement(c.element);
        ASSERT_TRUE(e);
        if (qstrcmp(c.attribute, "alpha") == 0) {
            e->SetAttribute("beta", c.value);
            e->SetAttribute("gamma", c.value);
        }
        e->SetAttribute(c.attribute, c.value);
        tinyxml2::XMLPrinter printer;
        doc.Print(&printer);
        const QByteArray damaged(printer.CStr());
        // The line of the changed element, counted in the text the reader gets.
        tinyxml2::XMLDocument again;
        ASSERT_EQ(again.Parse(damaged.constData(), std::size_t(damaged.size())), tinyxml2::XML_SUCCESS);
        const tinyxml2::XMLElement* s2 = again.RootElement()->FirstChildElement("sample");
        const tinyxml2::XMLElement* e2 = s2->FirstChildElement(c.element);
        if (!e2) e2 = s2->FirstChildElement("atoms")->FirstChildElement("atom")->FirstChildElement(c.element);
        const int line = e2->GetLineNum();

        SampleFile m;
        m.phases.push_back(std::make_unique<MagMode>());
        m.phases.front()->spaceGroup = "KEEP";
        const SampleFileResult r = parseSampleFile(damaged, "damaged.xml", m, noData());
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.message.contains(QStringLiteral("line %1:").arg(line))) << r.message.toStdString();
        EXPECT_TRUE(r.message.contains(QLatin1String(c.reason))) << r.message.toStdString();
        ASSERT_EQ(m.phases.size(), 1u);
        EXPECT_EQ(m.phases.front()->spaceGroup, QStringLiteral("KEEP"));
    }
}

// A later phase without sites takes those of the phase before it: its cell must have a volume too, or
// the document written from what was read would be refused.
TEST(SampleFileSymmetry, APhaseThatTakesLabelledSitesNeedsACell)
{
    const auto phase = imported(fixture("spinel_origin2.cif"));
    ASSERT_TRUE(phase);
    const QByteArray good = saved(*phase);
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse(good.constData(), std::size_t(good.size())), tinyxml2::XML_SUCCESS);
    tinyxml2::XMLElement* root = doc.RootElement();
    tinyxml2::XMLElement* second = root->FirstChildElement("sample")->DeepClone(&doc)->ToElement();
    second->SetName("sample_phase2");
    second->DeleteChild(second->FirstChildElement("atoms"));
    second->FirstChildElement("cellParameters")->SetAttribute("a", -5.0);
    root->InsertAfterChild(root->FirstChildElement("sample"), second);
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    SampleFile m;
    const SampleFileResult r = parseSampleFile(QByteArray(printer.CStr()), "two.xml", m, noData());
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains(QLatin1String("not above 0"))) << r.message.toStdString();
    EXPECT_TRUE(m.phases.empty());
}

} // namespace

TEST(SampleFileSymmetry, MagneticLabelsReadBackAsMagneticGroups)
{
    // The writer adds its underscore mark only to labels with neither apostrophe nor subscript, so a
    // black-white lattice label ("P_c4/mcc") must be known as magnetic by its subscript alone.
    struct Case
    {
        const char* group;
        bool magnetic;
        const char* readAs;
    };
    for (const Case& c : {Case{"P_c4/mcc", true, "P_c4/mcc"}, Case{"P4/m'm'm'", true, "P4/m'm'm'"},
                          Case{"Pnma", true, "Pnma"}, Case{"Pnma", false, "Pnma"}}) {
        MagMode p;
        p.setCell(5, 5, 5, 90, 90, 90);
        p.spaceGroup = QString::fromLatin1(c.group);
        p.useMSG = c.magnetic;
        SampleFile back;
        const SampleFileResult r = parseSampleFile(saved(p), "labels.xml", back, noData());
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        ASSERT_EQ(back.phases.size(), 1u);
        EXPECT_EQ(back.phases.front()->useMSG, c.magnetic) << c.group;
        EXPECT_EQ(back.phases.front()->spaceGroup.toStdString(), c.readAs);
    }
}
