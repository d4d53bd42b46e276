// A copy of a phase carries every member that describes the phase, the whole crystal shape and absorption
// record included; only the fit bookkeeping starts afresh.
#include <gtest/gtest.h>

#include "magmode_test_helpers.h"

#include "model/magmode_exchange.h"

using namespace magmode_test;

namespace {

// A phase with every member set to a value of its own.
void fillEveryMember(MagMode& s)
{
    // A value equal to the one a new phase starts with would hide a member that the copy forgets,
    // so what is set here has to differ from it. A new describing member needs a line here and one
    // in expectSameDescription.
    s.spaceGroup = "Pnma";
    s.crystalSystem = "orthorhombic";
    s.propagationVectorSystem = "k";
    s.centringLetter = "P";
    s.operatorRotations = {-Eigen::Matrix3d::Identity()};
    s.operatorMomentMatrices = {2 * Eigen::Matrix3d::Identity()};
    s.operatorTranslations = {Eigen::Vector3d(0.5, 0, 0)};
    // The inversion closes to two operators, itself and the identity. expectSameDescription reads
    // operators[1], so the group set here must have at least two.
    s.operators = closeGroup({{-Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()}});
    s.sgTransformation = Symmetry_operator(mat(0, 1, 0, 1, 0, 0, 0, 0, -1), Eigen::Vector3d(0.25, 0, 0), 1);
    s.operatorPhases = {0.125};
    s.volumeFraction = 0.4;
    s.twinTolerance = 0.03;
    s.overallB = 0.7;
    s.linearAbsorption = 12.5;
    s.propagationVector = Eigen::Vector3d(0, 0, 0.5);
    s.appliedField = Eigen::Vector3d(0, 0, 3);
    s.propagationVectorStar = {Eigen::Vector3d(0, 0, 0.5), Eigen::Vector3d(0.5, 0, 0)};
    // The list already holds one domain, which is why the comparison expects two and looks at
    // index 1; back() in the next lines is this added entry.
    s.magneticDomains.push_back(Domain(mat(1, 0, 0, 0, -1, 0, 0, 0, -1), Eigen::Vector3d(0, 0.5, 0)));
    s.magneticDomains.back().timeInversion = true;
    s.magneticDomains.back().chiral = true;
    s.magneticDomains.back().kDomain = 1;
    s.magneticDomains.back().population = 0.3;
    s.twins.push_back(Domain(mat(0, 1, 0, 1, 0, 0, 0, 0, -1), Eigen::Vector3d::Zero()));
    s.numberOfIrreps = 2;
    s.numberOfOperators = 8;
    s.volumeFractionRefine = 1;
    s.appliedFieldRefine = 1;
    s.irrepOfComponent = Eigen::MatrixXi::Ones(1, 6);
    s.inBrillouinZone = true;
    s.useBasisVectors = true;
    s.useIrrepsBasisVectors = true;
    s.useMSG = true;
    s.magneticSites = {0};
    s.basisVectors = {Eigen::MatrixXd::Constant(2, 6, 0.5)};
    s.msgBasisVectors = {Eigen::MatrixXd::Constant(1, 6, 0.25)};
    s.scale = {2.0, 3.0};
    s.lambdaHalf = {0.01, 0.02};
    // The two refine lists are each other's reverse, so a copy that mixed them up would fail; the
    // pairs 2.0, 3.0 and 0.01, 0.02 do the same for the values.
    s.scaleRefine = {1, 0};
    s.lambdaHalfRefine = {0, 1};
    s.useBeckerCoppens = true;
    s.distribution = "Gaussian";
    s.shelXtype = "isotropic";
    s.extinctionX = 0.05;
    s.extinctionXRefine = 1;
    s.extinctionTensor << 1, 2, 3, 4, 5, 6;
    s.extinctionTensorRefine << 1, 0, 1, 0, 1, 0;
    s.domainRadius = 1e4;
    s.mosaicSpread = 0.2;
    s.domainRadiusRefine = 1;
    s.mosaicSpreadRefine = 1;
    s.sphericalCoordinates = true;
    s.localSusceptibility = true;
    s.magneticSpaceGroup.bnsSymbol = "Pn'ma'";
    s.msgTransformation = Symmetry_operator(mat(1, 0, 0, 0, 1, 0, 0, 0, 1), Eigen::Vector3d(0, 0.5, 0), 1);
    s.magneticSuperSpaceGroup.basicGroup.bnsSymbol = "Pnma.1'";
    // No line here assigns volume, aStar, gammaStar or the basis vectors, so their comparison
    // rests on this call. With three right angles the volume is the plain product, 5.44 * 7.64 *
    // 5.38, about 223.6.
    s.setCell(5.44, 7.64, 5.38, 90.0, 90.0, 90.0);
    s.plotControls.bonds = Eigen::MatrixXd::Constant(1, 26, 0.5);
    s.plotControls.spinScale = {1.5};
    s.constraintLinks.insert("x0", qMakePair(1, 2));
    s.positionConstraints.insert(0, Eigen::MatrixXd::Identity(3, 3));
    s.sites.push_back(newAtom("MMN3", Eigen::Vector3d(0, 0, 0.5)));

    // The crystal shape and its display settings: every value member of the record.
    AbsorptionCorrection& x = s.absorption;
    x.viewMatrix = mat(0, 1, 0, 0, 0, 1, 1, 0, 0);
    x.nx = 11;
    x.ny = 12;
    x.nz = 13;
    x.faces = Eigen::MatrixXd::Constant(6, 5, 0.25);
    x.planes = {Plane(Eigen::Vector3d(1, 0, 0), 0.3), Plane(Eigen::Vector3d(0, 1, 0), 0.4)};
    x.gridPoints = {Eigen::Vector3d(0.1, 0.2, 0.3)};
    x.gridWeights = {Eigen::Vector3d(0.4, 0.5, 0.6)};
    x.gridScales = {Eigen::Vector3d(0.7, 0.8, 0.9)};
    // The scalars from here to zoom run from 1.1 to 2.1 in steps of 0.1, in the order of the
    // values array in expectSameDescription. The expected number is computed from the position
    // there, so a new scalar has to extend both places in step.
    x.maxExtent = 1.1;
    x.gridVolume = 1.2;
    x.spareValue = 1.3;
    x.xoffset = 1.4;
    x.yoffset = 1.5;
    x.zoffset = 1.6;
    x.xoffset_camera = 1.7;
    x.yoffset_camera = 1.8;
    x.chioffset = 1.9;
    x.circleRadius = 2.0;
    x.zoom = 2.1;
    x.crosshairColor = RgbaColor(1, 2, 3);
    x.edgeColor = RgbaColor(4, 5, 6);
    x.selectedEdgeColor = RgbaColor(7, 8, 9);
    x.planeColor = RgbaColor(10, 11, 12);
    x.selectedPlaneColor = RgbaColor(13, 14, 15);
    x.bgrColor = RgbaColor(16, 17, 18);
    x.planeAlpha = 40;
    x.selectedPlaneAlpha = 50;
    x.frameRight = "-z";
    x.frameUp = "+x";
    x.crystalFramesPath = "frames";

    // These last four are the fit bookkeeping. They are filled so that the copy's empty maps and
    // zero counts can be told from values carried over, and so that the exchange test can see
    // bookkeeping stay with its phase.
    s.parameterNames.insert(0, "scale");
    s.siteConstraints.insert(0, Eigen::MatrixXd::Identity(2, 2));
    s.totalParameterCount = 9;
    s.firstParameterIndex = 4;
}

// Whether `c` describes the phase `s` does, member by member.
void expectSameDescription(const MagMode& c, const MagMode& s)
{
    const AbsorptionCorrection& x = s.absorption;
    EXPECT_EQ(c.spaceGroup, s.spaceGroup);
    EXPECT_EQ(c.crystalSystem, s.crystalSystem);
    EXPECT_EQ(c.propagationVectorSystem, s.propagationVectorSystem);
    EXPECT_EQ(c.centringLetter, s.centringLetter);
    EXPECT_EQ(c.operatorRotations, s.operatorRotations);
    EXPECT_EQ(c.operatorMomentMatrices, s.operatorMomentMatrices);
    EXPECT_EQ(c.operatorTranslations, s.operatorTranslations);
    // The sizes must agree before operators[1] is read. A failing ASSERT returns from this
    // function only, and the calling test carries on after it.
    ASSERT_EQ(c.operators.size(), s.operators.size());
    EXPECT_EQ(c.operators[1].rotation, s.operators[1].rotation);
    EXPECT_EQ(c.sgTransformation.rotation, s.sgTransformation.rotation);
    EXPECT_EQ(c.sgTransformation.translation, s.sgTransformation.translation);
    EXPECT_EQ(c.operatorPhases, s.operatorPhases);
    EXPECT_EQ(c.volumeFraction, s.volumeFraction);
    EXPECT_EQ(c.twinTolerance, s.twinTolerance);
    EXPECT_EQ(c.overallB, s.overallB);
    EXPECT_EQ(c.linearAbsorption, s.linearAbsorption);
    EXPECT_EQ(c.propagationVector, s.propagationVector);
    EXPECT_EQ(c.appliedField, s.appliedField);
    EXPECT_EQ(c.propagationVectorStar, s.propagationVectorStar);
    ASSERT_EQ(c.magneticDomains.size(), 2u);
    const Domain& d = c.magneticDomains[1];
    EXPECT_EQ(d.R, s.magneticDomains[1].R);
    EXPECT_EQ(d.t, s.magneticDomains[1].t);
    EXPECT_TRUE(d.timeInversion && d.chiral);
    // Literals in these checks repeat values of fillEveryMember, so changing one there means
    // changing it here. The same literal 0.3 gives the same double, so the exact test holds.
    EXPECT_EQ(d.kDomain, 1);
    EXPECT_EQ(d.population, 0.3);
    ASSERT_EQ(c.twins.size(), 2u);
    EXPECT_EQ(c.twins[1].R, s.twins[1].R);
    EXPECT_EQ(c.numberOfIrreps, 2);
    EXPECT_EQ(c.numberOfOperators, 8);
    EXPECT_EQ(c.volumeFractionRefine, 1);
    EXPECT_EQ(c.appliedFieldRefine, 1);
    EXPECT_EQ(c.irrepOfComponent, s.irrepOfComponent);
    EXPECT_TRUE(c.inBrillouinZone && c.useBasisVectors && c.useIrrepsBasisVectors && c.useMSG);
    EXPECT_EQ(c.magneticSites, s.magneticSites);
    ASSERT_EQ(c.basisVectors.size(), 1u);
    EXPECT_EQ(c.basisVectors[0], s.basisVectors[0]);
    ASSERT_EQ(c.msgBasisVectors.size(), 1u);
    EXPECT_EQ(c.msgBasisVectors[0], s.msgBasisVectors[0]);
    EXPECT_EQ(c.scale, s.scale);
    EXPECT_EQ(c.lambdaHalf, s.lambdaHalf);
    EXPECT_EQ(c.scaleRefine, s.scaleRefine);
    EXPECT_EQ(c.lambdaHalfRefine, s.lambdaHalfRefine);
    EXPECT_TRUE(c.useBeckerCoppens);
    EXPECT_EQ(c.distribution, s.distribution);
    EXPECT_EQ(c.shelXtype, s.shelXtype);
    EXPECT_EQ(c.extinctionX, s.extinctionX);
    EXPECT_EQ(c.extinctionXRefine, 1);
    EXPECT_EQ(c.extinctionTensor, s.extinctionTensor);
    EXPECT_EQ(c.extinctionTensorRefine, s.extinctionTensorRefine);
    EXPECT_EQ(c.domainRadius, s.domainRadius);
    EXPECT_EQ(c.mosaicSpread, s.mosaicSpread);
    EXPECT_EQ(c.domainRadiusRefine, 1);
    EXPECT_EQ(c.mosaicSpreadRefine, 1);
    EXPECT_TRUE(c.sphericalCoordinates && c.localSusceptibility);
    EXPECT_EQ(c.magneticSpaceGroup.bnsSymbol, s.magneticSpaceGroup.bnsSymbol);
    EXPECT_EQ(c.msgTransformation.translation, s.msgTransformation.translation);
    EXPECT_EQ(c.magneticSuperSpaceGroup.basicGroup.bnsSymbol, s.magneticSuperSpaceGroup.basicGroup.bnsSymbol);
    EXPECT_EQ(c.a, s.a);
    EXPECT_EQ(c.b, s.b);
    EXPECT_EQ(c.c, s.c);
    EXPECT_EQ(c.volume, s.volume);
    EXPECT_EQ(c.aStar, s.aStar);
    EXPECT_EQ(c.gammaStar, s.gammaStar);
    EXPECT_EQ(c.volumeStar, s.volumeStar);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(c.realBasisVectors[i], s.realBasisVectors[i]);
        EXPECT_EQ(c.reciprocalBasisVectors[i], s.reciprocalBasisVectors[i]);
    }
    EXPECT_EQ(c.plotControls.bonds, s.plotControls.bonds);
    EXPECT_EQ(c.plotControls.spinScale, s.plotControls.spinScale);
    EXPECT_EQ(c.constraintLinks, s.constraintLinks);
    // Qt sizes are signed, hence the plain 1 beside the 2u of the standard vectors. value(0) works
    // on a const map and returns a default-constructed matrix for an absent key.
    ASSERT_EQ(c.positionConstraints.size(), 1);
    EXPECT_EQ(c.positionConstraints.value(0), s.positionConstraints.value(0));

