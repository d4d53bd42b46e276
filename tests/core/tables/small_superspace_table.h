#pragma once

#include "tables/magneticsuperspacegroups.h"

#include <gtest/gtest.h>

// A hand-made superspace table (tests/core/tables/data/ssg_make_tables.py), with the built-in magnetic
// space-group table supplying the basic groups; both are read once per test suite.
template <typename File> class SuperSpaceTableFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        magnetic = new MagneticSpaceGroups();
        table = new MagneticSuperSpaceGroups(QString::fromLatin1(File::path));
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

struct SmallTableFile
{
    static constexpr const char* path = QUORVEX_TEST_DATA "/ssg_small.txt";
};

// Groups that keep the helix (cos 2 pi x4, sin 2 pi x4, 0), and a C group whose centring carries the
// internal translation 1/2.
struct HelixTableFile
{
    static constexpr const char* path = QUORVEX_TEST_DATA "/ssg_helices.txt";
};

using SmallSuperSpaceTable = SuperSpaceTableFixture<SmallTableFile>;
using HelixSuperSpaceTable = SuperSpaceTableFixture<HelixTableFile>;
