/*
 * Writes the result of a least-squares fit as HTML: a summary, the parameters phase by phase, the
 * powder parameters and a list of implausible values. The fit is one flat array without names, so
 * the code walks it with a cursor and must step over each entry in the order the fit laid them
 * out, printed or not. A Walk carries the inputs, the text so far and the warnings found on the
 * way. Before reading, blocks are checked against the array's length and the stored layout; a
 * mismatch ends the walk with a note, and the warnings gathered until then still follow.
 */
#include "tools/sample/sample_report.h"

#include "model/atominfo.h"
#include "model/errorpos.h"
#include "model/magmode.h"
#include "model/multipoles.h"
#include "model/powderpattern.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <map>

namespace samplereport {

namespace {

const QString kIndent4 = QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;");
// Built from kIndent4 at program start, so it has to stay below it: objects of one source file are
// initialised in the order they are written.
const QString kIndent8 = kIndent4 + kIndent4;
const QString kGap = QStringLiteral("&nbsp;&nbsp;");
const QString kBreak = QStringLiteral("<br>");
const QChar kChi(0x03C7), kLambda(0x03BB), kTheta(0x03B8), kPhi(0x03C6), kMu(0x03BC), kAlpha(0x03B1),
    kBeta(0x03B2), kGamma(0x03B3), kEta(0x03B7), kKappa(0x03BA), kSigma(0x03C3), kDelta(0x0394);

// The first argument is the context under which the translations are filed; with another one the
// texts would stay untranslated.
QString tr(const char* text) { return QCoreApplication::translate("SampleInfo_window", text); }

QString f62(double v) { return QString::asprintf("%6.2f", v); }

// The flag and number lists may be shorter than the phase list; a missing entry counts as false or
// 0.
bool at(const std::vector<bool>& flags, std::size_t j) { return j < flags.size() && flags[j]; }
int at(const std::vector<int>& values, std::size_t j) { return j < values.size() ? values[j] : 0; }

// The margin of 1e-6 keeps rounding noise from raising a warning: 1.0000005 passes, 1.00001 does
// not. A NaN fails both comparisons and is not reported.
bool outside01(double x) { return x < -1e-6 || x > 1.000001; }
bool shown(double x) { return std::abs(x) > 1e-5; }

// A number the report computes itself: three decimals (halves away from zero), shortest of six digits.
QString computed(double x)
{
    const double r = std::round(x * 1000.0) / 1000.0;
    // The comparison also holds for -0.0, so -0.0004, which rounds to minus zero, prints as "0".
    // Six digits count the whole number: 1234.5678 is rounded to 1234.568 and prints as 1234.57.
    return QString::number(r == 0.0 ? 0.0 : r, 'g', 6);
}

// Labels are the user's text, so characters such as < are escaped before they enter the HTML.
QString labelOf(const AtomInfo* site)
{
    return site ? QString::fromStdString(site->label).toHtmlEscaped() : QString();
}

// Null when the stored index points outside the site list or at an empty entry. Callers must allow
// for it; phaseSlots and formFactors both skip such a site, which keeps their counts equal.
const AtomInfo* magneticSite(const MagMode& ph, std::size_t m)
{
    const int index = ph.magneticSites[m];
    return index >= 0 && std::size_t(index) < ph.sites.size() ? ph.sites[std::size_t(index)] : nullptr;
}

// Number of extinction entries in the fit: two for the Becker-Coppens model, whatever shelXtype
// says, otherwise six for the anisotropic form and one for the rest.
int extinctionSlots(const MagMode& ph)
{
    return ph.useBeckerCoppens ? 2 : (ph.shelXtype == QLatin1String("anisotropic") ? 6 : 1);
}

// An anisotropic site takes three coordinates, six B components and the occupancy, which makes 10;
// an isotropic one three coordinates, B and the occupancy, which makes 5. Null sites take nothing,
// as in atoms.
int siteSlots(const MagMode& ph)
{
    int n = 0;
    for (const AtomInfo* s : ph.sites)
        if (s) n += s->aniso ? 10 : 5;
    return n;
}

// Entries of one form factor; the result has to equal what multipoleLines and orbitalLines step
// over. Multipoles: 4 for order 0 and 2l + 2 for orders 1 to 4, so 4 + 4 + 6 + 8 + 10 = 32.
// Orbitals: one SZ and two entries for each of the 2l + 1 functions, so 3d gives 1 + 2 * 5 = 11.
// Type sp has two SZ, six entries for p and two for s, 10 in all. Other types, the spherical one
// among them, have none.
int formFactorSlots(const Multipoles& m)
{
    if (m.expansionType == QLatin1String("sum of radial integrals")) return 3;
    if (m.expansionType == QLatin1String("multipole expansion")) return 32;
    if (m.expansionType != QLatin1String("orbital expansion")) return 0;
    if (m.orbitalType == QLatin1String("2p")) return 7;
    if (m.orbitalType == QLatin1String("3d")) return 11;
    if (m.orbitalType == QLatin1String("4f")) return 15;
    if (m.orbitalType == QLatin1String("sp")) return 10;
    return 0;
}

// The nine warning lists; each maps a key (phase or pattern) to its items, oldest first.
enum List { NegativeB, Occupancy, Extinction, Domains, Twins, PhaseVolume, NegativeBov, NegativeFwhm, Eta, Lists };

// State of one walk through the fit. It holds references, so the fit, the model and the options
// must outlive it. T and v do not check their index; need has to be asked first.
struct Walk
{
    const ErrorPos& fit;
    const std::vector<const MagMode*>& phases;
    const std::vector<const PowderPattern*>& patterns;
    const FitOptions& options;
    QStringList texts;
    int n = 0; // entries with both a value and a text
    QString out;
    std::map<int, std::vector<int>> lists[Lists];
    bool stopped = false;

