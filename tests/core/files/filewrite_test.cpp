// The one writer of whole files on a disk that takes no more bytes, and with room.
#include "files/filewrite.h"
#include "full_disk.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using fulldisk::bytesOf;
using fulldisk::put;

// Text of n bytes in lines, as the writers' tables are.
QByteArray lines(int n)
{
    QByteArray out;
    for (int i = 0; out.size() < n; ++i)
        out += QByteArray::number(i) + "  1.2345  6.7890\n";
    return out.left(n);
}

// Below the size a buffered write keeps back (16 KiB) the failure used to show only when the file was
// closed, and the cut file still replaced the old one; above it the write itself failed.
TEST(FileWrite, AFullDiskKeepsTheOldFileAndGivesTheSystemsReason)
{
    const QByteArray old = lines(9079) + "old";
    for (const fulldisk::Kind kind : fulldisk::kinds()) {
        SCOPED_TRACE(fulldisk::name(kind));
        for (const int size : {300, 9079, 16383, 16384, 100000}) {
            for (const filewrite::LineEnds ends : {filewrite::LineEnds::AsGiven, filewrite::LineEnds::Text}) {
                SCOPED_TRACE(size);
                fulldisk::Disk disk(kind);
                ASSERT_TRUE(disk.ready());
                const QString kept = disk.path(QStringLiteral("kept.dat")), fresh = disk.path(QStringLiteral("new.dat"));
                ASSERT_TRUE(put(kept, old));
                disk.fill();
                QString whyKept, whyFresh;
                const bool replaced = filewrite::replace(kept, lines(size), &whyKept, ends);
                const bool made = filewrite::replace(fresh, lines(size), &whyFresh, ends);
                disk.unfill();
                EXPECT_FALSE(replaced);
                EXPECT_FALSE(made);
                EXPECT_TRUE(fulldisk::isDiskReason(whyKept)) << whyKept.toStdString();
                EXPECT_TRUE(fulldisk::isDiskReason(whyFresh)) << whyFresh.toStdString();
                EXPECT_EQ(bytesOf(kept), old);
                EXPECT_EQ(disk.files(), QStringList{QStringLiteral("kept.dat")}); // nor a temporary file
                // With room again the same call writes the bytes as given (the system's line ends are "\n").
                QString why;
                EXPECT_TRUE(filewrite::replace(kept, lines(size), &why, ends)) << why.toStdString();
                EXPECT_EQ(bytesOf(kept), lines(size));
                EXPECT_EQ(disk.files(), QStringList{QStringLiteral("kept.dat")});
            }
        }
    }
}

TEST(FileWrite, AFolderThatIsNotThereGivesItsReason)
{
    QString why;
    EXPECT_FALSE(filewrite::replace(QStringLiteral("/nonexistent/folder/x.dat"), "bytes", &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(filewrite::replace(QStringLiteral("/nonexistent/folder/x.dat"), "bytes", nullptr));
}

} // namespace
