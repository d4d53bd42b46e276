// Synthetic polarised scans of both layouts: polarisation and flipping ratio from the counts worked out by
// hand, the settings in key order, what is logged and left out, and the .fli lines read back by the fit
// window's polarimetry reader.
#include "tools/datared/fli_converter_calc.h"

#include "fit/datasets/fli_io.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

QString pad(double v, int width)
{
    return QString::number(v, 'f', 4).rightJustified(width);
}

// A triple-axis scan: rows of (point, direction in, direction out, i1, i2, counts).
struct Point
{
    int pnt;
    int in[3], out[3];
    double i1, i2;
    int counts;
};

QByteArray tasScan(int np, const std::vector<Point>& points, const QString& comnd = QString())
{
    QString s = QStringLiteral("FILE_: 4711\nDATE_: 05-Mar-24 12:34:56\n");
    s += comnd.isEmpty() ? QStringLiteral("COMND: sc qh 1 0 0 0 np %1 mn 1000\n").arg(np) : comnd + "\n";
    s += "POSQE: QH=" + pad(1, 9) + " QK= " + pad(0.5, 9) + " QL= " + pad(-2, 9) + " EN=0\n";
    s += "PARAM: TT=    1.5000 RT=  1.49\nDATA_:\nPNT PAL PX1 PY1 PZ1 PX2 PY2 PZ2 I9 I10 CNTS\n";
    for (const Point& p : points)
        s += QStringLiteral("%1 1 %2 %3 %4 %5 %6 %7 %8 %9 %10\n")
                 .arg(p.pnt)
                 .arg(p.in[0])
                 .arg(p.in[1])
                 .arg(p.in[2])
                 .arg(p.out[0])
                 .arg(p.out[1])
                 .arg(p.out[2])
                 .arg(p.i1)
                 .arg(p.i2)
                 .arg(p.counts);
    return s.toUtf8();
}

// Background 10/30 and 20/20 around peaks of 1010 and 220.
std::vector<Point> zzScan()
{
    const int z[3] = {0, 0, 1};
    std::vector<Point> p;
    const int same[3] = {10, 1010, 30}, opposite[3] = {20, 220, 20};
    for (int i = 0; i < 3; ++i) {
        p.push_back({i + 1, {z[0], z[1], z[2]}, {z[0], z[1], z[2]}, 2.5, 3.0, same[i]});
        p.push_back({i + 1, {z[0], z[1], z[2]}, {z[0], z[1], z[2]}, 2.5, -3.0, opposite[i]});
    }
    return p;
}

TEST(FliConverter, TripleAxisScanGivesPolarisationAndRatioFromTheCorrectedCounts)
{
    std::vector<Point> points = zzScan();
    // A second setting with i1 < 0 (keyed "-x-x") and a third measured in one channel only.
    const int same[3] = {10, 500, 10}, opposite[3] = {10, 100, 10};
    for (int i = 0; i < 3; ++i) {
        points.push_back({i + 1, {1, 0, 0}, {1, 0, 0}, -1, -1, same[i]});
        points.push_back({i + 1, {1, 0, 0}, {1, 0, 0}, -1, 1, opposite[i]});
        points.push_back({i + 1, {0, 1, 0}, {0, 1, 0}, 1, 1, 70});
    }
    const fliconv::ScanRead r = fliconv::readScan(tasScan(3, points), fliconv::Layout::TripleAxis);
    ASSERT_EQ(r.settings.size(), 2u) << r.log.toStdString();
    EXPECT_EQ(r.log, QStringLiteral("Scan 4711 yy incomplete!\n"));
    EXPECT_EQ(r.settings[0].key(), QStringLiteral("-x-x"));
    const fliconv::Pal& zz = r.settings[1];
    EXPECT_EQ(zz.key(), QStringLiteral("zz"));
    // IS = 1010 - 20, IO = 220 - 20; σS² = 1010 + 10, σO² = 220 + 10.
    const double IS = 990, IO = 200, sS2 = 1020, sO2 = 230;
    const double pol = (IS - IO) / (IS + IO);
    EXPECT_NEAR(zz.pol, pol, 1e-12);
    EXPECT_NEAR(zz.dpol, std::sqrt((sS2 * (1 - pol) * (1 - pol) + sO2 * (1 + pol) * (1 + pol)) / ((IS + IO) * (IS + IO))),
                1e-12);
    EXPECT_NEAR(zz.R, 4.95, 1e-12);
    EXPECT_NEAR(zz.dR, 4.95 * std::sqrt(sS2 / (IS * IS) + sO2 / (IO * IO)), 1e-12);
    EXPECT_EQ(zz.numor, 4711);
    EXPECT_DOUBLE_EQ(zz.k, 0.5);
    EXPECT_DOUBLE_EQ(zz.l, -2);
    EXPECT_DOUBLE_EQ(zz.T, 1.5);
    EXPECT_EQ(zz.date, QStringLiteral("05/03/24"));
    EXPECT_EQ(zz.time, QStringLiteral("12:34:56"));
    // -x-x: i1 and i2 below zero is its same-sign channel: IS = 490, IO = 90.
    EXPECT_NEAR(r.settings[0].R, 490.0 / 90, 1e-12);
}

