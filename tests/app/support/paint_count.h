#pragma once

// The paint events that reach a window or a widget inside it while the event loop runs: what an idle
// window costs.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTest>
#include <QWidget>

class PaintCount : public QObject
{
public:
    explicit PaintCount(QWidget& window) : window(window) { qApp->installEventFilter(this); }
    ~PaintCount() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* w = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Paint && w && (w == &window || window.isAncestorOf(w))) ++paints;
        return false;
    }
    // The paints while the event loop runs for `ms`.
    int over(int ms)
    {
        paints = 0;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QTest::qWait(20);
        return paints;
    }

private:
    QWidget& window;
    int paints = 0;
};
