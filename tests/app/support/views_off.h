#pragma once

// While one lives, the process has no 3-D views, as under a memory limit that leaves the GL driver no room;
// they come back when it goes, also when a check ends the case early.
#include "widgets/gl_room.h"

struct ViewsOff
{
    ViewsOff() { glroom::setOffReason(QStringLiteral("The 3-D views are off: 300 MB.")); }
    ~ViewsOff() { glroom::setOffReason(QString()); }
    ViewsOff(const ViewsOff&) = delete;
    ViewsOff& operator=(const ViewsOff&) = delete;
};
