/*
 * Turns the phases' stored basis vectors into editable copies in one uniform layout and later puts
 * the edits back. workingCopies reads flags, matrices and chosen irreps from each phase, and
 * merged joins a screen of at most six rows to a longer stored matrix. writeBack takes copies and
 * phases paired by index and changes flags, then matrices, then site parameters. That order
 * matters: the moments are read before the flags change, and the new coefficients are fitted to
 * the matrices just written.
 */
#include "basis_vectors.h"

#include "model/irreps.h"
#include "model/magmode.h"
#include "model/moment_coefficients.h"

#include <QChar>

namespace basisvectors {

namespace {

// Stored matrices may be narrower than six columns; the missing ones become zero, so a
// three-column real matrix gets zero imaginary parts. Columns past the sixth are dropped. Readers
// can then index columns 0 to 5 without a check.
Eigen::MatrixXd sixColumns(const Eigen::MatrixXd& stored)
{
    Eigen::MatrixXd B = Eigen::MatrixXd::Zero(stored.rows(), 6);
    const Eigen::Index cols = std::min<Eigen::Index>(stored.cols(), 6);
    B.leftCols(cols) = stored.leftCols(cols);
    return B;
}

// The chosen irreps in ascending order, the first atom of the site's orbit, its chosen vectors in order.
void irrepsOfSite(const Irreps& ir, std::size_t j, Eigen::MatrixXd& B, Eigen::VectorXi& numbers)
{
    // The vectors are collected first because the number of rows is known only after all the flags
    // have been read. B and numbers then get the same length, and with nothing chosen B is 0 x 6.
    std::vector<std::pair<int, Eigen::Vector3cd>> list;
    for (std::size_t u = 0; u < ir.basisVectors.size(); ++u) {
        if (!ir.selectedIrreps.value(int(u), false)) continue;
        if (j >= ir.basisVectors[u].size() || ir.basisVectors[u][j].empty()) continue;
        if (u >= ir.basisVectorFlags.size() || j >= ir.basisVectorFlags[u].size() || ir.basisVectorFlags[u][j].empty())
            continue;
        const auto& vectors = ir.basisVectors[u][j][0];
        const auto& flags = ir.basisVectorFlags[u][j][0];
        // Vectors and flags are walked in step and end at the shorter list, so a vector without a
        // flag counts as not chosen.
        for (std::size_t v = 0; v < vectors.size() && v < flags.size(); ++v)
            if (flags[v]) list.emplace_back(int(u), vectors[v]);
    }
    B = Eigen::MatrixXd::Zero(Eigen::Index(list.size()), 6);
    numbers = Eigen::VectorXi::Zero(Eigen::Index(list.size()));
    for (std::size_t i = 0; i < list.size(); ++i) {
        B.row(Eigen::Index(i)).head<3>() = list[i].second.real().transpose();
        B.row(Eigen::Index(i)).tail<3>() = list[i].second.imag().transpose();
        numbers(Eigen::Index(i)) = list[i].first;
    }
}

} // namespace

std::vector<PhaseCopy> workingCopies(PhaseView phases)
{
    std::vector<PhaseCopy> out;
    // A null phase still yields a default copy, which keeps copy i belonging to phase i.
    for (const MagMode* p : phases) {
        PhaseCopy c;
        if (p) {
            c.useBVs = c.openedUseBVs = p->useBasisVectors;
            c.useIrreps = c.openedUseIrreps = p->useIrrepsBasisVectors;
            c.magneticGroup = p->useMSG || p->useMSSG;
            const std::vector<Eigen::MatrixXd>& stored = c.magneticGroup ? p->msgBasisVectors : p->basisVectors;
            // The four per-site lists grow together, so one site index is valid in all of them. A
            // site beyond the end of the stored list starts with no vectors.
            for (std::size_t j = 0; j < p->magneticSites.size(); ++j) {
                c.user.push_back(j < stored.size() ? sixColumns(stored[j]) : Eigen::MatrixXd(0, 6));
                Eigen::MatrixXd B;
                Eigen::VectorXi n;
                irrepsOfSite(p->irreps, j, B, n);
                c.irreps.push_back(B);
                c.irrepOfRow.push_back(n);
                c.edited.push_back(false);
            }
        }
        out.push_back(std::move(c));
    }
    return out;
}

QString irrepsText(const Irreps& irreps)
{
    QString t;
    for (auto it = irreps.selectedIrreps.constBegin(); it != irreps.selectedIrreps.constEnd(); ++it) {
        if (!it.value()) continue;
        if (!t.isEmpty()) t += QLatin1Char('+');
        // Keys count from 0 and the text from 1: key 2 gives Γ3.
        t += QChar(0x0393) + QString::number(it.key() + 1);
    }
    return t;
}

Eigen::MatrixXd merged(const Eigen::MatrixXd& stored, const Eigen::MatrixXd& shown)
{
    // Hidden rows survive only if the grid was full. With 8 stored and 6 shown, rows 7 and 8 stay;
    // with 8 stored and 4 shown, the user has cut the list inside the grid and the result has 4
    // rows.
    if (stored.rows() <= shownRows || shown.rows() < shownRows) return shown;
    Eigen::MatrixXd out = sixColumns(stored);
    out.topRows(shown.rows()) = shown;
    return out;
}

void writeBack(const std::vector<PhaseCopy>& copies, const std::vector<MagMode*>& phases)
{
    for (std::size_t i = 0; i < copies.size() && i < phases.size(); ++i) {
        MagMode* p = phases[i];
        if (!p) continue;
        const PhaseCopy& c = copies[i];
        // What the sites carried, calculated as the phase gave it before the switch.
        const bool wasCoefficients = p->useBasisVectors && !p->useIrrepsBasisVectors;
        // Has to be filled before the flags below are written, as the moments are those under the
        // old parametrisation.
        std::vector<Eigen::Matrix<double, 6, 1>> moments;
        for (int s : p->magneticSites)
            moments.push_back(s >= 0 && std::size_t(s) < p->sites.size() && p->sites[std::size_t(s)]
                                  ? momentcoefficients::momentOf(*p->sites[std::size_t(s)])
                                  : Eigen::Matrix<double, 6, 1>::Zero());
        if (c.useBVs != c.openedUseBVs) p->useBasisVectors = c.useBVs;
        if (c.useIrreps != c.openedUseIrreps) p->useIrrepsBasisVectors = c.useIrreps;
        // The group is checked on the copy and on the phase as it is now, so a phase that gained a
        // magnetic group since the copying is not overwritten either.
        if (!(c.magneticGroup || p->useMSG || p->useMSSG)) {
            const std::size_t sites = std::min(c.user.size(), p->magneticSites.size());
            if (p->basisVectors.size() < p->magneticSites.size())
                p->basisVectors.resize(p->magneticSites.size(), Eigen::MatrixXd(0, 6));
            for (std::size_t j = 0; j < sites; ++j)
                if (c.edited[j]) p->basisVectors[j] = c.user[j];
        }
        // A switch between components and coefficients keeps the moments: the new parameters give them
        // (as near as the vectors allow). Irreps form their moments in the cell generation.
        const bool nowCoefficients = p->useBasisVectors && !p->useIrrepsBasisVectors;
        // From here on the site parameters are converted, and only if the phase moved into or out
        // of the coefficient mode. Switching irreps while basis vectors are off is no such move.
        if (wasCoefficients == nowCoefficients || p->localSusceptibility) continue;
        // Leaving coefficients for irreps ends here, with the site parameters untouched.
        if (!nowCoefficients && p->useBasisVectors) continue;
        // Read after the write-back above, so the coefficients belong to vectors edited in the
        // same OK.
        const std::vector<Eigen::MatrixXd>& lists = p->useMSG || p->useMSSG ? p->msgBasisVectors : p->basisVectors;
        for (std::size_t j = 0; j < p->magneticSites.size() && j < moments.size(); ++j) {
            const int s = p->magneticSites[j];
            if (s < 0 || std::size_t(s) >= p->sites.size() || !p->sites[std::size_t(s)]) continue;
            AtomInfo& site = *p->sites[std::size_t(s)];
            if (nowCoefficients)
                momentcoefficients::setParameters(
                    site, momentcoefficients::coefficientsFor(j < lists.size() ? lists[j] : Eigen::MatrixXd(0, 6),
                                                              moments[j], p->realBasisVectors));
            else
                momentcoefficients::setParameters(site, moments[j]);
        }
        // Reached without coefficients only when basis vectors were switched off: the parameters
        // just set are moment components, not spherical ones.
        if (!nowCoefficients) p->sphericalCoordinates = false;
    }
}

} // namespace basisvectors
