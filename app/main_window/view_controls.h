#pragma once

// The view controls' arithmetic is shared with the detached structure windows.
#include "view3d/view_controls.h"
