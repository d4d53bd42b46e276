// The copy of the manual: a private folder, replaced when it differs, never written through a link.
#include "app/main_window/manual_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

TEST(ManualFile, MakesAnOwnerOnlyFolderAndWritesTheFile)
{
    QTemporaryDir tmp;
    const QString folder = tmp.filePath("data/manual");
    const manualfile::Result r = manualfile::install("new manual", folder, "m.pdf");
    ASSERT_TRUE(r.ok) << qPrintable(r.message);
    EXPECT_EQ(r.path, folder + "/m.pdf");
    EXPECT_EQ(read(r.path), "new manual");
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x0077, 0) << "group or others may enter";
}

TEST(ManualFile, OpenFolderIsClosedAndOldCopyReplaced)
{
    QTemporaryDir tmp;
    const QString folder = tmp.filePath("manual");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile::setPermissions(folder, QFile::Permissions(0x7755));
    write(folder + "/m.pdf", "old manual, longer than the new one");
    const manualfile::Result r = manualfile::install("new manual", folder, "m.pdf");
    ASSERT_TRUE(r.ok) << qPrintable(r.message);
    EXPECT_EQ(read(r.path), "new manual");
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x0077, 0);
}

TEST(ManualFile, ALinkInPlaceOfTheFileIsReplacedNotFollowed)
{
    QTemporaryDir tmp;
    const QString folder = tmp.filePath("manual"), elsewhere = tmp.filePath("elsewhere.pdf");
    ASSERT_TRUE(QDir().mkpath(folder));
    write(elsewhere, "someone else's file");
    ASSERT_TRUE(QFile::link(elsewhere, folder + "/m.pdf"));
    const manualfile::Result r = manualfile::install("new manual", folder, "m.pdf");
    ASSERT_TRUE(r.ok) << qPrintable(r.message);
    EXPECT_FALSE(QFileInfo(r.path).isSymLink());
    EXPECT_EQ(read(r.path), "new manual");
    EXPECT_EQ(read(elsewhere), "someone else's file");
}

TEST(ManualFile, RefusesALinkedFolderAndChangesNothing)
{
    QTemporaryDir tmp;
    const QString real = tmp.filePath("real"), folder = tmp.filePath("manual");
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(QFile::link(real, folder));
    const manualfile::Result r = manualfile::install("new manual", folder, "m.pdf");
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.message.isEmpty());
    EXPECT_FALSE(QFile::exists(real + "/m.pdf"));
}

TEST(ManualFile, ReportsAFolderThatCannotBeMade)
{
    QTemporaryDir tmp;
    write(tmp.filePath("plain"), "a file, not a folder");
    const manualfile::Result r = manualfile::install("new manual", tmp.filePath("plain/manual"), "m.pdf");
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains("plain/manual")) << qPrintable(r.message);
    EXPECT_FALSE(manualfile::install("x", "", "m.pdf").ok);
    EXPECT_FALSE(manualfile::install("x", "relative/folder", "m.pdf").ok);
}

TEST(ManualFile, TheBuiltInManualIsAPdfOfSeveralPages)
{
    const QByteArray pdf = read(":/Quorvex_manual.pdf");
    ASSERT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_GE(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), 2);
}

} // namespace
