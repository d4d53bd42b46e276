// Moments and local susceptibility tensors of operator-table phases kept to their sites.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "magmode_test_helpers.h"
#include "model/site_symmetrise.h"

using namespace magmode_test;

namespace {

using cd = std::complex<double>;
using V = Eigen::Vector3d;
using M3 = Eigen::Matrix3d;

struct Row
{
    M3 R;
    V t;
    M3 U;
    double phase;
};

void setTable(MagMode& p, const std::vector<Row>& rows, int irreps)
{
    p.numberOfIrreps = irreps;
    for (const Row& r : rows) {
        p.operatorRotations.push_back(r.R);
        p.operatorTranslations.push_back(r.t);
        p.operatorMomentMatrices.push_back(r.U);
        p.operatorPhases.push_back(r.phase);
    }
}

MagMode* phaseWith(const std::array<double, 6>& cell, const V& k, const std::vector<Row>& rows, int irreps = 1)
{
    auto* p = new MagMode;
    p->setCell(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]);
    p->propagationVector = k;
    p->propagationVectorStar = {k};
    if (p->magneticDomains.empty()) p->magneticDomains.push_back(Domain(M3::Identity(), V::Zero()));
    setTable(*p, rows, irreps);
    return p;
}

AtomInfo* addSite(MagMode& p, const V& x, const V& re, const V& im, double phase = 0)
{
    AtomInfo* s = newAtom("MFE3", x);
    s->hasMagneticFormFactor = true;
    s->momentReal = re;
    s->momentImag = im;
    s->phase = phase;
    p.sites.push_back(s);
    p.magneticSites.push_back(int(p.sites.size()) - 1);
    return s;
}

const M3 I3 = M3::Identity();
const M3 twoB = mat(-1, 0, 0, 0, 1, 0, 0, 0, -1);
const M3 twoX = mat(1, 0, 0, 0, -1, 0, 0, 0, -1);
const M3 twoZ = mat(-1, 0, 0, 0, -1, 0, 0, 0, 1);
const M3 fourZ = mat(0, -1, 0, 1, 0, 0, 0, 0, 1);

// |M_perp|^2 of the magnetic cell at Q: the atom at x + L carries S exp(2 pi i k.L) + c.c., so the
// satellite H - k sums S exp(2 pi i Q.x) and H + k sums S* exp(2 pi i Q.x) (minus: satellite of -k).
double perpendicular(const MagMode& p, const V& Q, bool minus)
{
    M3 axes, reciprocal;
    for (int i = 0; i < 3; ++i) {
        axes.col(i) = p.realBasisVectors[std::size_t(i)].normalized();
        reciprocal.col(i) = p.reciprocalBasisVectors[std::size_t(i)];
    }
    Eigen::Vector3cd F = Eigen::Vector3cd::Zero();
    for (const AtomInfo* a : p.magneticCellAtoms.front()) {
        const Eigen::Vector3cd S = minus ? Eigen::Vector3cd(a->moment) : Eigen::Vector3cd(a->moment.conjugate());
        F += std::exp(cd(0, 2 * M_PI * Q.dot(a->position))) * (axes.cast<cd>() * S);
    }
    const V q = (reciprocal * Q).normalized();
    const Eigen::Vector3cd perp = F - q.cast<cd>() * q.cast<cd>().dot(F);
    return perp.squaredNorm();
}

// |M_perp| equal over the images of each satellite under the table's rotations (an image that turns k into
// -k lands on a satellite of the other sign).
void expectEquivalentsEqual(MagMode& p, const V& k, const std::vector<M3>& rotations)
{
    for (std::size_t j = 0; j < p.magneticSites.size(); ++j)
        p.calcMoment(int(j));
    p.rebuildCell = true;
    ASSERT_TRUE(p.genmagcell());
    int compared = 0;
    for (int h = -2; h <= 2; ++h)
        for (int kk = -2; kk <= 2; ++kk)
            for (int l = -2; l <= 2; ++l) {
                const V Q = V(h, kk, l) - k;
                if (Q.norm() < 1e-9) continue;
                const double F = perpendicular(p, Q, true);
                for (const M3& R : rotations) {
                    const V Qe = R.inverse().transpose() * Q; // (R x).Qe = x.Q
                    const V Hm = Qe + k, Hp = Qe - k;
                    const bool minus = (Hm - Hm.array().round().matrix()).norm() < 1e-9;
                    ASSERT_TRUE(minus || (Hp - Hp.array().round().matrix()).norm() < 1e-9);
                    EXPECT_NEAR(perpendicular(p, Qe, minus), F, 1e-9 * (1 + F)) << Q.transpose() << " / " << Qe.transpose();
                    ++compared;
                }
            }
    EXPECT_GT(compared, 124);
}

} // namespace

