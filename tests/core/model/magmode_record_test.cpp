/*
 * Checks MagMode as a value: its defaults, what a copy takes along or drops, and which operators
 * it applies. A phase holds its atoms through raw pointers, so copying has to create new atoms and
 * point the borrowed lists of the analysis at them. Several tests destroy the source and then read
 * the copy, which works only if nothing is shared. The operator test also runs gencell on source
 * and copy to compare the cells they generate.
 */
#include <gtest/gtest.h>

#include <memory>

#include "magmode_test_helpers.h"

using namespace magmode_test;

TEST(MagModeRecord, NewPhaseHasItsDefaults)
{
    const MagMode phase;
    // The per-entry lists start with one element rather than empty, so index 0 can be read on a
    // new phase.
    ASSERT_EQ(phase.scale.size(), 1u);
    EXPECT_EQ(phase.scale[0], 1.0);
    ASSERT_EQ(phase.lambdaHalf.size(), 1u);
    EXPECT_EQ(phase.lambdaHalf[0], 0.0);
    ASSERT_EQ(phase.scaleRefine.size(), 1u);
    EXPECT_EQ(phase.scaleRefine[0], 0);
    ASSERT_EQ(phase.lambdaHalfRefine.size(), 1u);
    EXPECT_EQ(phase.lambdaHalfRefine[0], 0);
    ASSERT_EQ(phase.propagationVectorStar.size(), 1u);
    EXPECT_TRUE(phase.propagationVectorStar[0].isZero());
    ASSERT_EQ(phase.magneticDomains.size(), 1u);
    ASSERT_EQ(phase.twins.size(), 1u);
    // The first magnetic domain and the first twin are both the identity with full population,
    // which leaves the crystal as it is.
    for (const Domain& d : {phase.magneticDomains[0], phase.twins[0]}) {
        EXPECT_TRUE(d.R.isIdentity());
        EXPECT_TRUE(d.t.isZero());
        EXPECT_EQ(d.population, 1.0);
        EXPECT_FALSE(d.timeInversion);
        EXPECT_FALSE(d.chiral);
        EXPECT_EQ(d.kDomain, 0);
    }
    EXPECT_EQ(phase.distribution, QString("Lorentzian"));
    EXPECT_EQ(phase.shelXtype, QString("anisotropic"));
    EXPECT_EQ(phase.volumeFraction, 1.0);
    EXPECT_EQ(phase.twinTolerance, 0.01);
    EXPECT_FALSE(phase.useMSG || phase.useMSSG || phase.useBasisVectors || phase.useIrrepsBasisVectors ||
                 phase.rebuildCell || phase.sphericalCoordinates || phase.localSusceptibility ||
                 phase.inBrillouinZone || phase.useBeckerCoppens);
    EXPECT_TRUE(phase.sites.empty() && phase.cellAtoms.empty() && phase.magneticCellAtoms.empty());
    EXPECT_TRUE(phase.sgTransformation.rotation.isIdentity());
    EXPECT_TRUE(phase.sgTransformation.translation.isZero());
    EXPECT_EQ(phase.sgTransformation.timeReversal, 1);
    EXPECT_TRUE(phase.msgTransformation.rotation.isIdentity());
    // Unlike the two transformations above, this one is flagged as superspace and has its own
    // four-dimensional rotation and translation.
    EXPECT_TRUE(phase.mssgTransformation.superspace);
    EXPECT_TRUE(phase.mssgTransformation.rotation4.isIdentity());
    EXPECT_TRUE(phase.mssgTransformation.translation4.isZero());
    EXPECT_EQ(phase.a + phase.b + phase.c + phase.alpha + phase.beta + phase.gamma + phase.volume, 0.0);
    EXPECT_TRUE(phase.spaceGroup.isEmpty() && phase.centringLetter.isEmpty());
}

