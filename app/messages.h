#pragma once

#include <QString>

class QWidget;

// The one place windows show problems: a box titled "Warning" or "Error" with the reason the failing
// function gave. Only slots call these.
namespace messages {
void warn(QWidget* parent, const QString& text);
void error(QWidget* parent, const QString& text);
} // namespace messages
