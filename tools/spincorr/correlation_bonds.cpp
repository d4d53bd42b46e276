/*
 * Builds bond rules that mark one correlation distance and finds the shell that belongs to a
 * picked distance. Elements are handled as positions in the list from elementNames(), so
 * spinElements() and whoever reads the rules must use that same list in the same order.
 */
#include "correlation_bonds.h"

#include "model/atominfo.h"
#include "model/magmode.h"
#include "model/plotcontrols.h"

#include <algorithm>
#include <cmath>

namespace spincorr {

QStringList elementNames(const MagMode& phase)
{
    QStringList names;
    for (const AtomInfo* s : phase.sites) {
        const QString symbol = s ? QString::fromStdString(s->name) : QString();
        if (!symbol.isEmpty() && !names.contains(symbol)) names << symbol;
    }
    return names;
}

std::vector<int> spinElements(const MagMode& phase, const QStringList& names, const Configuration& c, bool fromFile,
                              int domain)
{
    std::vector<int> out;
    auto add = [&](const AtomInfo* atom) {
        if (!atom) return;
        const int k = int(names.indexOf(QString::fromStdString(atom->name)));
        if (k >= 0 && std::find(out.begin(), out.end(), k) == out.end()) out.push_back(k);
    };
    if (fromFile) {
        for (auto it = c.phaseSiteOf.cbegin(); it != c.phaseSiteOf.cend(); ++it)
            if (it.value() >= 0 && std::size_t(it.value()) < phase.sites.size()) add(phase.sites[std::size_t(it.value())]);
    } else if (domain >= 0 && std::size_t(domain) < phase.magneticCellAtoms.size()) {
        for (const AtomInfo* atom : phase.magneticCellAtoms[std::size_t(domain)]) add(atom);
    }
    return out;
}

Eigen::MatrixXd withCorrelationBonds(const Eigen::MatrixXd& kept, const std::vector<int>& elements, double R)
{
    const int n = int(elements.size());
    // One rule per unordered pair, an element with itself included: elements 0 and 3 give 0-0, 0-3
    // and 3-3.
    const int added = n * (n + 1) / 2;
    Eigen::MatrixXd rules(kept.rows() + added, int(plotControls::BondColumnCount));
    rules.setZero();
    const Eigen::Index columns = std::min(kept.cols(), rules.cols());
    rules.topLeftCorner(kept.rows(), columns) = kept.leftCols(columns);
    int row = int(kept.rows());
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j, ++row) {
            Eigen::RowVectorXd r(int(plotControls::BondColumnCount));
            // The list holds 26 values and must match BondColumnCount, as Eigen's comma
            // initializer requires. An R of 3.5 gives the bounds 3.49999 and 3.50001.
            r << elements[std::size_t(i)], elements[std::size_t(j)], R - 0.00001, R + 0.00001, 3, 0, 255, 0, 0, 255, 0,
                255, 0.06, 1, 0, 0, 255, 0, 255, 0.3, 0, 255, 0, 255, 0.03, 0;
            rules.row(row) = r;
        }
    return rules;
}

bool pickedDistance(const QString& message, double& d)
{
    if (!message.contains(QLatin1String("distance"))) return false;
    QString text = message;
    text.chop(2); // the blank and the Angstrom sign
    const int colon = int(text.indexOf(QLatin1Char(':')));
    if (colon < 0) return false;
    bool ok = false;
    // "distance: 3.512" with its blank and sign gives 3.512. d is overwritten even when the number
    // cannot be read, so callers must go by the result.
    d = text.mid(colon + 1).trimmed().toDouble(&ok);
    return ok && std::isfinite(d);
}

const Shell* shellNear(const PairSums& sums, double d)
{
    // The first shell closer than 0.001 wins. The pointer leads into sums.shells and is good only
    // while that list lives unchanged.
    for (const Shell& s : sums.shells)
        if (std::abs(d - s.r) < 0.001) return &s;
    return nullptr;
}

} // namespace spincorr
