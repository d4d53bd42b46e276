// Entry of the scene tests: one QGuiApplication (fonts need it) on the offscreen platform, and a settings
// store in a temporary folder so no test reads the user's preferences.
#include "cross_thread_check.h"
#include "test_process.h"

#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Read by LeakSanitizer: Qt's offscreen platform never frees the screen it creates at start-up.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n"
           "leak:QScreen::QScreen\n"
           "leak:QPlatformScreen::QPlatformScreen\n"
           "leak:QWindowSystemInterface::handleScreenAdded\n"
           "leak:libfontconfig.so\n";
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    crossthread::install();
    QTemporaryDir folder;
    useSettingsStoreIn(folder.path());
    return finishRun(RUN_ALL_TESTS());
}
