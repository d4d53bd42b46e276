// Single blocks: text forms and the mended faults, against hand-worked values.

#include "formats/samplefile.h"
#include "formats/samplefile_text.h"
#include "samplefile_fixture.h"
#include "tests/core/model/hkl_test_helpers.h"
#include "tests/fixture_path.h"

#include <QFile>
#include <sstream>
#include <tuple>

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace {

using namespace samplefile;

// Most tests build the full fixture model, write it to XML, and inspect the elements through Doc
// or parse the bytes back into a new SampleFile and compare. Some change the bytes before parsing,
// to see how the reader corrects, refuses or fills in what it finds. Two read stored files and
// check magnetic intensities against a direct sum over real moments, which shares none of the
// structure-factor code under test. Whenever a test changes what is refined or the number of
// phases, it must renumber the fit parameters before writing, because flags and uncertainties are
// found by position.
constexpr double kPi = 3.141592653589793;

// Options for parsing the XML with the pattern data left unread, which these tests do not look at.
SampleReadOptions noData()
{
    SampleReadOptions o;
    o.readPatternData = false;
    return o;
}

// A model written out and parsed again as plain XML. The bytes are made before the constructor
// body parses them, and the elements reached through root() belong to doc, so they last only as
// long as this object.
struct Doc
{
    explicit Doc(const SampleFile& m) : bytes(writeSampleFile(m))
    {
        doc.Parse(bytes.constData(), std::size_t(bytes.size()));
    }
    const tinyxml2::XMLElement* root() const { return doc.RootElement(); }
    QByteArray bytes;
    tinyxml2::XMLDocument doc;
};

// A value rounded for the file reads back as it was whenever it has no finer digits to lose; a very
// large one once overflowed to inf (value * 10^decimals) and was written as 0.
TEST(SampleFileText, RoundedKeepsLargeValues)
{
    // Each of these is a whole number, so no number of decimals may alter it. 4503599627370497 is
    // 2^52 + 1: adding 0.5 to it in a double already gives 4503599627370498, so rounding by adding
    // a half would change it.
    const double values[] = {1e308, -1e308, DBL_MAX, -DBL_MAX, 1.7e300, 1e20, -4503599627370497.0, 1e16 + 2,
                             9007199254740993.0, 123456789.0, -3.0, 0.0};
    for (int decimals : {0, 1, 2, 3, 4, 6, 8})
        for (double v : values) {
            // The comparison is exact, since the text must give back the same double and not
            // merely a near one.
            const QByteArray text = rounded(v, decimals);
            EXPECT_EQ(std::strtod(text.constData(), nullptr), v) << text.constData() << " decimals " << decimals;
        }
}

TEST(SampleFileText, NumberForms)
{
    // num writes as many digits as are needed to read the same double back: 16 for 1/3, 17 for 0.1
    // + 0.2. Seven whole digits already take the exponent form. NaN and infinity are written as 0,
    // which keeps the file readable as numbers.
    const struct
    {
        double v;
        const char* text;
    } cases[] = {{1.0 / 3.0, "0.3333333333333333"}, {90, "90"}, {0.0001, "0.0001"}, {1e-5, "1e-05"},
                 {123456, "123456"}, {1234567, "1.234567e+06"}, {0.1 + 0.2, "0.30000000000000004"},
                 {NAN, "0"}, {INFINITY, "0"}};
    for (const auto& c : cases)
        EXPECT_EQ(num(c.v), QByteArray(c.text)) << c.v;
    EXPECT_EQ(rounded(0.126, 2), QByteArray("0.13"));
    // Halves go away from zero. 0.125 and 0.25 are exact in binary, so these are true ties and not
    // values that fall slightly to one side.
    EXPECT_EQ(rounded(-0.125, 2), QByteArray("-0.13"));
    EXPECT_EQ(rounded(0.25, 1), QByteArray("0.3"));
    EXPECT_EQ(rounded(0.70710678, 3), QByteArray("0.707"));
    EXPECT_EQ(full(1.0 / 3.0).toDouble(), 1.0 / 3.0);
    // An imaginary part of 2e-7 is dropped and one of 2e-5 is kept, so rounding noise does not
    // turn a real number into a complex text.
    EXPECT_EQ(complexText({5.3, 2e-7}), QByteArray("5.3"));
    EXPECT_EQ(complexText({5.3, -0.25}), QByteArray("5.3-0.25i"));
    EXPECT_EQ(complexText({5.3, 2e-5}), QByteArray("5.3+2e-05i"));
    EXPECT_EQ(removeBlanks("P 21/c"), "P21/c");
    EXPECT_EQ(removeBlanks("   "), "");
}

TEST(SampleFileText, UncertaintyOutsideTheFitResultIsZero)
{
    ErrorPos fit;
    fit.values = Eigen::VectorXd::Ones(3);
    // The middle parameter has an error but is not refined, so its 0.5 must not appear. The first
    // is cut to one digit, 0.0123 to 0.01.
    fit.errors = Eigen::Vector3d(0.0123, 0.5, 0.2);
    fit.refined = Eigen::Vector3i(1, 0, 1);
    fit.caldec();
    EXPECT_EQ(esd(fit, 0), QByteArray("0.01"));
    EXPECT_EQ(esd(fit, 1), QByteArray("0")); // fixed
    EXPECT_EQ(esd(fit, 2), QByteArray("0.2"));
    EXPECT_EQ(esd(fit, 3), QByteArray("0")); // beyond the result, as after the model grew
    // An index below the result is handled like one beyond it, without reading the vectors.
    EXPECT_EQ(esd(fit, -1), QByteArray("0"));
}

TEST(SampleFileBlocks, SymbolSettingsAndMagneticLabels)
{
    SampleFile m = samplefile_fixture::fullModel();
    // The setting suffix of a label is split off when written: the symbol goes into spaceGroup and
    // the number into originChoice or axesSetting. Phase 1 uses the plain element name, later
    // phases a numbered one.
    const Doc d(m);
    const auto* s0 = d.root()->FirstChildElement("sample")->FirstChildElement("symmetry");
    EXPECT_STREQ(s0->Attribute("spaceGroup"), "Pnnn");
    EXPECT_STREQ(s0->Attribute("originChoice"), "2");
    const auto* s1 = d.root()->FirstChildElement("sample_phase2")->FirstChildElement("symmetry");
    EXPECT_STREQ(s1->Attribute("spaceGroup"), "R-3m");
    EXPECT_STREQ(s1->Attribute("axesSetting"), "1");
    EXPECT_EQ(s1->Attribute("SGtransformation"), nullptr); // the identity is not written
    const auto* s2 = d.root()->FirstChildElement("sample_phase3")->FirstChildElement("symmetry");
    EXPECT_STREQ(s2->Attribute("spaceGroup"), "Pnma_");
}

// A magnetic label of origin choice 1 or rhombohedral axes keeps the magnetic mark beside its setting, and
// reads back as the same magnetic label; the nuclear symbols of those settings stay nuclear.
TEST(SampleFileBlocks, MagneticLabelsOfASettingKeepTheirMarkAndSetting)
{
    // In these cases a prime or an underscore marks a symbol as magnetic. Pnnn and R-3m have
    // neither and gain a trailing underscore, while Pn'n'n and P4_2/n are written as they are. The
    // nuclear pair at the end gains nothing.
    const struct
    {
        const char* label;
        bool magnetic;
        const char* written;
        const char* attribute;
    } cases[] = {
        {"Pnnn_OC1", true, "Pnnn_", "originChoice"},    {"Pn'n'n_OC1", true, "Pn'n'n", "originChoice"},
        {"P4_2/n_OC1", true, "P4_2/n", "originChoice"}, {"R-3m_RH1", true, "R-3m_", "axesSetting"},
        {"Pnnn_OC1", false, "Pnnn", "originChoice"},    {"R-3m_RH1", false, "R-3m", "axesSetting"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new model for each case, so no label or flag carries over from the one before.
        SampleFile m = samplefile_fixture::fullModel();
        m.phases[2]->spaceGroup = QLatin1String(c.label);
        m.phases[2]->useMSG = c.magnetic;
        const Doc d(m);
        const auto* s = d.root()->FirstChildElement("sample_phase3")->FirstChildElement("symmetry");
        EXPECT_STREQ(s->Attribute("spaceGroup"), c.written);
        EXPECT_STREQ(s->Attribute(c.attribute), "1");
        SampleFile b;
        ASSERT_TRUE(parseSampleFile(d.bytes, "m.xml", b, noData()).ok);
        // The label must come back with its suffix, which the reader has to join again from the
        // two attributes.
        EXPECT_EQ(b.phases[2]->spaceGroup.toStdString(), c.label);
        EXPECT_EQ(b.phases[2]->useMSG, c.magnetic);
    }
}

TEST(SampleFileBlocks, OrientationMatrixIsWrittenColumnByColumn)
{
    SampleFile m = samplefile_fixture::fullModel();
    // The stream fills the matrix row by row, so 4 starts the second row. It is written as UB12,
    // which means the first digit of the name is the column and the second the row.
    m.orientationMatrix << 1, 2, 3, 4, 5, 6, 7, 8, 9;
    const Doc d(m);
    const auto* ub = d.root()->FirstChildElement("instrument")->FirstChildElement("orientationMatrix");
    EXPECT_STREQ(ub->Attribute("UB11"), "1");
    EXPECT_STREQ(ub->Attribute("UB12"), "4");
    EXPECT_STREQ(ub->Attribute("UB21"), "2");
}

TEST(SampleFileBlocks, FormFactorFlagsFollowOneConditionAndTheSitesOwnModel)
{
    SampleFile m = samplefile_fixture::fullModel();
    // A radial-integral site with Slater exponents set: its file carries only its own model's flags.
    Multipoles& f = m.phases[1]->sites[0]->multipoles.edit();
    // Nonzero exponents tempt the writer to add flags of the other model; the site's own model
    // must decide, not the data left in it.
    f.n << 4, 0, 3, 0, 0, 0;
    {
        const Doc d(m);
        const auto* atom = d.root()
                               ->FirstChildElement("fitParameters_phase2")
                               ->FirstChildElement("refinementFlags")
                               ->FirstChildElement("atoms")
                               ->FirstChildElement("atom");
        const auto* mp = atom->FirstChildElement("multipoles");
        ASSERT_NE(mp, nullptr);
        EXPECT_NE(mp->FirstChildElement("radialIntegrals"), nullptr);
        EXPECT_EQ(mp->FirstChildElement("monopoles"), nullptr);
        EXPECT_EQ(mp->FirstChildElement("dipoles"), nullptr);
        SampleFile b;
        ASSERT_TRUE(parseSampleFile(d.bytes, "m.xml", b, noData()).ok);
        // Flags are read back in sequence, so one group too many or too few would shift all that
        // follow and change the length of the list.
        EXPECT_EQ(b.fitResults.refined.size(), m.fitResults.refined.size()); // the lists stayed aligned
    }
    // Form factors that take no part in the layout write no form-factor flags at all.
    m.refineFlippingRatios = false;
    // Multipoles are on but not for integrated intensities, and flipping ratios are no longer
    // refined, so nothing in the fit uses the form factors.
    m.useMultipoles = true;
    m.settings.useMultipolesWithInts = false;
    // The switches changed the layout, so the positions have to be worked out again before the
    // writer uses them.
    m.renumberFitParameters();
    const Doc d(m);
    EXPECT_EQ(d.bytes.indexOf("<sigmaRadialIntegrals"), -1);
    EXPECT_EQ(d.bytes.indexOf("<sigmaOrbital"), -1);
}

TEST(SampleFileBlocks, EsdPositionsFollowTheLayout)
{
    // Phase 3 (index 2): 4 sites without anisotropy, two scale pairs, isotropic extinction, one twin:
    // S = 4*5 + 2*2 + 1 + 1 = 26; four magnetic sites and one domain, so its volume fraction sits at
    // b + 26 + 28 + 1.
    SampleFile m = samplefile_fixture::fullModel();
    const MagMode& p = *m.phases[2];
    // Guards the sum below: if the fixture changes, the test stops here instead of writing an
    // error at the wrong parameter.
    ASSERT_EQ(p.nuclearParameterCount, 26);
    // The 28 is 4 magnetic sites times 7 entries each.
    const long long at = p.firstParameterIndex + 26 + 28 + 1;
    m.fitResults.refined(at) = 1;
    m.fitResults.errors(at) = 0.000456;
    // The decimals follow from the errors, so they are worked out again after the change. With one
    // digit 0.000456 becomes 0.0005, and that text can reach volumeFraction only if the writer
    // looks at this same position.
    m.fitResults.caldec();
    const Doc d(m);
    const auto* sp = d.root()
                         ->FirstChildElement("fitParameters_phase3")
                         ->FirstChildElement("refinementFlags")
                         ->FirstChildElement("sigmaPhase");
    EXPECT_STREQ(sp->Attribute("volumeFraction"), "0.0005");
}

TEST(SampleFileBlocks, DomainsKeepTranslationsTheRowTextsCannotSay)
{
    SampleFile m = samplefile_fixture::fullModel();
    // The operation takes x, y, z to z, x, y. The sixths are not finite decimals, so they come
    // back equal only if they are stored at full precision.
    Domain d((Eigen::Matrix3d() << 0, 0, 1, 1, 0, 0, 0, 1, 0).finished(), Eigen::Vector3d(1.0 / 6.0, 0.1, 5.0 / 6.0));
    // On the arm its operation carries k to.
    m.phases[0]->propagationVectorStar.push_back(d.R * m.phases[0]->propagationVector);
    // Arms count from 0, so this is the third one, the arm just appended. Naming another would
    // make the reader move the domain to the arm its operation gives.
    d.kDomain = 2;
    m.phases[0]->magneticDomains.push_back(d);
    SampleFile b;
    ASSERT_TRUE(parseSampleFile(writeSampleFile(m), "m.xml", b, noData()).ok);
    // Equality is exact: a translation rounded to the row texts would fail.
    EXPECT_EQ(b.phases[0]->magneticDomains.back().t, d.t);
    EXPECT_EQ(b.phases[0]->magneticDomains.back().R, d.R);
    EXPECT_EQ(b.phases[0]->twinTolerance, 0.025);
}

// A stored file whose domains name the first arm where their operations carry k onto the second (or minus
// it): it opens with each such domain on the arm its operation gives, a note naming it, and the intensity
// at the satellites of both arms is that of the domains' real moments, summed over lattice translations.
TEST(SampleFileBlocks, ADomainNamedOnAnotherArmThanItsOperationGivesOpensOnThatArm)
{
    using hkltest::cd;
    QFile file(fixturePath(QStringLiteral("formats/data/domains_named_on_another_arm.xml")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    SampleFile b;
    const SampleFileResult r = parseSampleFile(stored, "arms.xml", b, noData());
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    MagMode& p = *b.phases.front();
    ASSERT_EQ(p.magneticDomains.size(), 4u);
    // -y, x, z carries k onto q2; -x, -y, z+1/2 onto -q1 (kept); y, -x, z onto -q2.
    EXPECT_EQ(p.magneticDomains[1].kDomain, 1);
    // Minus an arm counts as that arm, since a wave and its negative describe the same modulation.
    // The third domain therefore stays where it is and gets no note.
    EXPECT_EQ(p.magneticDomains[2].kDomain, 0);
    EXPECT_EQ(p.magneticDomains[3].kDomain, 1);
    ASSERT_EQ(r.notes.size(), 2) << r.notes.join('\n').toStdString();
    // The expected line is counted from the file itself, as newlines before the operation plus
    // one, so editing the data does not break the test. Notes number domains and arms from 1,
    // while the vectors count from 0.
    const int line2 = stored.left(stored.indexOf("symmX=\"-y\"")).count('\n') + 1;
    const int line4 = stored.left(stored.indexOf("symmX=\"y\"")).count('\n') + 1;
    for (const auto& [note, domain, line] :
         {std::tuple{r.notes[0], 2, line2}, std::tuple{r.notes[1], 4, line4}}) {
        EXPECT_TRUE(
            note.contains(QStringLiteral("line %1: magnetic domain %2 named arm q1").arg(line).arg(domain)))
            << note.toStdString();
        EXPECT_TRUE(note.contains(QStringLiteral("read on q2"))) << note.toStdString();
    }

    // The order matters: the cell is generated first, then the moment of each magnetic site, and
    // the magnetic cell is built from both before any reflection is calculated.
    p.setCenteringLabel();
    p.rebuildCell = true;
    p.gencell();
    for (std::size_t j = 0; j < p.magneticSites.size(); ++j)
        p.calcMoment(int(j));
    ASSERT_TRUE(p.genmagcell());
    const std::vector<Eigen::Vector3d> star = {{0.3, 0.1, 0}, {-0.1, 0.3, 0}};
    const auto op = [](double a, double b, double c, double d, double e, double f, double g, double h,
                       double i) { return (Eigen::Matrix3d() << a, b, c, d, e, f, g, h, i).finished(); };
    // The operations in the order of the file's domains. The second takes (0.3, 0.1, 0) to (-0.1,
    // 0.3, 0), the second arm, and the fourth takes it to minus that arm and also reverses the
    // moments.
    const Eigen::Matrix3d ops[4] = {Eigen::Matrix3d::Identity(), op(0, -1, 0, 1, 0, 0, 0, 0, 1),
                                    op(-1, 0, 0, 0, -1, 0, 0, 0, 1), op(0, 1, 0, -1, 0, 0, 0, 0, 1)};
    const Eigen::Vector3d shifts[4] = {Eigen::Vector3d::Zero(), Eigen::Vector3d::Zero(),
                                       Eigen::Vector3d(0, 0, 0.5), Eigen::Vector3d::Zero()};
    const double populations[4] = {0.4, 0.3, 0.2, 0.1}, reversal[4] = {1, 1, 1, -1};
    const Eigen::Vector3d x0(0.13, 0.27, 0.41);
    const Eigen::Vector3cd S(cd(1, 0.6), cd(-0.4, 0.9), cd(0.3, -0.5)); // along the unit cell axes
    AtomInfo atom = hkltest::elementAtom("MFE3", x0, 1.0, 0.0);
    Eigen::Matrix3d A;
    for (int i = 0; i < 3; ++i)
        A.col(i) = p.realBasisVectors[size_t(i)];
    // Moment components refer to unit vectors along the cell axes, but positions to the axes with
    // their lengths, hence two matrices. The inverse turns operations and indices into Cartesian
    // form.
    const Eigen::Matrix3d unitAxes = A.colwise().normalized(), Ai = A.inverse();
    int scattering[2] = {0, 0};
    for (int arm = 0; arm < 2; ++arm)
        for (int type : {0, 2})
            for (const Eigen::Vector3i& G :
                 {Eigen::Vector3i(1, 0, 0), Eigen::Vector3i(0, 1, 0), Eigen::Vector3i(1, 1, 1),
                  Eigen::Vector3i(-1, 2, 0), Eigen::Vector3i(2, 1, -1)}) {
                // Type 0 is the satellite at G - q and type 2 the one at G + q.
                const Eigen::Vector3d H = G.cast<double>() + (type == 2 ? 1.0 : -1.0) * star[size_t(arm)];
                hkl refl(G.x(), G.y(), G.z(), {&p}, type, Eigen::Vector3d(0, 0, 1), arm);
                refl.setdata(Eigen::VectorXd(), 1.0, 1.0, false, false, true);
                refl.calcFn();
                refl.calcFm();
                // q is the reciprocal vector without the factor 2 pi, so its length is 1/d and
                // half of it is sin(theta)/lambda, the argument the form factor takes.
                const Eigen::Vector3d q = Ai.transpose() * H;
                const double j0s = hkltest::j0(atom, q.norm() / 2);
                const Eigen::Vector3d qhat = q.normalized();
                // Each domain x -> D x + t turns the first domain's moments (axial: times det D, and -1 with
                // time reversal); the domains add incoherently.
                double I = 0;
                for (int d = 0; d < 4; ++d) {
                    // An operation given in cell coordinates becomes a Cartesian rotation as A * D
                    // * A^-1.
                    const Eigen::Matrix3d turn = reversal[d] * ops[d].determinant() * A * ops[d] * Ai;
                    Eigen::Vector3cd F = Eigen::Vector3cd::Zero();
                    // The arms have components in tenths, so the moments repeat after ten cells
                    // and 50 hold whole periods. The waves that do not belong to this satellite
                    // then sum to zero. The third direction needs no sum because the arms have no
                    // component along it.
                    const int n = 50;
                    for (int i = 0; i < n; ++i)
                        for (int j = 0; j < n; ++j) {
                            const Eigen::Vector3d L(i, j, 0);
                            // The moment belongs to the first domain's atom in cell L and is
                            // turned there; the atom is then moved by the same operation and
                            // shift, so the two stay together.
                            const Eigen::Vector3d m =
                                turn * unitAxes * (S * std::exp(cd(0, 2 * kPi * star[0].dot(L)))).real();
                            const Eigen::Vector3d at = ops[d] * (x0 + L) + shifts[d];
                            F += hkltest::p0 * j0s * m.cast<cd>() * std::exp(cd(0, -2 * kPi * H.dot(at)));
                        }
                    // Dividing by n * n gives the average per cell. The factor 2 makes up for the
                    // real part, which splits each moment into two waves of half the amplitude.
                    F *= 2.0 / (n * n);
                    // Neutrons see the part of the moment perpendicular to the scattering vector,
                    // so the component along it is taken off.
                    const Eigen::Vector3cd perp = F - qhat.cast<cd>() * qhat.cast<cd>().dot(F);
                    I += populations[d] * perp.squaredNorm();
                }
                std::ostringstream where;
                where << "(" << G.transpose() << ")" << (type == 2 ? "+" : "-") << "q" << arm + 1;
                // The tolerance is relative for strong satellites and absolute for those near
                // zero.
                EXPECT_NEAR(refl.magneticIntensity, I, 1e-9 * (1 + I)) << where.str();
                if (I > 1e-3) ++scattering[arm];
            }
    // Of the ten satellites of an arm more than three must scatter, or the comparison could pass
    // on zeros alone.
    EXPECT_GT(scattering[0], 3);
    EXPECT_GT(scattering[1], 3);

    // Saved, the domains stand on their arms: the file reopens without a note, and saves the same bytes.
    const QByteArray saved = writeSampleFile(b);
    SampleFile again;
    const SampleFileResult reread = parseSampleFile(saved, "arms.xml", again, noData());
    ASSERT_TRUE(reread.ok) << reread.message.toStdString();
    EXPECT_TRUE(reread.notes.isEmpty()) << reread.notes.join('\n').toStdString();
    for (std::size_t d = 0; d < 4; ++d)
        EXPECT_EQ(again.phases.front()->magneticDomains[d].kDomain, p.magneticDomains[d].kDomain);
    EXPECT_EQ(writeSampleFile(again), saved);

    // The fixture model's domain (y, x, -z+1/2) carries k onto its second arm; named on the first, it is
    // read there.
    QByteArray model = writeSampleFile(samplefile_fixture::fullModel());
    // Checked first, because replacing a text that is not there would do nothing and the test
    // would then read an unchanged model.
    ASSERT_TRUE(model.contains("kDomain=\"2\""));
    model.replace("kDomain=\"2\"", "kDomain=\"1\"");
    SampleFile c;
    const SampleFileResult moved = parseSampleFile(model, "m.xml", c, noData());
    ASSERT_TRUE(moved.ok) << moved.message.toStdString();
    // The file counts arms from 1 and the model from 0, so kDomain="2" is index 1 here.
    EXPECT_EQ(c.phases.front()->magneticDomains.back().kDomain, 1);
    ASSERT_EQ(moved.notes.size(), 1);
    EXPECT_TRUE(moved.notes[0].contains(QStringLiteral("read on q2"))) << moved.notes[0].toStdString();
}

// A later phase of a file starts from the one before it; one whose element holds no domains or twins has
// the single domain and twin of a new phase, not the first phase's (whose second domain names an arm its
// star does not have). Its satellites against a direct sum of its real moments; saved, the file reopens the
// same.
TEST(SampleFileBlocks, EachPhaseHoldsOnlyTheDomainsAndTwinsOfItsOwnElement)
{
    using hkltest::cd;
    QFile file(fixturePath(QStringLiteral("formats/data/two_phases_domains_of_their_own.xml")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    SampleFile b;
    const SampleFileResult r = parseSampleFile(file.readAll(), "two.xml", b, noData());
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_TRUE(r.notes.isEmpty()) << r.notes.join('\n').toStdString();
    ASSERT_EQ(b.phases.size(), 2u);
    const MagMode& first = *b.phases[0];
    // The first phase must really hold two domains and two twins, with the second domain on the
    // second arm. Otherwise there would be nothing for the next phase to inherit by mistake.
    ASSERT_EQ(first.magneticDomains.size(), 2u);
    EXPECT_EQ(first.magneticDomains[1].kDomain, 1);
    EXPECT_DOUBLE_EQ(first.magneticDomains[1].population, 0.4);
    ASSERT_EQ(first.twins.size(), 2u);
    EXPECT_DOUBLE_EQ(first.twins[1].population, 0.3);

    MagMode& p = *b.phases[1];
    ASSERT_EQ(p.propagationVectorStar.size(), 1u);
    ASSERT_EQ(p.magneticDomains.size(), 1u);
    ASSERT_EQ(p.twins.size(), 1u);
    // The defaults of a new domain: the identity, no shift, full population, the first arm, and no
    // reversal or chirality. A value left over from the first phase, such as the population 0.4,
    // shows up here.
    for (const Domain* d : {&p.magneticDomains[0], &p.twins[0]}) {
        EXPECT_TRUE(d->R.isIdentity());
        EXPECT_TRUE(d->t.isZero());
        EXPECT_EQ(d->population, 1.0);
        EXPECT_EQ(d->kDomain, 0);
        EXPECT_FALSE(d->timeInversion || d->chiral);
    }

    // The same preparation as for the stored arms: cell, moments, then magnetic cell.
    p.setCenteringLabel();
    p.rebuildCell = true;
    p.gencell();
    for (std::size_t j = 0; j < p.magneticSites.size(); ++j)
        p.calcMoment(int(j));
    ASSERT_TRUE(p.genmagcell());
    const Eigen::Vector3d k(0, 0, 0.25), x0(0.21, 0.34, 0.07);
    const Eigen::Vector3cd S(cd(0.5, 0.3), cd(1.2, -0.2), cd(-0.7, 0.4)); // along the cell axes
    const Eigen::Vector3d lengths(5, 5, 6.2);
    const double fraction = 0.5; // the phase's volume fraction in the file
    EXPECT_EQ(p.volumeFraction, fraction);
    AtomInfo atom = hkltest::elementAtom("MFE3", x0, 1.0, 0.0);
    int scattering = 0;
    for (int type : {0, 2})
        for (const Eigen::Vector3i& G : {Eigen::Vector3i(1, 0, 0), Eigen::Vector3i(0, 1, 1),
                                         Eigen::Vector3i(1, 1, 0), Eigen::Vector3i(2, -1, 1)}) {
            const Eigen::Vector3d H = G.cast<double>() + (type == 2 ? 1.0 : -1.0) * k;
            hkl refl(G.x(), G.y(), G.z(), {&p}, type, Eigen::Vector3d(0, 0, 1), 0);
            refl.setdata(Eigen::VectorXd(), 1.0, 1.0, false, false, true);
            refl.calcFm();
            // Orthogonal cell: Cartesian components are cell-axis ones. The real moments
            // Re(S exp(2 pi i k.L)) over four cells along c, where the unwanted Fourier term cancels.
            const Eigen::Vector3d q = H.cwiseQuotient(lengths);
            const double j0s = hkltest::j0(atom, q.norm() / 2);
            Eigen::Vector3cd F = Eigen::Vector3cd::Zero();
            // k is a quarter along c, so four cells are one full period. The unwanted wave changes
            // phase by 2 * 0.25 = half a turn from cell to cell, giving +1, -1, +1, -1 and a sum
            // of zero.
            const int n = 4;
            for (int l = 0; l < n; ++l) {
                const Eigen::Vector3d L(0, 0, l);
                const Eigen::Vector3d m = (S * std::exp(cd(0, 2 * kPi * k.dot(L)))).real();
                F += hkltest::p0 * j0s * m.cast<cd>() * std::exp(cd(0, -2 * kPi * H.dot(x0 + L)));
            }
            F *= 2.0 / n;
            const Eigen::Vector3d qhat = q.normalized();
            // The volume fraction scales the intensity once, not the amplitude, so it stands
            // outside the square.
            const double I = fraction * (F - qhat.cast<cd>() * qhat.cast<cd>().dot(F)).squaredNorm();
            EXPECT_NEAR(refl.magneticIntensity, I, 1e-9 * (1 + I))
                << "(" << G.transpose() << ") type " << type;
            if (I > 1e-3) ++scattering;
        }
    // More than five of the eight satellites must have real intensity, so agreement between zeros
    // is not enough.
    EXPECT_GT(scattering, 5);

    const QByteArray saved = writeSampleFile(b);
    SampleFile again;
    const SampleFileResult reread = parseSampleFile(saved, "two.xml", again, noData());
    ASSERT_TRUE(reread.ok) << reread.message.toStdString();
    ASSERT_EQ(again.phases.size(), 2u);
    EXPECT_EQ(again.phases[0]->magneticDomains.size(), 2u);
    EXPECT_EQ(again.phases[1]->magneticDomains.size(), 1u);
    EXPECT_EQ(again.phases[1]->twins.size(), 1u);
    // Writing what was read gives the same bytes, so nothing is lost or added to the second phase
    // on a round trip.
    EXPECT_EQ(writeSampleFile(again), saved);
}

TEST(SampleFileBlocks, BondRuleOnAnElementOfAPhaseWithoutKindsIsRefused)
{
    SampleFile m = samplefile_fixture::fullModel();
    QByteArray bytes = writeSampleFile(m);
    // Every site of the first phase unknown: no atom kinds at all, so the rule on "FE" is on nothing.
    bytes.replace("<atom label=\"O\"", "<atom label=\"QQ1\"").replace("<atom label=\"MFE3\"", "<atom label=\"QQ2\"");
    // Labels that match no known atom leave the phase without kinds, and the bond rule stays in
    // the file naming one that has gone.
    bytes.replace("<atom label=\"FE2X\"", "<atom label=\"QQ3\"");
    SampleFile b;
    const SampleFileResult r = parseSampleFile(bytes, "m.xml", b, noData());
    // The whole file is refused, and the message names the element and shows that the phase has
    // none to offer.
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains("atom1 \"FE\" names no element of the phase (none) and no site"))
        << r.message.toStdString();
}

TEST(SampleFileView, BoxFitsTheViewAndRotationIsMadeProper)
{
    // The box holds left, right, bottom and top. It is 10 wide and 6 high; a view of 800 by 400
    // needs twice the height, 12, so it widens to -6 and 6. In the square view below the width
    // decides and the height grows to 10.
    EXPECT_EQ(fitBoxToView({{-5, 5, -3, 3}}, 800, 400), (std::array<double, 4>{{-6, 6, -3, 3}}));
    EXPECT_EQ(fitBoxToView({{-5, 5, -3, 3}}, 500, 500), (std::array<double, 4>{{-5, 5, -5, 5}}));
    EXPECT_EQ(fitBoxToView({{-5, 5, 3, 3}}, 500, 500), (std::array<double, 4>{{-5, 5, 3, 3}})); // t = b
    EXPECT_EQ(fitBoxToView({{-5, 5, -3, 3}}, 500, 0), (std::array<double, 4>{{-5, 5, -3, 3}})); // offscreen
    Eigen::Matrix3d R;
    // Entries rounded to three digits give columns of squared length 0.999698, slightly off a
    // rotation. The result must be orthonormal to 1e-12 while keeping the angle of 45 degrees.
    R << 0.707, -0.707, 0, 0.707, 0.707, 0, 0, 0, 1;
    const Eigen::Matrix3d Q = orthonormalRotation(R);
    EXPECT_LT((Q.transpose() * Q - Eigen::Matrix3d::Identity()).norm(), 1e-12);
    EXPECT_NEAR(Q(0, 0), std::sqrt(0.5), 1e-12);
    EXPECT_EQ(orthonormalRotation(Eigen::Matrix3d::Zero()), Eigen::Matrix3d::Identity());
    // Minus the identity is orthogonal but has determinant -1, so it mirrors instead of rotating
    // and is replaced too.
    EXPECT_EQ(orthonormalRotation(-Eigen::Matrix3d::Identity()), Eigen::Matrix3d::Identity());
    // A singular rotation in the file comes back as the identity.
    QByteArray bytes = writeSampleFile(samplefile_fixture::fullModel());
    bytes.replace("R11=\"0\" R12=\"-1\"", "R11=\"0\" R12=\"0\"");
    SampleFile b;
    ASSERT_TRUE(parseSampleFile(bytes, "m.xml", b, noData()).ok);
    EXPECT_EQ(b.view.rotationMatrix, Eigen::Matrix3d::Identity());
}

} // namespace

namespace {

TEST(SampleFileHelpers, FileKindIgnoresTheCaseOfTheExtension)
{
    EXPECT_EQ(fileKind("model.xml"), FileKind::SampleFile);
    EXPECT_EQ(fileKind("/a/model.XML"), FileKind::SampleFile);
    EXPECT_EQ(fileKind("x.Cif"), FileKind::Cif);
    EXPECT_EQ(fileKind("x.MCIF"), FileKind::Cif);
    EXPECT_EQ(fileKind("x.txt"), FileKind::Unknown);
    // Without a dot the name has no extension, even though it spells one.
    EXPECT_EQ(fileKind("xml"), FileKind::Unknown);
}

TEST(SampleFileHelpers, RecentFilesKeepFiveMostRecentFirst)
{
    const QStringList five{"/a.xml", "/b.xml", "/c.xml", "/d.xml", "/e.xml"};
    // A sixth file pushes out the oldest. One already in the list moves to the front without
    // appearing twice, so the others keep their order and none is lost.
    EXPECT_EQ(updatedRecentFiles(five, "/data/x.xml"), QStringList({"/data/x.xml", "/a.xml", "/b.xml", "/c.xml", "/d.xml"}));
    EXPECT_EQ(updatedRecentFiles(five, "/c.xml"), QStringList({"/c.xml", "/a.xml", "/b.xml", "/d.xml", "/e.xml"}));
    EXPECT_EQ(updatedRecentFiles(five, "/a.xml"), five);
    EXPECT_EQ(updatedRecentFiles({}, "/a.xml"), QStringList({"/a.xml"}));
}

TEST(SampleFileHelpers, StoredIrrepChoicesScaleTheNewBasisVectors)
{
    Irreps fresh;
    const Eigen::Vector3cd v(1, 0, 0);
    // The innermost list holds the vectors of one atom. All start as (1, 0, 0) with phase 1, so a
    // change can come only from the stored choices.
    fresh.basisVectors = {{{{v, v, v}, {v, v, v}}}, {{{v, v}}}};        // irrep 0: one entry, two atoms
    fresh.basisVectorFlags = {{{{false, false, false}, {false, false, false}}}, {{{false, false}}}};
    fresh.basisVectorPhases = {{{{1, 1, 1}, {1, 1, 1}}}, {{{1, 1}}}};
    Irreps stored;
    stored.selectedIrreps[0] = true;
    // The stored flags hold one row for a representation with two atoms, so the same choices have
    // to reach both.
    stored.basisVectorFlags = {{{{false, true, true, true}}}}; // the fourth vector is not in the analysis
    stored.basisVectorPhases = {{{{1, {-1, 0}, {0, 1}, 1}}}};
    applyStoredIrrepChoices(stored, fresh);
    EXPECT_TRUE(fresh.selectedIrreps.value(0));
    // The default passed here is true, so a missing entry would fail: the second representation,
    // which has no stored choice, must be set to false explicitly.
    EXPECT_FALSE(fresh.selectedIrreps.value(1, true));
    for (int a = 0; a < 2; ++a) {
        // The fourth stored flag has no vector to belong to, and the row keeps the length of the
        // new analysis.
        EXPECT_EQ(fresh.basisVectorFlags[0][0][std::size_t(a)], (std::vector<bool>{false, true, true}));
        // Each vector is multiplied by its stored phase: -1 turns (1, 0, 0) into (-1, 0, 0), and i
        // gives (i, 0, 0). The phases are kept as well.
        EXPECT_EQ(fresh.basisVectors[0][0][std::size_t(a)][1], Eigen::Vector3cd(-1, 0, 0));
        EXPECT_EQ(fresh.basisVectors[0][0][std::size_t(a)][2], Eigen::Vector3cd(std::complex<double>(0, 1), 0, 0));
        EXPECT_EQ(fresh.basisVectorPhases[0][0][std::size_t(a)][2], std::complex<double>(0, 1));
    }
}

} // namespace

namespace {

TEST(SampleFileBlocks, OnePhaseModelWritesNoVolumeFractionAndShortTokens)
{
    SampleFile m = samplefile_fixture::fullModel();
    m.phases.resize(1);
    m.fitConstraints = {{{"p_q_ph1", "=", "0.5"}}};
    // The patterns hold their own pointers to the phases, so after the resize they must be given
    // the new list; the old one still names phases that have been dropped.
    for (auto& p : m.powderPatterns)
        p->phases = m.phasePointers();
    m.fitResults = ErrorPos(); // the layout changed: no stored fit
    m.batchFitResults.clear();
    m.renumberFitParameters();
    const Doc d(m);
    const auto* sample = d.root()->FirstChildElement("sample");
    EXPECT_EQ(sample->FirstChildElement("phase"), nullptr);
    const auto* fit = d.root()->FirstChildElement("fitParameters");
    // With one phase the suffix _ph1 tells nothing apart and is left out, as is the phase number
    // in the element name.
    EXPECT_STREQ(fit->FirstChildElement("constraints")->FirstChildElement("constraint")->Attribute("equation"),
                 "p_q = 0.5");
    EXPECT_EQ(fit->FirstChildElement("results"), nullptr);
    EXPECT_EQ(fit->FirstChildElement("refinementFlags"), nullptr);
    const auto* ds = fit->FirstChildElement("dataSets");
    const auto* fli1 = ds->FirstChildElement("fliFile1");
    ASSERT_NE(fli1, nullptr);
    EXPECT_STREQ(fli1->Attribute("UBmatrix"), "1 2 3 4 5 6 7 8 9");
    // The flipping-ratio data sets are read through elements numbered from 1. The attribute must
    // be absent, not empty, which is why it is compared with a null pointer.
    EXPECT_EQ(fli1->Attribute("cellEfficiency"), nullptr); // flipping ratios refined
    EXPECT_EQ(ds->FirstChildElement("fliFile2")->Attribute("UBmatrix"), nullptr);
    EXPECT_NE(ds->FirstChildElement("fliFile3"), nullptr);
    EXPECT_STREQ(ds->FirstChildElement("intFile2")->Attribute("scale"), "0.75");
}

TEST(SampleFileBlocks, PatternValuesAndDefaultsOfAbsentSettings)
{
    SampleFile m = samplefile_fixture::fullModel();
    const Doc d(m);
    const auto* pattern = d.root()->FirstChildElement("powderPatterns")->FirstChildElement("powderPattern");
    const auto* phase1 = pattern->FirstChildElement("phaseParameters")->FirstChildElement("phase1");
    EXPECT_STREQ(phase1->Attribute("Rf"), "12.35");
    EXPECT_NE(phase1->Attribute("Rfmag"), nullptr);
    EXPECT_EQ(pattern->FirstChildElement("phaseParameters")->FirstChildElement("phase2")->Attribute("Rfmag"), nullptr);
    // Two steps along the siblings lead to the third pattern.
    const auto* xray = pattern->NextSiblingElement()->NextSiblingElement()->FirstChildElement("geometry");
    // The factor is written with 17 significant digits, enough for any double to read back
    // unchanged, whereas the agreement factor Rf above is rounded to two decimals.
    EXPECT_STREQ(xray->Attribute("K"), "0.33333333333333331"); // full precision
    // Absent settings take the stated defaults.
    QByteArray bytes = d.bytes;
    // The first two settings were stored with the opposite of their defaults, so the values
    // checked below can come only from the defaults and not from text that was still found.
    bytes.replace(" ignoreAdditionalSCphases=\"false\"", "").replace(" calcPatternExcluded=\"true\"", "");
    bytes.replace(" constrainPropagationVector=\"true\"", "");
    SampleFile b;
    ASSERT_TRUE(parseSampleFile(bytes, "m.xml", b, noData()).ok);
    EXPECT_TRUE(b.settings.ignoreSCphases);
    EXPECT_FALSE(b.settings.calcPatternExcl);
    EXPECT_TRUE(b.settings.constrainKvec);
}

} // namespace
