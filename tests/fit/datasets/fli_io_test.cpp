/*
 * Exercises the reading and writing of fli files, with their two variants SNP and FR, and of the
 * merged flipping-ratio list. Many tests write generated records, read the bytes back and compare;
 * others feed hand-written lines to the reader and check the line number and text of the refusal.
 * The reader takes the values the file lacks from a SetValues, and a phase, if given, filters the
 * reflections by its propagation vectors. Most tests stay in memory; one saves to a temporary
 * folder, and one changes the time zone of the process while it reads.
 */
#include "datasets_test_files.h"
#include "fit/datasets/fli_io.h"
#include "fit/datasets/savefile.h"
#include "model/magmode.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <iterator>
#include <gtest/gtest.h>

using namespace datasets;

namespace {

SetValues someSet()
{
    // Values that the lines of a fli file do not contain. The wavelength and cell efficiency are
    // looked for again in the records read.
    SetValues v;
    v.wavelength = 0.825;
    v.polarization = 0.9;
    v.cellEfficiency = 0.95;
    v.verticalAxis = Eigen::Vector3d(0, 0, 1);
    v.weight = 0.5;
    return v;
}

void expectSameSnp(const Rawdata& a, const Rawdata& b)
{
    // Compares what an SNP line holds. Directions must match exactly, because they are written as
    // signed axis names; the other decimals may differ by the few last bits that EXPECT_DOUBLE_EQ
    // allows.
    EXPECT_EQ(a.numor, b.numor);
    EXPECT_DOUBLE_EQ(a.h, b.h);
    EXPECT_DOUBLE_EQ(a.k, b.k);
    EXPECT_DOUBLE_EQ(a.l, b.l);
    EXPECT_EQ(a.measured, b.measured);
    EXPECT_DOUBLE_EQ(a.temperature, b.temperature);
    EXPECT_EQ(a.Pin, b.Pin);
    EXPECT_EQ(a.Pout, b.Pout);
    EXPECT_DOUBLE_EQ(a.pol, b.pol);
    EXPECT_DOUBLE_EQ(a.dpol, b.dpol);
    EXPECT_DOUBLE_EQ(a.R, b.R);
    EXPECT_DOUBLE_EQ(a.dR, b.dR);
}

// A phase with the star {(0, 0, 1/2)}: (h k l +- 1/2) satellites, integral main reflections.
std::unique_ptr<MagMode> halfStar()
{
    // The caller keeps the returned pointer for as long as readFli or writeIntFr uses the phase.
    auto p = std::make_unique<MagMode>();
    p->a = p->b = p->c = 4;
    p->alpha = p->beta = p->gamma = 90;
    p->centringLetter = QStringLiteral("P");
    p->propagationVectorStar = {Eigen::Vector3d(0, 0, 0.5)};
    return p;
}

} // namespace

TEST(FliFiles, SnpWrittenFileReadsBackToTheSameRecords)
{
    const Dataset set = dstest::snpRecords(300, 7);
    QByteArray bytes;
    ASSERT_TRUE(writeFliSnp(set, bytes).ok);
    const FliRead back = readFli(bytes, QStringLiteral("/data/run12.fli"), someSet(), nullptr);
    ASSERT_TRUE(back.outcome.ok) << back.outcome.message.toStdString();
    EXPECT_EQ(back.variant, QStringLiteral("SNP"));
    ASSERT_EQ(back.records.size(), set.size());
    for (size_t i = 0; i < set.size(); ++i) {
        expectSameSnp(set[i], back.records[i]);
        EXPECT_EQ(back.records[i].path, QStringLiteral("/data/run12.fli"));
        EXPECT_DOUBLE_EQ(back.records[i].wavelength, 0.825);
        EXPECT_DOUBLE_EQ(back.records[i].cellEfficiency, 0.95);
        // The writer got no cells, so the file has no cell line and the records belong to none.
        EXPECT_EQ(back.records[i].cellIndex, 0);
    }
}

