// Magnetic domains of a structure given by a magnetic space group or an operator table: every domain is the
// image of the whole first domain. Cmc'm' in the hexagonal cell (the Mn3Sn structure) with the lost
// three-fold as a domain operation, which does not normalise the group, checked against an expansion written
// here and against the symmetry the domain must have, the conjugated group.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "magmode_test_helpers.h"

using namespace magmode_test;

namespace {

using cd = std::complex<double>;

struct Op
{
    Eigen::Matrix3d R;
    Eigen::Vector3d t;
    int theta;
};

struct Atom
{
    Eigen::Vector3d r;
    Eigen::Vector3cd m;
};

Eigen::Vector3d wrapped(Eigen::Vector3d r)
{
    for (int i = 0; i < 3; ++i)
        r[i] -= std::floor(r[i]);
    return r;
}

double periodicDistance(const Eigen::Vector3d& a, const Eigen::Vector3d& b)
{
    Eigen::Vector3d d = a - b;
    for (int i = 0; i < 3; ++i)
        d[i] -= std::round(d[i]);
    return d.norm();
}

Eigen::Vector3cd axial(const Eigen::Matrix3d& R, int theta, const Eigen::Vector3cd& m)
{
    return (theta * R.determinant() * R).cast<cd>() * m;
}

// Cmc'm' (the centring is a lattice translation of the hexagonal cell): the operations of Cmcm with the
// c-glide, the mirror normal to c and their products with the inversion primed, turned from the
// orthohexagonal axes (a, a + 2b, c) into the hexagonal ones.
std::vector<Op> cmcmPrimedInHexagonalCell()
{
    const Eigen::Matrix3d P = mat(1, 1, 0, 0, 2, 0, 0, 0, 1);
    const Op ortho[] = {
        {mat(1, 0, 0, 0, 1, 0, 0, 0, 1), {0, 0, 0}, 1},
        {mat(-1, 0, 0, 0, -1, 0, 0, 0, 1), {0, 0, 0.5}, -1},
        {mat(-1, 0, 0, 0, 1, 0, 0, 0, -1), {0, 0, 0.5}, -1},
        {mat(1, 0, 0, 0, -1, 0, 0, 0, -1), {0, 0, 0}, 1},
        {mat(-1, 0, 0, 0, -1, 0, 0, 0, -1), {0, 0, 0}, 1},
        {mat(1, 0, 0, 0, 1, 0, 0, 0, -1), {0, 0, 0.5}, -1},
        {mat(1, 0, 0, 0, -1, 0, 0, 0, 1), {0, 0, 0.5}, -1},
        {mat(-1, 0, 0, 0, 1, 0, 0, 0, 1), {0, 0, 0}, 1},
    };
    std::vector<Op> ops;
    for (const Op& o : ortho)
        ops.push_back({P * o.R * P.inverse(), P * o.t, o.theta});
    return ops;
}

bool containsOperation(const std::vector<Op>& group, const Op& g)
{
    for (const Op& h : group)
        if ((h.R - g.R).norm() < 1e-9 && periodicDistance(h.t, g.t) < 1e-9 && h.theta == g.theta) return true;
    return false;
}

// The moment averaged over the operations that leave the site in place: one the site symmetry allows.
Eigen::Vector3cd allowedMoment(const std::vector<Op>& group, const Eigen::Vector3d& r,
                               const Eigen::Vector3cd& m)
{
    Eigen::Vector3cd sum = Eigen::Vector3cd::Zero();
    int n = 0;
    for (const Op& g : group) {
        if (periodicDistance(g.R * r + g.t, r) > 1e-9) continue;
        sum += axial(g.R, g.theta, m);
        ++n;
    }
    return sum / static_cast<double>(n);
}

// The first domain: each site's images under every operation, duplicates dropped.
std::vector<Atom> expand(const std::vector<Op>& group, const std::vector<Atom>& sites)
{
    std::vector<Atom> atoms;
    for (const Atom& s : sites)
        for (const Op& g : group) {
            const Eigen::Vector3d r = wrapped(g.R * s.r + g.t);
            bool known = false;
            for (const Atom& a : atoms)
                known = known || periodicDistance(a.r, r) < 1e-6;
            if (!known) atoms.push_back({r, axial(g.R, g.theta, s.m)});
        }
    return atoms;
}

// A domain: the image of every atom, with the moments conjugated first for a chiral domain (zero total
// phase here) and reversed for a time-inverted one.
std::vector<Atom> image(const std::vector<Atom>& atoms, const Domain& d)
{
    std::vector<Atom> out;
    for (const Atom& a : atoms) {
        Eigen::Vector3cd m = d.chiral ? Eigen::Vector3cd(a.m.conjugate()) : a.m;
        m = axial(d.R, d.timeInversion ? -1 : 1, m);
        out.push_back({wrapped(d.R * a.r + d.t), m});
    }
    return out;
}

void expectSameAtoms(const std::vector<AtomInfo*>& got, const std::vector<Atom>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (const Atom& w : want) {
        int found = 0;
        for (const AtomInfo* a : got) {
            if (periodicDistance(a->position, w.r) > 1e-9) continue;
            ++found;
            EXPECT_NEAR((a->moment - w.m).norm(), 0.0, 1e-9) << w.r.transpose();
        }
        EXPECT_EQ(found, 1) << w.r.transpose();
    }
}

// The domain's atoms carry the symmetry of the conjugated group D g D^-1 (time inversion commutes).
void expectInvariantUnder(const std::vector<AtomInfo*>& atoms, const std::vector<Op>& group, const Domain& d)
{
    const Eigen::Matrix3d Ri = d.R.inverse();
    for (const Op& g : group) {
        const Eigen::Matrix3d R = d.R * g.R * Ri;
        const Eigen::Vector3d t = d.R * g.t + d.t - R * d.t;
        for (const AtomInfo* a : atoms) {
            const Eigen::Vector3d r = R * a->position + t;
            const Eigen::Vector3cd m = axial(R, g.theta, a->moment);
            const AtomInfo* partner = nullptr;
            for (const AtomInfo* b : atoms)
                if (periodicDistance(b->position, r) < 1e-9) partner = b;
            ASSERT_NE(partner, nullptr) << r.transpose();
            EXPECT_NEAR((partner->moment - m).norm(), 0.0, 1e-9) << r.transpose();
        }
    }
}

} // namespace

