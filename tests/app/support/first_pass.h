#pragma once

// Delivers what a person does right after starting a long calculation: at the first event pass of the
// first progress dialog shown once armed, where a key or click made just then reaches the program. The
// ending is given the window the dialog belongs to (the one calculating).
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <vector>

class AtFirstPass : public QObject
{
public:
    explicit AtFirstPass(std::function<void(QWidget& window)> e) : ending(std::move(e)) { qApp->installEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        auto* dialog = qobject_cast<QProgressDialog*>(o);
        if (!fired && e->type() == QEvent::Show && dialog && dialog->parentWidget()) {
            fired = true;
            window = dialog->parentWidget()->window();
            QTimer::singleShot(0, this, [this] {
                if (window) ending(*window);
                done = true;
            });
        }
        return false;
    }
    bool fired = false;
    bool done = false; // delivered

private:
    std::function<void(QWidget&)> ending;
    QPointer<QWidget> window;
};

// The ways a person ends a window: the title bar's close (a close of the window before it is on screen),
// Esc, and a deletion as the program makes one of a window it closes.
struct WindowEnding
{
    const char* name;
    std::function<void(QWidget&)> give;
};

inline const std::vector<WindowEnding>& windowEndings()
{
    static const std::vector<WindowEnding> endings = {
        {"TitleBar",
         [](QWidget& w) {
             if (!w.windowHandle()) {
                 w.close();
                 return;
             }
             QCloseEvent event;
             QCoreApplication::sendEvent(w.windowHandle(), &event);
         }},
        {"Esc", [](QWidget& w) { QTest::keyClick(w.focusWidget() ? w.focusWidget() : &w, Qt::Key_Escape); }},
        {"Deletion", [](QWidget& w) { w.deleteLater(); }},
    };
    return endings;
}

// Lets the held closes and deletions come.
inline void settleEndings()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// For a calculation of no progress dialog (a refinement, a table's layout): runs `start`, giving `ending`
// at the first event pass at which `running` holds; false if none came.
inline bool atFirstPassWhere(const std::function<bool()>& running, const std::function<void()>& ending,
                             const std::function<void()>& start)
{
    bool given = false;
    QTimer person;
    person.setInterval(0);
    QObject::connect(&person, &QTimer::timeout, [&] {
        if (given || !running()) return;
        given = true;
        person.stop();
        ending();
    });
    person.start();
    start();
    person.stop();
    return given;
}
