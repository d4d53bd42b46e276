#pragma once

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

// A message box as the user saw it.
struct ShownBox
{
    QString title, text;
    QMessageBox::Icon icon;
    Qt::TextFormat format;
    QPointer<QWidget> owner; // the window the box was parented on and shows above (null: none)
    QString shown() const; // the text as read on screen (rich text rendered to plain)
};

// Every message box that opens while `run` runs, each closed with OK as a person would: when it is shown,
// once the events already waiting have run (as they run while a person reads it). No timer, so the order of
// what happens behind the box is always the same; a box opened by a box, or in a nested event loop, is
// answered in the loop that shows it.
std::vector<ShownBox> boxesShownBy(const std::function<void()>& run);
// The same, each box answered with the button `answer` where it has one, else closed with OK.
std::vector<ShownBox> boxesShownBy(const std::function<void()>& run, QMessageBox::StandardButton answer);
// The same as boxesShownBy(run).
std::vector<ShownBox> boxesAnsweredWhenShown(const std::function<void()>& run);
// The same, each box given to `answer` when a person would answer it; a box it leaves open is closed with OK.
std::vector<ShownBox> boxesAnswered(const std::function<void()>& run, const std::function<void(QMessageBox&)>& answer);

// Answers each dialog of type D when it is shown, after what was waiting has run (no timer),
// once each time it is shown.
template <class D> class WhenShown : public QObject
{
public:
    explicit WhenShown(std::function<void(D&)> answer) : answer(std::move(answer))
    {
        qApp->installEventFilter(this);
    }
    ~WhenShown() override { qApp->removeEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<D*>(watched);
        if (event->type() != QEvent::Show || !dialog) return false;
        ++shown;
        QMetaObject::invokeMethod(
            this,
            [this, open = QPointer<D>(dialog)] {
                if (open && open->isVisible()) answer(*open);
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    std::function<void(D&)> answer;
};
