// HTML fragments of the single-reflection calculator.
#include "hkl.h"
#include "magmode.h"

#include <cmath>

namespace {
using cd = std::complex<double>;
const QChar lambdaChar(0x03BB);
const QChar sumChar(0x2211);
const QChar muChar(0x03BC);

// Uses Qt's default of six significant digits without trailing zeros: 2.0 prints as 2 and
// 0.3333333 as 0.333333.
QString num(double x)
{
    return QString::number(x, 'g');
}

// What a report shows of a value that is no finite number (a model of values too large to compute): never
// the bare "inf" or "nan" of the C library.
QString notFinite(double x)
{
    return std::isnan(x) ? QStringLiteral("undefined") : QStringLiteral("too large to compute");
}

// format goes to a printf-style call and must hold exactly one conversion for a double. With
// %4.2f, 3.14159 gives 3.14, while 2e20 leaves the fixed-point form and gives 2e+20.
QString fmt(const char* format, double x)
{
    if (!std::isfinite(x)) return notFinite(x);
    // A fixed-point text of a huge value runs to hundreds of digits.
    return std::fabs(x) < 1e15 ? QString::asprintf(format, x) : QString::number(x, 'g', 6);
}

// The closing lines of a nuclear or magnetic report: the λ/2 share, if any, and the total intensity.
QString intensityTotal(const QString& kind, const QString& amplitude, const QString& sub, double total,
                       double half)
{
    QString out, suffix;
    // half decides only whether the share and its label appear; it is not added to total, which
    // prints as passed. A NaN fails this test and shows no share.
    if (half > 1e-6) {
        out += QStringLiteral("<p>") + lambdaChar + QStringLiteral("/2 contamination: ") +
               fmt("%4.2f", half) + QStringLiteral("</p>");
        suffix = QStringLiteral(" + ") + lambdaChar + QStringLiteral("/2");
    }
    out += QStringLiteral("<p><i>Total ") + kind + QStringLiteral(" intensity:</i><br>");
    out += QStringLiteral("I<sub>") + sub + QStringLiteral("</sub> = ") + sumChar + QStringLiteral("|") +
           amplitude + QStringLiteral("|<sup>2</sup>") + suffix + QStringLiteral(" = ") +
           fmt("%4.2f", total) + QStringLiteral("</p><br>");
    return out;
}

QString complexValue(cd F)
{
    // One bad part replaces the whole number, and a NaN in either part wins over an infinity in
    // the other.
    if (!std::isfinite(F.real()) || !std::isfinite(F.imag()))
        return notFinite(std::isnan(F.real()) || std::isnan(F.imag()) ? std::nan("") : HUGE_VAL);
    // An imaginary part within 1e-6 counts as rounding noise. The sign stays with the number: 1 -
    // 2i prints as 1.00 + i -2.00.
    if (std::fabs(F.imag()) > 1e-6)
        return fmt("%4.2f", F.real()) + QStringLiteral(" + i ") + fmt("%4.2f", F.imag());
    return fmt("%4.2f", F.real());
}

QString vectorValue(const Eigen::Vector3cd& v)
{
    const Eigen::Vector3d re = v.real(), im = v.imag();
    if (!re.allFinite() || !im.allFinite())
        return notFinite(re.hasNaN() || im.hasNaN() ? std::nan("") : HUGE_VAL);
    const auto three = [](const Eigen::Vector3d& x) {
        return QStringLiteral("(%1 %2 %3)")
            .arg(fmt("%4.2f", x.x()), fmt("%4.2f", x.y()), fmt("%4.2f", x.z()));
    };
    if (im.norm() > 1e-6) return three(re) + QStringLiteral(" + i ") + three(im);
    return three(re);
}

// True if some index is off an integer by more than about 1e-6. A NaN or infinite index makes q a
// NaN, which fails the comparisons and so counts as integral.
bool nonIntegral(const Eigen::Vector3d& v)
{
    for (int i = 0; i < 3; ++i) {
        // trunc cuts towards zero, so a value just below an integer leaves almost 1 and both ends
        // need a test: 1.9999999 leaves 0.9999999 and passes as integral, while -0.5 leaves -0.5
        // and is fractional.
        const double q = v[i] - std::trunc(v[i]);
        if (std::fabs(q) > 1e-6 && std::fabs(q) < 0.999999) return true;
    }
    return false;
}

QString twinIndices(const Eigen::Vector3d& h)
{
    return QStringLiteral("%1 %2 %3").arg(num(h.x()), num(h.y()), num(h.z()));
}
} // namespace

