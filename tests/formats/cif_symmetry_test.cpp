// The table key that a CIF of listed operations and no symbol is given, for the groups the table holds
// under two keys (the e-glide symbol and the older one): always the standard symbol's, as the phase's group.

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <algorithm>

#include "formats/cif_import.h"
#include "formats/cif_symmetry.h"
#include "model/magmode.h"
#include "tables/magneticspacegroups.h"
#include "tests/fixture_path.h"

namespace {

struct ListedGroup
{
    QString key;
    QStringList operations;
};

// listed_twin_keys.txt, written with gemmi by make_listed_twin_keys.py beside it.
std::vector<ListedGroup> listedGroups()
{
    QFile f(fixturePath(QStringLiteral("formats/data/listed_twin_keys.txt")));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    std::vector<ListedGroup> out;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const QStringList parts = line.split(QLatin1Char(' '));
        out.push_back({parts.value(0), parts.value(1).split(QLatin1Char(';'))});
    }
    return out;
}

QByteArray cifOf(const QStringList& operations)
{
    QByteArray text = "data_listed\n_cell_length_a 5\n_cell_length_b 6\n_cell_length_c 7\n"
                      "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                      "loop_\n_space_group_symop_operation_xyz\n";
    for (const QString& op : operations)
        text += "'" + op.toLatin1() + "'\n";
    text += "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
            "Fe1 0.1 0.2 0.3\n";
    return text;
}

TEST(CifSymmetry, ListedGroupOfTwoKeysIsGivenItsStandardKeyInAnyOrder)
{
    const std::vector<ListedGroup> groups = listedGroups();
    ASSERT_EQ(groups.size(), 6u);
    MagneticSpaceGroups magnetic;
    cif::Tables tables;
    tables.magneticSpaceGroups = &magnetic;
    for (const ListedGroup& g : groups) {
        SCOPED_TRACE(g.key.toStdString());
        QStringList reversed = g.operations;
        std::reverse(reversed.begin() + 1, reversed.end()); // the identity stays first
        for (const QStringList& listed : {g.operations, reversed}) {
            cif::Structure s;
            QString why;
            ASSERT_TRUE(cif::readCif(cifOf(listed), s, &why)) << why.toStdString();
            EXPECT_EQ(s.spaceGroupKey.toStdString(), g.key.toStdString());
            const std::unique_ptr<MagMode> phase = cif::buildPhase(s, tables, nullptr, &why);
            ASSERT_TRUE(phase) << why.toStdString();
            EXPECT_EQ(phase->spaceGroup.toStdString(), g.key.toStdString());
        }
    }
}

} // namespace
