// Layout, constraint expansion, pattern linking, maps and the residual rules of the refinement model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "hkl_test_helpers.h"
#include "model/fit_mag.h"
#include "model/polmat.h"

namespace {

using Vec6 = Eigen::Matrix<double, 6, 1>;

// A phase with the given magnetic sites (iron at the origin), layout without structural section.
std::unique_ptr<MagMode> magneticPhase(int sites, double a = 4.0, double gamma = 90.0)
{
    auto p = hkltest::makePhase(a, a, a, 90, 90, gamma);
    for (int s = 0; s < sites; ++s)
        hkltest::addMagneticAtom(*p, hkltest::elementAtom("MFE3", Eigen::Vector3d(0.1 * s, 0, 0), 1.0, 0.3),
                                 Eigen::Vector3cd::Zero());
    p->firstParameterIndex = 0;
    p->countModeFitParams(false, false, 1);
    return p;
}

// A model over the phase with every parameter fixed to full and the given constraint rows.
struct Model
{
    Eigen::VectorXd fixed;
    std::unique_ptr<polmat<double>> m;
    Model(MagMode* phase, const Eigen::VectorXd& full, Eigen::MatrixXd rows = Eigen::MatrixXd(0, 5),
          Eigen::VectorXi flags = Eigen::VectorXi())
    {
        if (flags.size() == 0) flags = Eigen::VectorXi::Zero(full.size());
        Eigen::VectorXd x((flags.array() != 0).count());
        fixed.resize(full.size() - x.size());
        for (Eigen::Index k = 0, f = 0, g = 0; k < full.size(); ++k)
            (flags(k) ? x(f++) : fixed(g++)) = full(k);
        std::vector<hkl> obs{
            hkltest::reflection(phase, Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 0, 1), 1.2)};
        m = std::make_unique<polmat<double>>(obs, Eigen::VectorXd::Ones(1), Eigen::VectorXd::Ones(1),
                                             std::vector<PowderPattern*>{}, x, &fixed, flags, rows, 1, false,
                                             false, false, Eigen::Vector2i(0, 1), Eigen::Vector3d(1, 1, 1));
        m->createMaps();
    }
    Eigen::VectorXd expand(Eigen::VectorXd full) const
    {
        Eigen::VectorXd x = m->freeParams;
        m->apply_constraints(x, full);
        return full;
    }
};

Eigen::RowVectorXd row(double target, double code, double f, double source, double c)
{
    Eigen::RowVectorXd r(5);
    r << target, code, f, source, c;
    return r;
}

} // namespace

TEST(RefinementLayout, BlockSizes)
{
    auto empty = hkltest::makePhase(4, 4, 4);
    empty->countModeFitParams(false, false, 1);
    EXPECT_EQ(empty->totalParameterCount, 2);

    struct Case
    {
        bool aniso, beckerCoppens;
        const char* shelx;
        int structural;
    };
    for (const Case& c :
         {Case{false, false, "isotropic", 5 + 2 + 1 + 1}, Case{true, false, "isotropic", 10 + 2 + 1 + 1},
          Case{false, true, "anisotropic", 5 + 2 + 2 + 1},
          Case{false, false, "anisotropic", 5 + 2 + 6 + 1}}) {
        auto p = hkltest::makePhase(4, 4, 4);
        AtomInfo atom = hkltest::elementAtom("O", Eigen::Vector3d::Zero(), 1, 0.5);
        atom.aniso = c.aniso;
        hkltest::addCellAtom(*p, atom);
        p->useBeckerCoppens = c.beckerCoppens;
        p->shelXtype = c.shelx;
        p->countModeFitParams(true, false, 1);
        EXPECT_EQ(p->totalParameterCount, c.structural + 2);
        EXPECT_EQ(p->nuclearParameterCount, c.structural);
    }
}

TEST(RefinementConstraints, PlainRowsAndBounds)
{
    auto p = magneticPhase(1); // P0..P5, phase, domain, fraction; extended: derived 8..13, fraction 14
    Eigen::VectorXd full(9);
    full << 1, 2, 3, 0, 0, 0, 0.1, 1, 1;
    Eigen::VectorXi flags = Eigen::VectorXi::Zero(9);
    flags(1) = 1;
    Eigen::MatrixXd rows(4, 5);
    rows << row(6, 3, 1, 0, 5), // unknown relation: nothing
        row(6, 0, 0, 0, 0.25),  // "=" with factor 0: the offset
        row(1, 1, 1, 0, 1),     // ">=" that already holds with equality: nothing
        row(14, 2, 0.5, 2, 0);  // "<=" on the fraction (extended 14 is full 8): 1 > 1.5? no
    Model model(p.get(), full, rows, flags);
    Eigen::VectorXd x = model.m->freeParams, out = full;
    model.m->apply_constraints(x, out);
    EXPECT_EQ(out(6), 0.25);
    EXPECT_EQ(model.fixed(5), 0.25); // the fixed side holds the value too
    EXPECT_EQ(out(1), 2.0);
    EXPECT_EQ(out(8), 1.0);
    // A ">=" bound that does not hold moves the refined target, on the free side only.
    model.m->constraints = row(1, 1, 1, 2, 0.5);
    model.m->apply_constraints(x, out);
    EXPECT_EQ(out(1), 3.5);
    EXPECT_EQ(x(0), 3.5);
}

