#include "irreps_transfer.h"

#include "model/magmode.h"
#include "symmetry/rotmats.h"

#include <algorithm>
#include <set>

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
    phase.genmagcell();
    out.ok = true;
    return out;
}

} // namespace irrepstransfer