    QString T(int k) const { return texts[k]; }
    double v(int k) const { return fit.values(k); }
    void record(List l, int key, int item) { lists[l][key].push_back(item); }
    // Whether count first ... first + count - 1 exist; if not, the report stops here with a note.
    bool need(int first, int count)
    {
        // Stays false once stopped, so a caller that goes on after a failure reads nothing more.
        if (stopped) return false;
        if (first >= 0 && count >= 0 && first + count <= n) return true;
        stop();
        return false;
    }
    void stop()
    {
        // The note is written once, however many callers notice the mismatch.
        if (stopped) return;
        stopped = true;
        out += tr("<p><i>The stored fit was laid out for another model (its parameters no longer match the "
                  "phases and patterns as they are now); the report stops here.</i></p>");
    }
    // True when the first pattern has practically the full weight. nuclearPart then passes over
    // the extinction and twin entries without printing them.
    bool pureConditions() const { return !patterns.empty() && std::abs(patterns.front()->powderWeight - 1.0) < 0.001; }
    bool formFactors() const
    {
        return (options.refineFlippingRatios && options.useMultipoles) || options.useMultipolesWithInts;
    }
};

// Scale and lambda/2 pairs of a phase's structural block: what the stored layout holds, else one pair per
// single-crystal data set of the fit.
int scalePairs(const Walk& w, std::size_t i)
{
    const MagMode& ph = *w.phases[i];
    if (!w.options.refineNuclear) return 0;
    if (i < w.options.layout.size()) {
        // What is left of the stored nuclear block after sites, extinction and twins must be
        // pairs. A block of 26 with two anisotropic sites (20), one extinction entry and one twin
        // leaves 4, so two pairs; a negative or odd rest gives -1, on which nuclearPart stops.
        const int rest = w.options.layout[i].nuclear - siteSlots(ph) - extinctionSlots(ph) - int(ph.twins.size());
        return rest >= 0 && rest % 2 == 0 ? rest / 2 : -1;
    }
    return int(w.fit.Rf.size());
}

// ---- nuclear part

void atoms(Walk& w, const MagMode& ph, int i, int& p)
{
    w.out += QStringLiteral("<b>Atoms:</b><br>");
    // The cell is needed only for Beq, which is computed from the model and not read from the fit.
    const CellGeometry cell = cellGeometry(ph.a, ph.b, ph.c, ph.alpha, ph.beta, ph.gamma);
    for (std::size_t s = 0; s < ph.sites.size(); ++s) {
        const AtomInfo* site = ph.sites[s];
        if (!site) continue;
        const int count = site->aniso ? 10 : 5;
        // Asks for the whole site at once, so the reads up to p + 9 need no check of their own.
        if (!w.need(p, count)) return;
        w.out += kIndent4 + labelOf(site) + " = [" + w.T(p) + ' ' + w.T(p + 1) + ' ' + w.T(p + 2) + "]<br>";
        if (site->aniso) {
            // This order is that of the fit's entries: 13 comes before 23 here, the other way
            // round in the extinction list.
            static const char* const names[6] = {"11", "22", "33", "12", "13", "23"};
            for (int k = 0; k < 6; ++k)
                w.out += kIndent8 + QStringLiteral("B<sub>%1</sub> = ").arg(QLatin1String(names[k])) + w.T(p + 3 + k) + kBreak;
            // Beq = 4/3 sum_jk beta_jk (a_j . a_k), with the phase's own tensor.
            double Beq = 0.0;
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k)
                    Beq += site->Baniso(j, k) * cell.real[std::size_t(j)].dot(cell.real[std::size_t(k)]);
            // For a cell with right angles and edges of 10, three diagonal terms of 0.0025 sum to
            // 0.75, and Beq is 1.
            Beq *= 4.0 / 3.0;
            w.out += kIndent8 + "B<sub>eq</sub> = " + computed(Beq) + kBreak;
            w.out += kIndent8 + "occ = " + w.T(p + 9) + kBreak;
            // Only Beq and the diagonal components are tested, since off-diagonal ones may well be
            // negative. The site's index is recorded and gets its + 1 when the warning is printed.
            if (Beq < -1e-6 || w.v(p + 3) < -1e-6 || w.v(p + 4) < -1e-6 || w.v(p + 5) < -1e-6)
                w.record(NegativeB, i, int(s));
            if (outside01(w.v(p + 9))) w.record(Occupancy, i, int(s));
        } else {
            w.out += kIndent8 + "B = " + w.T(p + 3) + ", occ =" + w.T(p + 4) + kBreak;
            if (w.v(p + 3) < -1e-6) w.record(NegativeB, i, int(s));
            if (outside01(w.v(p + 4))) w.record(Occupancy, i, int(s));
        }
        p += count;
    }
}

// Prints one scale per data set, numbered only when there are two or more. The cursor moves in the
// loop header, so a skipped pair is still stepped over. The ratio is shown only when it is above
// 1e-6.
void scales(Walk& w, int pairs, int& p)
{
    if (!w.need(p, 2 * pairs)) return;
    const int sets = int(w.fit.Rf.size());
    for (int d = 0; d < pairs; ++d, p += 2) {
        if (d >= sets) continue; // a pair the fit laid out for no data set shows nothing
        const QString number = sets >= 2 ? QString::number(d + 1) : QString();
        w.out += kIndent4 + "scale" + number + " = " + w.T(p) + kBreak;
        if (w.v(p + 1) > 1e-6) w.out += kIndent4 + kLambda + "/2 ratio" + number + " = " + w.T(p + 1) + kBreak;
    }
}

// Prints the values that differ from zero, with the heading only if there is one, but moves the
// cursor over the whole block in each case. For the warning the item is a mere 0, because warnings
// prints a single line for extinction without naming items.
void extinction(Walk& w, const MagMode& ph, int i, int& p)
{
    const int count = extinctionSlots(ph);
    if (!w.need(p, count)) return;
    const QString heading = QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;extinction: ");
    if (ph.useBeckerCoppens) {
        if (shown(w.v(p)) || shown(w.v(p + 1))) {
            w.out += heading;
            if (shown(w.v(p))) w.out += "r<sub>D</sub> = " + w.T(p) + kGap;
            if (shown(w.v(p + 1))) w.out += kTheta + QStringLiteral("<sub>D</sub> = ") + w.T(p + 1) + kGap;
            w.out += kBreak;
            if (w.v(p) < -1e-6 || w.v(p + 1) < -1e-6) w.record(Extinction, i, 0);
        }
    } else if (count == 6) {
        // Looks at all six first, so that the heading is not written for an extinction that is
        // zero throughout.
        bool any = false;
        for (int k = 0; k < 6; ++k)
            any = any || shown(w.v(p + k));
        if (any) {
            static const char* const names[6] = {"11", "22", "33", "12", "23", "13"};
            w.out += heading;
            for (int k = 0; k < 6; ++k)
                if (shown(w.v(p + k)))
                    w.out += QStringLiteral("x<sub>%1</sub> = ").arg(QLatin1String(names[k])) + w.T(p + k) +
                             (k == 5 ? kBreak : kGap);
            w.out += kBreak;
            if (w.v(p) < -1e-6 || w.v(p + 1) < -1e-6 || w.v(p + 2) < -1e-6) w.record(Extinction, i, 0);
        }
    } else if (shown(w.v(p))) {
        w.out += heading + "x = " + w.T(p) + kGap;
    }
    p += count;
}

// A single twin is not printed, but its entry is still passed over; otherwise the magnetic part
// would start one entry too early.
void twins(Walk& w, const MagMode& ph, int i, int& p)
{
    const int t = int(ph.twins.size());
    if (!w.need(p, t)) return;
    if (t <= 1) {
        p += t;
        return;
    }
    w.out += kBreak + "<b>Twins:</b><br>";
    for (int j = 0; j < t; ++j, ++p) {
        w.out += kIndent4 + QStringLiteral("twin %1: ").arg(j + 1) + w.T(p) + kBreak;
        if (outside01(w.v(p))) w.record(Twins, i, j);
    }
}

// Steps over sites, scale pairs, extinction and twins, in the order phaseSlots counts them. If
// atoms has already stopped, scales does nothing, because need then refuses.
void nuclearPart(Walk& w, const MagMode& ph, int i, int& p)
{
    atoms(w, ph, i, p);
    const int pairs = scalePairs(w, std::size_t(i));
    if (pairs < 0) w.stop();
    else scales(w, pairs, p);
    if (w.stopped) return;
    if (w.pureConditions()) {
        if (!w.need(p, extinctionSlots(ph) + int(ph.twins.size()))) return;
        // The entries exist in the fit although they are not shown, so the cursor has to pass
        // them.
        p += extinctionSlots(ph) + int(ph.twins.size());
    } else {
        extinction(w, ph, i, p);
        twins(w, ph, i, p);
    }
    if (!w.stopped) w.out += kBreak;
}

// ---- magnetic part

void site(Walk& w, const MagMode& ph, std::size_t m, int q)
{
    // Prints the seven entries of one site starting at q. magneticPart has checked the range for
    // all sites, so there is no check here. The first six are a tensor, basis-vector coefficients
    // or the real and imaginary parts of a moment; the seventh is H or the phase.
    const QString label = labelOf(magneticSite(ph, m));
    if (ph.localSusceptibility) {
        w.out += "&nbsp;&nbsp;&nbsp;&nbsp;local " + QString(kChi) + " tensor of " + label + ":<br>";
        w.out += kIndent4 + kChi + "<sub>11</sub> = " + w.T(q) + kGap + kChi + "<sub>22</sub> = " + w.T(q + 1) + kGap +
                 kChi + "<sub>33</sub> = " + w.T(q + 2) + "&nbsp;&nbsp;<br>";
        w.out += kIndent4 + kChi + "<sub>12</sub> = " + w.T(q + 3) + kGap + kChi + "<sub>13</sub> = " + w.T(q + 4) +
                 kGap + kChi + "<sub>23</sub> = " + w.T(q + 5) + kBreak;
        w.out += "&nbsp;&nbsp;&nbsp;&nbsp;H = " + w.T(q + 6) + kBreak;
        return;
    }
    if (ph.useBasisVectors) {
        w.out += kIndent4 + label + ':';
        // Coefficients practically equal to zero are left out, so the numbers shown may have gaps.
        for (int c = 1; c <= 6; ++c)
            if (shown(w.v(q + c - 1))) w.out += QStringLiteral("&nbsp;&nbsp;C<sub>%1</sub> = ").arg(c) + w.T(q + c - 1);
    } else {
        w.out += kIndent4 + label + " = [" + w.T(q) + ' ' + w.T(q + 1) + ' ' + w.T(q + 2) + ']';
        if (shown(w.v(q + 3)) || shown(w.v(q + 4)) || shown(w.v(q + 5)))
            w.out += " i*[" + w.T(q + 3) + ' ' + w.T(q + 4) + ' ' + w.T(q + 5) + ']';
    }
    w.out += kBreak + kIndent8 + kPhi + " = " + w.T(q + 6);
    // The size of the moment is worked out from the components, with q telling the phase where
    // this site's entries begin. With spherical coordinates the line is left out.
    if (!ph.sphericalCoordinates) {
        QString moment;
        ph.calcMomentError(int(m), q, w.fit, moment);
        w.out += "<br>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;|" + QString(kMu) + "| = " + moment;
    }
    w.out += kBreak;
}

// The tensor comes from the phase, not from fit entries, so it moves no cursor and goes through
// computed.
void bulkTensor(Walk& w, const MagMode& ph)
{
    const Eigen::Matrix3d b = ph.calcBulkChi();
    w.out += kBreak + "&nbsp;&nbsp;&nbsp;&nbsp;bulk " + kChi + " tensor" + ":<br>";
    w.out += kIndent4 + kChi + "<sub>11</sub> = " + computed(b(0, 0)) + kGap + kChi + "<sub>22</sub> = " +
             computed(b(1, 1)) + kGap + kChi + "<sub>33</sub> = " + computed(b(2, 2)) + "&nbsp;&nbsp;<br>";
    w.out += kIndent4 + kChi + "<sub>12</sub> = " + computed(b(0, 1)) + kGap + kChi + "<sub>13</sub> = " +
             computed(b(0, 2)) + kGap + kChi + "<sub>23</sub> = " + computed(b(1, 2)) + kBreak;
}

// Checks all site and domain entries at once, then prints seven per site and one per domain.
// Without magnetic sites nothing is shown, yet the domain entries are passed over. The same holds
// for a single domain.
void magneticPart(Walk& w, const MagMode& ph, int i, int& p)
{
    const int sites = int(ph.magneticSites.size()), d = int(ph.magneticDomains.size());
    if (!w.need(p, 7 * sites + d)) return;
    if (sites == 0) {
        p += d;
        return;
    }
    w.out += QStringLiteral("<b>Magnetic moments:</b><br>");
    for (int m = 0; m < sites; ++m)
        site(w, ph, std::size_t(m), p + 7 * m);
    p += 7 * sites;
    if (ph.localSusceptibility) bulkTensor(w, ph);
    w.out += kBreak;
    if (d <= 1) {
        p += d;
        return;
    }
    w.out += QStringLiteral("<b>Magnetic domains:</b><br>");
    for (int j = 0; j < d; ++j, ++p) {
        w.out += kIndent4 + QStringLiteral("domain %1: ").arg(j + 1) + w.T(p) + kBreak;
        if (outside01(w.v(p))) w.record(Domains, i, j);
    }
}

// Whether the first pattern's phase-fraction calculation finds every entry it reads (the phases' volume
// fractions, the pattern's lattices and scale) inside the fit.
bool fractionReadable(const Walk& w, const PowderPattern& pat)
{
    // The calculation goes by position, so the pattern has to list as many phases as the report.
    // For two phases of 30 entries and flag lists of 45 each, end reaches 150 and the fit must
    // hold at least 155.
    if (pat.phases.size() != w.phases.size()) return false;
    int end = 0;
    for (std::size_t i = 0; i < pat.phases.size(); ++i) {
        const MagMode* ph = pat.phases[i];
        if (!ph || ph->firstParameterIndex < 0 || ph->firstParameterIndex + ph->totalParameterCount > w.n) return false;
        end += ph->totalParameterCount + (i < pat.phaseFlags.size() ? int(pat.phaseFlags[i].size()) : 0);
    }
    return end + 5 <= w.n;
}

// The volume takes one entry even for a single phase, where it is not printed.
void phaseVolume(Walk& w, int i, int& p)
{
    if (!w.need(p, 1)) return;
    if (w.phases.size() >= 2) {
        w.out += QStringLiteral("<br><b>Phase %1 volume:</b><br>").arg(i + 1) + kIndent4 + w.T(p) + kBreak;
        // The weight fraction is calculated only for a fit with powder data, and fractionReadable
        // has to come last, as it needs a first pattern.
        if (!w.fit.RfPowder.empty() && !w.patterns.empty() && fractionReadable(w, *w.patterns.front())) {
            QString fraction;
            w.patterns.front()->calcPhaseFraction(i, w.fit, fraction);
            w.out += kIndent4 + "normalized wt% = " + fraction + kBreak;
        }
        // The phase is both key and item: the key passes the range test in warnings, and the item
        // supplies the printed number.
        if (outside01(w.v(p))) w.record(PhaseVolume, i, i);
    }
    p += 1;
}

// ---- form factors

void multipoleLines(Walk& w, const Multipoles& mp, int& p)
{
    // Order 0 holds SZ, C00, SZ' and C'00. A higher order holds SZ and then 2l + 1 coefficients,
    // C_lm at p + 1 + l + m: for l = 2 these are p + 1 to p + 5, and the next order begins at p +
    // 6.
    for (int l = 0; l <= 4; ++l) {
        const int count = l == 0 ? 4 : 2 * l + 2;
        // An order is left out only when its stored row is exactly zero (a NaN counts as not zero).
        if (!(mp.Cs.col(l).norm() == 0.0)) {
            w.out += kIndent8 + QStringLiteral("SZ<sub>%1</sub>: ").arg(l) + w.T(p) + kBreak;
            for (int m = -l; m <= l; ++m)
                w.out += kIndent8 + QStringLiteral("C<sub>%1%2</sub>: ").arg(l).arg(m) + w.T(p + 1 + l + m) + kBreak;
            // The second radial term is shown only when the model's coefficient for it is not
            // practically zero; its two entries exist in any case.
            if (l == 0 && std::abs(mp.Cs(1, 0)) > 1e-5) {
                w.out += kIndent8 + QStringLiteral("SZ'<sub>%1</sub>: ").arg(0) + w.T(p + 2) + kBreak;
                w.out += kIndent8 + QStringLiteral("C'<sub>%1%2</sub>: ").arg(0).arg(0) + w.T(p + 3) + kBreak;
            }
        }
        // Outside the condition, so an order that is not printed is still stepped over.
        p += count;
    }
}

// Prints one SZ, then a coefficient and a phase for each m from -n to n. For 3d, n is 2, the pairs
// start at p + 1 and the cursor ends at p + 11. Type sp has a second SZ, so the pairs start at p +
// 2, and the s function follows behind the three p functions; the cursor ends at p + 10. Both
// agree with formFactorSlots.
void orbitalLines(Walk& w, const Multipoles& mp, int& p)
{
    const bool sp = mp.orbitalType == QLatin1String("sp");
    const int n = mp.orbitalType == QLatin1String("3d") ? 2 : (mp.orbitalType == QLatin1String("4f") ? 3 : 1);
    w.out += kIndent8 + "SZ: " + w.T(p);
    int r = p + 1;
    if (sp) {
        w.out += ' ' + w.T(p + 1);
        r = p + 2;
    }
    w.out += kBreak;
    for (int k = 0; k <= 2 * n; ++k) {
        const int m = k - n;
        w.out += kIndent8 + QStringLiteral("C<sub>%1%2</sub>: ").arg(n).arg(m) + w.T(r + 2 * k) + kBreak;
        w.out += kIndent8 + kPhi + QStringLiteral("<sub>%1%2</sub>: ").arg(n).arg(m) + w.T(r + 2 * k + 1) + kBreak;
    }
    if (sp) {
        w.out += kIndent8 + "C<sub>00</sub>: " + w.T(r + 4 * n + 2) + kBreak;
        w.out += kIndent8 + kPhi + ": " + w.T(r + 4 * n + 3) + kBreak;
        p = r + 4 * n + 4;
    } else {
        p = r + 4 * n + 2;
    }
}

// Runs last within a phase, as its entries lie behind the phase volume. A type without entries
// prints only the site's label and leaves the cursor where it is.
void formFactors(Walk& w, const MagMode& ph, int& p)
{
    w.out += QStringLiteral("<br><b>Multipoles:</b><br>");
    for (std::size_t m = 0; m < ph.magneticSites.size(); ++m) {
        const AtomInfo* s = magneticSite(ph, m);
        if (!s) continue; // the fit lays out no form factor for it either
        const Multipoles& mp = s->multipoles;
        const int count = formFactorSlots(mp);
        if (!w.need(p, count)) return;
        const bool j0 = mp.expansionType == QLatin1String("spherical j0");
        w.out += kIndent4 + labelOf(s) + (j0 ? QStringLiteral(" spherical") + kBreak : kBreak);
        if (mp.expansionType == QLatin1String("sum of radial integrals")) {
            for (int r = 0; r < 3; ++r)
                w.out += kIndent8 + QStringLiteral("wJ<sub>%1</sub>: ").arg(2 * r + 2) + w.T(p + r) + kBreak;
            p += 3;
        } else if (mp.expansionType == QLatin1String("multipole expansion")) {
            multipoleLines(w, mp, p);
        } else if (count > 0) {
            orbitalLines(w, mp, p);
        }
    }
}

// Compares the block stored with the fit against the model as it is now. Both the start and the
// length must agree, so a site added since the fit is noticed before its neighbours' values are
// printed under wrong names. Without a stored layout there is nothing to compare, and only the
// range checks remain.
bool phaseMatchesLayout(const Walk& w, std::size_t i, int p)
{
    if (w.options.layout.empty()) return true;
    if (i >= w.options.layout.size() || w.options.layout.size() != w.phases.size()) return false;
    const Block& b = w.options.layout[i];
    const int pairs = scalePairs(w, i);
    return b.first == p && pairs >= 0 &&
           b.total == phaseSlots(*w.phases[i], w.options.refineNuclear, w.formFactors(), pairs);
}

// The order of the calls is the order of the entries: nuclear part, moments and domains, volume,
// form factors. Each moves p, so none can be moved or left out alone.
void phase(Walk& w, std::size_t index, int& p)
{
    const MagMode& ph = *w.phases[index];
    const int i = int(index);
    const bool several = w.phases.size() >= 2;
    w.out += QStringLiteral("<p>");
    if (several) w.out += QStringLiteral("<b>PHASE %1:</b> <br><br>").arg(i + 1);
    if (!phaseMatchesLayout(w, index, p)) {
        w.stop();
        return;
    }
    if (w.options.refineNuclear) nuclearPart(w, ph, i, p);
    if (!w.stopped) magneticPart(w, ph, i, p);
    if (!w.stopped) phaseVolume(w, i, p);
    if (!w.stopped && w.formFactors()) formFactors(w, ph, p);
    if (w.stopped) return;
    // Only the last phase closes its paragraph; extra breaks are added when no powder section
    // follows.
    if (index + 1 == w.phases.size()) w.out += w.fit.RfPowder.empty() ? QStringLiteral("<br><br></p>") : QStringLiteral("</p>");
}

// ---- powder parameters

bool negativeWidth(const PowderPattern& pat, double U, double V, double W, double I)
{
    // The measured points may lie in several segments; without segments the single x list is used.
    // Points are 2θ in degrees.
    const QVector<QVector<double>> segments = pat.xDataSets.isEmpty() ? QVector<QVector<double>>{pat.x} : pat.xDataSets;
    for (const QVector<double>& xs : segments)
        for (double x : xs) {
            const double t = 0.5 * x * M_PI / 180.0;
            // At x = 90 the half angle is 45 degrees, the tangent 1 and the squared cosine 0.5, so
            // H = U + V + W + 2I. U = 0.1, V = -0.5, W = 0.2 and I = 0 give -0.2 and so a warning.
            // One negative point is enough.
            const double H = U * std::tan(t) * std::tan(t) + V * std::tan(t) + W + I / (std::cos(t) * std::cos(t));
            if (H < -1e-6) return true;
        }
    return false;
}

// Prints the profile entries of phase j in pattern k, which start at r, and records implausible
// ones. The peak functions f and g decide the names under which the same entries appear. A
// magnetic entry lies 19 behind its nuclear partner, for example u at r + 7 and Δu at r + 26, and
// holds a difference from it.
QString profile(Walk& w, const PowderPattern& pat, int k, int j, int r)
{
    const int f = at(pat.peakFunction, std::size_t(j)), g = at(pat.peakFunctionMag, std::size_t(j));
    const bool magnetic = at(pat.magneticContribution, std::size_t(j));
    const bool tofF = f == 9 || f == 10, tofG = g == 9 || g == 10;
    const QString two = QStringLiteral("  ");
    auto T = [&w](int s) { return w.T(s); };
    QString s = QStringLiteral("<b>Profile:</b><br>");
    if (!tofF)
        s += kIndent4 + " u = " + T(r + 7) + ' ' + " v = " + T(r + 8) + ' ' + " w = " + T(r + 9) + ' ' +
             "I<sub>G</sub> = " + T(r + 10) + kBreak;
    else
        s += kIndent4 + ' ' + kSigma + "<sub>2</sub> = " + T(r + 7) + two + kSigma + "<sub>1</sub> = " + T(r + 8) + two +
             kSigma + "<sub>0</sub> = " + T(r + 9) + ' ' + "I<sub>G</sub> = " + T(r + 11) + kBreak;
    if (f == 5 || f == 8) s += kIndent4 + kEta + " = " + T(r + 11) + ' ' + " X = " + T(r + 12) + kBreak;
    else if (f == 6) s += kIndent4 + " m = " + T(r + 11) + ' ' + " X = " + T(r + 12) + ' ' + " Y = " + T(r + 13) + kBreak;
    else if (f == 7) s += kIndent4 + " X = " + T(r + 12) + ' ' + " Y = " + T(r + 13) + kBreak;
    else if (tofF)
        s += kIndent4 + ' ' + kGamma + "<sub>2</sub> = " + T(r + 10) + two + kGamma + "<sub>1</sub> = " + T(r + 12) + two +
             kGamma + "<sub>0</sub> = " + T(r + 13) + kBreak;
    if (tofF)
        s += kIndent4 + ' ' + kAlpha + "<sub>0</sub> = " + T(r + 15) + two + kAlpha + "<sub>1</sub> = " + T(r + 16) + two +
             kBeta + "<sub>0</sub> = " + T(r + 17) + ' ' +
             (f == 9 ? kBeta + QStringLiteral("<sub>1</sub> = ") : kKappa + QStringLiteral(" = ")) + T(r + 18) + kBreak;
    else
        s += kIndent4 + " A<sub>1</sub> = " + T(r + 15) + ' ' + " A<sub>2</sub> = " + T(r + 16) + ' ' +
             " A<sub>3</sub> = " + T(r + 17) + " A<sub>4</sub> = " + T(r + 18) + kBreak;
    if (f == 7 || f == 8) s += kIndent4 + " S/L = " + T(r + 19) + ' ' + " D/L = " + T(r + 20) + kBreak;
    s += kIndent4 + " P<sub>1</sub> = " + T(r + 21) + ' ' + " P<sub>2</sub> = " + T(r + 22) + kBreak;

    if (!magnetic) {
        s += kBreak;
    } else {
        if (!tofG)
            s += kIndent4 + ' ' + kDelta + "u<sub>m</sub> = " + T(r + 26) + two + kDelta + "v<sub>m</sub> = " + T(r + 27) +
                 two + kDelta + "w<sub>m</sub> = " + T(r + 28) + two + kDelta + "I<sub>Gm</sub> = " + T(r + 29) + kBreak;
        else
            s += kIndent4 + ' ' + kDelta + kSigma + "<sub>2m</sub> = " + T(r + 26) + two + kDelta + kSigma +
                 "<sub>1m</sub> = " + T(r + 27) + two + kDelta + kSigma + "<sub>0m</sub> = " + T(r + 28) + two + kDelta +
                 "I<sub>Gm</sub> = " + T(r + 30) + kBreak;
        if (g == 5 || g == 8)
            s += kIndent4 + kDelta + kEta + "<sub>m</sub> = " + T(r + 30) + two + kDelta + " X<sub>m</sub> = " + T(r + 31) + kBreak;
        else if (g == 6)
            s += kIndent4 + kDelta + "m<sub>m</sub> = " + T(r + 30) + two + kDelta + " X<sub>m</sub> = " + T(r + 31) + two +
                 kDelta + "Y<sub>m</sub> = " + T(r + 32) + kBreak;
        else if (g == 7)
            s += kIndent4 + kDelta + "X<sub>m</sub> = " + T(r + 31) + two + kDelta + "Y<sub>m</sub> = " + T(r + 32) + kBreak;
        else if (tofG)
            s += kIndent4 + kDelta + kGamma + "<sub>2m</sub> = " + T(r + 29) + two + kDelta + kGamma + "<sub>1m</sub> = " +
                 T(r + 31) + two + kDelta + kGamma + "<sub>0m</sub> = " + T(r + 32) + kBreak;
        if (tofG)
            s += kIndent4 + ' ' + kDelta + kAlpha + "<sub>0m</sub> = " + T(r + 34) + two + kAlpha + "<sub>1m</sub> = " +
                 T(r + 35) + two + kBeta + "<sub>0m</sub> = " + T(r + 36) + ' ' +
                 (g == 9 ? kBeta + QStringLiteral("<sub>1m</sub> = ") : kKappa + QStringLiteral(" = ")) + T(r + 37) + kBreak;
        else
            s += kIndent4 + ' ' + kDelta + "A<sub>1m</sub> = " + T(r + 34) + two + kDelta + "A<sub>2m</sub> = " + T(r + 35) +
                 two + kDelta + "A<sub>3m</sub> = " + T(r + 36) + two + kDelta + "A<sub>4m</sub> = " + T(r + 37) + kBreak;
        if (g == 7 || g == 8)
            s += kIndent4 + ' ' + kDelta + "S/L<sub>m</sub> = " + T(r + 38) + two + kDelta + "D/L<sub>m</sub> = " + T(r + 39) + kBreak;
        s += kIndent4 + ' ' + kDelta + "P<sub>1m</sub> = " + T(r + 40) + two + kDelta + "P<sub>2m</sub> = " + T(r + 41) + kBreak;
    }

    // The plausibility tests, nuclear before magnetic.
    if (w.v(r + 6) < -1e-6) w.record(NegativeBov, k, j);
    const double U = w.v(r + 7), V = w.v(r + 8), W = w.v(r + 9), I = w.v(r + 10);
    if (!tofF && negativeWidth(pat, U, V, W, I)) w.record(NegativeFwhm, k, j);
    // Read for each function but tested only for 5 and 8, because r + 11 has another meaning for
    // the others.
    const double eta = w.v(r + 11);
    if ((f == 5 || f == 8) && outside01(eta)) w.record(Eta, k, j);
    // The magnetic entries are differences, so the sums are tested and not the entries themselves.
    // An η of 0.9 with a difference of 0.2 is reported, as 1.1 lies above 1.
    if (magnetic && !tofG && negativeWidth(pat, U + w.v(r + 26), V + w.v(r + 27), W + w.v(r + 28), I + w.v(r + 29)))
        w.record(NegativeFwhm, k, j);
    if (magnetic && (g == 5 || g == 8) && outside01(eta + w.v(r + 30))) w.record(Eta, k, j);
    return s;
}

// Prints the 45 entries of one phase in one pattern. From r they are: 0 to 5 the lattice, 6 the
// overall B, 7 to 22 the profile, 23 to 25 the q vector, 26 to 41 the magnetic profile, 42 to 44
// absorption and extinction. The text follows its own order, so positions are given relative to r
// and no cursor moves.
QString patternPhase(Walk& w, const PowderPattern& pat, int k, int j, int r)
{
    const bool magnetic = at(pat.magneticContribution, std::size_t(j));
    QString s = profile(w, pat, k, j, r);
    s += QStringLiteral("<b>Lattice:</b><br>");
    s += kIndent4 + " a = " + w.T(r) + ' ' + " b = " + w.T(r + 1) + ' ' + " c = " + w.T(r + 2) + kBreak;
    s += kIndent4 + kAlpha + " = " + w.T(r + 3) + ' ' + kBeta + " = " + w.T(r + 4) + ' ' + kGamma + " = " + w.T(r + 5) + kBreak;
    s += kIndent4 + "Volume = " + volumeText(pat, j, w.fit, r) + kBreak;
    if (magnetic)
        s += kIndent4 + "q<sub>x</sub> = " + w.T(r + 23) + ' ' + "q<sub>y</sub> = " + w.T(r + 24) + ' ' +
             "q<sub>z</sub> = " + w.T(r + 25) + kBreak;
    else
        s += kBreak;
    s += kIndent4 + "B<sub>ov</sub> = " + w.T(r + 6) + "<br><br>";
    if (!pat.constantWavelength)
        s += QStringLiteral("<b>Absorption and extinction:</b><br>") + kIndent4 + kMu + "<sub>1</sub> = " + w.T(r + 42) +
             ' ' + kMu + "<sub>2</sub> = " + w.T(r + 43) + ' ' + "r<sub>bl</sub> = " + w.T(r + 44) + "<br><br>";
    return s;
}

// Background entries of a pattern, counted from c + 5. For types 1 to 3 the count is one more than
// the coefficients printed, 6, 12 and 18, because the entry at c + 5 is not shown. An unknown type
// has none.
int backgroundSlots(const PowderPattern& pat)
{
    switch (pat.backgroundType) {
    case 0: return int(pat.backgroundCounts.size());
    case 1: return 7;
    case 2: return 13;
    case 3: return 19;
    default: return 0;
    }
}

// Points start at c + 5, polynomial coefficients at c + 6. The position of a point comes from the
// pattern, its value from the fit; a point without a stored position is shown at 0.
QString background(const Walk& w, const PowderPattern& pat, int c)
{
    const QString poly = QStringLiteral("<b>Polynomial background parameters:</b><br>");
    QString s;
    switch (pat.backgroundType) {
    case 0:
        s = QStringLiteral("<b>Background points:</b><br>");
        for (int i = 0; i < pat.backgroundCounts.size(); ++i) {
            const double x = i < pat.backgroundX.size() ? pat.backgroundX[i] : 0.0;
            const double rounded = std::round(x * 100.0) / 100.0;
            const QString position = (pat.constantWavelength ? QStringLiteral(" at 2") + kTheta + " = " : QStringLiteral(" at TOF = ")) +
                                     QString::number(rounded, 'g', 6);
            s += kIndent4 + QStringLiteral("point %1").arg(i + 1) + position + ": " + w.T(c + 5 + i) + kBreak;
        }
        break;
    case 1:
    case 3:
        s = poly;
        for (int h = 0; h < 6; ++h)
            s += kIndent4 + QStringLiteral("C<sub>%1</sub>").arg(h) + " = " + w.T(c + 6 + h) + kBreak;
        if (pat.backgroundType == 3) {
            s += QStringLiteral("<b>Debye-like background parameters:</b><br>");
            for (int i = 1; i <= 6; ++i) {
                // The six pairs lie interleaved behind the polynomial, C' at c + 12, 14 and so on,
                // R at c + 13, 15 and so on. The last is at c + 23, the end of the 19 entries.
                s += kIndent4 + QStringLiteral("C'<sub>%1</sub>").arg(i) + " = " + w.T(c + 12 + 2 * (i - 1)) + kBreak;
                s += kIndent4 + QStringLiteral("R<sub>%1</sub>").arg(i) + " = " + w.T(c + 13 + 2 * (i - 1)) + kBreak;
            }
        }
        break;
    case 2:
        s = poly;
        for (int h = 0; h < 12; ++h)
            s += kIndent4 + QStringLiteral("C<sub>%1</sub>").arg(h <= 8 ? h : 8 - h) + " = " + w.T(c + 6 + h) + kBreak;
        break;
    default:
        return QString();
    }
    return s + kBreak;
}

// The pattern entries lie behind those of all phases, so b starts at the sum of the phase blocks,
// taken from the stored layout if there is one and else from the phases. Then b moves on by a
// whole pattern at a time.
void powderSection(Walk& w)
{
    w.out += QStringLiteral("<p><b>POWDER PARAMETERS:</b> <br><br>");
    int b = 0;
    if (!w.options.layout.empty())
        for (const Block& block : w.options.layout)
            b += block.total;
    else
        for (const MagMode* ph : w.phases)
            b += ph->totalParameterCount;
    const int n = int(w.patterns.size()), m = int(w.phases.size());
    for (int k = 0; k < n; ++k) {
        const PowderPattern& pat = *w.patterns[std::size_t(k)];
        // A pattern holds 45 entries per phase, five of its own from c on, the scale being at c +
        // 4, and then the background. Two phases with background type 1 make 90 + 5 + 7 = 102, so
        // the next pattern starts at b + 102.
        const int c = b + 45 * m;
        const int count = 45 * m + 5 + backgroundSlots(pat);
        // Covers all reads of this pattern, which is why the functions called below do not check
        // again.
        if (int(pat.phases.size()) != m || !w.need(b, count)) {
            w.stop();
            return;
        }
        if (n >= 2) w.out += QStringLiteral("<b>Pattern %1:</b> <br><br>").arg(k + 1);
        QString phasesText;
        for (int j = 0; j < m; ++j) {
            if (m >= 2) phasesText += QStringLiteral("<b>Phase %1:</b> <br><br>").arg(j + 1);
            // Builds the text of the phases first but appends it last, as scale, background and
            // offsets are shown above it.
            phasesText += patternPhase(w, pat, k, j, b + 45 * j);
        }
        const QString offsets =
            pat.constantWavelength
                ? QStringLiteral("<b>Offsets:</b><br>") + kIndent4 + kLambda + " = " + w.T(c) + ' ' + kDelta + "0 = " +
                      w.T(c + 1) + ' ' + kDelta + "x = " + w.T(c + 2) + ' ' + kDelta + "y = " + w.T(c + 3) + "<br><br>"
                : QStringLiteral("<b>Time of fight:</b><br>") + kIndent4 + "Z<sub>0</sub> = " + w.T(c + 1) + ' ' +
                      "D<sub>1</sub> = " + w.T(c + 2) + ' ' + "D<sub>2</sub> = " + w.T(c + 3) + "<br><br>";
        const QString scale = "scale = " + w.T(c + 4) + "<br><br>";
        w.out += scale + background(w, pat, c) + offsets + phasesText;
        w.out += k + 1 == n ? QStringLiteral("<br><br></p>") : QStringLiteral("<br><br>");
        b += count;
    }
}

// ---- warnings

QString warnings(const Walk& w)
{
    // Turns the lists collected during the walk into text. An empty result means that nothing was
    // recorded, and then the heading is missing too.
    bool any = false;
    for (const auto& list : w.lists)
        any = any || !list.empty();
    if (!any) return QString();
    const int phases = int(w.phases.size()), patterns = int(w.patterns.size());
    QString out = QStringLiteral("<b>WARNINGS:</b> <br>");
    // Items of one key the most recent first; keys outside the model's range are left out.
    auto line = [&out](const QString& heading, const std::map<int, std::vector<int>>& list, int keys,
                       const QString& item, const QString& tag, bool suffix) {
        QString items;
        for (const auto& [key, values] : list) {
            if (key < 0 || key >= keys) continue;
            // With atoms 0 and 2 recorded for phase 0 of two phases, this gives "atom 3 (ph1),
            // atom 1 (ph1)". The tag appears only when there are several keys.
            for (auto v = values.rbegin(); v != values.rend(); ++v) {
                items += item.arg(*v + 1);
                if (suffix) items += keys >= 2 ? "&nbsp;" + tag.arg(key + 1) + "&nbsp;" : QStringLiteral(",&nbsp;");
            }
        }
        if (items.isEmpty()) return;
        // Holds for each form of item, because the tags and the phase volume text carry their own
        // comma; a new tag has to end in one as well.
        items.chop(7); // the comma and "&nbsp;" that end the last item
        out += kIndent4 + heading + items + kBreak;
    };
    const QString population = QStringLiteral("- non-physical population for ");
    const QString ph = QStringLiteral("(ph%1),"), patt = QStringLiteral("(patt%1),");
    if (!w.lists[NegativeB].empty())
        line(QStringLiteral("- negative temperature factor for "), w.lists[NegativeB], phases, "atom %1", ph, true);
    if (!w.lists[Occupancy].empty())
        line(QStringLiteral("- non-physical occupation factor for "), w.lists[Occupancy], phases, "atom %1", ph, true);
    if (!w.lists[Extinction].empty()) {
        const bool bc = !w.phases.empty() && w.phases.front()->useBeckerCoppens;
        out += kIndent4 + (bc ? QStringLiteral("- negative extinction parameters") : QStringLiteral("- negative diagonal extinction parameters")) + kBreak;
    }
    if (!w.lists[Domains].empty()) line(population, w.lists[Domains], phases, "domain %1", ph, true);
    if (!w.lists[Twins].empty()) line(population, w.lists[Twins], phases, "twin %1", ph, true);
    if (!w.lists[PhaseVolume].empty()) line(population, w.lists[PhaseVolume], phases, "phase %1,&nbsp;", QString(), false);
    if (!w.lists[NegativeBov].empty())
        line(QStringLiteral("- negative overall temperature factor for "), w.lists[NegativeBov], patterns, "phase %1", patt, true);
    if (!w.lists[NegativeFwhm].empty())
        line(QStringLiteral("- negative FWHMs for "), w.lists[NegativeFwhm], patterns, "phase %1", patt, true);
    if (!w.lists[Eta].empty())
        line(QStringLiteral("- non-physical ") + kEta + " values for ", w.lists[Eta], patterns, "phase %1", patt, true);
    return out + kBreak;
}

} // namespace
// Builds the head of the report: iterations, chi squares and R factors. It reads no parameter
// entries, so it also works for a fit whose layout no longer suits the model.
QString fitSummary(const ErrorPos& fit, const std::vector<PatternContributions>& patterns)
{
    QString html = (fit.iterations == 1 ? tr("<br><b>Fit converged after %1 iteration</b><br>")
                                        : tr("<br><b>Fit converged after %1 iterations</b><br>"))
                       .arg(fit.iterations);
    html += kIndent4 + kChi + "<sup>2</sup>  = " + f62(fit.chiSquare) + kBreak;
    html += kIndent4 + kChi + "<sub>r</sub><sup>2</sup>  = " + f62(fit.reducedChiSquare) + kBreak;
    for (std::size_t d = 0; d < fit.Rf.size(); ++d)
        html += kIndent4 + (fit.Rf.size() == 1 ? QStringLiteral("R<sub>F</sub>(Int) = ")
                                               : QStringLiteral("R<sub>F</sub>(Int%1) = ").arg(d + 1)) +
                f62(fit.Rf[d]) + kBreak;
    if (fit.RfPowder.empty()) return html;
    for (std::size_t k = 0; k < fit.RfPowder.size(); ++k) {
        if (k >= patterns.size()) {
            html += kIndent4 + tr("(the stored fit names more powder patterns than the model holds)") + kBreak;
            break;
        }
        const PatternContributions& pattern = patterns[k];
        const std::size_t phases = std::max(pattern.nuclear.size(), pattern.magnetic.size());
        html += kIndent4 + (fit.RfPowder.size() >= 2 ? tr("Pattern %1: ").arg(k + 1) : QString());
        const std::vector<double>& nuclear = fit.RfPowder[k];
        const std::vector<double> none;
        // Both choices are existing const vectors, so the reference binds without a copy; `none`
        // has to be a named object that lives as long as it.
        const std::vector<double>& magnetic = k < fit.RfmagPowder.size() ? fit.RfmagPowder[k] : none;
        for (std::size_t j = 0; j < nuclear.size(); ++j) {
            const QString tag = phases >= 2 ? QStringLiteral("(ph%1)").arg(j + 1) : QString();
            if (at(pattern.nuclear, j))
                html += (j == 0 ? QString() : kGap) + "R<sub>F</sub>" + tag + " = " + f62(nuclear[j]);
            if (at(pattern.magnetic, j) && j < magnetic.size())
                html += kGap + "R<sub>F,mag</sub>" + tag + " = " + f62(magnetic[j]);
            if (j + 1 == phases) html += kBreak;
        }
    }
    return html + kBreak;
}