TEST(FliConverter, WhatGivesNoRowIsLoggedAndLeftOut)
{
    const int z[3] = {0, 0, 1}, bad[3] = {1, 1, 0};
    struct Case
    {
        QByteArray scan;
        QString log;
        std::size_t rows;
    } cases[] = {
        // Backgrounds equal to the peaks: nothing left to divide by.
        {tasScan(3, {{1, {0, 0, 1}, {0, 0, 1}, 1, 1, 5}, {2, {0, 0, 1}, {0, 0, 1}, 1, 1, 5}, {3, {0, 0, 1}, {0, 0, 1}, 1, 1, 5},
                     {1, {0, 0, 1}, {0, 0, 1}, 1, -1, 5}, {2, {0, 0, 1}, {0, 0, 1}, 1, -1, 5}, {3, {0, 0, 1}, {0, 0, 1}, 1, -1, 5}}),
         QStringLiteral("Scan 4711 zz: the background-corrected counts give no polarisation!\n"), 0},
        // A direction off the axes.
        {tasScan(1, {{1, {bad[0], bad[1], bad[2]}, {z[0], z[1], z[2]}, 1, 1, 50}, {1, {1, 1, 0}, {0, 0, 1}, 1, -1, 10}}),
         QStringLiteral("No background correction for 4711!\nScan 4711 z: a polarisation direction is not along x, y or z!\n"), 0},
        // COMND without np: the file is skipped.
        {tasScan(3, zzScan(), QStringLiteral("COMND: sc qh 1 0 0 0")), QStringLiteral("No number of points (np) in scan 4711!\n"), 0},
        // A file that ends before its data.
        {QByteArray("FILE_: 12\nDATE_: 01-Jan-25 00:00:01\nCOMND: np 3\n"), QStringLiteral("No \"POSQE\" line in scan 12!\n"), 0},
        // A header field that is no number is not read as 0, and a scan without rows is said to be one.
        {tasScan(3, zzScan()).replace("QK=    0.5000", "QK=       nan"),
         QStringLiteral("The POSQE line of scan 4711 holds a field that is no number!\n"), 0},
        {tasScan(3, zzScan()).replace("QL=   -2.0000", "QL=   1e999  "),
         QStringLiteral("The POSQE line of scan 4711 holds a field that is no number!\n"), 0},
        {tasScan(3, zzScan()).replace("TT=    1.5000", "TT=    nan   "),
         QStringLiteral("The temperature of scan 4711 is no number!\n"), 0},
        {tasScan(3, {}), QStringLiteral("Scan 4711 holds no data rows!\n"), 0},
        // A flipper current or count that is not finite is no measurement (line 8 is the first data row).
        {tasScan(3, zzScan()).replace(" 2.5 -3 220\n", " 2.5 -inf 220\n"),
         QStringLiteral("Scan 4711: line 11 holds a value that is no finite number!\n"), 0},
        {tasScan(3, zzScan()).replace(" 2.5 3 10\n", " inf 3 10\n"),
         QStringLiteral("Scan 4711: line 8 holds a value that is no finite number!\n"), 0},
        {tasScan(3, zzScan()).replace(" 2.5 3 1010\n", " 2.5 3 1e999\n"),
         QStringLiteral("Scan 4711: line 10 holds a value that is no finite number!\n"), 0},
        // np = 1: the peak counts alone.
        {tasScan(1, {{7, {0, 0, 1}, {0, 0, 1}, 1, 1, 300}, {9, {0, 0, 1}, {0, 0, 1}, 1, -1, 100}}),
         QStringLiteral("No background correction for 4711!\n"), 1},
    };
    for (const Case& c : cases) {
        const fliconv::ScanRead r = fliconv::readScan(c.scan, fliconv::Layout::TripleAxis);
        EXPECT_EQ(r.log, c.log);
        ASSERT_EQ(r.settings.size(), c.rows) << c.log.toStdString();
        if (c.rows) {
            EXPECT_NEAR(r.settings[0].pol, 0.5, 1e-12);
            EXPECT_NEAR(r.settings[0].R, 3, 1e-12);
        }
    }
    // A date that does not exist (day 70, the 30th of February) would write a line the reader refuses.
    for (const char* day : {"70-Mar-24", "30-Feb-24"}) {
        const QByteArray scan = tasScan(3, zzScan()).replace("05-Mar-24", day);
        const fliconv::ScanRead r = fliconv::readScan(scan, fliconv::Layout::TripleAxis);
        EXPECT_TRUE(r.settings.empty()) << day;
        EXPECT_TRUE(r.log.contains(QStringLiteral("no date and time"))) << r.log.toStdString();
    }
}