TEST(FliFiles, FlippingRatioLinesHaveFifteenWordsAndReadBack)
{
    Dataset set = dstest::frRecords(120, 3);
    // Without a placeholder the line would have 14 words and be read in the older layout, which
    // has no counting time.
    set[5].date.clear(); // an empty note goes as "-" and comes back empty
    QByteArray bytes;
    ASSERT_TRUE(writeFliFr(set, bytes).ok);
    for (const QString& line : lines(bytes))
        EXPECT_EQ(words(line).size(), 15) << line.toStdString();
    const FliRead back = readFli(bytes, QStringLiteral("fr.fli"), someSet(), nullptr);
    ASSERT_TRUE(back.outcome.ok) << back.outcome.message.toStdString();
    EXPECT_EQ(back.variant, QStringLiteral("FR"));
    ASSERT_EQ(back.records.size(), set.size());
    for (size_t i = 0; i < set.size(); ++i) {
        const Rawdata &a = set[i], &b = back.records[i];
        EXPECT_EQ(a.numor, b.numor);
        for (auto f : {&Rawdata::h, &Rawdata::k, &Rawdata::l, &Rawdata::omega, &Rawdata::gamma, &Rawdata::nu,
                       &Rawdata::R, &Rawdata::dR, &Rawdata::temperature, &Rawdata::auxValue1,
                       &Rawdata::auxValue2, &Rawdata::countingTime})
            EXPECT_DOUBLE_EQ(a.*f, b.*f);
        EXPECT_EQ(a.date, b.date);
        EXPECT_EQ(a.time, b.time);
        // FR records do not take the 0.95 of someSet.
        EXPECT_DOUBLE_EQ(b.cellEfficiency, 1.0);
    }
}

TEST(FliFiles, FourteenWordLinesOfEarlierWritersStillRead)
{
    const QByteArray line =
        "     101   1.000   0.000   0.500   10.00   20.00   -3.00    1.2345    0.0123      "
        "1.50     0.123    4.56 12-Mar-24 10:00\n";
    const FliRead r = readFli(line, QStringLiteral("x.fli"), someSet(), nullptr);
    ASSERT_TRUE(r.outcome.ok) << r.outcome.message.toStdString();
    // The word missing from these lines is the counting time, between the last number and the
    // date. It reads as 0.
    EXPECT_DOUBLE_EQ(r.records[0].countingTime, 0.0);
    EXPECT_EQ(r.records[0].date, QStringLiteral("12-Mar-24"));
    EXPECT_DOUBLE_EQ(r.records[0].R, 1.2345);
}

TEST(FliFiles, FirstLineSelectsTheVariant)
{
    // Thirteen words: run, h k l, date, time, temperature, two directions, then polarisation and
    // ratio with their uncertainties.
    const QString snp13 = QStringLiteral("1 1 0 0 05/03/24 14:07:09 1.5 +z +z 0.5 0.01 3.0 0.1");
    struct Case
    {
        QString first;
        bool ok;
        QString variant;
        QString message;
    } cases[] = {
        {snp13, true, "SNP", ""},
        {QStringLiteral("1 1 0 0 05/03/24 14:07:09 1.5 +z +z 0.5 0.01 3.0"), false, "",
         "line 1: Wrong file format!"},
        {QStringLiteral("   "), false, "", "line 1: First line of fli-file is empty!"},
        {QStringLiteral("1 1 0 0 1 2 3 1.2 0.01 1.5 0.1 2 10 a b"), true, "FR", ""},
        {QStringLiteral("1 1 0 0 1 2 3 1.2 0.01 1.5 0.1 2 a b"), true, "FR", ""},
    };
    for (const Case& c : cases) {
        const FliRead r = readFli((c.first + "\n").toUtf8(), "f.fli", someSet(), nullptr);
        EXPECT_EQ(r.outcome.ok, c.ok) << c.first.toStdString() << r.outcome.message.toStdString();
        if (c.ok) {
            EXPECT_EQ(r.variant, c.variant);
        } else {
            EXPECT_EQ(r.outcome.message, c.message);
        }
    }
}

