#include "messages.h"

#include <QMessageBox>

namespace messages {
void warn(QWidget* parent, const QString& text) { QMessageBox::warning(parent, QStringLiteral("Warning"), text); }
void error(QWidget* parent, const QString& text) { QMessageBox::critical(parent, QStringLiteral("Error"), text); }
void note(QWidget* parent, const QString& richText)
{
    QMessageBox box(QMessageBox::Information, QString(), richText, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::RichText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    box.exec();
}
} // namespace messages
