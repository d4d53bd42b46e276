// The sample-file fuzz seeds: a seed is a document the program wrote and opens again, so the fuzzer starts
// from files that reach every reader; only a seed named "damaged_..." stands for a broken file.
// QUORVEX_WRITE_SEEDS=<folder> test_formats --gtest_filter=SampleFileSeeds.Write* writes the good ones anew.

#include "formats/samplefile.h"
#include "samplefile_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QString kSeeds = QStringLiteral(QUORVEX_TESTS_SOURCE "/fuzz/corpus/samplefile");

SampleReadOptions noData()
{
    SampleReadOptions o;
    o.readPatternData = false; // as the fuzz target reads them
    return o;
}

// The fixture without the stored run's covariance (164 squared numbers, nine tenths of the file): a seed
// the fuzzer runs through quickly. A file without one is read as one that does not keep it.
SampleFile threePhases()
{
    SampleFile m = samplefile_fixture::fullModel();
    m.fitResults.covariance.resize(0, 0);
    return m;
}

// The fixture with its first phase alone: no pattern, constraint or stored fit names another.
SampleFile onePhase()
{
    SampleFile m = samplefile_fixture::fullModel();
    m.phases.resize(1);
    m.powderPatterns.clear();
    m.fitConstraints.resize(1);
    m.fitResults = ErrorPos();
    m.fitLayout.clear();
    m.batchFitResults.clear();
    m.renumberFitParameters();
    return m;
}

// A site's form-factor model chosen but its coefficients still zero, the case a fuzz input once found the
// writer losing.
SampleFile chosenModelWithZeroCoefficients()
{
    SampleFile m = samplefile_fixture::fullModel();
    Multipoles& f = m.phases[2]->sites[2]->multipoles.edit();
    f.expansionType = QStringLiteral("orbital expansion");
    f.orbitalCoefficients.setZero();
    f.orbitalPhases.setZero();
    f.orbitalN << 2, 0;
    f.orbitalZ << 1.5, 0;
    m.fitResults = ErrorPos();
    m.batchFitResults.clear();
    m.renumberFitParameters();
    return m;
}

const struct
{
    const char* file;
    std::function<SampleFile()> model;
} kWritten[] = {
    {"three_phases.xml", threePhases},
    {"one_phase.xml", onePhase},
    {"chosen_model_zero_coefficients.xml", chosenModelWithZeroCoefficients},
};

TEST(SampleFileSeeds, EverySeedNotNamedDamagedOpens)
{
    const QFileInfoList seeds = QDir(kSeeds).entryInfoList(QDir::Files, QDir::Name);
    ASSERT_GE(seeds.size(), 3) << kSeeds.toStdString();
    for (const QFileInfo& seed : seeds) {
        if (seed.fileName().startsWith(QLatin1String("damaged_"))) continue;
        SCOPED_TRACE(seed.fileName().toStdString());
        QFile in(seed.filePath());
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        SampleFile model;
        const SampleFileResult r = parseSampleFile(in.readAll(), seed.fileName(), model, noData());
        EXPECT_TRUE(r.ok) << r.message.toStdString();
    }
}

// The written seeds are what the program saves of their models, and open.
TEST(SampleFileSeeds, WriteTheGoodSeeds)
{
    const QString folder = qEnvironmentVariable("QUORVEX_WRITE_SEEDS");
    if (folder.isEmpty()) GTEST_SKIP() << "QUORVEX_WRITE_SEEDS names no folder";
    for (const auto& w : kWritten) {
        const QByteArray bytes = writeSampleFile(w.model());
        SampleFile back;
        const SampleFileResult r = parseSampleFile(bytes, QLatin1String(w.file), back, noData());
        ASSERT_TRUE(r.ok) << w.file << ": " << r.message.toStdString();
        QFile out(QDir(folder).filePath(QLatin1String(w.file)));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(out.write(bytes), bytes.size());
    }
}

} // namespace
