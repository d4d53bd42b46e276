/*
 * Checks both results of getStoichiometry: the formula it writes into its argument from the cell
 * atoms, and the map of site labels it returns. The helpers fill a new phase for each table row,
 * so no atoms carry over between rows.
 */
#include <gtest/gtest.h>

#include "magmode_test_helpers.h"

using namespace magmode_test;

namespace {
void addCellAtoms(MagMode& p, const std::vector<std::pair<std::string, int>>& groups)
{
    for (const auto& g : groups)
        for (int i = 0; i < g.second; ++i) {
            AtomInfo* atom = newAtom(g.first, Eigen::Vector3d::Zero());
            atom->name = g.first;
            p.cellAtoms.push_back(atom);
        }
}
void addSites(MagMode& p, const std::vector<std::string>& names)
{
    for (const std::string& n : names) {
        AtomInfo* atom = newAtom(n, Eigen::Vector3d::Zero());
        atom->name = n;
        p.sites.push_back(atom);
    }
}
QStringList values(const QMap<int, QString>& m)
{
    QStringList list;
    // QMap iterates in ascending key order, so the list can be compared entry by entry.
    for (auto it = m.begin(); it != m.end(); ++it)
        list << QString::number(it.key()) + ":" + it.value();
    return list;
}
} // namespace

TEST(MagModeFormula, FormulaOfTheNuclearCell)
{
    struct Case
    {
        std::vector<std::pair<std::string, int>> cell;
        QString format;
        QString expected;
    };
    // Counts are divided by their common divisor: 12, 12, 6 share 6 and give Na2Cl2O. A single
    // element keeps its count (Fe4), FE and Fe add up to 4, elements keep the order of the cell,
    // and the unknown format rtf drops the numbers.
    const std::vector<Case> cases = {
        {{{"Fe", 4}, {"O", 6}}, "plain", "Fe2O3"},
        {{{"Fe", 4}, {"O", 6}}, "html", "Fe<sub>2</sub>O<sub>3</sub>"},
        {{{"Fe", 4}, {"O", 6}}, "latex", "Fe$_{2}$O$_{3}$"},
        {{{"Fe", 4}, {"O", 6}}, "rtf", "FeO"},
        {{{"Mn", 2}, {"O", 2}}, "plain", "MnO"},
        {{{"Fe", 4}}, "plain", "Fe4"},
        {{{"O", 6}, {"Ti", 3}}, "plain", "O2Ti"},
        {{{"FE", 2}, {"Fe", 2}, {"O", 3}}, "plain", "Fe4O3"},
        {{{"Sr", 2}, {"Ru", 1}, {"O", 4}}, "plain", "Sr2RuO4"},
        {{{"Na", 12}, {"Cl", 12}, {"O", 6}}, "plain", "Na2Cl2O"},
        {{}, "plain", ""},
    };
    for (const Case& c : cases) {
        MagMode p;
        addCellAtoms(p, c.cell);
        // The old text must be replaced, even by an empty string when the cell has no atoms.
        QString formula = "stale";
        p.getStoichiometry("nuc", formula, c.format);
        EXPECT_EQ(formula, c.expected) << c.expected.toStdString();
    }
}

TEST(MagModeFormula, SiteLabelsNumberRepeatedElements)
{
    struct Case
    {
        std::vector<std::string> sites;
        QStringList expected;
    };
    // Only repeated elements get a number: Co occurs once and stays bare. Whole names are matched,
    // so C is not confused with Co or Ca.
    const std::vector<Case> cases = {
        {{"Fe", "O", "O", "Fe", "Co"}, {"0:Fe1", "1:O1", "2:O2", "3:Fe2", "4:Co"}},
        {{"Fe", "Fe", "Fe"}, {"0:Fe1", "1:Fe2", "2:Fe3"}},
        {{"Co", "C", "Ca", "C"}, {"0:Co", "1:C1", "2:Ca", "3:C2"}},
        {{"MN", "Mn", "O"}, {"0:Mn1", "1:Mn2", "2:O"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        MagMode p;
        addSites(p, c.sites);
        QString formula;
        EXPECT_EQ(values(p.getStoichiometry("nuc", formula, "plain")), c.expected);
    }
}

TEST(MagModeFormula, MagneticSitesAndUnknownKind)
{
    MagMode p;
    addSites(p, {"O", "O", "Fe", "O", "O", "Fe"});
    addCellAtoms(p, {{"Fe", 4}, {"O", 6}});
    // The keys of the result are positions in this list, 0 and 1, not the site indices 2 and 5.
    p.magneticSites = {2, 5};
    QString formula;
    EXPECT_EQ(values(p.getStoichiometry("mag", formula, "plain")), QStringList({"0:Fe1", "1:Fe2"}));
    formula.clear();
    // The kind is case-sensitive: Nuc yields no labels, yet the formula is still written.
    EXPECT_TRUE(p.getStoichiometry("Nuc", formula, "plain").isEmpty());
    EXPECT_EQ(formula, QString("Fe2O3"));
}
