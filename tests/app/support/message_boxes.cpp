#include "message_boxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScopeGuard>
#include <QSet>
#include <QTextDocument>

QString ShownBox::shown() const
{
    if (format != Qt::RichText) return text;
    QTextDocument doc;
    doc.setHtml(text);
    return doc.toPlainText();
}

namespace {

// Answers each message box shown while it lives, once the events waiting when it was shown have run (as
// they run while a person reads it); no timer. Of helpers alive at once (one called inside another's run)
// the innermost answers, so a box is recorded once; a box it saw but had no event loop to answer goes to
// the one around it.
class BoxAnswerer : public QObject
{
public:
    BoxAnswerer(std::vector<ShownBox>& boxes, std::function<void(QMessageBox&)> answer)
        : boxes(boxes), answer(std::move(answer))
    {
        active().push_back(this);
        qApp->installEventFilter(this);
    }
    ~BoxAnswerer() override
    {
        qApp->removeEventFilter(this);
        active().pop_back();
        if (active().empty()) return;
        for (const QPointer<QMessageBox>& box : waiting)
            if (box && box->isVisible()) active().back()->answerWhenReady(box);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || active().back() != this) return false;
        if (auto* box = qobject_cast<QMessageBox*>(watched)) answerWhenReady(box);
        return false;
    }

private:
    static std::vector<BoxAnswerer*>& active()
    {
        static std::vector<BoxAnswerer*> list;
        return list;
    }
    void answerWhenReady(QMessageBox* box)
    {
        waiting.push_back(box);
        // Queued: it runs in the event loop that shows the box (the box's own exec, or a nested one). A box
        // shown again while its answer waits is answered once.
        QMetaObject::invokeMethod(
            this,
            [this, open = QPointer<QMessageBox>(box)] {
                if (open && open->isVisible() && !replying.contains(open)) reply(open);
            },
            Qt::QueuedConnection);
    }
    void reply(QPointer<QMessageBox> box)
    {
        replying.insert(box);
        const auto done = qScopeGuard([this, raw = box.data()] { replying.remove(raw); });
        QWidget* owner = box->parentWidget() ? box->parentWidget()->window() : nullptr;
        boxes.push_back({box->windowTitle(), box->text(), box->icon(), box->textFormat(), owner});
        // What waits behind the box runs first; a box it opens is answered in there.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!box || !box->isVisible()) return;
        answer(*box);
        if (box && box->isVisible()) box->done(QMessageBox::Ok);
    }

    std::vector<ShownBox>& boxes;
    const std::function<void(QMessageBox&)> answer;
    std::vector<QPointer<QMessageBox>> waiting;
    QSet<QMessageBox*> replying;
};

} // namespace

std::vector<ShownBox> boxesShownBy(const std::function<void()>& run)
{
    return boxesShownBy(run, QMessageBox::Ok);
}

std::vector<ShownBox> boxesShownBy(const std::function<void()>& run, QMessageBox::StandardButton answer)
{
    return boxesAnswered(run, [answer](QMessageBox& box) {
        if (QAbstractButton* b = answer != QMessageBox::Ok ? box.button(answer) : nullptr) b->click();
    });
}

std::vector<ShownBox> boxesAnswered(const std::function<void()>& run, const std::function<void(QMessageBox&)>& answer)
{
    std::vector<ShownBox> boxes;
    {
        const BoxAnswerer answerer(boxes, answer);
        run();
    }
    return boxes;
}

std::vector<ShownBox> boxesAnsweredWhenShown(const std::function<void()>& run) { return boxesShownBy(run); }
