// Saving beside the target, failures that keep the old file, and paths beyond ASCII.

#include "formats/samplefile.h"
#include "samplefile_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeOld(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old contents");
}

TEST(SampleFileSave, NonAsciiPathRoundTrips)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Müller é 試料.xml"));
    const SampleFile m = samplefile_fixture::fullModel();
    const SampleFileResult saved = saveSampleFile(m, path);
    ASSERT_TRUE(saved.ok) << saved.message.toStdString();
    EXPECT_TRUE(QFileInfo::exists(path));
    SampleFile back;
    SampleReadOptions o;
    o.readPatternData = false;
    const SampleFileResult loaded = loadSampleFile(path, back, o);
    ASSERT_TRUE(loaded.ok) << loaded.message.toStdString();
    EXPECT_EQ(writeSampleFile(back), contents(path));
    // Nothing but the target is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

TEST(SampleFileSave, MissingFileGivesAMessage)
{
    SampleFile m;
    const SampleFileResult r = loadSampleFile("/nonexistent/folder/Müller.xml", m);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains("Müller.xml"));
    EXPECT_TRUE(m.phases.empty());
}

TEST(SampleFileSave, ReadOnlyFolderKeepsTheOldFile)
{
    if (geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind the superuser";
    QTemporaryDir dir;
    const QString path = dir.filePath("run.xml");
    writeOld(path);
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    const SampleFileResult r = saveSampleFile(samplefile_fixture::fullModel(), path);
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains("run.xml")) << r.message.toStdString();
    EXPECT_EQ(contents(path), QByteArray("old contents"));
}

TEST(SampleFileSave, FullDiskKeepsTheOldFile)
{
    // A file-size limit stands in for a full small filesystem: the write stops part-way.
    QTemporaryDir dir;
    const QString path = dir.filePath("run.xml");
    writeOld(path);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const SampleFileResult r = saveSampleFile(samplefile_fixture::fullModel(), path);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains("run.xml")) << r.message.toStdString();
    EXPECT_EQ(contents(path), QByteArray("old contents"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1); // no partial file left beside it
}

// A phase of more sites than a file reads back is refused before a byte is written: the old file stays.
TEST(SampleFileSave, MoreSitesThanAFileHoldsKeepTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("many.xml");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old contents");
    }
    SampleFile model = samplefile_fixture::fullModel();
    ASSERT_GE(model.phases.size(), 2u);
    std::vector<AtomInfo*>& sites = model.phases[1]->sites;
    const std::size_t kept = sites.size();
    sites.resize(std::size_t(samplefile::kMaxPhaseSites) + 1, nullptr); // the count is refused, not the rows
    const SampleFileResult r = saveSampleFile(model, path);
    sites.resize(kept);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains(QStringLiteral("phase 2 has %1 sites").arg(samplefile::kMaxPhaseSites + 1)))
        << r.message.toStdString();
    EXPECT_EQ(contents(path), QByteArray("old contents"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

// A model whose file the reader would refuse (here more batch results than a file reads back) is not
// saved: the old file stays, and the message says why opening would fail.
TEST(SampleFileSave, AFileThatWouldNotOpenAgainKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("batch.xml");
    writeOld(path);
    SampleFile model = samplefile_fixture::fullModel();
    ASSERT_FALSE(model.batchFitResults.empty());
    const ErrorPos entry = model.batchFitResults.front();
    model.batchFitResults.assign(10001, entry);
    const SampleFileResult r = saveSampleFile(model, path);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains(QStringLiteral("refused when opened"))) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains(QStringLiteral("numberOfFiles"))) << r.message.toStdString();
    EXPECT_EQ(contents(path), QByteArray("old contents"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

TEST(SampleFileSave, EmptyNameOrNoPhaseWritesNothing)
{
    EXPECT_FALSE(saveSampleFile(samplefile_fixture::fullModel(), QString()).ok);
    QTemporaryDir dir;
    const QString path = dir.filePath("empty.xml");
    const SampleFileResult r = saveSampleFile(SampleFile(), path);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(QFileInfo::exists(path));
}

} // namespace

namespace {

// The largest count the message names, read from "... at most N files".
long long mostFilesNamed(const QString& message)
{
    const int at = message.indexOf(QLatin1String("at most "));
    if (at < 0) return -1;
    return message.mid(at + 8).section(QLatin1Char(' '), 0, 0).toLongLong();
}

} // namespace

// A batch too large for the reader's memory rule is refused at saving by its count and the largest this
// model allows; that largest batch saves and opens, one file more is refused.
TEST(SampleFileSave, ABatchTooLargeForTheModelNamesItsCountAndTheLargestAllowed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("batch.xml");
    writeOld(path);
    // Many sites: each entry of the batch copies their parameters.
    SampleFile model = samplefile_fixture::fullModel(900);
    ASSERT_FALSE(model.batchFitResults.empty());
    const ErrorPos entry = model.batchFitResults.front();
    const int files = 1000;
    model.batchFitResults.assign(std::size_t(files), entry);
    const SampleFileResult refused = saveSampleFile(model, path);
    ASSERT_FALSE(refused.ok);
    const QString said = refused.message;
    EXPECT_TRUE(said.contains(QStringLiteral("numberOfFiles = %1 of <batchFit>").arg(files))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("3 phases"))) << said.toStdString();
    const long long most = mostFilesNamed(said);
    ASSERT_GT(most, 0) << said.toStdString();
    ASSERT_LT(most, files);
    EXPECT_EQ(contents(path), QByteArray("old contents"));

    model.batchFitResults.assign(std::size_t(most + 1), entry);
    const SampleFileResult oneMore = saveSampleFile(model, path);
    EXPECT_FALSE(oneMore.ok);
    EXPECT_EQ(mostFilesNamed(oneMore.message), most) << oneMore.message.toStdString();
    EXPECT_EQ(contents(path), QByteArray("old contents"));

    model.batchFitResults.assign(std::size_t(most), entry);
    const SampleFileResult saved = saveSampleFile(model, path);
    ASSERT_TRUE(saved.ok) << saved.message.toStdString();
    SampleFile back;
    SampleReadOptions o;
    o.readPatternData = false;
    const SampleFileResult opened = loadSampleFile(path, back, o);
    ASSERT_TRUE(opened.ok) << opened.message.toStdString();
    EXPECT_EQ(back.batchFitResults.size(), std::size_t(most));
}