TEST(RefinementConstraints, MomentModulusAndCopies)
{
    auto p = magneticPhase(1);
    Eigen::VectorXd full(9);
    full << 1, 0, 0, 0, 0.5, 0, 0, 1, 1;
    // |M1| = 2 (target sub-block 1 at extended 9, factor 0, offset 2): every part doubled (m = 1).
    Model model(p.get(), full, row(9, 0, 0, 9, 2));
    Eigen::VectorXd out = model.expand(full);
    EXPECT_EQ(out.head<6>(), (Vec6() << 2, 0, 0, 0, 1, 0).finished());
    EXPECT_TRUE(model.m->skippedConstraintRows.isEmpty());

    // Spherical coordinates: only the magnitudes, the angles stay.
    p->sphericalCoordinates = true;
    full.head<6>() << 1, 90, 0, 0.5, 90, 90;
    out = model.expand(full);
    EXPECT_EQ(out.head<6>(), (Vec6() << 2, 90, 0, 1, 90, 90).finished());
    p->sphericalCoordinates = false;

    // A moment of zero length has no direction to rescale: the row is skipped and reported.
    full.head<6>().setZero();
    out = model.expand(full);
    EXPECT_EQ(out, full);
    ASSERT_EQ(model.m->skippedConstraintRows.size(), 1);
    EXPECT_EQ(model.m->skippedConstraintRows.value(0), polmat<double>::ZeroModulus);

    // Two sites: copying the imaginary part from a source of kind Mr copies its real-part parameters.
    auto two = magneticPhase(2); // derived block at 15: sub-block k, site s -> 15 + 2k + s
    Eigen::VectorXd f2 = Eigen::VectorXd::Zero(two->totalParameterCount);
    f2.segment<6>(0) << 1, 2, 3, 4, 5, 6;
    f2.segment<6>(7) << 0.5, -0.25, 0.75, 9, 9, 9;
    Model m2(two.get(), f2, row(15 + 6 + 0, 0, 2, 15 + 4 + 1, 0.1));
    out = m2.expand(f2);
    EXPECT_EQ(out.segment<3>(3), Eigen::Vector3d(1.1, -0.4, 1.6));
    EXPECT_EQ(out.head<3>(), Eigen::Vector3d(1, 2, 3));
}

TEST(RefinementConstraints, BasisVectorModulusInHexagonalCell)
{
    // calcOrtho in a hexagonal-type cell: (1, 1, 0) along the cell axes has modulus 1.
    auto p = magneticPhase(1, 5.0, 120.0);
    Model model(p.get(), Eigen::VectorXd::Zero(9));
    EXPECT_NEAR(model.m->calcOrtho(Eigen::Vector3d(1, 1, 0), 0).norm(), 1.0, 1e-12);

    // A basis-vector phase: the moment C1 (1, 1, 0) has modulus |C1|; tie it to 3.
    p->useBasisVectors = true;
    Eigen::MatrixXd B = Eigen::MatrixXd::Zero(1, 6);
    B.row(0) << 1, 1, 0, 0, 0, 0;
    p->basisVectors = {B};
    Eigen::VectorXd full = Eigen::VectorXd::Zero(9);
    full(0) = 0.5;
    model.m->constraints = row(9, 0, 0, 9, 3);
    Eigen::VectorXd out = model.expand(full);
    EXPECT_NEAR(out(0), 3.0, 1e-12);
}

TEST(RefinementConstraints, IrrepBasisVectorsCountOnlySelectedRepresentations)
{
    auto p = magneticPhase(1);
    p->useBasisVectors = true;
    p->useIrrepsBasisVectors = true;
    p->irreps.basisVectors = {{{{Eigen::Vector3cd(1, 0, 0)}}}, {{{Eigen::Vector3cd(0, 0, 1)}}}};
    p->irreps.basisVectorFlags = {{{{true}}}, {{{true}}}};
    p->irreps.selectedIrreps[1] = true; // representation 0 has no entry
    const Vec6 P = (Vec6() << 2.5, 7, 7, 7, 7, 7).finished();
    const Eigen::Vector3cd M = polmat_detail::siteMoment(*p, 0, P);
    EXPECT_EQ(M, Eigen::Vector3cd(0, 0, 2.5));
}

