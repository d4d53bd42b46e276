// The parameter part of the fit report: one section per phase (structure, moments, domains, volume
// fraction, form-factor models), the powder section (per pattern its scale, background, instrument and per
// phase its profile, magnetic differences, lattice, propagation vector, B_ov and absorption), then the
// warnings. One cursor walks the refined vector in the order the parameter layout builds it; every block
// moves it by its full length, shown or not.
#include "fit_report.h"

#include "model/atominfo.h"
#include "model/magmode.h"
#include "model/multipoles.h"
#include "model/powderpattern.h"
#include "model/powderpattern_slots.h"

#include <cmath>
#include <functional>
#include <map>

namespace fitreport {

namespace {

const QString kI4 = QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;");
// Objects at this scope are initialized in the order they stand in the file, so kI4 has to stay
// above this line.
const QString kI8 = kI4 + kI4;
const QString kBr = QStringLiteral("<br>");
const QString kSep = QStringLiteral("&nbsp;&nbsp;");

QString greek(char16_t c)
{
    return QString(QChar(c));
}
const QString alpha = greek(0x03b1), beta = greek(0x03b2), gamma_ = greek(0x03b3), eta = greek(0x03b7),
              theta = greek(0x03b8), kappa = greek(0x03ba), lambda = greek(0x03bb), mu = greek(0x03bc),
              sigma = greek(0x03c3), phi = greek(0x03c6), chi = greek(0x03c7), Delta = greek(0x0394);

// The warning lists in the order they are written; each maps a key to its items, oldest first.
enum List {
    NegativeB,
    Occupancy,
    Extinction,
    Domains,
    Twins,
    PhasePopulation,
    NegativeBov,
    NegativeFwhm,
    // The enumerators index Walk::lists, whose size of 9 has to grow with them. A new list also
    // needs its own line in warningSection.
    Eta
};
using Registry = std::map<int, std::vector<int>>;

// State of one fullReport call, passed by reference through the section functions: the text so
// far, the formatted entries and the warnings collected on the way. It refers to the ReportInput
// and must not outlive it. The cursor is not kept here but handed on as a separate int, so each
// section shows in its signature whether it moves it.
struct Walk
{
    const ReportInput& in;
    QString out;
    QStringList texts;
    int n = 0; // entries that have a text and a value
    // Phase warnings are keyed by phase index and hold the index of a site, domain or twin;
    // pattern warnings are keyed by pattern index and hold a phase index. Both count from 0, and
    // warningSection adds 1 when it writes them. Extinction stores 0 as a mere mark.
    Registry lists[9];

