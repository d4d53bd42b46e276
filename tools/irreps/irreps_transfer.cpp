#include "irreps_transfer.h"

#include "model/magmode.h"
#include "model/magmode_exchange.h"
#include "symmetry/rotmats.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include <QStringList>

namespace irrepstransfer {

namespace {

// Removes site `row`, keeping magneticSites and basisVectors aligned; the removed site's basis-vector
// matrices are appended to `saved`.
void removeSite(MagMode& p, int row, std::vector<Eigen::MatrixXd>& saved)
{
    for (std::size_t k = p.magneticSites.size(); k-- > 0;) {
        if (p.magneticSites[k] != row) continue;
        if (k < p.basisVectors.size()) {
            saved.push_back(p.basisVectors[k]);
            p.basisVectors.erase(p.basisVectors.begin() + std::ptrdiff_t(k));
        }
        p.magneticSites.erase(p.magneticSites.begin() + std::ptrdiff_t(k));
    }
    for (int& m : p.magneticSites)
        if (m > row) --m;
    delete p.sites[std::size_t(row)];
    p.sites.erase(p.sites.begin() + row);
}

// Inserts a magnetic site at `row` and its basis-vector matrix at the matching place of the list.
void insertSite(MagMode& p, int row, AtomInfo* atom, const Eigen::MatrixXd& vectors)
{
    p.sites.insert(p.sites.begin() + row, atom);
    for (int& m : p.magneticSites)
        if (m >= row) ++m;
    const auto at = std::lower_bound(p.magneticSites.begin(), p.magneticSites.end(), row);
    const std::ptrdiff_t k = at - p.magneticSites.begin();
    p.magneticSites.insert(at, row);
    if (std::size_t(k) <= p.basisVectors.size()) p.basisVectors.insert(p.basisVectors.begin() + k, vectors);
}

// Rows to remove, each valid at the moment it is removed (earlier removals shift later rows up).
std::vector<int> removalRows(const Irreps& analysis, const std::vector<int>& previouslyInserted)
{
    std::vector<int> rows;
    if (!previouslyInserted.empty()) {
        for (std::size_t i = 0; i < previouslyInserted.size(); ++i)
            rows.push_back(previouslyInserted[i] - int(i));
        return rows;
    }
    const QList<int> values = analysis.containedSites.values();
    const std::set<int> contained(values.begin(), values.end());
    int i = 0;
    for (int v : contained)
        rows.push_back(v - i++);
    return rows;
}

// An atom of the magnetic cell and the moment the phase gives it.
struct CellMoment
{
    std::string label;
    Eigen::Vector3d position;
    Eigen::Vector3cd moment;
};

bool samePlace(const Eigen::Vector3d& a, const Eigen::Vector3d& b)
{
    const Eigen::Vector3d d = a - b;
    return (d - d.array().round().matrix()).cwiseAbs().maxCoeff() < 1e-5;
}

// The magnetic cell's atoms (first domain) as the phase gives them now, built on a copy.
std::vector<CellMoment> cellMomentsOf(MagMode& phase)
{
    std::vector<CellMoment> out;
    const std::unique_ptr<MagMode> built = phaseexchange::copyWithoutCells(phase);
    built->rebuildCell = true;
    for (std::size_t r = 0; r < built->magneticSites.size(); ++r)
        built->calcMoment(int(r));
    built->gencell();
    built->genmagcell();
    if (!built->magneticCellAtoms.empty())
        for (const AtomInfo* a : built->magneticCellAtoms.front())
            if (a) out.push_back({a->label, a->position, a->moment});
    return out;
}

void setSlot(AtomInfo& site, int n, double value)
{
    if (n < 3)
        site.momentReal[n] = value;
    else
        site.momentImag[n - 3] = value;
}

// Gives each magnetic site the real coefficients of the chosen vectors whose moment at its own atom is
// nearest (least squares over the real and imaginary components) the moment `before` gave the atom at its
// place; the sites whose moment the vectors cannot give are named in the note returned.
QString fitCoefficients(MagMode& phase, const std::vector<CellMoment>& before)
{
    const std::size_t n = phase.magneticSites.size();
    std::vector<AtomInfo*> sites(n, nullptr);
    for (std::size_t j = 0; j < n; ++j) {
        const int m = phase.magneticSites[j];
        if (m >= 0 && std::size_t(m) < phase.sites.size()) sites[j] = phase.sites[std::size_t(m)];
    }
    // The moment each coefficient alone gives each site's atom.
    std::vector<Eigen::Matrix<double, 6, 6>> columns(n, Eigen::Matrix<double, 6, 6>::Zero());
    for (int c = 0; c < 6; ++c) {
        for (AtomInfo* site : sites)
            if (site) {
                site->momentReal.setZero();
                site->momentImag.setZero();
                setSlot(*site, c, 1.0);
                site->moment.setZero();
            }
        phase.rebuildCell = true;
        phase.genmagcell();
        for (std::size_t j = 0; j < n; ++j)
            if (sites[j]) columns[j].col(c) << sites[j]->moment.real(), sites[j]->moment.imag();
    }
    QStringList missed;
    for (std::size_t j = 0; j < n; ++j) {
        AtomInfo* site = sites[j];
        if (!site) continue;
        Eigen::Vector3cd target = Eigen::Vector3cd::Zero();
        for (const CellMoment& a : before)
            if (a.label == site->label && samePlace(a.position, site->position)) {
                target = a.moment;
                break;
            }
        Eigen::Matrix<double, 6, 1> t;
        t << target.real(), target.imag();
        const Eigen::Matrix<double, 6, 6>& A = columns[j];
        const Eigen::Matrix<double, 6, 1> c = A.completeOrthogonalDecomposition().solve(t);
        site->momentReal = c.head<3>();
        site->momentImag = c.tail<3>();
        if ((A * c - t).norm() > 1e-6 * std::max(1.0, t.norm()))
            missed << QString::number(phase.magneticSites[j] + 1);
    }
    phase.rebuildCell = true;
    phase.genmagcell();
    if (missed.isEmpty()) return {};
    return QStringLiteral(
               "The chosen basis vectors cannot give the moment of site%1 %2: %3 the nearest moment "
               "they give.")
        .arg(missed.size() > 1 ? QStringLiteral("s") : QString(), missed.join(QStringLiteral(", ")),
             missed.size() > 1 ? QStringLiteral("they carry") : QStringLiteral("it carries"));
}

} // namespace

bool chosenBasisVectors(const Irreps& analysis, Irreps::Nested4<bool>& selection, QString* why)
{
    for (std::size_t r = 0; r < selection.size(); ++r) {
        if (!analysis.selectedIrreps.value(int(r), false)) continue;
        for (auto& orbit : selection[r]) {
            if (orbit.empty()) continue;
            if (std::none_of(orbit[0].begin(), orbit[0].end(), [](bool b) { return b; }))
                for (auto& atom : orbit)
                    std::fill(atom.begin(), atom.end(), true);
            if (std::count(orbit[0].begin(), orbit[0].end(), true) > 6) {
                if (why) *why = kTooManyBasisVectors;
                return false;
            }
        }
    }
    return true;
}

std::vector<int> analysedSiteRows(const Irreps& analysis)
{
    // Only the analysis' own lists are read: the atoms it borrowed may be gone by now.
    const QList<int> contained = analysis.containedSites.values();
    std::vector<int> rows;
    for (int m : analysis.magneticSites)
        if (!contained.contains(m)) rows.push_back(m);
    std::sort(rows.begin(), rows.end());
    return rows;
}

Result transfer(MagMode& phase, const Irreps& analysis, const Irreps::Nested4<bool>& selection,
                const std::vector<int>& previouslyInserted)
{
    Result out;
    Irreps::Nested4<bool> chosen = selection;
    if (!chosenBasisVectors(analysis, chosen, &out.message)) return out;

    // Check every row before anything changes.
    const std::vector<int> removals = removalRows(analysis, previouslyInserted);
    int count = int(phase.sites.size());
    for (int row : removals) {
        if (row < 0 || row >= count) {
            out.message = QString("Site row %1 does not exist (the phase has %2 sites); nothing was transferred.")
                              .arg(row + 1)
                              .arg(count);
            return out;
        }
        --count;
    }
    const std::vector<int> analysed = analysedSiteRows(analysis);
    if (analysed.size() != analysis.orbitOperators.size()) {
        out.message = "The analysis does not match its sites; nothing was transferred.";
        return out;
    }
    // The analysed sites' rows once the contained sites are gone (the rows of a previous transfer's
    // insertions are gone then as well).
    const QList<int> containedList = analysis.containedSites.values();
    const std::set<int> contained(containedList.begin(), containedList.end());
    std::vector<int> current;
    for (int a : analysed)
        current.push_back(a - int(std::count_if(contained.begin(), contained.end(), [a](int c) { return c < a; })));
    for (int row : current)
        if (row >= count) {
            out.message = QString("Site row %1 does not exist (the phase has %2 sites); nothing was transferred.")
                              .arg(row + 1)
                              .arg(count);
            return out;
        }
    std::size_t orbitTotal = 0;
    for (const auto& ops : analysis.orbitOperators)
        orbitTotal += ops.size();
    if (orbitTotal > analysis.orbits.size()) {
        out.message = "The analysis lists more orbits than it holds; nothing was transferred.";
        return out;
    }

    // The moments the sites' atoms carry now, which the coefficients are to give.
    const std::vector<CellMoment> before = cellMomentsOf(phase);

    // The phase keeps its own analysis; the borrowed atoms belong to the caller and are not handed on.
    Irreps stored = analysis;
    stored.basisVectorFlags = chosen;
    stored.sites.clear();
    stored.cellAtoms.clear();
    phase.irreps = stored;
    phase.useBasisVectors = true;
    phase.useIrrepsBasisVectors = true;

    std::vector<Eigen::MatrixXd> saved;
    for (int row : removals)
        removeSite(phase, row, saved);

    for (int m : phase.magneticSites)
        if (m >= 0 && std::size_t(m) < phase.sites.size() && phase.sites[std::size_t(m)])
            bringToCell(phase.sites[std::size_t(m)]->position);

    int inserted = 0;
    std::size_t b = 0;
    for (std::size_t i = 0; i < analysis.orbitOperators.size(); ++i) {
        const std::size_t n = analysis.orbitOperators[i].size();
        for (std::size_t j = 1; j < n; ++j) {
            const int row = current[i] + inserted + int(j);
            // The site itself or its previous copy gives everything but label and position.
            auto* atom = new AtomInfo(*phase.sites[std::size_t(row - 1)]);
            const AtomInfo& first = analysis.orbits[b + j].front();
            atom->label = first.label;
            atom->position = first.position;
            const Eigen::MatrixXd vectors =
                std::size_t(inserted) < saved.size() ? saved[std::size_t(inserted)] : Eigen::MatrixXd(0, 6);
            insertSite(phase, row, atom, vectors);
            out.inserted.push_back(row);
        }
        inserted += int(n) - 1;
        b += n;
    }

    phase.rebuildCell = true;
    phase.gencell();
    out.note = fitCoefficients(phase, before);
    out.ok = true;
    return out;
}

} // namespace irrepstransfer
