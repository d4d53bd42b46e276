// The domains window's calculations: the operation choices (each a text the operation reader takes, the
// counts and order of the table), the reference share, the sum checks and OK's edit of real phases.
#include "tools/sample/domain_calc.h"

#include "model/magmode.h"
#include "symmetry/symmetry_operator.h"

#include <gtest/gtest.h>
#include <memory>

using namespace domaincalc;

TEST(DomainChoices, CountsOrderAndReadableTexts)
{
    const QStringList x = operatorChoices(0), y = operatorChoices(1), z = operatorChoices(2);
    EXPECT_EQ(x.size(), 38);
    EXPECT_EQ(y.size(), 38);
    EXPECT_EQ(z.size(), 36);
    EXPECT_EQ(x.mid(0, 5), QStringList({"x", "-x", "x+1/2", "-x+1/2", "y"}));
    EXPECT_EQ(y.mid(4, 5), QStringList({"x", "-x", "x+1/2", "-x+1/2", "z"}));
    EXPECT_EQ(z.mid(8, 6), QStringList({"y", "-y", "y+1/2", "-y+1/2", "x+1/3", "x+2/3"}));
    EXPECT_EQ(x.mid(12, 2), QStringList({"x-y", "y-x"}));
    EXPECT_EQ(x.mid(22, 4), QStringList({"z+1/3", "-z+1/3", "z+2/3", "-z+2/3"}));
    EXPECT_EQ(z.mid(20, 4), QStringList({"z+1/3", "-z+1/3", "z+2/3", "-z+2/3"}));
    EXPECT_EQ(x.back(), "-z+3/4");
    EXPECT_EQ(z.back(), "-z+3/4");
    QStringList unique = x;
    EXPECT_EQ(unique.removeDuplicates(), 0);
    // Every choice is read back as the operation it names: the first row of (choice, y, z).
    for (int c = 0; c < 3; ++c)
        for (const QString& item : operatorChoices(c)) {
            QStringList rows{"x", "y", "z"};
            rows[c] = item;
            const Symmetry_operator op(rows, "xyz");
            EXPECT_NE(op.rotation.row(c).norm(), 0.0) << item.toStdString();
            EXPECT_EQ(op.makeStringList("xyz")[c], item) << item.toStdString();
        }
}

TEST(DomainShares, ReferenceAndSums)
{
    EXPECT_DOUBLE_EQ(referenceShare({0.7, 0.4}), 0.6);
    EXPECT_DOUBLE_EQ(referenceShare({0.0, 0.6, 0.6}), 0.0); // clamped, as the box shows it
    EXPECT_DOUBLE_EQ(referenceShare({0.3}), 1.0);
    EXPECT_TRUE(sumWarning({0.5, 0.5}, "twin populations").isEmpty());
    EXPECT_EQ(sumWarning({0.7, 0.5}, "phase volumes"), "Sum of phase volumes is greater than 1.");
    EXPECT_EQ(boundedArm(5, 3), 2);
    EXPECT_EQ(boundedArm(-1, 3), 0);
    EXPECT_EQ(boundedArm(2, 0), 0);
}

namespace {

struct TwoPhases
{
    TwoPhases()
    {
        for (auto& p : owned) {
            p = std::make_unique<MagMode>();
            p->propagationVectorStar = {Eigen::Vector3d(0.5, 0, 0)};
            p->magneticDomains = {Domain(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero())};
            p->twins = {Domain(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero())};
            phases.push_back(p.get());
        }
    }
    std::unique_ptr<MagMode> owned[2];
    std::vector<MagMode*> phases;
};

} // namespace

TEST(DomainCopies, WrittenBackByIdentity)
{
    TwoPhases m;
    std::vector<PhaseCopy> copies = copiesOf(m.phases);
    copies[1].star.push_back(Eigen::Vector3d(0, 0.5, 0));
    // A 4-fold about z: the first arm onto the second.
    Domain second((Eigen::Matrix3d() << 0, -1, 0, 1, 0, 0, 0, 0, 1).finished(), Eigen::Vector3d(0.5, 0, 0));
    second.kDomain = 7; // beyond the two arms
    copies[1].domains.push_back(second);
    copies[0].volumeFraction = 0.3;
    copies[1].volumeFraction = 0.7;
    copies[1].tolerance = 0.02;
    bool counts = false;
    QString why;
    ASSERT_TRUE(writeCopies(copies, m.phases, &counts, &why)) << why.toStdString();
    EXPECT_TRUE(counts);
    EXPECT_EQ(m.phases[1]->propagationVectorStar.size(), 2u);
    ASSERT_EQ(m.phases[1]->magneticDomains.size(), 2u);
    EXPECT_EQ(m.phases[1]->magneticDomains[1].kDomain, 1);
    EXPECT_EQ(m.phases[1]->magneticDomains[1].t, Eigen::Vector3d(0.5, 0, 0));
    EXPECT_DOUBLE_EQ(m.phases[0]->volumeFraction, 0.3);
    EXPECT_DOUBLE_EQ(m.phases[1]->twinTolerance, 0.02);

    // The same counts again: the fit's results still fit.
    ASSERT_TRUE(writeCopies(copiesOf(m.phases), m.phases, &counts, &why));
    EXPECT_FALSE(counts);
}

