#pragma once

#include "action_art.h"

// The small pictures of the tool windows' plot buttons (legend, error bars, grid, x unit) and of the photo
// player of the crystal-faces window, drawn with
// QPainter on the same 24-unit grid and inks as the action pictures; no hover forms.
namespace toolart {

QStringList names();
// `name` at `pixels` square; a null image when the name is unknown.
QImage draw(const QString& name, const actionart::Ink& ink, int pixels = 48);

} // namespace toolart