namespace {
// Builds the source for the copy tests. The lists differ in length (3 sites, 12 cell atoms, 2
// domains with 4 atoms each), so a mix-up between them shows in the sizes. The pointer lets a test
// end the source's life early.
std::unique_ptr<MagMode> populatedPhase()
{
    auto phase = std::make_unique<MagMode>();
    phase->spaceGroup = "P4/mmm";
    phase->useMSSG = true;
    phase->a = 4.0;
    for (int i = 0; i < 3; ++i)
        phase->sites.push_back(newAtom("FE", Eigen::Vector3d(0.1 * i, 0.0, 0.0)));
    for (int i = 0; i < 12; ++i)
        phase->cellAtoms.push_back(newAtom("FE", Eigen::Vector3d(0.05 * i, 0.5, 0.0)));
    // Added to the default identity domain, this makes two, matching the two atom lists below.
    phase->magneticDomains.push_back(Domain(-Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()));
    phase->magneticCellAtoms.resize(2);
    for (auto& list : phase->magneticCellAtoms)
        for (int i = 0; i < 4; ++i)
            list.push_back(newAtom("MFE3", Eigen::Vector3d(0.25 * i, 0.0, 0.5)));
    // The copy is expected to keep positionConstraints and constraintLinks but to drop
    // siteConstraints and parameterNames.
    phase->positionConstraints[0] = Eigen::MatrixXd::Identity(3, 3);
    phase->constraintLinks["position0"] = qMakePair(0, 2);
    phase->siteConstraints[1] = Eigen::MatrixXd::Ones(2, 5);
    phase->parameterNames[4] = "x(Fe1)";
    // The counters are nonzero and positive, so one that survives a copy cannot be cancelled by
    // another.
    phase->totalParameterCount = 40;
    phase->nuclearParameterCount = 20;
    phase->formFactorParameterCount = 11;
    phase->structureParameterCount = 29;
    phase->magneticParameterCount = 8;
    phase->firstParameterIndex = 7;
    return phase;
}
} // namespace

TEST(MagModeRecord, CopyIsDeepAndOutlivesItsSource)
{
    auto source = populatedPhase();
    std::unique_ptr<MagMode> copy(new MagMode(*source));

    ASSERT_EQ(copy->sites.size(), 3u);
    ASSERT_EQ(copy->cellAtoms.size(), 12u);
    ASSERT_EQ(copy->magneticCellAtoms.size(), 2u);
    for (size_t i = 0; i < 3; ++i) {
        // Different addresses with equal contents: the atom was duplicated, not shared.
        EXPECT_NE(copy->sites[i], source->sites[i]);
        EXPECT_EQ(copy->sites[i]->position, source->sites[i]->position);
    }
    for (size_t i = 0; i < 12; ++i)
        EXPECT_NE(copy->cellAtoms[i], source->cellAtoms[i]);
    for (size_t d = 0; d < 2; ++d) {
        ASSERT_EQ(copy->magneticCellAtoms[d].size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NE(copy->magneticCellAtoms[d][i], source->magneticCellAtoms[d][i]);
            EXPECT_EQ(copy->magneticCellAtoms[d][i]->label, "MFE3");
        }
    }
    EXPECT_EQ(copy->spaceGroup, QString("P4/mmm"));
    EXPECT_TRUE(copy->useMSSG);
    EXPECT_EQ(copy->magneticDomains.size(), 2u);

    // Writing through the copy must leave the source atom at its original 0.
    copy->sites[0]->position[0] = 0.9;
    EXPECT_EQ(source->sites[0]->position[0], 0.0);

    // From here on, a pointer still shared with the source would refer to a destroyed atom. The
    // expected value repeats the expression used to build it, so exact equality holds.
    source.reset();
    EXPECT_EQ(copy->cellAtoms[11]->position[0], 0.05 * 11);
}

TEST(MagModeRecord, CopyCarriesConstraintsButResetsFitBookkeeping)
{
    auto source = populatedPhase();
    const MagMode copy(*source);
    EXPECT_EQ(copy.positionConstraints.size(), 1);
    EXPECT_EQ(copy.constraintLinks.value("position0"), qMakePair(0, 2));
    EXPECT_TRUE(copy.siteConstraints.isEmpty());
    EXPECT_TRUE(copy.parameterNames.isEmpty());
    // The source's counters add up to 115, so a single one carried over would make this sum
    // nonzero.
    EXPECT_EQ(copy.totalParameterCount + copy.nuclearParameterCount + copy.formFactorParameterCount +
                  copy.structureParameterCount + copy.magneticParameterCount + copy.firstParameterIndex,
              0);
}

