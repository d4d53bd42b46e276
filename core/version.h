#pragma once

#include <QString>

// Version of this build, compared against the published version by the update check.
namespace quorvex {
QString versionString();
}
