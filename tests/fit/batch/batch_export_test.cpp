/*
 * Checks the text table of batch results byte for byte, its writing to disk, and the naming of the
 * PDF files made per pattern. The table function builds the bytes and the writer has to put
 * exactly those into the chosen file, or return false with a reason. The file tests work in
 * temporary folders that are removed when the test ends.
 */
#include "batch/batch_export.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
batchfit::ParameterTable twoCurves()
{
    batchfit::ParameterTable t;
    t.xLabel = "Tsamp";
    t.x = {1.5, 300.0};
    t.y = {{5.4321, 5.5}, {1.25, 2.0}};
    t.errors = {{0.00012, 0.0002}, {0.0, 0.0}};
    // The literal is split before the 2 because a hex escape takes in every hex digit that follows
    // it.
    t.names = QStringList{QStringLiteral("a"), QString::fromUtf8(" \xcf\x87" "2")};
    return t;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // The marker keeps a file that cannot be opened apart from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}
} // namespace

TEST(BatchAscii, FixedFieldsOfFifteenWithFiveDecimals)
{
    // The width counts bytes, not characters: the Greek letter takes two bytes, so twelve blanks,
    // two bytes and the digit make 15.
    const QByteArray expected = "// Quorvex batch refinement\n"
                                "          Tsamp              a          sigma" // x label, curve 1
                                "            \xcf\x87" "2          sigma\n"        // UTF-8 name, 15 bytes
                                "        1.50000        5.43210        0.00012        1.25000        0.00000\n"
                                "      300.00000        5.50000        0.00020        2.00000        0.00000\n";
    EXPECT_EQ(batchfit::asciiTable(twoCurves()), expected);
}

TEST(BatchAscii, NoCurveGivesTitleAndLabelOnly)
{
    batchfit::ParameterTable t;
    t.xLabel = "pattern";
    // The x values are set although there is no curve, to show that they alone produce no lines.
    t.x = {1, 2};
    EXPECT_EQ(batchfit::asciiTable(t), QByteArray("// Quorvex batch refinement\n        pattern\n"));
}

TEST(BatchAscii, WritesUnderTheNameAsChosen)
{
    QTemporaryDir dir;
    // A name outside Latin-1 is written as it is, not somewhere else.
    const QString path = dir.filePath(QString::fromUtf8("\xd0\xb1\xd0\xb0\xd1\x82\xd1\x87.dat"));
    QString why;
    ASSERT_TRUE(batchfit::writeAsciiTable(path, twoCurves(), &why)) << why.toStdString();
    EXPECT_EQ(readAll(path), batchfit::asciiTable(twoCurves()));
    // Exactly one file may remain, so a temporary file left behind by the writer would show up
    // here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);

    // A folder that does not exist: refused with the reason.
    why.clear();
    EXPECT_FALSE(batchfit::writeAsciiTable(dir.filePath("none/results.dat"), twoCurves(), &why));
    EXPECT_TRUE(why.contains("none/results.dat")) << why.toStdString();

}

TEST(BatchAscii, FailedWriteKeepsTheOldFile)
{
    QTemporaryDir dir;
    QString why;
    // A folder that cannot be written: the old file stays whole and the reason is given.
    const QString locked = dir.filePath("locked");
    ASSERT_TRUE(QDir().mkpath(locked));
    const QString old = locked + "/results.dat";
    {
        // The inner scope closes the file, so the old text is on disk before the folder is locked.
        QFile f(old);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("good old results\n");
    }
    // Write permission is taken from the folder, not from the file, so no new file can be created
    // beside the old one.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const bool written = batchfit::writeAsciiTable(old, twoCurves(), &why);
    // Permission is given back before any check can leave the test, because the temporary folder
    // could not be removed otherwise.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (QFileInfo(locked).isWritable() && written) GTEST_SKIP() << "running with rights that ignore permissions";
    EXPECT_FALSE(written);
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(readAll(old), QByteArray("good old results\n"));
}

TEST(BatchPdfNames, OnlyTheSuffixChanges)
{
    struct Case
    {
        const char* chosen;
        int index;
        const char* name;
    };
    // Indices count from 0 and file names from 1. Just the last ".pdf" of the file name is cut
    // off, so "a.pdf.pdf" becomes "a.pdf_1.pdf" and a folder called "x.pdf" keeps its name.
    const Case cases[] = {
        {"/out/run.pdf", 0, "/out/run_1.pdf"},
        {"/out/run", 2, "/out/run_3.pdf"},
        {"/x.pdf/run.pdf", 1, "/x.pdf/run_2.pdf"},
        {"/out/a.pdf.pdf", 0, "/out/a.pdf_1.pdf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(batchfit::patternPdfName(c.chosen, c.index), QString(c.name)) << c.chosen;
}

TEST(BatchPdfNames, ExistingFilesAreListedForOneQuestion)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("run_2.pdf"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // With three patterns the candidates are run_1, run_2 and run_3; the one that exists is
    // returned with its full path.
    EXPECT_EQ(batchfit::existingPatternPdfs(dir.filePath("run.pdf"), 3), QStringList({dir.filePath("run_2.pdf")}));
}
