// The spin-file reader: header keywords, the spin block, matching file sites to phase atoms, the frame of
// the file's spin components, and refusals that name their line.
#include "tools/spincorr/spinvert_reader.h"
#include "tools/spincorr/spin_pairs.h"

#include "spincorr_fixtures.h"

#include <QBuffer>
#include <gtest/gtest.h>

using namespace spincorr;
using namespace spincorr_test;

namespace {
// Parses a text literal through the byte-array overload. The empty Configuration passed on
// supplies the scale and form factor that a text leaves out, and with the default empty atom list
// no site is matched to a phase.
SpinFileRead read(const char* text, const std::vector<PhaseAtom>& atoms = {})
{
    return readSpinFile(QByteArray(text), atoms, Configuration());
}
} // namespace

TEST(SpinvertReader, HeaderAndSpins)
{
    const SpinFileRead r = read("# a comment line\n"
                                "CELL 5 5 8 90 90 90\n"
                                "BOX 6 6 4\n"
                                "FORM_FACTOR_J0 0.4 12 0.6 4 0.1 1 0.01\n"
                                "SCALE 2.5\n"
                                "SITE 0 0 0\n"
                                "SITE 0.5 0.5 0.5\n"
                                "SPIN 1 0 0 0 0 0 1\n"
                                "SPIN 2 3 1 2 0.5 0 0\n"
                                "SPIN 1 5 5 3 0 1 0");
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    const Configuration& c = r.configuration;
    // The box lengths are cell edge times cell count: 6 x 5, 6 x 5 and 4 x 8.
    EXPECT_NEAR((c.boxLengths() - Eigen::Vector3d(30, 30, 32)).norm(), 0.0, 1e-12);
    // Half the shortest box length, 30 / 2, for this right-angled cell.
    EXPECT_DOUBLE_EQ(c.maxCutoff(), 15.0);
    EXPECT_EQ(c.scale, 2.5);
    EXPECT_EQ(c.formFactorJ0[6], 0.01);
    // Cells times SITE lines, 288 here. The file lists three spins and is still accepted, so this
    // is an upper bound and not a required count.
    EXPECT_EQ(r.expectedSpins, 6 * 6 * 4 * 2);
    ASSERT_EQ(c.spins.size(), 3u) << "the last line without a line break is read";
    const Site& s = c.spins[1];
    // File sites are numbered from 1, while the spins and sitePositions containers are indexed
    // from 0.
    EXPECT_EQ(s.site, 2);
    EXPECT_EQ(s.cellIndex, Eigen::Vector3i(3, 1, 2));
    // Cell index plus the site's fraction: (3, 1, 2) + 0.5 on each axis. Halves are exact in
    // binary, so plain equality holds here, and the cell edges then scale it to (17.5, 7.5, 20)
    // below.
    EXPECT_EQ(s.position, Eigen::Vector3d(3.5, 1.5, 2.5));
    EXPECT_NEAR((s.cartesian - Eigen::Vector3d(17.5, 7.5, 20)).norm(), 0.0, 1e-12);
    EXPECT_EQ(s.spin, Eigen::Vector3d(0.5, 0, 0)) << "components are kept as read";
}

TEST(SpinvertReader, BlankLineEndsTheSpins)
{
    // The SPIN line after the gap is well formed and would fit the 8 places of the box, so the
    // blank line alone accounts for its absence from the result.
    const SpinFileRead r = read("CELL 4 4 4 90 90 90\nBOX 2 2 2\nSITE 0 0 0\nSPIN 1 0 0 0 0 0 1\n\n"
                                "SPIN 1 1 0 0 0 0 1\n");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.configuration.spins.size(), 1u);
}

