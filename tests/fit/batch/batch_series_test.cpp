/*
 * Loads small data files into a pattern series and checks what each pattern takes from its file
 * and what from the model, then how sorting, labels and results behave on the series. Results
 * belong to their patterns and must travel with them when the order changes. Later tests cover the
 * outcome of a run, the pairing of stored records with patterns by file name, and the working
 * lists of background points and excluded regions. The fixture gives each test its own folder,
 * model and empty series.
 */
#include "batch/batch_series.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "data/batch_patterns.h"

using batchfit::PatternSeries;

namespace {

PowderPattern modelPattern()
{
    // The wavelength, scale and excluded region are distinctive values, so a loaded pattern that
    // carries them must have got them from here.
    PowderPattern m(20.0, 40.0, 0.5);
    m.lambda = 2.45;
    m.scale = 7.5;
    m.excludedRegions = {PowderPattern::Range(24.0, 26.0)};
    return m;
}

struct SeriesFixture : ::testing::Test
{
    QTemporaryDir dir;
    PowderPattern model = modelPattern();
    PatternSeries series;

    // Writes a data file with the given header temperatures and returns its full path. The check
    // inside is an EXPECT because a fatal ASSERT cannot be used in a function that returns a
    // value.
    QString file(const QString& name, double tsamp, double treg = 5.0, double tset = 5.0)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(batchtest::writeXySigma(path, tsamp, treg, tset));
        return path;
    }
    void load(const QStringList& files)
    {
        // The last argument is asked during loading whether to go on; answering true each time
        // reads the whole list.
        series.load(model, files, 1, [] { return true; });
    }
    QStringList shownOrder() const
    {
        QStringList out;
        // Compares orders by the shown names, so the temporary folder's path does not enter the
        // expected lists.
        for (int k = 0; k < series.size(); ++k)
            out << batchfit::shownFileName(series.pattern(k).file);
        return out;
    }
};

} // namespace

TEST_F(SeriesFixture, LoadedPatternTakesDataFromFileAndEverythingElseFromModel)
{
    load({file("a.dat", 12.5, 13.0, 14.0)});
    ASSERT_EQ(series.size(), 1);
    const PowderPattern& p = series.pattern(0);
    // The model's own grid from 20 to 40 in steps of 0.5 has 41 points, so 40 shows that the
    // points are the file's.
    EXPECT_EQ(p.x.size(), 40);
    EXPECT_DOUBLE_EQ(p.Tsamp, 12.5);
    EXPECT_DOUBLE_EQ(p.Tset, 14.0);
    EXPECT_EQ(p.type, 1);
    EXPECT_DOUBLE_EQ(p.lambda, 2.45);
    EXPECT_DOUBLE_EQ(p.scale, 7.5);
    EXPECT_EQ(p.yVec.size(), 40);
    EXPECT_EQ(p.xDataSets.size(), 1);
    // Points 24.0 … 26.0 lie in the region (bounds inside): 20 … 23.5 and 26.5 … 39.5 are fitted.
    ASSERT_EQ(p.includedRanges.rows(), 2);
    // Each row holds the first and last index of a fitted range, both included. With a step of 0.5
    // from 20, the point 23.5 has index 7, 26.5 has index 13 and 39.5 has index 39.
    EXPECT_EQ(p.includedRanges(0, 0), 0);
    EXPECT_EQ(p.includedRanges(0, 1), 7);
    EXPECT_EQ(p.includedRanges(1, 0), 13);
    EXPECT_EQ(p.includedRanges(1, 1), 39);
    // There is one residual per fitted point: indices 0 to 7 give 8 and 13 to 39 give 27, which
    // leaves out the five points from 24.0 to 26.0.
    EXPECT_EQ(p.weightedResiduals.size(), 8 + 27);
    // The drawn segments reach the region: closing point 24.0, opening point 26.0.
    EXPECT_DOUBLE_EQ(p.includedX[0].back(), 24.0);
    EXPECT_DOUBLE_EQ(p.includedX[1].front(), 26.0);
    ASSERT_EQ(p.excludedX.size(), 1);
    EXPECT_EQ(p.excludedX[0].size(), 3); // 24.5, 25, 25.5
}

