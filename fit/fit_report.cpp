/*
 * Turns the outcome of a refinement into the record and the HTML fragments that are shown for it.
 * recordOf copies the results into an ErrorPos, from which patternVolume later takes a volume with
 * its uncertainty. summaryText starts with the sentence from endLine and adds chi-squared, the
 * warning and the R factors, while undoneText describes a run that was taken back. The functions
 * keep no state between calls, and names and warnings are escaped before they enter the HTML.
 */
#include "fit_report.h"

#include "model/magmode.h"
#include "model/powderpattern.h"
#include "model/powderpattern_slots.h"

#include <algorithm>
#include <cmath>

namespace fitreport {

namespace {

const QString kIndent = QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;");
const QChar kChi(0x03c7);

QString fixed62(double v)
{
    return QString::asprintf("%6.2f", v);
}

// Names of the 45 per-phase slots of a pattern and of its own values.


} // namespace

ErrorPos recordOf(const fitresults& r)
{
    ErrorPos e;
    e.values = r.values;
    // Errors or flags whose length differs from the values are replaced by zeros, so the three
    // vectors of the record have one length and an index valid for one is valid for the others.
    e.errors = r.errors.size() == r.values.size() ? r.errors : Eigen::VectorXd::Zero(r.values.size());
    e.refined = r.freeFlags.size() == r.values.size() ? r.freeFlags : Eigen::VectorXi::Zero(r.values.size());
    e.covariance = r.covariance;
    // caldec takes no arguments, so whatever it reads has to be in the record before this call;
    // keep the assignments above it.
    e.caldec();
    e.iterations = r.iterations;
    e.chiSquare = r.chi2;
    e.reducedChiSquare = r.reducedChi2;
    return e;
}

std::vector<double> intensityRFactors(const Eigen::VectorXd& observed, const Eigen::VectorXd& calculated,
                                      int first, const std::vector<int>& setSizes)
{
    std::vector<double> out;
    int row = first;
    for (int n : setSizes) {
        double A = 0, B = 0;
        for (int i = 0; i < n; ++i, ++row) {
            // row runs on from set to set: sizes 3 and 2 from first = 10 use rows 10 to 12 and 13
            // to 14. Once a vector ends, row stops moving; the set that was cut keeps the sums of
            // the rows it had, and later sets stay empty.
            if (row >= observed.size() || row >= calculated.size()) break;
            const double o = std::sqrt(observed(row)), c = std::sqrt(calculated(row));
            A += std::abs(o - c);
            B += std::abs(o);
        }
        // Observed 4 and 9 against calculated 1 and 16 give A = 1 + 1 and B = 2 + 3, so 40
        // percent. One entry is added per set, so positions in the result match setSizes.
        out.push_back(100.0 * A / B); // not a number for an empty set or a negative intensity
    }
    return out;
}

QString endLine(FitEnd end, int iterations, const QStringList& held, const QStringList& heldAt,
                bool iterationLimit)
{
    const QString count = iterations == 1 ? QStringLiteral("%1 iteration").arg(iterations)
                                          : QStringLiteral("%1 iterations").arg(iterations);
    // Values held at an end of their range are named whatever else ended the run.
    const QString names = held.join(QStringLiteral(", ")).toHtmlEscaped();
    const QString their = held.size() == 1 ? QStringLiteral("its") : QStringLiteral("their");
    // Empty when nothing is held, so the cases that append it need no test of their own. Both
    // arguments go into one arg call, because a second call would also replace a %1 or %2 that is
    // part of a name.
    const QString heldNote =
        held.isEmpty() ? QString()
                       : QStringLiteral("<b>Held at the end of %1 range: %2</b><br>").arg(their, names);
    // There is no default label, so a compiler can point out an enumerator that has no case; the
    // return after the switch covers a value outside the enumeration.
    switch (end) {
    case FitEnd::HeldAtLimit:
        return QStringLiteral("<br><b>Fit ended after %1 with %2 (not converged)</b><br>")
            .arg(count, heldEndText(held, heldAt, iterationLimit).toHtmlEscaped());
    case FitEnd::Converged:
        return QStringLiteral("<br><b>Fit converged after %1</b><br>").arg(count);
    case FitEnd::IterationLimit:
        return QStringLiteral("<br><b>Fit ended at the iteration limit after %1 (not converged)</b><br>")
                   .arg(count) +
               heldNote;
    case FitEnd::Stopped:
        return QStringLiteral("<br><b>Fit stopped after %1 (not converged)</b><br>").arg(count) + heldNote;
    case FitEnd::Refused:
        return QStringLiteral("<br><b>Fit refused: nothing was refined</b><br>");
    case FitEnd::Failed:
        return QStringLiteral("<br><b>Fit failed after %1: nothing was changed</b><br>").arg(count);
    case FitEnd::NothingRefined:
        return QString();
    }
    return QString();
}

QString summaryText(const Summary& s)
{
    QString out = endLine(s.end, s.iterations, s.held, s.heldAt, s.iterationLimit);
    // The end message's held line is what the end line says.
    QString warning = s.warning;
    // remove looks for the exact text, so heldEndMessage must get the same three arguments that
    // built the message. Otherwise the held values would be reported twice, here and in the end
    // line.
    if (s.end == FitEnd::HeldAtLimit) warning.remove(heldEndMessage(s.held, s.heldAt, s.iterationLimit));
    out += kIndent + kChi + QStringLiteral("<sup>2</sup>  = ") + fixed62(s.chi2) + QStringLiteral("<br>");
    out += kIndent + kChi + QStringLiteral("<sub>r</sub><sup>2</sup>  = ") + fixed62(s.reducedChi2) +
           QStringLiteral("<br>");
    if (!warning.trimmed().isEmpty())
        out += kIndent + warning.trimmed().toHtmlEscaped() + QStringLiteral("<br>");
    // A single set is written without a number and several are counted from 1. With no sets
    // nothing is written, not even a line break.
    if (s.Rf.size() == 1) {
        out += kIndent + QStringLiteral("R<sub>F</sub>(Int) = ") + fixed62(s.Rf[0]) + QStringLiteral("<br>");
    } else if (s.Rf.size() > 1) {
        for (std::size_t i = 0; i < s.Rf.size(); ++i)
            out += kIndent + QStringLiteral("R<sub>F</sub>(Int%1) = ").arg(i + 1) + fixed62(s.Rf[i]) +
                   QStringLiteral("<br>");
        out += QStringLiteral("<br>");
    }
    if (!s.RfPowder.empty()) {
        for (std::size_t p = 0; p < s.RfPowder.size(); ++p) {
            out += kIndent;
            if (s.RfPowder.size() > 1) out += QStringLiteral("Pattern %1: ").arg(p + 1);
            const std::size_t n = s.RfPowder[p].size();
            for (std::size_t f = 0; f < n; ++f) {
                const QString M = n > 1 ? QStringLiteral("(ph%1)").arg(f + 1) : QString();
                // A pattern or phase that the flag tables do not reach counts as not contributing,
                // so tables shorter than RfPowder leave its R factor out instead of being read
                // past their end.
                const bool nuc = p < s.nuclear.size() && f < s.nuclear[p].size() && s.nuclear[p][f];
                const bool mag = p < s.magnetic.size() && f < s.magnetic[p].size() && s.magnetic[p][f];
                if (nuc)
                    out += (f > 0 ? QStringLiteral("&nbsp;&nbsp;") : QString()) +
                           QStringLiteral("R<sub>F</sub>") + M + QStringLiteral(" = ") +
                           fixed62(s.RfPowder[p][f]);
                if (mag && p < s.RfmagPowder.size() && f < s.RfmagPowder[p].size())
                    out += QStringLiteral("&nbsp;&nbsp;R<sub>F,mag</sub>") + M + QStringLiteral(" = ") +
                           fixed62(s.RfmagPowder[p][f]);
            }
            out += QStringLiteral("<br>");
        }
        out += QStringLiteral("<br>");
    }
    return out;
}

QString undoneText(int fit, const Eigen::VectorXi& flags, const Eigen::VectorXd& start,
                   const QStringList& names, int remaining, const std::vector<bool>& cameBack,
                   const std::vector<int>& leftPhases, bool accepted)
{
    QStringList back;
    // Stops at the shorter of the two vectors. With flags 1, 0, 1 and cameBack true, true, false
    // only the first parameter is listed: the second was not refined and the third did not come
    // back.
    for (Eigen::Index i = 0; i < flags.size() && i < start.size(); ++i) {
        if (flags(i) == 0) continue;
        // A parameter beyond the end of cameBack is treated as not back.
        if (std::size_t(i) >= cameBack.size() || !cameBack[std::size_t(i)]) continue;
        const QString name = i < names.size() && !names[int(i)].isEmpty()
                                 ? names[int(i)]
                                 : QStringLiteral("parameter %1").arg(i + 1);
        // Ten digits: what the run started from, not a rounding of it.
        back << name.toHtmlEscaped() + QStringLiteral(" = ") + QString::number(start(i), 'g', 10);
    }
    // The parentheses make arg apply to whichever sentence was chosen; without them only the
    // second would get its fit number.
    QString text =
        (leftPhases.empty()
             ? QStringLiteral("<br><b>Fit %1 was undone: the values it started from are back.</b><br>")
             : QStringLiteral("<br><b>Fit %1 was undone: the values it started from are back, but for the "
                              "phases whose sites changed since the run.</b><br>"))
            .arg(fit);
    if (!back.isEmpty())
        text += QStringLiteral("Back: ") + back.join(QStringLiteral(", ")) + QStringLiteral("<br>");
    if (!leftPhases.empty()) {
        QStringList left;
        for (int p : leftPhases)
            left << QStringLiteral("phase %1").arg(p + 1);
        text += QStringLiteral("Left as they are: ") +
                left.join(QStringLiteral(", ")) + QStringLiteral("<br>");
    }
    if (accepted)
        text += QStringLiteral("The model keeps the values accepted from this fit: they are back in this window "
                               "only, until Accept writes them into the model.<br>");
    if (remaining == 0) text += QStringLiteral("No fit is left whose results could be exported.<br>");
    return text;
}

QStringList parameterNames(PhaseView phases, const std::vector<PowderPattern*>& patterns, int size)
{
    QStringList out;
    int phaseEnd = 0;
    // phaseEnd becomes the index of the first pattern entry, the sum of the phases' counts with a
    // null phase counting as zero.
    for (const MagMode* p : phases)
        phaseEnd += p ? p->totalParameterCount : 0;
    for (int n = 0; n < size; ++n)
        out << getParameterName(phases, patterns, n, phases.size() > 1);
    // Pattern entries without a stored name get the slot's own.
    for (int q = phaseEnd; q < size; ++q)
        if (out[q].isEmpty()) out[q] = powderslots::slotName(phaseEnd, patterns, q);
    // Last resort after the two passes above, so the list has size entries and none is empty.
    for (int n = 0; n < size; ++n)
        if (out[n].isEmpty()) out[n] = QStringLiteral("parameter %1").arg(n + 1);
    return out;
}

QString patternVolume(const PowderPattern& pattern, int q, const ErrorPos& e, int first)
{
    const Eigen::Index n = std::min({e.values.size(), e.errors.size(), e.refined.size()});
    // The six entries are first to first + 5, and they must exist in the values, the errors and
    // the flags alike. With 45 entries first = 39 is the last position accepted.
    if (q < 0 || first < 0 || first + 6 > n) return QString();
    QString text;
    pattern.calcVolError(q, first, e, text);
    return text;
}

} // namespace fitreport