// A file may open with its first cell: the cell line makes it an SNP file, a comment after it is passed.
TEST(FliFiles, AFileOpeningWithACellLine)
{
    // The cell line has 15 words, as many as an FR line, so it has to be recognised by its opening
    // words before words are counted.
    const QByteArray text = "New cell : A1 x y 0.8 0.72 a b 05 03 24 at 14:07\n"
                            "! a comment\n"
                            "1 1 0 0 05/03/24 14:07:09 1.5 +z +z 0.5 0.01 3.0 0.1\n";
    const FliRead r = readFli(text, "c.fli", someSet(), nullptr);
    ASSERT_TRUE(r.outcome.ok) << r.outcome.message.toStdString();
    EXPECT_EQ(r.variant, QStringLiteral("SNP"));
    ASSERT_EQ(r.cells.size(), 1u);
    ASSERT_EQ(r.records.size(), 1u);
    // A record gets the number of the last cell line above it, counted from 1.
    EXPECT_EQ(r.records[0].cellIndex, 1);
    // A comment first is no SNP line: such a file is refused at line 1.
    EXPECT_EQ(readFli("! a comment\n" + text, "c.fli", someSet(), nullptr).outcome.line, 1);
}

TEST(FliFiles, CellLinesNumberTheRecordsAndGiveTheStartTime)
{
    const QByteArray text = "1 1 0 0 05/03/24 14:07:09 1.5 +z +z 0.5 0.01 3.0 0.1\n"
                            "! a comment\n"
                            "New cell : A1 x y 0.8 0.72 a b 05 03 24 at 14:07\n"
                            "2 1 0 0 05/03/24 15:07:09 1.5 +z -z 0.5 0.01 3.0 0.1\n"
                            "New cell : B2 x y 0.9 0.70 a b 06 03 24 at 08:00\n"
                            "3 1 0 0 06/03/24 09:00:00 1.5 -y +x 0.5 0.01 3.0 0.1\n"
                            "\n"
                            "4 1 0 0 06/03/24 09:00:00 1.5 -y +x 0.5 0.01 3.0 0.1";
    const FliRead r = readFli(text, "c.fli", someSet(), nullptr);
    ASSERT_TRUE(r.outcome.ok) << r.outcome.message.toStdString();
    // The fourth record stands after the blank line and is not read, although it is well formed.
    ASSERT_EQ(r.records.size(), 3u); // the blank line ends the data
    // No cell line has come yet at the first record.
    EXPECT_EQ(r.records[0].cellIndex, 0);
    EXPECT_EQ(r.records[1].cellIndex, 1);
    EXPECT_EQ(r.records[2].cellIndex, 2);
    ASSERT_EQ(r.cells.size(), 2u);
    // The cell's own number counts from 0, one less than the cellIndex of the records that use it.
    EXPECT_EQ(r.cells[0].number, 0);
    EXPECT_EQ(r.cells[0].name, QStringLiteral("A1"));
    EXPECT_DOUBLE_EQ(r.cells[0].cellConstant, 0.8);
    EXPECT_DOUBLE_EQ(r.cells[0].firstPolarisation, 0.72);
    // A cell line gives the time to the minute, so the seconds are 0.
    EXPECT_EQ(r.cells[0].startTime, dstest::localSeconds(2024, 3, 5, 14, 7, 0));
    EXPECT_EQ(r.records[0].measured, dstest::localSeconds(2024, 3, 5, 14, 7, 9));
    EXPECT_EQ(r.records[2].Pin, Eigen::Vector3d(0, -1, 0));
    // Three records of the same indices make one entry.
    EXPECT_EQ(r.reflections, QStringList{QStringLiteral("(1 0 0)")});
}

