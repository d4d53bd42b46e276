// Bonds in a strongly oblique triclinic cell against an independent neighbour search
// (data/make_bond_reference.py, pymatgen): neighbours many cell lengths away along a sheared direction
// must all be found.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "magmode_test_helpers.h"

using namespace magmode_test;

namespace {
// One central atom with the neighbours expected around it. The atom field is a zero-based index
// into Reference::atoms, and -1 means no index has been read.
struct Centre
{
    int atom = -1;
    std::vector<Eigen::Vector3d> neighbours;
};
// One bond rule: the central and connected atom names, the distance limits, and the centres to
// which it applies.
struct Rule
{
    std::string central, connected;
    double dmin = 0, dmax = 0;
    std::vector<Centre> centres;
};
struct Reference
{
    double cell[6] = {0, 0, 0, 0, 0, 0};
    std::vector<std::pair<std::string, Eigen::Vector3d>> atoms;
    std::vector<Rule> rules;
};

// Parses the file line by line, with the first word choosing the record. Nesting comes from order
// alone: a centre joins the latest rule and a neighbour the latest centre, so the lines must not
// be reordered. Unknown keys are skipped, and a file that can't be opened gives an empty
// Reference, which the size checks in the test catch.
Reference readReference()
{
    Reference ref;
    std::ifstream in(std::string(QUORVEX_TEST_DATA) + "/bond_reference.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string key;
        s >> key;
        if (key == "cell") {
            for (double& v : ref.cell)
                s >> v;
        } else if (key == "atom") {
            std::string name;
            Eigen::Vector3d r;
            s >> name >> r[0] >> r[1] >> r[2];
            ref.atoms.push_back({name, r});
        } else if (key == "rule") {
            Rule r;
            s >> r.central >> r.connected >> r.dmin >> r.dmax;
            ref.rules.push_back(r);
        } else if (key == "centre" && !ref.rules.empty()) {
            Centre c;
            s >> c.atom;
            // Stored before its neighbours are known; the lines that follow fill it in through
            // back().
            ref.rules.back().centres.push_back(c);
        } else if (key == "neighbour" && !ref.rules.empty() && !ref.rules.back().centres.empty()) {
            Eigen::Vector3d q;
            s >> q[0] >> q[1] >> q[2];
            ref.rules.back().centres.back().neighbours.push_back(q);
        }
    }
    return ref;
}
} // namespace

TEST(MagModeBondsCheck, ObliqueTriclinicCellAgreesWithAnIndependentNeighbourSearch)
{
    const Reference ref = readReference();
    // Fatal checks, because the loops below would pass without comparing anything if the lists
    // were empty.
    ASSERT_EQ(ref.atoms.size(), 3u) << "reference file missing or damaged";
    ASSERT_EQ(ref.rules.size(), 2u);
    MagMode p;
    p.setCell(ref.cell[0], ref.cell[1], ref.cell[2], ref.cell[3], ref.cell[4], ref.cell[5]);
    std::vector<std::string> kinds;
    for (size_t i = 0; i < ref.atoms.size(); ++i) {
        const std::string& name = ref.atoms[i].first;
        AtomInfo* site = newAtom(name, ref.atoms[i].second);
        site->name = name;
        site->siteIndex = static_cast<int>(i);
        p.sites.push_back(site);
        // Copied only after the name and siteIndex are set on the site.
        AtomInfo* atom = new AtomInfo(*site);
        p.cellAtoms.push_back(atom);
        if (std::find(kinds.begin(), kinds.end(), name) == kinds.end()) kinds.push_back(name);
    }
    // Turns a name into its position in order of first appearance, as the bond row holds numbers:
    // names A, B, A give kinds 0, 1, 0.
    auto kind = [&kinds](const std::string& name) {
        return static_cast<double>(std::find(kinds.begin(), kinds.end(), name) - kinds.begin());
    };

    for (const Rule& rule : ref.rules) {
        SCOPED_TRACE(rule.central + "-" + rule.connected);
        // A single row per pass, so the resulting centres belong to this rule alone.
        Eigen::MatrixXd row = Eigen::MatrixXd::Zero(1, 26);
        row(0, 0) = kind(rule.central);
        row(0, 1) = kind(rule.connected);
        row(0, 2) = rule.dmin;
        row(0, 3) = rule.dmax;
        row(0, 25) = 1.0; // list connected atoms beyond the box too
        p.plotControls.bonds = row;
        // The box holds each cell atom once, so the centres are the cell atoms of the central kind.
        p.genBonds(0, 0, 0.999, 0, 0.999, 0, 0.999);
        // Must hold before the loop, which pairs centres by index; their order has to match the
        // file too.
        ASSERT_EQ(p.plotControls.bondCenters.size(), rule.centres.size());
        for (size_t i = 0; i < rule.centres.size(); ++i) {
            const Centre& want = rule.centres[i];
            const auto& rows = p.plotControls.bondNeighbours[i];
            SCOPED_TRACE("centre " + std::to_string(want.atom));
            EXPECT_NEAR(
                (p.plotControls.bondCenters[i].head<3>() - ref.atoms[size_t(want.atom)].second).norm(), 0.0,
                1e-12);
            // Equal counts, together with exactly one match per expected position below, rule out
            // missing, duplicated and surplus neighbours.
            ASSERT_EQ(rows.rows(), static_cast<Eigen::Index>(want.neighbours.size()));
            for (const Eigen::Vector3d& q : want.neighbours) {
                int found = 0;
                for (Eigen::Index r = 0; r < rows.rows(); ++r)
                    if ((rows.row(r).head<3>().transpose() - q).norm() < 1e-5) ++found;
                EXPECT_EQ(found, 1) << q.transpose();
            }
        }
        // No centre may be left listed as open under either rule.
        EXPECT_TRUE(p.plotControls.openCenters.isEmpty());
    }
}
