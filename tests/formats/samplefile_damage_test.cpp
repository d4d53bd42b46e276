// Damaged and hostile files: a message naming the file, and the caller's model as it was.

#include "formats/samplefile.h"
#include "samplefile_fixture.h"
#include "../core/model/regularfile_paths.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <functional>
#include <map>
#include <set>
#include <gtest/gtest.h>

namespace {

SampleReadOptions noData()
{
    SampleReadOptions o;
    o.readPatternData = false;
    return o;
}

// A model the reader must leave alone: one phase with a marked symbol.
SampleFile sentinel()
{
    SampleFile m;
    m.phases.push_back(std::make_unique<MagMode>());
    m.phases.front()->spaceGroup = "KEEP";
    m.wavelength = 1.234;
    return m;
}

void expectRefused(const QByteArray& bytes, const char* why, QString* message = nullptr)
{
    SampleFile m = sentinel();
    const SampleFileResult r = parseSampleFile(bytes, "damaged.xml", m, noData());
    EXPECT_FALSE(r.ok) << why;
    EXPECT_TRUE(r.message.startsWith("damaged.xml: ")) << why << ": " << r.message.toStdString();
    ASSERT_EQ(m.phases.size(), 1u) << why;
    EXPECT_EQ(m.phases.front()->spaceGroup, QString("KEEP")) << why;
    EXPECT_EQ(m.wavelength, 1.234) << why;
    if (message) *message = r.message;
}

// Either a message and the model untouched, or a model read; never a crash or sanitizer report.
void readEitherWay(const QByteArray& bytes)
{
    SampleFile m = sentinel();
    const SampleFileResult r = parseSampleFile(bytes, "damaged.xml", m, noData());
    if (!r.ok) {
        EXPECT_FALSE(r.message.isEmpty());
        ASSERT_EQ(m.phases.size(), 1u);
        EXPECT_EQ(m.phases.front()->spaceGroup, QString("KEEP"));
    } else {
        EXPECT_GE(m.phases.size(), 1u);
    }
}

const QByteArray& goodDocument()
{
    static const QByteArray bytes = writeSampleFile(samplefile_fixture::fullModel());
    return bytes;
}

QByteArray replaced(const char* from, const char* to)
{
    QByteArray b = goodDocument();
    const int at = b.indexOf(from);
    EXPECT_GE(at, 0) << from;
    return b.replace(at, int(qstrlen(from)), to);
}

TEST(SampleFileDamage, NotXmlEmptyOrWithoutRoot)
{
    expectRefused("", "empty");
    expectRefused("This is no XML at all.\n", "plain text");
    expectRefused("\x89PNG\r\n\x1a\n\0\0\0", "binary");
    expectRefused("<?xml version=\"1.0\"?>", "declaration only");
    expectRefused("<?xml version=\"1.0\"?><otherRoot><sample/></otherRoot>", "wrong root");
    expectRefused("<quorvexSampleFile><general source=\"neutron\"/></quorvexSampleFile>", "no phase");
}

// The message names the line of the fault once, and not in the XML parser's own words.
TEST(SampleFileDamage, TheLineOfTheFaultIsNamedOnce)
{
    const struct
    {
        QByteArray bytes;
        const char* line;
    } cases[] = {
        {"<quorvexSampleFile>\n<general>\n</generalX>\n</quorvexSampleFile>\n", "line 2: "}, // where <general> opens
        {"<quorvexSampleFile>\n<general source=\"neutron/>\n</quorvexSampleFile>\n", "line 2: "},
        {"<quorvexSampleFile>\n\n<general source=\"neutron\">\n", "line 3: "},
        {"<quorvexSampleFile>\n<!-- never closed\n", "line 2: "},
        {"<quorvexSampleFile>\n<general source=\"neutron\"/>\n</quorvexSampleFile>\n", "line 1: "},
    };
    for (const auto& c : cases) {
        SampleFile m = sentinel();
        const SampleFileResult r = parseSampleFile(c.bytes, "damaged.xml", m, noData());
        const std::string message = r.message.toStdString();
        EXPECT_FALSE(r.ok) << c.bytes.constData();
        EXPECT_TRUE(r.message.contains(QLatin1String(c.line))) << message;
        EXPECT_EQ(r.message.count(QStringLiteral("line"), Qt::CaseInsensitive), 1) << message;
        EXPECT_FALSE(r.message.contains(QLatin1String("Error="))) << message;
        EXPECT_EQ(m.phases.front()->spaceGroup, QString("KEEP"));
    }
    // a fault the checks find in a well-formed document: one line as well
    SampleFile m = sentinel();
    const SampleFileResult r = parseSampleFile(replaced("spaceGroup=", "spaceGroupX="), "damaged.xml", m, noData());
    EXPECT_EQ(r.message.count(QStringLiteral("line"), Qt::CaseInsensitive), 1) << r.message.toStdString();
}

TEST(SampleFileDamage, MissingRequiredPartsAreNamed)
{
    struct Case
    {
        const char* from;
        const char* to;
        const char* expect;
    } cases[] = {
        {"<symmetry ", "<symmetryX ", "no <symmetry>"}, // closing tags follow below
        {"spaceGroup=", "spaceGroupX=", "no attribute spaceGroup"},
        {"numberOfOperators=", "numberOfOperatorsX=", "numberOfOperators"},
        {"<propagationVector ", "<propagationVectorX ", "propagationVector"},
        {"symmU=", "symmUX=", "symmU"},
        {"<magneticFormFactor ", "<magneticFormFactorX ", "magneticFormFactor"},
        {"BLy=", "BLyX=", "BLy"},
        {"<excludedRegion2 ", "<excludedRegionX ", "excludedRegion2"},
        {"<phase3 ", "<phaseX ", "phase3"}, // closing tags follow below
        {"<dataFile3 ", "<dataFileX ", "dataFile3"},
        {"<BV2 ", "<BVX ", "BV2"},
    };
    for (const Case& c : cases) {
        SampleFile m = sentinel();
        QByteArray b = replaced(c.from, c.to);
        if (QByteArray(c.from) == "<symmetry ") b.replace("<symmetry ", "<symmetryX ").replace("</symmetry>", "</symmetryX>");
        if (QByteArray(c.from) == "<phase3 ") b.replace(b.indexOf("</phase3>"), 9, "</phaseX>");
        const SampleFileResult r = parseSampleFile(b, "damaged.xml", m, noData());
        EXPECT_FALSE(r.ok) << c.from;
        EXPECT_TRUE(r.message.contains(c.expect)) << c.from << ": " << r.message.toStdString();
        EXPECT_EQ(m.phases.front()->spaceGroup, QString("KEEP"));
    }
}

TEST(SampleFileDamage, HostileCountsNumbersAndIndicesAreRefused)
{
    // From, to and, where given, what the message names.
    const char* cases[][3] = {
        {"sites=\"4\"", "sites=\"99999999\""},
        {"<bondsAndPolyhedra number=\"2\"", "<bondsAndPolyhedra number=\"2000000000\""},
        {"<basisVectors number=\"2\"", "<basisVectors number=\"1000000\""},
        {"<crystalFaces number=\"2\"", "<crystalFaces number=\"2147483647\""},
        {"numberOfFiles=\"3\"", "numberOfFiles=\"1000000\""},
        {"numberOfFiles=\"3\"", "numberOfFiles=\"4\""},
        {"numberOfParameters=", "numberOfParameters=\"-1\" x="},
        {"<excludedRegions number=\"2\"", "<excludedRegions number=\"3\""},
        {"<backgroundPoints number=\"3\"", "<backgroundPoints number=\"99999999\""},
        {"qx=\"0.5\"", "qx=\"nan\""},
        {"a=\"5.43\"", "a=\"inf\""},
        {"occ=\"0.5\"", "occ=\"1e999\""},
        {"UBmatrix=\"1 2 3", "UBmatrix=\"1 nan 3"},
        {"kDomain=\"2\"", "kDomain=\"3\""},
        {"kDomain=\"2\"", "kDomain=\"0\""},
        // The domain (y, x, -z+1/2) carries k = (0.5, 0, 0.25) onto (0, 0.5, -0.25), no longer an arm: a
        // structure whose satellites the phase does not list. (Named on another arm than its image, a
        // domain is read on the image's arm, with a note.)
        {"<propagationVectorStar qx=\"0\" qy=\"0.5\" qz=\"-0.25\"",
         "<propagationVectorStar qx=\"-0.5\" qy=\"0\" qz=\"0.25\"", "Add that arm to the star"},
        {"<irrep Rx=\"1\" Ry=\"2\"", "<irrep Rx=\"7\" Ry=\"2\""},
        {"numberOfIrreps=\"2\"", "numberOfIrreps=\"5\""},
        {"<background type=\"3\"", "<background type=\"9\""},
        {"<wavelength pattern=\"0\"", "<wavelength pattern=\"4\""},
        {"<latticeParameters pattern=\"0\" phase=\"0\"", "<latticeParameters pattern=\"0\" phase=\"7\""},
        {"plotResolution=\"60\"", "plotResolution=\"2000000000\""},
        {"nx=\"12\"", "nx=\"100000\""},
        {"atom1=\"site2\"", "atom1=\"site0\""},
        {"SGtransformation=\"", "SGtransformation=\"garbage"},
        {"magAtomIndex=\"0\"", "magAtomIndex=\"-4\""},
        // Read as the magnetic label "_OCa", it would be written back as origin choice "a".
        {"spaceGroup=\"", "spaceGroup=\"_OCa_\" x=\""},
        {"spaceGroup=\"", "spaceGroup=\"R-3m_RH1\" x=\""},
        // The stored covariance: its size, its numbers, its symmetry and the order of its rows.
        {"<covariance entries=\"", "<covariance entries=\"9", "line "},
        {"<covariance entries=\"", "<covariance entries=\"-", "entries = -"},
        {"values=\"2.5e-07 ", "values=\"", "row 1 of <covariance> holds"},
        {"values=\"2.5e-07 ", "values=\"2.5e-07 0 ", "row 1 of <covariance> holds"},
        {"values=\"2.5e-07 ", "values=\"nan ", "number 1 of row 1 of <covariance>"},
        {"values=\"2.5e-07 ", "values=\"1e999 ", "number 1 of row 1 of <covariance>"},
        {"values=\"2.5e-07 ", "values=\"2.5e-O7 ", "\"2.5e-O7\", is not a finite number"},
        {"values=\"2.5e-07 1.25e-07 ", "values=\"2.5e-07 1.5e-07 ", "row 2, column 1 of <covariance>"},
        {"<row index=\"", "<row index=\"9999", "row 2 of <covariance> has index"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[1]);
        QString message;
        expectRefused(replaced(c[0], c[1]), c[1], &message);
        if (c[2]) {
            EXPECT_TRUE(message.contains(QLatin1String(c[2]))) << message.toStdString();
            EXPECT_TRUE(message.contains(QLatin1String("line "))) << message.toStdString();
        }
    }
}

// A bond rule naming an element the phase lacks, or no name at all, is refused at its line instead of
// becoming a rule on the phase's last kind; the phase's own names are read.
TEST(SampleFileDamage, BondRulesOnMissingElementsAreRefusedByLine)
{
    const QByteArray good = goodDocument();
    const int at = good.indexOf("atom1=\"FE\"");
    ASSERT_GE(at, 0);
    const int line = good.left(at).count('\n') + 1;
    const struct
    {
        const char* to;
        const char* says;
    } cases[] = {
        {"atom1=\"CU\"", "atom1 \"CU\" names no element of the phase (FE, O) and no site"},
        {"atom1=\"\"", "atom1 \"\" names no element of the phase (FE, O) and no site"},
        {"atom1=\"NOSUCH\"", "atom1 \"NOSUCH\" names no element"},
        {"atom1=\"Fe\"", "atom1 \"Fe\" names no element"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        const QByteArray bytes = replaced("atom1=\"FE\"", c.to);
        expectRefused(bytes, c.to);
        SampleFile m = sentinel();
        const SampleFileResult r = parseSampleFile(bytes, "damaged.xml", m, noData());
        EXPECT_TRUE(
            r.message.contains(QStringLiteral("line %1: %2").arg(line).arg(QString::fromLatin1(c.says))))
            << r.message.toStdString();
    }
    SampleFile m = sentinel();
    ASSERT_TRUE(parseSampleFile(replaced("atom1=\"FE\"", "atom1=\"O\""), "other.xml", m, noData()).ok);
    EXPECT_EQ(m.phases.front()->plotControls.bonds(0, 0), 0.0); // the kinds in site order: O 0, FE 1
}

// A bond rule naming a site the phase does not have is refused at its line, naming the site.
TEST(SampleFileDamage, BondRulesOnMissingSitesAreRefusedByLine)
{
    const QByteArray good = goodDocument();
    const int at = good.indexOf("atom1=\"site2\"");
    ASSERT_GE(at, 0);
    const int line = good.left(at).count('\n') + 1;
    for (const char* name : {"site5", "site99"}) {
        SCOPED_TRACE(name);
        const QByteArray to = QByteArray("atom1=\"") + name + '"';
        const QByteArray bytes = replaced("atom1=\"site2\"", to.constData());
        expectRefused(bytes, name);
        SampleFile m = sentinel();
        const SampleFileResult r = parseSampleFile(bytes, "damaged.xml", m, noData());
        EXPECT_TRUE(r.message.contains(QStringLiteral("line %1: atom1 names site %2, outside the phase's sites 1..4")
                                           .arg(line)
                                           .arg(QString::fromLatin1(name + 4))))
            << r.message.toStdString();
    }
    SampleFile m = sentinel();
    EXPECT_TRUE(parseSampleFile(replaced("atom1=\"site2\"", "atom1=\"site4\""), "last.xml", m, noData()).ok);
}

// A phase of as many sites as a file holds is read; one more is refused at the line announcing it.
TEST(SampleFileDamage, SitesAboveWhatAFileHoldsAreRefusedByLine)
{
    const QByteArray good = goodDocument();
    const int at = good.indexOf("sites=\"4\"");
    ASSERT_GE(at, 0);
    const int line = good.left(at).count('\n') + 1;
    for (const int n : {samplefile::kMaxPhaseSites, samplefile::kMaxPhaseSites + 1}) {
        SCOPED_TRACE(n);
        SampleFile m = sentinel();
        const QByteArray count = "sites=\"" + QByteArray::number(n) + '"';
        const SampleFileResult r = parseSampleFile(replaced("sites=\"4\"", count.constData()), "many.xml", m, noData());
        if (n == samplefile::kMaxPhaseSites) {
            ASSERT_TRUE(r.ok) << r.message.toStdString();
            EXPECT_EQ(m.phases.front()->sites.size(), std::size_t(n));
            continue;
        }
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.message.contains(QStringLiteral("line %1:").arg(line))) << r.message.toStdString();
        EXPECT_TRUE(r.message.contains(QStringLiteral("sites = %1").arg(n))) << r.message.toStdString();
        EXPECT_EQ(m.phases.front()->spaceGroup, QString("KEEP"));
    }
}

int lineOf(const QByteArray& bytes, const char* text)
{
    const int at = bytes.indexOf(text);
    EXPECT_GE(at, 0) << text;
    return bytes.left(at).count('\n') + 1;
}

// What the file says and the model cannot hold without a word: a negative wavelength, more atoms or bond
// rules than the phase announces (they would be dropped), a bond rule whose shortest bond is longer than
// its longest. Each is refused at its line. The wavelength 0 (none given), fewer atoms (rows without a
// label, which the writer counts), fewer bond rules (empty rows) and a rule of one length are read.
TEST(SampleFileDamage, ANegativeWavelengthSurplusAtomsOrBondRulesAndInvertedBondRulesAreRefusedByLine)
{
    const struct
    {
        const char* from;
        const char* to;
        const char* says;
    } cases[] = {
        {"wavelength=\"0.825\" polarization", "wavelength=\"-1\" polarization",
         "wavelength = -1 of <instrument> is neither 0 (none given) nor a length"},
        {"wavelength=\"0.825\" polarization", "wavelength=\"-1e-9\" polarization",
         "wavelength = -1e-9 of <instrument> is neither 0 (none given) nor a length"},
        {"wavelength=\"0.825\" polarization", "wavelength=\"short\" polarization",
         "wavelength = short of <instrument> is neither 0 (none given) nor a length"},
        {"sites=\"4\"", "sites=\"3\"", "<atoms> announces 3 sites and holds 4 atoms"},
        {"<bondsAndPolyhedra number=\"2\"", "<bondsAndPolyhedra number=\"1\"",
         "<bondsAndPolyhedra> announces 1 bond rules and holds 2"},
        {"<bondsAndPolyhedra number=\"2\"", "<bondsAndPolyhedra number=\"0\"",
         "<bondsAndPolyhedra> announces 0 bond rules and holds 2"},
        {"minDistance=\"1.5\" maxDistance=\"2.25\"", "minDistance=\"5\" maxDistance=\"1\"",
         "the bond's minDistance 5 lies above its maxDistance 1"},
        {"minDistance=\"1.5\" maxDistance=\"2.25\"", "minDistance=\"1.5\"",
         "the bond's minDistance 1.5 lies above its maxDistance 0 (not given)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        QString message;
        expectRefused(replaced(c.from, c.to), c.to, &message);
        const QString expected =
            QStringLiteral("line %1: %2").arg(lineOf(goodDocument(), c.from)).arg(QLatin1String(c.says));
        EXPECT_TRUE(message.contains(expected))
            << message.toStdString() << "\nexpected " << expected.toStdString();
    }
    SampleFile m;
    ASSERT_TRUE(
        parseSampleFile(replaced("wavelength=\"0.825\"", "wavelength=\"0\""), "none.xml", m, noData()).ok);
    EXPECT_EQ(m.wavelength, 0.0);
    ASSERT_TRUE(parseSampleFile(replaced("sites=\"4\"", "sites=\"6\""), "rows.xml", m, noData()).ok);
    EXPECT_EQ(m.phases.front()->sites.size(), 6u);
    EXPECT_EQ(m.phases.front()->sites[5]->label, "");
    ASSERT_TRUE(parseSampleFile(replaced("<bondsAndPolyhedra number=\"2\"", "<bondsAndPolyhedra number=\"3\""),
                                "rules.xml", m, noData())
                    .ok);
    ASSERT_EQ(m.phases.front()->plotControls.bonds.rows(), 3);
    EXPECT_EQ(m.phases.front()->plotControls.bonds(1, 3), 3.0);
    EXPECT_TRUE(m.phases.front()->plotControls.bonds.row(2).isZero(0.0));
    ASSERT_TRUE(
        parseSampleFile(replaced("minDistance=\"1.5\"", "minDistance=\"2.25\""), "one.xml", m, noData()).ok);
    EXPECT_EQ(m.phases.front()->plotControls.bonds(0, 2), 2.25);
    EXPECT_EQ(m.phases.front()->plotControls.bonds(0, 3), 2.25);
}

// What the program writes for a new document (one untouched phase) and for a typical one opens again:
// the range checks hold no default the writer gives.
TEST(SampleFileDamage, AFreshAndATypicalDocumentOpenAgain)
{
    SampleFile fresh;
    fresh.phases.push_back(std::make_unique<MagMode>());
    for (const SampleFile* m : {static_cast<const SampleFile*>(&fresh), static_cast<const SampleFile*>(nullptr)}) {
        const SampleFile typical = samplefile_fixture::fullModel();
        const QByteArray bytes = writeSampleFile(m ? *m : typical);
        SampleFile back = sentinel();
        const SampleFileResult r = parseSampleFile(bytes, "saved.xml", back, noData());
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_EQ(writeSampleFile(back), bytes);
    }
}

// The values the main window's boxes, the instrument window's, the beta windows' and the fit window's powder
// panel show (settingranges): the ends of each box's range are read as written, a step beyond is refused at its line,
// rather than shown cut to the end.
TEST(SampleFileDamage, ValuesBeyondTheMainWindowsBoxesAreRefusedByLineAndTheirEndsRead)
{
    const struct
    {
        const char* element; // where the value is written
        std::function<void(SampleFile&, double)> set;
        std::function<double(const SampleFile&)> get;
        double end, beyond;
        const char* says;
    } cases[] = {
        {"<instrument ", [](SampleFile& m, double v) { m.wavelength = v; },
         [](const SampleFile& m) { return m.wavelength; }, 1000, 1000.5,
         "wavelength = 1000.5 of <instrument> lies outside 0 to 1000 \u00c5"},
        {"<verticalSampleAxis", [](SampleFile& m, double v) { m.verticalSampleAxis[0] = v; },
         [](const SampleFile& m) { return m.verticalSampleAxis[0]; }, -1000, -1000.5,
         "h = -1000.5 of <verticalSampleAxis> lies outside -1000 to 1000"},
        // The instrument window's offsets of the axes.
        {"<theta ", [](SampleFile& m, double v) { m.settings.instrument.thzer = v; },
         [](const SampleFile& m) { return m.settings.instrument.thzer; }, -180, -180.5,
         "offset = -180.5 of <theta> lies outside -180 to 180\u00b0"},
        {"<omega ", [](SampleFile& m, double v) { m.settings.instrument.omzer = v; },
         [](const SampleFile& m) { return m.settings.instrument.omzer; }, 180, 1e308,
         "offset = 1e+308 of <omega> lies outside -180 to 180\u00b0"},
        {"<nu ", [](SampleFile& m, double v) { m.settings.instrument.nuzer = v; },
         [](const SampleFile& m) { return m.settings.instrument.nuzer; }, -180, -1e300,
         "offset = -1e+300 of <nu> lies outside -180 to 180\u00b0"},
        // Its limits of the axes (chi's reach a second turn) and its choices.
        {"<theta ", [](SampleFile& m, double v) { m.settings.instrument.thmin = v; },
         [](const SampleFile& m) { return m.settings.instrument.thmin; }, -180, -180.5,
         "min = -180.5 of <theta> lies outside -180 to 180\u00b0"},
        {"<omega ", [](SampleFile& m, double v) { m.settings.instrument.ommax = v; },
         [](const SampleFile& m) { return m.settings.instrument.ommax; }, 180, 1e308,
         "max = 1e+308 of <omega> lies outside -180 to 180\u00b0"},
        {"<chi ", [](SampleFile& m, double v) { m.settings.instrument.chmin = v; },
         [](const SampleFile& m) { return m.settings.instrument.chmin; }, -360, -360.5,
         "min = -360.5 of <chi> lies outside -360 to 180\u00b0"},
        {"<chi ", [](SampleFile& m, double v) { m.settings.instrument.chmax = v; },
         [](const SampleFile& m) { return m.settings.instrument.chmax; }, 360, 400,
         "max = 400 of <chi> lies outside -180 to 360\u00b0"},
        {"<phi ", [](SampleFile& m, double v) { m.settings.instrument.phmax = v; },
         [](const SampleFile& m) { return m.settings.instrument.phmax; }, 180, 200,
         "max = 200 of <phi> lies outside -180 to 180\u00b0"},
        {"<nu ", [](SampleFile& m, double v) { m.settings.instrument.numin = v; },
         [](const SampleFile& m) { return m.settings.instrument.numin; }, -180, -1e300,
         "min = -1e+300 of <nu> lies outside -180 to 180\u00b0"},
        {"<geometry mode=", [](SampleFile& m, double v) { m.settings.instrument.chiQuadrant = int(v); },
         [](const SampleFile& m) { return m.settings.instrument.chiQuadrant; }, 1, 2,
         "chiQuadrant = 2 of <geometry> is outside 0..1"},
        {"<geometry mode=", [](SampleFile& m, double v) { m.settings.instrument.blindaction = int(v); },
         [](const SampleFile& m) { return m.settings.instrument.blindaction; }, 3, 4,
         "blindReflectionAction = 4 of <geometry> is outside 0..3"},
        {"<geometry mode=", [](SampleFile& m, double v) { m.settings.instrument.blindaction = int(v); },
         [](const SampleFile& m) { return m.settings.instrument.blindaction; }, 0, -1,
         "blindReflectionAction = -1 of <geometry> is outside 0..3"},
        // The extinction window's boxes (the first phase's model is isotropic).
        {"<scaleAndExtinction ", [](SampleFile& m, double v) { m.phases.front()->extinctionX = v; },
         [](const SampleFile& m) { return m.phases.front()->extinctionX; }, -99.99, -1e308,
         "x = -1e+308 of <scaleAndExtinction> lies outside -99.99 to 99.99"},
        {"<scaleAndExtinction ", [](SampleFile& m, double v) { m.phases.front()->extinctionTensor(3) = v; },
         [](const SampleFile& m) { return m.phases.front()->extinctionTensor(3); }, 99.99, 100,
         "x12 = 100 of <scaleAndExtinction> lies outside -99.99 to 99.99"},
        {"<scaleAndExtinction ", [](SampleFile& m, double v) { m.phases.front()->domainRadius = v; },
         [](const SampleFile& m) { return m.phases.front()->domainRadius; }, 99.99, 1e300,
         "domainRadius = 1e+300 of <scaleAndExtinction> lies outside 0 to 99.99"},
        {"<scaleAndExtinction ", [](SampleFile& m, double v) { m.phases.front()->mosaicSpread = v; },
         [](const SampleFile& m) { return m.phases.front()->mosaicSpread; }, 0, -0.001,
         "mosaicSpread = -0.001 of <scaleAndExtinction> lies outside 0 to 99.99"},
        {"<cellParameters",
         [](SampleFile& m, double v) {
             MagMode& p = *m.phases.front();
             p.setCell(v, p.b, p.c, p.alpha, p.beta, p.gamma);
         },
         [](const SampleFile& m) { return m.phases.front()->a; }, 1000, 1000.25,
         "a = 1000.25 of <cellParameters> lies outside 0 to 1000 \u00c5"},
        {"<propagationVector ",
         [](SampleFile& m, double v) {
             m.phases.front()->propagationVector[2] = v;
             m.phases.front()->propagationVectorStar[1][2] = -v; // the domain's (y, x, -z) image stays an arm
         },
         [](const SampleFile& m) { return m.phases.front()->propagationVector[2]; }, -100, -100.5,
         "qz = -100.5 of <propagationVector> lies outside -100 to 100"},
        // The site and spin tables' cells (site 1 of the first phase is O, site 2 MFE3 with a moment).
        {"<position ", [](SampleFile& m, double v) { m.phases.front()->sites[0]->position.x() = v; },
         [](const SampleFile& m) { return m.phases.front()->sites[0]->position.x(); }, -1, 1e308,
         "x = 1e+308 of <position> of site O lies outside -1 to 1"},
        {"<DW ", [](SampleFile& m, double v) { m.phases.front()->sites[0]->B = v; },
         [](const SampleFile& m) { return m.phases.front()->sites[0]->B; }, 999.999, 1e308,
         "B = 1e+308 of <DW> of site O lies outside -99.999 to 999.999 \u00c5\u00b2"},
        {"<occupation ", [](SampleFile& m, double v) { m.phases.front()->sites[0]->occupancy = v; },
         [](const SampleFile& m) { return m.phases.front()->sites[0]->occupancy; }, 9.9, 9.9001,
         "occ = 9.9001 of <occupation> of site O lies outside 0 to 9.9"},
        {"<plot ", [](SampleFile& m, double v) { m.phases.front()->plotControls.spinScale[0] = v; },
         [](const SampleFile& m) { return m.phases.front()->plotControls.spinScale[0]; }, 100, 100.5,
         "spinScale = 100.5 of <plot> of site O lies outside 0 to 100"},
        {"<magneticMoment ", [](SampleFile& m, double v) { m.phases.front()->sites[1]->momentReal.x() = v; },
         [](const SampleFile& m) { return m.phases.front()->sites[1]->momentReal.x(); }, -99.99, 1e308,
         "Rx = 1e+308 of <magneticMoment> of site MFE3 lies outside -99.99 to 99.99 \u03bcB"},
        {"<magneticMoment ", [](SampleFile& m, double v) { m.phases.front()->sites[1]->momentImag.z() = v; },
         [](const SampleFile& m) { return m.phases.front()->sites[1]->momentImag.z(); }, 99.99, -1e300,
         "Iz = -1e+300 of <magneticMoment> of site MFE3 lies outside -99.99 to 99.99 \u03bcB"},
        {"<magneticMoment ", [](SampleFile& m, double v) { m.phases.front()->sites[1]->phase = v; },
         [](const SampleFile& m) { return m.phases.front()->sites[1]->phase; }, -10, 10.25,
         "phase = 10.25 of <magneticMoment> of site MFE3 lies outside -10 to 10"},
        // The basis-vector window's boxes.
        {"<BV1 ", [](SampleFile& m, double v) { m.phases.front()->basisVectors[0](0, 0) = v; },
         [](const SampleFile& m) { return m.phases.front()->basisVectors[0](0, 0); }, 10, 10.5,
         "Rx = 10.5 of <BV1> of site MFE3 lies outside -10 to 10"},
        {"<BV1 ", [](SampleFile& m, double v) { m.phases.front()->basisVectors[0](0, 5) = v; },
         [](const SampleFile& m) { return m.phases.front()->basisVectors[0](0, 5); }, -10, -1e308,
         "Iz = -1e+308 of <BV1> of site MFE3 lies outside -10 to 10"},
        // The form-factor window's boxes (site MFE3 has a multipole model, FE2X a 3d orbital one).
        {"<radialIntegrals ",
         [](SampleFile& m, double v) { m.phases.front()->sites[1]->multipoles.edit().radialWeights(0) = v; },
         [](const SampleFile& m) { return m.phases.front()->sites[1]->multipoles->radialWeights(0); }, -10,
         -10.5, "wJ2 = -10.5 of <radialIntegrals> of site MFE3 lies outside -10 to 10"},
        {"<localReference ",
         [](SampleFile& m, double v) { m.phases.front()->sites[1]->multipoles.edit().theta = v; },
         [](const SampleFile& m) { return m.phases.front()->sites[1]->multipoles->theta; }, 180, 180.5,
         "theta = 180.5 of <localReference> of site MFE3 lies outside -180 to 180\u00b0"},
        {"<localReference ",
         [](SampleFile& m, double v) { m.phases.front()->sites[1]->multipoles.edit().chi = v; },
         [](const SampleFile& m) { return m.phases.front()->sites[1]->multipoles->chi; }, -360, -1e300,
         "chi = -1e+300 of <localReference> of site MFE3 lies outside -360 to 360\u00b0"},
        {"<dipoles ",
         [](SampleFile& m, double v) { m.phases.front()->sites[1]->multipoles.edit().Cs(0, 1) = v; },
         [](const SampleFile& m) { return m.phases.front()->sites[1]->multipoles->Cs(0, 1); }, -10, 1e6,
         "C1-1 = 1e+06 of <dipoles> of site MFE3 lies outside -10 to 10"},
        {"<dipoles ", [](SampleFile& m, double v) { m.phases.front()->sites[1]->multipoles.edit().Z(2) = v; },
         [](const SampleFile& m) { return m.phases.front()->sites[1]->multipoles->Z(2); }, 99.99, 100,
         "Z = 100 of <dipoles> of site MFE3 lies outside 0 to 99.99"},
        {"<dipoles ", [](SampleFile& m, double v) { m.phases.front()->sites[1]->multipoles.edit().n(2) = v; },
         [](const SampleFile& m) { return m.phases.front()->sites[1]->multipoles->n(2); }, 99, 100,
         "n = 100 of <dipoles> of site MFE3 lies outside 0 to 99"},
        {"<monopoles ",
         [](SampleFile& m, double v) { m.phases.front()->sites[1]->multipoles.edit().Cs(1, 0) = v; },
         [](const SampleFile& m) { return m.phases.front()->sites[1]->multipoles->Cs(1, 0); }, 10, 10.5,
         "C00p = 10.5 of <monopoles> of site MFE3 lies outside -10 to 10"},
        {"<orbital ",
         [](SampleFile& m, double v) {
             m.phases.front()->sites[2]->multipoles.edit().orbitalCoefficients(0) = v;
         },
         [](const SampleFile& m) { return m.phases.front()->sites[2]->multipoles->orbitalCoefficients(0); },
         10, 11, "C2-2 = 11 of <orbital> of site FE2X lies outside -10 to 10"},
        {"<orbital ",
         [](SampleFile& m, double v) { m.phases.front()->sites[2]->multipoles.edit().orbitalPhases(1) = v; },
         [](const SampleFile& m) { return m.phases.front()->sites[2]->multipoles->orbitalPhases(1); }, -180,
         -1000, "ph2-1 = -1000 of <orbital> of site FE2X lies outside -180 to 180\u00b0"},
        {"<orbital ",
         [](SampleFile& m, double v) { m.phases.front()->sites[2]->multipoles.edit().orbitalZ(0) = v; },
         [](const SampleFile& m) { return m.phases.front()->sites[2]->multipoles->orbitalZ(0); }, 99.99, 1e6,
         "Z = 1e+06 of <orbital> of site FE2X lies outside 0 to 99.99"},
        // The scale window's boxes.
        {"<scaleAndExtinction ", [](SampleFile& m, double v) { m.phases.front()->scale[0] = v; },
         [](const SampleFile& m) { return m.phases.front()->scale[0]; }, 1e8, 1.5e8,
         "scale = 1.5e+08 of <scaleAndExtinction> lies outside 0 to 1e+08"},
        {"<scaleAndExtinction ", [](SampleFile& m, double v) { m.phases.front()->lambdaHalf[0] = v; },
         [](const SampleFile& m) { return m.phases.front()->lambdaHalf[0]; }, 10, 10.5,
         "lambdaHalf = 10.5 of <scaleAndExtinction> lies outside 0 to 10"},
        // The beta windows' boxes (site O is anisotropic).
        {"<DW ", [](SampleFile& m, double v) { m.phases.front()->sites[0]->Baniso.edit()(0, 0) = v; },
         [](const SampleFile& m) { return (*m.phases.front()->sites[0]->Baniso)(0, 0); }, -99, -99.5,
         "B11 = -99.5 of <DW> of site O lies outside -99 to 99.99"},
        {"<DW ",
         [](SampleFile& m, double v) {
             m.phases.front()->sites[0]->Baniso.edit()(0, 1) = v;
             m.phases.front()->sites[0]->Baniso.edit()(1, 0) = v;
         },
         [](const SampleFile& m) { return (*m.phases.front()->sites[0]->Baniso)(0, 1); }, 99.99, 100,
         "B12 = 100 of <DW> of site O lies outside -99 to 99.99"},
        // The fit window's powder panel (pattern 1 measures 2-theta with neutrons and has magnetism in its
        // first phase; pattern 4 is of time of flight).
        {"<patternParameters ", [](SampleFile& m, double v) { m.powderPatterns[0]->scale = v; },
         [](const SampleFile& m) { return m.powderPatterns[0]->scale; }, 1e7, 2e7,
         "scale = 2e+07 of <patternParameters> of powder pattern 1 lies outside 0 to 1e+07"},
        {"<geometry source=", [](SampleFile& m, double v) { m.powderPatterns[0]->lambda = v; },
         [](const SampleFile& m) { return m.powderPatterns[0]->lambda; }, 1000, 1000.5,
         "lambda = 1000.5 of <geometry> of powder pattern 1 lies outside 0 to 1000 \u00c5"},
        {"<offsets ", [](SampleFile& m, double v) { m.powderPatterns[0]->delta0 = v; },
         [](const SampleFile& m) { return m.powderPatterns[0]->delta0; }, -99.999, -100,
         "delta0 = -100 of <offsets> of powder pattern 1 lies outside -99.999 to 99.999"},
        {" deltaX=\"1.0000005e+06\"", [](SampleFile& m, double v) { m.powderPatterns[3]->deltaX = v; },
         [](const SampleFile& m) { return m.powderPatterns[3]->deltaX; }, 999999.999, 1000000.5,
         "deltaX = 1.0000005e+06 of <offsets> of powder pattern 4 lies outside -999999.999 to 999999.999"},
        {"<backgroundPoint1 ", [](SampleFile& m, double v) { m.powderPatterns[0]->backgroundCounts[0] = v; },
         [](const SampleFile& m) { return m.powderPatterns[0]->backgroundCounts[0]; }, 1e12, 2e12,
         "counts = 2e+12 of <backgroundPoint1> of powder pattern 1 lies outside -1e+12 to 1e+12"},
        {"<lattice ", [](SampleFile& m, double v) { m.powderPatterns[0]->a[0] = v; },
         [](const SampleFile& m) { return m.powderPatterns[0]->a[0]; }, 1000, 1000.5,
         "a = 1000.5 of <lattice> of phase 1 of powder pattern 1 lies outside 0 to 1000"},
        {"<lattice ", [](SampleFile& m, double v) { m.powderPatterns[0]->qx[0] = v; },
         [](const SampleFile& m) { return m.powderPatterns[0]->qx[0]; }, -100, -100.5,
         "qx = -100.5 of <lattice> of phase 1 of powder pattern 1 lies outside -100 to 100"},
        {"<peakWidth ", [](SampleFile& m, double v) { m.powderPatterns[0]->w[0] = v; },
         [](const SampleFile& m) { return m.powderPatterns[0]->w[0]; }, 99.99999, 100,
         "w = 100 of <peakWidth> of phase 1 of powder pattern 1 lies outside -99.99999 to 99.99999"},
        {"<peakProfile ", [](SampleFile& m, double v) { m.powderPatterns[0]->eta[0] = v; },
         [](const SampleFile& m) { return m.powderPatterns[0]->eta[0]; }, 2, 2.5,
         "eta = 2.5 of <peakProfile> of phase 1 of powder pattern 1 lies outside -1 to 2"},
        // A Pearson VII exponent in eta's place.
        {"<peakProfile ",
         [](SampleFile& m, double v) {
             m.powderPatterns[0]->peakFunction[0] = 6;
             m.powderPatterns[0]->eta[0] = v;
         },
         [](const SampleFile& m) { return m.powderPatterns[0]->eta[0]; }, 100, 100.5,
         "eta = 100.5 of <peakProfile> of phase 1 of powder pattern 1 lies outside -1 to 100"},
        {"<peakProfile ", [](SampleFile& m, double v) { m.powderPatterns[0]->etaMag[0] = v; },
         [](const SampleFile& m) { return m.powderPatterns[0]->etaMag[0]; }, -1, -1.5,
         "etaMag = -1.5 of <peakProfile> of phase 1 of powder pattern 1 lies outside -1 to 2"},
        // The magnetic increment to a Pearson VII exponent (to 100) from a nuclear mixing (from -1).
        {"<peakProfile ",
         [](SampleFile& m, double v) {
             m.powderPatterns[0]->peakFunctionMag[0] = 6;
             m.powderPatterns[0]->etaMag[0] = v;
         },
         [](const SampleFile& m) { return m.powderPatterns[0]->etaMag[0]; }, 101, 101.5,
         "etaMag = 101.5 of <peakProfile> of phase 1 of powder pattern 1 lies outside -3 to 101"},
        {"<absorptionAndExtinction ", [](SampleFile& m, double v) { m.powderPatterns[0]->abs1[0] = v; },
         [](const SampleFile& m) { return m.powderPatterns[0]->abs1[0]; }, 100, 100.5,
         "abs1 = 100.5 of <absorptionAndExtinction> of phase 1 of powder pattern 1 lies outside -100 to 100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        for (const double v : {c.end, c.beyond}) {
            SampleFile model = samplefile_fixture::fullModel();
            c.set(model, v);
            const QByteArray bytes = writeSampleFile(model);
            SampleFile back = sentinel();
            const SampleFileResult r = parseSampleFile(bytes, "box.xml", back, noData());
            if (v == c.end) {
                ASSERT_TRUE(r.ok) << r.message.toStdString();
                EXPECT_EQ(c.get(back), v);
                continue;
            }
            EXPECT_FALSE(r.ok);
            const QString expected =
                QStringLiteral("line %1: %2").arg(lineOf(bytes, c.element)).arg(QString::fromUtf8(c.says));
            EXPECT_TRUE(r.message.contains(expected)) << r.message.toStdString() << "\nexpected " << expected.toStdString();
            EXPECT_EQ(back.wavelength, 1.234);
        }
    }
}

// The good document with the value of the first `attribute` (its text up to the opening quote) replaced:
// refused, the message naming that attribute's line and saying `says`.
void expectValueRefusedAtItsLine(const char* attribute, const char* value, const QString& says)
{
    SCOPED_TRACE(std::string(attribute) + value);
    QByteArray bytes = goodDocument();
    const int at = bytes.indexOf(attribute);
    ASSERT_GE(at, 0);
    const int from = at + int(qstrlen(attribute));
    bytes.replace(from, bytes.indexOf('"', from) - from, value);
    QString message;
    expectRefused(bytes, value, &message);
    const QString expected = QStringLiteral("line %1: %2").arg(lineOf(bytes, attribute)).arg(says);
    EXPECT_TRUE(message.contains(expected)) << message.toStdString() << "\nexpected " << expected.toStdString();
}

// A site value edited by hand to a number no cell holds, or to no finite number at all: refused at its
// line, and the caller's model as it was.
TEST(SampleFileDamage, SiteAndMomentValuesNoCellHoldsAreRefusedByLine)
{
    const struct
    {
        const char* attribute; // its first occurrence is replaced
        const char* value;
        const char* says;
    } cases[] = {
        {"<position x=\"", "1e308", "x = 1e308 of <position> of site O lies outside -1 to 1"},
        {"<position x=\"", "nan", "x of <position> is not a finite number"},
        {"<position x=\"", "inf", "x of <position> is not a finite number"},
        {"<position x=\"", "-1e309", "x of <position> is not a finite number"},
        {"<position x=\"", "1.000001", "x = 1.000001 of <position> of site O lies outside -1 to 1"},
        {"<DW aniso=\"true\" B=\"", "1e308",
         "B = 1e308 of <DW> of site O lies outside -99.999 to 999.999 \u00c5\u00b2"},
        {"<DW aniso=\"true\" B=\"", "NaN", "B of <DW> is not a finite number"},
        {"<DW aniso=\"true\" B=\"", "-100",
         "B = -100 of <DW> of site O lies outside -99.999 to 999.999 \u00c5\u00b2"},
        {"<magneticMoment Rx=\"", "1e308",
         "Rx = 1e308 of <magneticMoment> of site MFE3 lies outside -99.99 to 99.99 \u03bcB"},
        {"<magneticMoment Rx=\"", "inf", "Rx of <magneticMoment> is not a finite number"},
        {"<magneticMoment Rx=\"", "-nan", "Rx of <magneticMoment> is not a finite number"},
        {" alpha=\"", "1e308", "alpha = 1e308 of <cellParameters> lies outside 0 to 180\u00b0"},
        {"<BV1 Rx=\"", "1e308", "Rx = 1e308 of <BV1> of site MFE3 lies outside -10 to 10"},
        {"<BV1 Rx=\"", "-10.001", "Rx = -10.001 of <BV1> of site MFE3 lies outside -10 to 10"},
        {"<dipoles n=\"", "1e308", "n = 1e308 of <dipoles> of site MFE3 lies outside 0 to 99"},
        {" wJ2=\"", "1e308", "wJ2 = 1e308 of <radialIntegrals> of site MFE3 lies outside -10 to 10"},
    };
    for (const auto& c : cases)
        expectValueRefusedAtItsLine(c.attribute, c.value, QString::fromUtf8(c.says));
}

// A number followed by text is no number, wherever it stands, and a text where only numbers belong (a
// site's values, its moment, the cell) leaves no value to read: each is refused at its line, the model
// untouched. Texts that begin like numbers (operations, transformations) are still read.
TEST(SampleFileDamage, NumbersWithTextAfterThemOrNoNumberAreRefusedByLine)
{
    const struct
    {
        const char* attribute; // its first occurrence is replaced
        const char* value;
        const char* element;
    } cases[] = {
        {"<scaleAndExtinction scale=\"", "1e999x", "scaleAndExtinction"},
        {" lambdaHalf=\"", "nanx", "scaleAndExtinction"},
        {"<position x=\"", "1e999x", "position"},
        {"<position x=\"", "abc", "position"},
        {"<position x=\"", "0.5 0.25", "position"},
        {"<position x=\"", "", "position"},
        {"<magneticMoment Rx=\"", "abc", "magneticMoment"},
        {"<magneticMoment Rx=\"", "3.87abc", "magneticMoment"},
        {"<occupation occ=\"", "1,0", "occupation"},
        {" alpha=\"", "90deg", "cellParameters"},
        {"<BV1 Rx=\"", "x", "BV1"},
        {" UB11=\"", "1e999x", "orientationMatrix"},
        {" lambda=\"", "1e999x", "geometry"}, // a pattern's
        {" lambda=\"", "2.4abc", "geometry"},
    };
    for (const auto& c : cases) {
        const QByteArray name = QByteArray(c.attribute).trimmed().split(' ').last().split('=').first();
        expectValueRefusedAtItsLine(c.attribute, c.value,
                                    QStringLiteral("%1 = \"%2\" of <%3> is not a number")
                                        .arg(QString::fromUtf8(name), QString::fromUtf8(c.value),
                                             QString::fromUtf8(c.element)));
    }
}

// The instrument's geometry is one the instrument window lists, or none (a file written without one): any
// other text would leave the window on the geometry it shows and its OK store that one, so it is refused at
// its line. Every geometry the program writes is read and written back as it stands.
TEST(SampleFileDamage, AGeometryTheInstrumentWindowDoesNotListIsRefusedByLine)
{
    const struct
    {
        const char* mode;
        bool read;
    } cases[] = {
        {"normal beam", true}, {"4 circle", true},     {"minimum tilt", true}, {"Cryocradle", true},
        {"", true},            {"3 circle", false},    {"four circle", false}, {"Normal beam", false},
        {"normal beam ", false}, {"cryocradle", false}, {"4", false},
    };
    const char* attribute = "<geometry mode=\"";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        if (!c.read) {
            expectValueRefusedAtItsLine(attribute, c.mode,
                                        QStringLiteral("mode = \"%1\" of <geometry> is none of the geometries "
                                                       "normal beam, 4 circle, minimum tilt and Cryocradle")
                                            .arg(QLatin1String(c.mode)));
            continue;
        }
        SampleFile model = samplefile_fixture::fullModel();
        model.settings.instrument.scattGeom = QString::fromUtf8(c.mode);
        const QByteArray bytes = writeSampleFile(model);
        ASSERT_TRUE(bytes.contains(QByteArray(attribute) + c.mode + '"'));
        SampleFile back = sentinel();
        const SampleFileResult r = parseSampleFile(bytes, "geometry.xml", back, noData());
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_EQ(back.settings.instrument.scattGeom, QString::fromUtf8(c.mode));
        EXPECT_EQ(writeSampleFile(back), bytes);
    }
}

// The instrument window offers each named instrument only some geometries; a file pairing the name with
// another would open on a geometry the window cannot show. Refused at the geometry's line, the caller's model
// as it was; a listed pair, no geometry, or a name the window does not list (a file of another instrument,
// any of the four geometries) is read and written back as it stands.
TEST(SampleFileDamage, AGeometryTheNamedInstrumentDoesNotOfferIsRefusedByLine)
{
    const struct
    {
        const char* name;
        const char* mode;
        const char* offered; // the instrument window's list of the name; empty when the pair is read
    } cases[] = {
        {"Q8", "4 circle", "normal beam and Cryocradle"},
        {"Q8", "minimum tilt", "normal beam and Cryocradle"},
        {"Q71", "minimum tilt", "4 circle and normal beam"},
        {"Q71", "Cryocradle", "4 circle and normal beam"},
        {"Q42", "Cryocradle", "4 circle, normal beam and minimum tilt"},
        {"Q64", "minimum tilt", "4 circle and normal beam"},
        {"Q58", "Cryocradle", "4 circle and normal beam"},
        {"custom", "minimum tilt", "4 circle and normal beam"},
        {"Q8", "normal beam", ""},
        {"Q8", "Cryocradle", ""},
        {"Q8", "", ""},
        {"Q42", "minimum tilt", ""},
        {"Q58", "4 circle", ""},
        {"custom", "normal beam", ""},
        {"D3 \u00c4", "minimum tilt", ""},
        {"", "Cryocradle", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.mode);
        SampleFile model = samplefile_fixture::fullModel();
        model.settings.instrument.name = QString::fromUtf8(c.name);
        model.settings.instrument.scattGeom = QString::fromUtf8(c.mode);
        const QByteArray bytes = writeSampleFile(model);
        ASSERT_TRUE(bytes.contains(QByteArray("<geometry mode=\"") + c.mode + '"'));
        if (*c.offered) {
            QString message;
            expectRefused(bytes, c.mode, &message);
            const QString expected = QStringLiteral("line %1: mode = \"%2\" of <geometry> is not a geometry of the "
                                                    "instrument %3, which offers %4")
                                         .arg(lineOf(bytes, "<geometry mode="))
                                         .arg(QLatin1String(c.mode), QString::fromUtf8(c.name),
                                              QLatin1String(c.offered));
            EXPECT_TRUE(message.contains(expected)) << message.toStdString() << "\nexpected " << expected.toStdString();
            continue;
        }
        SampleFile back = sentinel();
        const SampleFileResult r = parseSampleFile(bytes, "geometry.xml", back, noData());
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        EXPECT_EQ(back.settings.instrument.name, QString::fromUtf8(c.name));
        EXPECT_EQ(back.settings.instrument.scattGeom, QString::fromUtf8(c.mode));
        EXPECT_EQ(writeSampleFile(back), bytes);
    }
}

// The preferences the file shares with the settings store, outside the ranges the store and its window
// keep them in, or no number: the file is read with the default, and one note names the line and the
// range. The ends of the ranges are read as written, without a note.
TEST(SampleFileDamage, SharedPreferencesOutsideTheStoresRangesGiveTheDefaultsWithANote)
{
    using Read = double (*)(const SampleSettings&);
    const struct
    {
        const char* from;
        const char* to;
        const char* says;
        Read read;
    } cases[] = {
        {"polarization=\"0.95\"", "polarization=\"-3\"",
         "<instrument> polarization = -3 lies outside -1 to 1; the default 1 is used",
         [](const SampleSettings& s) { return s.p0; }},
        {"polarization=\"0.95\"", "polarization=\"full\"",
         "<instrument> polarization = full is no finite number; the default 1 is used",
         [](const SampleSettings& s) { return s.p0; }},
        {"cellEfficiency=\"0.98\"", "cellEfficiency=\"7\"",
         "<instrument> cellEfficiency = 7 lies outside 0 to 1; the default 1 is used",
         [](const SampleSettings& s) { return s.celleff; }},
        {"convergenceCriterium=\"0.005\"", "convergenceCriterium=\"-1\"",
         "<settings> convergenceCriterium = -1 lies outside 0 to 99.99; the default 0.01 is used",
         [](const SampleSettings& s) { return s.convcrit; }},
        {"maxIterations=\"77\"", "maxIterations=\"5000\"",
         "<settings> maxIterations = 5000 lies outside 0 to 1000; the default 50 is used",
         [](const SampleSettings& s) { return double(s.maxiter); }},
        {"maxIterations=\"77\"", "maxIterations=\"12.5\"",
         "<settings> maxIterations = 12.5 is no whole number; the default 50 is used",
         [](const SampleSettings& s) { return double(s.maxiter); }},
        {"peakProfileRange=\"9\"", "peakProfileRange=\"90\"",
         "<powderPatterns> peakProfileRange = 90 lies outside 0 to 50; the default 6 is used",
         [](const SampleSettings& s) { return double(s.profileRange); }},
        {"fontSize=\"19\"", "fontSize=\"500\"",
         "<axesLabels> fontSize = 500 lies outside 1 to 99; the default 17 is used",
         [](const SampleSettings& s) { return double(s.axesFontSize); }},
        {"scale=\"0.75\"", "scale=\"0\"", "<legend> scale = 0 lies outside 0.01 to 10; the default 1 is used",
         [](const SampleSettings& s) { return s.legendScale; }},
        {"aDx=\"0.123457\"", "aDx=\"250\"",
         "<axesLabels> aDx = 250 lies outside -100 to 100; the default 0 is used",
         [](const SampleSettings& s) { return s.aDx; }},
    };
    const SampleSettings defaults;
    SampleFile good;
    ASSERT_TRUE(parseSampleFile(goodDocument(), "good.xml", good, noData()).ok);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        SampleFile m;
        const SampleFileResult r = parseSampleFile(replaced(c.from, c.to), "edited.xml", m, noData());
        ASSERT_TRUE(r.ok) << r.message.toStdString();
        ASSERT_EQ(r.notes.size(), 1) << r.notes.join('\n').toStdString();
        EXPECT_EQ(r.notes.front(), QStringLiteral("edited.xml: line %1: %2")
                                       .arg(lineOf(goodDocument(), c.from))
                                       .arg(QLatin1String(c.says)));
        EXPECT_EQ(c.read(m.settings), c.read(defaults));
        // The other preferences as the file gives them.
        for (const auto& other : cases) {
            if (QByteArray(other.from) == c.from) continue;
            EXPECT_EQ(other.read(m.settings), other.read(good.settings)) << other.from;
        }
        // The patterns take the range the model holds.
        ASSERT_FALSE(m.powderPatterns.empty());
        for (const auto& p : m.powderPatterns)
            EXPECT_EQ(p->peakProfileRange, m.settings.profileRange);
    }

