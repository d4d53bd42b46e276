#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

// The pictures of the buttons over a powder-pattern plot, drawn with QPainter on a 24-unit grid in one ink.
namespace plotart {

// Every picture name this file draws (icon_ + name is the file name).
QStringList names();

// `name` at `pixels` square in `ink`; a null image when the name is unknown.
QImage draw(const QString& name, const QColor& ink, int pixels = 48);

} // namespace plotart