TEST(MagModeRecord, GrowingAListOfPhasesByValueFreesNothingTwice)
{
    // No capacity is reserved, so the vector has to relocate its phases as it grows and destroy
    // the old ones. If old and new shared atom pointers, those atoms would be released while still
    // in use.
    std::vector<MagMode> phases;
    for (int i = 0; i < 5; ++i) {
        phases.emplace_back();
        phases.back().sites.push_back(newAtom("O", Eigen::Vector3d(0.1 * i, 0.0, 0.0)));
    }
    ASSERT_EQ(phases.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(phases[static_cast<size_t>(i)].sites[0]->position[0], 0.1 * i);
}

namespace {
// Appends to any container with push_back, so the operator lists need not be of the same type as
// ops.
template <class List> void fill(List& list, const std::vector<Symmetry_operator>& ops)
{
    for (const Symmetry_operator& op : ops)
        list.push_back(op);
}
} // namespace

TEST(MagModeRecord, ActiveOperationsAndCopyOfASuperspacePhase)
{
    const Eigen::Vector3d O = Eigen::Vector3d::Zero();
    MagMode source;
    // Three groups of different content are set up: inversion (2 operators), a fourfold axis for
    // superspace (4) and a twofold axis for the magnetic group (2).
    source.operators = closeGroup({{-Eigen::Matrix3d::Identity(), O}});
    fill(source.magneticSuperSpaceGroup.basicGroup.bnsOperators,
         closeGroup({{mat(0, -1, 0, 1, 0, 0, 0, 0, 1), O}}));
    fill(source.magneticSpaceGroup.bnsOperators, closeGroup({{mat(-1, 0, 0, 0, -1, 0, 0, 0, 1), O}}));
    source.sites.push_back(newAtom("MFE3", Eigen::Vector3d(0.1, 0.2, 0.3)));
    source.rebuildCell = true;

    EXPECT_EQ(source.activeOperators().size(), 2u);
    source.useMSSG = true;
    EXPECT_EQ(source.activeOperators().size(), 4u);
    // Both flags are set now, and the magnetic group takes precedence over the superspace group.
    source.useMSG = true;
    EXPECT_EQ(source.activeOperators().size(), 2u);
    // The size 2 would also fit the plain operators, so the address settles which list was used.
    // It also shows that activeOperators returns pointers into the phase's own lists.
    EXPECT_EQ(source.activeOperators()[1], &source.magneticSpaceGroup.bnsOperators[1]);
    source.useMSG = false;

    // Copied before gencell runs, so the copy has to build its cell from its own operators and
    // flags.
    MagMode copy(source);
    source.gencell();
    copy.gencell();
    // The site is in a general position, so the four operators of the fourfold axis give four
    // distinct atoms.
    ASSERT_EQ(source.cellAtoms.size(), 4u);
    ASSERT_EQ(copy.cellAtoms.size(), source.cellAtoms.size());
    for (size_t i = 0; i < copy.cellAtoms.size(); ++i)
        EXPECT_EQ(copy.cellAtoms[i]->position, source.cellAtoms[i]->position);
}

// Duplicating a phase or accepting a fit must keep the crystal shape.
TEST(MagModeRecord, CopyKeepsTheCrystalShapeAndAbsorptionSettings)
{
    MagMode source;
    // Non-default values, so a copy that merely starts with fresh absorption settings would fail.
    source.absorption.faces = Eigen::MatrixXd::Ones(4, 5);
    source.absorption.nx = 24;
    source.absorption.frameRight = "+y";
    const MagMode copy(source);
    EXPECT_EQ(copy.absorption.faces.rows(), 4);
    EXPECT_EQ(copy.absorption.faces, source.absorption.faces);
    EXPECT_EQ(copy.absorption.nx, 24);
    EXPECT_EQ(copy.absorption.frameRight, QString("+y"));
}

TEST(MagModeRecord, CopiedAnalysisBorrowsTheAtomsOfTheCopy)
{
    auto source = std::make_unique<MagMode>();
    source->sites.push_back(newAtom("MFE3", Eigen::Vector3d(0.1, 0, 0)));
    source->cellAtoms.push_back(newAtom("MFE3", Eigen::Vector3d(0.1, 0, 0)));
    source->cellAtoms.push_back(newAtom("MFE3", Eigen::Vector3d(0.9, 0, 0)));
    // The analysis receives the same pointers as the phase and does not get atoms of its own.
    source->irreps.sites = source->sites;
    source->irreps.cellAtoms = source->cellAtoms;
    const MagMode copy(*source);
    ASSERT_EQ(copy.irreps.sites.size(), 1u);
    ASSERT_EQ(copy.irreps.cellAtoms.size(), 2u);
    // Address equality is intended: the copied analysis must refer to the copy's atoms, neither to
    // the source's nor to a further duplicate.
    EXPECT_EQ(copy.irreps.sites[0], copy.sites[0]);
    EXPECT_EQ(copy.irreps.cellAtoms[1], copy.cellAtoms[1]);
    // With the source gone, an analysis still pointing at the old atoms would read destroyed
    // memory.
    source.reset();
    EXPECT_EQ(copy.irreps.cellAtoms[1]->position[0], 0.9);
}