    QByteArray ends = goodDocument();
    for (const auto& e : {std::make_pair("polarization=\"0.95\"", "polarization=\"-1\""),
                          std::make_pair("cellEfficiency=\"0.98\"", "cellEfficiency=\"0\""),
                          std::make_pair("convergenceCriterium=\"0.005\"", "convergenceCriterium=\"99.99\""),
                          std::make_pair("maxIterations=\"77\"", "maxIterations=\"1000\""),
                          std::make_pair("peakProfileRange=\"9\"", "peakProfileRange=\"50\""),
                          std::make_pair("fontSize=\"19\"", "fontSize=\"99\""),
                          std::make_pair("scale=\"0.75\"", "scale=\"0.01\""),
                          std::make_pair("aDx=\"0.123457\"", "aDx=\"-100\"")})
        ends.replace(e.first, e.second);
    SampleFile m;
    const SampleFileResult r = parseSampleFile(ends, "ends.xml", m, noData());
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_TRUE(r.notes.isEmpty()) << r.notes.join('\n').toStdString();
    EXPECT_EQ(m.settings.p0, -1.0);
    EXPECT_EQ(m.settings.celleff, 0.0);
    EXPECT_EQ(m.settings.convcrit, 99.99);
    EXPECT_EQ(m.settings.maxiter, 1000);
    EXPECT_EQ(m.settings.profileRange, 50);
    EXPECT_EQ(m.settings.axesFontSize, 99);
    EXPECT_EQ(m.settings.legendScale, 0.01);
    EXPECT_EQ(m.settings.aDx, -100.0);
}

