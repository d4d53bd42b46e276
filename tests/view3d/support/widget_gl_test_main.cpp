// Entry of the structure-view tests: a QApplication (the view is a widget) with the compatibility-profile
// surface format the program requests at start-up, on the xcb platform when a display is there (Xvfb with
// Mesa in the test run), and a settings store in a temporary folder. Without a display the drawing tests
// skip; the others run offscreen.
#include "gl_test_support.h"
#include "test_process.h"

#include <QApplication>
#include <QSettings>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
bool displayPresent = false;
}

bool glTestDisplay()
{
    return displayPresent;
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    displayPresent = !qEnvironmentVariableIsEmpty("DISPLAY");
    qputenv("QT_QPA_PLATFORM", displayPresent ? "xcb" : "offscreen");
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setOption(QSurfaceFormat::DeprecatedFunctions);
    format.setDepthBufferSize(24);
    QSurfaceFormat::setDefaultFormat(format);
    keepGlDriverInOneThread();
    QApplication app(argc, argv);
    QTemporaryDir folder;
    useSettingsStoreIn(folder.path());
    const int failed = RUN_ALL_TESTS();
    // While the GL driver is still loaded (see gl_test_main.cpp).
    return finishRun(failed);
}
