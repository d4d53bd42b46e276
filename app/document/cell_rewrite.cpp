#include "cell_rewrite.h"

#include "spacegroup_entry.h"
#include "structure_sites_calc.h"

#include "model/cell_moments.h"
#include "model/magmode.h"
#include "symmetry/rotmats.h"

#include <algorithm>
#include <unordered_map>

namespace cellrewrite {
namespace {

// Display settings of site s, where the phase has them.
void takeDisplay(const MagMode& phase, int s, SiteRow& row)
{
    const auto& pc = phase.plotControls;
    const auto in = [s](const auto& list) { return s >= 0 && std::size_t(s) < list.size(); };
    if (in(pc.show)) row.plot = pc.show[std::size_t(s)];
    if (in(pc.colors) && pc.colors[std::size_t(s)].isValid()) {
        const RgbaColor& c = pc.colors[std::size_t(s)];
        row.colour = RgbaColor(c.red, c.green, c.blue);
    }
    if (in(pc.atomScale)) row.atomSize = pc.atomScale[std::size_t(s)];
    if (in(pc.spinScale)) row.spinSize = pc.spinScale[std::size_t(s)];
}

SiteRow rowOf(const MagMode& phase, const AtomInfo& atom, const std::map<std::string, Element>& user)
{
    SiteRow row;
    row.label = atom.label;
    row.position = atom.position;
    row.B = atom.B;
    row.occupancy = atom.occupancy;
    row.sourceSite = atom.siteIndex;
    takeDisplay(phase, atom.siteIndex, row);
    row.magnetic = sitecalc::labelIsMagnetic(QString::fromStdString(atom.label), user);
    return row;
}

const AtomInfo* magneticAtomAt(const MagMode& phase, const AtomInfo& atom)
{
    if (phase.magneticCellAtoms.empty()) return nullptr;
    for (const AtomInfo* m : phase.magneticCellAtoms.front())
        if (m && m->label == atom.label && (m->position - atom.position).norm() < 1e-6) return m;
    return nullptr;
}

bool fail(QString* why, const QString& text)
{
    if (why) *why = text;
    return false;
}

} // namespace

Representation representationOf(const MagMode& phase)
{
    if (phase.localSusceptibility) return Representation::Susceptibility;
    if (phase.useBasisVectors) return Representation::BasisVectors;
    if (phase.sphericalCoordinates) return Representation::Spherical;
    return Representation::Cartesian;
}

std::array<double, 7> spinBoxes(const MagMode& phase, Representation r, const Eigen::Vector3d& re,
                                const Eigen::Vector3d& im, double phaseTurns, const Eigen::Matrix3d& chi)
{
    switch (r) {
    case Representation::Susceptibility:
        return {chi(0, 0), chi(1, 1), chi(2, 2), chi(0, 1), chi(0, 2), chi(1, 2), phase.appliedField.norm()};
    case Representation::Spherical: {
        const Eigen::Vector3d s = phase.xyz2sph(re), t = phase.xyz2sph(im);
        return {s[0], s[1], s[2], t[0], t[1], t[2], phaseTurns};
    }
    case Representation::Cartesian:
    case Representation::BasisVectors: break;
    }
    return {re[0], re[1], re[2], im[0], im[1], im[2], phaseTurns};
}

bool checkRowCount(std::int64_t rows, QString* why)
{
    if (rows < 1) return fail(why, QStringLiteral("The new cell holds no atom."));
    if (rows > kMaxSiteRows)
        return fail(why, QStringLiteral("The new cell would hold %1 atoms; the site table takes at most %2.")
                             .arg(rows)
                             .arg(kMaxSiteRows));
    return true;
}

bool p1Rows(const MagMode& phase, const std::map<std::string, Element>& userElements, Representation r,
            std::vector<SiteRow>& rows, QString* why)
{
    if (!checkRowCount(std::int64_t(phase.cellAtoms.size()), why)) return false;
    std::vector<SiteRow> out;
    out.reserve(phase.cellAtoms.size());
    for (const AtomInfo* atom : phase.cellAtoms) {
        if (!atom) return fail(why, QStringLiteral("The cell of the phase is incomplete; apply it first."));
        SiteRow row = rowOf(phase, *atom, userElements);
        if (row.magnetic) {
            if (const AtomInfo* m = magneticAtomAt(phase, *atom)) {
                row.spinKnown = true;
                row.spin = spinBoxes(phase, r, m->moment.real(), m->moment.imag(), 0.0, m->localChi);
            }
        }
        out.push_back(std::move(row));
    }
    rows = std::move(out);
    return true;
}

bool parseMultiples(const QString& text, Multiples& out, QString* why)
{
    const auto digit = [&text](int i) { return i >= 0 && i < text.size() && text[i].isDigit() && text[i].unicode() < 128; };
    // First digit (or non-digit) at or after `from`; -1 when there is none or `from` is absent.
    const auto find = [&](int from, bool wantDigit) {
        if (from < 0) return -1;
        for (int i = from; i < text.size(); ++i)
            if (digit(i) == wantDigit) return i;
        return -1;
    };
    const int p1 = find(0, true), e1 = find(p1, false);
    const int p2 = find(e1, true), e2 = find(p2, false);
    const int p3 = find(e2, true), e3 = find(p3, false);
    // Digits as a 64-bit number, saturated far above the limit.
    const auto number = [&text](int from, int to) {
        std::int64_t n = 0;
        for (int i = from; i < to; ++i)
            n = std::min<std::int64_t>(n * 10 + (text[i].unicode() - '0'), std::int64_t(1) << 40);
        return n;
    };
    const std::int64_t na = e1 >= 0 && p1 < e1 ? number(p1, e1) : 1;
    const std::int64_t nb = e2 >= 0 && p2 < e2 ? number(p2, e2) : 1;
    const std::int64_t nc = p3 < 0 ? 1 : number(p3, e3 < 0 ? int(text.size()) : e3);
    for (std::int64_t n : {na, nb, nc}) {
        if (n < 1) return fail(why, QStringLiteral("The multiples must be whole numbers of at least 1."));
        if (n > kMaxSiteRows)
            return fail(why, QStringLiteral("A multiple of %1 is too large; the site table takes at most %2 atoms.")
                                 .arg(n)
                                 .arg(kMaxSiteRows));
    }
    out = {int(na), int(nb), int(nc)};
    return true;
}

std::int64_t supercellRowCount(const Multiples& m, std::size_t cellAtoms)
{
    return std::int64_t(m.na) * std::int64_t(m.nb) * std::int64_t(m.nc) * std::int64_t(cellAtoms);
}

bool supercellRows(const MagMode& phase, const std::map<std::string, Element>& userElements, const Multiples& m,
                   std::vector<SiteRow>& rows, QString* why)
{
    if (m.na < 1 || m.nb < 1 || m.nc < 1)
        return fail(why, QStringLiteral("The multiples must be whole numbers of at least 1."));
    if (!checkRowCount(supercellRowCount(m, phase.cellAtoms.size()), why)) return false;
    const Representation r = representationOf(phase);
    std::vector<SiteRow> copies;
    for (const AtomInfo* atom : phase.cellAtoms) {
        if (!atom) return fail(why, QStringLiteral("The cell of the phase is incomplete; apply it first."));
        SiteRow row = rowOf(phase, *atom, userElements);
        row.position = atom->position.cwiseQuotient(Eigen::Vector3d(m.na, m.nb, m.nc));
        if (row.magnetic) {
            row.spinKnown = true;
            row.spin = spinBoxes(phase, r, atom->momentReal, atom->momentImag, atom->phase, atom->localChi);
        }
        copies.push_back(std::move(row));
    }
    std::vector<SiteRow> out;
    out.reserve(std::size_t(supercellRowCount(m, copies.size())));
    for (int i = 0; i < m.na; ++i)
        for (int k = 0; k < m.nb; ++k)
            for (int l = 0; l < m.nc; ++l)
                for (const SiteRow& c : copies) {
                    out.push_back(c);
                    out.back().position += Eigen::Vector3d(double(i) / m.na, double(k) / m.nb, double(l) / m.nc);
                }
    rows = std::move(out);
    return true;
}

std::vector<SiteRow> siteRows(const MagMode& phase, const std::vector<AtomInfo>& sites,
                              const std::map<std::string, Element>& userElements)
{
    const Representation r = representationOf(phase);
    std::vector<SiteRow> rows;
    rows.reserve(sites.size());
    for (std::size_t j = 0; j < sites.size(); ++j) {
        const AtomInfo& s = sites[j];
        SiteRow row = rowOf(phase, s, userElements);
        row.sourceSite = int(j);
        takeDisplay(phase, int(j), row);
        if (row.magnetic) {
            row.spinKnown = true;
            row.spin = spinBoxes(phase, r, s.momentReal, s.momentImag, s.phase, s.localChi);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

ResetMode resetModeFromText(const QString& text)
{
    if (text.contains(QLatin1String("lattice"))) return {true, false};
    if (text.contains(QLatin1String("atomic"))) return {false, true};
    if (text.contains(QLatin1String("both"))) return {true, true};
    return {};
}

namespace {

// The transformation a reset undoes: the magnetic group's setting, the superspace group's, else the inverse
// of the space-group setting.
Symmetry_operator undoneSetting(const MagMode& phase)
{
    if (phase.useMSG) return phase.msgTransformation;
    if (phase.useMSSG) return phase.mssgTransformation;
    return phase.sgTransformation.inverse();
}

} // namespace

std::vector<AtomInfo> resetSetting(MagMode& phase, const ResetMode& mode)
{
    const Symmetry_operator undo = undoneSetting(phase);
    // Cell and positions both taken back: the same crystal in the standard axes, into which a space group's
    // or a superspace group's moments (components), its operator table and k are carried as well. A
    // magnetic or superspace group's coefficients belong to the setting's basis vectors: its moments are read
    // from the cell and carried back as components, which the group read again in the standard axes
    // generates alike. (Its vectors in the order Re x, Im x, Re y, ... are no split into real and imaginary
    // halves either, whose coefficients a reversed internal coordinate could conjugate.)
    const bool groupCoefficients = (phase.useMSG || phase.useMSSG) && phase.useBasisVectors;
    const bool newAxes =
        mode.cell && mode.positions && !(undo.rotation.isIdentity(1e-12) && undo.translation.isZero(1e-12));
    cellmoments::Cell before;
    const Eigen::Vector3d oldLengths(phase.realBasisVectors[0].norm(), phase.realBasisVectors[1].norm(),
                                     phase.realBasisVectors[2].norm());
    if (newAxes) {
        before = cellmoments::of(phase);
        cellmoments::turnOperatorRows(phase, undo);
        if (groupCoefficients && !before.empty()) {
            phase.useBasisVectors = false;
            phase.useIrrepsBasisVectors = false;
        }
    }
    // In the same axes (the cell and positions kept as numbers, or only the origin or the internal
    // coordinate changed) a magnetic or superspace group's coefficients still belong to the setting's basis
    // vectors, which the group read again in the standard setting no longer has at the site: its moments are
    // read from the cell and kept as the components they are.
    cellmoments::Cell sameAxes;
    if (!newAxes && groupCoefficients && !phase.useIrrepsBasisVectors) {
        sameAxes = cellmoments::of(phase);
        if (!sameAxes.empty()) {
            phase.useBasisVectors = false;
            phase.useIrrepsBasisVectors = false;
        }
    }
    phase.sgTransformation = undo; // read by the splitting below only
    std::vector<AtomInfo> sites = phase.createSplitSites({}, mode.cell, mode.positions, -1);
    if (!sameAxes.empty()) {
        for (std::size_t i = 0; i < phase.sites.size() && i < sites.size(); ++i) {
            delete phase.sites[i];
            phase.sites[i] = new AtomInfo(sites[i]);
        }
        // A site the reset moved (the origin alone) is looked up where it stood.
        cellmoments::give(phase, sameAxes, mode.positions ? undo : Symmetry_operator());
        for (std::size_t i = 0; i < phase.sites.size() && i < sites.size(); ++i)
            sites[i] = *phase.sites[i];
    }
    if (newAxes) {
        for (std::size_t i = 0; i < phase.sites.size() && i < sites.size(); ++i) {
            delete phase.sites[i];
            phase.sites[i] = new AtomInfo(sites[i]);
        }
        cellmoments::followAxes(phase, undo.rotation, oldLengths, before.empty());
        cellmoments::give(phase, before, undo);
        for (std::size_t i = 0; i < phase.sites.size() && i < sites.size(); ++i)
            sites[i] = *phase.sites[i];
        // The operations of the setting are not those of the standard axes (a centring of the setting's cell
        // is none of these): a tabled group is read again from its symbol, listed operations are written in
        // the new axes.
        SpaceGroupSymbols tabled;
        if (!tabled.getGenerators(phase.spaceGroup).isEmpty()) {
            phase.operators.clear();
        } else {
            const Eigen::Matrix3d& P = undo.rotation;
            const Eigen::Matrix3d Pi = P.inverse();
            for (Symmetry_operator& op : phase.operators) {
                Eigen::Vector3d t = Pi * (op.rotation * undo.translation + op.translation - undo.translation);
                bringToCell(t);
                op = Symmetry_operator(Eigen::Matrix3d(Pi * op.rotation * P), t, op.timeReversal);
            }
            phase.operators = spacegroupentry::distinctOperations(phase.operators);
        }
    }
    // The superspace setting's fourth row relabelled k on the way in (k' = P^T (eps k + q), with
    // x4' = q.x + eps x4 + c4), eps = -1 conjugated the moments and c4 turned them: all taken off again with
    // the setting.
    const Eigen::Matrix4d& C = undo.rotation4;
    if (phase.useMSSG && undo.superspace && C.allFinite() && std::abs(std::abs(C(3, 3)) - 1) < 1e-9) {
        const Eigen::Vector3d q = C.block<1, 3>(3, 0).transpose();
        phase.propagationVector = C(3, 3) * (phase.propagationVector - q);
        for (Eigen::Vector3d& arm : phase.propagationVectorStar)
            arm = C(3, 3) * (arm - q);
        // The offset c4 turned each amplitude by e^(-2 pi i c4) after the conjugation: turned back before it.
        const double c4 = undo.translation4[3];
        const std::complex<double> turn = std::exp(std::complex<double>(0, 2 * 3.141592653589793 * c4));
        const double phi0 = phase.operatorPhases.empty() ? 0.0 : phase.operatorPhases.front();
        const auto back = [&](AtomInfo& site) {
            if (c4 != 0) cellmoments::turnMoment(site, turn);
            if (C(3, 3) < 0) cellmoments::conjugateMoment(site, phi0);
        };
        for (AtomInfo& site : sites)
            back(site);
        if (newAxes)
            for (AtomInfo* site : phase.sites)
                if (site) back(*site);
    }
    phase.sgTransformation = Symmetry_operator();
    if (phase.useMSG)
        phase.msgTransformation = Symmetry_operator();
    else if (phase.useMSSG)
        phase.mssgTransformation = Symmetry_operator(1, Eigen::Matrix4d::Identity(), Eigen::Vector4d::Zero());
    return sites;
}

Eigen::Vector3d scaledPropagationVector(const Eigen::Vector3d& k, const Multiples& m)
{
    return k.cwiseProduct(Eigen::Vector3d(m.na, m.nb, m.nc));
}

bool readGroup(MagMode& phase, const QString& text, const GroupTables& tables)
{
    const spacegroupentry::Normalised typed = spacegroupentry::normalise(text);
    QString symbol = typed.symbol;
    const spacegroupentry::Choice choice = spacegroupentry::originChoice(symbol);
    if (choice.kind != spacegroupentry::Choice::None) symbol = choice.symbol;
    const spacegroupentry::Reading reading =
        spacegroupentry::read(symbol, typed.numbered, tables.symbols, tables.magnetic, tables.superSpace, phase);
    if (!reading.understood()) return false;
    spacegroupentry::writeInto(reading, phase);
    return true;
}

phaseedit::PhaseEdit keptPanels(phaseedit::PhaseEdit panels, const phaseedit::PhaseEdit& stored, bool group)
{
    panels.sites = stored.sites;
    panels.spins = stored.spins;
    panels.componentIrreps = stored.componentIrreps;
    if (group) {
        panels.groupSymbol = stored.groupSymbol;
        panels.groupKnown = stored.groupKnown;
        panels.firstChoice = stored.firstChoice;
        panels.inBrillouinZone = stored.inBrillouinZone;
    }
    return panels;
}

namespace {

// The spin values of a magnetic row whose moment is not known: no moment, or no tensor in the field.
std::array<double, 7> noMoment(const MagMode& phase, Representation r)
{
    std::array<double, 7> v{};
    if (r == Representation::Susceptibility) v[6] = phase.appliedField.norm();
    return v;
}

// The phase's record with `rows` as its site rows. The spin rows are those the commit will make magnetic
// (sitecalc::magneticRows on the phase as it stands), each with its row's values and the irrep assignment
// of its source site's spin row.
phaseedit::PhaseEdit withRows(const MagMode& phase, const phaseedit::Surroundings& around,
                              const std::vector<SiteRow>& rows, Representation r)
{
    static const std::map<std::string, Element> none;
    const std::map<std::string, Element>& elements = around.elements ? *around.elements : none;
    phaseedit::PhaseEdit e = phaseedit::recordOf(phase, around);
    e.sites.clear();
    e.sites.reserve(rows.size());
    std::vector<QString> labels;
    labels.reserve(rows.size());
    for (std::size_t j = 0; j < rows.size(); ++j) {
        const SiteRow& row = rows[j];
        phaseedit::SiteRow s;
        s.label = QString::fromStdString(row.label);
        s.recognised = sitecalc::labelIsRecognised(s.label, elements);
        s.position = row.position;
        s.occupancy = row.occupancy;
        s.B = row.B;
        s.show = row.plot;
        // The panels draw colours opaque; a row without one takes the palette's, as a new row does.
        if (row.colour.isValid())
            s.colour = RgbaColor(row.colour.red, row.colour.green, row.colour.blue, 255);
        else if (!around.palette.empty())
            s.colour = around.palette[j % around.palette.size()];
        s.atomSize = row.atomSize;
        s.spinSize = row.spinSize;
        labels.push_back(s.label);
        e.sites.push_back(std::move(s));
    }
    const std::vector<int> magnetic = sitecalc::magneticRows(labels, elements, phase);
    const Eigen::MatrixXi& assigned = phase.irrepOfComponent;
    e.spins.clear();
    e.componentIrreps = Eigen::MatrixXi::Zero(Eigen::Index(magnetic.size()), 6);
    // Each source site's first spin row, found once: a search per row is quadratic in big models.
    std::unordered_map<int, Eigen::Index> spinRowOf;
    for (std::size_t j = 0; j < phase.magneticSites.size(); ++j)
        spinRowOf.emplace(phase.magneticSites[j], Eigen::Index(j));
    for (std::size_t m = 0; m < magnetic.size(); ++m) {
        const SiteRow& row = rows[std::size_t(magnetic[m])];
        e.spins.push_back(row.spinKnown ? row.spin : noMoment(phase, r));
        const auto from = spinRowOf.find(row.sourceSite);
        if (from != spinRowOf.end() && from->second < assigned.rows() && assigned.cols() == 6)
            e.componentIrreps.row(Eigen::Index(m)) = assigned.row(from->second);
    }
    return e;
}

} // namespace

bool p1Edit(MagMode& phase, const phaseedit::Surroundings& around, const GroupTables& tables,
            phaseedit::PhaseEdit& record, QString* why)
{
    static const std::map<std::string, Element> none;
    // The conversion switches basis vectors off: the moments are taken as components.
    const Representation r = phase.localSusceptibility   ? Representation::Susceptibility
                             : phase.sphericalCoordinates ? Representation::Spherical
                                                          : Representation::Cartesian;
    std::vector<SiteRow> rows;
    if (!p1Rows(phase, around.elements ? *around.elements : none, r, rows, why)) return false;
    if (!readGroup(phase, QStringLiteral("P1"), tables)) return fail(why, QStringLiteral("The group P1 is not known."));
    phase.irreps = Irreps();
    phase.useIrrepsBasisVectors = false;
    phase.useBasisVectors = false;
    record = withRows(phase, around, rows, r);
    // Every atom is a site with its moment as it was generated: the operator table has nothing left to
    // add, and its operations (and phases) would act on the moments again in a later supercell.
    record.operatorCount = 1;
    record.irrepCount = 1;
    record.operators.assign(1, phaseedit::OperatorRow());
    record.inBrillouinZone = !phase.isKequivalent(phase.propagationVector);
    return true;
}

bool supercellEdit(MagMode& phase, const phaseedit::Surroundings& around, const Multiples& m,
                   phaseedit::PhaseEdit& record, QString* why)
{
    static const std::map<std::string, Element> none;
    const std::string irreps = cellmoments::irrepsRefusal(phase);
    if (!irreps.empty())
        return fail(why, QStringLiteral("No supercell was made: %1.").arg(QString::fromStdString(irreps)));
    std::vector<SiteRow> rows;
    if (!supercellRows(phase, around.elements ? *around.elements : none, m, rows, why)) return false;
    cellmoments::turnDomainsAndTwins(
        phase, Symmetry_operator(Eigen::Vector3d(m.na, m.nb, m.nc).asDiagonal(), Eigen::Vector3d::Zero(), 1));
    // The phase's own basis vectors: each magnetic row of the supercell takes those of the site its atom
    // came from (the axes keep their directions, so the components stay).
    if (phase.useBasisVectors && !phase.useIrrepsBasisVectors && !phase.useMSG && !phase.useMSSG) {
        std::vector<Eigen::MatrixXd> perAtom;
        std::size_t first = 0;
        for (std::size_t i = 0; i < phase.sites.size(); ++i) {
            if (!phase.sites[i]) continue;
            const std::size_t end =
                std::min(std::size_t(std::max(phase.sites[i]->cellAtomEnd, 0)), phase.cellAtoms.size());
            const auto at = std::find(phase.magneticSites.begin(), phase.magneticSites.end(), int(i));
            const std::size_t row = std::size_t(at - phase.magneticSites.begin());
            for (std::size_t j = first; j < end; ++j)
                if (phase.cellAtoms[j] && phase.cellAtoms[j]->hasMagneticFormFactor)
                    perAtom.push_back(at != phase.magneticSites.end() && row < phase.basisVectors.size()
                                          ? phase.basisVectors[row]
                                          : Eigen::MatrixXd(0, 6));
            first = std::max(first, end);
        }
        std::vector<Eigen::MatrixXd> vectors;
        for (int n = 0; n < m.na * m.nb * m.nc; ++n)
            vectors.insert(vectors.end(), perAtom.begin(), perAtom.end());
        phase.basisVectors = std::move(vectors);
    }
    record = withRows(phase, around, rows, representationOf(phase));
    record.cell[0] *= m.na;
    record.cell[1] *= m.nb;
    record.cell[2] *= m.nc;
    // The same modulation in the reciprocal units of the enlarged cell.
    record.k = scaledPropagationVector(record.k, m);
    return true;
}

bool resetEdit(MagMode& phase, const phaseedit::Surroundings& around, const GroupTables& tables,
               const ResetMode& mode, phaseedit::PhaseEdit& record, QString* why)
{
    static const std::map<std::string, Element> none;
    // Positions carried into the standard axes while the cell stays in the setting's, or the cell while the
    // positions stay, would describe another crystal (the atoms at new fractions of the old cell or at old
    // fractions of the new one).
    if (mode.positions != mode.cell && !undoneSetting(phase).rotation.isIdentity(1e-12)) {
        if (why)
            *why =
                mode.positions
                    ? QStringLiteral(
                          "The setting of this phase changes the axes: resetting the atomic positions "
                          "without the lattice constants would put the atoms at the standard "
                          "setting's coordinates in this cell, another crystal. Choose \"convert "
                          "both\" to describe the same crystal in the standard setting. The phase is "
                          "unchanged.")
                    : QStringLiteral("The setting of this phase changes the axes: resetting the lattice "
                                     "constants without the atomic positions would leave the atoms at this "
                                     "setting's coordinates in the standard cell, another crystal. Choose "
                                     "\"convert both\" to describe the same crystal in the standard setting. "
                                     "The phase is unchanged.");
        return false;
    }
    const std::string irreps = cellmoments::irrepsRefusal(phase);
    if (!irreps.empty() && !phase.useMSG && !phase.useMSSG && (mode.cell || mode.positions) &&
        !(phase.sgTransformation.rotation.isIdentity(1e-12) &&
          phase.sgTransformation.translation.isZero(1e-12)))
        return fail(why,
                    QStringLiteral("The setting was not reset: %1.").arg(QString::fromStdString(irreps)));
    {
        // Tried on a copy first: a refused reset leaves the phase as it was.
        MagMode trial(phase);
        if (!checkRowCount(std::int64_t(resetSetting(trial, mode).size()), why)) return false;
    }
    const std::vector<AtomInfo> sites = resetSetting(phase, mode);
    // The group again, now in the identity setting (a text the tables no longer read keeps the group).
    readGroup(phase, phaseedit::entrySymbol(phase), tables);
    const std::vector<SiteRow> rows = siteRows(phase, sites, around.elements ? *around.elements : none);
    record = withRows(phase, around, rows, representationOf(phase));
    record.inBrillouinZone = !phase.isKequivalent(phase.propagationVector);
    return true;
}

} // namespace cellrewrite