TEST(RefinementConstraints, LocalSusceptibilityTies)
{
    // Codes 1-4 tie nothing but the components that their two-folds forbid, which become zero.
    const Vec6 untied[] = {(Vec6() << 1, 2, 3, 4, 5, 6).finished(), (Vec6() << 1, 2, 3, 0, 5, 0).finished(),
                           (Vec6() << 1, 2, 3, 4, 0, 0).finished(), (Vec6() << 1, 2, 3, 0, 0, 6).finished(),
                           (Vec6() << 1, 2, 3, 0, 0, 0).finished()};
    for (int code = 0; code <= 4; ++code) {
        Vec6 chi = (Vec6() << 1, 2, 3, 4, 5, 6).finished();
        polmat_detail::tieSusceptibility(code, chi);
        EXPECT_EQ(chi, untied[code]);
    }
    Vec6 chi = (Vec6() << 1, 2, 3, 4, 5, 6).finished();
    polmat_detail::tieSusceptibility(18, chi);
    EXPECT_EQ(chi, (Vec6() << 1, 1, 1, 4, 4, 4).finished());

    // Applied through the model to a local-susceptibility phase; the ties go to the fixed values.
    auto p = magneticPhase(1);
    p->localSusceptibility = true;
    p->sites[0]->betaConstraint = 17;
    Eigen::VectorXd full(9);
    full << 1, 2, 3, 4, 5, 6, 1, 1, 1;
    Model model(p.get(), full);
    Eigen::VectorXd out = model.expand(full);
    EXPECT_EQ(out.head<6>(), (Vec6() << 1, 1, 1, 0, 0, 0).finished());
    EXPECT_EQ(model.fixed(1), 1.0);
    EXPECT_EQ(model.fixed(2), 1.0);
    EXPECT_EQ(model.fixed(3), 0.0);
}

TEST(RefinementResiduals, FoldsAndPopulations)
{
    EXPECT_EQ(polmat_detail::foldOrbitalAngle(200), -160);
    EXPECT_EQ(polmat_detail::foldOrbitalAngle(-200), 160);
    EXPECT_EQ(polmat_detail::foldOrbitalAngle(540), -180);
    EXPECT_EQ(polmat_detail::foldOrbitalAngle(-600), 120);
    EXPECT_EQ(polmat_detail::foldOrbitalAngle(90), 90);
    EXPECT_EQ(polmat_detail::foldCoordinate(1.25), 0.25);
    EXPECT_EQ(polmat_detail::foldCoordinate(-1.5), -0.5);
    EXPECT_EQ(polmat_detail::foldCoordinate(2.5), 1.5);

    // Three magnetic domains, the second tied to the first: the first two share 1 - (third).
    auto p = magneticPhase(1);
    p->magneticDomains.assign(3, Domain(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()));
    for (auto& list : p->magneticCellAtoms)
        for (AtomInfo* a : list)
            delete a;
    p->magneticCellAtoms.assign(3, {});
    for (auto& list : p->magneticCellAtoms)
        list.push_back(new AtomInfo(*p->sites[0]));
    p->constraintLinks.insert(QStringLiteral("domain population1"), qMakePair(0, 0));
    p->countModeFitParams(false, false, 1);
    Eigen::VectorXd full(11);
    full << 1, 0, 0, 0, 0, 0, 0, 0.9, 0.9, 0.3, 1;
    Model model(p.get(), full);
    Eigen::VectorXd x, fvec(1);
    (*model.m)(x, fvec);
    EXPECT_NEAR(p->magneticDomains[0].population, 0.35, 1e-15);
    EXPECT_NEAR(p->magneticDomains[1].population, 0.35, 1e-15);
    EXPECT_NEAR(p->magneticDomains[2].population, 0.3, 1e-15);
    EXPECT_NEAR(model.fixed(7), 0.35, 1e-15);
    EXPECT_NEAR(model.fixed(8), 0.35, 1e-15);
}

TEST(RefinementResiduals, VolumeFractionOfTheFirstPhase)
{
    auto a = magneticPhase(0), b = magneticPhase(0);
    b->firstParameterIndex = 2;
    Eigen::VectorXd fixed(4);
    fixed << 1, 0.9, 1, 0.3;
    std::vector<hkl> obs{hkl(1, 0, 0, {a.get(), b.get()}, 2, Eigen::Vector3d(0, 0, 1), 0)};
    obs[0].setdata(Eigen::VectorXd(), 1.2, 1.0, false, false, true);
    polmat<double> m(obs, Eigen::VectorXd::Ones(1), Eigen::VectorXd::Ones(1), {}, Eigen::VectorXd(), &fixed,
                     Eigen::VectorXi::Zero(4), Eigen::MatrixXd(0, 5), 1, false, false, false,
                     Eigen::Vector2i(0, 1), Eigen::Vector3d(1, 1, 1));
    m.createMaps();
    Eigen::VectorXd x, fvec(1);
    m(x, fvec);
    EXPECT_NEAR(fixed(1), 0.7, 1e-15);
    EXPECT_NEAR(a->volumeFraction, 0.7, 1e-15);
    EXPECT_NEAR(b->volumeFraction, 0.3, 1e-15);
}