TEST_F(SeriesFixture, UnreadableFilesAreNamedAndTheOthersLoaded)
{
    const QString bad = dir.filePath("broken.dat");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("no numbers here\n");
    f.close();
    // The two bad files stand between the good ones, so the load has to carry on after a failure
    // to reach b.dat.
    const auto report =
        series.load(model, {file("a.dat", 10), bad, dir.filePath("missing.dat"), file("b.dat", 20)}, 1,
                    [] { return true; });
    EXPECT_EQ(report.loaded, 2);
    // Each with the reader's reason where it gives one.
    ASSERT_EQ(report.unreadable.size(), 2);
    EXPECT_EQ(report.unreadable[0], "broken.dat");
    // The end of this text is the operating system's own message for a file that does not exist.
    EXPECT_EQ(report.unreadable[1].toStdString(), "missing.dat (Could not open file " +
                                                      dir.filePath("missing.dat").toStdString() +
                                                      ": No such file or directory)");
    EXPECT_EQ(shownOrder(), QStringList({"a.dat", "b.dat"}));
}

TEST_F(SeriesFixture, CancelKeepsWhatWasRead)
{
    int asked = 0;
    // The callback answers true once and false from its second call on. The two patterns read by
    // then stay in the series, and c.dat is not added.
    const auto report = series.load(model, {file("a.dat", 10), file("b.dat", 20), file("c.dat", 30)}, 1,
                                    [&] { return ++asked < 2; });
    EXPECT_TRUE(report.cancelled);
    EXPECT_EQ(series.size(), 2);
}