TEST(SpinvertReader, ComponentsAlongTheCellAxes)
{
    // Monoclinic and hexagonal cells: (1 0 0) lies along a, (0 1 0) along b, in the Cartesian frame of
    // the cell (a along x, b in the x-y plane); the full cell matrix places the spins.
    const SpinFileRead r = read("CELL 4 5 6 80 100 120\nBOX 2 1 1\nSITE 0 0 0\nSITE 0 0 1\n"
                                "SPIN 1 0 0 0 1 0 0\nSPIN 1 1 0 0 0 1 0\nSPIN 2 0 0 0 0 0 2\n");
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    const Configuration& c = r.configuration;
    Eigen::Matrix3d axes;
    ASSERT_TRUE(cellAxes(c.cell, axes));
    // The components count along unit vectors, not along the cell edges: (1 0 0) gives a spin of
    // length 1 although a is 4 long.
    EXPECT_NEAR((c.spins[0].cartesianSpin - axes.col(0).normalized()).norm(), 0.0, 1e-12);
    EXPECT_NEAR((c.spins[1].cartesianSpin - axes.col(1).normalized()).norm(), 0.0, 1e-12);
    // Length is kept too: (0 0 2) gives a vector of length 2 along c, whatever the length of c.
    EXPECT_NEAR((c.spins[2].cartesianSpin - 2 * axes.col(2).normalized()).norm(), 0.0, 1e-12);
    // Site 2 sits at (0 0 1) in cell 0, so its position is one whole c axis. Unlike the spin, a
    // position does scale with the cell edge.
    EXPECT_NEAR((c.spins[2].cartesian - axes.col(2)).norm(), 0.0, 1e-12);
    // Pins the angle convention: the third angle, 120, lies between a and b, which puts b at x = 5
    // cos 120 = -2.5. The first angle, 80, lies between b and c.
    EXPECT_NEAR(axes.col(1).x(), 5 * std::cos(120 * M_PI / 180), 1e-12);
    EXPECT_NEAR(axes.col(2).normalized().dot(axes.col(1).normalized()), std::cos(80 * M_PI / 180), 1e-12);
}

TEST(SpinvertReader, SitesMatchPhaseAtomsCloserThanOneHundredth)
{
    // The second member is the phase's own site number. The values 3 and 1 differ from the list
    // places, so returning an index in place of the number would fail.
    const std::vector<PhaseAtom> atoms = {{Eigen::Vector3d(0, 0, 0), 3}, {Eigen::Vector3d(0.5, 0.5, 0), 1}};
    const SpinFileRead r = read("CELL 4 4 4 90 90 90\nBOX 1 1 1\n"
                                "SITE 0.005 0 0\nSITE 0.01 0 0\nSITE 0.999 0 0\nSITE 0.5 0.495 0.005\n"
                                "SITE -0.003 0 0\nSPIN 5 0 0 0 0 0 1\nSPIN 2 0 0 0 0 0 1\n",
                                atoms);
    ASSERT_TRUE(r.ok);
    const Configuration& c = r.configuration;
    // Keys are file site numbers. Site 2 lies exactly 0.01 away and stays unmatched, so the limit
    // is strict. Site 3 at 0.999 is unmatched as well: distances are not wrapped across the cell
    // edge, while -0.003 matches because it is near 0 directly.
    EXPECT_EQ(c.phaseSiteOf, (QMap<int, int>{{1, 3}, {4, 1}, {5, 3}}));
    EXPECT_EQ(c.sitePositions[0], Eigen::Vector3d::Zero()) << "the atom's exact position";
    EXPECT_EQ(c.sitePositions[4], Eigen::Vector3d::Zero());
    // An unmatched site keeps the position the file gave.
    EXPECT_EQ(c.sitePositions[1], Eigen::Vector3d(0.01, 0, 0));
    EXPECT_EQ(c.spins[0].phaseSite, 3);
    // Zero stands for a site with no phase atom, so phase site numbers have to start at 1.
    EXPECT_EQ(c.spins[1].phaseSite, 0);
}

TEST(SpinvertReader, KeepsScaleAndFormFactorItIsNotGiven)
{
    // Values that differ from what a fresh Configuration would be expected to hold show that the
    // reader carries over the caller's settings when the file has no SCALE or FORM_FACTOR_J0 line.
    Configuration previous;
    previous.scale = 0.7;
    previous.formFactorJ0[0] = 0.9;
    const SpinFileRead r = readSpinFile("CELL 4 4 4 90 90 90\nBOX 1 1 1\n", {}, previous);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.configuration.scale, 0.7);
    EXPECT_EQ(r.configuration.formFactorJ0[0], 0.9);
    // A file with a cell and a box but no sites or spins is accepted as an empty configuration.
    EXPECT_TRUE(r.configuration.spins.empty());
}

