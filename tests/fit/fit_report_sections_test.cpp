// The parameter sections of the fit report over real phases and patterns: which lines appear, that one
// cursor keeps every block in step with the layout, the numbers the report computes, and the warnings.
#include "fit/fit_report.h"
#include "fit_run_data.h"
#include "model/powderpattern.h"
#include "powder_test_helpers.h"

#include <gtest/gtest.h>

namespace {

using fitrundata::kStartMoment;

// A record of n entries: value i + 0.25 everywhere unless set, nothing refined.
struct Record
{
    ErrorPos e;
    explicit Record(int n)
    {
        e.values = Eigen::VectorXd::Constant(n, 0.25);
        e.errors = Eigen::VectorXd::Zero(n);
        e.refined = Eigen::VectorXi::Zero(n);
    }
    void set(int i, double v, double err = 0)
    {
        e.values(i) = v;
        e.errors(i) = err;
        e.refined(i) = err > 0 ? 1 : 0;
    }
    ErrorPos done()
    {
        ErrorPos r = e;
        r.caldec();
        return r;
    }
};

// The ferromagnet with its oxygen anisotropic, laid out with the structural block and one data set.
std::unique_ptr<MagMode> anisotropicPhase()
{
    auto p = fitrundata::ferromagnet(kStartMoment);
    AtomInfo& o = *p->sites[1];
    o.aniso = true;
    o.Baniso = Eigen::Matrix3d::Zero();
    o.Baniso.edit().diagonal() << 0.004, 0.003, 0.002;
    p->firstParameterIndex = 0;
    p->countModeFitParams(true, false, 1);
    return p;
}

int count(const QString& text, const QString& part)
{
    return text.count(part);
}

} // namespace

TEST(FitReport, PhaseSectionWalksTheStructuralAndMagneticBlocks)
{
    auto phase = anisotropicPhase();
    // Fe: x y z B occ (0..4), O: x y z B11..B23 occ (5..14), scale and lambda/2 (15, 16),
    // extinction (17), one twin (18), moment block (19..25), one domain (26), volume (27).
    ASSERT_EQ(phase->twins.size(), 1u);
    ASSERT_EQ(phase->totalParameterCount, 28);
    Record rec(28);
    rec.set(3, -0.1);           // negative B of Fe
    rec.set(4, 1.2);            // occupancy beyond 1
    rec.set(16, 0.0);           // no lambda/2 line
    rec.set(17, 0.002);         // isotropic extinction shown
    rec.set(19, 1.23456, 0.05); // moment x, refined
    rec.set(20, -0.5, 0.0096);
    rec.set(21, 2.0);
    for (int k = 22; k <= 24; ++k)
        rec.set(k, 0.0); // no imaginary part
    fitreport::ReportInput in;
    in.record = rec.done();
    in.phases = {phase.get()};
    in.refineNuclear = true;
    in.dataSets = 1;
    in.intensitySets = 1;
    in.intensityCount = 10;
    const QString html = fitreport::fullReport(in);
    const QString i4 = QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;"), i8 = i4 + i4;

    EXPECT_TRUE(html.startsWith(QStringLiteral("<p><b>Atoms:</b><br>"))) << html.toStdString();
    EXPECT_TRUE(html.contains(i8 + QStringLiteral("B = -0.100, occ =1.200<br>")));
    // B_eq = 4/3 (B11 a^2 + B22 b^2 + B33 c^2) for the orthogonal cell 4.1 x 4.6 x 5.3, from the phase's
    // own matrix, to three decimals.
    const double Beq = 4.0 / 3.0 * (0.004 * 4.1 * 4.1 + 0.003 * 4.6 * 4.6 + 0.002 * 5.3 * 5.3);
    EXPECT_TRUE(html.contains(i8 + QStringLiteral("B<sub>eq</sub> = ") +
                              QString::number(std::round(Beq * 1000) / 1000, 'g', 6) +
                              QStringLiteral("<br>")));
    EXPECT_EQ(count(html, QStringLiteral("B<sub>")), 7); // six components and B_eq of O
    EXPECT_TRUE(html.contains(i4 + QStringLiteral("scale = 0.250<br>")));
    EXPECT_FALSE(html.contains(QStringLiteral("ratio")));
    EXPECT_TRUE(html.contains(QStringLiteral("extinction: x = 0.002&nbsp;&nbsp;<br>")));
    // The moment read at the cursor after the structural block, with the refined uncertainties.
    EXPECT_TRUE(html.contains(QStringLiteral("<b>Magnetic moments:</b><br>") + i4 +
                              QStringLiteral("MFE3 = [1.23(5) -0.50(1) 2.000]<br>")))
        << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("i*[")));
    EXPECT_TRUE(html.contains(i8 + QChar(0x03c6) + QStringLiteral(" = 0.250")));
    EXPECT_TRUE(html.contains(QChar(0x03bc) + QStringLiteral("| = ")));
    // One phase, one domain: no headings, no domain list, no volume lines; the section closes.
    EXPECT_FALSE(html.contains(QStringLiteral("PHASE")));
    EXPECT_FALSE(html.contains(QStringLiteral("domain")));
    EXPECT_FALSE(html.contains(QStringLiteral("volume")));
    EXPECT_TRUE(html.contains(QStringLiteral("<br><br></p><b>WARNINGS:</b> <br>")));
    EXPECT_TRUE(html.contains(i4 + QStringLiteral("- negative temperature factor for atom 1<br>")));
    EXPECT_TRUE(html.contains(i4 + QStringLiteral("- non-physical occupation factor for atom 1<br>")));
    EXPECT_TRUE(html.endsWith(QStringLiteral("<br><br>")));

    // Powder only (no single-crystal observations): scale and extinction are skipped, the cursor still
    // reaches the moment block.
    in.intensityCount = 0;
    const QString powder = fitreport::fullReport(in);
    EXPECT_FALSE(powder.contains(QStringLiteral("scale")));
    EXPECT_FALSE(powder.contains(QStringLiteral("extinction")));
    EXPECT_TRUE(powder.contains(QStringLiteral("MFE3 = [1.23(5)")));
    // Without the structural block the moment entries start the vector.
    auto plain = fitrundata::ferromagnet(kStartMoment);
    plain->countModeFitParams(false, false, 1);
    Record r2(plain->totalParameterCount);
    r2.set(0, 1.8, 0.02);
    in.record = r2.done();
    in.phases = {plain.get()};
    in.refineNuclear = false;
    const QString moments = fitreport::fullReport(in);
    EXPECT_FALSE(moments.contains(QStringLiteral("Atoms")));
    EXPECT_TRUE(moments.contains(QStringLiteral("MFE3 = [1.80(2) 0.250 0.250] i*[0.250 0.250 0.250]")))
        << moments.toStdString();
}

