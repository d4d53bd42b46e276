#include "message_boxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTextDocument>
#include <QTimer>

QString ShownBox::shown() const
{
    if (format != Qt::RichText) return text;
    QTextDocument doc;
    doc.setHtml(text);
    return doc.toPlainText();
}

std::vector<ShownBox> boxesShownBy(const std::function<void()>& run)
{
    return boxesShownBy(run, QMessageBox::Ok);
}

std::vector<ShownBox> boxesShownBy(const std::function<void()>& run, QMessageBox::StandardButton answer)
{
    std::vector<ShownBox> boxes;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&boxes, answer] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible()) continue;
            QWidget* owner = box->parentWidget() ? box->parentWidget()->window() : nullptr;
            boxes.push_back({box->windowTitle(), box->text(), box->icon(), box->textFormat(), owner});
            if (QAbstractButton* b = answer != QMessageBox::Ok ? box->button(answer) : nullptr)
                b->click();
            else
                box->done(QMessageBox::Ok);
        }
    });
    poll.start();
    run();
    poll.stop();
    return boxes;
}

namespace {

// Answers each box once it is shown, after what was already waiting has run, as it runs while a person
// reads the box (an editor closed behind it, a refill). No timer: every run meets the same order.
class ShownBoxAnswerer : public QObject
{
public:
    explicit ShownBoxAnswerer(std::vector<ShownBox>& boxes) : boxes(boxes) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show) return false;
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (!box || !box->isWindow()) return false;
        QWidget* owner = box->parentWidget() ? box->parentWidget()->window() : nullptr;
        boxes.push_back({box->windowTitle(), box->text(), box->icon(), box->textFormat(), owner});
        QMetaObject::invokeMethod(
            this,
            [shown = QPointer<QMessageBox>(box)] {
                QCoreApplication::processEvents();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                if (shown && shown->isVisible()) shown->done(QMessageBox::Ok);
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    std::vector<ShownBox>& boxes;
};

} // namespace

std::vector<ShownBox> boxesAnsweredWhenShown(const std::function<void()>& run)
{
    std::vector<ShownBox> boxes;
    ShownBoxAnswerer answerer(boxes);
    qApp->installEventFilter(&answerer);
    run();
    qApp->removeEventFilter(&answerer);
    return boxes;
}
