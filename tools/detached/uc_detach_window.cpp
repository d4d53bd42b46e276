/*
 * Supplies the shared frame with its geometry row and title.
 */
#include "uc_detach_window.h"

Uc_detach_window::Uc_detach_window(QWidget* parent)
    : DetachedFrame(parent, detachedgeometry::Window::UnitCell, tr("Unit cell plot"))
{
}