    // An index outside the record yields a question mark here and 0 from v. If the layout and the
    // record disagree in length, the report shows the gap, and the missing entry by itself raises
    // no warning.
    QString t(int k) const { return k >= 0 && k < n ? texts[k] : QStringLiteral("?"); }
    double v(int k) const { return k >= 0 && k < n ? in.record.values(k) : 0.0; }
    // The key is created by its first item, so a list is non-empty exactly when something was
    // recorded. warningSection relies on that when it tests empty().
    void record(List l, int key, int item) { lists[l][key].push_back(item); }
};

bool outside01(double x)
{
    // The margin of 1e-6 on both sides keeps rounding in a fraction from raising a warning:
    // 1.0000005 passes, 1.00001 does not.
    return x < -1e-6 || x > 1.000001;
}

QString label(const AtomInfo* s)
{
    // Labels are placed in HTML, so they are escaped here once for all callers. A null site gives
    // an empty name.
    return s ? QString::fromStdString(s->label).toHtmlEscaped() : QString();
}

// ---- phase section

void structuralPart(Walk& w, const MagMode& ph, int a, int& i)
{
    // Reads the structural block from i on and leaves i behind it: the sites, then the scale
    // pairs, extinction and twins. A site takes ten entries when anisotropic and five otherwise,
    // so one of each moves i by 15 before the scales begin.
    QString& out = w.out;
    out += QStringLiteral("<b>Atoms:</b><br>");
    for (std::size_t s = 0; s < ph.sites.size(); ++s) {
        const AtomInfo* site = ph.sites[s];
        // A null site prints nothing and does not move the cursor, yet it keeps its index: the
        // atom numbers in the warnings are positions in ph.sites plus one.
        if (!site) continue;
        out += kI4 + label(site) + QStringLiteral(" = [") + w.t(i) + QLatin1Char(' ') + w.t(i + 1) +
               QLatin1Char(' ') + w.t(i + 2) + QStringLiteral("]<br>");
        if (site->aniso) {
            static const char* const bn[6] = {"11", "22", "33", "12", "13", "23"};
            // The ten entries are x, y, z at i to i + 2, the six B values at i + 3 to i + 8 in the
            // order of bn, and the occupation at i + 9.
            for (int k = 0; k < 6; ++k)
                out += kI8 + QStringLiteral("B<sub>%1</sub> = ").arg(QLatin1String(bn[k])) + w.t(i + 3 + k) +
                       kBr;
            // Computed from the site's own Baniso and the phase's cell, not from the record, so
            // the phase must hold the values being reported. The number has no uncertainty.
            const double Beq = equivalentB(site->Baniso, ph.realBasisVectors);
            out += kI8 + QStringLiteral("B<sub>eq</sub> = ") + computedNumber(Beq) + kBr;
            out += kI8 + QStringLiteral("occ = ") + w.t(i + 9) + kBr;
            // Only the diagonal elements and their equivalent are tested, since off-diagonal ones
            // may be negative. One condition covers all four, so a site is listed once however
            // many of them fail.
            if (Beq < -1e-6 || w.v(i + 3) < -1e-6 || w.v(i + 4) < -1e-6 || w.v(i + 5) < -1e-6)
                w.record(NegativeB, a, int(s));
            if (outside01(w.v(i + 9))) w.record(Occupancy, a, int(s));
            i += 10;
        } else {
            out += kI8 + QStringLiteral("B = ") + w.t(i + 3) + QStringLiteral(", occ =") + w.t(i + 4) + kBr;
            if (w.v(i + 3) < -1e-6) w.record(NegativeB, a, int(s));
            if (outside01(w.v(i + 4))) w.record(Occupancy, a, int(s));
            i += 5;
        }
    }
    // Scales and lambda/2 ratios.
    const int pairs = std::max(w.in.dataSets, 0);
    if (w.in.intensityCount != 0) {
        // Scales and ratios alternate from i on. With three data sets and two intensity sets the
        // pairs at i and i + 2 are shown, numbered 1 and 2. At least one pair is shown if there is
        // one, and never more than exist.
        const int shown = std::min(std::max(w.in.intensitySets, 1), pairs);
        for (int k = 0; k < shown; ++k) {
            const QString number = shown >= 2 ? QString::number(k + 1) : QString();
            out += kI4 + QStringLiteral("scale") + number + QStringLiteral(" = ") + w.t(i + 2 * k) + kBr;
            if (w.v(i + 2 * k + 1) > 1e-6)
                out += kI4 + lambda + QStringLiteral("/2 ratio") + number + QStringLiteral(" = ") +
                       w.t(i + 2 * k + 1) + kBr;
        }
    }
    // Moves past all pairs, including those that were not shown and those of a run without
    // intensities; otherwise extinction would be read from a scale.
    i += 2 * pairs;
    // Extinction and twins, only when single-crystal data were fitted.
    const int extinction = ph.useBeckerCoppens ? 2 : (ph.shelXtype == QLatin1String("anisotropic") ? 6 : 1);
    const int twins = int(ph.twins.size());
    // Nothing is printed without single-crystal observations, but the entries are still in the
    // record. A phase with useBeckerCoppens and three twins moves the cursor by 2 + 3 = 5.
    if (w.in.polarisationCount == 0 && w.in.intensityCount == 0) {
        i += extinction + twins;
    } else {
        const QString head = QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;extinction: ");
        if (ph.useBeckerCoppens) {
            // The heading appears only if at least one parameter differs visibly from zero, so an
            // extinction model that is not in use leaves no empty line.
            if (std::abs(w.v(i)) > 1e-5 || std::abs(w.v(i + 1)) > 1e-5) {
                out += head;
                if (std::abs(w.v(i)) > 1e-5) out += QStringLiteral("r<sub>D</sub> = ") + w.t(i) + kSep;
                if (std::abs(w.v(i + 1)) > 1e-5)
                    out += theta + QStringLiteral("<sub>D</sub> = ") + w.t(i + 1) + kSep;
                out += kBr;
                if (w.v(i) < -1e-6 || w.v(i + 1) < -1e-6) w.record(Extinction, a, 0);
            }
        } else if (extinction == 6) {
            bool any = false;
            for (int k = 0; k < 6; ++k)
                any = any || std::abs(w.v(i + k)) > 1e-5;
            if (any) {
                out += head;
                // The last two labels are in a different order from those of the B tensor above,
                // 23 before 13, so the two tables cannot be shared.
                static const char* const xn[6] = {"11", "22", "33", "12", "23", "13"};
                for (int k = 0; k < 6; ++k)
                    if (std::abs(w.v(i + k)) > 1e-5)
                        out += QStringLiteral("x<sub>%1</sub> = ").arg(QLatin1String(xn[k])) + w.t(i + k) +
                               (k < 5 ? kSep : kBr);
                out += kBr;
                // The first three entries are the diagonal of the tensor, which is what the
                // warning's wording names; negative off-diagonal elements are not reported.
                if (w.v(i) < -1e-6 || w.v(i + 1) < -1e-6 || w.v(i + 2) < -1e-6) w.record(Extinction, a, 0);
            }
        } else if (std::abs(w.v(i)) > 1e-5) {
            out += head + QStringLiteral("x = ") + w.t(i) + kSep;
        }
        i += extinction;
        // A single twin has no share worth showing, but its entry is passed all the same.
        if (twins < 2) {
            i += twins;
        } else {
            out += kBr + QStringLiteral("<b>Twins:</b><br>");
            for (int t = 0; t < twins; ++t, ++i) {
                out += kI4 + QStringLiteral("twin %1: ").arg(t + 1) + w.t(i) + kBr;
                if (outside01(w.v(i))) w.record(Twins, a, t);
            }
        }
    }
    out += kBr;
}

// Writes the moments or susceptibility tensors and then the domain populations. A magnetic site
// takes seven entries in either form, six components followed by a phase or by H, so two sites
// with three domains move i by 2 * 7 + 3 = 17.
void magneticPart(Walk& w, const MagMode& ph, int a, int& i)
{
    QString& out = w.out;
    if (ph.magneticSites.empty()) {
        i += int(ph.magneticDomains.size()); // the one population the layout holds for it
        return;
    }
    out += QStringLiteral("<b>Magnetic moments:</b><br>");
    for (std::size_t j = 0; j < ph.magneticSites.size(); ++j) {
        const int s = ph.magneticSites[j];
        // magneticSites holds indices into ph.sites. An index outside it gives an empty name, but
        // the site's seven entries are still written and passed, so the sites after it stay
        // aligned.
        const QString name =
            s >= 0 && std::size_t(s) < ph.sites.size() ? label(ph.sites[std::size_t(s)]) : QString();
        if (ph.localSusceptibility) {
            out += kI4 + QStringLiteral("local ") + chi + QStringLiteral(" tensor of ") + name +
                   QStringLiteral(":<br>");
            out += kI4 + chi + QStringLiteral("<sub>11</sub> = ") + w.t(i) + kSep + chi +
                   QStringLiteral("<sub>22</sub> = ") + w.t(i + 1) + kSep + chi +
                   QStringLiteral("<sub>33</sub> = ") + w.t(i + 2) + kSep + kBr;
            out += kI4 + chi + QStringLiteral("<sub>12</sub> = ") + w.t(i + 3) + kSep + chi +
                   QStringLiteral("<sub>13</sub> = ") + w.t(i + 4) + kSep + chi +
                   QStringLiteral("<sub>23</sub> = ") + w.t(i + 5) + kBr;
            out += kI4 + QStringLiteral("H = ") + w.t(i + 6);
        } else {
            if (ph.useBasisVectors) {
                out += kI4 + name + QLatin1Char(':');
                // Coefficients near zero are left out of the line. The cursor does not depend on
                // which are shown, because it moves by seven at the end of the loop.
                for (int k = 1; k <= 6; ++k)
                    if (std::abs(w.v(i + k - 1)) > 1e-5)
                        out += QStringLiteral("&nbsp;&nbsp;C<sub>%1</sub> = ").arg(k) + w.t(i + k - 1);
            } else {
                out += kI4 + name + QStringLiteral(" = [") + w.t(i) + QLatin1Char(' ') + w.t(i + 1) +
                       QLatin1Char(' ') + w.t(i + 2) + QLatin1Char(']');
                // The imaginary part is written whole as soon as one of its components differs
                // from zero, so a purely real moment stays on one short line.
                if (std::abs(w.v(i + 3)) > 1e-5 || std::abs(w.v(i + 4)) > 1e-5 || std::abs(w.v(i + 5)) > 1e-5)
                    out += QStringLiteral(" i*[") + w.t(i + 3) + QLatin1Char(' ') + w.t(i + 4) +
                           QLatin1Char(' ') + w.t(i + 5) + QLatin1Char(']');
            }
            out += kBr + kI8 + phi + QStringLiteral(" = ") + w.t(i + 6);
            if (!ph.sphericalCoordinates) {
                QString magnitude;
                // Gets i while it still points to the first entry of this moment, so the call has
                // to stay before the step of seven below.
                ph.calcMomentError(int(j), i, w.in.record, magnitude);
                out += kBr + kI8 + QLatin1Char('|') + mu + QStringLiteral("| = ") + magnitude;
            }
        }
        out += kBr;
        i += 7;
    }
    if (ph.localSusceptibility) {
        // The bulk tensor comes from the phase itself and not from the record, so it shows what
        // the phase holds now and has no uncertainties. Only the diagonal and the upper triangle
        // are written.
        const Eigen::Matrix3d M = ph.calcBulkChi();
        auto c = [&](int r, int k) { return computedNumber(M(r, k)); };
        out += kBr + kI4 + QStringLiteral("bulk ") + chi + QStringLiteral(" tensor:<br>");
        out += kI4 + chi + QStringLiteral("<sub>11</sub> = ") + c(0, 0) + kSep + chi +
               QStringLiteral("<sub>22</sub> = ") + c(1, 1) + kSep + chi +
               QStringLiteral("<sub>33</sub> = ") + c(2, 2) + kSep + kBr;
        out += kI4 + chi + QStringLiteral("<sub>12</sub> = ") + c(0, 1) + kSep + chi +
               QStringLiteral("<sub>13</sub> = ") + c(0, 2) + kSep + chi +
               QStringLiteral("<sub>23</sub> = ") + c(1, 2) + kBr;
    }
    out += kBr;
    const int domains = int(ph.magneticDomains.size());
    if (domains < 2) {
        i += domains;
    } else {
        out += QStringLiteral("<b>Magnetic domains:</b><br>");
        for (int d = 0; d < domains; ++d, ++i) {
            out += kI4 + QStringLiteral("domain %1: ").arg(d + 1) + w.t(i) + kBr;
            if (outside01(w.v(i))) w.record(Domains, a, d);
        }
    }
}

// Writes the form-factor entries of the magnetic sites and moves i by a length that depends on
// each site's expansion type: none for spherical j0, 3 for radial integrals, 32 for the multipole
// expansion, and for orbitals a number that depends on the orbital. A site whose index is invalid
// or whose pointer is null is skipped without a move.
void formFactorPart(Walk& w, const MagMode& ph, int& i)
{
    QString& out = w.out;
    const QString pre = kI8;
    out += QStringLiteral("<br><b>Multipoles:</b><br>");
    for (int s : ph.magneticSites) {
        if (s < 0 || std::size_t(s) >= ph.sites.size() || !ph.sites[std::size_t(s)]) continue;
        const AtomInfo& site = *ph.sites[std::size_t(s)];
        const Multipoles& m = site.multipoles;
        out += kI4 + label(&site);
        if (m.expansionType == QLatin1String("spherical j0")) {
            out += QStringLiteral(" spherical") + kBr;
            continue;
        }
        out += kBr;
        if (m.expansionType == QLatin1String("sum of radial integrals")) {
            // The three entries belong to orders 2, 4 and 6, which 2 * r + 2 gives for r = 0, 1,
            // 2.
            for (int r = 0; r < 3; ++r)
                out += pre + QStringLiteral("wJ<sub>%1</sub>: ").arg(2 * r + 2) + w.t(i + r) + kBr;
            i += 3;
        } else if (m.expansionType == QLatin1String("multipole expansion")) {
            for (int l = 0; l <= 4; ++l) {
                const bool zero = m.Cs.col(l).norm() == 0.0;
                if (zero) {
                    // A column of zeros is not printed but still takes its place: 4 entries for l
                    // = 0 and 2 * l + 2 for the others, together 4 + 4 + 6 + 8 + 10 = 32. The test
                    // reads the site's own coefficients, not the record.
                    i += l == 0 ? 4 : 2 * l + 2;
                    continue;
                }
                out += pre + QStringLiteral("SZ<sub>%1</sub>: ").arg(l) + w.t(i) + kBr;
                // SZ comes first, then the coefficients from q = -l to l. For l = 2 they are at i
                // + 1 to i + 5, and the next order starts at i + 6.
                int k = i + 1;
                for (int q = -l; q <= l; ++q, ++k)
                    out += pre + QStringLiteral("C<sub>%1%2</sub>: ").arg(l).arg(q) + w.t(k) + kBr;
                i += 2 * l + 2;
                // Order 0 has a second pair, SZ' and C'. It is shown only when its coefficient is
                // not near zero, but the cursor passes it either way, which makes up the 4 entries
                // counted above.
                if (l == 0) {
                    if (std::abs(m.Cs(1, 0)) > 1e-5) {
                        out += pre + QStringLiteral("SZ'<sub>%1</sub>: ").arg(0) + w.t(i) + kBr;
                        out += pre + QStringLiteral("C'<sub>%1%2</sub>: ").arg(0).arg(0) + w.t(i + 1) + kBr;
                    }
                    i += 2;
                }
            }
        } else if (m.expansionType == QLatin1String("orbital expansion")) {
            const QString& o = m.orbitalType;
            const bool sp = o == QLatin1String("sp");
            int L = 0;
            if (o == QLatin1String("2p") || sp)
                L = 1;
            else if (o == QLatin1String("3d"))
                L = 2;
            else if (o == QLatin1String("4f"))
                L = 3;
            if (L == 0) continue; // no entries for an unknown orbital
            out += pre + QStringLiteral("SZ: ") + w.t(i);
            if (sp) out += QLatin1Char(' ') + w.t(i + 1);
            out += kBr;
            // The radial entries come first, two for sp and one otherwise, followed by a
            // coefficient and a phase for each q. A 3d site therefore takes 1 + 5 * 2 = 11
            // entries, and an sp site 2 + 3 * 2 + 2 = 10 with its s pair at the end.
            i += sp ? 2 : 1;
            for (int q = -L; q <= L; ++q, i += 2) {
                out += pre + QStringLiteral("C<sub>%1%2</sub>: ").arg(L).arg(q) + w.t(i) + kBr;
                out += kI8 + phi + QStringLiteral("<sub>%1%2</sub>: ").arg(L).arg(q) + w.t(i + 1) + kBr;
            }
            if (sp) {
                out += pre + QStringLiteral("C<sub>00</sub>: ") + w.t(i) + kBr;
                out += kI8 + phi + QStringLiteral(": ") + w.t(i + 1) + kBr;
                i += 2;
            }
        }
    }
}

// Writes one phase in the order of its entries: structure, moments and domains, the phase's share,
// form factors. in.phases[a] must not be null; fullReport tests that before the call. The
// paragraph opened here is closed in fullReport.
void phaseSection(Walk& w, std::size_t a, int& i)
{
    const ReportInput& in = w.in;
    const MagMode& ph = *in.phases[a];
    QString& out = w.out;
    const int start = i;
    out += QStringLiteral("<p>");
    if (in.phases.size() >= 2) out += QStringLiteral("<b>PHASE %1:</b> <br><br>").arg(a + 1);
    // Without nuclear refinement the structural block is neither printed nor passed here, so the
    // magnetic entries are read from the start of the phase.
    if (in.refineNuclear) structuralPart(w, ph, int(a), i);
    magneticPart(w, ph, int(a), i);
    if (in.phases.size() >= 2) {
        out += QStringLiteral("<br><b>Phase %1 volume:</b><br>").arg(a + 1) + kI4 + w.t(i) + kBr;
        if (outside01(w.v(i))) w.record(PhasePopulation, int(a), int(a));
        // The weight fraction is taken from the first pattern only, although other patterns may
        // contain the phase too.
        if (in.powder && !in.patterns.empty() && in.patterns.front()) {
            QString fraction;
            in.patterns.front()->calcPhaseFraction(int(a), in.record, fraction);
            out += kI4 + QStringLiteral("normalized wt% = ") + fraction + kBr;
        }
    }
    // The share has its entry even when there is only one phase and no line is written for it, so
    // this step stands outside the condition.
    ++i;
    if (in.formFactors) formFactorPart(w, ph, i);
    // The block's length is the layout's, whatever the walk above counted.
    if (ph.totalParameterCount > 0) i = start + ph.totalParameterCount;
}

// ---- powder section

// The peak-width test: u tan²θ + v tanθ + w + I_G / cos²θ below zero at a measured point.
bool negativeWidth(const PowderPattern& p, double u, double v, double w, double ig)
{
    // x is the full scattering angle in degrees, so half of it is theta. At x = 60, tan is 0.577
    // and u = 0.3, v = -0.6, w = 0.1 without I_G give 0.1 - 0.346 + 0.1 = -0.146, a negative
    // width. Only included points are tested, so a dip elsewhere does not count, and a pattern
    // without such points returns false.
    const double rad = M_PI / 180.0;
    for (const QVector<double>& stretch : p.includedX)
        for (double x : stretch) {
            const double th = 0.5 * x * rad, t = std::tan(th), c = std::cos(th);
            if (u * t * t + v * t + w + ig / (c * c) < -1e-6) return true;
        }
    return false;
}

// Returns the text of one phase's block that starts at P, without moving any cursor;
// patternSection does the stepping. Offsets 0 to 5 are the lattice, 6 is B_ov, 7 to 14 the widths
// and shape, 15 to 22 asymmetry and the P values, 23 to 25 the propagation vector, 26 to 41 the
// magnetic differences and 42 to 44 absorption.
QString patternPhase(Walk& w, const PowderPattern& pat, int pIndex, int q, int P)
{
    // A phase beyond the end of the table gets function 0, which prints the u, v, w line and no
    // shape parameters.
    const int f = std::size_t(q) < pat.peakFunction.size() ? pat.peakFunction[std::size_t(q)] : 0;
    const int g = std::size_t(q) < pat.peakFunctionMag.size() ? pat.peakFunctionMag[std::size_t(q)] : 0;
    const bool magnetic =
        std::size_t(q) < pat.magneticContribution.size() && pat.magneticContribution[std::size_t(q)];
    auto T = [&](int k) { return w.t(k); };

    // Profile.
    QString profile = QStringLiteral("<b>Profile:</b><br>");
    int s;
    bool fwhmRecorded = false;
    if (f == 9 || f == 10) {
        profile += kI4 + QLatin1Char(' ') + sigma + QStringLiteral("<sub>2</sub> = ") + T(P + 7) +
                   QStringLiteral("  ") + sigma + QStringLiteral("<sub>1</sub> = ") + T(P + 8) +
                   QStringLiteral("  ") + sigma + QStringLiteral("<sub>0</sub> = ") + T(P + 9) +
                   QStringLiteral(" I<sub>G</sub> = ") + T(P + 11) + kBr;
        // For functions 9 and 10 the entry after the first gamma is I_G at P + 11. The three
        // gammas are therefore at s, s + 2 and s + 3, that is P + 10, P + 12 and P + 13.
        s = P + 10;
    } else {
        profile += kI4 + QStringLiteral(" u = ") + T(P + 7) + QStringLiteral("  v = ") + T(P + 8) +
                   QStringLiteral("  w = ") + T(P + 9) + QStringLiteral(" I<sub>G</sub> = ") + T(P + 10) +
                   kBr;
        s = P + 11;
        if (negativeWidth(pat, w.v(P + 7), w.v(P + 8), w.v(P + 9), w.v(P + 10))) {
            w.record(NegativeFwhm, pIndex, q);
            // Remembered so that the magnetic width test below does not list the same phase a
            // second time.
            fwhmRecorded = true;
        }
    }
    switch (f) {
    case 5:
    case 8:
        profile += kI4 + eta + QStringLiteral(" = ") + T(s) + QStringLiteral("  X = ") + T(s + 1) + kBr;
        if (outside01(w.v(s))) w.record(Eta, pIndex, q);
        break;
    case 6:
        profile += kI4 + QStringLiteral(" m = ") + T(s) + QStringLiteral("  X = ") + T(s + 1) +
                   QStringLiteral("  Y = ") + T(s + 2) + kBr;
        break;
    case 7:
        // Starts at s + 1 because X and Y keep the places they have for function 6; the entry at s
        // is not shown for this function.
        profile += kI4 + QStringLiteral(" X = ") + T(s + 1) + QStringLiteral("  Y = ") + T(s + 2) + kBr;
        break;
    case 9:
    case 10:
        profile += kI4 + QLatin1Char(' ') + gamma_ + QStringLiteral("<sub>2</sub> = ") + T(s) +
                   QStringLiteral("  ") + gamma_ + QStringLiteral("<sub>1</sub> = ") + T(s + 2) +
                   QStringLiteral("  ") + gamma_ + QStringLiteral("<sub>0</sub> = ") + T(s + 3) + kBr;
        break;
    default:
        break;
    }
    // The base does not depend on how many shape entries the function used, so everything from
    // here on has the same offsets for all functions.
    const int b = P + 15;
    if (f == 9 || f == 10) {
        profile += kI4 + QLatin1Char(' ') + alpha + QStringLiteral("<sub>0</sub> = ") + T(b) +
                   QStringLiteral("  ") + alpha + QStringLiteral("<sub>1</sub> = ") + T(b + 1) +
                   QStringLiteral("  ") + beta + QStringLiteral("<sub>0</sub> = ") + T(b + 2) +
                   QLatin1Char(' ') + (f == 9 ? beta + QStringLiteral("<sub>1</sub>") : kappa) +
                   QStringLiteral(" = ") + T(b + 3) + kBr;
    } else {
        profile += kI4 + QStringLiteral(" A<sub>1</sub> = ") + T(b) + QStringLiteral("  A<sub>2</sub> = ") +
                   T(b + 1) + QStringLiteral("  A<sub>3</sub> = ") + T(b + 2) +
                   QStringLiteral(" A<sub>4</sub> = ") + T(b + 3) + kBr;
    }
    if (f == 7 || f == 8)
        profile += kI4 + QStringLiteral(" S/L = ") + T(b + 4) + QStringLiteral("  D/L = ") + T(b + 5) + kBr;
    profile += kI4 + QStringLiteral(" P<sub>1</sub> = ") + T(b + 6) + QStringLiteral("  P<sub>2</sub> = ") +
               T(b + 7) + kBr;

    // Magnetic differences and the propagation vector.
    QString magneticLines = kBr, kLine = kBr;
    // A phase without a magnetic contribution keeps one line break in place of each of the two
    // texts, and its magnetic entries stay unread.
    if (magnetic) {
        kLine = kI4 + QStringLiteral("q<sub>x</sub> = ") + T(b + 8) + QStringLiteral(" q<sub>y</sub> = ") +
                T(b + 9) + QStringLiteral(" q<sub>z</sub> = ") + T(b + 10) + kBr;
        QString& m = magneticLines;
        m.clear();
        int t;
        if (g == 9 || g == 10) {
            m += kI4 + QLatin1Char(' ') + Delta + sigma + QStringLiteral("<sub>2m</sub> = ") + T(b + 11) +
                 QStringLiteral("  ") + Delta + sigma + QStringLiteral("<sub>1m</sub> = ") + T(b + 12) +
                 QStringLiteral("  ") + Delta + sigma + QStringLiteral("<sub>0m</sub> = ") + T(b + 13) +
                 QStringLiteral("  ") + Delta + QStringLiteral("I<sub>Gm</sub> = ") + T(b + 15) + kBr;
            // Same arrangement as for the nuclear part: the I_Gm entry at b + 15 lies between the
            // first gamma at t and the second at t + 2.
            t = b + 14;
        } else {
            m += kI4 + QLatin1Char(' ') + Delta + QStringLiteral("u<sub>m</sub> = ") + T(b + 11) +
                 QStringLiteral("  ") + Delta + QStringLiteral("v<sub>m</sub> = ") + T(b + 12) +
                 QStringLiteral("  ") + Delta + QStringLiteral("w<sub>m</sub> = ") + T(b + 13) +
                 QStringLiteral("  ") + Delta + QStringLiteral("I<sub>Gm</sub> = ") + T(b + 14) + kBr;
            t = b + 15;
            // The magnetic entries are differences, so the test needs the sums with the nuclear
            // values. A w of 0.05 with a difference of -0.08 gives -0.03, which is negative
            // although the nuclear width passed.
            if (!fwhmRecorded && negativeWidth(pat, w.v(P + 7) + w.v(b + 11), w.v(P + 8) + w.v(b + 12),
                                               w.v(P + 9) + w.v(b + 13), w.v(P + 10) + w.v(b + 14)))
                w.record(NegativeFwhm, pIndex, q);
        }
        switch (g) {
        case 5:
        case 8:
            m += kI4 + Delta + eta + QStringLiteral("<sub>m</sub> = ") + T(t) + QStringLiteral("  ") + Delta +
                 QStringLiteral(" X<sub>m</sub> = ") + T(t + 1) + kBr;
            // Tested as a sum as well: an eta of 0.9 with a difference of 0.2 makes 1.1 and is
            // recorded, while 0.2 alone would look harmless.
            if (outside01(w.v(P + 11) + w.v(t))) w.record(Eta, pIndex, q);
            break;
        case 6:
            m += kI4 + Delta + QStringLiteral("m<sub>m</sub> = ") + T(t) + QStringLiteral("  ") + Delta +
                 QStringLiteral(" X<sub>m</sub> = ") + T(t + 1) + QStringLiteral("  ") + Delta +
                 QStringLiteral("Y<sub>m</sub> = ") + T(t + 2) + kBr;
            break;
        case 7:
            m += kI4 + Delta + QStringLiteral("X<sub>m</sub> = ") + T(t + 1) + QStringLiteral("  ") + Delta +
                 QStringLiteral("Y<sub>m</sub> = ") + T(t + 2) + kBr;
            break;
        case 9:
        case 10:
            m += kI4 + Delta + gamma_ + QStringLiteral("<sub>2m</sub> = ") + T(t) + QStringLiteral("  ") +
                 Delta + gamma_ + QStringLiteral("<sub>1m</sub> = ") + T(t + 2) + QStringLiteral("  ") +
                 Delta + gamma_ + QStringLiteral("<sub>0m</sub> = ") + T(t + 3) + kBr;
            break;
        default:
            break;
        }
        // c is P + 34, and the last entry read from it, c + 7, is P + 41, just before the
        // absorption entries.
        const int c = b + 19;
        if (g == 9 || g == 10) {
            m += kI4 + QLatin1Char(' ') + Delta + alpha + QStringLiteral("<sub>0m</sub> = ") + T(c) +
                 QStringLiteral("  ") + alpha + QStringLiteral("<sub>1m</sub> = ") + T(c + 1) +
                 QStringLiteral("  ") + beta + QStringLiteral("<sub>0m</sub> = ") + T(c + 2) +
                 QLatin1Char(' ') + (g == 9 ? beta + QStringLiteral("<sub>1m</sub>") : kappa) +
                 QStringLiteral(" = ") + T(c + 3) + kBr;
        } else {
            m += kI4 + QLatin1Char(' ') + Delta + QStringLiteral("A<sub>1m</sub> = ") + T(c) +
                 QStringLiteral("  ") + Delta + QStringLiteral("A<sub>2m</sub> = ") + T(c + 1) +
                 QStringLiteral("  ") + Delta + QStringLiteral("A<sub>3m</sub> = ") + T(c + 2) +
                 QStringLiteral("  ") + Delta + QStringLiteral("A<sub>4m</sub> = ") + T(c + 3) + kBr;
        }
        if (g == 7 || g == 8)
            m += kI4 + QLatin1Char(' ') + Delta + QStringLiteral("S/L<sub>m</sub> = ") + T(c + 4) +
                 QStringLiteral("  ") + Delta + QStringLiteral("D/L<sub>m</sub> = ") + T(c + 5) + kBr;
        m += kI4 + QLatin1Char(' ') + Delta + QStringLiteral("P<sub>1m</sub> = ") + T(c + 6) +
             QStringLiteral("  ") + Delta + QStringLiteral("P<sub>2m</sub> = ") + T(c + 7) + kBr;
    }

    // Lattice and its volume from this phase's block in this pattern.
    QString lattice = QStringLiteral("<b>Lattice:</b><br>");
    lattice += kI4 + QStringLiteral(" a = ") + T(P) + QStringLiteral("  b = ") + T(P + 1) +
               QStringLiteral("  c = ") + T(P + 2) + kBr;
    lattice += kI4 + alpha + QStringLiteral(" = ") + T(P + 3) + QLatin1Char(' ') + beta +
               QStringLiteral(" = ") + T(P + 4) + QLatin1Char(' ') + gamma_ + QStringLiteral(" = ") +
               T(P + 5) + kBr;
    // The volume is calculated from the same six entries that were printed above. If they reach
    // past the record, patternVolume returns an empty text and the line ends after the equals
    // sign.
    lattice += kI4 + QStringLiteral("Volume = ") + patternVolume(pat, q, w.in.record, P) + kBr;

    const QString bov = kI4 + QStringLiteral("B<sub>ov</sub> = ") + T(P + 6) + QStringLiteral("<br><br>");
    if (w.v(P + 6) < -1e-6) w.record(NegativeBov, pIndex, q);

    QString absorption;
    // Written only for patterns without a constant wavelength. The three entries exist in either
    // case, because the caller steps by a fixed length per phase.
    if (!pat.constantWavelength)
        absorption = QStringLiteral("<b>Absorption and extinction:</b><br>") + kI4 + mu +
                     QStringLiteral("<sub>1</sub> = ") + T(P + 42) + QLatin1Char(' ') + mu +
                     QStringLiteral("<sub>2</sub> = ") + T(P + 43) + QStringLiteral(" r<sub>bl</sub> = ") +
                     T(P + 44) + QStringLiteral("<br><br>");
    // The reading order is not the order of the entries: the lattice opens the block but is
    // written after the profile, which is why the parts are collected in separate strings.
    return profile + magneticLines + lattice + kLine + bov + absorption;
}

// The record holds the phase blocks first and the pattern's own values behind them, while the
// report begins with the pattern's values. The phases are therefore walked first into phaseText,
// which is appended last, and i ends at the start of the next pattern.
void patternSection(Walk& w, std::size_t p, int& i)
{
    const ReportInput& in = w.in;
    const PowderPattern& pat = *in.patterns[p];
    QString& out = w.out;
    if (in.patterns.size() >= 2) out += QStringLiteral("<b>Pattern %1:</b> <br><br>").arg(p + 1);
    QString phaseText;
    const int nPhases = int(pat.phases.size());
    for (int q = 0; q < nPhases; ++q) {
        if (nPhases >= 2) phaseText += QStringLiteral("<b>Phase %1:</b> <br><br>").arg(q + 1);
        phaseText += patternPhase(w, pat, int(p), q, i);
        i += powderslots::kPerPhase;
    }
    // From here T to T + 3 are the instrument entries, T + 4 is the scale and the background
    // starts at T + 5. These positions are known only after all phase blocks have been passed.
    const int T = i;
    QString instrument;
    if (pat.constantWavelength)
        instrument = QStringLiteral("<b>Offsets:</b><br>") + kI4 + lambda + QStringLiteral(" = ") + w.t(T) +
                     QLatin1Char(' ') + Delta + QStringLiteral("0 = ") + w.t(T + 1) + QLatin1Char(' ') +
                     Delta + QStringLiteral("x = ") + w.t(T + 2) + QLatin1Char(' ') + Delta +
                     QStringLiteral("y = ") + w.t(T + 3) + QStringLiteral("<br><br>");
    else
        instrument = QStringLiteral("<b>Time of fight:</b><br>") + kI4 + QStringLiteral("Z<sub>0</sub> = ") +
                     w.t(T + 1) + QStringLiteral(" D<sub>1</sub> = ") + w.t(T + 2) +
                     QStringLiteral(" D<sub>2</sub> = ") + w.t(T + 3) + QStringLiteral("<br><br>");
    const QString scale = QStringLiteral("scale = ") + w.t(T + 4) + QStringLiteral("<br><br>");
    QString background;
    const QString polynomial = QStringLiteral("<b>Polynomial background parameters:</b><br>");
    switch (pat.backgroundType) {
    case 0: {
        background = QStringLiteral("<b>Background points:</b><br>");
        const int n = powderslots::backgroundSlots(pat);
        for (int k = 1; k <= n; ++k) {
            // Point k counts from 1, so its value is at T + 4 + k, the first one right after the
            // scale, while its position is element k - 1. A missing position is written as 0.
            const double x = k - 1 < pat.backgroundX.size() ? pat.backgroundX[k - 1] : 0.0;
            background += kI4 + QStringLiteral("point %1").arg(k) +
                          (pat.constantWavelength ? QStringLiteral(" at 2") + theta + QStringLiteral(" = ")
                                                  : QStringLiteral(" at TOF = ")) +
                          roundedNumber(x, 2) + QStringLiteral(": ") + w.t(T + 4 + k) + kBr;
        }
        background += kBr;
        break;
    }
    case 1:
    case 3:
        background = polynomial;
        // The coefficients start at T + 6; the entry at T + 5 belongs to the background as well
        // but is not printed.
        for (int k = 0; k < 6; ++k)
            background +=
                kI4 + QStringLiteral("C<sub>%1</sub>").arg(k) + QStringLiteral(" = ") + w.t(T + 6 + k) + kBr;
        if (pat.backgroundType == 3) {
            background += QStringLiteral("<b>Debye-like background parameters:</b><br>");
            // Amplitude and distance alternate behind the six coefficients, so for k = 3 they are
            // at T + 16 and T + 17.
            for (int k = 1; k <= 6; ++k) {
                background += kI4 + QStringLiteral("C'<sub>%1</sub>").arg(k) + QStringLiteral(" = ") +
                              w.t(T + 12 + 2 * (k - 1)) + kBr;
                background += kI4 + QStringLiteral("R<sub>%1</sub>").arg(k) + QStringLiteral(" = ") +
                              w.t(T + 13 + 2 * (k - 1)) + kBr;
            }
        }
        background += kBr;
        break;
    case 2: {
        background = polynomial;
        // Gives the index printed for each entry: the negative ones are stored behind 0 to 8, so
        // the entry at T + 15 is written as C with index -1.
        static const int order[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, -1, -2, -3};
        for (int k = 0; k < 12; ++k)
            background += kI4 + QStringLiteral("C<sub>%1</sub>").arg(order[k]) + QStringLiteral(" = ") +
                          w.t(T + 6 + k) + kBr;
        background += kBr;
        break;
    }
    default:
        break;
    }
    // Five fixed entries and the background make up the rest of the pattern. The step is taken
    // from the layout and not from the lines printed, so ten background slots always put the next
    // pattern at T + 15.
    i = T + 5 + powderslots::backgroundSlots(pat);
    out += scale + background + instrument + phaseText;
    out += p + 1 == in.patterns.size() ? QStringLiteral("</p>") : QStringLiteral("<br><br>");
}

// ---- warnings

QString warningSection(const Walk& w)
{
    bool any = false;
    for (const Registry& r : w.lists)
        any = any || !r.empty();
    // Returning nothing here keeps the heading out of a report that has no warnings.
    if (!any) return QString();
    const ReportInput& in = w.in;
    const bool onePhase = in.phases.size() == 1, onePattern = in.patterns.size() <= 1;
    QString out = QStringLiteral("<b>WARNINGS:</b> <br>");
    auto items = [](const Registry& r, const std::function<QString(int key, int item)>& text) {
        QString s;
        // Keys come in ascending order from the map. If atoms 1 and 3 of the first phase and atom
        // 2 of the second were recorded, the line reads atom 3, atom 1, atom 2.
        for (const auto& [key, list] : r)
            for (auto it = list.rbegin(); it != list.rend(); ++it) // the most recent first
                s += text(key, *it);
        return s;
    };
    auto phaseItem = [onePhase](const char* word) {
        // The inner lambda is used after phaseItem has returned, so it copies onePhase and the
        // pointer. The word must therefore outlive it, as a string literal does.
        return [onePhase, word](int key, int item) {
            const QString base = QStringLiteral("%1 %2").arg(QLatin1String(word)).arg(item + 1);
            return onePhase ? base + QStringLiteral(",&nbsp;")
                            : base + QStringLiteral("&nbsp;(ph%1),&nbsp;").arg(key + 1);
        };
    };
    auto patternItem = [onePattern](int key, int item) {
        const QString base = QStringLiteral("phase %1").arg(item + 1);
        return onePattern ? base + QStringLiteral(",&nbsp;")
                          : base + QStringLiteral("&nbsp;(patt%1),&nbsp;").arg(key + 1);
    };
    auto line = [&out](const QString& heading, QString list) {
        // The separator has seven characters, and each item text has to end with it, or the cut
        // would take part of a name. The list must not be empty, which the callers test first.
        list.chop(7); // the last ",&nbsp;"
        out += kI4 + heading + list + kBr;
    };
    const QString population = QStringLiteral("- non-physical population for ");
    if (!w.lists[NegativeB].empty())
        line(QStringLiteral("- negative temperature factor for "),
             items(w.lists[NegativeB], phaseItem("atom")));
    if (!w.lists[Occupancy].empty())
        line(QStringLiteral("- non-physical occupation factor for "),
             items(w.lists[Occupancy], phaseItem("atom")));
    if (!w.lists[Extinction].empty()) {
        // Only one line is written whatever the number of phases, and the first phase decides its
        // wording.
        const bool bc = !in.phases.empty() && in.phases.front() && in.phases.front()->useBeckerCoppens;
        out += kI4 +
               (bc ? QStringLiteral("- negative extinction parameters")
                   : QStringLiteral("- negative diagonal extinction parameters")) +
               kBr;
    }
    if (!w.lists[Domains].empty()) line(population, items(w.lists[Domains], phaseItem("domain")));
    if (!w.lists[Twins].empty()) line(population, items(w.lists[Twins], phaseItem("twin")));
    if (!w.lists[PhasePopulation].empty())
        line(population, items(w.lists[PhasePopulation],
                               [](int key, int) { return QStringLiteral("phase %1,&nbsp;").arg(key + 1); }));
    if (!w.lists[NegativeBov].empty())
        line(QStringLiteral("- negative overall temperature factor for "),
             items(w.lists[NegativeBov], patternItem));
    if (!w.lists[NegativeFwhm].empty())
        line(QStringLiteral("- negative FWHMs for "), items(w.lists[NegativeFwhm], patternItem));
    if (!w.lists[Eta].empty())
        line(QStringLiteral("- non-physical ") + eta + QStringLiteral(" values for "),
             items(w.lists[Eta], patternItem));
    return out + kBr;
}

} // namespace

// Rounds first and then prints, so 1.23456 with three decimals becomes 1.235, while 12345.678 is
// cut to 12345.7 by the six digits. The comparison with zero turns a negative zero, such as the
// one from -0.0004, into 0 so that no minus sign is printed.
QString roundedNumber(double x, int decimals)
{
    const double f = std::pow(10.0, decimals);
    const double r = std::round(x * f) / f;
    return QString::number(r == 0.0 ? 0.0 : r, 'g', 6);
}

QString computedNumber(double x)
{
    return roundedNumber(x, 3);
}

// For a cubic cell with edges of 5 and 0.01 on the diagonal of B the sum is 3 * 0.01 * 25 = 0.75,
// and the result is 1. The mixed products matter only when the axes are not at right angles.
double equivalentB(const Eigen::Matrix3d& B, const std::array<Eigen::Vector3d, 3>& cell)
{
    double sum = 0;
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k)
            sum += B(j, k) * cell[std::size_t(j)].dot(cell[std::size_t(k)]);
    return 4.0 / 3.0 * sum;
}

