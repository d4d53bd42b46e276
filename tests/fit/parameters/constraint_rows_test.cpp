// Constraint rows by name: stored form, checks, the matrix of user and mode rows, and what the
// refinement model's constraint expansion makes of it.
#include <gtest/gtest.h>

#include "fit_test_phases.h"
#include "model/polmat.h"
#include "parameters/constraint_rows.h"

using namespace fitparams;
using fittest::raw;

namespace {

// Relies on the LayoutOptions default for nuclear refinement and sets just the data set count;
// tests that need a magnetic layout clear nuclear themselves.
LayoutOptions nuclearOneDataSet()
{
    LayoutOptions o;
    o.dataSets = 1;
    return o;
}

// Builds a row from its parts without checking them, so tests can also make rows with a bad
// relation such as "==" or names that do not exist. A leading "*" marks a list of various
// parameters and is not kept as a name.
ConstraintRow row(QStringList first, const char* relation, double factor, const char* second, double offset = 0)
{
    ConstraintRow r;
    // Decided before the star is taken off: {"*", "A1x_ph1"} must stay a various row although one
    // name remains, which is what the "one various" check needs. value(0) gives an empty string
    // for an empty list, so no first element is required.
    r.various = first.size() > 1 || first.value(0) == QLatin1String("*");
    if (first.value(0) == QLatin1String("*")) first.removeFirst();
    r.first = first;
    r.relation = QString::fromLatin1(relation);
    r.factor = factor;
    r.second = QString::fromLatin1(second);
    r.offset = offset;
    return r;
}

// The refinement model's expansion of the matrix over the full vector (every parameter held).
Eigen::VectorXd expand(const std::vector<MagMode*>& phases, const Eigen::VectorXd& full, const Eigen::MatrixXd& rows)
{
    // The model takes this vector by pointer, so it is a named copy that lives as long as m, and
    // the caller's values stay as they were.
    Eigen::VectorXd fixed = full;
    std::vector<hkl> obs{hkl(1, 0, 0, phases, 2, Eigen::Vector3d(0, 0, 1), 0)};
    polmat<double> m(obs, Eigen::VectorXd::Ones(1), Eigen::VectorXd::Ones(1), {}, Eigen::VectorXd(0), &fixed,
                     Eigen::VectorXi::Zero(full.size()), rows, 1, true, false, false, Eigen::Vector2i(0, 1),
                     Eigen::Vector3d(1, 1, 1));
    // The maps have to exist before the constraints are applied. With all flags zero nothing is
    // refined, so x is empty and out starts from the full vector; whatever differs from it
    // afterwards comes from the rows.
    m.createMaps();
    Eigen::VectorXd x(0), out = full;
    m.apply_constraints(x, out);
    return out;
}

// Turns a stored name into its place in the parameter vector, or -1 for an unknown name. The
// entry's index is not the answer itself: the place is read from the entry's position. ownPhase,
// zero-based, is the phase a name without "_ph" belongs to.
int positionOf(const ParameterVector& v, const char* stored, int ownPhase = 0)
{
    const int e = v.entryIndex(QString::fromUtf8(stored), ownPhase);
    return e < 0 ? -1 : v.entries[static_cast<size_t>(e)].position;
}

} // namespace