TEST(RefinementResiduals, RealAndImaginaryPartsKeptPerpendicular)
{
    struct Case
    {
        double angle;
        bool turned;
    };
    for (const Case& c : {Case{45.0, true}, Case{89.5, false}}) {
        auto p = magneticPhase(1);
        Eigen::VectorXd full(9);
        const double t = c.angle * 3.141592653589793 / 180;
        full << 1, 0, 0, 0.5 * std::cos(t), 0.5 * std::sin(t), 0, 0, 1, 1;
        Eigen::VectorXi flags = Eigen::VectorXi::Zero(9);
        flags.head<3>().setOnes(); // only the real part refined
        Model model(p.get(), full, Eigen::MatrixXd(0, 5), flags);
        Eigen::VectorXd x = full.head<3>(), fvec(1);
        (*model.m)(x, fvec);
        const Eigen::Vector3d imag = model.fixed.head<3>();
        if (c.turned) {
            EXPECT_NEAR(imag.x(), 0.0, 1e-12);
            EXPECT_NEAR(imag.norm(), 0.5, 1e-12);
            EXPECT_GT(imag.y(), 0.0);
        } else {
            EXPECT_EQ(imag, full.segment<3>(3));
        }
        EXPECT_EQ(x, full.head<3>());
    }
}

TEST(RefinementMaps, OrdinalsAndDependencies)
{
    auto p = magneticPhase(1);
    p->parameterNames[0] = QStringLiteral("Rx1");
    p->parameterNames[1] = QStringLiteral("Ry1");
    Eigen::VectorXd full(9);
    full << 1, 0, 0, 0, 0, 0, 0, 1, 1;
    Model none(p.get(), full);
    EXPECT_TRUE(none.m->freeIndex.isEmpty());
    EXPECT_TRUE(none.m->phasesOfParam.isEmpty());
    ASSERT_EQ(none.m->fixedIndex.size(), 9);
    EXPECT_EQ(none.m->fixedIndex.value(8), 8);

    Eigen::VectorXi flags = Eigen::VectorXi::Zero(9);
    flags(0) = flags(1) = 1;
    Model two(p.get(), full, Eigen::MatrixXd(0, 5), flags);
    EXPECT_EQ(two.m->freeIndex.value(1), 1);
    EXPECT_EQ(two.m->fixedIndex.value(0), 2);
    EXPECT_EQ(two.m->phasesOfParam.value(0), QVector<int>{0}); // a phase parameter that moves
    EXPECT_EQ(two.m->phasesOfParam.value(1), QVector<int>{0}); // and one at 0: it moves too
}

