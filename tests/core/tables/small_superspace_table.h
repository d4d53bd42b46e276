#pragma once

#include "tables/magneticsuperspacegroups.h"

#include <gtest/gtest.h>

// The small hand-made superspace table, with the built-in magnetic space-group table supplying the
// basic groups; both are read once per test suite.
class SmallSuperSpaceTable : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        magnetic = new MagneticSpaceGroups();
        table = new MagneticSuperSpaceGroups(QStringLiteral(QUORVEX_TEST_DATA "/ssg_small.txt"));
        table->magneticSpaceGroups = magnetic;
    }
    static void TearDownTestSuite()
    {
        delete table;
        delete magnetic;
        table = nullptr;
        magnetic = nullptr;
    }
    inline static MagneticSpaceGroups* magnetic = nullptr;
    inline static MagneticSuperSpaceGroups* table = nullptr;
};
