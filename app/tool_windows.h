#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

// The tool windows the program's actions open, as one table: each kind under the object name of the
// action that asks for it. Each window family adds its kinds from its own library; the main window looks
// a request up by the action's name and never names a window class.
namespace toolwindows {

// How a request meets a window of its kind that is open already.
enum class Instances {
    RaiseOpen,            // one at a time: the open one is raised
    RaiseAndActivateOpen, // one at a time: the open one is raised and gets the focus
    KeepOpen,             // one at a time: the request does nothing while it is open
    NewEach,              // a new window on every request
};

// Why a request opens nothing now: the box the launcher shows instead. An empty text lets it open.
struct Refusal
{
    QString text{};
    QString title{}; // empty: "Warning", or "Error" for an error
    bool error = false;
};

struct Kind
{
    QString action;
    Instances instances = Instances::RaiseOpen;
    // Builds the window as a child of the main window (its AppHost); `alreadyOpen` windows of this kind
    // are open. The launcher shows, raises and activates it.
    std::function<QWidget*(QWidget* main, int alreadyOpen)> make;
    // What the window does once it is on screen (empty: nothing).
    std::function<void(QWidget* window)> shown;
    // Whether the request may be met now (empty: always). Asked before a new window is made, and with
    // `refusalFirst` before an open one is raised too: then a refusal leaves an open window where it is.
    std::function<Refusal(QWidget* main)> refusal = nullptr;
    bool refusalFirst = false;
};

// Shows `refusal` over `parent` when it refuses; true then.
bool refused(QWidget* parent, const Refusal& refusal);

// The usual factory: a new W under the main window, deleted when it is closed.
template <class W> QWidget* deletedOnClose(QWidget* main, int)
{
    auto* w = new W(main);
    w->setAttribute(Qt::WA_DeleteOnClose);
    return w;
}

class Factories
{
public:
    // A second kind under the same action replaces the first.
    void add(Kind kind);
    const Kind* find(const QString& action) const;
    // The place of the action's kind in the table (its order of adding), -1 for none: "Gather open
    // windows" takes the windows in this order.
    int order(const QString& action) const;
    // Every action of the table, in its order.
    QStringList actions() const;

private:
    std::vector<Kind> kinds;
};

} // namespace toolwindows