// A special site of an operator-table phase beside (where the table allows one) a general site: Apply's
// projection against the one worked out here from the operations keeping the site, with a word exactly where
// the typed moment breaks it; afterwards |M_perp| is equal over each set of equivalent satellites.
//  - Copies 5 and 9 mA apart (a site 2.5 and 4.5 mA off the 2-fold) are merged by the cell generation and so
//    are on the axis: projected. 12 mA apart they are two atoms, a general position: kept.
//  - An operation that turns k into -k holds S to exp(2 pi i phi) U S* (the real structure
//    S exp(2 pi i k.L) + c.c. kept by it): the projection is (S + exp(2 pi i phi) U S*) / 2 on the complex
//    moment S = (Re + i Im) exp(2 pi i phi_site); the general site's image is the conjugate's, so that its
//    satellites of k and of -k are each other's equivalents.
//  - Two irreps: each part is held by its irrep's block, the first (2z) on Re x, the second (2z') on the
//    others: a part survives where its block's matrix keeps it.
TEST(SiteSymmetrise, MomentsOfOperatorTablesKeepTheirSite)
{
    struct Case
    {
        const char* what;
        std::array<double, 6> cell;
        V k;
        std::vector<Row> rows;
        int irreps;
        V site;
        double sitePhase;
        V typedRe, typedIm;
        bool general; // a general site beside it
    };
    const V zero = V::Zero(), typedRe(1.5, 1, 0.5), typedIm(0.2, -0.3, 0.4);
    const std::array<double, 6> oblique{5, 6, 7, 90, 100, 90}, box{5, 6, 7, 90, 90, 90};
    const std::vector<Row> twofoldB{{I3, zero, I3, 0}, {twoB, zero, twoB, 0}};
    const Case cases[] = {
        {"copies 5 mA apart", oblique, zero, twofoldB, 1, V(0.0005, 0.3, 0), 0, typedRe, zero, true},
        {"copies 9 mA apart", oblique, zero, twofoldB, 1, V(0.0009, 0.3, 0), 0, typedRe, zero, true},
        {"copies 12 mA apart", oblique, zero, twofoldB, 1, V(0.0012, 0.3, 0), 0, typedRe, zero, true},
        {"2x reversing k, phase 0", box, V(0, 0, 0.3), {{I3, zero, I3, 0}, {twoX, zero, twoX, 0}}, 1,
         V(0.2, 0, 0), 0, typedRe, typedIm, true},
        {"2x reversing k, phase 1/4, site phase 0.1", box, V(0, 0, 0.3),
         {{I3, zero, I3, 0}, {twoX, zero, twoX, 0.25}}, 1, V(0.2, 0, 0), 0.1, typedRe, typedIm, true},
        {"2x reversing k, at (0.2 1/2 0), a lattice translation away", box, V(0, 0.2, 0.3),
         {{I3, zero, I3, 0}, {twoX, zero, twoX, 0}}, 1, V(0.2, 0.5, 0), 0, typedRe, typedIm, false},
        {"two irreps 2z and 2z'", box, zero,
         {{I3, zero, I3, 0}, {twoZ, zero, twoZ, 0}, {I3, zero, I3, 0}, {twoZ, zero, -twoZ, 0}}, 2, zero, 0,
         typedRe, zero, false},
    };
    const QString word = QStringLiteral("is projected onto the directions the site allows");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<MagMode> p(phaseWith(c.cell, c.k, c.rows, c.irreps));
        AtomInfo* special = addSite(*p, c.site, c.typedRe, c.typedIm, c.sitePhase);
        if (c.general) addSite(*p, V(0.13, 0.27, 0.41), V(0.3, 0.7, 1.1), c.k.norm() > 0 ? V(0.2, -0.4, 0.6) : zero);
        if (c.irreps == 2) {
            p->irrepOfComponent = Eigen::MatrixXi::Ones(1, 6);
            p->irrepOfComponent(0, 0) = 0;
        }
        const M3 G = sitesymmetry::metricOf(c.cell[0], c.cell[1], c.cell[2], c.cell[3], c.cell[4], c.cell[5]);

        // The projection worked out here from the table's second row (it and the identity keep the site).
        Eigen::Vector3cd S = (c.typedRe.cast<cd>() + cd(0, 1) * c.typedIm.cast<cd>()) * e(c.sitePhase);
        const Row& r = c.rows[1];
        V image = r.R * c.site + r.t - c.site;
        const V L = image.array().round().matrix();
        image -= L;
        const bool keeps = std::sqrt(image.dot(G * image)) < 0.01;
        const M3 U = r.U; // lengths cancel for these diagonal matrices
        Eigen::Vector3cd kept = S;
        if (keeps && c.irreps == 2) {
            const M3& U2 = c.rows[3].U;
            for (int i = 0; i < 3; ++i) {
                // Re x goes by the first block, every other part by the second.
                const double re = (i == 0 ? U : U2)(i, i) > 0 ? S[i].real() : 0.0;
                const double im = U2(i, i) > 0 ? S[i].imag() : 0.0;
                kept[i] = cd(re, im);
            }
        } else if (keeps) {
            const cd f = e(r.phase - c.k.dot(L));
            kept = (S + f * (U.cast<cd>() * S.conjugate())) / 2.0;
            if ((r.R.transpose() * c.k - c.k).norm() < 1e-9) kept = (S + f * (U.cast<cd>() * S)) / 2.0;
        }
        kept *= std::conj(e(c.sitePhase));
        const V keptRe = kept.real(), keptIm = kept.imag();
        const bool breaks = (keptRe - c.typedRe).cwiseAbs().maxCoeff() > 1e-9;
        const bool breaksIm = (keptIm - c.typedIm).cwiseAbs().maxCoeff() > 1e-9;

        const QStringList said = sitesymmetry::symmetriseMoments(*p);
        EXPECT_EQ(said.filter(word).size(), int(breaks) + int(breaksIm)) << said.join('\n').toStdString();
        EXPECT_LT((special->momentReal - keptRe).cwiseAbs().maxCoeff(), 1e-9)
            << special->momentReal.transpose() << " against " << keptRe.transpose();
        EXPECT_LT((special->momentImag - keptIm).cwiseAbs().maxCoeff(), 1e-9)
            << special->momentImag.transpose() << " against " << keptIm.transpose();
        // Applied again, a moment the site allows is kept without a word.
        EXPECT_TRUE(sitesymmetry::symmetriseMoments(*p).isEmpty());

        // The spin table's and the fit's map: the parts it frees are those the projection can give.
        Eigen::Matrix<double, 6, 6> P;
        if (keeps) {
            ASSERT_TRUE(sitesymmetry::momentPartsProjection(*p, 0, P));
            EXPECT_LT((P * P - P).cwiseAbs().maxCoeff(), 1e-9);
        }
        expectEquivalentsEqual(*p, c.k, {I3, r.R});
    }
}