// Walks the record from front to back, first the phases and then the patterns, while the sections
// append to w.out and record warnings. Every section depends on the cursor left by the one before,
// so their order cannot be changed without changing the layout.
QString fullReport(const ReportInput& in)
{
    Walk w{in, QString(), in.record.makeQStrings(3), 0, {}};
    // The shorter length is the limit, so t and v can index both the texts and the values without
    // a further test.
    w.n = int(std::min<qsizetype>(w.texts.size(), in.record.values.size()));
    int cursor = 0;
    for (std::size_t a = 0; a < in.phases.size(); ++a)
        if (in.phases[a]) phaseSection(w, a, cursor);
    if (!in.phases.empty()) w.out += in.powder ? QStringLiteral("</p>") : QStringLiteral("<br><br></p>");
    if (in.powder) {
        w.out += QStringLiteral("<p><b>POWDER PARAMETERS:</b> <br><br>");
        // The powder section starts at the position given by the caller and not where the phase
        // walk ended, so a miscount in a phase cannot shift the patterns.
        cursor = in.phaseParameters;
        for (std::size_t p = 0; p < in.patterns.size(); ++p)
            if (in.patterns[p]) patternSection(w, p, cursor);
    }
    // Has to come last, because the lists are complete only after every section has run.
    w.out += warningSection(w);
    return w.out;
}

} // namespace fitreport