TEST_F(SeriesFixture, SortIsStableAndDescendingReversesIt)
{
    load({file("c.dat", 20), file("a.dat", 10), file("b.dat", 20), file("d.dat", 5)});
    struct Case
    {
        const char* choice;
        QStringList order;
    };
    // The cases build on each other, since each sort starts from the order the one before it left.
    // After the descending names, c stands before b, and that decides the tie at Tsamp 20. Sorting
    // downwards with a stable comparison would keep c before b; the expected b before c is the
    // ascending order reversed. Changing the sequence of these cases changes the expected lists.
    const Case cases[] = {
        {"file name ascending", {"a.dat", "b.dat", "c.dat", "d.dat"}},
        {"file name descending", {"d.dat", "c.dat", "b.dat", "a.dat"}},
        // equal Tsamp keep the order they are in (c before b now) ...
        {"Tsamp ascending", {"d.dat", "a.dat", "c.dat", "b.dat"}},
        // ... and come reversed in the descending order
        {"Tsamp descending", {"b.dat", "c.dat", "a.dat", "d.dat"}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(series.sort(c.choice)) << c.choice;
        EXPECT_EQ(shownOrder(), c.order) << c.choice;
    }
    // An unknown choice is reported by the return value.
    EXPECT_FALSE(series.sort("something else"));
}

TEST_F(SeriesFixture, ResultsMoveWithTheirPatterns)
{
    load({file("c.dat", 30), file("a.dat", 10), file("b.dat", 20)});
    // Only the first two have results (the third was loaded after the run).
    for (int k = 0; k < 2; ++k) {
        batchfit::PatternResult& r = series.result(k);
        r.outcome = batchfit::Outcome::Converged;
        r.record.fileName = series.pattern(k).file;
        // Storing the pattern's own Tsamp as its single value ties the result to the pattern, so a
        // mix-up in sorting becomes visible below.
        r.record.values = Eigen::VectorXd::Constant(1, series.pattern(k).Tsamp);
    }
    series.sort("Tsamp ascending");
    for (int k = 0; k < series.size(); ++k) {
        const batchfit::PatternResult& r = series.result(k);
        // The pattern at 20 K is b.dat, the one without a result; it must not pick up a
        // neighbour's result when it moves to the middle.
        if (series.pattern(k).Tsamp == 20) {
            EXPECT_FALSE(r.refined());
        } else {
            EXPECT_EQ(r.record.fileName, series.pattern(k).file);
            EXPECT_DOUBLE_EQ(r.record.values(0), series.pattern(k).Tsamp);
        }
    }
    // Indices refer to the sorted order 10, 20, 30, where the middle pattern has no result.
    EXPECT_EQ(series.refinedIndices(), std::vector<int>({0, 2}));
}

TEST_F(SeriesFixture, SortChoicesFollowTheHeaderValues)
{
    load({file("a.dat", 10), file("b.dat", 0, 3, 4)});
    // The doping is set by hand after loading, as the fixture's file helper takes temperatures but
    // no composition.
    series.pattern(0).composition = 0.0;
    series.pattern(1).composition = 0.2;
    // One Tsamp of 0: no Tsamp order; one doping of 0 still offers doping.
    EXPECT_EQ(series.sortChoices(),
              QStringList({"file name ascending", "file name descending", "Treg ascending", "Treg descending",
                           "Tset ascending", "Tset descending", "doping ascending", "doping descending"}));
    // With a doping of 0 in both patterns there is nothing to order by, and the choice disappears.
    series.pattern(1).composition = 0.0;
    EXPECT_FALSE(series.sortChoices().contains("doping ascending"));
}

TEST_F(SeriesFixture, RowLabelsAndXValuesFollowTheSortText)
{
    load({file("a.dat", 12.5, 3, 4)});
    series.pattern(0).composition = 0.125;
    struct Case
    {
        const char* sort;
        const char* label;
        double x;
        const char* xLabel;
    };
    // The first word of the sort text selects the quantity, and the direction does not change
    // label or x value. For the file name, x is the position counted from 1; doping is labelled
    // "x" and has no unit.
    const Case cases[] = {
        {"file name", "a.dat", 1, "pattern"},
        {"Tsamp descending", "a.dat (Tsamp = 12.5 K)", 12.5, "Tsamp"},
        {"Treg ascending", "a.dat (Treg = 3 K)", 3, "Treg"},
        {"Tset ascending", "a.dat (Tset = 4 K)", 4, "Tset"},
        {"doping ascending", "a.dat (x = 0.125)", 0.125, "x"},
        {"", "a.dat", 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(series.rowLabel(0, c.sort), QString(c.label)) << c.sort;
        EXPECT_DOUBLE_EQ(series.xValue(0, c.sort), c.x) << c.sort;
        EXPECT_EQ(batchfit::defaultXLabel(c.sort), QString(c.xLabel)) << c.sort;
    }
}

TEST(BatchOutcome, RefusedRunIsFailedAndNotHandedOver)
{
    fitresults refused;
    // A negative iteration count marks a run that was refused, and it counts as failed even though
    // nobody stopped it.
    refused.iterations = -1;
    EXPECT_EQ(batchfit::outcomeOf(refused, false), batchfit::Outcome::Failed);
    fitresults done;
    done.iterations = 4;
    done.values = Eigen::VectorXd::Zero(3);
    EXPECT_EQ(batchfit::outcomeOf(done, false), batchfit::Outcome::Converged);
    // The same finished results count as stopped once the stop flag is set, so the flag takes
    // precedence over a completed fit.
    EXPECT_EQ(batchfit::outcomeOf(done, true), batchfit::Outcome::Stopped);

    PatternSeries s;
    for (int k = 0; k < 3; ++k) {
        auto p = std::make_unique<PowderPattern>(20.0, 30.0, 1.0);
        p->file = QString("/data/p%1.dat").arg(k);
        s.append(std::move(p));
        s.result(k).outcome = k == 1 ? batchfit::Outcome::Failed : batchfit::Outcome::Converged;
        s.result(k).record.fileName = s.pattern(k).file;
    }
    const auto records = s.refinedRecords();
    ASSERT_EQ(records.size(), 2u);
    // The failed p1 is left out, which moves p2 up to index 1; positions in this list are
    // therefore not pattern indices.
    EXPECT_EQ(records[1].fileName, "/data/p2.dat");
}

TEST(BatchPairing, StoredRecordsPairByFileName)
{
    PatternSeries s;
    for (const char* name : {"/d/b.dat", "/d/c.dat"}) {
        auto p = std::make_unique<PowderPattern>(20.0, 30.0, 1.0);
        p->file = name;
        s.append(std::move(p));
    }
    std::vector<ErrorPos> records(3);
    records[0].fileName = "/d/a.dat"; // could not be read: no pattern
    records[1].fileName = "/d/b.dat";
    records[2].fileName = "/d/c.dat";
    // The answer has one entry per record, holding the index of its pattern or -1. The missing
    // a.dat shifts the others, so pairing by position would give b.dat's pattern the wrong record.
    EXPECT_EQ(batchfit::pairByFileName(records, s), std::vector<int>({-1, 0, 1}));
}

// The model pattern's working lists as the fit window fills them from the stored ones; a pattern read
// from a sample file has only working lists, and they stay.
TEST(BatchStoredLists, WorkingListsComeFromTheStoredOnesOrStayWhenNoneAreStored)
{
    using R = PowderPattern::Range;
    struct Case
    {
        const char* name;
        QVector<double> storedX, workingX;
        QVector<R> storedRegions, workingRegions;
        QVector<double> wantX;
        QVector<R> wantRegions;
        int fitted; // of the 41 points 20, 20.5, …, 40: those outside the regions (bounds inside)
    };
    // Regions include their bounds, so at a step of 0.5 the region 25 to 28 removes 7 points, 33
    // to 35 removes 5 and 26 to 27 removes 3. In the first case the working regions are given out
    // of order and are expected back sorted by their lower bound.
    const Case cases[] = {
        {"sample file: working only", {}, {21, 38}, {}, {R(33, 35), R(25, 28)}, {21, 38},
         {R(25, 28), R(33, 35)}, 41 - 7 - 5},
        {"stored lists win", {22, 37}, {21, 30, 38}, {R(26, 27)}, {R(25, 28)}, {22, 37}, {R(26, 27)}, 41 - 3},
        {"nothing at all", {}, {}, {}, {}, {}, {}, 41},
    };
    for (const Case& c : cases) {
        PowderPattern p(20.0, 40.0, 0.5);
        p.storedBackgroundX = c.storedX;
        // Stored entries carry counts of 7 and flag 1, working entries 3 and 0, so the checks can
        // tell which list the counts and flags came from and that they moved together with the x
        // values.
        p.storedBackgroundCounts = QVector<double>(c.storedX.size(), 7.0);
        p.storedBackgroundFlags = QVector<int>(c.storedX.size(), 1);
        p.backgroundX = c.workingX;
        p.backgroundCounts = QVector<double>(c.workingX.size(), 3.0);
        p.backgroundFlags = QVector<int>(c.workingX.size(), 0);
        p.storedExcludedRegions = c.storedRegions;
        p.excludedRegions = c.workingRegions;
        p.takeStoredLists();
        EXPECT_EQ(p.backgroundX, c.wantX) << c.name;
        const double counts = c.storedX.isEmpty() ? 3.0 : 7.0;
        EXPECT_EQ(p.backgroundCounts, QVector<double>(c.wantX.size(), counts)) << c.name;
        EXPECT_EQ(p.backgroundFlags, QVector<int>(c.wantX.size(), c.storedX.isEmpty() ? 0 : 1)) << c.name;
        ASSERT_EQ(p.excludedRegions.size(), c.wantRegions.size()) << c.name;
        for (int r = 0; r < c.wantRegions.size(); ++r) {
            EXPECT_EQ(p.excludedRegions[r].lower, c.wantRegions[r].lower) << c.name;
            EXPECT_EQ(p.excludedRegions[r].upper, c.wantRegions[r].upper) << c.name;
        }
        // This has to follow takeStoredLists, because the fitted points are worked out from the
        // regions that call leaves in place.
        batchfit::setExcludedRegions(p);
        EXPECT_EQ(p.weightedResiduals.size(), c.fitted) << c.name;
    }
}