TEST(FliConverter, PolarimetryLayoutTakesItsSettingsFromThePolanLines)
{
    QString s = QStringLiteral("FILE_: 900\nDATE_: 17-Dec-23 08:00:00\nCOMND: sc a3 0 np 3\n");
    s += "POSQE: QH=" + pad(2, 8) + " QK= " + pad(0, 8) + " QL= " + pad(0, 8) + "\n";
    s += "POLAN: muco z z\nPOLAN: flip z +z\nPARAM: TEM=  10.25  K\nDATA_:\nPNT PAL I1 I2 CNTS\n";
    const int same[3] = {10, 1010, 30}, opposite[3] = {20, 220, 20};
    for (int i = 0; i < 3; ++i) {
        s += QStringLiteral("%1 1 0 0 %2\n").arg(i + 1).arg(same[i]);
        s += QStringLiteral("%1 2 0 0 %2\n").arg(i + 1).arg(opposite[i]);
    }
    const fliconv::ScanRead r = fliconv::readScan(s.toUtf8(), fliconv::Layout::Polarimetry);
    ASSERT_EQ(r.settings.size(), 1u) << r.log.toStdString();
    EXPECT_TRUE(r.log.isEmpty());
    EXPECT_NEAR(r.settings[0].R, 4.95, 1e-12);
    EXPECT_DOUBLE_EQ(r.settings[0].h, 2);
    EXPECT_DOUBLE_EQ(r.settings[0].T, 10.25);
    // Without the POLAN lines the file has no settings.
    s.replace(QStringLiteral("POLAN: muco"), QStringLiteral("POLAX: muco"));
    EXPECT_EQ(fliconv::readScan(s.toUtf8(), fliconv::Layout::Polarimetry).log, QStringLiteral("No PALs for 900!\n"));
}

TEST(FliConverter, DatesAndDirections)
{
    EXPECT_EQ(fliconv::getDate(QStringLiteral("05-Mar-24")), QStringLiteral("05/03/24"));
    EXPECT_EQ(fliconv::getDate(QStringLiteral("31-Dec-99")), QStringLiteral("31/12/99"));
    EXPECT_EQ(fliconv::getDate(QStringLiteral("05-Mrz-24")), QStringLiteral("05//24"));
    EXPECT_EQ(fliconv::direction(0, 1, 0), QStringLiteral("y"));
    EXPECT_EQ(fliconv::direction(0, -1, 0), QString());
}