// Formats results already stored in the object. phaseTypes and phaseIndices must have an entry for
// each phase, whereas a missing FN entry reads as zero.
QString hkl::makeFnOutput() const
{
    // Phases whose propagation vectors differ by more than 1e-6 switch the heading from h, k, l to
    // H, K, L with a sign chosen by type. Null phases do not count.
    bool differ = false;
    for (size_t i = 0; i < phases.size() && !differ; ++i)
        for (size_t j = i + 1; j < phases.size() && !differ; ++j)
            if (phases[i] && phases[j] &&
                (phases[i]->propagationVector - phases[j]->propagationVector).norm() > 1e-6)
                differ = true;
    QString out = QStringLiteral("<p><b>Calculation for ");
    if (differ) {
        const char* tail = type == 0   ? "(%1 %2 %3)-</b></p>"
                           : type == 2 ? "(%1 %2 %3)+</b></p>"
                                       : "(%1 %2 %3)</b></p>";
        out += QString::fromLatin1(tail).arg(num(H), num(K), num(L));
    } else {
        out += QStringLiteral("(%1 %2 %3)</b></p>").arg(num(h), num(k), num(l));
    }
    out += QStringLiteral("<p><b><i>Nuclear:</i></b></p>");
    for (size_t n = 0; n < phases.size(); ++n) {
        const MagMode* phase = phases[n];
        // The heading comes before the null test, so a null phase still shows its number and later
        // phases keep theirs.
        if (phases.size() > 1) out += QStringLiteral("<p><i>Phase %1</i></p>").arg(n + 1);
        if (!phase) continue;
        if (phaseTypes[n] != 1 && nonIntegral(phaseIndices[n])) {
            out += QStringLiteral("<p>F<sub>N</sub> = 0</p>");
            continue;
        }
        const size_t nt = phase->twins.size();
        for (size_t j = 0; j < nt; ++j) {
            const double p = phase->twins[j].population;
            const cd Fraw = (n < FN.size() && j < FN[n].size()) ? FN[n][j] : cd(0, 0);
            // Amplitudes take the square root of the weight so that their squares carry the weight
            // itself: p = 0.25 and a fraction of 1 halve F and quarter its square.
            const cd F = Fraw * std::sqrt(p * fractionOf(phase));
            if (nt == 1) {
                out += QStringLiteral("<p>F<sub>N</sub> = ") + complexValue(F) + QStringLiteral("<br>");
                out +=
                    QStringLiteral("|F<sub>N</sub>| = ") + fmt("%4.2f", std::abs(F)) + QStringLiteral("</p>");
            } else {
                const Eigen::Vector3d hp = phase->twins[j].R * phaseIndices[n];
                out += QStringLiteral("<p><i>Twin %1 (%2)</i><br>").arg(j + 1).arg(twinIndices(hp));
                out += QStringLiteral("F<sub>N</sub> = ") + complexValue(F) + QStringLiteral("<br>");
                out += QStringLiteral("|F<sub>N</sub>| = ") + fmt("%4.2f", std::abs(F));
            }
        }
    }
    // The total is read from the stored intensity, not summed from the amplitudes printed above.
    out += intensityTotal(QStringLiteral("nuclear"), QStringLiteral("F<sub>N</sub>"), QStringLiteral("N"),
                          nuclearIntensity, nuclearIntensityHalf);
    return out;
}

