/*
 * Returns the build's version number as a string literal fixed at compile time.
 */
#include "version.h"

namespace quorvex {
QString versionString() { return QStringLiteral("5.3.1"); }
}
