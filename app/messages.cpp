/*
 * Shows a modal warning or error box; each call returns once the user has closed it.
 */
#include "messages.h"

#include <QMessageBox>

namespace messages {
void warn(QWidget* parent, const QString& text) { QMessageBox::warning(parent, QStringLiteral("Warning"), text); }
void error(QWidget* parent, const QString& text) { QMessageBox::critical(parent, QStringLiteral("Error"), text); }
} // namespace messages
