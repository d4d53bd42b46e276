// The picking-rules document is copied into a folder of the window's own, replacing an older copy; a
// missing document or an unwritable folder is said.
#include "fit/picking_rules.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Returns the path so a call can stand where a file name is needed. The file is closed, and so
// flushed, when f goes out of scope, before the caller reads it.
QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// A file that cannot be opened reads as empty, which fails the comparison with the expected bytes.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(PickingRules, TheCopyLandsInThePrivateFolderAndReplacesAnOlderOne)
{
    QTemporaryDir sources, folder;
    const QString first = writeFile(QDir(sources.path()).filePath("a.pdf"), "%PDF first");
    const QString second = writeFile(QDir(sources.path()).filePath("b.pdf"), "%PDF second");
    QString why;
    const QString copy = pickingrules::copyInto(folder, &why, first);
    ASSERT_FALSE(copy.isEmpty()) << why.toStdString();
    EXPECT_TRUE(copy.startsWith(folder.path()));
    EXPECT_EQ(readFile(copy), QByteArray("%PDF first"));
    // The sources are a.pdf and b.pdf, yet the same path is expected: the copy's name does not
    // depend on the source's, and an existing copy is overwritten.
    EXPECT_EQ(pickingrules::copyInto(folder, &why, second), copy);
    EXPECT_EQ(readFile(copy), QByteArray("%PDF second"));
}

TEST(PickingRules, AMissingDocumentIsReportedAndNothingIsWritten)
{
    QTemporaryDir folder;
    QString why;
    // The :/ prefix is Qt's resource system, where this path does not exist.
    EXPECT_TRUE(pickingrules::copyInto(folder, &why, QStringLiteral(":/no/such/document.pdf")).isEmpty());
    EXPECT_FALSE(why.isEmpty());
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
}

} // namespace
