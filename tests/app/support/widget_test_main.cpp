// Entry of the widget tests: one QApplication for the whole run, and a settings store in a temporary
// folder so no test reads or writes the user's preferences.
#include "../../view3d/support/cross_thread_check.h"
#include "../../view3d/support/test_process.h"
#include "widget_test_support.h"
#include "widgets/window_place.h"

#include <QApplication>
#include <QDir>
#include <QOpenGLContext>
#include <QScreen>
#include <QSettings>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {
QTemporaryDir* settingsFolder = nullptr;
}

// LeakSanitizer suppressions (the GL driver, X libraries, offscreen screen): gl_leak_suppressions.cpp.

QString testSettingsFolder() { return settingsFolder->path(); }

QString testPictureFolder()
{
    const QString path = QDir(settingsFolder->path()).filePath(QStringLiteral("pictures"));
    QDir().mkpath(path);
    return path;
}

void clearTestSettings()
{
    QSettings s;
    s.clear();
    s.sync();
}

QSize roomOnScreen(const QWidget& w)
{
    const QScreen* screen = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
    const QMargins frame = windowplace::frameOf(w);
    return screen->availableGeometry().size() - QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
}

QSize sizeWithinScreen(const QWidget& w)
{
    const QSize room = roomOnScreen(w);
    // The least size the window keeps (its layout's, once laid out), else what its layout asks for.
    const QSize least = w.minimumSize().isNull() ? w.minimumSizeHint() : w.minimumSize();
    // A side whose least length passes the screen has no other choice.
    return QSize(least.width() < room.width() ? (least.width() + room.width()) / 2 : least.width(),
                 least.height() < room.height() ? (least.height() + room.height()) / 2 : least.height());
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Widgets need no display; test discovery at build time runs without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    keepGlDriverInOneThread();
    QApplication app(argc, argv);
    crossthread::install();
    QTemporaryDir folder;
    settingsFolder = &folder;
    useSettingsStoreIn(folder.path());
    // Where a display is there, one context for the whole run keeps the GL driver loaded until the leak
    // check below, however many views the tests create and destroy.
    std::unique_ptr<QOpenGLContext> keepDriver;
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        keepDriver = std::make_unique<QOpenGLContext>();
        keepDriver->create();
    }
    const int failed = RUN_ALL_TESTS();
    // While the GL driver is still loaded: once the application closes the display the driver goes, and
    // its allocations could no longer be told apart from the program's.
    return finishRun(failed);
}
