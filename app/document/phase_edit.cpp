/*
 * Carries a phase out into an editable record and back again. recordOf reads the phase, the
 * functions in the middle change, compare or check the record without touching the phase, and
 * commit writes it back. commit first refuses what cannot be built, then lets commitWithin work on
 * a copy: write puts in sites, cell, propagation vector, operators and spins in that order, the
 * symmetry checks follow, and the cells are generated last. The copy changes places with the phase
 * at the end, so a refused commit leaves the phase as it was.
 */
#include "phase_edit.h"

#include "spacegroup_entry.h"
#include "structure_sites_calc.h"

#include "model/atominfo.h"
#include "model/domain_arms.h"
#include "model/magmode.h"
#include "model/magmode_budget.h"
#include "model/magmode_exchange.h"
#include "model/setting_ranges.h"
#include "model/site_symmetrise.h"
#include "model/wyckoff_match.h"
#include "symmetry/rotmats.h"
#include "symmetry/spacegroupsymbols.h"

#include <algorithm>
#include <new>

namespace phaseedit {

// useMSG is tested before useMSSG; with neither set, the stored space group text is returned as it
// stands. For a magnetic group that text survives only if namesOtherSetting accepts it for the
// group's first BNS number, otherwise the BNS symbol replaces it before magneticEntryText gives
// the form for the entry.
QString entrySymbol(const MagMode& phase)
{
    QString symbol = phase.spaceGroup;
    if (phase.useMSG) {
        if (!MagneticSpaceGroups::namesOtherSetting(symbol, phase.magneticSpaceGroup.bnsNumberParts[0]))
            symbol = phase.magneticSpaceGroup.bnsSymbol;
        symbol = spacegroupentry::magneticEntryText(symbol);
    } else if (phase.useMSSG) {
        symbol = phase.magneticSuperSpaceGroup.label;
    }
    return symbol;
}

void takeStoredOperators(const MagMode& phase, PhaseEdit& e)
{
    // Each block of the stored list holds the operator rows, then the centring operations the commit adds.
    e.operators.clear();
    e.operatorCount = std::max(1, phase.numberOfOperators);
    e.irrepCount = std::max(1, phase.numberOfIrreps);
    // The four stored lists run in parallel, one entry per operation. The shortest of them sets
    // the total, so no index below reads past the end of another.
    const std::size_t total = std::min({phase.operatorRotations.size(), phase.operatorTranslations.size(),
                                        phase.operatorMomentMatrices.size(), phase.operatorPhases.size()});
    // The block length comes from the stored total, not from the operator count, because each
    // block also carries its centring rows. 12 stored entries in 2 irreps give perBlock = 6; with
    // 4 operators the second block is read from entries 6 to 9, and entries 4, 5, 10 and 11 are
    // left out.
    const std::size_t perBlock = total / std::size_t(e.irrepCount);
    for (int b = 0; b < e.irrepCount; ++b)
        for (int o = 0; o < e.operatorCount; ++o) {
            const std::size_t at = std::size_t(o) + std::size_t(b) * perBlock;
            // Leaves the inner loop alone: a block with fewer entries than the operator count
            // gives the rows it has, and the next block is still tried.
            if (std::size_t(o) >= perBlock || at >= total) break;
            OperatorRow row;
            row.rotation = phase.operatorRotations[at];
            row.translation = phase.operatorTranslations[at];
            row.moment = phase.operatorMomentMatrices[at];
            row.phase = phase.operatorPhases[at];
            e.operators.push_back(row);
        }
    // A phase that stores no operation at all (as a CIF import leaves it) shows the count's rows as
    // identities: the record holds them, so that its commit and a save give the phase the rows it counts.
    if (total == 0)
        e.operators.assign(std::size_t(e.operatorCount) * std::size_t(e.irrepCount), OperatorRow());
}

// Guards a phase with more operators than the table can show. If the shown rows still equal the
// stored ones, the record takes over the full stored list; if one was edited, the record is marked
// as refused and the text is returned. An empty result means the record can go on, and a phase
// that fits the table leaves it untouched.
QString keepOperatorsBeyondTable(const MagMode& phase, PhaseEdit& edit, int tableRows)
{
    PhaseEdit stored;
    takeStoredOperators(phase, stored);
    if (stored.operatorCount <= tableRows) return QString();
    const auto same = [](const OperatorRow& a, const OperatorRow& b) {
        return (a.rotation - b.rotation).cwiseAbs().maxCoeff() < 1e-9 &&
               (a.translation - b.translation).cwiseAbs().maxCoeff() < 1e-9 &&
               // The phase boxes show three decimals.
               (a.moment - b.moment).cwiseAbs().maxCoeff() < 1e-9 && std::abs(a.phase - b.phase) <= 5e-4;
    };
    // The counts are compared before any row, so a changed irrep count or a table not filled to
    // its last row already counts as edited.
    bool shownAsStored = edit.irrepCount == stored.irrepCount && edit.operatorCount == tableRows &&
                         edit.operators.size() == std::size_t(tableRows) * std::size_t(edit.irrepCount);
    for (int b = 0; shownAsStored && b < edit.irrepCount; ++b)
        for (int r = 0; shownAsStored && r < tableRows; ++r) {
            // The two lists have different strides. With 24 stored operators and a table of 16
            // rows, the first row of the second block is entry 16 of the record but entry 24 of
            // the stored list.
            const std::size_t at = std::size_t(r) + std::size_t(b) * std::size_t(stored.operatorCount);
            shownAsStored = at < stored.operators.size() &&
                            same(edit.operators[std::size_t(r + b * tableRows)], stored.operators[at]);
        }
    if (!shownAsStored) {
        edit.operatorsRefused =
            QStringLiteral(
                "The phase has %1 symmetry operators, more than the %2 rows of the operator table: an "
                "apply of the edited rows would lose the others and change the structure. Nothing was "
                "changed; show the phase again to restore the rows, or give the group by its symbol.")
                .arg(stored.operatorCount)
                .arg(tableRows);
        return edit.operatorsRefused;
    }
    // Count and rows are replaced together. writeOperators steps through the blocks by
    // operatorCount, so a count of 16 over blocks of 24 rows would mix the irreps.
    edit.operatorCount = stored.operatorCount;
    edit.operators = std::move(stored.operators);
    return QString();
}

// Reads the phase without changing it. sites has one row for each entry of phase.sites, null ones
// included, so that row numbers are the same on both sides; spins has one row for each magnetic
// row, in the order sitecalc::magneticRows gives.
PhaseEdit recordOf(const MagMode& phase, const Surroundings& around)
{
    // An empty table stands in when the surroundings bring none. It is static because `elements`
    // is a reference and must have something to refer to until the function ends.
    static const std::map<std::string, Element> none;
    const std::map<std::string, Element>& elements = around.elements ? *around.elements : none;
    PhaseEdit e;
    e.wavelength = around.wavelength;
    e.verticalAxis = around.verticalAxis;

    const QString symbol = entrySymbol(phase);
    const spacegroupentry::Choice choice = spacegroupentry::originChoice(symbol);
    // The entry text replaces the symbol only where the symbol offers a choice and the choice was
    // typed as a suffix. Which choice holds is kept apart in firstChoice, from which wyckoffSource
    // builds its own suffix again.
    e.groupSymbol = choice.kind != spacegroupentry::Choice::None && choice.typedSuffix ? choice.entryText : symbol;
    // A stored group was understood when it was entered.
    e.groupKnown = !symbol.isEmpty();
    e.firstChoice = choice.kind != spacegroupentry::Choice::None && choice.index == 0;
    e.cell << phase.a, phase.b, phase.c, phase.alpha, phase.beta, phase.gamma;
    e.k = phase.propagationVector;
    e.inBrillouinZone = phase.inBrillouinZone;

    // Rows without a record keep an empty label (and stay without one).
    const plotControls& plot = phase.plotControls;
    std::vector<QString> labels;
    labels.reserve(phase.sites.size());
    e.sites.reserve(phase.sites.size());
    for (std::size_t r = 0; r < phase.sites.size(); ++r) {
        const AtomInfo* site = phase.sites[r];
        SiteRow row;
        if (site) {
            row.label = QString::fromStdString(site->label);
            row.siteLabel = QString::fromStdString(site->siteLabel);
            row.position = site->position;
            row.occupancy = site->occupancy;
            row.B = site->B;
        }
        row.recognised = sitecalc::labelIsRecognised(row.label, elements);
        // The display lists may be shorter than the site list. A row past their end is shown, with
        // atom size 10 and spin size 1.
        row.show = r < plot.show.size() ? bool(plot.show[r]) : true;
        // A missing or invalid colour falls back to the palette, used in turn: with 8 palette
        // colours, row 9 gets colour 1. With an empty palette the row keeps its default colour.
        const RgbaColor c = r < plot.colors.size() ? plot.colors[r] : RgbaColor();
        // The panels draw colours opaque.
        if (c.isValid())
            row.colour = RgbaColor(c.red, c.green, c.blue, 255);
        else if (!around.palette.empty())
            row.colour = around.palette[r % around.palette.size()];
        row.atomSize = r < plot.atomScale.size() ? plot.atomScale[r] : 10;
        row.spinSize = r < plot.spinScale.size() ? plot.spinScale[r] : 1.0;
        labels.push_back(row.label);
        e.sites.push_back(std::move(row));
    }

    takeStoredOperators(phase, e);

    // The spin rows are those the labels make magnetic, in the phase's representation.
    const bool spherical = !phase.useBasisVectors && phase.sphericalCoordinates;
    // This uses the same rule as writeSites, which fills phase.magneticSites from the same
    // function. writeSpins pairs the two lists by index, so both sides have to agree on which rows
    // are magnetic.
    for (int s : sitecalc::magneticRows(labels, elements, phase)) {
        const AtomInfo* site = phase.sites[std::size_t(s)];
        std::array<double, 7> v{};
        // A row of zeros is still pushed for a site without a record. Skipping it would move the
        // later rows up by one and hand their moments to the wrong sites.
        if (!site) {
            e.spins.push_back(v);
            continue;
        }
        Eigen::Vector3d re = site->momentReal, im = site->momentImag;
        double seventh = site->phase;
        // The susceptibility tensor is symmetric, so six numbers hold it: the diagonal in the
        // first three, then the elements 01, 02 and 12. The seventh place carries the length of
        // the applied field instead of the site's phase. writeSpins unpacks the same order.
        if (phase.localSusceptibility) {
            const Eigen::Matrix3d& chi = site->localChi;
            re = Eigen::Vector3d(chi(0, 0), chi(1, 1), chi(2, 2));
            im = Eigen::Vector3d(chi(0, 1), chi(0, 2), chi(1, 2));
            seventh = phase.appliedField.norm();
        } else if (spherical) {
            // Spherical values are made for moments along the axes only. With basis vectors the
            // numbers are coefficients, and turning them into a length and angles would destroy
            // them; writeSpins applies the same condition on the way back.
            re = phase.xyz2sph(re);
            im = phase.xyz2sph(im);
        }
        v = {re[0], re[1], re[2], im[0], im[1], im[2], seventh};
        e.spins.push_back(v);
    }
    e.componentIrreps = phase.irrepOfComponent;
    return e;
}

namespace {

bool sameSite(const SiteRow& a, const SiteRow& b)
{
    return a.label == b.label && a.recognised == b.recognised && a.siteLabel == b.siteLabel &&
           a.position == b.position && a.occupancy == b.occupancy && a.B == b.B && a.show == b.show &&
           a.colour == b.colour && a.atomSize == b.atomSize && a.spinSize == b.spinSize;
}

bool sameOperator(const OperatorRow& a, const OperatorRow& b)
{
    return a.rotation == b.rotation && a.translation == b.translation && a.moment == b.moment && a.phase == b.phase;
}

template <class T, class Same> bool sameList(const std::vector<T>& a, const std::vector<T>& b, Same same)
{
    // The length test has to come first: std::equal is given no end for `b` and would read past it
    // if `b` were shorter.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same);
}

} // namespace

// Compares values exactly, without a tolerance, so a number that was merely rounded makes the
// records differ. The refusal text in operatorsRefused takes no part.
bool sameRecord(const PhaseEdit& a, const PhaseEdit& b)
{
    // Rows and columns are compared before the contents because Eigen's == needs matrices of equal
    // shape; && stops before it when they differ.
    const bool sameIrreps = a.componentIrreps.rows() == b.componentIrreps.rows() &&
                            a.componentIrreps.cols() == b.componentIrreps.cols() &&
                            a.componentIrreps == b.componentIrreps;
    return a.wavelength == b.wavelength && a.verticalAxis == b.verticalAxis && a.groupSymbol == b.groupSymbol &&
           a.groupKnown == b.groupKnown && a.firstChoice == b.firstChoice && a.cell == b.cell && a.k == b.k &&
           a.inBrillouinZone == b.inBrillouinZone && a.operatorCount == b.operatorCount &&
           a.irrepCount == b.irrepCount && sameList(a.operators, b.operators, sameOperator) &&
           sameList(a.sites, b.sites, sameSite) && a.spins == b.spins && sameIrreps;
}

// Copies one display property and leaves the other two of each target row alone. A source outside
// the table changes nothing, and target rows outside it are passed over, so a selection older than
// the table does no harm.
void copyDisplayOption(PhaseEdit& edit, DisplayOption option, int source, const std::vector<int>& rows)
{
    if (source < 0 || std::size_t(source) >= edit.sites.size()) return;
    const SiteRow from = edit.sites[std::size_t(source)];
    for (int r : rows) {
        if (r < 0 || std::size_t(r) >= edit.sites.size()) continue;
        SiteRow& to = edit.sites[std::size_t(r)];
        switch (option) {
        case DisplayOption::Colour:
            to.colour = from.colour;
            break;
        case DisplayOption::AtomSize:
            to.atomSize = from.atomSize;
            break;
        case DisplayOption::SpinSize:
            to.spinSize = from.spinSize;
            break;
        }
    }
}

void showRows(PhaseEdit& edit, const QString& entry, const std::vector<int>& magneticRows)
{
    const bool all = entry == QLatin1String("show all"),
               magnetic = entry == QLatin1String("show only magnetic");
    // Text that is none of the three entries leaves the rows as they are.
    if (!all && !magnetic && entry != QLatin1String("show only nuclear")) return;
    const std::vector<char> listed = sitecalc::flagsOfRows(magneticRows, edit.sites.size());
    // One comparison serves both filters. For the magnetic entry `magnetic` is true and the listed
    // rows are shown; for the nuclear entry it is false, so the rows that are not listed match and
    // are shown.
    for (std::size_t r = 0; r < edit.sites.size(); ++r)
        edit.sites[r].show = all || bool(listed[r]) == magnetic;
}

namespace {

// The lattice vectors as columns, scaled to length 1. A column of zero length stays zero rather
// than being divided by its length.
Eigen::Matrix3d unitAxes(const Eigen::Matrix3d& direct)
{
    Eigen::Matrix3d N = direct;
    for (int i = 0; i < 3; ++i)
        if (N.col(i).norm() > 0) N.col(i).normalize();
    return N;
}

} // namespace

// Turns a direction in lattice coordinates into components along the unit axes, the form moments
// are given in. With orthogonal axes of 4 and 8, the direction (1, 1, 0) is (4, 8, 0) in Cartesian
// terms and comes out as (0.447, 0.894, 0). The components are normalised as plain numbers, so on
// oblique axes the Cartesian length need not be 1 and callers divide by cartesianLength. A zero
// direction returns zero.
Eigen::Vector3d unitAxisComponents(const Eigen::Matrix3d& direct, const Eigen::Vector3d& d)
{
    const Eigen::Vector3d u = unitAxes(direct).inverse() * (direct * d);
    return u.norm() > 0 ? Eigen::Vector3d(u.normalized()) : u;
}

// The plain norm of the components is right on orthogonal axes only. With 120 degrees between the
// first two axes, (1, 1, 0) has length 1, not 1.414.
double cartesianLength(const Eigen::Matrix3d& direct, const Eigen::Vector3d& v)
{
    return (unitAxes(direct) * v).norm();
}

// Keeps the Cartesian length of the moment and changes its direction to `u`. A moment shorter than
// 0.001 gets length 1, so that a site without a moment shows the direction too. `u` must not be
// zero, since its length is the divisor.
Eigen::Vector3d momentAlong(const Eigen::Matrix3d& direct, const Eigen::Vector3d& moment,
                            const Eigen::Vector3d& u)
{
    double m = cartesianLength(direct, moment);
    if (m < 0.001) m = 1.0;
    return (m / cartesianLength(direct, u)) * u;
}

// Works on its own copies of the record and the basis vectors and returns both, so the caller
// decides whether to commit them. `generators` may be null, in which case the operators stay as
// they are.
ParallelMoments momentsAlong(const MagMode& phase, PhaseEdit record, const Eigen::Vector3d& axis,
                             const std::vector<OperatorRow>* generators)
{
    ParallelMoments out;
    out.basisVectors = phase.basisVectors;
    // With local susceptibility the spin rows hold tensor elements and not moments, so they are
    // left alone; the operators may still be replaced below.
    if (!phase.localSusceptibility) {
        Eigen::Matrix3d A;
        for (int i = 0; i < 3; ++i)
            A.col(i) = phase.realBasisVectors[std::size_t(i)];
        const Eigen::Vector3d u = unitAxisComponents(A, axis);
        const bool spherical = !phase.useBasisVectors && phase.sphericalCoordinates;
        const std::size_t rows = std::min(phase.magneticSites.size(), record.spins.size());
        for (std::size_t i = 0; i < rows; ++i) {
            std::array<double, 7>& row = record.spins[i];
            Eigen::Matrix<double, 6, 1> value = Eigen::Matrix<double, 6, 1>::Zero();
            if (phase.useBasisVectors && i < out.basisVectors.size()) {
                // The moment the coefficients give, then one vector along the axis carrying its length.
                Eigen::MatrixXd& bv = out.basisVectors[i];
                Eigen::Matrix<double, 1, 6> M = Eigen::Matrix<double, 1, 6>::Zero();
                // Vectors with fewer than six columns add nothing to M. The length then comes out
                // as 0 and is raised to 1 below.
                if (bv.cols() >= 6)
                    for (Eigen::Index j = 0; j < bv.rows() && j < 6; ++j)
                        M += row[std::size_t(j)] * bv.row(j).head<6>();
                // Only the first three components, the real part, count towards the length.
                double m = cartesianLength(A, M.head<3>().transpose());
                if (m < 0.001) m = 1.0;
                if (bv.rows() == 0 || bv.cols() < 6) bv = Eigen::MatrixXd::Zero(1, 6);
                // The first vector becomes one of unit Cartesian length along the axis, so its
                // coefficient is the moment itself. The other vectors stay in the matrix but get
                // coefficient 0. A site whose moment had length 3.2 ends with the coefficients
                // (3.2, 0, 0, 0, 0, 0).
                bv.row(0).setZero();
                bv.row(0).head<3>() = (u / cartesianLength(A, u)).transpose();
                value(0) = m;
            } else {
                Eigen::Vector3d R(row[0], row[1], row[2]);
                if (spherical) R = phase.sph2xyz(R);
                Eigen::Vector3d m = momentAlong(A, R, u);
                if (spherical) m = phase.xyz2sph(m);
                value.head<3>() = m;
            }
            // All six components are overwritten, which sets the imaginary part to zero. The
            // seventh value of the row stays.
            for (std::size_t j = 0; j < 6; ++j)
                row[j] = value(Eigen::Index(j));
        }
    }
    if (generators) {
        // Identity moment parts: every operation carries the moment over unturned, so all stay parallel.
        std::vector<OperatorRow> rows(1);
        rows.insert(rows.end(), generators->begin(), generators->end());
        // Phases are kept by row number from the first block. With 4 operators in the record and 5
        // generators, the new table has 6 rows counting the leading default one; rows 0 to 3 keep
        // their phases and rows 4 and 5 get 0.
        const std::size_t firstBlock =
            std::min(record.operators.size(), std::size_t(std::max(record.operatorCount, 0)));
        for (std::size_t r = 0; r < rows.size(); ++r) {
            rows[r].moment = Eigen::Matrix3d::Identity();
            rows[r].phase = r < firstBlock ? record.operators[r].phase : 0.0;
        }
        // Count, irreps and rows change together, as the reader of the table derives each row's
        // index from both counts.
        record.operatorCount = int(rows.size());
        record.irrepCount = 1;
        record.operators = std::move(rows);
    }
    out.record = std::move(record);
    return out;
}

QString wrongLabel(int row, const QString& label)
{
    const QString site = QStringLiteral("Wrong atom name in site %1: ").arg(row + 1);
    if (label.trimmed().isEmpty()) return site + QStringLiteral("the label is empty.");
    return site + QStringLiteral("\"%1\" names no element or ion.").arg(label);
}

// Returns the first reason why the record cannot be committed, or an empty string if there is
// none. The order decides which message the user sees when several things are wrong: group, sites,
// labels, cell, propagation vector, operators.
QString check(const PhaseEdit& edit, bool phaseHasSites)
{
    if (!edit.groupKnown) return QStringLiteral("Space group unknown!");
    if (!phaseHasSites) return QStringLiteral("No atoms entered!");
    for (std::size_t r = 0; r < edit.sites.size(); ++r) {
        const SiteRow& row = edit.sites[r];
        // An unrecognised row stops the check either way. A label with text is quoted back to the
        // user, while a blank one asks for an element and names the site by its number and, where
        // it has one, its site label.
        if (row.recognised) continue;
        if (!row.label.trimmed().isEmpty()) return wrongLabel(int(r), row.label);
        const QString site =
            QString::number(r + 1) +
            (row.siteLabel.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(row.siteLabel));
        return QStringLiteral("Site %1 has no element: choose one in the site table.").arg(site);
    }
    QString why;
    if (!structurecalc::cellIsUsable(edit.cell, &why)) return why;
    // A larger one (a supercell's) would be refused when its file is opened again.
    for (int i = 0; i < 3; ++i)
        if (!settingranges::propagation.holds(edit.k[i]))
            return QStringLiteral("The propagation vector's k%1 = %2 lies outside %3 to %4.")
                .arg(QLatin1Char("xyz"[i]))
                .arg(edit.k[i])
                .arg(settingranges::propagation.lo)
                .arg(settingranges::propagation.hi);
    // Empty unless keepOperatorsBeyondTable refused the rows.
    return edit.operatorsRefused;
}

// Either side is enough: a phase that already has a site record, or a record with at least one
// recognised row that would create one.
bool holdsSites(const PhaseEdit& edit, const MagMode& phase)
{
    return std::any_of(phase.sites.begin(), phase.sites.end(), [](const AtomInfo* s) { return s != nullptr; }) ||
           std::any_of(edit.sites.begin(), edit.sites.end(), [](const SiteRow& r) { return r.recognised; });
}

// Marks the blank rows of its own copy as recognised and asks check whether anything else is in
// the way. A label with text that names no element still counts as an obstacle. The result is also
// true when no row is blank and the record passes.
bool waitsOnlyForLabels(PhaseEdit edit, const MagMode& phase)
{
    // Taken before the rows are marked: afterwards a table of nothing but blank rows would seem to
    // hold sites.
    const bool sites = holdsSites(edit, phase);
    for (SiteRow& row : edit.sites)
        if (!row.recognised && row.label.trimmed().isEmpty()) row.recognised = true;
    return check(edit, sites).isEmpty();
}

namespace {

// The magnetic-group record whose Wyckoff positions name the sites: the phase's magnetic group or
// superspace group, else the group of the typed symbol in the phase's setting.
MagneticSpaceGroups::MagneticSpaceGroup wyckoffSource(MagMode& phase, const PhaseEdit& edit,
                                                      MagneticSpaceGroups& groups)
{
    if (phase.useMSG) return phase.magneticSpaceGroup;
    if (phase.useMSSG) {
        // Fills the basis vectors inside the phase, which identifyWyckoffPositions reads for a
        // superspace group. They depend on the propagation vector, so write stores the new one
        // before it comes here.
        phase.magneticSuperSpaceGroup.createBasisVectors(phase.propagationVector);
        return phase.magneticSuperSpaceGroup.basicGroup;
    }
    QString symbol = edit.groupSymbol;
    if (symbol.endsWith(QLatin1Char('_'))) symbol.chop(1);
    if (SpaceGroupSymbols::hasOriginChoice(symbol) && edit.firstChoice) symbol += QStringLiteral("_OC1");
    if (SpaceGroupSymbols::hasAxesChoice(symbol) && edit.firstChoice) symbol += QStringLiteral("_RH1");
    // The stored transformation is inverted as one augmented matrix, which keeps rotation and
    // shift consistent with each other; the two parts are then taken out of the inverse
    // separately.
    const Eigen::MatrixXd setting =
        makeAugmented(phase.sgTransformation.rotation, phase.sgTransformation.translation).inverse();
    return wyckoff::spaceGroupRecord(groups, symbol, setting.topLeftCorner<3, 3>(), setting.block<3, 1>(0, 3));
}

// One basis vector of unit Cartesian length per free moment direction of the site's orbit member (rows of
// the member's moment matrix whose first-member row is not zero).
Eigen::MatrixXd groupBasisVectors(const MagMode& phase, const MagneticSpaceGroups::WyckoffPosition& wp,
                                  int member)
{
    // Zero rows by six columns: a position without moment matrices, or a member outside them,
    // returns this empty set.
    Eigen::MatrixXd vectors(0, 6);
    if (wp.momentMatrices.isEmpty() || member < 0 || member >= wp.momentMatrices.size()) return vectors;
    const Eigen::Matrix3d& first = wp.momentMatrices.front();
    const Eigen::Matrix3d& own = wp.momentMatrices[member];
    const auto& d = phase.realBasisVectors;
    for (int j = 0; j < 3; ++j) {
        // Whether a direction is free is read from the first member, while the vector itself comes
        // from the site's own member. Both use the same j, so vector n stands for the same free
        // parameter throughout the orbit.
        if (!(first.row(j).norm() > 1e-6)) continue;
        const Eigen::Vector3d r = own.row(j).transpose();
        const double length =
            (r[0] * d[0].normalized() + r[1] * d[1].normalized() + r[2] * d[2].normalized()).norm();
        if (!(length > 1e-12)) continue;
        // conservativeResize keeps the rows found so far, where a plain resize could lose them.
        vectors.conservativeResize(vectors.rows() + 1, 6);
        // Divided by its Cartesian length, so that a coefficient is a moment length. The last
        // three components, the imaginary part, are zero.
        vectors.row(vectors.rows() - 1) << r.transpose() / length, 0, 0, 0;
    }
    return vectors;
}

Eigen::Matrix3d latticeColumns(const MagMode& phase)
{
    Eigen::Matrix3d cell;
    cell << phase.realBasisVectors[0], phase.realBasisVectors[1], phase.realBasisVectors[2];
    return cell;
}

// The sites of a group given by its own operations: their orbits name them, and no position of `source`
// (the group of the symbol, which is not theirs) is theirs.
void nameByOrbits(MagMode& phase, MagneticSpaceGroups& groups)
{
    const wyckoff::ListedMatcher matcher(latticeColumns(phase), phase.operators, groups);
    for (AtomInfo* site : phase.sites) {
        if (!site) continue;
        site->wyckoffCoordinates = matcher.coordinates(site->position);
        site->wyckoffSymbol = matcher.symbol(site->position);
        // -1 marks that no position of a group's table was matched, the value the other path also
        // treats as unidentified.
        site->wyckoffIndex = site->wyckoffOrbitIndex = site->wyckoffCentringIndex = -1;
    }
}

// With `basisVectors`, the group basis vectors of the magnetic sites follow their positions.
QStringList identifyWyckoffPositions(MagMode& phase, const MagneticSpaceGroups::MagneticSpaceGroup& source,
                                     MagneticSpaceGroups& groups, bool basisVectors = true)
{
    // Operations listed by the phase itself take precedence over the table. This return and the
    // one for a group without positions leave msgBasisVectors as they were.
    if (holdsListedOperations(phase)) {
        nameByOrbits(phase, groups);
        return {};
    }
    const auto& positions = source.bnsWyckoffPositions;
    if (positions.isEmpty()) return {};
    std::vector<Eigen::MatrixXd> groupVectors;
    QStringList unidentified;
    const wyckoff::Matcher matcher(latticeColumns(phase), phase.centringLetter, positions);
    // Turns the list of magnetic rows into a flag per site, so that the loop over the sites can
    // ask directly. Indices outside the site list are ignored.
    std::vector<bool> magnetic(phase.sites.size(), false);
    for (int s : phase.magneticSites)
        if (s >= 0 && std::size_t(s) < magnetic.size()) magnetic[std::size_t(s)] = true;
    for (std::size_t i = 0; i < phase.sites.size(); ++i) {
        AtomInfo* site = phase.sites[i];
        if (!site) continue; // a row whose label was never recognised
        const wyckoff::Match match = matcher.identify(site->position);
        const Eigen::Vector3i& index = match.index;
        site->wyckoffCoordinates = match.coordinates;
        site->wyckoffSymbol = match.symbol;
        site->wyckoffIndex = index[0];
        site->wyckoffOrbitIndex = index[1];
        site->wyckoffCentringIndex = index[2];
        if (!basisVectors || !magnetic[i]) continue;
        if (index[0] < 0) {
            unidentified << QString::number(i + 1);
            // An empty matrix holds the place of the unidentified site, so the vectors of the
            // magnetic sites after it keep their position in the list.
            groupVectors.emplace_back();
        } else if (phase.useMSG) {
            groupVectors.push_back(groupBasisVectors(phase, positions[index[0]], index[1]));
        } else if (phase.useMSSG) {
            const auto& all = phase.magneticSuperSpaceGroup.basisVectors;
            // Superspace vectors are looked up by position alone, without the orbit member that
            // groupBasisVectors takes.
            groupVectors.push_back(index[0] < all.size() ? all[index[0]] : Eigen::MatrixXd());
        }
    }
    // Vectors are stored and warnings given only for the two magnetic kinds of group; for an
    // ordinary group the call ends with the names written.
    if (!basisVectors || !(phase.useMSG || phase.useMSSG)) return {};
    phase.msgBasisVectors = std::move(groupVectors);
    if (unidentified.isEmpty()) return {};
    return {QStringLiteral("Wyckoff position of site%1 %2 could not be identified!\n"
                           "Basis vectors cannot be assigned!")
                .arg(unidentified.size() > 1 ? QStringLiteral("s") : QString(),
                     unidentified.join(QStringLiteral(", ")))};
}

} // namespace

bool holdsListedOperations(const MagMode& phase)
{
    return phase.holdsListedOperations();
}

// Names the sites from what the phase itself stores, with the record made on the spot. The last
// argument keeps msgBasisVectors untouched and leaves no warning to return.
void nameWyckoffPositions(MagMode& phase, const Surroundings& around, MagneticSpaceGroups& groups)
{
    identifyWyckoffPositions(phase, wyckoffSource(phase, recordOf(phase, around), groups), groups, false);
}

namespace {

// Writes the rows into the phase's site records and display lists. The phase owns the records
// through raw pointers, and an entry may be null where a row was never recognised.
void writeSites(MagMode& phase, const PhaseEdit& edit, const std::map<std::string, Element>& elements)
{
    plotControls& plot = phase.plotControls;
    plot.show.clear();
    plot.colors.clear();
    plot.atomScale.clear();
    plot.spinScale.clear();
    std::vector<QString> labels;
    labels.reserve(edit.sites.size());
    for (const SiteRow& row : edit.sites)
        labels.push_back(row.label);
    // Read before the records are replaced: a listed magnetic site keeps its place while its label stays.
    const std::vector<int> magnetic = sitecalc::magneticRows(labels, elements, phase);
    for (std::size_t r = 0; r < edit.sites.size(); ++r) {
        const SiteRow& row = edit.sites[r];
        plot.show.push_back(row.show);
        plot.colors.push_back(row.colour);
        plot.atomScale.push_back(row.atomSize);
        plot.spinScale.push_back(row.spinSize);
        // A row whose label is not known keeps the record it had, numbered by the row it is in now.
        if (!row.recognised) {
            if (r < phase.sites.size() && phase.sites[r]) phase.sites[r]->siteIndex = int(r);
            continue;
        }
        // Rows skipped before this one get null entries, which the other loops over the sites test
        // for.
        if (phase.sites.size() <= r) phase.sites.resize(r + 1, nullptr);
        // The old record is passed in, so it has to live until the new one is made. If making it
        // throws, the phase still holds the old one; the pointer is replaced only after that.
        std::unique_ptr<AtomInfo> site = sitecalc::siteRecord(row.label, row.position, row.occupancy, row.B,
                                                              int(r), elements, phase.sites[r]);
        delete phase.sites[r];
        phase.sites[r] = site.release();
    }
    // An empty table leaves the phase's list of magnetic sites as it is.
    if (edit.sites.empty()) return;
    phase.magneticSites = magnetic;
}

// The way back from the spin rows of recordOf. It relies on writeSites having set magneticSites,
// and a row without a usable site record is skipped without shifting the others.
void writeSpins(MagMode& phase, const PhaseEdit& edit)
{
    const std::size_t rows = std::min(phase.magneticSites.size(), edit.spins.size());
    for (std::size_t j = 0; j < rows; ++j) {
        const int s = phase.magneticSites[j];
        if (s < 0 || std::size_t(s) >= phase.sites.size() || !phase.sites[std::size_t(s)]) continue;
        AtomInfo& site = *phase.sites[std::size_t(s)];
        const std::array<double, 7>& v = edit.spins[j];
        const Eigen::Vector3d re(v[0], v[1], v[2]);
        const Eigen::Vector3d im(v[3], v[4], v[5]);
        if (phase.localSusceptibility) {
            // Filled row by row from the packed order: the values 1, 2, 3, 4, 5, 6 give the rows 1
            // 4 5, 4 2 6 and 5 6 3.
            site.localChi.edit() << re[0], im[0], im[1], im[0], re[1], im[2], im[1], im[2], re[2];
            // A vertical axis without direction (or no cell) gives no field rather than a NaN.
            phase.appliedField = v[6] * structurecalc::fieldDirection(phase, edit.verticalAxis);
        } else {
            const bool spherical = !phase.useBasisVectors && phase.sphericalCoordinates;
            site.momentReal = spherical ? phase.sph2xyz(re) : re;
            site.momentImag = spherical ? phase.sph2xyz(im) : im;
            site.phase = v[6];
        }
        // Takes the row among the magnetic sites, j, and not the site number s.
        phase.calcMoment(int(j));
    }
}

// Atom counts before and after a commit, for telling whether the edit changed them. The memory
// estimate uses cellbudget::Counts instead.
struct Counts
{
    int sites = 0, cellAtoms = 0, magneticCellAtoms = 0;
};

// What the cells would hold once the record is written: the rows that give or keep a record, the magnetic
// rows, and the operations the record's table or the phase's group applies.
cellbudget::Counts countsAfterWrite(const MagMode& phase, const PhaseEdit& edit,
                                    const std::map<std::string, Element>& elements)
{
    cellbudget::Counts c = cellbudget::ofPhase(phase);
    std::size_t sites = 0;
    for (std::size_t r = 0; r < std::max(edit.sites.size(), phase.sites.size()); ++r) {
        const bool kept = r < phase.sites.size() && phase.sites[r];
        // Follows writeSites: a recognised row gives a record, an unrecognised one keeps what it
        // had, and records past the end of the table stay. With 3 records and a table of 5 rows,
        // of which the last is blank and the others recognised, the count is 4.
        if (r < edit.sites.size() ? edit.sites[r].recognised || kept : kept) ++sites;
    }
    c.sites = sites;
    if (!edit.sites.empty()) {
        std::vector<QString> labels;
        labels.reserve(edit.sites.size());
        for (const SiteRow& row : edit.sites)
            labels.push_back(row.label);
        c.magneticSites = sitecalc::magneticRows(labels, elements, phase).size();
    }
    // A magnetic or superspace group brings its own operations, so the count taken from the phase
    // stands. Otherwise each table row counts once for itself and once per centring: 8 rows with 3
    // centrings make 32. An empty table still counts as one operation.
    if (!phase.useMSG && !phase.useMSSG) {
        const std::size_t perRow = 1 + structurecalc::operatorTableCentrings(phase.centringLetter).size();
        const std::size_t rows = std::min(edit.operators.size(),
                                          std::size_t(std::max(0, edit.irrepCount)) *
                                              std::size_t(std::max(0, edit.operatorCount)));
        c.magneticOperations = std::max<std::size_t>(rows * perRow, 1);
    }
    return c;
}

// Magnetic atoms are counted by label in the generated cell, so the two cell counts mean something
// only after gencell has run. Null sites are included in the site count.
Counts countModel(const MagMode& phase, const std::map<std::string, Element>& elements)
{
    const auto magnetic = [&elements](const AtomInfo* a) {
        return a && structurecalc::isMagneticLabel(a->label, elements);
    };
    Counts n;
    n.sites = int(phase.sites.size());
    n.cellAtoms = int(phase.cellAtoms.size());
    n.magneticCellAtoms = int(std::count_if(phase.cellAtoms.begin(), phase.cellAtoms.end(), magnetic));
    return n;
}

} // namespace

namespace {

// The pure translations of the group the position parts of a block's rows generate (bounded: a table that
// is no group within a few hundred products gives what it reached).
std::vector<Eigen::Vector3d> translationsOfClosure(const PhaseEdit& edit, int block, int n)
{
    std::vector<std::pair<Eigen::Matrix3d, Eigen::Vector3d>> ops;
    for (int k = 0; k < n; ++k) {
        const std::size_t e = std::size_t(k + block * n);
        if (e >= edit.operators.size()) break;
        Eigen::Vector3d t = edit.operators[e].translation;
        bringToCell(t);
        ops.push_back({edit.operators[e].rotation, t});
    }
    const auto same = [](const std::pair<Eigen::Matrix3d, Eigen::Vector3d>& a,
                         const std::pair<Eigen::Matrix3d, Eigen::Vector3d>& b) {
        const Eigen::Vector3d d = a.second - b.second;
        return (a.first - b.first).cwiseAbs().maxCoeff() < 1e-6 &&
               (d - d.array().round().matrix()).cwiseAbs().maxCoeff() < 1e-6;
    };
    // The list grows while it is walked, so new products are themselves multiplied later. j stops
    // at i and both orders are tried, which covers the pairs of each new entry with the earlier
    // ones. Indices are used because push_back may move the elements.
    for (std::size_t i = 0; i < ops.size() && ops.size() < 400; ++i)
        for (std::size_t j = 0; j <= i && ops.size() < 400; ++j)
            for (const auto& [x, y] : {std::make_pair(i, j), std::make_pair(j, i)}) {
                // Applying y and then x gives rotation Rx Ry and translation Rx ty + tx. Two rows
                // with the same twofold rotation about z and translations 0 and (1/2, 0, 0) give
                // the identity with (1/2, 0, 0), a translation neither row shows by itself.
                std::pair<Eigen::Matrix3d, Eigen::Vector3d> c{ops[x].first * ops[y].first,
                                                              ops[x].first * ops[y].second + ops[x].second};
                bringToCell(c.second);
                if (std::none_of(ops.begin(), ops.end(), [&](const auto& o) { return same(o, c); }))
                    ops.push_back(c);
            }
    std::vector<Eigen::Vector3d> out;
    for (const auto& o : ops)
        if ((o.first - Eigen::Matrix3d::Identity()).cwiseAbs().maxCoeff() < 1e-9) out.push_back(o.second);
    return out;
}

} // namespace

// Builds the four parallel lists anew, block after block: the record's rows first, then the
// centrings and cell translations those rows do not supply. takeStoredOperators relies on this
// order to tell the two apart.
void writeOperators(MagMode& phase, const PhaseEdit& edit)
{
    std::vector<Eigen::Matrix3d> rotations, moments;
    std::vector<Eigen::Vector3d> translations;
    std::vector<double> phaseFactors;
    const std::vector<Eigen::Vector3d> centrings = structurecalc::operatorTableCentrings(phase.centringLetter);
    // A cell larger than the group's own ((2a, b, c) of a P group) holds pure translations no letter names:
    // without their rows the magnetic cell would hold the images of one of the smaller cells only. A table
    // whose rows give such a translation themselves (an anti-translation of a magnetic file) keeps its own.
    std::vector<Eigen::Vector3d> extra;
    for (const Symmetry_operator& op : phase.operators) {
        if ((op.rotation - Eigen::Matrix3d::Identity()).cwiseAbs().maxCoeff() > 1e-9) continue;
        Eigen::Vector3d t = op.translation;
        // Removes whole lattice steps, so (1, 0, 0) or (0, -1, 0) becomes zero and is skipped on
        // the next line as no real translation.
        t -= t.array().round().matrix();
        if (t.cwiseAbs().maxCoeff() < 1e-6) continue;
        bringToCell(t);
        const bool known = std::any_of(centrings.begin(), centrings.end(), [&t](const Eigen::Vector3d& u) {
            // Compared up to whole lattice steps, so that 0.9999999 and 0 count as equal.
            const Eigen::Vector3d d = u - t;
            return (d - d.array().round().matrix()).cwiseAbs().maxCoeff() < 1e-6;
        });
        if (!known) extra.push_back(t);
    }
    const int n = edit.operatorCount;
    for (int j = 0; j < edit.irrepCount; ++j) {
        std::vector<Eigen::Vector3d> ownTranslations; // the block's rows of identity rotation
        for (int k = 0; k < n; ++k) {
            const std::size_t e = std::size_t(k + j * n);
            if (e >= edit.operators.size()) break; // a block the table does not hold (yet)
            const OperatorRow& op = edit.operators[e];
            rotations.push_back(op.rotation);
            translations.push_back(op.translation);
            moments.push_back(op.moment);
            phaseFactors.push_back(op.phase);
            if ((op.rotation - Eigen::Matrix3d::Identity()).cwiseAbs().maxCoeff() < 1e-9)
                ownTranslations.push_back(op.translation);
        }
        std::vector<Eigen::Vector3d> blockCentrings = centrings;
        if (!extra.empty()) {
            // The search goes through the products of the rows, since a translation may arise from
            // two of them without having a row. It runs only if there are extra translations to
            // look for.
            const std::vector<Eigen::Vector3d> given = translationsOfClosure(edit, j, n);
            for (const Eigen::Vector3d& t : extra)
                if (std::none_of(given.begin(), given.end(), [&t](const Eigen::Vector3d& u) {
                        const Eigen::Vector3d d = u - t;
                        return (d - d.array().round().matrix()).cwiseAbs().maxCoeff() < 1e-6;
                    }))
                    blockCentrings.push_back(t);
        }
        for (const Eigen::Vector3d& t : blockCentrings) {
            // A table that lists the whole group (a magnetic file's own operations) holds its centrings
            // already, some maybe with time reversal: a second row would contradict them.
            const bool held = std::any_of(ownTranslations.begin(), ownTranslations.end(), [&t](const Eigen::Vector3d& u) {
                const Eigen::Vector3d d = u - t;
                return (d - d.array().round().matrix()).cwiseAbs().maxCoeff() < 1e-6;
            });
            if (held) continue;
            rotations.push_back(Eigen::Matrix3d::Identity());
            translations.push_back(t);
            moments.push_back(Eigen::Matrix3d::Identity());
            // The phase follows the propagation vector: k = (1/2, 0, 0) and t = (1/2, 1/2, 0) give
            // 0.25. write therefore stores the new vector before it calls this function.
            phaseFactors.push_back(phase.propagationVector.dot(t));
        }
    }
    phase.operatorRotations = std::move(rotations);
    phase.operatorTranslations = std::move(translations);
    phase.operatorMomentMatrices = std::move(moments);
    phase.operatorPhases = std::move(phaseFactors);
}

// Puts the whole record into the phase without generating cells. tables.elements must be set,
// while a null tables.groups skips the naming of the Wyckoff positions and so gives no warnings.
// commitWithin may call it more than once for one edit, so it has to give the same result when
// repeated.
QStringList write(MagMode& phase, const PhaseEdit& edit, const Tables& tables)
{
    writeSites(phase, edit, *tables.elements);

    const structurecalc::Cell& cell = edit.cell;
    phase.setCell(cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]);