// Writes rows to their stored string lists and reads them back. The numbers are compared exactly,
// so the text must carry enough digits: 123.45678 written with six significant digits would come
// back as 123.457 and fail.
TEST(ConstraintRows, StoredFormKeepsEveryDigit)
{
    const ConstraintRow r = row({"A1x_ph1"}, "=", 123.45678, "A2x_ph1", 0.1);
    const QStringList stored = storeRow(r);
    ASSERT_EQ(stored.size(), 6);
    EXPECT_EQ(stored[4], QStringLiteral("+"));
    ConstraintRow back;
    QString why;
    ASSERT_TRUE(readRow(stored, back, &why));
    EXPECT_EQ(back.factor, 123.45678);
    EXPECT_EQ(back.offset, 0.1);
    EXPECT_EQ(back.first, QStringList{"A1x_ph1"});

    const QStringList various = storeRow(row({"*", "A1x_ph1", "A2x_ph1"}, ">=", -2, "A1y_ph1", 1e-5));
    EXPECT_EQ(various.size(), 8); // "*", two names and the five elements from the relation on
    // back still holds the row read before, with one name. Two names afterwards show that reading
    // replaces the list and does not add to it.
    ASSERT_TRUE(readRow(various, back, &why));
    EXPECT_TRUE(back.various);
    EXPECT_EQ(back.first.size(), 2);
    EXPECT_EQ(back.relation, QStringLiteral(">="));
    EXPECT_EQ(back.offset, 1e-5);

    // In turn: an unknown relation, a factor that is no number, a missing offset and an empty
    // list. Each must be refused with a reason, and why is cleared first so that an earlier
    // message cannot pass for a new one.
    for (const QStringList& bad : {QStringList{"A1x", "==", "1", "A2x", "+", "0"},
                                   QStringList{"A1x", "=", "one", "A2x", "+", "0"},
                                   QStringList{"A1x", "=", "1", "A2x", "+"}, QStringList{}}) {
        ConstraintRow untouched = r;
        why.clear();
        EXPECT_FALSE(readRow(bad, untouched, &why)) << bad.join(' ').toStdString();
        EXPECT_FALSE(why.isEmpty());
        EXPECT_EQ(untouched.factor, 123.45678); // nothing changed
    }
    // These codes go into the second matrix column. -1 marks an unknown relation and must never
    // reach the matrix, so callers have to test for it; "=>" is not taken as a spelling of ">=".
    EXPECT_EQ(relationCode("="), 0);
    EXPECT_EQ(relationCode(">="), 1);
    EXPECT_EQ(relationCode("<="), 2);
    EXPECT_EQ(relationCode("=>"), -1);
}

// A moment name is M, an optional r or i, a number and an optional phase, with nothing between
// number and phase: M1rx and M1ph are therefore no moment names. A modulus name is such a name
// between bars, so bars alone, as in |x|, do not make one.
TEST(ConstraintRows, NameKinds)
{
    for (const char* m : {"Mr1_ph1", "Mi2_ph1", "M12_ph3", "M1", "Mr10"})
        EXPECT_TRUE(isMomentName(m)) << m;
    for (const char* m : {"M1rx_ph1", "M1ph_ph1", "|M1|_ph1", "A1x_ph1", "M1C00", "Mr", "dom1_pop"})
        EXPECT_FALSE(isMomentName(m)) << m;
    EXPECT_TRUE(isModulusName("|M1|_ph2"));
    EXPECT_TRUE(isModulusName("|Mi3|"));
    EXPECT_FALSE(isModulusName("|x|"));
}

