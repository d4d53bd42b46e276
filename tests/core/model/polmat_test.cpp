// Layout, constraint expansion, pattern linking, maps and the residual rules of the refinement model.
#include <gtest/gtest.h>

#include <cmath>

#include "model/fit_mag.h"
#include "hkl_test_helpers.h"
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
    EXPECT_TRUE(two.m->phasesOfParam.value(1).isEmpty());      // a value of 0 does not move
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
