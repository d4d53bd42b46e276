// Reading the superspace-group table: the small hand-made table in the data-file format, damaged
// copies of it, and the missing built-in resource.
#include "tables/magneticsuperspacegroups.h"

#include <QBuffer>
#include <QFile>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Adjacent string literals are joined at compile time, so the data macro must expand to a quoted
// string and not to a variable.
const char* const smallTable = QUORVEX_TEST_DATA "/ssg_small.txt";
// Line numbers (0-based) in ssg_small.txt: record 5 ("6.1.2.1.m18.1") spans lines 27..32.
const int record5Header = 27, record5Names = 28, record5Count = 29, record5Op1 = 31, record5Setting = 32;

// Returns the lines without their "\n", or an empty list if the file can't be opened; the
// line-count check in the damage test then stops that test. split() yields one empty item after a
// final newline. It is dropped here, since otherwise join() would write it back as a blank line
// and the count would be 70 instead of 69.
QList<QByteArray> smallTableLines()
{
    QFile file(QString::fromLatin1(smallTable));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// Ends each line with the given terminator, the last one included, so bytes appended to the result
// start a new line.
QByteArray join(const QList<QByteArray>& lines, const QByteArray& end = "\n")
{
    QByteArray bytes;
    for (const QByteArray& line : lines)
        bytes += line + end;
    return bytes;
}

// Hands the bytes to the device constructor through a buffer that is not opened here. The buffer
// dies on return, so callers may use only what the constructor has already read into the table.
std::unique_ptr<MagneticSuperSpaceGroups> fromBytes(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    return std::make_unique<MagneticSuperSpaceGroups>(&buffer);
}

// Fills the matrix row by row, so a call reads like the written matrix: the fourth value becomes
// m(0, 3), the fifth m(1, 0). The list must hold 16 values, because the loops take 16 without
// looking at its size.
Eigen::Matrix4d rows4(std::initializer_list<double> values)
{
    Eigen::Matrix4d m;
    auto it = values.begin();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m(i, j) = *it++;
    return m;
}

class SmallTable : public ::testing::Test
{
protected:
    // One table is read for the whole suite and shared by its tests. They must only read from it,
    // or the result of one test would depend on which ran before.
    static void SetUpTestSuite() { table = new MagneticSuperSpaceGroups(QString::fromLatin1(smallTable)); }
    static void TearDownTestSuite()
    {
        delete table;
        table = nullptr;
    }
    static MagneticSuperSpaceGroups* table;
};
MagneticSuperSpaceGroups* SmallTable::table = nullptr;

TEST_F(SmallTable, EveryRecordIsKeyedByPositionLabelAndSymbol)
{
    // In file order. The position counts from 1 in the table, so entry 4 of this list,
    // "6.1.2.1.m18.1", is found under index 5.
    const QList<QStringList> expected = {
        {"1.1.1.1.m1.1", "P1.1(a,b,g)0"},        {"1.1.1.1.m2.1", "P1.1'(a,b,g)00"},
        {"1.1.1.1.m2.2", "P1.1'(a,b,g)0s"},      {"2.1.1.1.m4.1", "P-1.1(a,b,g)0"},
        {"6.1.2.1.m18.1", "Pm.1(a,b,0)0"},       {"35.1.13.1.m165.1", "Cmm2.1(0,0,g)000"},
        {"76.1.19.1.m7.1", "P4_1.1(0,0,g)0"},    {"168.1.24.1.m109.1", "P6.1(0,0,g)0"},
        {"169.1.24.1.m113.1", "P6_1.1(0,0,g)0"},
    };
    // Equal sizes in the three maps also show that no two records share a label or a symbol, since
    // a shared key would leave fewer than nine entries.
    ASSERT_EQ(table->groupsByIndex.size(), expected.size());
    EXPECT_EQ(table->groupsByLabel.size(), expected.size());
    EXPECT_EQ(table->groupsBySymbol.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const QString label = expected[i][0], symbol = expected[i][1];
        SCOPED_TRACE(label.toStdString());
        EXPECT_EQ(table->groupsByIndex.value(i + 1).label, label);
        EXPECT_EQ(table->groupsByIndex.value(i + 1).symbol, symbol);
        EXPECT_EQ(table->groupsByLabel.value(label).symbol, symbol);
        EXPECT_EQ(table->groupsBySymbol.value(symbol).label, label);
        // The list stored per index holds the label first and the symbol second, the same order as
        // the expected pairs.
        EXPECT_EQ(table->labelsByIndex.value(i + 1), expected[i]);
        EXPECT_EQ(table->symbolByLabel.value(label), symbol);
    }
}

TEST_F(SmallTable, FirstRecordIsTheIdentityGroup)
{
    const auto group = table->groupsByIndex.value(1);
    EXPECT_EQ(group.index, 1);
    EXPECT_EQ(group.superSpaceGroupNumber, 1);
    EXPECT_EQ(group.spaceGroupNumber, 1);
    EXPECT_EQ(group.modulationDimension, 1);
    EXPECT_EQ(group.magneticGroupNumber, 1);
    EXPECT_EQ(group.basicGroupLabel, "1.1");
    EXPECT_EQ(group.label, "1.1.1.1.m1.1");
    EXPECT_EQ(group.symbol, "P1.1(a,b,g)0");
    // Must stop the test on failure, because the next line takes the first operator without a
    // further check.
    ASSERT_EQ(group.operators.size(), 1);
    const Symmetry_operator& op = group.operators[0];
    EXPECT_TRUE(op.superspace);
    EXPECT_EQ(op.timeReversal, 1);
    EXPECT_EQ(op.rotation4, Eigen::Matrix4d::Identity()); // d = 1: taken over unchanged
    EXPECT_EQ(op.translation4, Eigen::Vector4d::Zero());
    EXPECT_EQ(group.basicGroupTransformation, Eigen::Matrix4d::Identity());
    // This fixture never sets the table's magneticSpaceGroups, and the symbol of the basic group
    // is expected to be empty after reading alone.
    EXPECT_TRUE(group.basicGroup.bnsSymbol.isEmpty());
    EXPECT_TRUE(group.basisVectors.isEmpty());
}

TEST_F(SmallTable, HeaderBuildsTheBasicGroupLabel)
{
    // The label joins the space-group number and the magnetic number with a dot:
    // "168.1.24.1.m109.1" gives 168 and 109, hence "168.109".
    EXPECT_EQ(table->groupsByLabel.value("168.1.24.1.m109.1").basicGroupLabel, "168.109");
    EXPECT_EQ(table->groupsByLabel.value("76.1.19.1.m7.1").basicGroupLabel, "76.7");
    EXPECT_EQ(table->groupsByLabel.value("1.1.1.1.m2.2").basicGroupLabel, "1.2");
}

// One operator to look up and its expected content. op counts from 0 within the record; rotation
// and translation are the values after division by the denominator.
struct OperatorCase
{
    const char* label;
    int op;
    int timeReversal;
    Eigen::Matrix4d rotation;
    Eigen::Vector4d translation;
};

TEST_F(SmallTable, OperatorLinesAreDividedByTheirDenominator)
{
    const Eigen::Matrix4d identity = Eigen::Matrix4d::Identity();
    const Eigen::Matrix4d sixfold = rows4({1, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});  // x-y, x, z
    const Eigen::Matrix4d fourfold = rows4({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}); // -y, x, z
    // Maps (x, y, z) to (y, y-x, z), which undoes sixfold. The screw shift of 1/6 then turns into
    // -1/6, which is 5/6 modulo a lattice translation, as the last case expects.
    const Eigen::Matrix4d sixfoldInverse = rows4({0, 1, 0, 0, -1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    const std::vector<OperatorCase> cases = {
        // the time-reversed identity with internal translation 1/2, written with d = 2
        {"1.1.1.1.m2.2", 1, -1, identity, Eigen::Vector4d(0, 0, 0, 0.5)},
        {"1.1.1.1.m2.1", 1, -1, identity, Eigen::Vector4d::Zero()},
        {"2.1.1.1.m4.1", 1, 1, -identity, Eigen::Vector4d(0.5, 0.5, 0.5, 0)},
        {"6.1.2.1.m18.1", 1, 1, Eigen::Vector4d(1, 1, -1, 1).asDiagonal(), Eigen::Vector4d::Zero()},
        {"168.1.24.1.m109.1", 1, 1, sixfold, Eigen::Vector4d::Zero()},
        {"76.1.19.1.m7.1", 1, 1, fourfold, Eigen::Vector4d(0, 0, 0.25, 0)},
        // d = 6: translations in sixths
        {"169.1.24.1.m113.1", 1, 1, sixfold, Eigen::Vector4d(0, 0, 1.0 / 6, 0)},
        {"169.1.24.1.m113.1", 2, 1, sixfoldInverse, Eigen::Vector4d(0, 0, 5.0 / 6, 0)},
    };
    for (const OperatorCase& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " operation " + std::to_string(c.op));
        const auto group = table->groupsByLabel.value(c.label);
        // Guards the index below; a record without enough operators ends the test here instead of
        // reading past the list.
        ASSERT_GT(group.operators.size(), c.op);
        const Symmetry_operator& op = group.operators[c.op];
        EXPECT_TRUE(op.superspace);
        EXPECT_EQ(op.timeReversal, c.timeReversal);
        EXPECT_TRUE(op.rotation4.isApprox(c.rotation, 1e-15)) << op.rotation4;
        // Compared by the length of the difference, because isApprox() is relative and accepts
        // nothing but an exact zero against a zero vector. The tolerance leaves room for rounding
        // in 1/6 and 5/6.
        EXPECT_TRUE((op.translation4 - c.translation).norm() < 1e-15) << op.translation4.transpose();
        // The three-dimensional parts must be the upper-left block and the first three shifts of
        // the four-dimensional ones. For "1.1.1.1.m2.2" the internal shift 0.5 is the fourth
        // component, so the plain translation stays zero.
        EXPECT_EQ(op.rotation, Eigen::Matrix3d(c.rotation.topLeftCorner<3, 3>()));
        EXPECT_TRUE((op.translation - c.translation.head<3>()).norm() < 1e-15);
    }
}

TEST_F(SmallTable, SettingLineWithDenominatorFourGivesUnitBasisAndQuarterShift)
{
    // Quarters are exact in binary, so the matrices can be compared with ==. The shift (3/4, 1/4,
    // 3/4) belongs in the last column.
    const Eigen::Matrix4d expected = rows4({1, 0, 0, 0.75, 0, 1, 0, 0.25, 0, 0, 1, 0.75, 0, 0, 0, 1});
    EXPECT_EQ(table->groupsByLabel.value("2.1.1.1.m4.1").basicGroupTransformation, expected);
}

// A cyclic permutation differs from its transpose, so it shows the reading order: taken row by
// row, the same line would give x' = y, y' = z, z' = x.
TEST_F(SmallTable, SettingLineIsReadColumnByColumn)
{
    // x' = z, y' = x, z' = y
    const Eigen::Matrix4d expected = rows4({0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1});
    EXPECT_EQ(table->groupsByLabel.value("6.1.2.1.m18.1").basicGroupTransformation, expected);
}

TEST(MagneticSuperSpaceReader, SettingLineWithShiftInQuarters)
{
    // The smallest complete table: three free lines, the record count, then one record of header,
    // quoted names, operator count, operator line and setting line. The operator line has 26
    // numbers, time reversal first and denominator last. The setting line has 16, four per column,
    // and its last number is also the denominator: the column "1 0 0 4" becomes (1/4, 0, 0, 1).
    const QByteArray bytes = "title\ncredits\nyear\n1\n"
                             "1 1 16 1 1\n"
                             "\"16.1.3.1.m1.1\" \"P222.1(0,0,g)000\"\n"
                             "1\n"
                             "1 1 0 0 0 0 0 1 0 0 0 0 0 1 0 0 0 0 0 1 0 0 0 0 0 1\n"
                             "0 0 4 0 0 4 0 0 -4 0 0 0 1 0 0 4\n";
    const auto table = fromBytes(bytes);
    ASSERT_EQ(table->groupsByIndex.size(), 1);
    // basis columns (0,0,1), (0,1,0), (-1,0,0), origin shift (1/4,0,0)
    const Eigen::Matrix4d expected = rows4({0, 0, -1, 0.25, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1});
    EXPECT_EQ(table->groupsByIndex.value(1).basicGroupTransformation, expected);
}

// One damaged input. records is the number of records that must survive and, as indices start at
// 1, also the index of the last one kept.
struct DamageCase
{
    const char* what;
    QByteArray bytes;
    int records;
};

// The list is passed by value, so the caller's lines stay intact and each case starts from the
// undamaged table. The line number must exist in the list.
QList<QByteArray> replaced(QList<QByteArray> lines, int line, const QByteArray& text)
{
    lines[line] = text;
    return lines;
}

// A damaged or short table keeps exactly the complete records before the damage.
TEST(MagneticSuperSpaceReader, DamagedTableKeepsTheCompleteRecordsBeforeTheDamage)
{
    const QList<QByteArray> lines = smallTableLines();
    // The fixed line numbers used below fit only this length, and an unreadable file, which gives
    // no lines, also ends here.
    ASSERT_EQ(lines.size(), 69);
    const QByteArray validOp = lines[record5Op1];
    const QByteArray validSetting = lines[record5Setting];
    QList<QByteArray> blankInserted = lines;
    // Inserted before the header of record 5, so the four records ahead of it keep their places.
    blankInserted.insert(record5Header, QByteArray());
    QByteArray cutMidLine = join(lines.mid(0, 68));
    // Half of the last setting line, without a line end, after 68 whole lines: record 9 is
    // incomplete and eight remain.
    cutMidLine += lines[68].left(lines[68].size() / 2);

    // Damage in record 5 leaves 4, although records 6 to 9 are intact: reading stops and does not
    // look for the next header. The record count is an upper limit, so 3 gives three records and
    // 100 gives the nine present, while text that is no int gives none. The operator count
    // 4294967298 is 2^32 + 2; cut to 32 bits it would become 2, the true count of record 5, and
    // wrongly pass. Surplus numbers on an operator line are ignored, missing ones are not.
    const std::vector<DamageCase> cases = {
        {"complete", join(lines), 9},
        {"CRLF line ends", join(lines, "\r\n"), 9},
        {"empty file", QByteArray(), 0},
        {"only three lines", join(lines.mid(0, 3)), 0},
        {"count line only", join(lines.mid(0, 4)), 0},
        {"first record complete", join(lines.mid(0, 9)), 1},
        {"cut inside the operator lines", join(lines.mid(0, 12)), 1},
        {"setting line missing", join(lines.mid(0, 14)), 1},
        {"cut after record 2", join(lines.mid(0, 15)), 2},
        {"last setting line missing", join(lines.mid(0, 68)), 8},
        {"last line cut in the middle", cutMidLine, 8},
        {"count zero", join(replaced(lines, 3, "0")), 0},
        {"count negative", join(replaced(lines, 3, "-5")), 0},
        {"count not a number", join(replaced(lines, 3, "nine")), 0},
        {"count smaller than the records", join(replaced(lines, 3, "3")), 3},
        {"count larger than the records", join(replaced(lines, 3, "100")), 9},
        {"count at the int limit", join(replaced(lines, 3, "2147483647")), 9},
        {"count beyond the int range", join(replaced(lines, 3, "2147483648")), 0},
        {"header with four integers", join(replaced(lines, record5Header, "5 3 6 1")), 4},
        {"header with a decimal", join(replaced(lines, record5Header, "5 3 6.0 1 18")), 4},
        {"one name only", join(replaced(lines, record5Names, "\"6.1.2.1.m18.1\"")), 4},
        {"names without quotes", join(replaced(lines, record5Names, "6.1.2.1.m18.1 Pm.1(a,b,0)0")), 4},
        {"operator count negative", join(replaced(lines, record5Count, "-1")), 4},
        {"operator count at the int limit", join(replaced(lines, record5Count, "2147483647")), 4},
        {"operator count beyond the int range", join(replaced(lines, record5Count, "4294967298")), 4},
        {"operator count not a number", join(replaced(lines, record5Count, "two")), 4},
        {"operator line with 25 numbers",
         join(replaced(lines, record5Op1, validOp.left(validOp.lastIndexOf(' ')))), 4},
        {"operator line with 27 numbers", join(replaced(lines, record5Op1, validOp + " 7")), 9},
        {"operator denominator zero",
         join(replaced(lines, record5Op1, validOp.left(validOp.size() - 1) + "0")), 4},
        {"time reversal zero", join(replaced(lines, record5Op1, "  0" + validOp.mid(3))), 4},
        {"operator entry not a number",
         join(replaced(lines, record5Op1, validOp.left(validOp.size() - 1) + "x")), 4},
        {"setting line with 15 numbers",
         join(replaced(lines, record5Setting, validSetting.left(validSetting.lastIndexOf(' ')))), 4},
        {"setting denominator zero",
         join(replaced(lines, record5Setting, validSetting.left(validSetting.size() - 1) + "0")), 4},
        {"setting entry infinite", join(replaced(lines, record5Setting, "inf" + validSetting.mid(2))), 4},
        {"blank line between records", join(blankInserted), 4},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto table = fromBytes(c.bytes);
        // A record must enter all five maps or none, so a partly read record may not leave a label
        // or symbol behind.
        EXPECT_EQ(table->groupsByIndex.size(), c.records);
        EXPECT_EQ(table->groupsByLabel.size(), c.records);
        EXPECT_EQ(table->groupsBySymbol.size(), c.records);
        EXPECT_EQ(table->labelsByIndex.size(), c.records);
        EXPECT_EQ(table->symbolByLabel.size(), c.records);
        if (c.records > 0) { // the last kept record is complete, its setting line included
            EXPECT_EQ(table->groupsByIndex.value(c.records).basicGroupTransformation(3, 3), 1.0);
        }
        // The record that was being read when the damage was met must not appear under the next
        // index.
        EXPECT_FALSE(table->groupsByIndex.contains(c.records + 1));
    }
}

TEST(MagneticSuperSpaceReader, MissingFileGivesAnEmptyTableAndEmptyRecords)
{
    // A file that can't be opened must leave a usable object: lookups by index, label and symbol
    // return a record with an empty symbol.
    MagneticSuperSpaceGroups table(QStringLiteral(QUORVEX_TEST_DATA "/ssg_does_not_exist.txt"));
    EXPECT_TRUE(table.groupsByIndex.isEmpty());
    EXPECT_TRUE(table.groupsByLabel.isEmpty());
    EXPECT_TRUE(table.labelsByIndex.isEmpty());
    const Eigen::Matrix4d identity = Eigen::Matrix4d::Identity();
    EXPECT_TRUE(table.getMSSG(1, identity, Eigen::Vector4d::Zero()).symbol.isEmpty());
    EXPECT_TRUE(
        table.getMSSG(QStringLiteral("1.1.1.1.m1.1"), identity, Eigen::Vector4d::Zero()).symbol.isEmpty());
    EXPECT_TRUE(
        table.getMSSG(QStringLiteral("P1.1(a,b,g)0"), identity, Eigen::Vector4d::Zero()).symbol.isEmpty());

    // The cast selects the device constructor; a null device has to give an empty table as well.
    MagneticSuperSpaceGroups noDevice(static_cast<QIODevice*>(nullptr));
    EXPECT_TRUE(noDevice.groupsByIndex.isEmpty());
}

// The program's own table is embedded only when a copy was supplied at build time.
TEST(MagneticSuperSpaceReader, BuiltInTable)
{
    MagneticSuperSpaceGroups table;
    // Both builds are covered: without the resource the default constructor must give an empty
    // table, and the test ends before the content checks.
    if (!QFile::exists(QStringLiteral(":/ssgmag_datafile_d1.txt"))) {
        EXPECT_TRUE(table.groupsByIndex.isEmpty());
        EXPECT_TRUE(table.getMSSG(1, Eigen::Matrix4d::Identity(), Eigen::Vector4d::Zero()).symbol.isEmpty());
        return;
    }
    ASSERT_EQ(table.groupsByIndex.size(), 9303);
    EXPECT_EQ(table.groupsByIndex.value(1).label, "1.1.1.1.m1.1");
    EXPECT_EQ(table.groupsByIndex.value(1).symbol, "P1.1(a,b,g)0");
    EXPECT_EQ(table.groupsByIndex.value(1).operators.size(), 1);
    // Looks the last record up through its label and its symbol, which shows that the keys of the
    // maps still agree at the far end of the table.
    const auto last = table.groupsByIndex.value(9303);
    EXPECT_EQ(table.groupsByLabel.value(last.label).symbol, last.symbol);
    EXPECT_EQ(table.groupsBySymbol.value(last.symbol).label, last.label);
    // The extra parentheses keep the comma inside the braces from being taken as a separator of
    // macro arguments.
    EXPECT_EQ(table.labelsByIndex.value(9303), (QStringList{last.label, last.symbol}));
}

} // namespace