TEST(MagModeMagCellDomains, DomainsAreImagesOfTheWholeFirstDomain)
{
    const std::vector<Op> group = cmcmPrimedInHexagonalCell();
    const Eigen::Matrix3d threefold = mat(0, -1, 0, 1, -1, 0, 0, 0, 1);
    const Eigen::Matrix3d twofoldZ = mat(-1, 0, 0, 0, -1, 0, 0, 0, 1);

    // The three-fold is lost in Cmc'm': it does not normalise the group; the bare two-fold does.
    bool normalises3 = true, normalises2 = true;
    for (const Op& g : group) {
        normalises3 = normalises3 && containsOperation(group, {threefold * g.R * threefold.inverse(),
                                                               threefold * g.t, g.theta});
        normalises2 =
            normalises2 && containsOperation(group, {twofoldZ * g.R * twofoldZ, twofoldZ * g.t, g.theta});
    }
    ASSERT_FALSE(normalises3);
    ASSERT_TRUE(normalises2);

    // Mn on 6h (x, 2x, 1/4), x = 0.8388, splits into orbits of 2 and 4; a general site adds 8.
    const double x = 0.8388;
    const std::vector<Eigen::Vector3d> positions{
        {x, 2 * x - 1, 0.25}, {2 - 2 * x, 1 - x, 0.25}, {0.13, 0.27, 0.41}};
    std::vector<Atom> sites;
    const Eigen::Vector3cd trial(cd(1.0, 0.2), cd(-0.4, 0.1), cd(0.3, -0.5));
    for (const Eigen::Vector3d& r : positions)
        sites.push_back({r, allowedMoment(group, r, trial)});
    ASSERT_GT(sites[0].m.norm(), 0.1);
    ASSERT_GT(sites[1].m.norm(), 0.1);
    const std::vector<Atom> first = expand(group, sites);
    ASSERT_EQ(first.size(), 14u);

    std::vector<Domain> domains{Domain(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero())};
    domains.push_back(Domain(threefold, Eigen::Vector3d::Zero()));
    domains.push_back(Domain(threefold * threefold, Eigen::Vector3d(0, 0, 0.5)));
    domains.back().timeInversion = true;
    domains.push_back(Domain(twofoldZ, Eigen::Vector3d::Zero()));
    domains.back().chiral = true;

    for (const bool fromTable : {false, true}) {
        SCOPED_TRACE(fromTable ? "operator table" : "magnetic space group");
        MagMode p;
        setCell(p, 5.665, 5.665, 4.531, 90, 90, 120);
        if (fromTable) {
            p.numberOfIrreps = 1;
            for (const Op& g : group) {
                p.operatorRotations.push_back(g.R);
                p.operatorTranslations.push_back(g.t);
                p.operatorMomentMatrices.push_back(g.theta * g.R.determinant() * g.R);
                p.operatorPhases.push_back(0.0);
            }
        } else {
            p.useMSG = true;
            for (const Op& g : group)
                p.magneticSpaceGroup.bnsOperators.push_back(Symmetry_operator(g.R, g.t, g.theta));
        }
        p.magneticDomains = domains;
        for (size_t i = 0; i < sites.size(); ++i) {
            AtomInfo* s = newAtom("MMN2", sites[i].r);
            s->moment = sites[i].m;
            p.sites.push_back(s);
            p.magneticSites.push_back(static_cast<int>(i));
        }
        p.rebuildCell = true;
        ASSERT_TRUE(p.genmagcell());
        ASSERT_EQ(p.magneticCellAtoms.size(), domains.size());
        EXPECT_EQ(p.sites[0]->magneticCellAtomEnd, 2);
        EXPECT_EQ(p.sites[1]->magneticCellAtomEnd, 6);
        EXPECT_EQ(p.sites[2]->magneticCellAtomEnd, 14);
        for (size_t d = 0; d < domains.size(); ++d) {
            SCOPED_TRACE("domain " + std::to_string(d));
            expectSameAtoms(p.magneticCellAtoms[d], d == 0 ? first : image(first, domains[d]));
            expectInvariantUnder(p.magneticCellAtoms[d], group, d == 0 ? domains[0] : domains[d]);
        }
        // The atoms of a site keep their order across domains, and each frame turns with the domain.
        ASSERT_EQ(p.magneticCellAtoms[1].size(), first.size());
        for (size_t i = 0; i < first.size(); ++i) {
            const AtomInfo& a0 = *p.magneticCellAtoms[0][i];
            const AtomInfo& a1 = *p.magneticCellAtoms[1][i];
            EXPECT_LT(periodicDistance(a1.position, threefold * a0.position), 1e-12);
            EXPECT_TRUE(multipoleRotation(a1).isApprox(threefold * multipoleRotation(a0)));
        }
    }
}

