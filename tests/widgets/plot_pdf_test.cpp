// The PDF export of a plot: a whole PDF in the target, with the permissions the user's umask gives a new
// file (as the picture and text exports have them) and those an existing file had.
#include "widgets/plot_pdf.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The umask of a test, restored afterwards.
class Umask
{
public:
    explicit Umask(mode_t mask) : before_(::umask(mask)) {}
    ~Umask() { ::umask(before_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t before_;
};

mode_t modeOf(const QString& path)
{
    struct stat s{};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &s), 0) << path.toStdString();
    return s.st_mode & 07777;
}

QByteArray head(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(5) : QByteArray();
}

struct PlotPdf : ::testing::Test
{
    PlotPdf()
    {
        plot.resize(320, 200);
        plot.addGraph()->setData({0, 1, 2}, {1, 3, 2});
    }
    QCustomPlot plot;
    QTemporaryDir dir;
};

TEST_F(PlotPdf, ANewFileGetsThePermissionsOfTheUmask)
{
    for (const mode_t mask : {mode_t(022), mode_t(027), mode_t(077), mode_t(002)}) {
        SCOPED_TRACE(mask);
        const QString path = dir.filePath(QStringLiteral("new-%1.pdf").arg(mask, 0, 8));
        QString why;
        {
            const Umask set(mask);
            ASSERT_TRUE(plotpdf::save(plot, path, 0, 0, QCP::epAllowCosmetic, &why)) << why.toStdString();
        }
        EXPECT_EQ(modeOf(path), 0666 & ~mask);
        EXPECT_EQ(head(path), QByteArray("%PDF-"));
    }
    // Nothing but the targets is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).size(), 4);
}

TEST_F(PlotPdf, AnExistingFileIsReplacedAndKeepsItsPermissions)
{
    const QString path = dir.filePath(QStringLiteral("old.pdf"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older export");
    }
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    const Umask set(022);
    QString why;
    ASSERT_TRUE(plotpdf::save(plot, path, 0, 0, QCP::epAllowCosmetic, &why)) << why.toStdString();
    EXPECT_EQ(modeOf(path), mode_t(0640));
    EXPECT_EQ(head(path), QByteArray("%PDF-"));
}

TEST_F(PlotPdf, AFolderThatIsNotThereIsSaidAndLeftAlone)
{
    const QString path = dir.filePath(QStringLiteral("no/such/folder/x.pdf"));
    QString why;
    EXPECT_FALSE(plotpdf::save(plot, path, 0, 0, QCP::epAllowCosmetic, &why));
    EXPECT_TRUE(why.contains(QDir::toNativeSeparators(path))) << why.toStdString();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("no"))).exists());
}

} // namespace
