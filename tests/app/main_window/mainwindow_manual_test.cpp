// Help > Manual as a person uses it: the copy lands in the private folder and is what the desktop is
// asked to open; a file planted under the old fixed name in /tmp is neither opened nor touched.
#include "app/main_window/mainwindow.h"
#include "widget_test_support.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

namespace {

QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class Manual : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        oldDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
        QDesktopServices::setUrlHandler("file", &catcher, "open");
        // A file of another's under the old fixed name; planted only if none is there, so a real one is
        // never overwritten, and removed afterwards only if planted here.
        {
            QFile f(planted);
            if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                f.write("planted");
                plantedHere = true;
            }
        }
        plantedBytes = read(planted);
        plantedTime = QFileInfo(planted).lastModified();
    }
    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler("file");
        qputenv("XDG_DATA_HOME", oldDataHome);
        if (plantedHere) QFile::remove(planted);
    }
    void openManual(MainWindow& w) { ASSERT_TRUE(QMetaObject::invokeMethod(&w, "on_actionManual_triggered")); }

    QTemporaryDir dataHome;
    QByteArray oldDataHome;
    UrlCatcher catcher;
    const QString planted = "/tmp/Quorvex_manual.pdf";
    bool plantedHere = false;
    QByteArray plantedBytes;
    QDateTime plantedTime;
};

TEST_F(Manual, WrittenPrivatelyOpenedThereAndReplacedWhenOld)
{
    MainWindow w;
    const QByteArray manual = read(":/Quorvex_manual.pdf");
    ASSERT_FALSE(manual.isEmpty());

    openManual(w);
    ASSERT_EQ(catcher.opened.size(), 1);
    const QString path = catcher.opened.at(0).toLocalFile();
    EXPECT_TRUE(path.startsWith(dataHome.path() + "/")) << qPrintable(path);
    EXPECT_NE(path, planted);
    EXPECT_EQ(read(path), manual);
    EXPECT_EQ(QFileInfo(QFileInfo(path).path()).permissions() & 0x0077, 0);

    // An old manual from an earlier version is replaced by this one.
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("%PDF-1.4 an older manual");
    }
    openManual(w);
    ASSERT_EQ(catcher.opened.size(), 2);
    EXPECT_EQ(catcher.opened.at(1).toLocalFile(), path);
    EXPECT_EQ(read(path), manual);

    EXPECT_EQ(read(planted), plantedBytes);
    EXPECT_EQ(QFileInfo(planted).lastModified(), plantedTime);
}

} // namespace

#include "mainwindow_manual_test.moc"
