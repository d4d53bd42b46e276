/*
 * Supplies the data-set tests with reproducible input: random records rounded to what the text
 * files can hold, and the bytes of a raw run built from a plain description. The record generators
 * take a count and a seed. For raw runs, a test fills a RawRun, by hand or through simpleRun,
 * changes the fields it wants to disturb, and passes it to rawRunFile, which works out the counts
 * that were left at -1.
 */
#pragma once

// Generated inputs of the data-set tests: records with the precision the files keep, and raw run files
// laid out as the instrument writes them.

#include "fit/datasets/rawdata.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <Eigen/Core>
#include <random>
#include <vector>

namespace dstest {

inline Eigen::Vector3d axis(int i)
{
    // Even entries point along +x, +y, +z and odd ones along the opposite directions. i must not
    // be negative, since i % 6 would then be negative too.
    static const Eigen::Vector3d a[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    return a[i % 6];
}

inline std::time_t localSeconds(int y, int mo, int d, int h, int mi, int s)
{
    // Read as local time, so the result depends on the zone set for the process.
    return static_cast<std::time_t>(
        QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime).toSecsSinceEpoch());
}

// Values on the grids the writers keep: indices 3 decimals, temperatures 2, polarisations 4.
inline std::vector<Rawdata> snpRecords(int n, unsigned seed)
{
    std::mt19937 gen(seed);
    // err starts at 1 to keep the uncertainties above zero, because files with a zero uncertainty
    // of the polarisation are refused on reading.
    std::uniform_int_distribution<int> idx(-8000, 8000), pol(-9999, 9999), err(1, 999), six(0, 5),
        minutes(0, 60 * 24 * 300);
    std::vector<Rawdata> out;
    for (int i = 0; i < n; ++i) {
        Rawdata r;
        r.numor = 100000 + i;
        // An integer divided by a power of ten gives the double nearest to the decimal, which is
        // also what parsing the written text gives. This is why the read-back can be compared so
        // tightly.
        r.h = idx(gen) / 1000.0;
        r.k = idx(gen) / 1000.0;
        r.l = idx(gen) / 1000.0;
        r.temperature = err(gen) / 100.0;
        r.Pin = axis(six(gen));
        r.Pout = axis(six(gen));
        r.pol = pol(gen) / 10000.0;
        r.dpol = err(gen) / 10000.0;
        r.R = 1 + err(gen) / 1000.0;
        r.dR = err(gen) / 10000.0;
        // Up to 300 days after 1 January 2024, so the dates stay within that year.
        r.measured = localSeconds(2024, 1, 1, 0, 0, 0) + 60 * minutes(gen);
        out.push_back(r);
    }
    return out;
}

inline std::vector<Rawdata> frRecords(int n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> idx(-8000, 8000), small(1, 9999);
    std::vector<Rawdata> out;
    for (int i = 0; i < n; ++i) {
        Rawdata r;
        r.numor = 5000 + i;
        r.h = idx(gen) / 1000.0;
        r.k = idx(gen) / 1000.0;
        r.l = idx(gen) / 1000.0;
        r.omega = small(gen) / 100.0;
        r.gamma = small(gen) / 100.0;
        r.nu = -small(gen) / 100.0;
        r.R = 1 + small(gen) / 10000.0;
        r.dR = small(gen) / 10000.0;
        r.temperature = small(gen) / 100.0;
        r.auxValue1 = small(gen) / 1000.0;
        r.auxValue2 = small(gen) / 100.0;
        r.countingTime = small(gen) / 10.0;
        r.date = QStringLiteral("12-Mar-24");
        // Padded to two digits: record 5 gets 10:05. Date and time must be single words, as the
        // lines are split at blanks.
        r.time = QStringLiteral("10:%1").arg(i % 60, 2, 10, QLatin1Char('0'));
        out.push_back(r);
    }
    return out;
}

// The six values of one measuring point of a raw run.
struct Point
{
    // Three pairs, one value per flipper state in each: counts, monitors, times.
    double v[6];
};

struct RawRun
{
    int numor = 4711;
    QString date = QStringLiteral("07-Mar-21");
    QString time = QStringLiteral("14:05:09");
    double h = 1, k = 1, l = 0;
    double A = 0, B = 0, temperature = 1.5;
    int check = 21;
    int flags[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    int extraFlag = 0;
    std::vector<Point> points; // 3 per cycle: outer, middle, outer
    // Setting this or valuesWritten changes the number in the header and leaves the points alone,
    // which gives a file that contradicts itself.
    int cycles = -1;           // written n; -1: points / 3
    int valuesWritten = -1;    // written N; -1: all
};

// Additional values that follow the six of each point: one for every non-zero flag from index 4
// on, and one for extraFlag. With flags[4] = 1, flags[9] = 2 and extraFlag = 1, a point takes 6 +
// 3 = 9 values.
inline int extraValues(const RawRun& run)
{
    int c = 0;
    for (int i = 4; i < 10; ++i)
        c += run.flags[i] != 0;
    return c + (run.extraFlag != 0);
}

inline QByteArray rawRunFile(const RawRun& run)
{
    QString s;
    s += QStringLiteral("RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR\n");
    s += QStringLiteral("%1       1\n").arg(run.numor, 8);
    s += QStringLiteral("Q8 polarised  ") + run.date + QLatin1Char(' ') + run.time +
         QStringLiteral("  user\n");
    s += QStringLiteral(" icdesc7 descriptors\n");
    const int n = run.cycles >= 0 ? run.cycles : static_cast<int>(run.points.size() / 3);
    s += QStringLiteral("%1 0 %2\n").arg(n).arg(run.check);
    s += QStringLiteral("ignored line\n");
    for (int f : run.flags)
        s += QStringLiteral(" %1").arg(f);
    s += QLatin1Char('\n');
    s += QStringLiteral("%1 0 0\n").arg(run.extraFlag);
    s += QStringLiteral("FFF parameters\n");
    s += QStringLiteral("       Temp-s.pt  names\n");
    s +=
        QStringLiteral("%1 %2 %3 0.0\n").arg(run.h, 0, 'g', 10).arg(run.k, 0, 'g', 10).arg(run.l, 0, 'g', 10);
    // The numbers carry no names, so their place identifies them: A is the second value of the
    // second row, B the third of the sixth, the temperature the third of the tenth. The rows of
    // zeros have to stay.
    s += QStringLiteral("0.0 %1 0.0\n").arg(run.A);
    s += QStringLiteral("0.0 0.0 0.0\n0.0 0.0 0.0\n0.0 0.0 0.0\n");
    s += QStringLiteral("0.0 0.0 %1\n").arg(run.B);
    s += QStringLiteral("0.0 0.0 0.0\n0.0 0.0 0.0\n0.0 0.0 0.0\n");
    s += QStringLiteral("0.0 0.0 %1\n").arg(run.temperature);
    s += QStringLiteral("FFF data\n");
    const int c = extraValues(run);
    std::vector<double> values;
    for (const Point& p : run.points) {
        for (double v : p.v)
            values.push_back(v);
        // Filler far from zero, which would spoil the result if it were taken for one of the six
        // values.
        for (int i = 0; i < c; ++i)
            values.push_back(999);
    }
    const int N = run.valuesWritten >= 0 ? run.valuesWritten : static_cast<int>(values.size());
    s += QStringLiteral("%1\n").arg(N);
    // Five values to a line, and a line feed after the last value even if its line is short: 54
    // values give ten full lines and one of four.
    for (size_t i = 0; i < values.size(); ++i)
        s += QStringLiteral("%1%2")
                 .arg(values[i], 10, 'f', 1)
                 .arg((i % 5 == 4 || i + 1 == values.size()) ? "\n" : "");
    return s.toUtf8();
}

// A run of `cycles` cycles whose background points hold bkg counts, the peak point up and down counts
// per flipper state; monitors and times constant.
inline RawRun simpleRun(int cycles, double up, double down, double bkg)
{
    RawRun run;
    // Three points per cycle, so 3 cycles give 9 points, and rawRunFile writes 3 because cycles
    // stays at -1.
    for (int i = 0; i < cycles; ++i) {
        run.points.push_back(Point{{bkg, bkg, 1000, 1000, 10, 10}});
        run.points.push_back(Point{{up, down, 1000, 1000, 10, 10}});
        run.points.push_back(Point{{bkg, bkg, 1000, 1000, 10, 10}});
    }
    return run;
}

} // namespace dstest