// A domain whose operation carries the first arm onto another arm than it names is refused with nothing
// stored, and the words name the arm it does give.
TEST(DomainCopies, ADomainOffItsArmIsRefusedWithTheArmItGives)
{
    TwoPhases m;
    std::vector<PhaseCopy> copies = copiesOf(m.phases);
    copies[1].star.push_back(Eigen::Vector3d(0, 0.5, 0));
    Domain turned((Eigen::Matrix3d() << 0, -1, 0, 1, 0, 0, 0, 0, 1).finished(), Eigen::Vector3d::Zero());
    turned.kDomain = 0; // it gives (0, 0.5, 0), the second arm
    copies[1].domains.push_back(turned);
    copies[0].volumeFraction = 0.3;
    bool counts = false;
    QString why;
    EXPECT_FALSE(writeCopies(copies, m.phases, &counts, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("Phase 2: Magnetic domain 2"))) << why.toStdString();
    EXPECT_TRUE(why.contains(QStringLiteral("Set its arm to q2"))) << why.toStdString();
    EXPECT_EQ(m.phases[1]->magneticDomains.size(), 1u);
    EXPECT_EQ(m.phases[1]->propagationVectorStar.size(), 1u);
    EXPECT_NE(m.phases[0]->volumeFraction, 0.3);
    copies[1].domains.back().kDomain = 1;
    EXPECT_TRUE(writeCopies(copies, m.phases, &counts, &why)) << why.toStdString();
}

TEST(DomainCopies, RefusedWhenThePhasesChanged)
{
    TwoPhases m;
    std::vector<PhaseCopy> copies = copiesOf(m.phases);
    copies[0].twins.clear();
    MagMode added;
    m.phases.push_back(&added);
    QString why;
    bool counts = false;
    EXPECT_FALSE(writeCopies(copies, m.phases, &counts, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(m.phases[0]->twins.size(), 1u);
    // A phase replaced by another (the same count) is refused too.
    m.phases.pop_back();
    m.phases[1] = &added;
    EXPECT_FALSE(writeCopies(copies, m.phases, &counts, &why));
    EXPECT_EQ(m.phases[0]->twins.size(), 1u);
}

// OK's merge: a list the window left as shown takes the phase's list now, a changed one the window's, and one
// changed on both sides differently is named with its phase.
TEST(DomainCopies, MergedKeepsWhatWasChangedElsewhere)
{
    TwoPhases m;
    const std::vector<PhaseCopy> opened = copiesOf(m.phases);
    std::vector<PhaseCopy> edited = opened;
    edited[0].tolerance = 0.05;                           // the window's own
    edited[1].star.push_back(Eigen::Vector3d(0, 0.5, 0)); // the window's, changed elsewhere too
    m.phases[0]->volumeFraction = 0.25;                   // elsewhere only
    m.phases[1]->propagationVectorStar = {Eigen::Vector3d(0.5, 0.5, 0)};
    QStringList clashes;
    const std::vector<PhaseCopy> got = merged(opened, opened, edited, m.phases, &clashes);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_DOUBLE_EQ(got[0].tolerance, 0.05);
    EXPECT_DOUBLE_EQ(got[0].volumeFraction, 0.25);
    EXPECT_EQ(got[1].star, edited[1].star);
    EXPECT_EQ(clashes, QStringList{"phase 2 propagation-vector star"});

    // Nothing changed in the window: the phases as they are, nothing named.
    clashes.clear();
    const std::vector<PhaseCopy> none = merged(opened, opened, opened, m.phases, &clashes);
    EXPECT_DOUBLE_EQ(none[0].volumeFraction, 0.25);
    EXPECT_EQ(none[1].star, m.phases[1]->propagationVectorStar);
    EXPECT_TRUE(clashes.isEmpty());
}