TEST(SampleFileDamage, TruncatedFilesNeverReachTheModel)
{
    const QByteArray& good = goodDocument();
    for (int n = 0; n < good.size(); n += 173) {
        SCOPED_TRACE(n);
        expectRefused(good.left(n), "truncated");
    }
}

TEST(SampleFileDamage, BitFlippedFilesGiveAMessageOrAModel)
{
    const QByteArray& good = goodDocument();
    QRandomGenerator random(20261219);
    for (int trial = 0; trial < 300; ++trial) {
        QByteArray b = good;
        for (int k = 0; k < 1 + trial % 4; ++k) {
            const int at = int(random.bounded(b.size()));
            b[at] = char(b[at] ^ char(1 << random.bounded(8)));
        }
        readEitherWay(b);
    }
}

TEST(SampleFileDamage, SurplusEntriesBeyondTheirListsAreIgnored)
{
    // More operators, twin flags and refinement atoms than the phase has places for.
    QByteArray b = goodDocument();
    b.replace("<operators>", "<operators><operator symmX=\"x\" symmY=\"y\" symmZ=\"z\" symmU=\"u\" symmV=\"v\" "
                             "symmW=\"w\" phase=\"0\"/><operator symmX=\"x\" symmY=\"y\" symmZ=\"z\" symmU=\"u\" "
                             "symmV=\"v\" symmW=\"w\" phase=\"0\"/>");
    b.replace("<twins twin1Pop=\"0\" twin2Pop=\"1\"", "<twins twin1Pop=\"0\" twin2Pop=\"1\" twin3Pop=\"1\" twin9Pop=\"1\"");
    SampleFile m;
    const SampleFileResult r = parseSampleFile(b, "surplus.xml", m, noData());
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(m.phases[0]->operatorPhases.size(), 4u);
    EXPECT_EQ(m.phases[0]->twins.size(), 2u);
}

} // namespace

