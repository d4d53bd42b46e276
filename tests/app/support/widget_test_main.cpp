// Entry of the widget tests: one QApplication for the whole run, and a settings store in a temporary
// folder so no test reads or writes the user's preferences.
#include "widget_test_support.h"

#include <QApplication>
#include <QSettings>
#include <gtest/gtest.h>

namespace {
QTemporaryDir* settingsFolder = nullptr;
}

// Read by LeakSanitizer when the tests run under it: Qt's offscreen platform never frees the screen it
// creates at start-up.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n"
           "leak:QScreen::QScreen\n"
           "leak:QPlatformScreen::QPlatformScreen\n"
           "leak:QWindowSystemInterface::handleScreenAdded\n";
}

QString testSettingsFolder() { return settingsFolder->path(); }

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
    QApplication app(argc, argv);
    QTemporaryDir folder;
    settingsFolder = &folder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
    QCoreApplication::setOrganizationName(QStringLiteral("KRN"));
    QCoreApplication::setApplicationName(QStringLiteral("Quorvex"));
    return RUN_ALL_TESTS();
}