TEST(SpinvertReader, RefusalsNameTheLine)
{
    struct Case { const char* text; const char* message; } cases[] = {
        {"BOX 2 2 2\nCELL 4 4 4 90 90 90\n", "line 1: BOX comes before the CELL line"},
        {"CELL 4 4 4 90 90 90\nSITE 0 0 0\nSPIN 1 0 0 0 0 0 1\nBOX 1 1 1\n", "line 3: SPIN comes before the BOX line"},
        {"CELL 4 4 4 90 90 90\nBOX 1 1 1\nSITE 0 0 0\nSPIN 2 0 0 0 0 0 1\n", "line 4: site 2 is not among the 1 SITE lines"},
        {"CELL 4 4 4 90 90 90\nBOX 1 1 1\nSPIN 1 0 0 0 0 0 1\n", "line 3: site 1 is not among the 0 SITE lines"},
        {"CELL 4 4 x 90 90 90\n", "line 1: field 3 of CELL is no number"},
        {"CELL 4 4 4 90 90\n", "line 1: CELL needs 6 numbers"},
        {"CELL 4 4 4 0 90 90\n", "line 1: the CELL is not a real cell"},
        {"CELL 4 4 inf 90 90 90\n", "line 1: field 3 of CELL is no number"},
        {"CELL 4 4 4 90 90 90\nBOX 0 1 1\n", "line 2: field 1 of BOX is not between 1 and 100000000"},
        {"CELL 4 4 4 90 90 90\nBOX 1 1 1.5\n", "line 2: field 3 of BOX is no whole number"},
        {"CELL 4 4 4 90 90 90\nBOX 100000 100000 100000\n", "line 2: BOX holds more than 100000000 cells"},
        {"CELL 4 4 4 90 90 90\nBOX 1 1 1\nSITE 0 0\n", "line 3: SITE needs 3 numbers"},
        {"CELL 4 4 4 90 90 90\nBOX 1 1 1\nSCALE nan\n", "line 3: the SCALE is no number"},
        {"CELL 4 4 4 90 90 90\nBOX 1 1 1\nSITE 0 0 0\nSPIN 1 0 0 0 0 1\n", "line 4: SPIN needs 7 numbers"},
        {"CELL 4 4 4 90 90 90\nBOX 1 1 1\nSITE 0 0 0\nSPIN 1 0 0 0 0 1 y\n", "line 4: field 7 of SPIN is no number"},
        {"SITE 0 0 0\n", "The file has no CELL line."},
        {"CELL 4 4 4 90 90 90\n", "The file has no BOX line."},
        {"CELL 4 4 4 90 90 90\nBOX 1 1 2\nSITE 0 0 0\nSPIN 1 0 0 0 0 0 1\nSPIN 1 0 0 1 0 0 1\nSPIN 1 0 0 0 0 0 -1\n",
         "line 6: the file holds more spins than the 2 its BOX and 1 SITE lines give"},
    };
    for (const Case& c : cases) {
        const SpinFileRead r = read(c.text);
        EXPECT_FALSE(r.ok) << c.text;
        // The whole text is compared, so rewording a message in the reader means changing it here
        // as well.
        EXPECT_EQ(r.message, QString::fromLatin1(c.message)) << c.text;
    }
}

// A box of 2 x 2 x 2 cells of one site followed by a long spin block: refused at the ninth spin, and a
// box listed in full is read.
TEST(SpinvertReader, SpinsBeyondTheBoxAreRefusedAtTheFirstOneOver)
{
    QByteArray text = "CELL 4 4 4 90 90 90\nBOX 2 2 2\nSITE 0 0 0\n";
    for (int i = 0; i < 8; ++i)
        text += "SPIN 1 " + QByteArray::number(i & 1) + ' ' + QByteArray::number((i >> 1) & 1) + ' ' +
                QByteArray::number(i >> 2) + " 0 0 1\n";
    const SpinFileRead whole = readSpinFile(text, {}, Configuration());
    ASSERT_TRUE(whole.ok) << whole.message.toStdString();
    EXPECT_EQ(whole.configuration.spins.size(), 8u);
    for (int i = 0; i < 100000; ++i)
        text += "SPIN 1 0 0 0 0 0 1\n";
    const SpinFileRead over = readSpinFile(text, {}, Configuration());
    EXPECT_FALSE(over.ok);
    EXPECT_EQ(over.message, QStringLiteral("line 12: the file holds more spins than the 8 its BOX and 1 SITE lines give"));
    // A refused read hands back no spins, even though eight good ones came before the refusal.
    EXPECT_TRUE(over.configuration.spins.empty());
    // From a device, nothing past the refused line is read (1.9 MB of spins follow it).
    QBuffer device(&text);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    const SpinFileRead streamed = readSpinFile(device, {}, Configuration());
    EXPECT_EQ(streamed.message, over.message);
    qint64 twelveLines = 0;
    for (int i = 0; i < 12; ++i)
        twelveLines = text.indexOf('\n', int(twelveLines)) + 1;
    EXPECT_EQ(device.pos(), twelveLines);
    // And a device that holds more than the limit is refused at the line that passes it.
    QBuffer small(&text);
    ASSERT_TRUE(small.open(QIODevice::ReadOnly));
    const SpinFileRead limited = readSpinFile(small, {}, Configuration(), nullptr, 100);
    EXPECT_FALSE(limited.ok);
    EXPECT_EQ(limited.message,
              QStringLiteral("line 7: the file is larger than 100 bytes, the limit for a spin file"));
}

