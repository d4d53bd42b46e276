#include "message_boxes.h"

#include <QAbstractButton>
#include <QApplication>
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

std::vector<ShownBox> boxesAnsweredWhenShown(const std::function<void()>& run)
{
    std::vector<ShownBox> boxes;
    // What waits behind the box runs first, as it does while a person reads it.
    WhenShown<QMessageBox> answer([&boxes](QMessageBox& box) {
        QWidget* owner = box.parentWidget() ? box.parentWidget()->window() : nullptr;
        boxes.push_back({box.windowTitle(), box.text(), box.icon(), box.textFormat(), owner});
        QPointer<QMessageBox> open(&box);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (open && open->isVisible()) open->done(QMessageBox::Ok);
    });
    run();
    return boxes;
}
