// The fit-results report of the sample summary: each section's lines from a fit made by hand, the warning
// lists, the stop when the stored fit no longer matches the model, and the cell volumes of a second pattern
// against the volume worked out by hand.
#include "tools/sample/sample_report.h"

#include "model/atominfo.h"
#include "model/errorpos.h"
#include "model/magmode.h"
#include "model/powderpattern.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using samplereport::FitOptions;

namespace {

const QString I4 = "&nbsp;&nbsp;&nbsp;&nbsp;", I8 = I4 + I4, gap = "&nbsp;&nbsp;";

// A fit of the given values; an entry is refined when its error is positive.
ErrorPos fitOf(const std::vector<std::pair<double, double>>& entries)
{
    ErrorPos e;
    const Eigen::Index n = Eigen::Index(entries.size());
    e.values.resize(n);
    e.errors.resize(n);
    e.refined.resize(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        e.values[i] = entries[std::size_t(i)].first;
        e.errors[i] = entries[std::size_t(i)].second;
        e.refined[i] = entries[std::size_t(i)].second > 0 ? 1 : 0;
    }
    e.caldec();
    e.iterations = 3;
    return e;
}

std::vector<std::pair<double, double>> fixed(std::initializer_list<double> values)
{
    std::vector<std::pair<double, double>> out;
    for (double v : values)
        out.push_back({v, 0.0});
    return out;
}

void append(std::vector<std::pair<double, double>>& to, const std::vector<std::pair<double, double>>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

std::unique_ptr<MagMode> cubicPhase(double a)
{
    auto ph = std::make_unique<MagMode>();
    ph->a = ph->b = ph->c = a;
    ph->alpha = ph->beta = ph->gamma = 90.0;
    ph->crystalSystem = "cubic";
    ph->shelXtype = "isotropic";
    return ph;
}

AtomInfo* site(MagMode& ph, const char* label, bool aniso = false)
{
    auto* s = new AtomInfo(label, Eigen::Vector3d::Zero(), 0, 0, 1, 0);
    s->aniso = aniso;
    ph.sites.push_back(s);
    return s;
}

Domain twin() { return Domain(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()); }

QString report(const ErrorPos& fit, const std::vector<const MagMode*>& phases, const FitOptions& o,
               const std::vector<const PowderPattern*>& patterns = {})
{
    return samplereport::fitReport(fit, phases, patterns, o);
}

} // namespace

// One cubic phase (a = 4 Å): an isotropic site with B < 0 and occupancy 1.2, an anisotropic one, one data
// set, the one-parameter extinction and two twins of which one is over-populated.
TEST(SampleReport, NuclearSectionsAndTheirWarnings)
{
    auto ph = cubicPhase(4.0);
    site(*ph, "Fe<1>");
    AtomInfo* o = site(*ph, "O&2", true);
    o->Baniso = Eigen::Matrix3d::Identity() * 0.01; // Beq = 4/3 * 3 * a^2 * 0.01 = 0.64
    ph->twins = {twin(), twin()};
    auto v = fixed({0.1, 0.2, 0.3, -0.5, 1.2});                                   // Fe<1>
    append(v, fixed({0.5, 0.5, 0.5, 0.01, 0.01, 0.01, 0, 0, 0, 1.000001}));    // O&2
    append(v, {{2.5, 0.05}, {1.1e-6, 0}});                                       // scale, lambda/2
    append(v, fixed({0.25}));                                                    // extinction x
    append(v, fixed({0.7, 1.3}));                                                // twins
    append(v, fixed({1.0, 1.0}));                                                // domain, volume fraction
    ErrorPos fit = fitOf(v);
    fit.Rf = {4.5};
    FitOptions opt;
    opt.refineNuclear = true;
    opt.layout = {{0, int(v.size()), int(v.size()) - 2}};
    const QString html = report(fit, {ph.get()}, opt);
    const std::string s = html.toStdString();
    EXPECT_FALSE(html.contains("PHASE 1")) << s;
    EXPECT_TRUE(html.contains("<p><b>Atoms:</b><br>" + I4 + "Fe&lt;1&gt; = [0.100 0.200 0.300]<br>" + I8 +
                              "B = -0.500, occ =1.200<br>")) << s;
    EXPECT_TRUE(html.contains(I4 + "O&amp;2 = [0.500 0.500 0.500]<br>" + I8 + "B<sub>11</sub> = 0.010<br>")) << s;
    EXPECT_TRUE(html.contains(I8 + "B<sub>eq</sub> = 0.64<br>" + I8 + "occ = 1.000<br>")) << s;
    EXPECT_TRUE(html.contains(I4 + "scale = 2.50(5)<br>" + I4 + QString(QChar(0x03BB)) + "/2 ratio = 0.000<br>")) << s;
    EXPECT_TRUE(html.contains(I4 + "extinction: x = 0.250" + gap + "<br><b>Twins:</b><br>" + I4 +
                              "twin 1: 0.700<br>" + I4 + "twin 2: 1.300<br><br>")) << s;
    EXPECT_TRUE(html.endsWith("<br><br></p><b>WARNINGS:</b> <br>" + I4 + "- negative temperature factor for atom 1<br>" +
                              I4 + "- non-physical occupation factor for atom 1<br>" + I4 +
                              "- non-physical population for twin 2<br><br>")) << s;

    // A pure powder fit (weight 0.9995) writes no extinction and no twins but still skips their slots.
    PowderPattern pattern(10, 20, 5);
    pattern.powderWeight = 0.9995;
    const QString powder = samplereport::fitReport(fit, {ph.get()}, {&pattern}, opt);
    EXPECT_FALSE(powder.contains("extinction")) << powder.toStdString();
    EXPECT_FALSE(powder.contains("Twins")) << powder.toStdString();
    EXPECT_FALSE(powder.contains("stops here")) << powder.toStdString();
}

// A fit laid out for another model: fewer values than the walk needs, or a block whose length no longer
// matches the phase. The report says so and reads nothing beyond.
TEST(SampleReport, StopsWithANoteWhenTheStoredLayoutNoLongerFits)
{
    auto ph = cubicPhase(4.0);
    site(*ph, "Fe1");
    site(*ph, "Fe2");
    const ErrorPos shortFit = fitOf(fixed({0.1, 0.2, 0.3, 0.4, 1.0, 0.5})); // one site and a bit
    FitOptions opt;
    opt.refineNuclear = true;
    const QString cut = report(shortFit, {ph.get()}, opt);
    EXPECT_TRUE(cut.contains("Fe1 = [0.100 0.200 0.300]")) << cut.toStdString();
    EXPECT_FALSE(cut.contains("Fe2")) << cut.toStdString();
    EXPECT_TRUE(cut.contains("the report stops here")) << cut.toStdString();

    // Enough values, but the block was laid out for one site: stop before the phase is read.
    // Two sites, extinction, the one twin and the one domain of a new phase, the volume fraction.
    auto v = fixed({0.1, 0.2, 0.3, 0.4, 1.0, 0.1, 0.2, 0.3, 0.4, 1.0, 0.25, 1.0, 1.0, 1.0});
    const ErrorPos fit = fitOf(v);
    opt.layout = {{0, 9, 7}};
    const QString changed = report(fit, {ph.get()}, opt);
    EXPECT_FALSE(changed.contains("Atoms")) << changed.toStdString();
    EXPECT_TRUE(changed.contains("the report stops here")) << changed.toStdString();
    opt.layout = {{0, 14, 12}};
    EXPECT_FALSE(report(fit, {ph.get()}, opt).contains("stops here"));
}

// Two phases, magnetic moments, domains and form factors; the warning line of phase 2 ends with its tag.
TEST(SampleReport, MagneticSectionsFormFactorsAndTwoPhases)
{
    auto one = cubicPhase(4.0);
    auto two = cubicPhase(5.0);
    AtomInfo* mn = site(*one, "Mn");
    one->magneticSites = {0};
    one->magneticDomains = {twin(), twin(), twin()};
    mn->multipoles.edit().expansionType = "sum of radial integrals";
    AtomInfo* co = site(*two, "Co");
    two->magneticSites = {0};
    co->multipoles.edit().expansionType = "orbital expansion";
    co->multipoles.edit().orbitalType = "sp";
    two->useBasisVectors = true;
    two->sphericalCoordinates = true;

    auto v = fixed({1.0, 0.0, 0.0, 0.0, 2e-5, 0.0, 0.25}); // Mn: real, imaginary, phase
    append(v, fixed({0.5, 1.000002, -0.1}));               // three domains
    append(v, fixed({1.2}));                               // phase 1 volume
    append(v, fixed({0.1, 0.2, 0.3}));                     // wJ2, wJ4, wJ6
    append(v, fixed({1.0, 0, 0, 0, 0, 0.5, 0.0}));         // Co: C1 ... C6, phase
    append(v, fixed({1.0}));                               // its one domain
    append(v, fixed({-0.1}));                              // phase 2 volume
    append(v, fixed({7, 8, 11, 12, 13, 14, 15, 16, 17, 18})); // sp: Zp, Zs, three pairs, C00, its phase
    const ErrorPos fit = fitOf(v);
    FitOptions opt;
    opt.useMultipolesWithInts = true;
    opt.layout = {{0, 14, 0}, {14, 19, 0}};
    const QString html = report(fit, {one.get(), two.get()}, opt);
    const std::string s = html.toStdString();
    const QString mu = QString(QChar(0x03BC)), phi = QString(QChar(0x03C6));
    EXPECT_TRUE(html.contains("<p><b>PHASE 1:</b> <br><br><b>Magnetic moments:</b><br>" + I4 +
                              "Mn = [1.000 0.000 0.000] i*[0.000 0.000 0.000]<br>" + I8 + phi + " = 0.250<br>" + I8 + "|" +
                              mu + "| = ")) << s;
    EXPECT_TRUE(html.contains("<b>Magnetic domains:</b><br>" + I4 + "domain 1: 0.500<br>")) << s;
    EXPECT_TRUE(html.contains("<br><b>Phase 1 volume:</b><br>" + I4 + "1.200<br>")) << s;
    EXPECT_TRUE(html.contains("<br><b>Multipoles:</b><br>" + I4 + "Mn<br>" + I8 + "wJ<sub>2</sub>: 0.100<br>")) << s;
    EXPECT_TRUE(html.contains(I4 + "Co:" + gap + "C<sub>1</sub> = 1.000" + gap + "C<sub>6</sub> = 0.500<br>" + I8 + phi +
                              " = 0.000<br><br>")) << s;
    EXPECT_TRUE(html.contains(I8 + "SZ: 7.000 8.000<br>" + I8 + "C<sub>1-1</sub>: 11.000<br>" + I8 + phi +
                              "<sub>1-1</sub>: 12.000<br>")) << s;
    EXPECT_TRUE(html.contains(I8 + "C<sub>00</sub>: 17.000<br>" + I8 + phi + ": 18.000<br><br><br></p>")) << s;
    EXPECT_TRUE(html.contains(I4 + "- non-physical population for domain 3&nbsp;(ph1),&nbsp;domain 2&nbsp;(ph1)<br>")) << s;
    EXPECT_TRUE(html.contains(I4 + "- non-physical population for phase 1,&nbsp;phase 2<br><br>")) << s;
    EXPECT_FALSE(html.contains("stops here")) << s;
}

// Two constant-wavelength patterns of one orthorhombic phase. Volumes by hand: V = abc and
// sigma_V^2 = (bc sigma_a)^2 + (ac sigma_b)^2; each pattern's volume from its own lattice block.
TEST(SampleReport, PowderParametersOfTwoPatternsAndTheirTests)
{
    auto ph = cubicPhase(4.0);
    ph->crystalSystem = "orthorhombic";
    ph->totalParameterCount = 2; // the one domain's population and the volume fraction
    std::vector<std::unique_ptr<PowderPattern>> owned;
    std::vector<const PowderPattern*> patterns;
    for (int k = 0; k < 2; ++k) {
        owned.push_back(std::make_unique<PowderPattern>(10, 170, 1));
        PowderPattern& p = *owned.back();
        p.phases = {ph.get()};
        p.phaseFlags = {std::vector<int>(45, 0)};
        p.peakFunction = {k == 0 ? 5 : 0};
        p.peakFunctionMag = {0};
        p.nuclearContribution = {true};
        p.magneticContribution = {false};
        p.xDataSets = {p.x};
        p.powderWeight = 0.5;
        patterns.push_back(&p);
    }
    owned[0]->backgroundType = 0;
    owned[0]->backgroundX = {12.3456, 100.0};
    owned[0]->backgroundCounts = {5, 6};
    owned[1]->backgroundType = 2;

    std::vector<std::pair<double, double>> v = fixed({1.0, 1.0}); // the phase's domain and volume fraction
    auto block = [](double a, double sa, double b, double sb, double w, double eta) {
        std::vector<std::pair<double, double>> s(45, {0.0, 0.0});
        s[0] = {a, sa};
        s[1] = {b, sb};
        s[2] = {6.0, 0.0};
        s[3] = s[4] = s[5] = {90.0, 0.0};
        s[9] = {w, 0.0};
        s[11] = {eta, 0.0};
        return s;
    };
    append(v, block(4.0, 0.01, 5.0, 0.02, -1e-5, 1.0000011)); // pattern 1: V = 120(0.566)
    append(v, fixed({1.54, 0.1, 0.2, 0.3, 7.5, 50, 60}));     // lambda, offsets, scale, two points
    append(v, block(5.0, 0.01, 5.0, 0.0, 0.01, 0.5));         // pattern 2: V = 150(0.3)
    append(v, fixed({1.54, 0, 0, 0, 8.5}));
    append(v, fixed({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})); // origin and 12 coefficients
    ErrorPos fit = fitOf(v);
    fit.RfPowder = {{5.0}, {6.0}};
    fit.RfmagPowder = {{0.0}, {0.0}};
    FitOptions opt;
    opt.layout = {{0, 2, 0}};
    const QString html = report(fit, {ph.get()}, opt, patterns);
    const std::string s = html.toStdString();
    EXPECT_TRUE(html.contains("<p><b>POWDER PARAMETERS:</b> <br><br><b>Pattern 1:</b> <br><br>scale = 7.500<br><br>"
                              "<b>Background points:</b><br>" + I4 + "point 1 at 2" + QString(QChar(0x03B8)) +
                              " = 12.35: 50.000<br>")) << s;
    EXPECT_TRUE(html.contains("point 2 at 2" + QString(QChar(0x03B8)) + " = 100: 60.000<br><br><b>Offsets:</b><br>")) << s;
    EXPECT_TRUE(html.contains(I4 + "Volume = 120.0(6)<br>")) << s;
    EXPECT_TRUE(html.contains(I4 + "Volume = 150.0(3)<br>")) << s;
    EXPECT_TRUE(html.contains(I4 + "C<sub>8</sub> = 9.000<br>" + I4 + "C<sub>-1</sub> = 10.000<br>")) << s;
    EXPECT_TRUE(html.contains(I4 + QString(QChar(0x03B7)) + " = 1.000 " + " X = 0.000<br>")) << s;
    EXPECT_TRUE(html.contains("<br><br></p>")) << s;
    // w = -1e-5 with u = v = I = 0 is a negative width at the first angle; eta just above 1 is recorded.
    EXPECT_TRUE(html.endsWith(I4 + "- negative FWHMs for phase 1&nbsp;(patt1)<br>" + I4 + "- non-physical " +
                              QString(QChar(0x03B7)) + " values for phase 1&nbsp;(patt1)<br><br>")) << s;
}
