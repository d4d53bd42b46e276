#pragma once

#include <QApplication>
#include <QString>
#include <functional>

// The program's application object. An allocation that fails inside an event handler - Qt's own (a font,
// a pixmap, a GL buffer) or one of the program's that does not catch it - would end the program once the
// exception leaves the handler. Here it ends that one event: the program goes on, and a box says memory
// ran out. The program's commands catch their own failures and put the model back before this is reached.
class GuardedApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

namespace memoryguard {

// Runs `handle` (the delivery of one event) and returns what it returns. A std::bad_alloc it throws is
// caught: false, and the box that says so comes once the event loop runs again (one box at a time,
// however many events fail meanwhile).
bool deliver(const std::function<bool()>& handle);

// What that box says.
QString outOfMemoryText();

} // namespace memoryguard
