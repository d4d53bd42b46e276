#include "tools/cellfinder/cellfinder_calc.h"

#include <gtest/gtest.h>

#include <QVector>

#include <algorithm>
#include <cmath>
#include <set>

using cellfinder::Axis;
using cellfinder::Cell;
using cellfinder::CellFlags;
using cellfinder::Grid;

namespace {

constexpr double kPi = 3.14159265358979323846;

// 1/d^2 of a monoclinic cell (unique axis b), the textbook formula; orthorhombic at beta = 90.
double inverseSquareSpacing(const Cell& c, int h, int k, int l)
{
    const double sb = std::sin(c(4) * kPi / 180.0), cb = std::cos(c(4) * kPi / 180.0);
    return (h * h / (c(0) * c(0)) + k * k * sb * sb / (c(1) * c(1)) + l * l / (c(2) * c(2)) -
            2.0 * h * l * cb / (c(0) * c(2))) /
           (sb * sb);
}

// The lowest distinct 2theta positions of a primitive monoclinic or orthorhombic cell.
std::vector<double> pattern(const Cell& c, double lambda, int count)
{
    std::set<double> positions;
    for (int h = -6; h <= 6; ++h)
        for (int k = 0; k <= 6; ++k)
            for (int l = -6; l <= 6; ++l) {
                if (h == 0 && k == 0 && l == 0) continue;
                const double s = lambda * std::sqrt(inverseSquareSpacing(c, h, k, l)) / 2.0;
                if (s < 1.0) positions.insert(std::round(1e8 * 2.0 * std::asin(s) * 180.0 / kPi) / 1e8);
            }
    std::vector<double> out;
    for (double p : positions) {
        if (!out.empty() && p - out.back() < 0.05) continue; // resolved peaks only
        out.push_back(p);
        if (int(out.size()) == count) break;
    }
    return out;
}

Grid only(bool Grid::*system)
{
    Grid g;
    g.orthorhombic = false;
    g.*system = true;
    return g;
}

} // namespace