    const AbsorptionCorrection& y = c.absorption;
    EXPECT_EQ(y.viewMatrix, x.viewMatrix);
    EXPECT_EQ(y.nx, 11);
    EXPECT_EQ(y.ny, 12);
    EXPECT_EQ(y.nz, 13);
    EXPECT_EQ(y.faces, x.faces);
    ASSERT_EQ(y.planes.size(), 2u);
    EXPECT_EQ(y.gridPoints, x.gridPoints);
    EXPECT_EQ(y.gridWeights, x.gridWeights);
    EXPECT_EQ(y.gridScales, x.gridScales);
    const double values[] = {y.maxExtent, y.gridVolume,     y.spareValue,     y.xoffset,   y.yoffset,
                             y.zoffset,   y.xoffset_camera, y.yoffset_camera, y.chioffset, y.circleRadius,
                             y.zoom};
    // For i = 0 the expected number is 1.1 (maxExtent), for i = 5 it is 1.6 (zoffset), for i = 10
    // it is 2.1 (zoom). The sum may differ from the literal in its last bits, which
    // EXPECT_DOUBLE_EQ tolerates and EXPECT_EQ would not.
    for (size_t i = 0; i < sizeof(values) / sizeof(values[0]); ++i)
        EXPECT_DOUBLE_EQ(values[i], 1.1 + 0.1 * static_cast<double>(i)) << "value " << i;
    EXPECT_EQ(y.crosshairColor, x.crosshairColor);
    EXPECT_EQ(y.edgeColor, x.edgeColor);
    EXPECT_EQ(y.selectedEdgeColor, x.selectedEdgeColor);
    EXPECT_EQ(y.planeColor, x.planeColor);
    EXPECT_EQ(y.selectedPlaneColor, x.selectedPlaneColor);
    EXPECT_EQ(y.bgrColor, x.bgrColor);
    EXPECT_EQ(y.planeAlpha, 40);
    EXPECT_EQ(y.selectedPlaneAlpha, 50);
    EXPECT_EQ(y.frameRight, x.frameRight);
    EXPECT_EQ(y.frameUp, x.frameUp);
    EXPECT_EQ(y.crystalFramesPath, x.crystalFramesPath);
}

} // namespace