TEST(ConstraintRows, Checks)
{
    auto p = fittest::twoSitePhase();
    std::vector<MagMode*> phases{p.get()};
    struct Case
    {
        const char* what;
        std::vector<ConstraintRow> rows;
        // Names here must exist in the layout, because their position is used as an index without
        // a test for -1.
        std::vector<std::pair<const char*, int>> flags; // (stored name, flag)
        const char* message;                           // nullptr: passes
        // Zero-based index of the row that is blamed; the -1 of passing cases is not compared.
        int failedRow;
    };
    // An equality refuses a flag on the dependent but allows one on the reference. A bound with
    // factor 0.01 is refused when just its dependent is flagged and passes with both flags. Mr1 =
    // Mi1 passes although M1rx is flagged. For a modulus tied to a moment, the message about
    // moments wins. With 21 rows the blamed index is 20, the first one past the limit of 20.
    const std::vector<Case> cases{
        {"refined dependent", {row({"A1x_ph1"}, "=", 1, "A2x_ph1")}, {{"A1x", 1}},
         "Remove fit flag from constrained parameter!", 0},
        {"refined reference", {row({"A1x_ph1"}, "=", 1, "A2x_ph1")}, {{"A2x", 1}}, nullptr, -1},
        {"bound with factor 0", {row({"A1occ_ph1"}, ">=", 0, "A2occ_ph1", 0.5)}, {}, nullptr, -1},
        {"bound, one flag", {row({"A1occ_ph1"}, ">=", 0.01, "A2occ_ph1", 0.5)}, {{"A1occ", 1}},
         "Set fit flags on both parameters!", 0},
        {"bound, both flags", {row({"A1occ_ph1"}, ">=", 0.01, "A2occ_ph1", 0.5)}, {{"A1occ", 1}, {"A2occ", 1}},
         nullptr, -1},
        {"moment to plain", {row({"Mr1_ph1"}, "=", 1, "A1x_ph1")}, {}, "Both parameters should be moments!", 0},
        {"modulus to plain", {row({"|M1|_ph1"}, "=", 1, "A1x_ph1")}, {}, "Both parameters should be moment moduli!",
         0},
        {"modulus to moment", {row({"|M1|_ph1"}, "=", 1, "Mr1_ph1")}, {}, "Both parameters should be moments!", 0},
        {"moment to moment", {row({"Mr1_ph1"}, "=", 1, "Mi1_ph1")}, {{"M1rx", 1}}, nullptr, -1},
        {"one various", {row({"*", "A1x_ph1"}, "=", 1, "A2x_ph1")}, {}, "Define at least 2 various parameters!", 0},
        {"various kinds", {row({"*", "M1_ph1", "A1x_ph1"}, "=", 1, "M1_ph1")}, {},
         "Not all various parameters are moments!", 0},
        {"various moduli", {row({"*", "|M1|_ph1", "A1x_ph1"}, "=", 1, "A2x_ph1")}, {},
         "Not all various parameters are moment moduli!", 0},
        {"various refined", {row({"A1y_ph1"}, "=", 1, "A2y_ph1"), row({"*", "A1x_ph1", "A1z_ph1"}, "=", 1, "A2x_ph1")},
         {{"A1z", 1}}, "Remove fit flag from constrained parameter!", 1},
        {"unknown name", {row({"A3x_ph1"}, "=", 1, "A2x_ph1")}, {}, "Unknown parameter A3x_ph1!", 0},
        {"phase beyond", {row({"A1x_ph2"}, "=", 1, "A2x_ph1")}, {}, "Unknown parameter A1x_ph2!", 0},
        {"unknown relation", {row({"A1x_ph1"}, "==", 1, "A2x_ph1")}, {}, "Unknown relation \"==\"!", 0},
        {"bare names", {row({"A1x"}, "=", 1, "A2x")}, {{"A1x", 1}}, "Remove fit flag from constrained parameter!",
         0},
        {"too many rows", std::vector<ConstraintRow>(21, row({"A1x_ph1"}, "=", 1, "A2x_ph1")), {},
         "Phase 1 holds 21 constraints; at most 20 are possible.", 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParameterVector v = buildParameterVector(phases, nuclearOneDataSet());
        // Starts from no flags, so that the outcome depends on the flags of the case alone and not
        // on what the phase brings along.
        v.flags.setZero();
        for (const auto& f : c.flags)
            v.flags(positionOf(v, f.first)) = f.second;
        const ConstraintCheck r = checkConstraints({c.rows}, v);
        if (!c.message) {
            EXPECT_TRUE(r.ok) << r.message.toStdString();
            continue;
        }
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, QString::fromLatin1(c.message));
        EXPECT_EQ(r.row, c.failedRow);
        // The phase is zero-based here, while the message text counts from 1.
        EXPECT_EQ(r.phase, 0);
    }
}

TEST(ConstraintMatrix, UserRowsByName)
{
    auto p = fittest::twoSitePhase();
    std::vector<MagMode*> phases{p.get()};
    const ParameterVector v = buildParameterVector(phases, nuclearOneDataSet());
    ConstraintMatrix m;
    // Four rows go in and three come out: the plain row gives one, the various row one for each of
    // its two names, and the last two rows give messages instead.
    appendUserRows({{row({"A2x_ph1"}, "=", 0.5, "A1x_ph1", 0.25), row({"*", "A1y", "A2y"}, "<=", 2, "A1z"),
                     row({"A9x_ph1"}, "=", 1, "A1x_ph1"), row({"A1x_ph1"}, "=>", 1, "A2x_ph1")}},
                   v, m);
    ASSERT_EQ(m.rows.rows(), 3);
    // The columns are dependent position, relation code, factor, reference position and offset.
    // The first site is isotropic and takes positions 0 to 4 (x, y, z, B, occupation), so A2x is 5
    // and A1x is 0: A2x = 0.5 * A1x + 0.25.
    EXPECT_EQ(m.rows.row(0), (Eigen::RowVectorXd(5) << 5, 0, 0.5, 0, 0.25).finished());
    EXPECT_EQ(m.rows.row(1), (Eigen::RowVectorXd(5) << 1, 2, 2, 2, 0).finished());
    EXPECT_EQ(m.rows.row(2), (Eigen::RowVectorXd(5) << 6, 2, 2, 2, 0).finished());
    // The unknown name and the unknown relation are reported, not turned into entry 0 or "=".
    ASSERT_EQ(m.messages.size(), 2);
    EXPECT_TRUE(m.messages[0].contains("A9x_ph1"));
    EXPECT_TRUE(m.messages[1].contains("relation"));
}

