// Magnetic cells from the built-in magnetic space-group table against an independent reference
// (data/make_magnetic_cell_reference.py): every atom of the orbit with its moment.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "magmode_test_helpers.h"
#include "tables/magneticspacegroups.h"

using namespace magmode_test;

namespace {
// Reads groups, sites and expected atoms from a text file, then has MagMode build each cell from
// the built-in group table and compares the two. Each case holds one starting site and the full
// orbit it should produce. Atoms are matched by position, so their order in the file and in the
// cell does not matter.
struct RefAtom
{
    Eigen::Vector3d r, m;
};
struct RefCase
{
    std::string group;
    RefAtom site;
    std::vector<RefAtom> atoms;
};

// A group line opens a case, and later site and atom lines fill the latest one. Those found before
// the first group are skipped, because back() on an empty vector is undefined.
std::vector<RefCase> readReference()
{
    std::vector<RefCase> cases;
    std::ifstream in(std::string(QUORVEX_TEST_DATA) + "/magnetic_cell_reference.txt");
    std::string line;
    auto readAtom = [](std::istringstream& s) {
        RefAtom a;
        s >> a.r[0] >> a.r[1] >> a.r[2] >> a.m[0] >> a.m[1] >> a.m[2];
        return a;
    };
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string key;
        s >> key;
        if (key == "group") {
            cases.emplace_back();
            s >> cases.back().group;
        } else if (key == "site" && !cases.empty()) {
            cases.back().site = readAtom(s);
        } else if (key == "atom" && !cases.empty()) {
            cases.back().atoms.push_back(readAtom(s));
        }
    }
    return cases;
}
} // namespace

TEST(MagModeMagCellReference, OrbitsAndMomentsOfMagneticSpaceGroups)
{
    static MagneticSpaceGroups table;
    const std::vector<RefCase> cases = readReference();
    // An unreadable file yields an empty list, which would otherwise let the loop pass without
    // testing anything.
    ASSERT_EQ(cases.size(), 8u);
    for (const RefCase& c : cases) {
        SCOPED_TRACE(c.group + " site " + std::to_string(c.site.r[0]));
        MagMode p;
        p.magneticSpaceGroup = table.getMSG(QString::fromStdString(c.group), Eigen::Matrix3d::Identity(),
                                            Eigen::Vector3d::Zero());
        // Confirms that the lookup returned the requested group before its cell is compared.
        ASSERT_EQ(p.magneticSpaceGroup.bnsSymbol.toStdString(), c.group);
        p.useMSG = true;
        AtomInfo* s = newAtom("MFE3", c.site.r);
        s->moment = c.site.m.cast<std::complex<double>>();
        p.sites.push_back(s);
        p.magneticSites.push_back(0);
        p.rebuildCell = true;
        ASSERT_TRUE(p.genmagcell());
        const std::vector<AtomInfo*>& cell = p.magneticCellAtoms[0];
        ASSERT_EQ(cell.size(), c.atoms.size());
        for (const RefAtom& want : c.atoms) {
            const AtomInfo* found = nullptr;
            // Positions are compared without lattice wrapping, so an atom shifted by a whole cell
            // counts as missing.
            for (const AtomInfo* a : cell)
                if ((a->position - want.r).norm() < 1e-6) found = a;
            ASSERT_NE(found, nullptr) << want.r.transpose();
            EXPECT_NEAR((found->moment.real() - want.m).norm(), 0.0, 1e-9) << want.r.transpose();
            // The starting moment is real, and its images must stay real.
            EXPECT_NEAR(found->moment.imag().norm(), 0.0, 1e-12);
        }
    }
}
