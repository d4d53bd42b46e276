// Help > Manual as a person uses it: the copy lands in the private folder and is what the desktop is
// asked to open; a file planted under the old fixed name in /tmp is neither opened nor touched.
#include "app/main_window/manual_file.h"
#include "message_boxes.h"
#include "tests/app/main_window/main_window_under_test.h"
#include "widget_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>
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
        // The cases of this program run side by side and share the planted name: one at a time, or one
        // case's clean-up takes the file another is checking.
        ASSERT_TRUE(plantLock.lock());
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
        plantLock.unlock();
    }
    void openManual(MainWindowUnderTest& w) { ASSERT_TRUE(QMetaObject::invokeMethod(&w, "on_actionManual_triggered")); }

    QTemporaryDir dataHome;
    QByteArray oldDataHome;
    UrlCatcher catcher;
    const QString planted = "/tmp/Quorvex_manual.pdf";
    QLockFile plantLock{planted + QStringLiteral(".test-lock")};
    bool plantedHere = false;
    QByteArray plantedBytes;
    QDateTime plantedTime;
};

TEST_F(Manual, WrittenPrivatelyOpenedThereAndReplacedWhenOld)
{
    MainWindowUnderTest w;
    w.desktopViewerFor = [](const QString&) { return manualfile::Viewer::Found; };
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

// Without a PDF viewer the box names the file in selectable text and offers its folder; when even the
// folder has no program, a second box names the folder.
TEST_F(Manual, WithoutAViewerTheBoxShowsWhereTheFileIsAndOpensItsFolder)
{
    MainWindowUnderTest w;
    w.desktopViewerFor = [](const QString&) { return manualfile::Viewer::Unknown; }; // the opener tells
    QList<QUrl> asked;
    bool folderOpens = true;
    w.openWithDesktop = [&](const QUrl& url) {
        asked << url;
        return QFileInfo(url.toLocalFile()).isDir() && folderOpens;
    };
    struct Seen
    {
        QString text;
        bool selectable = false;
        QStringList buttons;
    };
    std::vector<Seen> seen;
    const auto read = [&seen](QMessageBox& box) {
        Seen s{box.text(), bool(box.textInteractionFlags() & Qt::TextSelectableByMouse), {}};
        QAbstractButton* folder = nullptr;
        for (QAbstractButton* b : box.buttons()) {
            s.buttons << b->text();
            if (b->text() == QLatin1String("Open folder")) folder = b;
        }
        seen.push_back(s);
        if (folder) folder->click();
    };
    boxesAnswered([&] { openManual(w); }, read);
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_EQ(asked.size(), 2);
    const QString file = asked.at(0).toLocalFile();
    EXPECT_TRUE(file.endsWith(QLatin1String("/Quorvex_manual.pdf"))) << qPrintable(file);
    EXPECT_TRUE(seen[0].text.contains(file)) << qPrintable(seen[0].text);
    EXPECT_TRUE(seen[0].selectable);
    EXPECT_TRUE(seen[0].buttons.contains(QStringLiteral("Copy path")));
    EXPECT_EQ(asked.at(1).toLocalFile(), QFileInfo(file).absolutePath());

    folderOpens = false;
    seen.clear();
    boxesAnswered([&] { openManual(w); }, read);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[1].text.contains(QFileInfo(file).absolutePath())) << qPrintable(seen[1].text);
}

// The desktop's opener starts, and so reports success, with no program for PDF files: the desktop is asked
// first, and where it knows none the box says where the manual is without handing it to the opener.
// Where it knows one, the manual is opened and the status bar keeps its path.
TEST_F(Manual, WhereTheDesktopKnowsNoPdfViewerTheBoxSaysWhereTheManualIs)
{
    MainWindowUnderTest w;
    QList<QUrl> asked;
    w.openWithDesktop = [&](const QUrl& url) {
        asked << url;
        return true; // as the opener does once it has started
    };
    manualfile::Viewer pdf = manualfile::Viewer::None;
    QStringList queried;
    w.desktopViewerFor = [&](const QString& mimeType) {
        queried << mimeType;
        return mimeType == QLatin1String("application/pdf") ? pdf : manualfile::Viewer::Found;
    };
    const std::vector<ShownBox> boxes = boxesShownBy([&] { openManual(w); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Warning"));
    const QString file = manualfile::privateFolder() + QStringLiteral("/Quorvex_manual.pdf");
    EXPECT_TRUE(file.startsWith(dataHome.path() + "/")) << qPrintable(file);
    EXPECT_EQ(boxes[0].text, "No program to show the manual was found. The manual is here:\n\n" +
                                 QDir::toNativeSeparators(file));
    EXPECT_TRUE(QFileInfo(file).isFile());
    EXPECT_TRUE(asked.isEmpty()); // closed without Open folder: nothing handed to the opener
    EXPECT_EQ(queried, QStringList({"application/pdf"}));

    pdf = manualfile::Viewer::Found;
    EXPECT_TRUE(boxesShownBy([&] { openManual(w); }).empty());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].toLocalFile(), file);
    EXPECT_EQ(w.statusBar()->currentMessage(), "The manual is here: " + QDir::toNativeSeparators(file));
}

} // namespace

#include "mainwindow_manual_test.moc"

namespace {

// Every entry of the menus that open windows or run a calculation is named in the manual, whose source the
// build prints; nothing in it says that a window is missing.
TEST(ManualText, NamesEveryEntryOfTheWorkingMenus)
{
    QFile source(QDir::cleanPath(QStringLiteral(QUORVEX_TEST_DATA "/../../../docs/manual.md")));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly | QIODevice::Text)) << qPrintable(source.fileName());
    const QString text = QString::fromUtf8(source.readAll());
    EXPECT_FALSE(text.contains(QLatin1String("does not have yet")));
    EXPECT_FALSE(text.contains(QLatin1String("not built yet")));
    MainWindowUnderTest w;
    int named = 0;
    for (const char* menu : {"menuFile", "menuTest", "menuStructure", "menuFit", "menuGeometry", "menuForm_factors",
                             "menuTools", "menuHelp"}) {
        auto* m = w.findChild<QMenu*>(QLatin1String(menu));
        ASSERT_NE(m, nullptr) << menu;
        QList<QAction*> entries = m->actions();
        for (int i = 0; i < entries.size(); ++i) {
            QAction* a = entries[i];
            if (a->menu()) entries += a->menu()->actions();
            const QString shown = QString(a->text()).remove(QLatin1Char('&')).remove(QStringLiteral("...")).trimmed();
            if (a->isSeparator() || shown.isEmpty() || !a->objectName().startsWith(QLatin1String("action"))) continue;
            EXPECT_TRUE(text.contains(shown, Qt::CaseInsensitive)) << menu << ": " << shown.toStdString();
            ++named;
        }
    }
    EXPECT_GT(named, 40);
}

} // namespace