namespace {

TEST(SampleFileDamage, SmallFilesCannotAnnounceGigabytes)
{
    // Phases copy the sites of the phase before them: 400 phases of 9999 announced sites.
    QByteArray doc = "<quorvexSampleFile><sample><symmetry spaceGroup=\"P1\"><magneticSymmetry numberOfIrreps=\"1\" "
                     "numberOfOperators=\"1\"><propagationVector inBrillouinZone=\"false\" qx=\"0\" qy=\"0\" qz=\"0\"/>"
                     "<operators/></magneticSymmetry></symmetry><atoms sites=\"9999\"/></sample>";
    for (int i = 2; i <= 400; ++i)
        doc += "<sample_phase" + QByteArray::number(i) +
               "><symmetry spaceGroup=\"P1\"><magneticSymmetry numberOfIrreps=\"1\" numberOfOperators=\"1\">"
               "<propagationVector inBrillouinZone=\"false\" qx=\"0\" qy=\"0\" qz=\"0\"/><operators/>"
               "</magneticSymmetry></symmetry></sample_phase" + QByteArray::number(i) + ">";
    doc += "</quorvexSampleFile>";
    SampleFile m = sentinel();
    const SampleFileResult r = parseSampleFile(doc, "damaged.xml", m, noData());
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains("memory")) << r.message.toStdString();
    EXPECT_EQ(m.phases.front()->spaceGroup, QString("KEEP"));
}

} // namespace

