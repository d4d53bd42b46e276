#include "message_boxes.h"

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
    std::vector<ShownBox> boxes;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&boxes] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible()) continue;
            boxes.push_back({box->windowTitle(), box->text(), box->icon(), box->textFormat()});
            box->done(QMessageBox::Ok);
        }
    });
    poll.start();
    run();
    poll.stop();
    return boxes;
}
