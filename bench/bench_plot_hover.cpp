// One hover move over a plot of 18 graphs of 2,000 points each (the polarimetry plot of a large data set):
// the hit tests, the nearest-point search and the transient label's re-rendering.
#include "widgets/customplotzoom.h"

#include <QApplication>
#include <QMouseEvent>
#include <benchmark/benchmark.h>
#include <cmath>

namespace {

QApplication& application()
{
    static int argc = 1;
    static char name[] = "bench_plot_hover";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

void HoverMove(benchmark::State& state)
{
    application();
    CustomPlotZoom plot;
    plot.resize(1200, 800);
    plot.show();
    for (int g = 0; g < 18; ++g) {
        QVector<double> x(2000), y(2000);
        for (int i = 0; i < 2000; ++i) {
            x[i] = i;
            y[i] = std::sin(0.01 * i + g) * (1 + g);
        }
        plot.addGraph()->setData(x, y, true);
    }
    plot.rescaleAxes();
    plot.replot();
    int step = 0;
    for (auto _ : state) {
        const QPointF pos(100 + (step++ % 900), 400);
        QMouseEvent move(QEvent::MouseMove, pos, plot.mapToGlobal(pos.toPoint()), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&plot, &move);
    }
}
BENCHMARK(HoverMove)->Unit(benchmark::kMillisecond);

} // namespace
