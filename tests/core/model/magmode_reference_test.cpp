// Nuclear cells of real structures against orbits and absences computed independently with cctbx
// (generators/data/nuclear_cell_reference.py writes data/nuclear_cells.txt), and sites on symmetry elements
// typed to four decimals in the nuclear and the magnetic cell against cctbx's multiplicities and exact
// orbits (data/make_site_orbit_reference.py writes data/site_orbits.txt).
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

// Expected result for one site. The multiplicity comes from the site line and the orbit from the
// coordinate lines below it, so the tests compare the two before they use the orbit.
struct ReferenceSite
{
    std::string label;
    Eigen::Vector3d position;
    int multiplicity = 0;
    std::vector<Eigen::Vector3d> orbit;
};

// The cell is stored as a, b, c, alpha, beta, gamma, the order in which both tests pass it to
// setCell.
struct ReferenceStructure
{
    QString symbol;
    double cell[6] = {0, 0, 0, 0, 0, 0};
    std::vector<ReferenceSite> sites;
    // Holds (h, k, l) triples. A reflection that is not listed is expected to be present, so an
    // omission in the data shows up as a mismatch and not as a skipped check.
    std::set<std::tuple<int, int, int>> absent;
};

// Line parser whose state is the last structure and its last site: a site or absent line belongs
// to the latest structure, and a bare line of three numbers to the latest site. Order in the file
// therefore matters. Lines that fit no form, or come before their parent, are ignored.
std::vector<ReferenceStructure> readReference(const QString& name)
{
    std::vector<ReferenceStructure> list;
    QFile file(QString(QUORVEX_TEST_DATA) + "/" + name);
    // The empty list is the error signal: the callers' check for five structures then fails.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return list;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QStringList t = in.readLine().split(' ', Qt::SkipEmptyParts);
        // Has to come before the keyword tests, which read t[0] and need at least one token.
        if (t.isEmpty() || t[0].startsWith('#')) continue;
        // Eight tokens are the keyword, the symbol and six cell constants. The split is at blanks,
        // so the symbol must be written without any.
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

// Distance in fractional units, not in Å, with lattice translations removed from each component.
// For x = 0.999 and 0.001 the difference 0.998 rounds to 1, which leaves -0.002.
double periodicDistance(const Eigen::Vector3d& x, const Eigen::Vector3d& y)
{
    Eigen::Vector3d d = x - y;
    for (int i = 0; i < 3; ++i)
        d[i] -= std::round(d[i]);
    return d.norm();
}

// A phase of the structure with its space group and cell, the sites as typed.
void setUp(MagMode& phase, const ReferenceStructure& s)
{
    // The operators are read from this object only after getGenerators has been called with the
    // symbol. The ASSERT macros return from the enclosing function, so this helper has to stay
    // void.
    SpaceGroupSymbols symbols;
    ASSERT_FALSE(symbols.getGenerators(s.symbol).isEmpty()) << s.symbol.toStdString();
    phase.spaceGroup = s.symbol;
    phase.operators.assign(symbols.operators.begin(), symbols.operators.end());
    setCell(phase, s.cell[0], s.cell[1], s.cell[2], s.cell[3], s.cell[4], s.cell[5]);
    // The order of the file is kept, because the tests pair s.sites[i] with phase.sites[i].
    for (const ReferenceSite& site : s.sites)
        phase.sites.push_back(newAtom(site.label, site.position));
}

// The atoms begin..end of a cell list are the site's orbit: the multiplicity and every position once.
void expectOrbit(const std::vector<AtomInfo*>& atoms, int begin, int end, const ReferenceSite& ref,
                 double tol)
{
    // With both counts equal to the multiplicity, one match for each expected position leaves no
    // room for a surplus atom in the range.
    ASSERT_EQ(end - begin, ref.multiplicity);
    ASSERT_EQ(ref.orbit.size(), static_cast<size_t>(ref.multiplicity));
    for (const Eigen::Vector3d& expected : ref.orbit) {
        // Counts on after the first hit, so that two atoms left on one position give 2 and fail
        // like a missing atom, which gives 0.
        int found = 0;
        for (int j = begin; j < end; ++j)
            if (periodicDistance(atoms[static_cast<size_t>(j)]->position, expected) < tol) ++found;
        EXPECT_EQ(found, 1) << expected.transpose();
    }
}

} // namespace

TEST(MagModeReference, NuclearCellsOfRealStructures)
{
    const std::vector<ReferenceStructure> structures = readReference("nuclear_cells.txt");
    ASSERT_EQ(structures.size(), 5u) << "reference file missing or damaged";
    for (const ReferenceStructure& s : structures) {
        SCOPED_TRACE(s.symbol.toStdString());
        SpaceGroupSymbols symbols;
        ASSERT_FALSE(symbols.getGenerators(s.symbol).isEmpty());
        MagMode phase;
        phase.spaceGroup = s.symbol;
        phase.operators.assign(symbols.operators.begin(), symbols.operators.end());
        phase.setCell(s.cell[0], s.cell[1], s.cell[2], s.cell[3], s.cell[4], s.cell[5]);
        phase.setCenteringLabel();
        for (const ReferenceSite& site : s.sites)
            phase.sites.push_back(newAtom(site.label, site.position));
        phase.rebuildCell = true;
        phase.gencell();

        // cellAtomEnd is an exclusive end index into the whole cell list, so a site's atoms start
        // where the previous site's stop. With ends 3 and 4 the first site owns atoms 0 to 2 and
        // the second atom 3.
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
        // After the last site begin is the sum of all multiplicities; a longer list would hold
        // atoms that belong to no site.
        EXPECT_EQ(phase.cellAtoms.size(), static_cast<size_t>(begin));

        // Covers 5 x 5 x 5 = 125 index triples, less the origin, which is no reflection.
        for (int h = -2; h <= 2; ++h)
            for (int k = -2; k <= 2; ++k)
                for (int l = -2; l <= 2; ++l) {
                    if (h == 0 && k == 0 && l == 0) continue;
                    const bool absent = s.absent.count({h, k, l}) > 0;
                    EXPECT_EQ(phase.isForbidden(h, k, l), absent) << h << " " << k << " " << l;
                    // Checked in one direction only: a centring absence must be among the
                    // reference absences, but glide planes and screw axes add absences that
                    // centring does not explain.
                    if (phase.isForbiddenDueCentering(h, k, l)) {
                        EXPECT_TRUE(absent) << h << " " << k << " " << l;
                    }
                }
    }
}