// Opening a path that is no regular file or exceeds the limit: the reason, the model as it was.
TEST(SampleFileDamage, OnlyRegularFilesUpToTheLimitAreOpened)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<oddpaths::OddPath> odd = oddpaths::make(dir, regularfile::kSampleFileLimit);
    ASSERT_EQ(odd.size(), 4u);
    for (const oddpaths::OddPath& p : odd) {
        SampleFile m = sentinel();
        const SampleFileResult r = loadSampleFile(p.path, m, noData());
        EXPECT_FALSE(r.ok) << p.what;
        EXPECT_TRUE(r.message.contains(p.says)) << p.what << ": " << r.message.toStdString();
        ASSERT_EQ(m.phases.size(), 1u) << p.what;
        EXPECT_EQ(m.phases.front()->spaceGroup, QString("KEEP")) << p.what;
    }
}

// A phase without sites whose cell the file gives: an angle of 0 or 180, or angles that close no cell,
// are refused at the cell's line, sites or not. A cell left all at zero, as a new phase is written, and a
// real one are read as written.
TEST(SampleFileDamage, ACellOfAPhaseWithoutSitesNeedsAVolumeUnlessLeftBlank)
{
    const struct
    {
        double a, alpha, beta, gamma;
        const char* says; // empty: read
    } cases[] = {
        {5, 0, 90, 90, "the cell angle alpha = 0 does not lie strictly between 0 and 180\u00b0"},
        {5, 90, 180, 90, "the cell angle beta = 180 does not lie strictly between 0 and 180\u00b0"},
        {5, 0, 0, 0, "the cell angle alpha = 0 does not lie strictly between 0 and 180\u00b0"},
        {5, 60, 60, 150, "the cell angles 60, 60, 150 span no volume"},
        {0, 60, 90, 90, "the cell length a = 0 is not above 0"},
        // Left blank: as a new phase is written now (right angles) and by older versions (all zero).
        {0, 90, 90, 90, ""},
        {0, 0, 0, 0, ""},
        {5, 60, 70, 80, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        SampleFile model = samplefile_fixture::fullModel();
        auto empty = std::make_unique<MagMode>(*model.phases.back());
        for (AtomInfo* s : empty->sites) delete s;
        empty->sites.clear();
        empty->magneticSites.clear();
        empty->basisVectors.clear();
        empty->a = empty->b = empty->c = c.a;
        empty->alpha = c.alpha;
        empty->beta = c.beta;
        empty->gamma = c.gamma;
        model.phases.push_back(std::move(empty));
        const QByteArray bytes = writeSampleFile(model);
        SampleFile back = sentinel();
        const SampleFileResult r = parseSampleFile(bytes, "cell.xml", back, noData());
        if (!*c.says) {
            ASSERT_TRUE(r.ok) << r.message.toStdString();
            ASSERT_EQ(back.phases.size(), model.phases.size());
            EXPECT_EQ(back.phases.back()->alpha, c.alpha);
            EXPECT_EQ(back.phases.back()->a, c.a);
            continue;
        }
        EXPECT_FALSE(r.ok);
        const int at = bytes.lastIndexOf("<cellParameters");
        ASSERT_GE(at, 0);
        const QString expected =
            QStringLiteral("line %1: ").arg(bytes.left(at).count('\n') + 1) + QString::fromUtf8(c.says);
        EXPECT_TRUE(r.message.contains(expected)) << r.message.toStdString() << "\nexpected " << expected.toStdString();
        EXPECT_EQ(back.wavelength, 1.234);
    }
}

namespace {

// The document with its operators given by their row texts alone, as older files give them: the entries
// R11..R33, M11..M33 and t1..t3 taken out of every <operator>.
QByteArray operatorsByTextsAlone()
{
    QByteArray out;
    static const QRegularExpression entries(QStringLiteral(" (?:[RM][1-3][1-3]|t[1-3])=\"[^\"]*\""));
    for (const QByteArray& line : goodDocument().split('\n')) {
        QString l = QString::fromUtf8(line);
        if (l.contains(QStringLiteral("<operator "))) l.remove(entries);
        out += l.toUtf8() + '\n';
    }
    return out;
}

} // namespace

// An operator given by its row texts alone is read as the texts say, each a whole affine expression
// ("-x+y" was a zero row, without a word); a text that is no such expression is refused by its line, and
// the model stays as it was.
TEST(SampleFileDamage, OperatorTextsAreReadWholeOrRefusedByLine)
{
    const QByteArray older = operatorsByTextsAlone();
    for (const QByteArray& line : older.split('\n'))
        if (line.contains("<operator ")) {
            ASSERT_FALSE(line.contains("R11=")) << line.toStdString();
        }
    // The second operator of the first phase (-x, -y, z+1/2 in the fixture) written in other forms.
    const QByteArray second = "symmX=\"-x\" symmY=\"-y\" symmZ=\"z+1/2\"";
    const int at = older.indexOf(second);
    ASSERT_GE(at, 0);
    QByteArray texts = older;
    texts.replace(at, second.size(), "symmX=\"-x+y\" symmY=\"x-y+1/2\" symmZ=\"2z+1/3\"");
    SampleFile m;
    const SampleFileResult r = parseSampleFile(texts, "older.xml", m, noData());
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    const MagMode& p = *m.phases.front();
    ASSERT_GE(p.operatorRotations.size(), 2u);
    Eigen::Matrix3d R;
    R << -1, 1, 0, 1, -1, 0, 0, 0, 2;
    EXPECT_EQ(p.operatorRotations[1], R);
    EXPECT_EQ(p.operatorTranslations[1], Eigen::Vector3d(0, 0.5, 1.0 / 3));
    EXPECT_EQ(p.operatorMomentMatrices[1], Eigen::Vector3d(-1, -1, 1).asDiagonal().toDenseMatrix());

    for (const char* bad : {"symmX=\"-x+q\"", "symmX=\"\"", "symmX=\"x/2\""}) {
        SCOPED_TRACE(bad);
        QByteArray refused = older;
        refused.replace(at, QByteArray("symmX=\"-x\"").size(), bad);
        const int line = int(refused.left(at).count('\n')) + 1;
        QString message;
        expectRefused(refused, bad, &message);
        EXPECT_TRUE(message.contains(QStringLiteral("line %1: <operator> symmX/symmY/symmZ").arg(line)))
            << message.toStdString();
        const QString text = QString::fromUtf8(bad).section(QLatin1Char('"'), 1, 1);
        EXPECT_TRUE(message.contains(QLatin1Char('"') + text + QLatin1Char('"'))) << message.toStdString();
    }
}

// Every attribute the writer gives a number, once per element kind: a number followed by text is refused
// at its line; a value that holds no number at all is refused where the attribute must be there, and
// elsewhere reads as the attribute left out (the field keeps its value). A bond's numeric style "type"
// once passed as a name and read NaN; a propagation vector's qx = "abc" read as 0.
TEST(SampleFileDamage, EveryNumberAttributeWithoutANumberIsRefusedByLineOrReadAsIfAbsent)
{
    SampleFile model = samplefile_fixture::fullModel();
    model.fitResults.covariance.resize(0, 0); // nine tenths of the file, read by its own reader
    const QString text = QString::fromUtf8(writeSampleFile(model));
    const auto written = [](const QString& t) {
        SampleFile m = sentinel();
        const SampleFileResult r = parseSampleFile(t.toUtf8(), "damaged.xml", m, noData());
        return std::make_pair(r, r.ok ? writeSampleFile(m) : QByteArray());
    };
    const QRegularExpression attribute(QStringLiteral(" ([A-Za-z_][A-Za-z0-9_]*)=\"([^\"]*)\""));
    const QRegularExpression digits(QStringLiteral("[0-9]+$"));
    // Each element's path from the root, numbers dropped: a pattern's <geometry> is not the instrument's.
    std::map<int, QString> pathAt;
    {
        QStringList open;
        const QRegularExpression tag(QStringLiteral("<(/?)([A-Za-z_][A-Za-z0-9_]*)[^>]*?(/?)>"));
        for (auto t = tag.globalMatch(text); t.hasNext();) {
            const QRegularExpressionMatch m = t.next();
            if (!m.captured(1).isEmpty()) {
                if (!open.isEmpty()) open.removeLast();
                continue;
            }
            open.append(m.captured(2).remove(digits));
            pathAt[m.capturedStart()] = open.join('/');
            if (!m.captured(3).isEmpty()) open.removeLast();
        }
    }
    std::set<QString> kinds;
    int refusedAsNoNumber = 0, readAsAbsent = 0;
    for (auto it = attribute.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        bool number = false;
        m.captured(2).toDouble(&number);
        const int open = text.lastIndexOf('<', m.capturedStart());
        if (!number || text.at(open + 1) == '?') continue;
        const QString element = text.mid(open + 1, text.indexOf(QRegularExpression("[ >/]"), open) - open - 1);
        const QString name = m.captured(1);
        if (!kinds.insert(pathAt[open] + ' ' + QString(name).remove(digits)).second) continue;
        const int line = text.left(open).count('\n') + 1;
        SCOPED_TRACE((element + ' ' + name).toStdString());
        for (const QString& bad : {QStringLiteral("1e999x"), QStringLiteral("abc"), QString()}) {
            QString damaged = text;
            damaged.replace(m.capturedStart(2), m.capturedLength(2), bad);
            const auto [r, bytes] = written(damaged);
            if (!r.ok) {
                // At its line, naming the attribute (a count or an index says "not an integer").
                const QString at = QStringLiteral("line %1: ").arg(line);
                EXPECT_TRUE(r.message.contains(at) && r.message.mid(r.message.indexOf(at)).contains(name))
                    << bad.toStdString() << ": " << r.message.toStdString();
                refusedAsNoNumber += bad != QLatin1String("1e999x");
                continue;
            }
            ASSERT_NE(bad, QLatin1String("1e999x")) << "read as a number";
            QString absent = text;
            absent.remove(m.capturedStart(), m.capturedLength());
            const auto [rAbsent, bytesAbsent] = written(absent);
            EXPECT_TRUE(rAbsent.ok) << bad.toStdString() << " read, but the attribute left out is refused: "
                                    << rAbsent.message.toStdString();
            if (QString(name).remove(digits) != name && rAbsent.ok && bytes != bytesAbsent) continue; // a numbered list ends there
            EXPECT_EQ(bytes, bytesAbsent) << bad.toStdString() << " does not read as the attribute left out";
            ++readAsAbsent;
        }
    }
    EXPECT_GT(kinds.size(), 300u);
    EXPECT_GT(refusedAsNoNumber, 0);
    EXPECT_GT(readAsAbsent, 0);
}
