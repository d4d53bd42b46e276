// Nuclear cells of real structures against orbits and absences computed independently with cctbx
// (tools/data/nuclear_cell_reference.py writes data/nuclear_cells.txt).
#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>
#include <cmath>
#include <set>
#include <tuple>

#include "magmode_test_helpers.h"
#include "symmetry/spacegroupsymbols.h"

using namespace magmode_test;

namespace {

struct ReferenceSite
{
    std::string label;
    Eigen::Vector3d position;
    int multiplicity = 0;
    std::vector<Eigen::Vector3d> orbit;
};

struct ReferenceStructure
{
    QString symbol;
    double cell[6] = {0, 0, 0, 0, 0, 0};
    std::vector<ReferenceSite> sites;
    std::set<std::tuple<int, int, int>> absent;
};

std::vector<ReferenceStructure> readReference()
{
    std::vector<ReferenceStructure> list;
    QFile file(QString(QUORVEX_TEST_DATA) + "/nuclear_cells.txt");
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return list;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QStringList t = in.readLine().split(' ', Qt::SkipEmptyParts);
        if (t.isEmpty() || t[0].startsWith('#')) continue;
        if (t[0] == "structure" && t.size() == 8) {
            list.emplace_back();
            list.back().symbol = t[1];
            for (int i = 0; i < 6; ++i)
                list.back().cell[i] = t[2 + i].toDouble();
        } else if (t[0] == "site" && t.size() == 6 && !list.empty()) {
            ReferenceSite site;
            site.label = t[1].toStdString();
            site.position = Eigen::Vector3d(t[2].toDouble(), t[3].toDouble(), t[4].toDouble());
            site.multiplicity = t[5].toInt();
            list.back().sites.push_back(site);
        } else if (t[0] == "absent" && t.size() == 4 && !list.empty()) {
            list.back().absent.insert({t[1].toInt(), t[2].toInt(), t[3].toInt()});
        } else if (t.size() == 3 && !list.empty() && !list.back().sites.empty()) {
            list.back().sites.back().orbit.push_back(
                Eigen::Vector3d(t[0].toDouble(), t[1].toDouble(), t[2].toDouble()));
        }
    }
    return list;
}

double periodicDistance(const Eigen::Vector3d& x, const Eigen::Vector3d& y)
{
    Eigen::Vector3d d = x - y;
    for (int i = 0; i < 3; ++i)
        d[i] -= std::round(d[i]);
    return d.norm();
}

} // namespace

TEST(MagModeReference, NuclearCellsOfRealStructures)
{
    const std::vector<ReferenceStructure> structures = readReference();
    ASSERT_EQ(structures.size(), 5u) << "reference file missing or damaged";
    for (const ReferenceStructure& s : structures) {
        SCOPED_TRACE(s.symbol.toStdString());
        SpaceGroupSymbols symbols;
        ASSERT_FALSE(symbols.getGenerators(s.symbol).isEmpty());
        MagMode phase;
        phase.spaceGroup = s.symbol;
        phase.operators.assign(symbols.operators.begin(), symbols.operators.end());
        phase.a = s.cell[0];
        phase.b = s.cell[1];
        phase.c = s.cell[2];
        phase.alpha = s.cell[3];
        phase.beta = s.cell[4];
        phase.gamma = s.cell[5];
        phase.latstar();
        phase.setCenteringLabel();
        for (const ReferenceSite& site : s.sites)
            phase.sites.push_back(newAtom(site.label, site.position));
        phase.rebuildCell = true;
        phase.gencell();

        int begin = 0;
        for (size_t i = 0; i < s.sites.size(); ++i) {
            const ReferenceSite& ref = s.sites[i];
            SCOPED_TRACE(ref.label);
            const int end = phase.sites[i]->cellAtomEnd;
            ASSERT_EQ(end - begin, ref.multiplicity);
            ASSERT_EQ(ref.orbit.size(), static_cast<size_t>(ref.multiplicity));
            for (const Eigen::Vector3d& expected : ref.orbit) {
                int found = 0;
                for (int j = begin; j < end; ++j)
                    if (periodicDistance(phase.cellAtoms[static_cast<size_t>(j)]->position, expected) < 2e-6)
                        ++found;
                EXPECT_EQ(found, 1) << expected.transpose();
            }
            begin = end;
        }
        EXPECT_EQ(phase.cellAtoms.size(), static_cast<size_t>(begin));

        for (int h = -2; h <= 2; ++h)
            for (int k = -2; k <= 2; ++k)
                for (int l = -2; l <= 2; ++l) {
                    if (h == 0 && k == 0 && l == 0) continue;
                    const bool absent = s.absent.count({h, k, l}) > 0;
                    EXPECT_EQ(phase.isForbidden(h, k, l), absent) << h << " " << k << " " << l;
                    if (phase.isForbiddenDueCentering(h, k, l)) {
                        EXPECT_TRUE(absent) << h << " " << k << " " << l;
                    }
                }
    }
}
