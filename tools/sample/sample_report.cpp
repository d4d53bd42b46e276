#include "tools/sample/sample_report.h"

#include "model/errorpos.h"

#include <QCoreApplication>

namespace samplereport {

namespace {

const QString kIndent4 = QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;");
const QString kGap = QStringLiteral("&nbsp;&nbsp;");
const QString kBreak = QStringLiteral("<br>");
const QChar kChi(0x03C7);

QString tr(const char* text) { return QCoreApplication::translate("SampleInfo_window", text); }

QString f62(double v) { return QString::asprintf("%6.2f", v); }

bool at(const std::vector<bool>& flags, std::size_t j) { return j < flags.size() && flags[j]; }

} // namespace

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

} // namespace samplereport
