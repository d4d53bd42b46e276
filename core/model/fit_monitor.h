#pragma once

#include <QString>

// What a refinement needs from whoever runs it: somewhere to write its log, a way to learn that the user
// wants it to stop, and a chance to let the caller's user interface stay responsive between steps. The
// driver works without a monitor (no log, never stopped).
class FitMonitor
{
public:
    virtual ~FitMonitor() = default;
    // A plain-text message, inserted at the log's cursor.
    virtual void insertPlainText(const QString& text) = 0;
    // One HTML line per minimiser step, inserted at the log's cursor.
    virtual void insertHtml(const QString& html) = 0;
    // True once the user asked the run to end (polled after every step).
    virtual bool stopRequested() = 0;
    // Called once per minimiser step: process pending events, repaint.
    virtual void keepAlive() = 0;
    // Called after every model evaluation within a step (evaluation k of about n; a step takes the free
    // parameters + 1 or more), so a long step can repaint and see a stop request. True ends the run at
    // once, with the last completed step as its result.
    virtual bool evaluated(int k, int n)
    {
        (void)k;
        (void)n;
        return false;
    }
};