// A table whose products give one operation two moment matrices (or phases) is refused by its rows.
TEST(SiteSymmetrise, ATableThatGivesOneOperationTwoMomentMatricesNamesItsRows)
{
    struct Case
    {
        const char* what;
        V k;
        std::vector<Row> rows;
        int irreps;
        const char* named; // empty: consistent
        std::array<int, 6> parts{}; // the irrep of each part (Re x, y, z, Im x, y, z) of the site, for two
    };
    const V zero = V::Zero(), centre(0.5, 0.5, 0.5);
    const M3 fourZi = fourZ.transpose();
    // P4 and P4': each block a group. With Re x in the first irrep and Re y in the second, the 4-fold's
    // image of x (along y) is carried on by the second block: twice, -x by the first block's 2z but +x by
    // this split.
    const std::vector<Row> p4AndP4primed{{I3, zero, I3, 0},     {fourZ, zero, fourZ, 0},   {twoZ, zero, twoZ, 0},
                                         {fourZi, zero, fourZi, 0}, {I3, zero, I3, 0},      {fourZ, zero, -fourZ, 0},
                                         {twoZ, zero, twoZ, 0},  {fourZi, zero, -fourZi, 0}};
    const Case cases[] = {
        {"2z and 2z' both", zero, {{I3, zero, I3, 0}, {twoZ, zero, twoZ, 0}, {twoZ, zero, -twoZ, 0}}, 1,
         "row 3 with the rows before it gives the operation (-x, -y, z) another moment matrix or phase than row 2"},
        // The centring twice is the lattice translation (1, 1, 1): exp(2 pi i k.(1, 1, 1)) = -1 asks for a
        // phase 1/4 or 3/4.
        {"body centring with phase 0 and k (0 0 1/2)", V(0, 0, 0.5), {{I3, zero, I3, 0}, {I3, centre, I3, 0}}, 1,
         "row 2 with the rows before it gives the operation (x, y, z) another moment matrix or phase than row 1 "
         "(the identity)"},
        {"body centring with phase 1/4 and k (0 0 1/2)", V(0, 0, 0.5), {{I3, zero, I3, 0}, {I3, centre, I3, 0.25}},
         1, ""},
        // The 4-fold four times is the identity, with the phase 4 x 1/8 at k = 0.
        {"a 4-fold with phase 1/8 at k = 0", zero, {{I3, zero, I3, 0}, {fourZ, zero, fourZ, 0.125}}, 1,
         "row 2 with the rows before it gives the operation (x, y, z) another moment matrix or phase than row 1"},
        {"second irrep's 2z' twice over", zero,
         {{I3, zero, I3, 0}, {twoZ, zero, twoZ, 0}, {twoZ, zero, twoZ, 0}, {I3, zero, I3, 0}, {twoZ, zero, -twoZ, 0},
          {twoZ, zero, twoZ, 0}},
         2, "row 3' with the rows before it gives the operation (-x, -y, z) another moment matrix or phase than row 2'"},
        {"two consistent irreps", zero,
         {{I3, zero, I3, 0}, {twoZ, zero, twoZ, 0}, {I3, zero, I3, 0}, {twoZ, zero, -twoZ, 0}}, 2, ""},
        {"P4 and P4' split between x and y", zero, p4AndP4primed, 2,
         "inconsistent for site 1 (MFE3): with its moment's parts split between the two irreps as they are, "
         "rows 2 and 2' with the rows before them give the operation (-x, -y, z) another map of the moment than "
         "rows 3 and 3' give it",
         {0, 1, 0, 0, 1, 0}},
        {"P4 and P4' split between the plane and z", zero, p4AndP4primed, 2, "", {0, 0, 1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<MagMode> p(phaseWith({5, 5, 6, 90, 90, 90}, c.k, c.rows, c.irreps));
        addSite(*p, V(0.1, 0.2, 0.3), V(1, 0, 0), V::Zero());
        if (c.irreps == 2) {
            p->irrepOfComponent = Eigen::MatrixXi::Zero(1, 6);
            for (int i = 0; i < 6; ++i)
                p->irrepOfComponent(0, i) = c.parts[std::size_t(i)];
        }
        const QString said = sitesymmetry::tableConflict(*p);
        if (!*c.named)
            EXPECT_TRUE(said.isEmpty()) << said.toStdString();
        else
            EXPECT_TRUE(said.contains(QLatin1String(c.named))) << said.toStdString();
    }
}

// A local susceptibility tensor on a special position is averaged over the rotations of the table's
// operations that keep its site, in the local frame (x along a*, z along c): a 4-fold along c leaves
// chi11 = chi22 and chi33; a 2-fold along b in an oblique cell (b along the local y) leaves chi12 = chi23 = 0.
// With the field along the axis the induced moments of the special site and of a general site beside it
// then have the table's symmetry: |M_perp| equal over each set of equivalent reflections.
TEST(SiteSymmetrise, LocalSusceptibilityTensorsKeepTheirSite)
{
    struct Case
    {
        const char* what;
        std::array<double, 6> cell;
        Row row;
        V site;
        M3 kept; // worked out by hand from the typed tensor
        V field; // along the axis, in the laboratory
    };
    M3 typed;
    typed << 1.0, 0.3, -0.2, 0.3, 2.0, 0.5, -0.2, 0.5, 3.0;
    const V zero = V::Zero();
    const Case cases[] = {
        {"4 along c", {5, 5, 6, 90, 90, 90}, {fourZ, zero, fourZ, 0}, zero, mat(1.5, 0, 0, 0, 1.5, 0, 0, 0, 3),
         V(0, 0, 1)},
        {"2 along b, oblique", {5, 6, 7, 90, 100, 90}, {twoB, zero, twoB, 0}, V(0, 0.3, 0),
         mat(1, 0, -0.2, 0, 2, 0, -0.2, 0, 3), V::Zero()},
        {"2 along b, a general site", {5, 6, 7, 90, 100, 90}, {twoB, zero, twoB, 0}, V(0.1, 0.3, 0.2), typed,
         V::Zero()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<MagMode> p(phaseWith(c.cell, zero, {{I3, zero, I3, 0}, c.row}));
        p->localSusceptibility = true;
        // The field along b, the 2-fold's axis, where the case gives none.
        p->appliedField = c.field.norm() > 0 ? c.field : V(p->realBasisVectors[1].normalized());
        AtomInfo* s = addSite(*p, c.site, zero, zero);
        s->localChi = typed;
        AtomInfo* general = addSite(*p, V(0.13, 0.27, 0.41), zero, zero);
        general->localChi = mat(0.7, 0.1, 0.2, 0.1, 0.9, -0.3, 0.2, -0.3, 1.1);
        const QStringList said = sitesymmetry::symmetriseMoments(*p);
        const bool breaks = (c.kept - typed).cwiseAbs().maxCoeff() > 1e-9;
        // the word names the tensor as it was: (chi11 1, chi22 2, ...)
        EXPECT_EQ(said.filter(QStringLiteral("local susceptibility tensor (chi11 1, chi22 2, chi33 3, chi12 0.3, "
                                             "chi13 -0.2, chi23 0.5) breaks the symmetry"))
                      .size(),
                  int(breaks))
            << said.join('\n').toStdString();
        for (const QString& w : said)
            EXPECT_TRUE(w.startsWith(QStringLiteral("site 1 "))) << w.toStdString();
        EXPECT_LT((M3(s->localChi) - c.kept).cwiseAbs().maxCoeff(), 1e-9) << M3(s->localChi);
        EXPECT_TRUE(sitesymmetry::symmetriseMoments(*p).isEmpty());
        std::vector<M3> rotations{I3};
        for (M3 R = c.row.R; (R - I3).cwiseAbs().maxCoeff() > 1e-9; R = c.row.R * R)
            rotations.push_back(R);
        expectEquivalentsEqual(*p, zero, rotations);
    }
}

// Two roads the check did not take, against the mean over the operations keeping the site worked out here:
//  - a 3-fold along [111] with k = (0, 0, 1/2), which takes k to neither k nor -k: the generation applies it
//    as it applies one keeping k, so a site on the axis holds S = (S + R S + R^2 S) / 3 (no lattice
//    translation, no phase);
//  - a person's own basis vectors with two irreps, 2z in the first block and 2z' in the second: each vector
//    goes whole by its irrep's block, the first kept along z ((1 + 2z) / 2), the second in the plane
//    ((1 - 2z) / 2); their coefficients stay.
TEST(SiteSymmetrise, OperationsOutsideTheLittleGroupAndBasisVectorsOfTwoIrrepsKeepTheSiteMean)
{
    const V zero = V::Zero();
    const QString word = QStringLiteral("is projected onto the directions the site allows");
    {
        SCOPED_TRACE("3-fold along [111], k (0 0 1/2)");
        const M3 three = mat(0, 0, 1, 1, 0, 0, 0, 1, 0);
        const V k(0, 0, 0.5), x(0.1, 0.1, 0.1), re(1.5, 1, 0.5), im(0.2, -0.3, 0.4);
        std::unique_ptr<MagMode> p(phaseWith({5, 5, 5, 90, 90, 90}, k, {{I3, zero, I3, 0}, {three, zero, three, 0}}));
        AtomInfo* site = addSite(*p, x, re, im);
        const Eigen::Vector3cd S = re.cast<cd>() + cd(0, 1) * im.cast<cd>();
        const Eigen::Vector3cd mean = (S + three.cast<cd>() * S + (three * three).cast<cd>() * S) / 3.0;
        const QStringList said = sitesymmetry::symmetriseMoments(*p);
        EXPECT_EQ(said.filter(word).size(), 2) << said.join('\n').toStdString();
        EXPECT_LT((site->momentReal - mean.real()).cwiseAbs().maxCoeff(), 1e-12) << site->momentReal.transpose();
        EXPECT_LT((site->momentImag - mean.imag()).cwiseAbs().maxCoeff(), 1e-12) << site->momentImag.transpose();
        EXPECT_TRUE(sitesymmetry::symmetriseMoments(*p).isEmpty());
        EXPECT_TRUE(sitesymmetry::tableConflict(*p).isEmpty());
    }
    {
        SCOPED_TRACE("basis vectors of 2z and 2z'");
        std::unique_ptr<MagMode> p(phaseWith(
            {5, 5, 6, 90, 90, 90}, zero,
            {{I3, zero, I3, 0}, {twoZ, zero, twoZ, 0}, {I3, zero, I3, 0}, {twoZ, zero, -twoZ, 0}}, 2));
        p->useBasisVectors = true;
        AtomInfo* site = addSite(*p, zero, V(1, 0.5, 0), zero);
        p->irrepOfComponent = Eigen::MatrixXi::Zero(1, 6);
        p->irrepOfComponent(0, 1) = 1; // the second vector is the second irrep's
        Eigen::MatrixXd B(2, 6);
        B << 1, 0.5, 2, 0, 0, 0, 1, 0.5, 2, 0.3, 0, 0;
        p->basisVectors = {B};
        Eigen::Matrix<double, 6, 6> first = Eigen::Matrix<double, 6, 6>::Zero(), second = first;
        for (int c = 0; c < 6; ++c) {
            const double along = twoZ(c % 3, c % 3); // 2z keeps z, 2z' (-2z) keeps x and y
            first(c, c) = (1 + along) / 2;
            second(c, c) = (1 - along) / 2;
        }
        const Eigen::Matrix<double, 6, 1> v1 = first * B.row(0).transpose(), v2 = second * B.row(1).transpose();
        const QStringList said = sitesymmetry::symmetriseMoments(*p);
        EXPECT_EQ(said.filter(QStringLiteral("its basis vector")).size(), 2) << said.join('\n').toStdString();
        const Eigen::MatrixXd& kept = p->basisVectors[0];
        EXPECT_LT((kept.row(0).transpose() - v1).cwiseAbs().maxCoeff(), 1e-12) << kept;
        EXPECT_LT((kept.row(1).transpose() - v2).cwiseAbs().maxCoeff(), 1e-12) << kept;
        EXPECT_EQ(site->momentReal, V(1, 0.5, 0));
        // The moment is the coefficients' sum of the projected vectors.
        const Eigen::Matrix<double, 6, 1> m = v1 + 0.5 * v2;
        EXPECT_LT((site->moment - Eigen::Vector3cd(cd(m[0], m[3]), cd(m[1], m[4]), cd(m[2], m[5]))).norm(), 1e-12)
            << site->moment.transpose();
        EXPECT_TRUE(sitesymmetry::symmetriseMoments(*p).isEmpty());
    }
}