TEST(FliConverter, TheFliLinesAreReadBackByThePolarimetryReader)
{
    const fliconv::ScanRead r = fliconv::readScan(tasScan(3, zzScan()), fliconv::Layout::TripleAxis);
    ASSERT_EQ(r.settings.size(), 1u);
    fliconv::Row row = fliconv::rowOf(r.settings[0]);
    EXPECT_EQ(row.Pi, QStringLiteral("+z"));
    EXPECT_EQ(row.R, QStringLiteral("4.95"));
    EXPECT_EQ(row.pol, QStringLiteral("0.6639"));
    QString line;
    ASSERT_TRUE(fliconv::fliLine(row, line, nullptr));
    EXPECT_EQ(line, QStringLiteral("    4711   1.000   0.500  -2.000 05/03/24 12:34:56       1.50  +z  +z     0.6639"
                                   "    %1    4.9500    %2")
                        .arg(QString::asprintf("%.4f", r.settings[0].dpol), QString::asprintf("%.4f", std::round(r.settings[0].dR * 1e4) / 1e4)));
    fliconv::Row second = row;
    second.Pf = QStringLiteral("-x");
    second.numor = QStringLiteral("4712");
    QByteArray bytes;
    ASSERT_TRUE(fliconv::writeFli({row, second}, bytes, nullptr));
    const FliRead back = datasets::readFli(bytes, QStringLiteral("scan.fli"), SetValues(), nullptr);
    ASSERT_TRUE(back.outcome.ok) << back.outcome.message.toStdString();
    EXPECT_EQ(back.variant, QStringLiteral("SNP"));
    ASSERT_EQ(back.records.size(), 2u);
    EXPECT_EQ(back.records[0].numor, 4711);
    EXPECT_DOUBLE_EQ(back.records[0].pol, 0.6639);
    EXPECT_DOUBLE_EQ(back.records[0].R, 4.95);
    EXPECT_EQ(back.records[0].Pin, Eigen::Vector3d(0, 0, 1));
    EXPECT_EQ(back.records[1].Pout, Eigen::Vector3d(-1, 0, 0));
    EXPECT_DOUBLE_EQ(back.records[1].temperature, 1.5);
    // Typed values keep every digit they have, in the columns' places when they fit.
    fliconv::Row typed = row;
    typed.h = QStringLiteral("1.0005");
    typed.T = QStringLiteral("1.375");
    typed.R = QStringLiteral("4.951234");
    typed.dR = QStringLiteral("2.5e-5");
    ASSERT_TRUE(fliconv::writeFli({typed}, bytes, nullptr));
    const FliRead kept = datasets::readFli(bytes, QStringLiteral("scan.fli"), SetValues(), nullptr);
    ASSERT_TRUE(kept.outcome.ok) << kept.outcome.message.toStdString();
    ASSERT_EQ(kept.records.size(), 1u);
    EXPECT_DOUBLE_EQ(kept.records[0].hklVector().x(), 1.0005) << bytes.toStdString();
    EXPECT_DOUBLE_EQ(kept.records[0].temperature, 1.375) << bytes.toStdString();
    EXPECT_DOUBLE_EQ(kept.records[0].R, 4.951234) << bytes.toStdString();
    EXPECT_DOUBLE_EQ(kept.records[0].dR, 2.5e-5) << bytes.toStdString();
    // An edited cell that is no number names its row.
    second.R = QStringLiteral("abc");
    QString why;
    EXPECT_FALSE(fliconv::writeFli({row, second}, bytes, &why));
    EXPECT_TRUE(why.startsWith(QStringLiteral("Row 2: R \"abc\""))) << why.toStdString();
    EXPECT_TRUE(fliconv::writeFli({}, bytes, nullptr));
    EXPECT_TRUE(bytes.isEmpty());
}

} // namespace