// Counts the entries of one phase, block by block as the report walks them; a change in either has
// to be made in both. An anisotropic and an isotropic site with one scale pair, one extinction
// entry and one twin give 15 + 2 + 1 + 1 = 19. One magnetic site, one domain and the volume add 7
// + 1 + 1, so 28. A negative number of pairs counts as none.
int phaseSlots(const MagMode& phase, bool nuclear, bool formFactors, int scalePairs)
{
    int n = 0;
    if (nuclear) n += siteSlots(phase) + 2 * std::max(scalePairs, 0) + extinctionSlots(phase) + int(phase.twins.size());
    n += 7 * int(phase.magneticSites.size()) + int(phase.magneticDomains.size()) + 1;
    if (formFactors)
        for (std::size_t m = 0; m < phase.magneticSites.size(); ++m)
            if (const AtomInfo* s = magneticSite(phase, m)) n += formFactorSlots(s->multipoles);
    return n;
}

QString volumeText(const PowderPattern& pattern, int j, const ErrorPos& fit, int first)
{
    // The calculation starts from six lattice entries, so all six must exist in values, errors and
    // refined flags alike. Otherwise the text is empty.
    const Eigen::Index n = std::min({fit.values.size(), fit.errors.size(), fit.refined.size()});
    if (j < 0 || first < 0 || first + 6 > n) return QString();
    QString text;
    pattern.calcVolError(j, first, fit, text);
    return text;
}

QString fitReport(const ErrorPos& fit, const std::vector<const MagMode*>& phases,
                  const std::vector<const PowderPattern*>& patterns, const FitOptions& options)
{
    std::vector<PatternContributions> contributions;
    for (const PowderPattern* p : patterns)
        contributions.push_back({p->nuclearContribution, p->magneticContribution});
    // The initialisers follow the order of Walk's members, so a new member has to be placed in
    // both. The text starts with the summary, and n is set on the next line once the texts exist.
    Walk w{fit, phases, patterns, options, fit.makeQStrings(3), 0, fitSummary(fit, contributions), {}, false};
    // The shortest of the three arrays sets the limit, so an index that passes need is valid in
    // each of them.
    w.n = int(std::min<Eigen::Index>({Eigen::Index(w.texts.size()), fit.values.size(), fit.errors.size()}));
    int p = 0;
    for (std::size_t i = 0; i < phases.size() && !w.stopped; ++i)
        phase(w, i, p);
    if (!w.stopped && !fit.RfPowder.empty()) powderSection(w);
    // Called after the walk, since the lists are filled while the values are printed.
    return w.out + warnings(w);
}

} // namespace samplereport