TEST(FliFiles, TheLastLineCountsWithoutALineFeed)
{
    // Both records have the same indices; repeated measurements are kept as separate records.
    const FliRead r = readFli("1 1 0 0 05/03/24 14:07:09 1.5 +z +z 0.5 0.01 3.0 0.1\n"
                              "2 2 0 0 05/03/24 14:07:09 1.5 +z +z 0.5 0.01 3.0 0.1",
                              "a.fli", someSet(), nullptr);
    ASSERT_TRUE(r.outcome.ok);
    EXPECT_EQ(r.records.size(), 2u);
}

TEST(FliFiles, BadLinesAreRefusedByNumber)
{
    // Every case puts this valid line first, so the reader already holds a record when the error
    // comes, and has to drop it.
    const QString good = QStringLiteral("1 1 0 0 05/03/24 14:07:09 1.5 +z +z 0.5 0.01 3.0 0.1\n");
    struct Case
    {
        QString second;
        QString contains;
    } cases[] = {
        {"2 1 0 0 05/03/24 14:07:09 1.5 +z +z 0.5 0.01\n", "line 2: an SNP line needs 13 words"},
        {"2 1 0 0 5/3/24 14:07:09 1.5 +z +z 0.5 0.01 3.0 0.1\n", "line 2: date and time"},
        {"2 1 0 0 31/02/24 14:07:09 1.5 +z +z 0.5 0.01 3.0 0.1\n", "line 2: date and time"},
        {"2 1 0 0 05/03/24 14:07 1.5 +z +z 0.5 0.01 3.0 0.1\n", "line 2: date and time"},
        {"2 1 0 0 05/03/24 14:07:09 1.5 +q +z 0.5 0.01 3.0 0.1\n", "line 2: incident direction"},
        {"2 1 0 0 05/03/24 14:07:09 1.5 +z z 0.5 0.01 3.0 0.1\n", "line 2: analysed direction"},
        {"2 1 0 0 05/03/24 14:07:09 1.5 +z +z nan 0.01 3.0 0.1\n", "line 2: word 10"},
        {"2 1 x 0 05/03/24 14:07:09 1.5 +z +z 0.5 0.01 3.0 0.1\n", "line 2: word 3"},
        {"2.5 1 0 0 05/03/24 14:07:09 1.5 +z +z 0.5 0.01 3.0 0.1\n", "line 2: run number"},
        {"New cell : A1 x y 0.8\n", "line 2: a cell line needs 15 words"},
        {"New cell : A1 x y 0.8 0.7 a b 05 13 24 at 14:07\n", "line 2: cell date"},
        {"New cell : A1 x y 0.8 0.7 a b 05 03 24 at 1407\n", "line 2: cell time"},
    };
    for (const Case& c : cases) {
        const FliRead r = readFli((good + c.second).toUtf8(), "b.fli", someSet(), nullptr);
        EXPECT_FALSE(r.outcome.ok) << c.second.toStdString();
        EXPECT_EQ(r.outcome.line, 2);
        EXPECT_TRUE(r.outcome.message.startsWith(c.contains)) << r.outcome.message.toStdString();
        EXPECT_TRUE(r.records.empty());
        EXPECT_TRUE(r.cells.empty());
    }
}

TEST(FliFiles, RecordLessFilesAreRefused)
{
    auto star = halfStar();
    struct Case
    {
        QByteArray text;
        const MagMode* phase;
    } cases[] = {
        {"New cell : A1 x y 0.8 0.7 a b 05 03 24 at 14:07\n! only a comment\n", nullptr},
        {"1 1 0 0.3 05/03/24 14:07:09 1.5 +z +z 0.5 0.01 3.0 0.1\n", star.get()},
    };
    for (const Case& c : cases) {
        const FliRead r = readFli(c.text, "e.fli", someSet(), c.phase);
        EXPECT_FALSE(r.outcome.ok);
        EXPECT_FALSE(r.outcome.message.isEmpty());
        EXPECT_TRUE(r.records.empty());
    }
}