    const Eigen::Vector3d k = structurecalc::snapPropagationVector(edit.k);
    phase.propagationVector = k;
    // The first arm of the star is the propagation vector itself and is kept equal to it; other
    // arms are left as they are.
    if (phase.propagationVectorStar.empty())
        phase.propagationVectorStar.push_back(k);
    else
        phase.propagationVectorStar.front() = k;
    phase.inBrillouinZone = edit.inBrillouinZone;

    writeOperators(phase, edit);
    phase.numberOfOperators = edit.operatorCount;
    phase.numberOfIrreps = edit.irrepCount;
    // One entry per magnetic site, so this waits until writeSites has set the list.
    phase.basisVectors.resize(phase.magneticSites.size());

    QStringList warnings;
    if (tables.groups)
        warnings = identifyWyckoffPositions(phase, wyckoffSource(phase, edit, *tables.groups), *tables.groups);
    phase.irrepOfComponent = edit.componentIrreps;
    // Comes last because it needs the new site records and, for a susceptibility phase, the cell
    // in which the field direction is worked out.
    writeSpins(phase, edit);
    return warnings;
}

// Builds the cells again from the phase as it stands, without a record. Unlike commit it does not
// catch a failed allocation: the exception reaches the caller, with the phase unchanged.
void regenerate(MagMode& phase)
{
    // Built beside the phase: should the memory run short, the phase keeps the cells it had.
    const std::unique_ptr<MagMode> built = phaseexchange::copyWithoutCells(phase);
    built->rebuildCell = true;
    built->gencell();
    built->genmagcell();
    built->rebuildCell = false;
    phaseexchange::swapDescription(phase, *built);
}

