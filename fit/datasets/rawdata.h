#pragma once

// The measured record is a core record (the absorption integration fills its mean path); the data sets
// keep this name for it.
#include "model/rawdata.h"