QString hkl::makeFmOutput() const
{
    QString out = QStringLiteral("<p><b><i>Magnetic:</i></b></p>");
    // The vectors print in their stored components, but their lengths are taken after this matrix
    // is applied. The plain norm of the printed components can differ from the printed length
    // where the matrix is not orthogonal.
    const Eigen::Matrix3d frame = cellAxisFrame();
    for (size_t n = 0; n < phases.size(); ++n) {
        const MagMode* phase = phases[n];
        if (phases.size() > 1) out += QStringLiteral("<p><i>Phase %1</i></p>").arg(n + 1);
        if (!phase) continue;
        const double f = fractionOf(phase);
        if (phaseTypes[n] == 1 || phase->magneticSites.empty() || f == 0.0) {
            out += QStringLiteral("<p>F<sub>M</sub> = 0</p>");
            continue;
        }
        const size_t nd = phase->magneticDomains.size();
        // kDomain counts from zero. One domain with 1 or more is enough to add the q label to
        // every domain of the phase, so those with kDomain 0 then show q1.
        bool multiArm = false;
        for (const Domain& dom : phase->magneticDomains)
            multiArm = multiArm || dom.kDomain >= 1;
        for (size_t j = 0; j < phase->twins.size(); ++j) {
            for (size_t d = 0; d < nd; ++d) {
                // Rows run through the domains of one twin before the next twin: with nd = 3, j =
                // 1 and d = 2 use row 5. The code that fills the matrices must keep this order.
                const Eigen::Index r = static_cast<Eigen::Index>(d + nd * j);
                const double w =
                    std::sqrt(phase->magneticDomains[d].population * f * phase->twins[j].population);
                out += QStringLiteral("<p>");
                if (phase->twins.size() > 1 && d == 0) {
                    const Eigen::Vector3d hp = phase->twins[j].R * phaseIndices[n];
                    out += QStringLiteral("<i>Twin %1 (%2)</i><br>").arg(j + 1).arg(twinIndices(hp));
                }
                if (nd > 1) {
                    if (multiArm)
                        out += QStringLiteral("<i>Domain %1 (q%2)</i><br>")
                                   .arg(d + 1)
                                   .arg(phase->magneticDomains[d].kDomain + 1);
                    else
                        out += QStringLiteral("<i>Domain %1</i><br>").arg(d + 1);
                }
                // F and Q stay zero where a phase has no stored matrix or too few rows.
                Eigen::Vector3cd F = Eigen::Vector3cd::Zero(), Q = Eigen::Vector3cd::Zero();
                if (n < FMPerPhase.size() && r < FMPerPhase[n].rows())
                    F = w * FMPerPhase[n].row(r).transpose();
                if (n < QMPerPhase.size() && r < QMPerPhase[n].rows())
                    Q = w * QMPerPhase[n].row(r).transpose();
                const Eigen::Vector3cd Fc = frame.cast<cd>() * F, Qc = frame.cast<cd>() * Q;
                out += QStringLiteral("F<sub>M</sub> = ") + vectorValue(F) + QStringLiteral("<br>");
                out +=
                    QStringLiteral("|F<sub>M</sub>| = ") + fmt("%4.2f\n", Fc.norm()) + QStringLiteral("<br>");
                out += QStringLiteral("Q<sub>M</sub> = ") + vectorValue(Q) + QStringLiteral("<br>");
                out +=
                    QStringLiteral("|Q<sub>M</sub>| = ") + fmt("%4.2f", Qc.norm()) + QStringLiteral("</p>");
            }
        }
    }
    out += intensityTotal(QStringLiteral("magnetic"), QStringLiteral("Q<sub>M</sub>"), QStringLiteral("M"),
                          magneticIntensity, magneticIntensityHalf);
    return out;
}

QString hkl::makeFROutput() const
{
    if (phases.empty()) return QString();
    bool any = false;
    // The section appears only if some phase has type 2 and a propagation vector that is zero to
    // within 1e-5.
    for (size_t i = 0; i < phases.size(); ++i)
        if (phases[i] && phases[i]->propagationVector.norm() <= 1e-5 && phaseTypes[i] == 2) any = true;
    if (!any) return QString();
    const QString head = QStringLiteral("<p><b><i>Flipping ratio:</i></b></p>");
    // I+ and I- of rounding noise give any quotient at all.
    if (!scattersInEitherState())
        return head + QStringLiteral("<p>No scattering at this reflection in either beam state: no flipping "
                                     "ratio.</p><br>");
    // A zero intensityMinus under a positive intensityPlus gives infinity, which fmt words as too
    // large to compute.
    return head + QStringLiteral("<p>R = ") + fmt("%5.4f", intensityPlus / intensityMinus) +
           QStringLiteral("</p><br>");
}

QString hkl::makeAbsOutput() const
{
    if (!(Tbar > 1e-6)) return QString();
    // For mu = 0.5 and Tbar = 2 the second figure is exp(-1) = 0.368; the two must be in
    // reciprocal units.
    return QStringLiteral("<p><b><i>Absorption:</i></b></p>") + QStringLiteral("<p>Tbar = ") +
           fmt("%5.3f", Tbar) + QStringLiteral("<br>") + QStringLiteral("exp(-") + muChar +
           QStringLiteral("Tbar) = ") + fmt("%5.3f", std::exp(-mu * Tbar)) + QStringLiteral("</p><br>");
}