TEST(FitReport, TwoPhasesHeadVolumesAndWarningsByPhase)
{
    auto p1 = fitrundata::ferromagnet(kStartMoment);
    auto p2 = fitrundata::ferromagnet(kStartMoment);
    ASSERT_EQ(p2->magneticDomains.size(), 1u);
    p2->magneticDomains.push_back(p2->magneticDomains.front());
    p1->countModeFitParams(false, false, 1);
    p2->countModeFitParams(false, false, 1);
    const int n1 = p1->totalParameterCount, n2 = p2->totalParameterCount;
    p2->firstParameterIndex = n1;
    ASSERT_EQ(n1, 9); // 7 moment entries, one domain, the volume
    ASSERT_EQ(n2, 10);
    Record rec(n1 + n2);
    rec.set(8, 1.3);       // phase 1 volume beyond 1
    rec.set(n1 + 7, 0.4);  // domain 1 of phase 2
    rec.set(n1 + 8, -0.2); // domain 2 of phase 2: negative
    rec.set(n1 + 9, 0.7);  // phase 2 volume
    fitreport::ReportInput in;
    in.record = rec.done();
    in.phases = {p1.get(), p2.get()};
    const QString html = fitreport::fullReport(in);
    EXPECT_TRUE(html.startsWith(QStringLiteral("<p><b>PHASE 1:</b> <br><br>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<p><b>PHASE 2:</b> <br><br>")));
    EXPECT_TRUE(
        html.contains(QStringLiteral("<br><b>Phase 1 volume:</b><br>&nbsp;&nbsp;&nbsp;&nbsp;1.300<br>")));
    EXPECT_TRUE(
        html.contains(QStringLiteral("<br><b>Phase 2 volume:</b><br>&nbsp;&nbsp;&nbsp;&nbsp;0.700<br>")));
    EXPECT_TRUE(html.contains(
        QStringLiteral("<b>Magnetic domains:</b><br>&nbsp;&nbsp;&nbsp;&nbsp;domain 1: 0.400<br>")));
    EXPECT_FALSE(html.contains(QStringLiteral("normalized"))); // no powder weight
    EXPECT_TRUE(html.contains(QStringLiteral("- non-physical population for domain 2&nbsp;(ph2)<br>")))
        << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("- non-physical population for phase 1<br>")));
}