TEST(MagModeCopyCheck, EveryDescribingMemberSurvivesTheCopy)
{
    MagMode s;
    fillEveryMember(s);
    const AbsorptionCorrection& x = s.absorption;
    const MagMode c(s);
    expectSameDescription(c, s);
    // The fit bookkeeping is laid out afresh for the copy.
    EXPECT_TRUE(c.parameterNames.isEmpty());
    EXPECT_TRUE(c.siteConstraints.isEmpty());
    EXPECT_EQ(c.totalParameterCount, 0);
    EXPECT_EQ(c.firstParameterIndex, 0);

    // A copy of the copy is the same phase again.
    const MagMode cc(c);
    // The samples are compared with the first phase, not with c, so a loss in either step shows.
    // The site is compared by position, as the pointers need not match.
    EXPECT_EQ(cc.absorption.faces, x.faces);
    EXPECT_EQ(cc.magneticDomains[1].kDomain, 1);
    EXPECT_EQ(cc.sites[0]->position, s.sites[0]->position);
}

// The exchange of two descriptions moves every member the copy carries, and neither the identities nor
// the fit bookkeeping.
TEST(MagModeCopyCheck, AnExchangeMovesEveryDescribingMemberAndKeepsIdentities)
{
    MagMode s;
    fillEveryMember(s);
    // The reference has to be taken before the exchange, since afterwards s holds what other had.
    // It is itself a copy, so this test relies on the copy being complete.
    const MagMode reference(s);
    const AtomInfo* site = s.sites.front();
    MagMode other;
    // Recorded before the exchange, so that swapped ids would be seen: s must still have ids[0]
    // afterwards.
    const unsigned long long ids[] = {s.id, other.id};
    phaseexchange::swapDescription(other, s);
    expectSameDescription(other, reference);
    EXPECT_EQ(other.sites.front(), site); // the atoms themselves change hands
    // other starts without sites, so s is left with an empty list.
    EXPECT_TRUE(s.sites.empty());
    EXPECT_EQ(s.id, ids[0]);
    EXPECT_EQ(other.id, ids[1]);
    // The counts 9 and 4 come from fillEveryMember and stay in s although its description has
    // moved away; for the same reason the names in other stay empty.
    EXPECT_EQ(s.totalParameterCount, 9);
    EXPECT_EQ(s.firstParameterIndex, 4);
    EXPECT_FALSE(s.parameterNames.isEmpty());
    EXPECT_TRUE(other.parameterNames.isEmpty());
}