TEST(CellFinder, GridSteps)
{
    const struct
    {
        double min, max, step;
        std::int64_t n;
    } cases[] = {{3, 20, 0.5, 35}, {70, 110, 5, 9}, {5.5, 6.5, 0.5, 3}, {0.1, 0.3, 0.1, 3}, {1, 1, 0.5, 1},
                 {2, 1, 0.5, 0},   {1, 2, 0, 0},    {1, 2, -1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(cellfinder::gridSteps(c.min, c.max, c.step), c.n) << c.min << " " << c.max << " " << c.step;
}

// The count is made without generating; it equals what the generation visits plus the cells it skips.
TEST(CellFinder, TrialsAreCountedBeforeTheyAreMade)
{
    Grid defaults;
    defaults.triclinic = true;
    defaults.orthorhombic = false;
    // 35 lengths a <= b <= c: 35 * 36 * 37 / 6 = 7770 triples; 9^3 angle triples
    EXPECT_EQ(cellfinder::trialCount(defaults), 7770.0 * 729.0);

    Grid small;
    small.abcMin = 3;
    small.abcMax = 5;
    small.abcStep = 0.5;
    small.angleMin = 30;
    small.angleMax = 150;
    small.angleStep = 20;
    small.triclinic = small.monoclinic = small.orthorhombic = small.tetragonal = small.hexagonal =
        small.rhombohedral = small.cubic = true;
    std::int64_t visited = 0, withoutVolume = 0;
    // cells without volume, counted by hand: the angle triples of the range whose Gram determinant is <= 0
    const double a[] = {30, 50, 70, 90, 110, 130, 150};
    for (double x : a)
        for (double y : a)
            for (double z : a) {
                const double cx = std::cos(x * kPi / 180), cy = std::cos(y * kPi / 180), cz = std::cos(z * kPi / 180);
                if (1 - cx * cx - cy * cy - cz * cz + 2 * cx * cy * cz <= 1e-12) withoutVolume += 35; // 35 length triples
            }
    for (double x : a) { // rhombohedral: alpha = beta = gamma
        const double cx = std::cos(x * kPi / 180);
        if (1 - 3 * cx * cx + 2 * cx * cx * cx <= 1e-12) withoutVolume += 5;
    }
    bool allHaveVolume = true;
    cellfinder::forEachTrial(small, [&](const Cell& c, const CellFlags&, const QString&) {
        Eigen::Matrix3d G;
        allHaveVolume = allHaveVolume && cellfinder::reciprocalMetric(c, G);
        ++visited;
        return true;
    });
    EXPECT_TRUE(allHaveVolume);
    ASSERT_GT(withoutVolume, 0);
    EXPECT_EQ(double(visited + withoutVolume), cellfinder::trialCount(small));
    // 5 lengths, 7 angles (4 of them >= 90): triclinic 35 * 7^3, monoclinic 5 * 15 * 4, orthorhombic 35,
    // tetragonal and hexagonal 25 each, rhombohedral 5 * 7, cubic 5
    EXPECT_EQ(cellfinder::trialCount(small), 35.0 * 343 + 5 * 15 * 4 + 35 + 25 + 25 + 5 * 7 + 5);
}

TEST(CellFinder, RefusesGridsTooLargeOrEmpty)
{
    Grid limits;
    limits.abcMin = 0.01;
    limits.abcMax = 1000;
    limits.abcStep = 0.01;
    limits.angleMin = 0.01;
    limits.angleMax = 179.99;
    limits.angleStep = 0.01;
    limits.triclinic = true;
    EXPECT_GT(cellfinder::trialCount(limits), 1e23);
    EXPECT_TRUE(cellfinder::checkGrid(limits).contains("more than")) << cellfinder::checkGrid(limits).toStdString();

    Grid none = only(&Grid::cubic);
    none.cubic = false;
    EXPECT_TRUE(cellfinder::checkGrid(none).contains("No lattice system"));
    Grid backwards;
    backwards.abcMin = 9;
    backwards.abcMax = 3;
    EXPECT_FALSE(cellfinder::checkGrid(backwards).isEmpty());
    EXPECT_TRUE(cellfinder::checkGrid(Grid()).isEmpty());

    std::vector<cellfinder::SearchResult> out;
    QString why;
    EXPECT_FALSE(cellfinder::search(limits, Axis(), {10, 20, 30, 40, 50, 60, 70, 80}, 10, out, &why));
    EXPECT_TRUE(why.contains("more than"));
    EXPECT_FALSE(cellfinder::search(Grid(), Axis(), {}, 10, out, &why));
    EXPECT_TRUE(why.contains("0 peaks")) << why.toStdString();
    EXPECT_FALSE(cellfinder::search(Grid(), Axis(), {10, 20, 30}, 10, out, &why)); // orthorhombic: 3 free
    EXPECT_TRUE(why.contains("at least 4")) << why.toStdString();
}

// Scoring by hand: a cubic cell of 4 Angstrom at 1.5 Angstrom has 100 at 21.6138 and 110 at 30.7535.
TEST(CellFinder, ScoreIsTheSumOfSquaredDistancesToTheClosestReflections)
{
    const Cell cubic = (Cell() << 4, 4, 4, 90, 90, 90).finished();
    const Axis axis{true, 1.5, 0, 0, 0};
    double s = 0;
    std::vector<Eigen::Vector3i> matched;
    ASSERT_TRUE(cellfinder::score(cubic, axis, {21.7, 30.6}, s, matched));
    EXPECT_NEAR(s, std::pow(21.7 - 21.613845750, 2) + std::pow(30.6 - 30.753519808, 2), 1e-8);
    EXPECT_EQ(matched[0], Eigen::Vector3i(0, 0, 1)); // the first of 100, 010, 001 in list order
    EXPECT_EQ(matched[0].squaredNorm(), 1);
    EXPECT_EQ(matched[1].squaredNorm(), 2);
    // 4 Angstrom at 1.5: 1/d^2 <= 1/(0.9 d_min)^2 leaves fewer reflections than 9 peaks below 22 degrees
    EXPECT_FALSE(cellfinder::score(cubic, axis, {21.6, 21.6, 21.6, 21.6, 21.6, 21.6, 21.6, 21.6, 21.6}, s, matched));
}

// Known cells are ranked first by the search on their own peaks.
TEST(CellFinder, FindsKnownCellsFirst)
{
    const struct
    {
        const char* label;
        Cell truth;
        Grid grid;
    } cases[] = {
        {"orthorhombic", (Cell() << 4.2, 5.6, 7.1, 90, 90, 90).finished(), Grid()},
        {"monoclinic", (Cell() << 5.3, 6.1, 7.4, 90, 103.5, 90).finished(), only(&Grid::monoclinic)},
    };
    for (auto c : cases) {
        c.grid.abcMin = 3.5;
        c.grid.abcMax = 8.0;
        c.grid.abcStep = 0.25;
        c.grid.angleMin = 90;
        c.grid.angleMax = 120;
        c.grid.angleStep = 2.5;
        const std::vector<double> peaks = pattern(c.truth, 1.54, 20);
        std::vector<cellfinder::SearchResult> out;
        QString why;
        ASSERT_TRUE(cellfinder::search(c.grid, Axis{true, 1.54, 0, 0, 0}, peaks, 200, out, &why))
            << c.label << ": " << why.toStdString();
        ASSERT_FALSE(out.empty());
        const fitresults& best = out.front().fit;
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(best.values(i), c.truth(i), 1e-5) << c.label << " " << i;
        EXPECT_LT(best.chi2, 1e-10) << c.label;
        for (size_t j = 1; j < out.size(); ++j) {
            EXPECT_GE(out[j - 1].merit, out[j].merit * (1 - 1e-6));
            EXPECT_FALSE(out[j].fit.freeFlags == best.freeFlags && (out[j].fit.values - best.values).norm() < 0.001)
                << "a duplicate of the best cell";
            EXPECT_TRUE(out[j].fit.values.allFinite() && out[j].fit.errors.allFinite());
        }
    }
}

// The figure of merit: Q_N / (2 mean |ΔQ| N_calc) worked by hand for a cubic cell, and a supercell that
// fits the same peaks as well counts its extra lines against it.
TEST(CellFinder, FigureOfMeritCountsTheLinesOfTheCell)
{
    const Axis axis{true, 1.5, 0, 0, 0};
    const Cell cubic = (Cell() << 4, 4, 4, 90, 90, 90).finished();
    // peaks 1/d² = 1/16 + 0.001 and 2/16 - 0.002 against (0 0 1) and (0 1 1): mean |ΔQ| 0.0015, and up to
    // the last peak's 1/d² one line, {100}
    const auto at = [&](double q) { return 2.0 * std::asin(1.5 * std::sqrt(q) / 2.0) * 180.0 / kPi; };
    const std::vector<double> peaks = {at(1.0 / 16 + 0.001), at(2.0 / 16 - 0.002)};
    const std::vector<Eigen::Vector3i> matched = {{0, 0, 1}, {0, 1, 1}};
    EXPECT_NEAR(cellfinder::figureOfMerit(cubic, axis, peaks, matched), (2.0 / 16 - 0.002) / (2 * 0.0015 * 1), 1e-9);
    // exact peaks: the discrepancy counts as a millionth of Q_N, and the cell has three lines
    const std::vector<double> exact = pattern(cubic, 1.5, 3);
    std::vector<Eigen::Vector3i> m;
    double s = 0;
    ASSERT_TRUE(cellfinder::score(cubic, axis, exact, s, m));
    const double merit = cellfinder::figureOfMerit(cubic, axis, exact, m);
    EXPECT_NEAR(merit, 1.0 / (2e-6 * 3), 1e-3);
    const Cell doubled = (Cell() << 8, 4, 4, 90, 90, 90).finished();
    ASSERT_TRUE(cellfinder::score(doubled, axis, exact, s, m));
    EXPECT_LT(s, 1e-12);
    // up to 3/16 the doubled cell has the lines 1, 4, 5, 8, 9, 12 (in 1/64): twice as many, half the merit
    EXPECT_NEAR(cellfinder::figureOfMerit(doubled, axis, exact, m), 0.5 * merit, 1e-6 * merit);
}

// With the window's defaults (every system but triclinic, 3 to 20 Angstrom by 0.5, angles 70 to 110 by 5,
// the 20 best trials refined) the clean patterns of an orthorhombic and a monoclinic cell give their own
// cell first (or a setting of the same lattice: the same volume and every peak indexed exactly), not a
// larger cell whose dense reflections happen to lie near every peak.
TEST(CellFinder, DefaultsRankTheTrueCellFirst)
{
    Grid defaults;
    defaults.monoclinic = defaults.orthorhombic = defaults.rhombohedral = defaults.hexagonal = defaults.cubic = true;
    const struct
    {
        const char* label;
        Cell truth;
    } cases[] = {
        {"orthorhombic", (Cell() << 5.1, 6.7, 9.3, 90, 90, 90).finished()},
        {"monoclinic", (Cell() << 7.1, 5.3, 9.2, 90, 104.5, 90).finished()},
    };
    const auto volume = [](const Cell& c) {
        const double r = kPi / 180.0, ca = std::cos(c(3) * r), cb = std::cos(c(4) * r), cg = std::cos(c(5) * r);
        return c(0) * c(1) * c(2) * std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
    };
    for (const auto& c : cases) {
        const std::vector<double> peaks = pattern(c.truth, 1.5406, 20);
        ASSERT_EQ(peaks.size(), 20u);
        std::vector<cellfinder::SearchResult> out;
        QString why;
        ASSERT_TRUE(cellfinder::search(defaults, Axis{true, 1.5406, 0, 0, 0}, peaks, 20, out, &why))
            << c.label << ": " << why.toStdString();
        ASSERT_FALSE(out.empty()) << c.label;
        const fitresults& best = out.front().fit;
        EXPECT_NEAR(volume(best.values) / volume(c.truth), 1.0, 1e-5)
            << c.label << ": " << best.values.transpose();
        EXPECT_LT(best.chi2, 1e-8) << c.label << ": " << best.values.transpose();
    }
}

// Cancelling the scoring keeps what was scored; more than 25 peaks are cut to the lowest 25.
TEST(CellFinder, CancelAndPeakLimit)
{
    Grid g;
    g.abcMin = 3.0;
    g.abcMax = 12.0;
    g.abcStep = 0.1;
    const std::vector<double> peaks = pattern((Cell() << 4.2, 5.6, 7.1, 90, 90, 90).finished(), 1.54, 30);
    ASSERT_EQ(peaks.size(), 30u);
    std::int64_t scored = 0, fitted = 0;
    std::vector<cellfinder::SearchResult> out;
    ASSERT_TRUE(cellfinder::search(g, Axis{true, 1.54, 0, 0, 0}, peaks, 5, out, nullptr,
                                   [&](int phase, std::int64_t done, std::int64_t) {
                                       (phase == 0 ? scored : fitted) = done;
                                       return phase != 0 || done < 2048;
                                   }));
    EXPECT_EQ(scored, 2048);
    EXPECT_LE(fitted, 5);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.front().trial.matched.size(), 25u);
    EXPECT_LT(out.front().trial.order, 2048);
}

// The count of best trials refined: as asked, and 0 ("all") or more than the cap refine the cap, never every
// scored trial. The refining is cancelled after its first cell; the total it reports is the count.
TEST(CellFinder, RefinedTrialsAreCapped)
{
    Grid g = only(&Grid::cubic);
    g.abcMin = 4.0;
    g.abcMax = 15.5;
    g.abcStep = 0.01; // 1151 cubic trials
    ASSERT_EQ(cellfinder::trialCount(g), 1151.0);
    const std::vector<double> peaks = pattern((Cell() << 4.1, 4.1, 4.1, 90, 90, 90).finished(), 1.54, 8);
    for (const auto& [asked, refined] : {std::pair<int, std::int64_t>{7, 7}, {0, cellfinder::kMaxFits},
                                         {5000, cellfinder::kMaxFits}, {-3, cellfinder::kMaxFits}}) {
        std::int64_t total = -1;
        std::vector<cellfinder::SearchResult> out;
        ASSERT_TRUE(cellfinder::search(g, Axis{true, 1.54, 0, 0, 0}, peaks, asked, out, nullptr,
                                       [&](int phase, std::int64_t, std::int64_t all) {
                                           if (phase == 1) total = all;
                                           return phase == 0;
                                       }));
        EXPECT_EQ(total, refined) << asked;
        EXPECT_EQ(out.size(), 1u) << asked;
    }
}

TEST(CellFinder, TrimsPositionsAndCountsTogether)
{
    QVector<double> x, y, sigma;
    for (int i = 0; i <= 100; ++i) {
        x << 10.0 + i;
        y << 1000.0 + i;
        sigma << 0.5 * i;
    }
    cellfinder::trimToPeaks(x, y, sigma, 40.0, 70.0); // step 5
    ASSERT_EQ(x.size(), y.size());
    ASSERT_EQ(x.size(), sigma.size());
    EXPECT_EQ(x.first(), 35.0);
    EXPECT_EQ(x.last(), 75.0);
    for (int i = 0; i < x.size(); ++i) {
        EXPECT_EQ(y[i], 1000.0 + (x[i] - 10.0));
        EXPECT_EQ(sigma[i], 0.5 * (x[i] - 10.0));
    }
}

// The diagnostics: five scored trials with their cells and matched reflections, whose printed positions
// follow Bragg's law for the printed cell, and the count of scored trials.
TEST(CellFinder, DiagnosticLines)
{
    Grid g;
    g.abcMin = 4.0;
    g.abcMax = 6.0;
    g.abcStep = 0.5;
    const double lambda = 1.54;
    const std::vector<double> peaks = pattern((Cell() << 4.5, 5.0, 5.5, 90, 90, 90).finished(), lambda, 10);
    std::vector<QString> lines;
    std::vector<cellfinder::SearchResult> out;
    ASSERT_TRUE(cellfinder::search(g, Axis{true, lambda, 0, 0, 0}, peaks, 5, out, nullptr, cellfinder::Progress(),
                                   [&](const QString& line) { lines.push_back(line); }));
    std::int64_t scorable = 0;
    cellfinder::forEachTrial(g, [&](const Cell& c, const CellFlags&, const QString&) {
        double s = 0;
        std::vector<Eigen::Vector3i> m;
        if (cellfinder::score(c, Axis{true, lambda, 0, 0, 0}, peaks, s, m)) ++scorable;
        return true;
    });
    ASSERT_GE(scorable, 5);
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines.back(), QStringLiteral("initial guesses count: %1").arg(scorable));
    for (int t = 0; t < 5; ++t) {
        const QString& cellLine = lines[size_t(2 * t)];
        const QString& closest = lines[size_t(2 * t + 1)];
        ASSERT_TRUE(cellLine.startsWith("cell: ")) << cellLine.toStdString();
        ASSERT_TRUE(closest.startsWith("closest reflections: ")) << closest.toStdString();
        const QStringList cell = cellLine.mid(6).section(',', 0, 0).split(' ');
        ASSERT_EQ(cell.size(), 6);
        const QStringList matched = closest.mid(21).split(", ");
        EXPECT_EQ(matched.size(), 10);
        for (const QString& m : matched) {
            const QStringList f = m.split(' '); // h k l 2th = position
            ASSERT_EQ(f.size(), 6) << m.toStdString();
            const double h = f[0].toDouble() / cell[0].toDouble(), k = f[1].toDouble() / cell[1].toDouble(),
                         l = f[2].toDouble() / cell[2].toDouble();
            const double twoTheta = 2 * std::asin(lambda * std::sqrt(h * h + k * k + l * l) / 2) * 180 / M_PI;
            EXPECT_NEAR(f[5].toDouble(), twoTheta, 2e-4) << m.toStdString();
        }
    }
}

TEST(CellFinder, ParameterSliderMovesUpToFivePercent)
{
    const struct
    {
        double base;
        int position;
        double value;
    } cases[] = {{5.0, 0, 5.0}, {5.0, 100, 5.25}, {90.0, -100, 85.5}, {4.0, 50, 4.1}, {5.0, 400, 5.25}, {5.0, -400, 4.75}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(cellfinder::sliderParameter(c.base, c.position), c.value) << c.base << " " << c.position;
}