TEST(RefinementPatterns, SectionLayoutTiesAndLinks)
{
    auto p1 = magneticPhase(0), p2 = magneticPhase(0);
    p2->firstParameterIndex = 2;
    PowderPattern pat(10, 20, 1.0), pat2(10, 20, 1.0);
    pat.phases = {p1.get(), p2.get()};
    pat2.phases = {p1.get(), p2.get()};
    pat.backgroundType = 1;
    pat2.backgroundType = 0;
    pat2.backgroundCounts.clear(); // no background points: no slots
    pat2.patternConstraints.insert(QStringLiteral("wavelength"), 0);
    p1->crystalSystem = QStringLiteral("cubic");
    p2->crystalSystem = QStringLiteral("trigonal_H");
    pat.constrainLattice = true;

    const int start = 4, first = 45 * 2 + 5 + 7, second = 45 * 2 + 5;
    ASSERT_EQ(first, 102);
    Eigen::VectorXd full = Eigen::VectorXd::LinSpaced(start + first + second, 1, start + first + second);
    full.segment<3>(start) << 4.2, 4.3, 4.4;      // phase 1 in pattern 1
    full.segment<3>(start + 45) << 5.2, 5.3, 5.4; // phase 2 in pattern 1
    Eigen::VectorXd fixed = full;
    Eigen::VectorXi flags = Eigen::VectorXi::Zero(full.size());
    const int lambda2 = start + first + 90;
    polmat<double> m({}, Eigen::VectorXd(), Eigen::VectorXd(), {&pat, &pat2}, Eigen::VectorXd(), &fixed,
                     flags, Eigen::MatrixXd(0, 5), 1, false, false, false, Eigen::Vector2i(0, 0),
                     Eigen::Vector3d(0, 0, 1));
    m.createMaps();
    EXPECT_EQ(m.patternParameterStart(), start);
    EXPECT_EQ(m.modelPhases().size(), 2u);
    int count = 0;
    m.setPatternParameters(full, start, count);
    EXPECT_EQ(pat.lambda, full(start + 90));
    EXPECT_EQ(pat.origin, full(start + 95));
    EXPECT_EQ(pat.polyCoefficients(5), full(start + 101));
    EXPECT_EQ(pat2.lambda, full(lambda2));
    EXPECT_EQ(count, static_cast<int>(pat.weightedResiduals.size() + pat2.weightedResiduals.size()));

    Eigen::VectorXd out = full;
    m.applyPatternConstraints(out, start);
    EXPECT_EQ(out.segment<3>(start), Eigen::Vector3d(4.2, 4.2, 4.2));      // cubic
    EXPECT_EQ(out.segment<3>(start + 45), Eigen::Vector3d(5.2, 5.2, 5.4)); // trigonal_H: b only
    EXPECT_EQ(out(lambda2), full(start + 90));                             // wavelength taken from pattern 1
    EXPECT_EQ(fixed(lambda2), full(start + 90));                           // and stored as a fixed value
    EXPECT_EQ(out(start + 50), full(start + 50)); // everything else written back unchanged
    EXPECT_EQ(out(start + 95), full(start + 95)); // background slots are not written

    // A rhombohedral cell: the lengths follow a and the angles follow α, in the pattern and in the vector.
    p1->crystalSystem = QStringLiteral("trigonal_R");
    Eigen::VectorXd rhombohedral = full;
    rhombohedral.segment<6>(start) << 5.6, 5.7, 5.8, 55.4, 55.1, 54.9;
    m.setPatternParameters(rhombohedral, start, count);
    out = rhombohedral;
    m.applyPatternConstraints(out, start);
    EXPECT_EQ(out.segment<3>(start), Eigen::Vector3d(5.6, 5.6, 5.6));
    EXPECT_EQ(out.segment<3>(start + 3), Eigen::Vector3d(55.4, 55.4, 55.4));
    EXPECT_EQ(pat.beta[0], 55.4);
    EXPECT_EQ(pat.gamma[0], 55.4);
    // Other systems keep their angles as given (the ties are on lengths only).
    EXPECT_EQ(out.segment<3>(start + 48), rhombohedral.segment<3>(start + 48));
    p1->crystalSystem = QStringLiteral("cubic");

    // Without the pattern's lattice switch the lengths stay free.
    pat.constrainLattice = false;
    m.setPatternParameters(full, start, count); // the first pass tied the pattern's own values
    out = full;
    m.applyPatternConstraints(out, start);
    EXPECT_EQ(out.segment<3>(start), Eigen::Vector3d(4.2, 4.3, 4.4));
}

TEST(RefinementDriver, SphericalAnglesFoldedInTheResult)
{
    auto p = magneticPhase(1);
    p->sphericalCoordinates = true;
    std::vector<hkl> obs{
        hkltest::reflection(p.get(), Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 0, 1), 1.2)};
    for (double azimuth : {200.0, 560.0}) {
        Eigen::VectorXd all(9);
        all << 1, 90, azimuth, 0, 0, 0, 0, 1, 1;
        fitresults r = fit_mag<polmat<double>>(
            obs, Eigen::VectorXd::Ones(1), Eigen::VectorXd::Ones(1), {}, Eigen::VectorXd(), &all,
            Eigen::VectorXi::Zero(9), Eigen::MatrixXd(0, 5), 1, false, false, false, Eigen::Vector2i(0, 1),
            Eigen::Vector3d(1, 1, 1), nullptr, 50, 0.01, nullptr);
        EXPECT_NEAR(r.values(2), -160.0, 1e-9) << azimuth;
    }
}

TEST(RefinementDriver, ZeroModulusConstraintIsReported)
{
    struct Log : FitMonitor
    {
        QStringList plain;
        void insertPlainText(const QString& t) override { plain << t; }
        void insertHtml(const QString&) override {}
        bool stopRequested() override { return false; }
        void keepAlive() override {}
    } log;
    auto p = magneticPhase(1);
    std::vector<hkl> obs{
        hkltest::reflection(p.get(), Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 0, 1), 1.2),
        hkltest::reflection(p.get(), Eigen::Vector3d(0, 1, 0), Eigen::Vector3d(0, 0, 1), 1.2)};
    Eigen::VectorXd all = Eigen::VectorXd::Zero(9);
    all(7) = all(8) = 1;
    fitresults r =
        fit_mag<polmat<double>>(obs, Eigen::Vector2d(1, 1), Eigen::Vector2d(0.1, 0.1), {}, Eigen::VectorXd(),
                                &all, Eigen::VectorXi::Zero(9), row(9, 0, 0, 9, 2), 1, false, false, false,
                                Eigen::Vector2i(0, 2), Eigen::Vector3d(1, 1, 1), &log, 50, 0.01, nullptr);
    ASSERT_GE(log.plain.size(), 2);
    EXPECT_TRUE(log.plain[0].startsWith(
        "Constraint 1 was skipped: the moment whose modulus it sets has zero length"));
    EXPECT_TRUE(r.values.allFinite());
}

