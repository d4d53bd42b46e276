#include "modal_catcher.h"

#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

QStringList runAnsweringMessageBoxes(const std::function<void()>& action)
{
    QStringList texts;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&texts] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            texts << box->text();
            box->done(QMessageBox::Ok);
        }
    });
    poll.start();
    action();
    poll.stop();
    return texts;
}