TEST(FliFiles, ReflectionsOffTheStarAreDroppedAndCounted)
{
    auto star = halfStar();
    const FliRead r = readFli("1 1 0 0.5 05/03/24 14:07:09 1.5 +z +z 0.5 0.01 3.0 0.1\n"
                              "2 1 0 0.3 05/03/24 14:07:09 1.5 +z +z 0.5 0.01 3.0 0.1\n"
                              "3 1 0 0 05/03/24 14:07:09 1.5 +z +z 0.5 0.01 3.0 0.1\n",
                              "s.fli", someSet(), star.get());
    ASSERT_TRUE(r.outcome.ok);
    // l = 0.5 is a satellite and l = 0 a main reflection; l = 0.3 is neither. A dropped line is
    // counted and does not make the reading fail.
    EXPECT_EQ(r.outsideStar, 1);
    ASSERT_EQ(r.records.size(), 2u);
    EXPECT_EQ(r.records[0].kIndex, 0);
    EXPECT_EQ(r.records[0].pmk, 2); // (1 0 0.5) = H + k with H = (1 0 0)
    // Main reflections carry 1 here, the +k satellite 2.
    EXPECT_EQ(r.records[1].pmk, 1);
}

TEST(FliFiles, WritersRefuseWhatTheFileCannotHold)
{
    Dataset set = dstest::snpRecords(3, 1);
    QByteArray bytes;
    // A unit vector between two axes has no name of the form +x or -z.
    set[1].Pin = Eigen::Vector3d(0, -std::sin(0.3), std::cos(0.3));
    Outcome o = writeFliSnp(set, bytes);
    EXPECT_FALSE(o.ok);
    // Messages count records from 1, so index 1 is Record 2.
    EXPECT_TRUE(o.message.contains("Record 2"));
    set = dstest::snpRecords(3, 1);
    // The date has two digits for the year, and 99 would not lead back to 1999.
    set[2].measured = dstest::localSeconds(1999, 12, 31, 10, 0, 0);
    EXPECT_FALSE(writeFliSnp(set, bytes).ok);
    EXPECT_FALSE(writeFliSnp(Dataset(), bytes).ok);
    Dataset fr = dstest::frRecords(2, 1);
    // A blank inside a note would add a word to the line and shift the reading.
    fr[0].time = QStringLiteral("two words");
    EXPECT_FALSE(writeFliFr(fr, bytes).ok);
    EXPECT_FALSE(
        writePolarisationSet(dstest::frRecords(2, 1), true, QStringLiteral("/tmp/x.dat"), nullptr, bytes).ok);
}

TEST(FliFiles, FieldsThatFillTheirWidthStaySeparated)
{
    Dataset set = dstest::snpRecords(1, 2);
    // Numbers longer than their columns must push the rest of the line to the right and keep a
    // blank in front. If two fields ran together, the line would have fewer than 13 words.
    set[0].numor = 123456789;
    set[0].temperature = 123456789.25;
    set[0].pol = -0.5;
    set[0].R = 12345678.5;
    QByteArray bytes;
    ASSERT_TRUE(writeFliSnp(set, bytes).ok);
    EXPECT_EQ(words(lines(bytes).first()).size(), 13);
    const FliRead r = readFli(bytes, "w.fli", someSet(), nullptr);
    ASSERT_TRUE(r.outcome.ok) << r.outcome.message.toStdString();
    expectSameSnp(set[0], r.records[0]);
}

