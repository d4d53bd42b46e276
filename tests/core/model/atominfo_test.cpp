/*
 * Checks that AtomInfo behaves as a plain value although copies share part of their data. Members
 * such as form factor coefficients and multipoles sit in shared records: reading goes through ->
 * or an index, writing through edit() or assignment, and a write separates the written copy from
 * the others. The tests cover construction, copying and moving, then the sharing itself, the
 * rotation each atom keeps for itself, and the size of the record.
 */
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
    // The tensors are reached through ->, which works on a fresh atom too: an unset record reads
    // as zeros and need not be tested for null.
    EXPECT_TRUE(atom.Baniso->isZero());
    EXPECT_TRUE(atom.localChi->isZero());
    EXPECT_TRUE((atom.BanisoRefine.array() == 0).all());
    EXPECT_TRUE((atom.localChiRefine.array() == 0).all());
    EXPECT_TRUE((atom.positionRefine.array() == 0).all());
    EXPECT_TRUE((atom.momentRefine.array() == 0).all());
    EXPECT_EQ(atom.occRefine + atom.BRefine + atom.betaConstraint, 0);
    EXPECT_TRUE(atom.moment.isZero());
    // The basis vectors and the dispersion have no entries until they are set, unlike the
    // fixed-size coefficients below, which are there and zero.
    EXPECT_EQ(atom.basisVectorTerms.size(), 0);
    EXPECT_EQ(atom.anomalousDispersion->size(), 0);
    EXPECT_TRUE(atom.momentReal.isZero());
    EXPECT_TRUE(atom.momentImag.isZero());
    EXPECT_EQ(atom.phase, 0.0);
    EXPECT_EQ(atom.totalPhase, 0.0);
    EXPECT_TRUE(atom.j0Coefficients->isZero());
    EXPECT_TRUE(atom.xrayCoefficients->isZero());
    EXPECT_EQ(atom.sigmaAbs + atom.sigmaInc, 0.0);
    EXPECT_EQ(atom.siteIndex + atom.cellAtomEnd + atom.magneticCellAtomEnd, 0);
    // An atom that was never given a rotation reports the identity, so callers can apply the
    // result without asking first.
    EXPECT_TRUE(multipoleRotation(atom).isIdentity());
}

TEST(AtomInfo, CopyAssignmentIsIndependentOfItsSource)
{
    AtomInfo source("O", Eigen::Vector3d(0.5, 0.5, 0.5), 5.8, 0.0, 1.0, 0.3);
    // The target starts with an empty matrix, so the assignment has to resize it to 3 x 3 as well
    // as copy the values.
    source.basisVectorTerms = Eigen::MatrixXcd::Constant(3, 3, std::complex<double>(1.0, 2.0));
    source.name = "O";
    AtomInfo target("FE", Eigen::Vector3d::Zero(), 9.45, 0.0, 1.0, 0.2);
    target = source;
    EXPECT_EQ(target.basisVectorTerms.rows(), 3);
    EXPECT_EQ(target.label, "O");

    target.basisVectorTerms(0, 0) = 0.0;
    target.name = "X";
    // edit() gives the target a multipole record of its own before the write. Without that step
    // the 30 degrees would show up in the source, whose theta must still be 0.
    target.multipoles.edit().theta = 30.0;
    EXPECT_EQ(source.basisVectorTerms(0, 0), std::complex<double>(1.0, 2.0));
    EXPECT_EQ(source.name, "O");
    EXPECT_EQ(source.multipoles->theta, 0.0);
}

TEST(AtomInfo, MovedFromRecordCanBeReassignedAndDestroyed)
{
    AtomInfo source("MN", Eigen::Vector3d(0.25, 0.0, 0.0), -3.73, 0.0, 1.0, 0.5);
    // Two rows and three columns, so that the row count read after the move tells the matrix from
    // a default one.
    source.basisVectorTerms = Eigen::MatrixXcd::Identity(2, 3);
    AtomInfo moved(std::move(source));
    EXPECT_EQ(moved.label, "MN");
    EXPECT_EQ(moved.basisVectorTerms.rows(), 2);
    source = moved; // assigning to a moved-from record is allowed
    EXPECT_EQ(source.label, "MN");
}

