/*
 * Turns what is typed in the site and spin tables into site records, row lists and link changes,
 * without touching a widget. A label becomes an upper-case key, the key selects an element entry,
 * and that entry fills the record; magnetism is a separate test on the label. The functions keep
 * no state of their own: they read the shared built-in element table and work on their arguments,
 * so a caller must pass the label, site and magnetic lists of the same phase in the same row
 * order. Later parts place sites on Wyckoff members, keep constraint links in step with the
 * displacement model and resolve display menu entries to rows.
 */
#include "structure_sites_calc.h"

#include "structure_calc.h"
#include "symmetry/rotmats.h"

#include <unordered_map>
#include <algorithm>

namespace sitecalc {

std::string elementKey(const QString& label)
{
    return structurecalc::elementKey(label.toStdString());
}

Element builtInElement(const std::string& key)
{
    // Looking up with find adds no entry for an unknown key. Callers get a default Element
    // instead, and labelIsRecognised relies on its scattering length being zero.
    const auto it = ElementTables::_table.find(key);
    return it == ElementTables::_table.end() ? Element() : it->second;
}

Element userElement(const ElementMap& userDefined, const std::string& key)
{
    const auto it = userDefined.find(key);
    return it == userDefined.end() ? Element() : it->second;
}

bool labelIsRecognised(const QString& label, const ElementMap& userDefined)
{
    const std::string key = elementKey(label);
    return builtInElement(key).scatteringLength != 0.0 ||
           userElement(userDefined, key).scatteringLength != 0.0;
}

bool labelIsMagnetic(const QString& label, const ElementMap& userDefined)
{
    return structurecalc::isMagneticLabel(label.toStdString(), userDefined);
}

std::vector<char> flagsOfRows(const std::vector<int>& rows, std::size_t count)
{
    std::vector<char> flags(count, 0);
    // Duplicates only set the same flag again: rows {2, 2, 7, -1} with count 4 give 0, 0, 1, 0.
    for (int r : rows)
        if (r >= 0 && std::size_t(r) < count) flags[std::size_t(r)] = 1;
    return flags;
}

std::vector<int> magneticRows(const std::vector<QString>& labels, const ElementMap& userDefined)
{
    std::vector<int> rows;
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (labelIsMagnetic(labels[i], userDefined)) rows.push_back(int(i));
    return rows;
}

std::vector<int> magneticRows(const std::vector<QString>& labels, const ElementMap& userDefined,
                              const MagMode& phase)
{
    std::vector<int> rows;
    const std::vector<char> listed = flagsOfRows(phase.magneticSites, labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // The phase may hold fewer records than there are rows, or a null one, so both are tested
        // before the label is read. Indexing listed needs no test because it has one flag per
        // label. Both sides are compared as keys, so a row showing "fe" still matches a record
        // "FE".
        const bool kept = i < phase.sites.size() && phase.sites[i] && listed[i] &&
                          elementKey(labels[i]) == structurecalc::elementKey(phase.sites[i]->label);
        if (kept || labelIsMagnetic(labels[i], userDefined)) rows.push_back(int(i));
    }
    return rows;
}

// The pointer leads into one of the two tables, not to a copy, so it must not outlive the entry or
// a temporary userDefined map. A built-in entry with zero scattering length does not end the
// search; the user-defined entry gets its turn.
const Element* siteElement(const std::string& key, const ElementMap& userDefined)
{
    const auto builtIn = ElementTables::_table.find(key);
    if (builtIn != ElementTables::_table.end() && builtIn->second.scatteringLength != 0.0)
        return &builtIn->second;
    const auto user = userDefined.find(key);
    if (user != userDefined.end() && user->second.scatteringLength != 0.0) return &user->second;
    return nullptr;
}

bool buildSite(const std::string& label, const Eigen::Vector3d& position, double occupancy, double B,
               const ElementMap& userDefined, AtomInfo& site)
{
    const std::string key = QString::fromStdString(label).toUpper().toStdString();
    // The whole record is overwritten before the look-up, so nothing set on it earlier survives
    // the call, even when it returns false.
    site = AtomInfo(key, position, 0.0, 0.0, occupancy, B);
    const Element* element = siteElement(key, userDefined);
    if (!element) return false;
    site.scatteringLengthRe = element->scatteringLength.real();
    site.scatteringLengthIm = element->scatteringLength.imag();
    site.sigmaAbs = element->absorptionCrossSection;
    site.sigmaInc = element->incScatteringCrossSection;
    site.name = element->element;
    site.j0Coefficients = element->magneticFormFactor;
    site.j2Coefficients = element->j2Coefficients;
    site.j4Coefficients = element->j4Coefficients;
    site.j6Coefficients = element->j6Coefficients;
    site.xrayCoefficients = element->xrayFormFactor;
    site.anomalousDispersion = element->getAnomalousDispersion();
    site.hasMagneticFormFactor = element->magneticFormFactor.norm() > 0.001;
    return true;
}

std::unique_ptr<AtomInfo> siteRecord(const QString& label, const Eigen::Vector3d& typed, double occupancy,
                                     double B, int row, const ElementMap& userDefined,
                                     const AtomInfo* previous)
{
    if (!labelIsRecognised(label, userDefined)) return nullptr;
    const std::string key = elementKey(label);
    const Eigen::Vector3d position(makeExactFraction(typed.x()), makeExactFraction(typed.y()),
                                   makeExactFraction(typed.z()));
    auto site = std::make_unique<AtomInfo>(key, position, 0.0, 0.0, occupancy, B);
    // Everything below has to follow this call, since buildSite assigns a new record to *site and
    // would wipe the row index, the replaced coefficients and the carried attributes.
    if (!buildSite(key, position, occupancy, B, userDefined, *site)) return nullptr;
    // A user-defined entry carries <j0> only; the higher orders come from the built-in entry.
    const Element builtIn = builtInElement(key);
    // For a key the built-in table lacks, builtIn is the empty record, and its coefficients
    // replace those buildSite copied from the user-defined entry.
    site->j2Coefficients = builtIn.j2Coefficients;
    site->j4Coefficients = builtIn.j4Coefficients;
    site->j6Coefficients = builtIn.j6Coefficients;
    // Replaces the flag buildSite derived from the single entry it used. This test considers both
    // tables and is the one magneticRows applies to labels.
    site->hasMagneticFormFactor = labelIsMagnetic(label, userDefined);
    site->siteIndex = row;
    if (previous) carryPreviousAttributes(*previous, *site);
    return site;
}

void carryPreviousAttributes(const AtomInfo& from, AtomInfo& to)
{
    // Position, occupancy, B and the element data are left alone: they belong to the new label and
    // the typed row, and copying them would undo the edit.
    to.positionRefine = from.positionRefine;
    to.occRefine = from.occRefine;
    to.BRefine = from.BRefine;
    to.momentReal = from.momentReal;
    to.momentImag = from.momentImag;
    to.phase = from.phase;
    to.momentRefine = from.momentRefine;
    to.aniso = from.aniso;
    to.Baniso = from.Baniso;
    to.BanisoRefine = from.BanisoRefine;
    to.localChi = from.localChi;
    to.localChiRefine = from.localChiRefine;
    to.betaConstraint = from.betaConstraint;
    to.multipoles = from.multipoles;
    // Another element in the row makes another site: the old site's name and type would mislabel it. A
    // site that had no element keeps its name when one is chosen for it.
    if (from.label == to.label || from.label.empty()) {
        to.siteLabel = from.siteLabel;
        to.typeSymbol = from.typeSymbol;
    }
}

void clearAnisotropy(AtomInfo& site)
{
    // Flag, tensor and refinement flags go together, so no old values reappear if the site is made
    // anisotropic again.
    site.aniso = false;
    site.Baniso.edit().setZero();
    site.BanisoRefine.setZero();
}

std::vector<int> spinRowSources(const std::vector<int>& oldSites, const std::vector<int>& newSites,
                                int rowsShown)
{
    // The first old row of each site, looked up once per new row (a search per row is quadratic).
    std::unordered_map<int, int> firstRow;
    firstRow.reserve(oldSites.size());
    // emplace leaves an existing key untouched, which is what makes the first row win when a site
    // is listed twice.
    for (std::size_t k = 0; k < oldSites.size(); ++k)
        firstRow.emplace(oldSites[k], int(k));
    std::vector<int> sources;
    sources.reserve(newSites.size());
    for (int s : newSites) {
        const auto it = firstRow.find(s);
        const int k = it == firstRow.end() ? -1 : it->second;
        // With oldSites {2, 5, 7}, newSites {2, 3, 7} and two rows shown, the sources are 0, -1,
        // -1: site 3 is new, and site 7 was in old row 2, which is not shown.
        sources.push_back(k < rowsShown ? k : -1);
    }
    return sources;
}

QString spinRowLabel(const QString& siteLabel)
{
    return QLatin1Char(' ') + siteLabel + QLatin1Char(' ');
}

// ---- Wyckoff positions

WyckoffMove moveOntoMember(const Eigen::Vector3d& typed, const Eigen::Matrix3d& M, const Eigen::Vector3d& t)
{
    // A fixed coordinate (zero column) is its translation; the typed values stay the free parameters even
    // where a member puts a parameter into another coordinate (1/2, -x, z keeps the typed x).
    WyckoffMove move;
    // For the member 1/2, -x, z and typed (0.2, 0.7, 0.3) this gives (0.5, -0.2, 0.3), wrapped
    // below to (0.5, 0.8, 0.3). The typed y has no effect because no column uses it.
    for (int i = 0; i < 3; ++i)
        move.position(i) = M.col(i).dot(typed) + t(i);
    bringToCell(move.position);
    // Boxes stand for parameters here, not for coordinates: in 1/2, -x, z the second column is
    // minus the x unit vector, so focus is 0 although the first coordinate is fixed. A zero column
    // or one such as 2x matches no unit vector.
    for (int box = 0; box < 3 && move.focus < 0; ++box) {
        const Eigen::Vector3d unit = Eigen::Vector3d::Unit(box);
        for (int i = 0; i < 3; ++i)
            if (M.col(i).isApprox(unit, 1e-6) || M.col(i).isApprox(-unit, 1e-6)) move.focus = box;
    }
    return move;
}

QString wyckoffTitle(const MagneticSpaceGroups::WyckoffPosition& position)
{
    return QString::number(position.multiplicity) + position.letter;
}

// ---- anisotropic displacement

double equivalentB(const Eigen::Matrix3d& A, const Eigen::Matrix3d& beta)
{
    // The trace equals the sum of beta_jk times a_j . a_k only while the cell vectors are columns,
    // as directBasis lays them out. A cubic cell of edge 5 with beta = 0.01 on the diagonal gives
    // 0.75 * 4/3 = 1.
    return (A * beta * A.transpose()).trace() * 1.3333333333333333;
}

Eigen::Matrix3d directBasis(const MagMode& phase)
{
    Eigen::Matrix3d A;
    for (int i = 0; i < 3; ++i)
        A.col(i) = phase.realBasisVectors[std::size_t(i)];
    return A;
}

namespace {

// One kind of link of site k in table T, when it concerns site (current, site).
bool concerns(const QMap<QString, QPair<int, int>>& T, const QString& key, bool own, int current, int site)
{
    // A missing key reads as (-1, -1), which is no real phase and site. The switched site's own
    // links count whatever they point to.
    return own || T.value(key, qMakePair(-1, -1)) == qMakePair(current, site);
}

} // namespace

void switchDisplacementLinks(const std::vector<MagMode*>& phases, int current, int site, bool nowAnisotropic)
{
    // The word names the model being left, since links of that model are the ones that no longer
    // fit.
    const QString word = nowAnisotropic ? QStringLiteral("B") : QStringLiteral("anisotropic B");
    for (std::size_t p = 0; p < phases.size(); ++p) {
        // A null phase is skipped but still counted, because current and the stored pairs refer to
        // positions in this vector.
        if (!phases[p]) continue;
        QMap<QString, QPair<int, int>>& T = phases[p]->constraintLinks;
        for (int k = 0; k < int(phases[p]->sites.size()); ++k) {
            const bool own = int(p) == current && k == site;
            const QString displacement = word + QString::number(k);
            if (T.contains(displacement)) {
                if (concerns(T, displacement, own, current, site)) T.remove(displacement);
                // A direct displacement link settles site k even when it points elsewhere and
                // stays; its link of all parameters is then not looked at.
                continue;
            }
            const QString all = QStringLiteral("all atomic parameters") + QString::number(k);
            if (!T.contains(all) || !concerns(T, all, own, current, site)) continue;
            // When site 2 of phase 0 switches and site 4 is tied to it by "all atomic
            // parameters4", that entry is taken out and "position4" and "occupation4" take over
            // its target (0, 2). Displacement is left without a link.
            const QPair<int, int> v = T.take(all);
            T.insert(QStringLiteral("position") + QString::number(k), v);
            T.insert(QStringLiteral("occupation") + QString::number(k), v);
        }
    }
}

// ---- display options of sites

SiteGroup entryGroup(DisplayMenu menu, const QString& text)
{
    const QString what = menu == DisplayMenu::Color      ? QStringLiteral("color")
                         : menu == DisplayMenu::AtomSize ? QStringLiteral("atom size")
                                                         : QStringLiteral("spin size");
    // Groups are recognised by exact, case-sensitive text, so rewording a menu entry means
    // changing these strings too.
    const QString head = QStringLiteral("apply ") + what + QStringLiteral(" to all ");
    if (menu != DisplayMenu::SpinSize && text == head + QStringLiteral("sites")) return SiteGroup::All;
    if (menu != DisplayMenu::SpinSize && text == head + QStringLiteral("non-magnetic sites"))
        return SiteGroup::NonMagnetic;
    if (text == head + QStringLiteral("magnetic sites")) return SiteGroup::Magnetic;
    if (menu == DisplayMenu::Color && text == head + QStringLiteral("split sites")) return SiteGroup::Split;
    // The same-label entry: a longer text naming neither group (a label with such a word reaches nothing).
    const bool other = text.contains(QLatin1String("magnetic")) ||
                       (menu == DisplayMenu::Color && text.contains(QLatin1String("split")));
    // The exact texts must be tested first: "apply atom size to all sites" is also longer than 24
    // characters and names neither group, so it would end up here as a same-label entry.
    return text.size() > 24 && !other ? SiteGroup::SameLabel : SiteGroup::None;
}

bool hasSplitPartner(const std::vector<AtomInfo*>& sites, int row)
{
    if (row < 0 || std::size_t(row) >= sites.size() || !sites[std::size_t(row)]) return false;
    const Eigen::Vector3d& at = sites[std::size_t(row)]->position;
    // The row itself is skipped, as it would always match. Positions are compared as stored,
    // without lattice translations, so x = 0 and x = 1 count as different places.
    for (std::size_t j = 0; j < sites.size(); ++j)
        if (int(j) != row && sites[j] && (sites[j]->position - at).norm() < 1e-6) return true;
    return false;
}

std::vector<int> rowsOfGroup(SiteGroup group, int source, const std::vector<QString>& labels,
                             const std::vector<int>& magneticSites, const std::vector<AtomInfo*>& sites)
{
    std::vector<int> rows;
    // Magnetic rows come from the caller's list rather than from the labels, so a site listed as
    // magnetic despite its label is still reached.
    const std::vector<char> listed = flagsOfRows(magneticSites, labels.size());
    const auto magnetic = [&](int r) { return listed[std::size_t(r)] != 0; };
    const AtomInfo* own =
        source >= 0 && std::size_t(source) < sites.size() ? sites[std::size_t(source)] : nullptr;
    for (int r = 0; r < int(labels.size()); ++r) {
        bool take = false;
        switch (group) {
        case SiteGroup::All:
            take = true;
            break;
        case SiteGroup::NonMagnetic:
            take = !magnetic(r);
            break;
        case SiteGroup::Magnetic:
            take = magnetic(r);
            break;
        case SiteGroup::SameLabel:
            take = source >= 0 && std::size_t(source) < labels.size() &&
                   labels[std::size_t(r)] == labels[std::size_t(source)];
            break;
        case SiteGroup::Split: {
            const AtomInfo* s = std::size_t(r) < sites.size() ? sites[std::size_t(r)] : nullptr;
            // The source row is at distance zero from itself and is therefore included with its
            // partners. Without a record for the source, no row is taken.
            take = own && s && (s->position - own->position).norm() < 1e-6;
            break;
        }
        case SiteGroup::None:
            break;
        }
        if (take) rows.push_back(r);
    }
    return rows;
}

} // namespace sitecalc