// Each structure runs through four ways of building the cell, and all must give the same orbits.
TEST(MagModeReference, SpecialPositionsTypedToFourDecimals)
{
    // Images of a site closer than 0.01 A are one atom, placed at their mean: the exact special position.
    const std::vector<ReferenceStructure> structures = readReference("site_orbits.txt");
    ASSERT_EQ(structures.size(), 5u) << "reference file missing or damaged";
    // The value is printed as 0 to 3 in the trace, in this order.
    enum class Cell { Nuclear, FreeNuclear, MagneticGroup, OperatorTable };
    for (const ReferenceStructure& s : structures) {
        for (const Cell kind : {Cell::Nuclear, Cell::FreeNuclear, Cell::MagneticGroup, Cell::OperatorTable}) {
            SCOPED_TRACE(s.symbol.toStdString() + " cell " + std::to_string(static_cast<int>(kind)));
            MagMode phase;
            setUp(phase, s);
            std::vector<AtomInfo*> atoms;
            // Owns the atoms in the FreeNuclear case, where atoms only points into it. It must
            // live as long as atoms and must not be resized once the pointers are taken.
            std::vector<AtomInfo> free;
            phase.rebuildCell = true;
            if (kind == Cell::Nuclear || kind == Cell::FreeNuclear) {
                if (kind == Cell::Nuclear) {
                    phase.gencell();
                    atoms = phase.cellAtoms;
                } else {
                    // The atoms come back by value, but the ranges below are still read from
                    // phase.sites, so the call also has to set cellAtomEnd there.
                    free = gencell2(phase.sites, &phase);
                    for (AtomInfo& a : free)
                        atoms.push_back(&a);
                }
            } else {
                // The space group as a magnetic group without primes, or as a magnetic operator table.
                for (const Symmetry_operator& op : phase.operators) {
                    phase.magneticSpaceGroup.bnsOperators.push_back(
                        Symmetry_operator(op.rotation, op.translation, 1));
                    phase.operatorRotations.push_back(op.rotation);
                    phase.operatorTranslations.push_back(op.translation);
                    // A moment is an axial vector and turns with det(R) R. For a mirror diag(1, 1,
                    // -1) the determinant is -1, giving diag(-1, -1, 1): the component along the
                    // normal stays and the others reverse.
                    phase.operatorMomentMatrices.push_back(op.rotation.determinant() * op.rotation);
                    phase.operatorPhases.push_back(0.0);
                }
                // One irrep, hence one table entry per operator.
                phase.numberOfIrreps = 1;
                // Both descriptions are filled in either case; this flag alone tells the two
                // magnetic cases apart.
                phase.useMSG = kind == Cell::MagneticGroup;
                // Every site is listed as magnetic, so the magnetic cell holds the orbits of all
                // of them and can be compared site by site.
                for (size_t i = 0; i < phase.sites.size(); ++i)
                    phase.magneticSites.push_back(static_cast<int>(i));
                ASSERT_TRUE(phase.genmagcell());
                atoms = phase.magneticCellAtoms[0];
            }
            int begin = 0;
            for (size_t i = 0; i < s.sites.size(); ++i) {
                SCOPED_TRACE(s.sites[i].label);
                const bool magnetic = kind == Cell::MagneticGroup || kind == Cell::OperatorTable;
                const int end = magnetic ? phase.sites[i]->magneticCellAtomEnd : phase.sites[i]->cellAtomEnd;
                // The tolerance is far below the typing error: 0.3333 is 3.3e-5 away from 1/3, so
                // a site left as typed would fail. Only a position moved onto the symmetry element
                // passes.
                expectOrbit(atoms, begin, end, s.sites[i], 1e-8);
                begin = end;
            }
            EXPECT_EQ(atoms.size(), static_cast<size_t>(begin));
        }
    }
}

TEST(MagModeReference, NearImagesWithoutCellKeepTheFractionalLimit)
{
    // Without cell constants there is no metric: images stay one atom only within 1e-5 in fractions.
    SpaceGroupSymbols symbols;
    ASSERT_FALSE(symbols.getGenerators("P-6m2").isEmpty());
    MagMode phase;
    phase.operators.assign(symbols.operators.begin(), symbols.operators.end());
    // The threefold axis gives (0.3333, 0.6667), (0.3333, 0.6666) and (0.3334, 0.6667). They
    // differ by 1e-4, more than the limit, and stay three atoms.
    phase.sites.push_back(newAtom("C", Eigen::Vector3d(0.3333, 0.6667, 0.5)));
    // Off the axis by 2e-6 only, so its images differ by a few 1e-6 and merge into one atom.
    phase.sites.push_back(newAtom("W", Eigen::Vector3d(1.0 / 3.0 + 2e-6, 2.0 / 3.0, 0.5)));
    phase.rebuildCell = true;
    phase.gencell();
    EXPECT_EQ(phase.sites[0]->cellAtomEnd, 3);
    EXPECT_EQ(phase.sites[1]->cellAtomEnd - phase.sites[0]->cellAtomEnd, 1);
}