namespace {

// Two phases in one crystal with structural sections (one data set, isotropic extinction): an iron
// ferromagnet and an oxide without moments, seen by the same intensity observations.
struct TwoPhases
{
    std::unique_ptr<MagMode> iron = hkltest::makePhase(4.1, 4.6, 5.3),
                             oxide = hkltest::makePhase(4.1, 4.6, 5.3);
    std::vector<hkl> obs;

    TwoPhases()
    {
        for (MagMode* p : {iron.get(), oxide.get()})
            p->shelXtype = QStringLiteral("isotropic");
        hkltest::addMagneticAtom(*iron, hkltest::elementAtom("MFE3", Eigen::Vector3d::Zero(), 1.0, 0.3),
                                 Eigen::Vector3cd::Zero());
        hkltest::addCellAtom(*oxide, hkltest::elementAtom("O", Eigen::Vector3d(0.5, 0.5, 0.5), 1.0, 0.5));
        iron->firstParameterIndex = 0;
        iron->countModeFitParams(true, false, 1);
        oxide->firstParameterIndex = iron->totalParameterCount;
        oxide->countModeFitParams(true, false, 1);
        for (const Eigen::Vector3d& H :
             {Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(1, 1, 0), Eigen::Vector3d(0, 1, 1)}) {
            hkl r(H.x(), H.y(), H.z(), {iron.get(), oxide.get()}, 2, Eigen::Vector3d(0, 0, 1), 0);
            r.setdata(Eigen::VectorXd(), 1.2, 1.0, false, false, true);
            obs.push_back(r);
        }
    }
    // Structural entries of a phase: site(s) (x y z B occ), scale, lambda/2, extinction, twin population.
    static constexpr int kScale = 5, kHalf = 6, kExtinction = 7;
    int second() const { return iron->totalParameterCount; }
    // Full vector with the given copies (first phase, second phase) of scale, lambda/2 and extinction.
    Eigen::VectorXd full(Eigen::Vector2d scale, Eigen::Vector2d half, Eigen::Vector2d ext) const
    {
        Eigen::VectorXd p = Eigen::VectorXd::Zero(iron->totalParameterCount + oxide->totalParameterCount);
        const int o2 = second();
        p.segment<5>(0) << 0, 0, 0, 0.3, 1.0;
        p.segment<5>(o2) << 0.5, 0.5, 0.5, 0.5, 1.0;
        for (int a = 0; a < 2; ++a) {
            const int o = a == 0 ? 0 : o2;
            p(o + kScale) = scale(a);
            p(o + kHalf) = half(a);
            p(o + kExtinction) = ext(a);
            p(o + kExtinction + 1) = 1.0; // twin
        }
        const int mag = iron->nuclearParameterCount;
        p.segment<3>(mag) << 0.0, 0.0, 2.0;             // moment along c
        p(mag + 7) = 1.0;                               // domain
        p(mag + 8) = 0.6;                               // volume fraction (derived from the second phase's)
        p(o2 + oxide->nuclearParameterCount) = 1.0;     // domain
        p(o2 + oxide->nuclearParameterCount + 1) = 0.4; // volume fraction
        return p;
    }
};

} // namespace