QString outOfMemory(std::size_t sites)
{
    return QStringLiteral("There is not enough memory to build the cells of %1 sites: nothing was changed. "
                          "Remove sites or choose a smaller group and try again.")
        .arg(sites);
}

// The part of a commit that runs on the copy. `before` holds the counts of the original phase; a
// refusal is left in result.refused, and the caller then drops the copy.
static void commitWithin(MagMode& phase, const PhaseEdit& edit, const Tables& tables, const Hooks& hooks,
                         const Counts& before, CommitResult& result)
{
    // Each message goes into the result and, where a hook is set, to the window at once.
    const auto say = [&](const QStringList& texts) {
        for (const QString& t : texts) {
            result.warnings << t;
            if (hooks.warn) hooks.warn(t);
        }
    };
    const auto dropBasisVectors = [&] {
        phase.useIrrepsBasisVectors = phase.useBasisVectors = false;
        result.basisVectorsDropped = true;
        if (hooks.basisVectorsDropped) hooks.basisVectorsDropped();
    };
    if (hooks.beforeWrite) hooks.beforeWrite(phase);
    // Both values are taken here because write replaces them.
    const Eigen::Vector3d kOld = phase.propagationVector;
    const int magneticSitesBefore = int(phase.magneticSites.size());

    say(write(phase, edit, tables));
    // Irreps belong to one propagation vector, so a move beyond 1e-6 makes them void.
    if ((phase.propagationVector - kOld).norm() > 1e-6 && !phase.irreps.irrepMatrices.empty()) {
        phase.irreps = Irreps();
        result.irrepsReset = true;
        dropBasisVectors();
        say({QStringLiteral("Propagation vector changed, irreps reset!")});
        // With useBasisVectors now off, the spin rows are read as moments and no longer as
        // coefficients, so the record is written again under the new flags.
        say(write(phase, edit, tables));
    }
    // A table whose rows give one operation two moment matrices would give each copy whichever product the
    // generation meets first: it is refused by its rows, before the phase is changed.
    if (const QString conflict = sitesymmetry::tableConflict(phase); !conflict.isEmpty()) {
        result.refused = conflict;
        say({conflict});
        return;
    }
    // A tensor typed or stored against its site's symmetry would give each copy of the site whatever the
    // operation that made it gives: it is averaged over the site's operations, with a word.
    say(sitesymmetry::symmetriseTensors(phase));
    // So is a moment that the operations keeping its site (a magnetic group's or the table's) do not keep.
    say(sitesymmetry::symmetriseMoments(phase));
    phase.rebuildCell = true;
    phase.gencell();
    // Counted only now, because the copy starts without cells and gencell has just filled them.
    const Counts after = countModel(phase, *tables.elements);
    const int magneticSitesAfter = int(phase.magneticSites.size());
    if ((magneticSitesBefore != magneticSitesAfter || before.magneticCellAtoms != after.magneticCellAtoms) &&
        !phase.irreps.irrepMatrices.empty()) {
        phase.irreps = Irreps();
        // Here the basis vectors are dropped only if they came from the irreps; after a change of
        // the propagation vector they are dropped in any case.
        if (phase.useIrrepsBasisVectors) dropBasisVectors();
        result.irrepsCleared = true;
        say({QStringLiteral("Number of magnetic atoms changed, irreps cleared!")});
        say(write(phase, edit, tables));
        phase.gencell();
    }
    result.atomCountsChanged = before.sites != after.sites || magneticSitesBefore != magneticSitesAfter ||
                               before.cellAtoms != after.cellAtoms ||
                               before.magneticCellAtoms != after.magneticCellAtoms;
    // The hook runs between the two generations and sees the working copy, so a pointer to it must
    // not be kept for use after the commit.
    if (hooks.betweenCells) hooks.betweenCells(phase);
    phase.genmagcell();
    phase.rebuildCell = false;
}

