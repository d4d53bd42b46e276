// Entry of the drawing tests: they need a real OpenGL context, so on a display (Xvfb with Mesa in the test
// run) the xcb platform is forced whatever QT_QPA_PLATFORM says; without a display the tests skip.
#include "gl_test_support.h"
#include "test_process.h"

#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
    keepGlDriverInOneThread();
    QGuiApplication app(argc, argv);
    QTemporaryDir folder;
    useSettingsStoreIn(folder.path());
    const int failed = RUN_ALL_TESTS();
    // The leak check runs while the GL driver is still loaded: once the application closes the display
    // the driver is unloaded and its allocations can no longer be told apart from the project's.
    return finishRun(failed);
}
