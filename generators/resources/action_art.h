#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

// The pictures of the main window's actions, drawn with QPainter on a 24-unit grid.
namespace actionart {

struct Ink
{
    QColor accent; // the picture's main strokes
    QColor muted;  // frames, axes and other secondary strokes
};

// Every picture name this file can draw.
QStringList names();

// `name` at `pixels` square; the hover form lays the picture in white on an accent tile. A null image
// when the name is unknown.
QImage draw(const QString& name, const Ink& ink, bool hover, int pixels = 64);

} // namespace actionart