// A row of phase 2 names its parameters; an anisotropic switch in phase 1 moves their positions, not the row.
TEST(ConstraintMatrix, RowOfSecondPhaseSurvivesAnisotropicSwitchInFirst)
{
    std::vector<std::unique_ptr<MagMode>> own;
    own.push_back(fittest::twoSitePhase());
    own.push_back(fittest::twoSitePhase(0.5));
    const std::vector<MagMode*> phases = raw(own);
    const std::vector<std::vector<ConstraintRow>> rows{{}, {row({"A1x_ph2"}, "=", 1, "A2x_ph2")}};
    for (bool switched : {false, true}) {
        SCOPED_TRACE(switched);
        // Set before the vector is built, since the layout depends on it. Six displacement terms
        // replace one, so the site grows from five to ten entries and phase 2 starts five places
        // later.
        own[0]->sites[0]->aniso = switched;
        const ParameterVector v = buildParameterVector(phases, nuclearOneDataSet());
        ConstraintMatrix m;
        appendUserRows(rows, v, m);
        ASSERT_EQ(m.rows.rows(), 1);
        const Eigen::VectorXd full = expand(phases, v.values, m.rows);
        const int a1x = positionOf(v, "A1x_ph2"), a2x = positionOf(v, "A2x_ph2");
        EXPECT_EQ(a1x, own[1]->firstParameterIndex);
        EXPECT_DOUBLE_EQ(full(a1x), own[1]->sites[1]->position.x());
        for (Eigen::Index k = 0; k < full.size(); ++k) {
            if (k == a1x) continue;
            EXPECT_EQ(full(k), v.values(k)) << k; // nothing else moved
        }
        // Also guards against unresolved names, which would both be -1 and so equal.
        EXPECT_NE(a2x, a1x);
    }
}