TEST(FitReport, FormFactorSectionFollowsTheStoredModels)
{
    auto phase = fitrundata::ferromagnet(kStartMoment);
    Multipoles& m = phase->sites[0]->multipoles.edit();
    m.expansionType = QStringLiteral("multipole expansion");
    m.Cs = Multipoles::CoefficientTable::Zero();
    m.Cs(0, 0) = 1.0; // C00, no second monopole
    m.Cs(1, 2) = 0.3; // C2,-1
    phase->countModeFitParams(false, true, 1);
    ASSERT_EQ(phase->formFactorParameterCount, 32);
    const int ff = phase->structureParameterCount; // 9: moments, domain, volume
    Record rec(phase->totalParameterCount);
    // Order 0 at ff..ff+3, order 1 at ff+4..ff+7, order 2 at ff+8..ff+13.
    rec.set(ff, 4.5);
    rec.set(ff + 1, 0.95, 0.02);
    rec.set(ff + 8, 3.25);
    rec.set(ff + 10, 0.31, 0.04); // C2,-1
    fitreport::ReportInput in;
    in.record = rec.done();
    in.phases = {phase.get()};
    in.formFactors = true;
    const QString html = fitreport::fullReport(in);
    const QString i8 = QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;");
    EXPECT_TRUE(html.contains(QStringLiteral("<br><b>Multipoles:</b><br>&nbsp;&nbsp;&nbsp;&nbsp;MFE3<br>") +
                              i8 + QStringLiteral("SZ<sub>0</sub>: 4.500<br>") + i8 +
                              QStringLiteral("C<sub>00</sub>: 0.95(2)<br>") + i8 +
                              QStringLiteral("SZ<sub>2</sub>: 3.250<br>")))
        << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("SZ'"))); // no second monopole
    EXPECT_FALSE(html.contains(QStringLiteral("SZ<sub>1</sub>")));
    EXPECT_TRUE(html.contains(i8 + QStringLiteral("C<sub>2-1</sub>: 0.31(4)<br>")));
    EXPECT_EQ(count(html, QStringLiteral("C<sub>2")), 5);

    m.expansionType = QStringLiteral("spherical j0");
    phase->countModeFitParams(false, true, 1);
    Record r2(phase->totalParameterCount);
    in.record = r2.done();
    EXPECT_TRUE(
        fitreport::fullReport(in).contains(QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;MFE3 spherical<br>")));
    in.formFactors = false;
    EXPECT_FALSE(fitreport::fullReport(in).contains(QStringLiteral("Multipoles")));
}

TEST(FitReport, PowderSectionWalksEachPatternBlock)
{
    auto phase = csclPhase();
    phase->volumeFraction = 1.0;
    phase->countModeFitParams(false, false, 1);
    const int P = phase->totalParameterCount;
    std::vector<std::unique_ptr<PowderPattern>> patterns;
    for (int q = 0; q < 2; ++q) {
        auto p = std::make_unique<PowderPattern>(20.0, 90.0, 0.5);
        appendPhaseEntry(*p, q == 0 ? 5 : 9);
        p->phases = {phase.get()};
        p->constantWavelength = q == 0;
        p->backgroundType = q == 0 ? 2 : 0;
        p->backgroundX = {30.0, 45.126};
        p->backgroundCounts = {10, 12};
        patterns.push_back(std::move(p));
    }
    // Pattern 1: 45 + 5 + 13; pattern 2: 45 + 5 + 2.
    const int T1 = P + 45, start2 = T1 + 5 + 13, T2 = start2 + 45;
    Record rec(T2 + 5 + 2);
    for (int k = 0; k < 3; ++k) {
        rec.set(P + k, 4.0 + k, 0.001);      // pattern 1: a 4, b 5, c 6
        rec.set(start2 + k, 5.0 + k, 0.002); // pattern 2: a 5, b 6, c 7
        rec.set(P + 3 + k, 90.0);
        rec.set(start2 + 3 + k, 90.0);
    }
    rec.set(P + 11, 1.2);      // eta of the pseudo-Voigt beyond 1
    rec.set(start2 + 6, -0.5); // negative B_ov in pattern 2
    rec.set(T1, 1.5);
    rec.set(T2 + 4, 3.0, 0.1);
    fitreport::ReportInput in;
    in.record = rec.done();
    in.phases = {phase.get()};
    in.patterns = {patterns[0].get(), patterns[1].get()};
    in.powder = true;
    in.phaseParameters = P;
    const QString html = fitreport::fullReport(in);
    EXPECT_TRUE(html.contains(
        QStringLiteral("</p><p><b>POWDER PARAMETERS:</b> <br><br><b>Pattern 1:</b> <br><br>scale = ")));
    EXPECT_TRUE(html.contains(QStringLiteral("<b>Pattern 2:</b> <br><br>scale = 3.0(1)<br><br>")))
        << html.toStdString();
    // Each volume belongs to its own pattern's lattice: 4·5·6 and 5·6·7.
    EXPECT_TRUE(html.contains(QStringLiteral("Volume = 120.0")));
    EXPECT_TRUE(html.contains(QStringLiteral("Volume = 210.0")));
    // A 2θ pattern: offsets with λ, background type 2 numbered 0..8, -1..-3, no absorption.
    EXPECT_TRUE(html.contains(QStringLiteral("<b>Offsets:</b><br>&nbsp;&nbsp;&nbsp;&nbsp;") + QChar(0x03bb) +
                              QStringLiteral(" = 1.500 ")));
    EXPECT_TRUE(html.contains(QStringLiteral("C<sub>8</sub> = ")));
    EXPECT_TRUE(html.contains(QStringLiteral("C<sub>-3</sub> = ")));
    EXPECT_EQ(count(html, QStringLiteral("Absorption and extinction")), 1);
    // The time-of-flight pattern: its constants without λ, its point background at two decimals.
    EXPECT_TRUE(
        html.contains(QStringLiteral("<b>Time of fight:</b><br>&nbsp;&nbsp;&nbsp;&nbsp;Z<sub>0</sub> = ")));
    EXPECT_TRUE(html.contains(QStringLiteral("point 2 at TOF = 45.13: 0.250<br>")));
    EXPECT_TRUE(html.contains(QStringLiteral("&nbsp; ") + QChar(0x03c3) + QStringLiteral("<sub>2</sub> = ")));
    // No magnetic contribution: an empty line where the magnetic and the propagation-vector lines go.
    EXPECT_FALSE(html.contains(QStringLiteral("q<sub>x</sub>")));
    EXPECT_TRUE(html.contains(QStringLiteral("- non-physical ") + QChar(0x03b7) +
                              QStringLiteral(" values for phase 1&nbsp;(patt1)<br>")));
    EXPECT_TRUE(
        html.contains(QStringLiteral("- negative overall temperature factor for phase 1&nbsp;(patt2)<br>")));
    EXPECT_TRUE(html.endsWith(QStringLiteral("<br><br>")));
}

TEST(FitPlot, IntensitySeriesByPlotType)
{
    const QVector<double> obs{4, 9, 2}, cal{2, 3, 0}, err{0.4, 0.9, 0.2}, stl{0.1, 0.2, 0.3};
    struct Case
    {
        int type;
        QVector<double> x, y, e;
    };
    // A zero calculation has no ratio: the third point drops out of the ratio plots.
    const Case cases[] = {{0, {2, 3, 0}, {4, 9, 2}, {0.4, 0.9, 0.2}},
                          {1, {0.1, 0.2}, {2, 3}, {0.2, 0.3}},
                          {2, {1, 2}, {2, 3}, {0.2, 0.3}}};
    for (const Case& c : cases) {
        const fitplot::Series s = fitplot::intensitySeries(obs, cal, err, stl, c.type);
        EXPECT_EQ(s.x, c.x) << c.type;
        EXPECT_EQ(s.y, c.y) << c.type;
        ASSERT_EQ(s.e.size(), c.e.size()) << c.type;
        for (int i = 0; i < s.e.size(); ++i)
            EXPECT_DOUBLE_EQ(s.e[i], c.e[i]) << c.type;
    }
    EXPECT_TRUE(fitplot::shows(-1, 3));
    EXPECT_TRUE(fitplot::shows(2, 2));
    EXPECT_FALSE(fitplot::shows(2, 1));
}

TEST(FitPlot, StrongCorrelationLooksOffTheDiagonalOnly)
{
    Eigen::Matrix3d c = Eigen::Matrix3d::Identity();
    EXPECT_FALSE(fitplot::strongCorrelation(c, 0.7));
    c(2, 1) = c(1, 2) = -0.71;
    EXPECT_TRUE(fitplot::strongCorrelation(c, 0.7));
    EXPECT_FALSE(fitplot::strongCorrelation(c, 0.8));
    EXPECT_FALSE(fitplot::strongCorrelation(c, 0.71)); // strictly beyond
}

TEST(FitReport, LabelsAreEscapedForTheHtml)
{
    auto phase = anisotropicPhase();
    for (AtomInfo* site : phase->sites)
        site->label += "<b>&";
    Record rec(phase->totalParameterCount);
    fitreport::ReportInput in;
    in.record = rec.done();
    in.phases = {phase.get()};
    in.refineNuclear = true;
    in.dataSets = 1;
    in.intensitySets = 1;
    in.intensityCount = 10;
    const QString html = fitreport::fullReport(in);
    EXPECT_FALSE(html.contains(QStringLiteral("<b>&"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("MFE3&lt;b&gt;&amp; = [")));
    // Every site line of the structure and the moment line: three escaped labels, the headings intact.
    EXPECT_EQ(count(html, QStringLiteral("&lt;b&gt;&amp;")), 3);
    EXPECT_TRUE(html.contains(QStringLiteral("<b>Atoms:</b><br>")));
}

// Two phases in one pattern and the second alone in another: each "Volume" line is that phase's cell in
// that pattern, its uncertainty propagated with b (and c) moving with a.
TEST(FitReport, VolumeOfEachPhaseInEachPattern)
{
    auto p1 = csclPhase(4.12);
    auto p2 = csclPhase(3.9);
    p2->crystalSystem = "tetragonal";
    for (MagMode* p : {p1.get(), p2.get()}) {
        p->volumeFraction = 0.5;
        p->countModeFitParams(false, false, 1);
    }
    const int n1 = p1->totalParameterCount, n2 = p2->totalParameterCount;
    p1->firstParameterIndex = 0;
    p2->firstParameterIndex = n1;
    std::vector<std::unique_ptr<PowderPattern>> patterns;
    for (int k = 0; k < 2; ++k) {
        auto p = std::make_unique<PowderPattern>(20.0, 90.0, 0.5);
        if (k == 0) appendPhaseEntry(*p);
        appendPhaseEntry(*p);
        p->phases = k == 0 ? std::vector<MagMode*>{p1.get(), p2.get()} : std::vector<MagMode*>{p2.get()};
        p->constantWavelength = true;
        p->constrainLattice = true; // the preferences' lattice ties: b (and c) follow a
        p->backgroundType = 0;
        p->backgroundX = {30.0, 60.0};
        p->backgroundCounts = {10, 12};
        patterns.push_back(std::move(p));
    }
    const int P = n1 + n2;
    const int first[3] = {P, P + 45, P + 2 * 45 + 5 + 2}; // pattern 1: phases 1, 2; pattern 2: phase 2
    const int n = first[2] + 45 + 5 + 2;
    struct Cell
    {
        double a, c, sa, sc;
        bool cubic;
    };
    const Cell cells[3] = {{4.12, 4.12, 0.001, 0, true}, {3.9, 6.3, 0.002, 0.003, false},
                           {3.95, 6.25, 0.001, 0.004, false}};
    Record rec(n);
    for (int k = 0; k < 3; ++k) {
        const Cell& c = cells[k];
        rec.set(first[k], c.a, c.sa);
        rec.set(first[k] + 1, c.a);
        rec.set(first[k] + 2, c.c, c.sc);
        for (int j = 3; j < 6; ++j)
            rec.set(first[k] + j, 90.0);
    }
    fitreport::ReportInput in;
    in.record = rec.done();
    in.phases = {p1.get(), p2.get()};
    in.patterns = {patterns[0].get(), patterns[1].get()};
    in.powder = true;
    in.phaseParameters = P;
    const QString html = fitreport::fullReport(in);
    int at = 0;
    for (int k = 0; k < 3; ++k) {
        const Cell& c = cells[k];
        // V = a²c; dV/da = 2ac with b following a (3a² for the cube, where c follows too).
        const double V = c.a * c.a * c.c;
        const double sV = c.cubic ? 3 * c.a * c.a * c.sa
                                  : std::hypot(2 * c.a * c.c * c.sa, c.a * c.a * c.sc);
        ErrorPos one;
        one.values = Eigen::VectorXd::Constant(1, V);
        one.errors = Eigen::VectorXd::Constant(1, sV);
        one.refined = Eigen::VectorXi::Constant(1, 1);
        one.caldec();
        const QString line = QStringLiteral("Volume = ") + one.makeQStrings(3).at(0) + QStringLiteral("<br>");
        const int found = int(html.indexOf(line, at));
        EXPECT_GE(found, at) << k << ' ' << line.toStdString() << '\n' << html.toStdString();
        if (found >= 0) at = found + 1;
    }
    EXPECT_EQ(count(html, QStringLiteral("Volume = ")), 3);
}