// Polarisations and ratios computed from counts keep seven significant figures, as their columns allow (11 and
// three of 10 at the end of an SNP line, two of 10 after the angles of a flipping-ratio line).
TEST(FliFiles, ComputedValuesKeepSevenSignificantFigures)
{
    const double values[] = {0.000123456789, -0.0123456789, 0.987654321, -0.345678912, 1.23456789, 12.3456789,
                             123.456789,     -1.0,          0.0};
    Dataset snp = dstest::snpRecords(int(std::size(values)), 4), fr = dstest::frRecords(int(std::size(values)), 4);
    for (std::size_t i = 0; i < std::size(values); ++i) {
        const double v = values[i];
        snp[i].pol = v;
        // The constant keeps the uncertainty above zero for v = 0; a zero could not be written.
        snp[i].dpol = std::fabs(v) / 7 + 0.0001234567;
        snp[i].R = 1 + v / 3;
        snp[i].dR = std::fabs(v) / 11 + 0.0004567891;
        fr[i].R = 1 + v / 3;
        fr[i].dR = std::fabs(v) / 13 + 0.0002345678;
    }
    QByteArray a, b;
    ASSERT_TRUE(writeFliSnp(snp, a).ok);
    ASSERT_TRUE(writeFliFr(fr, b).ok);
    const QStringList snpLines = lines(a), frLines = lines(b);
    ASSERT_EQ(snpLines.size(), int(std::size(values)));
    ASSERT_EQ(frLines.size(), int(std::size(values)));
    for (std::size_t i = 0; i < std::size(values); ++i) {
        const QString& line = snpLines[int(i)];
        const int end = line.size();
        // The four last fields take 11 + 10 + 10 + 10 = 41 characters. The polarisation has one
        // more, for its sign: -0.0123457 with seven decimals fills ten and still leaves a blank.
        const int starts[] = {end - 41, end - 30, end - 20, end - 10}, widths[] = {11, 10, 10, 10};
        for (int f = 0; f < 4; ++f) {
            const QString cell = line.mid(starts[f], widths[f]);
            // A blank in front separates the field from its neighbour; a digit at the end shows
            // that it sits flush right in its columns.
            EXPECT_TRUE(cell.startsWith(' ') && cell.contains('.') && !cell.endsWith(' ')) << line.toStdString();
        }
        const QString& frLine = frLines[int(i)];
        for (int f = 0; f < 2; ++f) {
            const QString cell = frLine.mid(56 + 10 * f, 10); // after 8i, three 8.3f and three 8.2f
            EXPECT_TRUE(cell.startsWith(' ') && cell.contains('.') && !cell.endsWith(' ')) << frLine.toStdString();
        }
    }
    const FliRead backSnp = readFli(a, QStringLiteral("s.fli"), someSet(), nullptr);
    const FliRead backFr = readFli(b, QStringLiteral("f.fli"), someSet(), nullptr);
    ASSERT_TRUE(backSnp.outcome.ok) << backSnp.outcome.message.toStdString();
    ASSERT_TRUE(backFr.outcome.ok) << backFr.outcome.message.toStdString();
    ASSERT_EQ(backSnp.records.size(), snp.size());
    ASSERT_EQ(backFr.records.size(), fr.size());
    // Below 0.1 the field's seven decimals are the limit (half of the last one).
    const auto near = [](double got, double want) { EXPECT_NEAR(got, want, std::max(1e-6 * std::fabs(want), 5e-8)); };
    for (std::size_t i = 0; i < snp.size(); ++i) {
        near(backSnp.records[i].pol, snp[i].pol);
        near(backSnp.records[i].dpol, snp[i].dpol);
        near(backSnp.records[i].R, snp[i].R);
        near(backSnp.records[i].dR, snp[i].dR);
        near(backFr.records[i].R, fr[i].R);
        near(backFr.records[i].dR, fr[i].dR);
    }
}

TEST(FliFiles, SavingGoesToUtf8PathsAndFailuresKeepTheOldFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Characters beyond ASCII, to show that the name reaches the file system intact.
    const QString path = dir.filePath(QStringLiteral("Messung_größe_Å.fli"));
    QByteArray bytes;
    ASSERT_TRUE(writeFliSnp(dstest::snpRecords(4, 9), bytes).ok);
    QString why;
    ASSERT_TRUE(saveBytes(path, bytes, &why)) << why.toStdString();
    QByteArray again;
    ASSERT_TRUE(readBytes(path, again, &why));
    EXPECT_EQ(again, bytes);
    // The folder does not exist and is not created; the failure has to come with a reason.
    EXPECT_FALSE(saveBytes(dir.filePath(QStringLiteral("no/such/folder/x.fli")), bytes, &why));
    EXPECT_FALSE(why.isEmpty());
}

