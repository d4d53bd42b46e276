#include <gtest/gtest.h>

#include "model/atominfo.h"

TEST(AtomInfo, ConstructorSetsArgumentsAndLeavesTheRestEmpty)
{
    const AtomInfo atom("57FE", Eigen::Vector3d(0.1, 0.2, 0.3), 2.3, -0.1, 0.75, 0.4);
    EXPECT_EQ(atom.label, "57FE");
    EXPECT_EQ(atom.position, Eigen::Vector3d(0.1, 0.2, 0.3));
    EXPECT_DOUBLE_EQ(atom.scatteringLengthRe, 2.3);
    EXPECT_DOUBLE_EQ(atom.scatteringLengthIm, -0.1);
    EXPECT_DOUBLE_EQ(atom.occupancy, 0.75);
    EXPECT_DOUBLE_EQ(atom.B, 0.4);

    EXPECT_TRUE(atom.name.empty());
    EXPECT_FALSE(atom.aniso);
    EXPECT_FALSE(atom.hasMagneticFormFactor);
    EXPECT_TRUE(atom.Baniso.isZero());
    EXPECT_TRUE(atom.localChi.isZero());
    EXPECT_TRUE((atom.BanisoRefine.array() == 0).all());
    EXPECT_TRUE((atom.localChiRefine.array() == 0).all());
    EXPECT_TRUE((atom.positionRefine.array() == 0).all());
    EXPECT_TRUE((atom.momentRefine.array() == 0).all());
    EXPECT_EQ(atom.occRefine + atom.BRefine + atom.betaConstraint, 0);
    EXPECT_TRUE(atom.moment.isZero());
    EXPECT_EQ(atom.basisVectorTerms.size(), 0);
    EXPECT_EQ(atom.anomalousDispersion.size(), 0);
    EXPECT_TRUE(atom.momentReal.isZero());
    EXPECT_TRUE(atom.momentImag.isZero());
    EXPECT_EQ(atom.phase, 0.0);
    EXPECT_EQ(atom.totalPhase, 0.0);
    EXPECT_TRUE(atom.j0Coefficients.isZero());
    EXPECT_TRUE(atom.xrayCoefficients.isZero());
    EXPECT_EQ(atom.sigmaAbs + atom.sigmaInc, 0.0);
    EXPECT_EQ(atom.siteIndex + atom.cellAtomEnd + atom.magneticCellAtomEnd, 0);
    EXPECT_TRUE(multipoleRotation(atom).isIdentity());
}

TEST(AtomInfo, CopyAssignmentIsIndependentOfItsSource)
{
    AtomInfo source("O", Eigen::Vector3d(0.5, 0.5, 0.5), 5.8, 0.0, 1.0, 0.3);
    source.basisVectorTerms = Eigen::MatrixXcd::Constant(3, 3, std::complex<double>(1.0, 2.0));
    source.name = "O";
    AtomInfo target("FE", Eigen::Vector3d::Zero(), 9.45, 0.0, 1.0, 0.2);
    target = source;
    EXPECT_EQ(target.basisVectorTerms.rows(), 3);
    EXPECT_EQ(target.label, "O");

    target.basisVectorTerms(0, 0) = 0.0;
    target.name = "X";
    target.multipoles.theta = 30.0;
    EXPECT_EQ(source.basisVectorTerms(0, 0), std::complex<double>(1.0, 2.0));
    EXPECT_EQ(source.name, "O");
    EXPECT_EQ(source.multipoles.theta, 0.0);
}

TEST(AtomInfo, MovedFromRecordCanBeReassignedAndDestroyed)
{
    AtomInfo source("MN", Eigen::Vector3d(0.25, 0.0, 0.0), -3.73, 0.0, 1.0, 0.5);
    source.basisVectorTerms = Eigen::MatrixXcd::Identity(2, 3);
    AtomInfo moved(std::move(source));
    EXPECT_EQ(moved.label, "MN");
    EXPECT_EQ(moved.basisVectorTerms.rows(), 2);
    source = moved; // assigning to a moved-from record is allowed
    EXPECT_EQ(source.label, "MN");
}
