#pragma once

#include "detached_frame.h"

// "Unit cell plot": the structure of the phase chosen by its number, in a window of its own, with the
// frame's toggles, box, domain and view direction. Opened by the main window's "Full window" button.
class Uc_detach_window : public DetachedFrame
{
    Q_OBJECT
public:
    explicit Uc_detach_window(QWidget* parent);
};