TEST(MagModeMagCellDomains, FreeGenerationMapsTheExpandedList)
{
    // The operator-table cell of an atom list for one domain: the list expanded, then carried by the
    // domain with the phase factor of its translation.
    const std::vector<Op> group = cmcmPrimedInHexagonalCell();
    const Eigen::Matrix3d threefold = mat(0, -1, 0, 1, -1, 0, 0, 0, 1);
    MagMode p;
    setCell(p, 5.665, 5.665, 4.531, 90, 90, 120);
    p.numberOfIrreps = 1;
    for (const Op& g : group) {
        p.operatorRotations.push_back(g.R);
        p.operatorTranslations.push_back(g.t);
        p.operatorMomentMatrices.push_back(g.theta * g.R.determinant() * g.R);
        p.operatorPhases.push_back(0.0);
    }
    // k along c leaves the three-fold's arm in place; the domain translation c/2 gives e^{i pi k_z}.
    p.propagationVector = Eigen::Vector3d(0, 0, 0.25);
    p.magneticDomains.push_back(Domain(threefold, Eigen::Vector3d(0, 0, 0.5)));
    const Eigen::Vector3d r(0.13, 0.27, 0.41);
    AtomInfo* s = newAtom("MMN2", r);
    s->moment = Eigen::Vector3cd(1.0, -0.4, 0.3);
    p.sites.push_back(s);
    p.magneticSites.push_back(0);

    bool complete = false;
    const std::vector<AtomInfo> cell = genmagcell(p.sites, p.magneticSites, 1, &p, &complete);
    ASSERT_TRUE(complete);
    ASSERT_EQ(cell.size(), 8u);
    // Each expanded atom g r with its moment (and the phase factor of the cell step, k along c only),
    // carried by the domain.
    for (const Op& g : group) {
        const Eigen::Vector3d gr = g.R * r + g.t;
        const Eigen::Vector3d inCell = wrapped(gr);
        cd factor = std::exp(cd(0.0, kTwoPi * 0.25 * (inCell[2] - gr[2])));
        const Eigen::Vector3d q = threefold * inCell + Eigen::Vector3d(0, 0, 0.5);
        factor *= std::exp(cd(0.0, kTwoPi * 0.25 * 0.5));
        factor *= std::exp(cd(0.0, kTwoPi * 0.25 * (wrapped(q)[2] - q[2])));
        const Eigen::Vector3cd m = factor * axial(threefold, 1, axial(g.R, g.theta, s->moment));
        int found = 0;
        for (const AtomInfo& a : cell) {
            if (periodicDistance(a.position, q) > 1e-9) continue;
            ++found;
            EXPECT_NEAR((a.moment - m).norm(), 0.0, 1e-9) << q.transpose();
        }
        EXPECT_EQ(found, 1) << q.transpose();
    }
}