// A line longer than a spin file's lines can be (a SPIN line of millions of fields) is refused, naming
// it, once a few bytes past the longest line are read; a header note of the longest length is read.
TEST(SpinvertReader, ALineBeyondTheLongestIsRefusedBeforeItIsReadWhole)
{
    // Two cells of one site leave room for two spins, which the accepted long SPIN line and the
    // short one after it use up.
    const QByteArray header = "CELL 4 4 4 90 90 90\nBOX 2 1 1\nSITE 0 0 0\n";
    // The first two lines are exactly kMaxLineBytes long (the SPIN text itself is 18 bytes) and
    // the third is one byte over, so both sides of the limit are covered.
    const struct
    {
        QByteArray line; // the fourth line, without its line break
        std::size_t spins; // read with the SPIN line after it; 0: refused
    } cases[] = {
        {"#" + QByteArray(kMaxLineBytes - 1, 'x'), 1},
        {"SPIN 1 0 0 0 0 0 1" + QByteArray(kMaxLineBytes - 18, ' '), 2},
        {"#" + QByteArray(kMaxLineBytes, 'x'), 0},
        {"SPIN 1 0 0 0 0 0 1" + QByteArray(1000000, ' ') + " 1", 0},
        {"SPIN 1 0 0 0" + QByteArray(2000000, 'x').replace("x", " 0"), 0},
    };
    for (const auto& c : cases) {
        // The trace shows 20 bytes and the length, because some of these lines run to megabytes.
        SCOPED_TRACE(c.line.left(20).toStdString() + " ... " + std::to_string(c.line.size()) + " bytes");
        QByteArray text = header + c.line + "\nSPIN 1 0 0 0 0 0 1\n";
        QBuffer device(&text);
        ASSERT_TRUE(device.open(QIODevice::ReadOnly));
        const SpinFileRead r = readSpinFile(device, {}, Configuration());
        if (c.spins > 0) {
            ASSERT_TRUE(r.ok) << r.message.toStdString();
            EXPECT_EQ(r.configuration.spins.size(), c.spins);
            continue;
        }
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, QStringLiteral("line 4: the line is longer than %1 bytes; the lines of a spin file "
                                            "hold a keyword and a few numbers")
                                 .arg(kMaxLineBytes));
        // The extra byte is the one that settles it: a longest allowed line has its line break
        // there, and a longer line has something else.
        EXPECT_LE(device.pos(), header.size() + kMaxLineBytes + 1) << "the long line is not read whole";
    }
}

TEST(SpinvertReader, AFileWrittenFromAPhaseGivesItsSums)
{
    // The G-type supercell of an even box written as a spin file and read back: the same shells.
    const Configuration phase = buildSupercell(simpleCubic(4.0, Eigen::Vector3d(0.5, 0.5, 0.5)), 8.0);
    // The cutoff of 8 needs a box of at least 16, hence four cells of 4. The count must be even
    // for spins that alternate from cell to cell to match up across the box edge.
    ASSERT_EQ(phase.nx, 4);
    const SpinFileRead r = readSpinFile(spinFileOf(phase), {}, Configuration());
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    const PairSums a = pairSums(phase, 0.0, 8.0), b = pairSums(r.configuration, 0.0, 8.0);
    // Must stop the test on a mismatch, since the loop indexes both lists by the length of the
    // first.
    ASSERT_EQ(a.shells.size(), b.shells.size());
    for (std::size_t i = 0; i < a.shells.size(); ++i) {
        // Distances and counts must agree exactly, so the positions have to survive the trip
        // through text. The spin sums get a tolerance for rounding.
        EXPECT_EQ(a.shells[i].r, b.shells[i].r);
        EXPECT_EQ(a.shells[i].count, b.shells[i].count);
        EXPECT_NEAR(a.shells[i].sumSS, b.shells[i].sumSS, 1e-9);
        EXPECT_NEAR(a.shells[i].sumB, b.shells[i].sumB, 1e-9);
    }
}