TEST(MagModeCopyCheck, ACopyWithoutCellsLeavesThePhaseItsCells)
{
    MagMode s;
    fillEveryMember(s);
    s.cellAtoms.push_back(newAtom("MMN3", Eigen::Vector3d(0, 0, 0.5)));
    s.magneticCellAtoms.push_back({newAtom("MMN3", Eigen::Vector3d(0, 0, 0.5))});
    // The caller owns the returned phase. It lacks both cell lists but still has its site, as an
    // object of its own and not the one in s.
    const std::unique_ptr<MagMode> c = phaseexchange::copyWithoutCells(s);
    EXPECT_TRUE(c->cellAtoms.empty());
    EXPECT_TRUE(c->magneticCellAtoms.empty());
    ASSERT_EQ(c->sites.size(), 1u);
    EXPECT_NE(c->sites.front(), s.sites.front());
    EXPECT_EQ(c->a, s.a);
    EXPECT_EQ(s.cellAtoms.size(), 1u);
    EXPECT_EQ(s.magneticCellAtoms.size(), 1u);
}

// Where both phases hold an object at an index, the objects stay and their contents change places;
// where one holds null, the other's object moves over. At index 0 the object of a ends up labelled
// NI and that of b FE; at index 1 a had null, so it takes b's O object.
TEST(MagModeCopyCheck, AnExchangeKeepsEachPhaseItsSiteObjects)
{
    MagMode a, b;
    a.sites = {newAtom("FE", Eigen::Vector3d(0.1, 0, 0)), nullptr};
    b.sites = {newAtom("NI", Eigen::Vector3d(0.2, 0, 0)), newAtom("O", Eigen::Vector3d(0.3, 0, 0))};
    // The irreps of b point at b's own sites. After the exchange that list belongs to a and has to
    // name a's objects; left as it was, its first entry would still be ownB, an atom of the other
    // phase.
    b.irreps.sites = {b.sites[0], b.sites[1]};
    // The pointers are saved first because labels alone can't tell an object that moved from one
    // that was rewritten in place.
    const AtomInfo* ownA = a.sites[0];
    const AtomInfo* ownB = b.sites[0];
    const AtomInfo* second = b.sites[1];
    phaseexchange::swapDescription(a, b);
    ASSERT_EQ(a.sites.size(), 2u);
    EXPECT_EQ(a.sites[0], ownA);
    EXPECT_EQ(a.sites[0]->label, "NI");
    EXPECT_EQ(a.sites[1], second); // no record in a's row: the object changes hands
    EXPECT_EQ(b.sites[0], ownB);
    EXPECT_EQ(b.sites[0]->label, "FE");
    EXPECT_EQ(a.irreps.sites, (std::vector<AtomInfo*>{a.sites[0], a.sites[1]}));
}