TEST(FliFiles, TimesAcrossAChangeOfTheClockReadAsTheZoneSays)
{
    // The reader keeps the start of the last hour; hours in which the offset changes are converted one by
    // one.
    const QByteArray old = qgetenv("TZ");
    // The zone belongs to the whole process. It must be set before the expected times are
    // computed, since they go through the same local-time rules as the reader.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    QByteArray text;
    std::vector<std::time_t> expected;
    // On this day 01:59:10 and 03:00:10 are 60 seconds apart, so adding 3600 seconds for every new
    // hour would go wrong.
    for (int day : {31}) // 2024-03-31: 02:00 -> 03:00; 2024-10-27: 03:00 -> 02:00
        for (int h = 0; h < 5; ++h)
            for (int m : {0, 30, 59}) {
                text += QString::asprintf("1 1 0 0 %02d/03/24 %02d:%02d:10 1.5 +z +z 0.5 0.01 3.0 0.1\n", day,
                                          h, m)
                            .toUtf8();
                expected.push_back(
                    QDateTime(QDate(2024, 3, day), QTime(h, m, 10), Qt::LocalTime).toSecsSinceEpoch());
            }
    // On this day the hour from 02:00 occurs twice; the expected value is whichever of the two
    // QDateTime picks.
    for (int h = 0; h < 5; ++h)
        for (int m : {0, 30, 59}) {
            text += QString::asprintf("1 1 0 0 27/10/24 %02d:%02d:10 1.5 +z +z 0.5 0.01 3.0 0.1\n", h, m)
                        .toUtf8();
            expected.push_back(
                QDateTime(QDate(2024, 10, 27), QTime(h, m, 10), Qt::LocalTime).toSecsSinceEpoch());
        }
    const FliRead r = readFli(text, "dst.fli", someSet(), nullptr);
    // Put back before the first ASSERT, because a failing ASSERT leaves the function at once and
    // the later tests would run in the wrong zone. A null value means that the variable was not
    // set, which differs from an empty one.
    if (old.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", old);
    tzset();
    ASSERT_TRUE(r.outcome.ok) << r.outcome.message.toStdString();
    ASSERT_EQ(r.records.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(r.records[i].measured, expected[i]) << i;
}

TEST(FliFiles, RecordsWithoutAPositiveUncertaintyAreRefusedAtTheirLine)
{
    const QString snp = QStringLiteral("1 1 0 0 05/03/24 14:07:09 1.5 +z +z 0.5 0.01 3.0 0.1\n");
    const QString fr = QStringLiteral("101 1 0 0.5 10 20 -3 1.2345 0.0123 1.5 0.123 4.56 60 d t\n");
    struct Case
    {
        QString first, third;
        QString message; // empty: the file reads
    } cases[] = {
        {snp, "3 1 1 0 05/03/24 14:08:09 1.5 +z +z 0.4 0 3.0 0.1\n",
         "line 3: the uncertainty 0 of the polarisation is not positive"},
        {snp, "3 1 1 0 05/03/24 14:08:09 1.5 +z +z 0.4 -0.02 3.0 0.1\n",
         "line 3: the uncertainty -0.02 of the polarisation is not positive"},
        {snp, "3 1 1 0 05/03/24 14:08:09 1.5 +z +z 0.4 0.02 3.0 0\n", ""}, // dR takes no part in a fit
        {fr, "103 1 1 0.5 10 20 -3 1.1 0 1.5 0.1 4.5 60 d t\n",
         "line 3: the uncertainty 0 of the flipping ratio is not positive"},
        {fr, "103 1 1 0.5 10 20 -3 1.1 -1e-3 1.5 0.1 4.5 60 d t\n",
         "line 3: the uncertainty -1e-3 of the flipping ratio is not positive"},
        {fr, "103 1 1 0.5 10 20 -3 1.1 1e-3 1.5 0.1 4.5 60 d t\n", ""},
    };
    for (const Case& c : cases) {
        const FliRead r = readFli((c.first + c.first + c.third).toUtf8(), "s.fli", someSet(), nullptr);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(r.outcome.ok) << r.outcome.message.toStdString();
            EXPECT_EQ(r.records.size(), 3u);
            continue;
        }
        EXPECT_FALSE(r.outcome.ok) << c.third.toStdString();
        EXPECT_EQ(r.outcome.line, 3);
        EXPECT_EQ(r.outcome.message, c.message);
        // What the user sees: the path, then the message with its line.
        EXPECT_EQ(loadMessage(QStringLiteral("/d/s.fli"), r.outcome), QStringLiteral("/d/s.fli: ") + c.message);
        EXPECT_TRUE(r.records.empty());
    }
}

TEST(FliFiles, AnUncertaintyTheFieldWouldWriteAsZeroIsRefused)
{
    // Seven decimals where the field holds them: 4e-8 would be written as 0.0000000, which the reader
    // refuses; 6e-8 is written as 0.0000001.
    const auto phase = halfStar();
    for (double sigma : {4e-8, 0.0, 6e-8}) {
        // Half a unit of the seventh decimal is 5e-8; anything below it rounds to zero.
        const bool writable = sigma > 5e-8;
        Dataset snp = dstest::snpRecords(3, 1);
        snp[1].dpol = sigma;
        Dataset fr = dstest::frRecords(3, 1);
        fr[1].dR = sigma;
        QByteArray bytes;
        // Both writers run before the loop body does, and both write to the same bytes, which hold
        // the FR attempt afterwards.
        for (const Outcome& o : {writeFliSnp(snp, bytes), writeFliFr(fr, bytes)}) {
            EXPECT_EQ(o.ok, writable) << sigma;
            if (!o.ok) {
                EXPECT_TRUE(o.message.contains(QStringLiteral("Record 2"))) << o.message.toStdString();
            }
        }
        if (writable) {
            // Written again because bytes was last used for the FR set.
            ASSERT_TRUE(writeFliSnp(snp, bytes).ok);
            EXPECT_TRUE(readFli(bytes, QStringLiteral("a.fli"), someSet(), nullptr).outcome.ok);
        }
    }
    // The merged list keeps seven decimals below 1.
    Dataset fr = dstest::frRecords(3, 1);
    fr[2].dR = 4e-8;
    QByteArray bytes;
    EXPECT_FALSE(writeIntFr(fr, phase.get(), bytes).ok);
    fr[2].dR = 6e-8;
    EXPECT_TRUE(writeIntFr(fr, phase.get(), bytes).ok);
}

// The merged flipping-ratio list writes the orientation matrix as three 13.7f fields a row, each
// separated from the next even when it fills its width.
TEST(FliFiles, TheMergedListsOrientationMatrixKeepsItsThreeFieldsARow)
{
    const auto phase = halfStar();
    Dataset fr = dstest::frRecords(2, 1);
    Eigen::Matrix3d UB;
    // The third number needs 14 characters, one more than its field, and must still have a blank
    // before it.
    UB << 0.2469136, -0.0000001, 123456.1234567, -12.3456789, 1, 0, 0, -0.0123456, 99999.9999999;
    // The second record keeps its zero matrix; the list shows the one of the first record.
    fr[0].UBmatrix = UB;
    QByteArray bytes;
    ASSERT_TRUE(writeIntFr(fr, phase.get(), bytes).ok);
    const QList<QByteArray> rows = bytes.split('\n');
    // The matrix fills rows 4 to 6, counted from 0, so at least seven rows are needed.
    ASSERT_GT(rows.size(), 6);
    EXPECT_EQ(rows[4], QByteArray("    0.2469136   -0.0000001 123456.1234567"));
    for (int r = 0; r < 3; ++r) {
        const QList<QByteArray> w = rows[4 + r].simplified().split(' ');
        ASSERT_EQ(w.size(), 3) << rows[4 + r].toStdString();
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(w[c].toDouble(), UB(r, c), 5e-8) << r << " " << c;
    }
}