TEST(RefinementResiduals, ScaleLambdaHalfAndExtinctionAreReadFromTheFirstPhase)
{
    TwoPhases t;
    const Eigen::Index n = static_cast<Eigen::Index>(t.obs.size());
    // Calculated intensities three ways: from the residuals (observed 0, sigma 1: calc = -residual),
    // from the all-observation pass and from the one-reflection calculation. All parameters fixed.
    auto calculated = [&](const Eigen::VectorXd& full, Eigen::VectorXd* fixedAfter = nullptr) {
        Eigen::VectorXd fixed = full, none, fvec(n);
        polmat<double> m(t.obs, Eigen::VectorXd::Zero(n), Eigen::VectorXd::Ones(n), {}, none, &fixed,
                         Eigen::VectorXi::Zero(full.size()), Eigen::MatrixXd(0, 5), 1, true, false, false,
                         Eigen::Vector2i(0, static_cast<int>(n)), Eigen::Vector3d(1, 1, 1));
        m.createMaps();
        EXPECT_EQ(m(none, fvec), 0);
        const Eigen::VectorXd fromResiduals = -fvec;
        const Eigen::VectorXd pass = m.calculatedValues(none);
        for (Eigen::Index i = 0; i < n; ++i) {
            const double single = m.ycal(none, t.obs[static_cast<size_t>(i)]);
            EXPECT_NEAR(pass(i), fromResiduals(i), 1e-12 * std::abs(fromResiduals(i))) << i;
            EXPECT_NEAR(single, fromResiduals(i), 1e-12 * std::abs(fromResiduals(i))) << i;
        }
        if (fixedAfter) *fixedAfter = fixed;
        return fromResiduals;
    };

    using V2 = Eigen::Vector2d;
    const Eigen::VectorXd unit = calculated(t.full(V2(1, 1), V2(0, 0), V2(0, 0)));
    ASSERT_GT(unit.minCoeff(), 0.0);
    Eigen::VectorXd fixedAfter;
    // Scale copies (2, 1): the first copy rules, and the intensity is linear in it.
    const Eigen::VectorXd two = calculated(t.full(V2(2, 1), V2(0, 0), V2(0, 0)), &fixedAfter);
    for (Eigen::Index i = 0; i < n; ++i)
        EXPECT_NEAR(two(i), 2 * unit(i), 1e-12 * unit(i)) << i;
    EXPECT_EQ(fixedAfter(t.second() + TwoPhases::kScale), 2.0); // the copy is tied to the first
    EXPECT_NEAR(fixedAfter(t.iron->totalParameterCount - 1), 0.6, 1e-15);

    // Extinction and lambda/2: copies (e, 0) act as (e, e), and differently from (0, 0).
    struct Case
    {
        V2 half, ext;
    };
    for (const Case& c :
         {Case{V2(0.1, 0), V2(0, 0)}, Case{V2(0, 0), V2(150, 0)}, Case{V2(0, 0.1), V2(0, 150)}}) {
        const V2 firstHalf(c.half(0), c.half(0)), firstExt(c.ext(0), c.ext(0));
        const Eigen::VectorXd mixed = calculated(t.full(V2(1, 1), c.half, c.ext), &fixedAfter);
        const Eigen::VectorXd tied = calculated(t.full(V2(1, 1), firstHalf, firstExt));
        for (Eigen::Index i = 0; i < n; ++i)
            EXPECT_NEAR(mixed(i), tied(i), 1e-12 * tied(i)) << i;
        EXPECT_EQ(fixedAfter(t.second() + TwoPhases::kHalf), c.half(0));
        EXPECT_EQ(fixedAfter(t.second() + TwoPhases::kExtinction), c.ext(0));
        if (c.half(0) != 0 || c.ext(0) != 0)
            EXPECT_GT((mixed - unit).cwiseAbs().maxCoeff(), 1e-6 * unit.maxCoeff());
        else
            EXPECT_EQ(mixed, unit); // the second phase's copies have no effect
    }
}

TEST(RefinementResiduals, OneAppliedFieldPerLocalSusceptibilityPhase)
{
    auto p = magneticPhase(2); // two sites: 7 entries each, one domain, fraction
    p->localSusceptibility = true;
    p->appliedField = Eigen::Vector3d(0, 0, 1);
    auto moments = [&](double h1, double h2, Eigen::VectorXd* fixedAfter = nullptr) {
        Eigen::VectorXd full = Eigen::VectorXd::Zero(p->totalParameterCount);
        full.segment<6>(0) << 1, 1, 2, 0, 0, 0;
        full.segment<6>(7) << 3, 3, 0.5, 0, 0, 0;
        full(6) = h1;
        full(13) = h2;
        full(14) = full(15) = 1;
        Model model(p.get(), full);
        Eigen::VectorXd x, fvec(1);
        (*model.m)(x, fvec);
        if (fixedAfter) *fixedAfter = model.fixed;
        EXPECT_NEAR(p->appliedField.norm(), h1, 1e-15);
        return std::make_pair(p->sites[0]->moment.real().eval(), p->sites[1]->moment.real().eval());
    };
    Eigen::VectorXd fixedAfter;
    const auto unit = moments(1, 1);
    ASSERT_NEAR(unit.second.norm(), 0.5, 1e-12); // chi33 H along c of the cubic cell
    const auto mixed = moments(2, 5, &fixedAfter);
    EXPECT_TRUE(mixed.first.isApprox(2 * unit.first, 1e-12));
    EXPECT_TRUE(mixed.second.isApprox(2 * unit.second, 1e-12)); // the second site feels the first's field
    EXPECT_EQ(fixedAfter(13), 2.0);                             // and its entry is tied to it
}