// A domain x -> R x + t carries a structure of propagation vector k (reciprocal-lattice components) into
// one of R^-T k, which differs from R k where R is not orthogonal in index form (hexagonal axes). Each
// domain's cell, read as the real moments Re(C exp(2 pi i k_d.L)) of its arm k_d, must be the image of the
// first domain's real moments Re(S exp(2 pi i k.L0)): theta det(R) R m at R (x0 + L0) + t, checked over
// lattice translations. Hexagonal cell (and a cubic one in sheared axes), one site, the identity table; arms
// of the star as the domains'.
TEST(MagModeMagCellDomains, DomainsOfAnArmCarryTheImageOfTheRealMoments)
{
    const Eigen::Matrix3d one = Eigen::Matrix3d::Identity();
    const Eigen::Matrix3d twoA = mat(1, -1, 0, 0, -1, 0, 0, 0, -1); // 2-fold about a: x - y, -y, -z
    const Eigen::Matrix3d twoC = mat(-1, 0, 0, 0, -1, 0, 0, 0, 1);
    const Eigen::Matrix3d three = mat(0, -1, 0, 1, -1, 0, 0, 0, 1); // -y, x - y, z
    const Eigen::Matrix3d six = mat(1, -1, 0, 1, 0, 0, 0, 0, 1);    // x - y, x, z
    const auto image = turnedK;
    struct Case
    {
        const char* name;
        std::vector<Eigen::Vector3d> star;
        Eigen::Matrix3d R;
        Eigen::Vector3d t;
        bool timeInversion;
        int arm;
        double cell[6] = {4.1, 4.1, 5.3, 90, 90, 120};
    };
    const Eigen::Vector3d alongA(0.3, -0.15, 0), k3(1.0 / 3, 0, 0), kx(0.3183, 0, 0);
    const std::vector<Case> cases = {
        // k along a (0.3 a* - 0.15 b*) is kept by the 2-fold about a (R k = (0.45, 0.15, 0) is not k).
        {"k along a, 2-fold about a", {alongA}, twoA, {0, 0, 0.5}, false, 0},
        {"k = (0, 0.3, 0), 2-fold about a turns it into -k", {Eigen::Vector3d(0, 0.3, 0)}, twoA, {0, 0, 0}, true, 0},
        {"k = (1/3, 0, 0), 2-fold about c", {k3}, twoC, {0, 0, 0}, false, 0},
        {"k = (1/3, 0, 0), 6-fold about c onto the arm (0, 1/3, 0)", {k3, image(six, k3)}, six, {0, 0, 0}, false, 1},
        {"k = (0.3183, 0, 0), 3-fold about c onto its arm", {kx, image(three, kx)}, three, {0, 0, 0.5}, true, 1},
        {"k = (0.3183, 0, 0), 2-fold about a onto its arm", {kx, image(twoA, kx)}, twoA, {0, 0, 0}, false, 1},
        // A cubic cell's k = (0.3, 0, 0) and its 2-fold about a, which keeps k, written in the axes (a, b, a + c)
        // as a conversion writes them: k' = P^T k = (0.3, 0, 0.3), R' = P^-1 R P (R' k' is not k').
        {"cubic k = (0.3, 0, 0) and a 2-fold about a in the axes (a, b, a + c)", {Eigen::Vector3d(0.3, 0, 0.3)},
         mat(1, 0, 2, 0, -1, 0, 0, 0, -1), {0, 0.5, 0}, false, 0, {4, 4, 4 * std::sqrt(2.0), 90, 45, 90}},
    };
    const Eigen::Vector3d x0(0.13, 0.27, 0.41);
    const Eigen::Vector3cd S(cd(1.0, 0.6), cd(-0.4, 0.9), cd(0.3, -0.5));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MagMode p;
        setCell(p, c.cell[0], c.cell[1], c.cell[2], c.cell[3], c.cell[4], c.cell[5]);
        p.numberOfIrreps = 1;
        p.operatorRotations = {one};
        p.operatorTranslations = {Eigen::Vector3d::Zero()};
        p.operatorMomentMatrices = {one};
        p.operatorPhases = {0.0};
        p.propagationVector = c.star[0];
        p.propagationVectorStar = c.star;
        p.magneticDomains = {Domain(one, Eigen::Vector3d::Zero()), Domain(c.R, c.t)};
        p.magneticDomains.back().timeInversion = c.timeInversion;
        p.magneticDomains.back().kDomain = c.arm;
        AtomInfo* s = newAtom("MFE3", x0);
        s->moment = S;
        p.sites.push_back(s);
        p.magneticSites.push_back(0);
        p.rebuildCell = true;
        ASSERT_TRUE(p.genmagcell());
        ASSERT_EQ(p.magneticCellAtoms.size(), 2u);
        ASSERT_EQ(p.magneticCellAtoms[1].size(), 1u);
        // Moments are components along the unit cell axes: R acts on them as D R D^-1 (D the lengths).
        Eigen::Matrix3d A;
        for (int i = 0; i < 3; ++i)
            A.col(i) = p.realBasisVectors[size_t(i)];
        const Eigen::Vector3d lengths = A.colwise().norm().transpose();
        const Eigen::Matrix3d onUnit =
            (c.timeInversion ? -1.0 : 1.0) * c.R.determinant() * lengths.asDiagonal() * c.R * lengths.cwiseInverse().asDiagonal();
        const Eigen::Vector3d kd = c.star[size_t(c.arm)];
        // The case's arm is the domain's own, or its negative (the same real structure, moments conjugated).
        ASSERT_LT(std::min((kd - image(c.R, c.star[0])).norm(), (kd + image(c.R, c.star[0])).norm()), 1e-12);
        const AtomInfo& a = *p.magneticCellAtoms[1][0];
        for (int i = -2; i <= 2; ++i)
            for (int j = -2; j <= 2; ++j)
                for (int l = -2; l <= 2; ++l) {
                    const Eigen::Vector3d L(i, j, l);
                    const Eigen::Vector3d got = (a.moment * std::exp(cd(0, kTwoPi * kd.dot(L)))).real();
                    // The first domain's atom this one is the image of, and its lattice translation.
                    const Eigen::Vector3d x = c.R.inverse() * (a.position + L - c.t);
                    const Eigen::Vector3d L0 = x - x0;
                    ASSERT_LT((L0 - L0.array().round().matrix()).norm(), 1e-9) << L.transpose();
                    const Eigen::Vector3d before = (S * std::exp(cd(0, kTwoPi * c.star[0].dot(L0)))).real();
                    EXPECT_LT((got - onUnit * before).norm(), 1e-9) << L.transpose() << ": " << got.transpose()
                                                                    << " against " << (onUnit * before).transpose();
                }
    }
}
