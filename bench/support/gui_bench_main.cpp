// Entry of the benchmarks of scene objects and the 3-D view: they carry label fonts and widgets, so an
// application must exist; no display is needed.
#include <QApplication>
#include <benchmark/benchmark.h>

// Read by LeakSanitizer in sanitizer builds: Qt's offscreen platform never frees the screen it creates.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n"
           "leak:QScreen::QScreen\n"
           "leak:QPlatformScreen::QPlatformScreen\n"
           "leak:QWindowSystemInterface::handleScreenAdded\n";
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
