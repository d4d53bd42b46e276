#pragma once

// A file of the tests' source tree by its path below tests/ ("formats/data/lamno3_pnma.mcif"). The folder
// comes from the build (an absolute path), so a test program finds its fixtures from whatever folder it
// runs in; __FILE__ would not do, as a compiler cache may hand the compiler relative paths.
#include <QString>

#ifndef QUORVEX_TESTS_SOURCE
#error "QUORVEX_TESTS_SOURCE (the tests' source folder): add the program to the list in tests/CMakeLists.txt"
#endif

inline QString fixturePath(const QString& belowTests)
{
    return QStringLiteral(QUORVEX_TESTS_SOURCE "/") + belowTests;
}
