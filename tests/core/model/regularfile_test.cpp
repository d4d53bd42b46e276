/*
 * Checks the reader through what a caller sees: the returned flag, the byte buffer and the reason
 * text. Refusals run over the paths from oddpaths::make, accepted reads over a file of known
 * content. Each test that touches the disk works in its own QTemporaryDir, removed when the test
 * ends.
 */
#include "model/regularfile.h"

#include "regularfile_paths.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

TEST(RegularFile, RefusesWhatIsNoRegularFileAndWhatIsTooLarge)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const qint64 limit = 1000;
    const std::vector<oddpaths::OddPath> paths = oddpaths::make(dir, limit);
    // make() leaves out a path it could not create, so without this count a failed mkfifo or
    // resize would pass unnoticed.
    ASSERT_EQ(paths.size(), 4u);
    for (const oddpaths::OddPath& p : paths) {
        // The marker shows that a refused read leaves the caller's buffer as it was.
        QByteArray bytes("kept");
        QString why;
        EXPECT_FALSE(regularfile::readRegularFile(p.path, limit, bytes, &why)) << p.what;
        EXPECT_TRUE(why.contains(p.says)) << p.what << ": " << why.toStdString();
        EXPECT_TRUE(why.contains(p.path)) << p.what << ": " << why.toStdString();
        EXPECT_EQ(bytes, QByteArray("kept")) << p.what;
    }
}

TEST(RegularFile, ReadsAFileUpToTheLimitWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.dat"));
    QByteArray content;
    for (int i = 0; i < 70000; ++i)
        content += char('a' + i % 26); // more than one piece of the reading loop
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(content) == content.size());
    // Closing flushes QFile's buffer, so the reader finds all 70000 bytes on the disk.
    f.close();
    QByteArray bytes;
    QString why;
    ASSERT_TRUE(regularfile::readRegularFile(path, content.size(), bytes, &why)) << why.toStdString();
    EXPECT_EQ(bytes, content);
    EXPECT_FALSE(regularfile::readRegularFile(path, content.size() - 1, bytes, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("69999 bytes"))) << why.toStdString();
}

TEST(RegularFile, AMissingFileGivesTheSystemsReason)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gone.dat"));
    QByteArray bytes;
    QString why;
    // A missing path is not reported as irregular, so the refusal below has to carry the error of
    // opening it.
    EXPECT_TRUE(regularfile::notRegular(path).isEmpty());
    EXPECT_FALSE(regularfile::readRegularFile(path, 100, bytes, &why));
    EXPECT_TRUE(why.startsWith(QStringLiteral("Could not open file ") + path + QStringLiteral(": "))) << why.toStdString();
}

TEST(RegularFile, LimitsAreStatedInMegabytes)
{
    EXPECT_EQ(regularfile::limitText(regularfile::kCifLimit), QStringLiteral("32 MB"));
    EXPECT_EQ(regularfile::limitText(regularfile::kPatternLimit), QStringLiteral("256 MB"));
    EXPECT_EQ(regularfile::limitText(1500), QStringLiteral("1500 bytes"));
}

} // namespace
