// Entry of the drawing tests: they need a real OpenGL context, so on a display (Xvfb with Mesa in the test
// run) the xcb platform is forced whatever QT_QPA_PLATFORM says; without a display the tests skip.
#include "gl_test_support.h"

#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Read by LeakSanitizer: the X client libraries, the GL driver and the platform plugins keep allocations
// for the life of the process. Only library frames are listed.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n"
           "leak:libqxcb.so\n"
           "leak:libQt5XcbQpa.so\n"
           "leak:libxcb\n"
           "leak:libX11.so\n"
           "leak:libGLX\n"
           "leak:libGL.so\n"
           "leak:libEGL\n"
           "leak:libgallium\n"
           "leak:swrast_dri.so\n"
           "leak:libLLVM\n"
           "leak:libglapi.so\n"
           "leak:libdrm\n"
           "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:QScreen::QScreen\n"
           "leak:QPlatformScreen::QPlatformScreen\n"
           "leak:QWindowSystemInterface::handleScreenAdded\n";
}

// Present in sanitizer builds only.
extern "C" void __lsan_do_leak_check() __attribute__((weak));

namespace {
bool displayPresent = false;
}

bool glTestDisplay() { return displayPresent; }

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    displayPresent = !qEnvironmentVariableIsEmpty("DISPLAY");
    qputenv("QT_QPA_PLATFORM", displayPresent ? "xcb" : "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir folder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
    QCoreApplication::setOrganizationName(QStringLiteral("KRN"));
    QCoreApplication::setApplicationName(QStringLiteral("Quorvex"));
    const int failed = RUN_ALL_TESTS();
    // The leak check runs while the GL driver is still loaded: once the application closes the display
    // the driver is unloaded and its allocations can no longer be told apart from the project's.
    if (__lsan_do_leak_check) __lsan_do_leak_check();
    return failed;
}