// The records every copy of a site holds alike are shared by the copies and still behave as values: an edit
// or an assignment through one copy gives it a record of its own and leaves the others as they were.
TEST(AtomInfo, CopiesShareTheSiteRecordsUntilOneIsEdited)
{
    // One shared member seen through four operations, so that a single loop can test all of them.
    // The lambdas capture nothing and therefore convert to plain function pointers. To cover
    // another shared member, add a row here and give the site below a start value of 0.5 for it.
    struct Member
    {
        const char* name;
        bool (*shares)(const AtomInfo&, const AtomInfo&);
        // edit changes one entry in place and assign replaces the whole record. Both must leave 7
        // in the entry that read returns.
        void (*edit)(AtomInfo&);
        void (*assign)(AtomInfo&);
        double (*read)(const AtomInfo&);
    };
    const Member members[] = {
        {"j0",
         [](const AtomInfo& a, const AtomInfo& b) { return a.j0Coefficients.sharesWith(b.j0Coefficients); },
         [](AtomInfo& a) { a.j0Coefficients.edit()(2) = 7.0; },
         [](AtomInfo& a) { a.j0Coefficients = Eigen::Matrix<double, 1, 7>::Constant(7.0); },
         [](const AtomInfo& a) { return a.j0Coefficients(2); }},
        {"j4",
         [](const AtomInfo& a, const AtomInfo& b) { return a.j4Coefficients.sharesWith(b.j4Coefficients); },
         [](AtomInfo& a) { a.j4Coefficients.edit()[2] = 7.0; },
         [](AtomInfo& a) { a.j4Coefficients = Eigen::Matrix<double, 1, 7>::Constant(7.0); },
         [](const AtomInfo& a) { return a.j4Coefficients[2]; }},
        {"xray",
         [](const AtomInfo& a, const AtomInfo& b) {
             return a.xrayCoefficients.sharesWith(b.xrayCoefficients);
         },
         [](AtomInfo& a) { a.xrayCoefficients.edit()(2) = 7.0; },
         [](AtomInfo& a) { a.xrayCoefficients = Eigen::Matrix<double, 1, 9>::Constant(7.0); },
         [](const AtomInfo& a) { return a.xrayCoefficients(2); }},
        {"dispersion",
         [](const AtomInfo& a, const AtomInfo& b) {
             return a.anomalousDispersion.sharesWith(b.anomalousDispersion);
         },
         [](AtomInfo& a) { a.anomalousDispersion.edit()(2) = 7.0; },
         [](AtomInfo& a) { a.anomalousDispersion = Eigen::VectorXcd::Constant(5, 7.0); },
         [](const AtomInfo& a) { return a.anomalousDispersion(2).real(); }},
        {"multipoles",
         [](const AtomInfo& a, const AtomInfo& b) { return a.multipoles.sharesWith(b.multipoles); },
         [](AtomInfo& a) { a.multipoles.edit().Cs(2, 1) = 7.0; },
         [](AtomInfo& a) {
             // Multipoles has many fields, so the assignment starts from a copy of the present
             // record and changes the one entry that is read back.
             Multipoles m = *a.multipoles;
             m.Cs(2, 1) = 7.0;
             a.multipoles = m;
         },
         [](const AtomInfo& a) { return a.multipoles->Cs(2, 1); }},
    };
    AtomInfo site("FE3", Eigen::Vector3d(0.1, 0.2, 0.3), 0.945, 0.0, 1.0, 0.3);
    site.j0Coefficients = Eigen::Matrix<double, 1, 7>::Constant(0.5);
    site.j4Coefficients = Eigen::Matrix<double, 1, 7>::Constant(0.5);
    site.xrayCoefficients = Eigen::Matrix<double, 1, 9>::Constant(0.5);
    // The dispersion is empty by default. It needs its five entries here, or writing and reading
    // entry 2 would be out of range.
    site.anomalousDispersion = Eigen::VectorXcd::Constant(5, 0.5);
    site.multipoles.edit().Cs.setConstant(0.5);
    for (const Member& m : members) {
        // Pass 0 writes through edit(), pass 1 through assignment. Each pass takes fresh copies of
        // the site, so nothing carries over from the one before.
        for (int how = 0; how < 2; ++how) {
            // a is changed and b is the bystander: afterwards a must read 7 and stand apart, while
            // b and the site still read 0.5 and go on sharing one record.
            AtomInfo a = site, b = site;
            EXPECT_TRUE(m.shares(a, site) && m.shares(b, site)) << m.name;
            (how == 0 ? m.edit : m.assign)(a);
            EXPECT_EQ(m.read(a), 7.0) << m.name << " " << how;
            EXPECT_EQ(m.read(b), 0.5) << m.name << " " << how;
            EXPECT_EQ(m.read(site), 0.5) << m.name << " " << how;
            EXPECT_FALSE(m.shares(a, site)) << m.name << " " << how;
            EXPECT_TRUE(m.shares(b, site)) << m.name << " " << how;
            // A record held alone is edited where it is.
            AtomInfo alone = a;
            // alone and a share the changed record at this point. Setting a back to the site drops
            // its hold and leaves alone as the only owner for the write that follows.
            a = site;
            (how == 0 ? m.edit : m.assign)(alone);
            EXPECT_EQ(m.read(alone), 7.0) << m.name << " " << how;
        }
    }
}

// The rotation that generated an atom stays with the atom, not with the model it shares with its site.
TEST(AtomInfo, TheAtomsModelCarriesTheAtomsOwnRotation)
{
    AtomInfo site("FE3", Eigen::Vector3d::Zero(), 0.945, 0.0, 1.0, 0.3);
    site.multipoles.edit().theta = 25.0;
    AtomInfo image = site;
    Eigen::Matrix3d R;
    // A quarter turn about z that takes x to y. Its entries are whole numbers, so the comparison
    // below can be exact.
    R << 0, -1, 0, 1, 0, 0, 0, 0, 1;
    setMultipoleRotation(image, R);
    // Setting the rotation must not count as an edit of the multipoles. If it did, every generated
    // atom would end up with a model of its own and the sharing would be lost.
    EXPECT_TRUE(image.multipoles.sharesWith(site.multipoles));
    // multipoleModel joins the two sources: the rotation comes from the atom and the other
    // parameters, such as theta = 25, from the shared record.
    EXPECT_EQ(multipoleModel(image).rotation, R);
    EXPECT_EQ(multipoleModel(image).theta, 25.0);
    EXPECT_TRUE(multipoleModel(site).rotation.isIdentity());
}

// A cell of millions of atoms holds one such record per atom; the tensors and the generating rotation are
// shared records (688 bytes on x86-64 with them, 848 without).
TEST(AtomInfo, ARecordStaysSmall)
{
    // sizeof counts the handles of shared records and dynamic matrices, not the memory they point
    // to. From 688 bytes one more member of 8 bytes still passes at 696, while a second one makes
    // 704 and fails. Data that is alike for all copies of a site belongs in a shared record.
    EXPECT_LT(sizeof(AtomInfo), 700u);
}
