#include "plotcontrols.h"