// An empty text means that the estimated cells fit into the memory now free. Nothing is written,
// so it can be asked ahead of a commit.
QString cellProblem(const MagMode& phase, const PhaseEdit& edit, const std::map<std::string, Element>& elements)
{
    return cellbudget::problem(countsAfterWrite(phase, edit, elements), cellbudget::freeMemory());
}

// A text in result.refused means the phase was not changed; the same text is also among the
// warnings. Hooks may have run by then, since a conflict in the table or a lack of memory shows
// only after beforeWrite.
CommitResult commit(MagMode& phase, const PhaseEdit& edit, const Tables& tables, const Hooks& hooks)
{
    CommitResult result;
    // A cell too large for the machine is refused before anything of the record is written.
    const QString tooLarge = cellProblem(phase, edit, *tables.elements);
    if (!tooLarge.isEmpty()) {
        result.refused = tooLarge;
        result.warnings << tooLarge;
        if (hooks.warn) hooks.warn(tooLarge);
        return result;
    }
    // A new propagation vector must still be one the domains carry onto their arms.
    std::vector<Eigen::Vector3d> star = phase.propagationVectorStar;
    // Snapped and put in the first place just as write does it, so that the domains are tested
    // against the star that would be stored.
    const Eigen::Vector3d k = structurecalc::snapPropagationVector(edit.k);
    if (star.empty())
        star.push_back(k);
    else
        star.front() = k;
    const QString arms = domainarms::problem(phase.magneticDomains, star, k);
    if (!arms.isEmpty()) {
        result.refused = arms;
        result.warnings << arms;
        if (hooks.warn) hooks.warn(arms);
        return result;
    }
    // The record is written and the cells built on a copy that then changes places with the phase: an
    // allocation that fails on the way leaves the phase as it was, and the program running.
    try {
        // Counted on the phase itself: the copy has no cells, and its zero counts would make an
        // unchanged structure look changed.
        const Counts before = countModel(phase, *tables.elements);
        const std::unique_ptr<MagMode> built = phaseexchange::copyWithoutCells(phase);
        commitWithin(*built, edit, tables, hooks, before, result);
        if (!result.refused.isEmpty()) return result;
        phaseexchange::swapDescription(phase, *built);
    } catch (const std::bad_alloc&) {
        QStringList warnings = result.warnings;
        // Flags such as irrepsReset describe the lost copy, so the result starts afresh; the
        // warnings already shown are kept and the refusal is added to them.
        result = CommitResult();
        result.refused = outOfMemory(edit.sites.size());
        result.warnings = warnings << result.refused;
        if (hooks.warn) hooks.warn(result.refused);
    }
    return result;
}

} // namespace phaseedit
