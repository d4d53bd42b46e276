// Dragging the weight point of the weights triangle.
#include "fit_window.h"

#include "ui_fit_window.h"

#include "widgets/customplotzoom.h"

#include <QMouseEvent>
#include <qcustomplot.h>

namespace {

// The plot grabs the weight point on a press (its cursor becomes a closed hand) and lets it go on the
// release; it looks for the window that takes the moves among its ancestors, which the form's fixed
// nesting does not provide. This filter hands every move of a grabbed point to the window instead.
class TriangleDrag : public QObject
{
public:
    TriangleDrag(Fit_window* w, CustomPlotZoom* plot) : QObject(plot), fit(w), plot(plot) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != plot || event->type() != QEvent::MouseMove) return false;
        const auto* m = static_cast<QMouseEvent*>(event);
        if (!(m->buttons() & Qt::LeftButton) || plot->cursor().shape() != Qt::ClosedHandCursor ||
            plot->graphCount() == 0)
            return false;
        const QCPGraph* g = plot->graph(plot->graphCount() - 1);
        const double x = g->keyAxis()->pixelToCoord(m->pos().x());
        const double y = g->valueAxis()->pixelToCoord(m->pos().y());
        const QCPRange xr = g->keyAxis()->range(), yr = g->valueAxis()->range();
        if (x > xr.lower && x < xr.upper && y > yr.lower && y < yr.upper) fit->modifyWeight(x, y);
        return false;
    }

private:
    Fit_window* fit;
    CustomPlotZoom* plot;
};

} // namespace

void Fit_window::connectTriangleDrag()
{
    ui->fitTriangle->installEventFilter(new TriangleDrag(this, ui->fitTriangle));
}
