// The copy of the manual: a private folder, replaced when it differs, never written through a link.
#include "app/main_window/manual_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as empty, so a comparison with non-empty text also proves
// that the file exists.
QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A failed ASSERT returns from this helper only; the failure is recorded, but the calling test
    // runs on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

TEST(ManualFile, MakesAnOwnerOnlyFolderAndWritesTheFile)
{
    QTemporaryDir tmp;
    // Neither "data" nor "data/manual" exists yet, so install has to make the parent as well.
    const QString folder = tmp.filePath("data/manual");
    const manualfile::Result r = manualfile::install("new manual", folder, "m.pdf");
    ASSERT_TRUE(r.ok) << qPrintable(r.message);
    EXPECT_EQ(r.path, folder + "/m.pdf");
    EXPECT_EQ(read(r.path), "new manual");
    // Qt keeps one hex digit per class: owner, user, group, others. The mask 0x0077 thus picks out
    // all group and other bits.
    EXPECT_EQ(QFileInfo(folder).permissions() & 0x0077, 0) << "group or others may enter";
}

TEST(ManualFile, OpenFolderIsClosedAndOldCopyReplaced)
{
    QTemporaryDir tmp;
    const QString folder = tmp.filePath("manual");
    ASSERT_TRUE(QDir().mkpath(folder));
    // 0x7755 lets group and others read and enter: masked with 0x0077 it gives 0x0055, which must
    // be 0 after install.
    QFile::setPermissions(folder, QFile::Permissions(0x7755));
    // The old text is the longer one, so writing over it without truncating would leave its tail
    // and fail the comparison below.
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
    // Reading r.path would follow a link, so the content alone cannot show that the link itself is
    // gone.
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
    // A file written through the linked folder would turn up here, in its target.
    EXPECT_FALSE(QFile::exists(real + "/m.pdf"));
}

TEST(ManualFile, ReportsAFolderThatCannotBeMade)
{
    QTemporaryDir tmp;
    write(tmp.filePath("plain"), "a file, not a folder");
    // A path component that is a regular file cannot hold a folder, whatever rights the user
    // running the test has.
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
    // The character after "/Page" is part of each pattern so that the page tree's "/Type /Pages"
    // is not counted.
    EXPECT_GE(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), 2);
}

// The desktop's MIME handler is asked with a fixed argument list, no shell between: a handler's name is a
// viewer, an empty answer none, and a failing or missing tool leaves it unknown.
TEST(ManualFile, TheDesktopIsAskedForAViewerOfTheType)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QByteArray oldPath = qgetenv("PATH");
    const QString bin = tmp.filePath("bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString args = tmp.filePath("args");
    const struct
    {
        const char* body; // of the stand-in tool; null: no tool on the path
        manualfile::Viewer expected;
    } cases[] = {
        {"echo viewer.desktop", manualfile::Viewer::Found},
        {"echo", manualfile::Viewer::None},
        {"exit 4", manualfile::Viewer::Unknown},
        {nullptr, manualfile::Viewer::Unknown},
    };
    for (const auto& c : cases) {
        const QString tool = bin + "/xdg-mime";
        // Both files may remain from the case before: the last case needs the tool gone, and the
        // script appends to args.
        QFile::remove(tool);
        QFile::remove(args);
        if (c.body) {
            // The script uses shell builtins only, since PATH will hold nothing but bin. It writes
            // one argument per line, so a wrongly split or joined argument shows.
            write(tool, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> '" + args.toLocal8Bit() + "'; done\n" +
                            c.body + "\n");
            ASSERT_TRUE(QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        // PATH is replaced, not extended, so that an installed xdg-mime cannot answer for the
        // missing tool. It is restored before the result is checked.
        qputenv("PATH", bin.toLocal8Bit());
        const manualfile::Viewer got = manualfile::desktopViewer(QStringLiteral("application/pdf"));
        qputenv("PATH", oldPath);
        EXPECT_EQ(got, c.expected) << (c.body ? c.body : "no tool");
        if (c.body) {
            EXPECT_EQ(read(args), "query\ndefault\napplication/pdf\n") << c.body;
        }
    }
#else
    GTEST_SKIP() << "the desktop's opener tells by itself here";
#endif
}

} // namespace
