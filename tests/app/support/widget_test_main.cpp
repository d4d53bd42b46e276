// Entry of the widget tests: one QApplication for the whole run, and a settings store in a temporary
// folder so no test reads or writes the user's preferences.
#include "widget_test_support.h"
#include "../../view3d/support/test_process.h"

#include <QApplication>
#include <QDir>
#include <QOpenGLContext>
#include <QSettings>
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

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Widgets need no display; test discovery at build time runs without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    keepGlDriverInOneThread();
    QApplication app(argc, argv);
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