TEST(ConstraintMatrix, ModeRows)
{
    auto p = fittest::twoSitePhase(); // site 0 isotropic, site 1 anisotropic
    std::vector<MagMode*> phases{p.get()};
    // The key is the kind of link followed by the zero-based number of the follower; q and m are
    // the zero-based phase and site it follows. So "position1" with (0, 0) ties the second site to
    // the first site of phase 1.
    struct Case
    {
        const char* key;
        int q, m;
        std::vector<std::array<double, 5>> rows;
        int messages;
    };
    // The second site starts at 5: x, y, z at 5 to 7, six displacement terms at 8 to 13 and the
    // occupation at 14. The first site's occupation is at 4, hence the row 14, 0, 1, 4, 0. A link
    // that cannot be carried out gives a message and no guessed row.
    const std::vector<Case> cases{
        {"position1", 0, 0, {{{5, 0, 1, 0, 0}}, {{6, 0, 1, 1, 0}}, {{7, 0, 1, 2, 0}}}, 0},
        {"occupation1", 0, 0, {{{14, 0, 1, 4, 0}}}, 0},
        // Different displacement forms: positions and occupations only, and a message.
        {"all atomic parameters1", 0, 0,
         {{{5, 0, 1, 0, 0}}, {{6, 0, 1, 1, 0}}, {{7, 0, 1, 2, 0}}, {{14, 0, 1, 4, 0}}}, 1},
        {"B1", 0, 0, {}, 1},
        {"position5", 0, 0, {}, 1},   // no site 5: stale
        {"position1", 3, 0, {}, 1},   // no phase 4
        {"moment1", 0, 0, {}, 1},     // one magnetic site only
        {"banana1", 0, 0, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        p->constraintLinks.clear();
        p->constraintLinks.insert(QString::fromLatin1(c.key), qMakePair(c.q, c.m));
        const ParameterVector v = buildParameterVector(phases, nuclearOneDataSet());
        ConstraintMatrix out;
        appendModeRows(phases, v, nuclearOneDataSet(), out);
        // Stops the test on a wrong row count, because the loops below index the matrix by the
        // expected rows.
        ASSERT_EQ(out.rows.rows(), static_cast<Eigen::Index>(c.rows.size()));
        for (size_t r = 0; r < c.rows.size(); ++r)
            for (int k = 0; k < 5; ++k)
                EXPECT_EQ(out.rows(static_cast<Eigen::Index>(r), k), c.rows[r][static_cast<size_t>(k)]) << r;
        EXPECT_EQ(out.messages.size(), c.messages) << out.messages.join('\n').toStdString();
    }
    // Not refined: no atomic rows, and nothing to report.
    p->constraintLinks.clear();
    p->constraintLinks.insert("position1", qMakePair(0, 0));
    LayoutOptions magnetic;
    magnetic.nuclear = false;
    // The vector and the mode rows must be given the same options, since the rows hold positions
    // of that layout.
    const ParameterVector v = buildParameterVector(phases, magnetic);
    ConstraintMatrix out;
    appendModeRows(phases, v, magnetic, out);
    EXPECT_EQ(out.rows.rows(), 0);
    EXPECT_TRUE(out.messages.isEmpty());
}

// A chain of followers past the ninth: one expansion reaches its end.
TEST(ConstraintMatrix, ModeChainsFollowInOneExpansion)
{
    // Each site follows the one before it, so the last depends on the first through eleven links,
    // three rows each: 33. As text "position10" sorts ahead of "position2", so the links need not
    // arrive in chain order.
    auto p = fittest::sitesPhase(12);
    for (int s = 1; s < 12; ++s)
        p->constraintLinks.insert(QStringLiteral("position%1").arg(s), qMakePair(0, s - 1));
    std::vector<MagMode*> phases{p.get()};
    const ParameterVector v = buildParameterVector(phases, nuclearOneDataSet());
    ConstraintMatrix out;
    appendModeRows(phases, v, nuclearOneDataSet(), out);
    ASSERT_EQ(out.rows.rows(), 33);
    const Eigen::VectorXd full = expand(phases, v.values, out.rows);
    // All sites are isotropic with five entries, so site s starts at 5 * s; the last one's
    // coordinates, at 55 to 57, must equal those at 0 to 2.
    for (int s = 1; s < 12; ++s)
        for (int k = 0; k < 3; ++k)
            EXPECT_DOUBLE_EQ(full(5 * s + k), full(k)) << s;
}

// Followers of a susceptibility tensor follow it; a field tie between two phases ties the field only.
TEST(ConstraintMatrix, TensorAndFieldFollowers)
{
    std::vector<std::unique_ptr<MagMode>> own;
    for (int i = 0; i < 2; ++i) {
        auto p = fittest::twoSitePhase(0.1 * i);
        hkltest::addMagneticAtom(*p, hkltest::elementAtom("MFE3", Eigen::Vector3d(0.5, 0.5, 0.5), 1, 0.3),
                                 Eigen::Vector3cd::Zero());
        // Tensor and field differ between the phases (5 and 6, 1 and 2), so that a tie, or a tie
        // too many, shows in the values.
        p->sites[2]->localChi = Eigen::Matrix3d::Identity() * (5 + i);
        p->localSusceptibility = true;
        p->appliedField = Eigen::Vector3d(0, 0, 1 + i);
        own.push_back(std::move(p));
    }
    // The number counts magnetic sites, not all sites: tensor1 is the second magnetic one, which
    // is the atom added as sites[2].
    own[0]->constraintLinks.insert("tensor1", qMakePair(0, 0));
    own[1]->constraintLinks.insert("magnetic field0", qMakePair(0, 0));
    LayoutOptions magnetic;
    magnetic.nuclear = false;
    const std::vector<MagMode*> phases = raw(own);
    const ParameterVector v = buildParameterVector(phases, magnetic);
    ConstraintMatrix out;
    appendModeRows(phases, v, magnetic, out);
    EXPECT_TRUE(out.messages.isEmpty()) << out.messages.join('\n').toStdString();
    // Six rows for the tensor components and one for the field. Within a phase the first tensor
    // takes 0 to 5, the field 6 and the second tensor 7 to 12.
    ASSERT_EQ(out.rows.rows(), 7);
    const Eigen::VectorXd full = expand(phases, v.values, out.rows);
    for (int k = 0; k < 6; ++k)
        EXPECT_DOUBLE_EQ(full(7 + k), full(k)) << k; // second site's tensor is the first's
    const int field2 = own[1]->firstParameterIndex + 6;
    EXPECT_DOUBLE_EQ(full(field2), 1.0);                                 // phase 2's field is phase 1's
    EXPECT_DOUBLE_EQ(full(own[1]->firstParameterIndex), v.values(own[1]->firstParameterIndex)); // its tensor stays
}