TEST(RefinementLayout, PositionsTheModelDoesNotRead)
{
    TwoPhases t;
    // One more data set: scale and lambda/2 of data sets 1 and 2, then extinction.
    for (MagMode* p : {t.iron.get(), t.oxide.get()})
        p->countModeFitParams(true, false, 2);
    t.oxide->firstParameterIndex = t.iron->totalParameterCount;
    const int o2 = t.oxide->firstParameterIndex;
    const int vf1 = t.iron->totalParameterCount - 1;
    const int twin1 = t.iron->nuclearParameterCount - 1, twin2 = o2 + t.oxide->nuclearParameterCount - 1;
    const int domain1 = t.iron->nuclearParameterCount + 7, domain2 = o2 + t.oxide->nuclearParameterCount;
    using P = std::pair<int, int>;
    std::vector<P> expected{P(twin1, -1), P(domain1, -1), P(vf1, -1),   P(o2 + 5, 5), P(o2 + 6, 6),
                            P(o2 + 7, 7), P(o2 + 8, 8),   P(o2 + 9, 9), P(twin2, -1), P(domain2, -1)};
    std::vector<P> got = polmat_detail::dependentPositions({t.iron.get(), t.oxide.get()}, true, 2);
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);

    // Another extinction model in the second phase: its entries are unused, not tied.
    t.oxide->useBeckerCoppens = true;
    t.oxide->countModeFitParams(true, false, 2);
    got = polmat_detail::dependentPositions({t.iron.get(), t.oxide.get()}, true, 2);
    EXPECT_NE(std::find(got.begin(), got.end(), P(o2 + 9, -1)), got.end());
    EXPECT_NE(std::find(got.begin(), got.end(), P(o2 + 10, -1)), got.end());

    // Powder patterns alone read none of the single-crystal scales, ratios and extinction.
    got = polmat_detail::dependentPositions({t.iron.get(), t.oxide.get()}, true, 2, false);
    for (int q : {5, 6, 7, 8, 9, o2 + 5, o2 + 6, o2 + 7, o2 + 8, o2 + 9, o2 + 10})
        EXPECT_NE(std::find(got.begin(), got.end(), P(q, -1)), got.end()) << q;
    EXPECT_EQ(got.size(), 11u + 5u); // and the two twins, two domains, first fraction

    // Without structural sections only the derived populations and fraction remain, and a
    // local-susceptibility phase's field entries after the first site.
    auto chi = magneticPhase(3);
    chi->localSusceptibility = true;
    got = polmat_detail::dependentPositions({chi.get()}, false, 1);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<P>{P(13, 6), P(20, 6), P(21, -1)}));
}

TEST(RefinementResiduals, PolarisationMatrixElementsShareOneStructureFactorPass)
{
    // A ferromagnet with a lambda/2 contamination; nine elements each of two reflections, and a third
    // reflection with another vertical axis right after the second (it must not join its run), one of
    // whose elements has another analyser efficiency.
    auto p = hkltest::makePhase(4.1, 4.6, 5.3);
    p->shelXtype = QStringLiteral("isotropic");
    hkltest::addMagneticAtom(*p, hkltest::elementAtom("MFE3", Eigen::Vector3d::Zero(), 1.0, 0.3),
                             Eigen::Vector3cd::Zero());
    p->firstParameterIndex = 0;
    p->countModeFitParams(true, false, 1);
    std::vector<hkl> obs;
    struct Reflection
    {
        Eigen::Vector3d H, vertical;
    };
    for (const Reflection& r : {Reflection{{1, 1, 0}, {0, 0, 1}}, Reflection{{1, 0, 0}, {0, 0, 1}},
                                Reflection{{1, 0, 0}, {0, 1, 0}}})
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                hkl o = hkltest::reflection(p.get(), r.H, r.vertical, 1.2);
                o.Pin = Eigen::Vector3d::Unit(i);
                o.Pout = Eigen::Vector3d::Unit(j);
                obs.push_back(o);
            }
    obs[22].polarisation = 0.9;
    const Eigen::Index n = static_cast<Eigen::Index>(obs.size());
    Eigen::VectorXd full = Eigen::VectorXd::Zero(p->totalParameterCount);
    full.segment<5>(0) << 0, 0, 0, 0.3, 1.0;
    full(5) = 1.0;  // scale
    full(6) = 0.05; // lambda/2
    full(8) = 1.0;  // twin
    const int mag = p->nuclearParameterCount;
    full.segment<3>(mag) << 1.2, -0.7, 2.1;
    full(mag + 7) = full(mag + 8) = 1.0;
    Eigen::VectorXd fixed = full, none, fvec(n);
    polmat<double> m(obs, Eigen::VectorXd::Zero(n), Eigen::VectorXd::Ones(n), {}, none, &fixed,
                     Eigen::VectorXi::Zero(full.size()), Eigen::MatrixXd(0, 5), 1, true, false, false,
                     Eigen::Vector2i(static_cast<int>(n), 0), Eigen::Vector3d(1, 1, 1));
    m.createMaps();
    m(none, fvec);
    Eigen::VectorXd last;
    ASSERT_TRUE(m.lastCalculatedValues(none, last));
    EXPECT_EQ(last, -fvec);
    // Each element computed on its own, from scratch.
    for (Eigen::Index i = 0; i < n; ++i)
        EXPECT_NEAR(last(i), m.ycal(none, obs[static_cast<size_t>(i)]), 1e-12) << i;
    EXPECT_GT(std::abs(last(22) - last(13)), 1e-3); // the third reflection differs from the second
    EXPECT_EQ(m.calculatedValues(none), last);

    // The last evaluation's values serve only at its own parameters.
    fixed(mag) = 1.3;
    EXPECT_FALSE(m.lastCalculatedValues(none, last));
}
