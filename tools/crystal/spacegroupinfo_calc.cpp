#include "spacegroupinfo_calc.h"

#include "model/cell_moments.h"
#include "model/magmode.h"
#include "model/moment_coefficients.h"
#include "model/wyckoff_match.h"
#include "symmetry/rotmats.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace sginfo {

namespace {

struct SystemRow
{
    const char* name;
    int first, last;
};

const SystemRow systems[] = {
    {"all", 1, 230},          {"triclinic", 1, 2},     {"monoclinic", 3, 15},  {"orthorhombic", 16, 74},
    {"tetragonal", 75, 142},  {"trigonal", 143, 167},  {"hexagonal", 168, 194}, {"cubic", 195, 230},
};

const QStringList originChoices = {QStringLiteral("Origin choice 1"), QStringLiteral("Origin choice 2")};
const QStringList axesChoices = {QStringLiteral("Rhombohedral axes"), QStringLiteral("Hexagonal axes")};

// -3, -4 and -6: their description names the inversion point, never an intrinsic translation.
bool isRotoinversion(const Symmetry_operator& op)
{
    const QString type = op.getOperatorType();
    return type == QLatin1String("-3") || type == QLatin1String("-4") || type == QLatin1String("-6");
}

} // namespace

std::pair<int, int> systemRange(const QString& system)
{
    for (const SystemRow& r : systems)
        if (system == QLatin1String(r.name)) return {r.first, r.last};
    return {168, 194};
}

QStringList listItems(const QString& system)
{
    QStringList items;
    const auto [first, last] = systemRange(system);
    for (int n = first; n <= last; ++n)
        items << QStringLiteral("%1: %2").arg(n).arg(SpaceGroupSymbols::getSpgByNumber(n));
    return items;
}

QString filterSystem(const QString& keyword)
{
    const int underscore = keyword.indexOf('_');
    return underscore < 0 ? keyword : keyword.left(underscore);
}

Label readLabel(const QString& text)
{
    Label l;
    QString s = text;
    s.remove(' ');
    if (s.endsWith('#')) {
        bool ok = false;
        const int n = s.left(s.size() - 1).toInt(&ok);
        if (ok && !SpaceGroupSymbols::getSpgByNumber(n).isEmpty()) s = SpaceGroupSymbols::getSpgByNumber(n);
    }
    const QString tag = s.right(4).left(3);
    if (tag == QLatin1String("_OC") || tag == QLatin1String("_RH")) {
        l.shown = s.left(s.lastIndexOf('_'));
        l.choices = tag == QLatin1String("_OC") ? originChoices : axesChoices;
        l.choice = std::clamp(s.right(1).toInt() - 1, 0, 1);
        l.key = l.shown + tag + QString::number(l.choice + 1);
        return l;
    }
    l.shown = s;
    l.key = s;
    if (SpaceGroupSymbols::hasOriginChoice(s)) {
        l.choices = originChoices;
        l.choice = 1;
        l.key += QStringLiteral("_OC2");
    } else if (SpaceGroupSymbols::hasAxesChoice(s)) {
        l.choices = axesChoices;
        l.choice = 1;
        l.key += QStringLiteral("_RH2");
    }
    return l;
}

QString keyForChoice(const QString& shown, const QStringList& choices, int choice)
{
    QString s = shown;
    s.remove(' ');
    if (choices.isEmpty() || choice < 0) return s;
    return s + (choices.front().startsWith(QLatin1String("Origin")) ? QStringLiteral("_OC") : QStringLiteral("_RH")) +
           QString::number(choice + 1);
}

QString describe(const Symmetry_operator& op)
{
    QString text = op.symbol;
    const bool roto = isRotoinversion(op);
    if (op.intrinsicTranslation.norm() > 1e-6 && !roto) text += op.intrinsicTranslationText;
    text += ' ' + op.location;
    if (roto) text += QStringLiteral("; ") + op.locationPointText;
    return text;
}

Listing listing(const QString& key, const std::vector<Symmetry_operator>& operations, const QString& setting)
{
    Listing out;
    // Title: the symbol, the setting text and the origin or axes named.
    const QString extra = setting.isEmpty() ? QString() : ' ' + setting;
    QString name = key + extra;
    const int underscore = key.lastIndexOf('_');
    if (underscore >= 0) {
        const QString base = key.left(underscore), tag = key.mid(underscore + 1, 2), last = key.right(1);
        if (tag == QLatin1String("OC"))
            name = base + QStringLiteral("%1 (Origin choice %2)").arg(extra, last);
        else if (tag == QLatin1String("RH") && last == QLatin1String("1"))
            name = base + QStringLiteral("%1 (Rhombohedral axes)").arg(extra);
        else if (tag == QLatin1String("RH") && last == QLatin1String("2"))
            name = base + QStringLiteral("%1 (Hexagonal axes)").arg(extra);
        else
            name = base;
    }
    const int n = int(operations.size());
    out.title = QStringLiteral("%1 operators in space group %2:").arg(n).arg(name);
    if (n == 0) return out;

    // The centring blocks: the table lists the operations of each centring translation together.
    const QChar L = key.isEmpty() ? QChar('P') : key.front();
    std::vector<std::pair<int, QString>> starts;
    const bool rhombohedralAxes = key.endsWith(QLatin1String("H1"));
    if (L == 'A' || L == 'B' || L == 'C' || L == 'I') {
        const char* second = L == 'A' ? "(0 1/2 1/2)+ set" : L == 'B' ? "(1/2 0 1/2)+ set"
                             : L == 'C' ? "(1/2 1/2 0)+ set" : "(1/2 1/2 1/2)+ set";
        starts = {{0, "(0 0 0)+ set"}, {n / 2, second}};
    } else if (L == 'F') {
        starts = {{0, "(0 0 0)+ set"}, {n / 4, "(0 1/2 1/2)+ set"}, {n / 2, "(1/2 0 1/2)+ set"},
                  {3 * (n / 4), "(1/2 1/2 0)+ set"}};
    } else if (L == 'R' && !rhombohedralAxes) {
        starts = {{0, "(0 0 0)+ set"}, {n / 3, "(1/3 2/3 2/3)+ set"}, {2 * (n / 3), "(2/3 1/3 1/3)+ set"}};
    } else {
        starts = {{0, QString()}};
    }
    for (std::size_t b = 0; b < starts.size(); ++b) {
        Block block;
        block.heading = starts[b].second;
        const int begin = starts[b].first, end = b + 1 < starts.size() ? starts[b + 1].first : n;
        for (int i = begin; i < end; ++i)
            block.lines.push_back({i + 1 - begin, operations[std::size_t(i)].triplet,
                                   describe(operations[std::size_t(i)])});
        out.blocks.push_back(block);
    }
    return out;
}

std::pair<int, int> magneticSystemRange(const QString& system)
{
    static const SystemRow rows[] = {
        {"all", 1, 1651},         {"triclinic", 1, 7},      {"monoclinic", 8, 98},    {"orthorhombic", 99, 660},
        {"tetragonal", 661, 1230}, {"trigonal", 1231, 1338}, {"hexagonal", 1339, 1502}, {"cubic", 1503, 1651},
    };
    for (const SystemRow& r : rows)
        if (system == QLatin1String(r.name)) return {r.first, r.last};
    return {661, 1230};
}

QStringList magneticListItems(const MagneticSpaceGroups& tables, const QString& system)
{
    QStringList items;
    const auto [first, last] = magneticSystemRange(system);
    for (int i = first; i <= last; ++i) {
        const QStringList l = tables.labelsByIndex.value(i);
        items << QStringLiteral("%1: %2").arg(l.value(0), l.value(1));
    }
    return items;
}

namespace {

// Time reversal alone (the identity rotation, no translation beyond a lattice vector, primed) among ops.
bool holdsTimeReversalAlone(const QVector<Symmetry_operator>& ops)
{
    for (const Symmetry_operator& op : ops) {
        if (op.timeReversal != -1 || (op.rotation - Eigen::Matrix3d::Identity()).cwiseAbs().maxCoeff() > 1e-9)
            continue;
        const Eigen::Vector3d t = op.translation;
        if ((t - t.array().round().matrix()).cwiseAbs().maxCoeff() < 1e-6) return true;
    }
    return false;
}

} // namespace

bool isGrey(const MagneticSpaceGroups::MagneticSpaceGroup& g)
{
    // Read from the operations, never from the symbol: P-1' ends in 1' and holds no 1'. A group as the
    // look-ups hand it out lists each operation of a grey group once, unprimed; the table's own record of
    // the same number holds all of them.
    if (holdsTimeReversalAlone(g.bnsOperators)) return true;
    if (g.bnsNumber.isEmpty()) return false;
    static const MagneticSpaceGroups table;
    return holdsTimeReversalAlone(table.groupsByNumber.value(g.bnsNumber).bnsOperators);
}

namespace {

// Where each centring translation's block of operators begins in a listing of n operators, with its heading
// ("%1" takes the prime of the grey group's second pass); a primitive group has one block, headed only when
// grey.
std::vector<std::pair<int, QString>> centringBlocks(QChar L, int n, bool grey)
{
    if (L == 'A' || L == 'B' || L == 'C' || L == 'I') {
        const char* second = L == 'A' ? "(0 1/2 1/2)%1+ set" : L == 'B' ? "(1/2 0 1/2)%1+ set"
                             : L == 'C' ? "(1/2 1/2 0)%1+ set" : "(1/2 1/2 1/2)%1+ set";
        return {{0, "(0 0 0)%1+ set"}, {n / 2, second}};
    }
    if (L == 'F')
        return {{0, "(0 0 0)%1+ set"}, {n / 4, "(0 1/2 1/2)%1+ set"}, {n / 2, "(1/2 0 1/2)%1+ set"},
                {3 * n / 4, "(1/2 1/2 0)%1+ set"}};
    if (L == 'R') return {{0, "(0 0 0)%1+ set"}, {n / 3, "(1/3 2/3 2/3)%1+ set"}, {2 * n / 3, "(2/3 1/3 1/3)%1+ set"}};
    return {{0, grey ? QStringLiteral("1%1+ set") : QString()}};
}

} // namespace

Listing magneticListing(const MagneticSpaceGroups::MagneticSpaceGroup& g, const QString& setting)
{
    Listing out;
    const int n = int(g.bnsOperators.size());
    const bool grey = isGrey(g);
    out.title = QStringLiteral("%1 operators in space group %2:")
                    .arg(n)
                    .arg(setting.isEmpty() ? g.bnsSymbol : g.bnsSymbol + ' ' + setting);
    if (n == 0) return out;
    const std::vector<std::pair<int, QString>> starts =
        centringBlocks(g.bnsSymbol.isEmpty() ? QChar('P') : g.bnsSymbol.front(), n, grey);
    for (int pass = 0; pass < (grey ? 2 : 1); ++pass) {
        const QString suffix = pass == 1 ? QStringLiteral("'") : QString();
        for (std::size_t b = 0; b < starts.size(); ++b) {
            Block block;
            block.heading = starts[b].second.isEmpty() ? QString() : starts[b].second.arg(suffix);
            const int begin = starts[b].first, end = b + 1 < starts.size() ? starts[b + 1].first : n;
            for (int i = begin; i < end; ++i) {
                const Symmetry_operator& stored = g.bnsOperators[i];
                // Built afresh so that its texts follow the time reversal of the pass.
                const Symmetry_operator op(stored.rotation, stored.translation,
                                           pass == 1 ? -stored.timeReversal : stored.timeReversal);
                const QString prime = op.timeReversal == -1 ? QStringLiteral("'") : QString();
                QString text = describe(op);
                text.insert(op.symbol.size(), prime);
                block.lines.push_back({i + 1 - begin, op.magneticTriplet, text});
            }
            out.blocks.push_back(block);
        }
    }
    return out;
}

std::vector<WyckoffRow> magneticWyckoffRows(MagneticSpaceGroups::MagneticSpaceGroup g)
{
    std::vector<WyckoffRow> rows;
    for (MagneticSpaceGroups::WyckoffPosition& w : g.bnsWyckoffPositions) {
        w.makeTriples();
        WyckoffRow row{w.multiplicity, w.letter, {}};
        for (int j = 0; j < w.coordinateTriples.size(); ++j)
            row.triplets << w.coordinateTriples[j] + ' ' + w.momentTriples.value(j);
        rows.push_back(row);
    }
    return rows;
}

MagneticSpaceGroups::MagneticSpaceGroup wyckoffGroup(MagneticSpaceGroups& tables, const QString& key,
                                                     const Symmetry_operator& setting)
{
    // The group of the space group carries its Wyckoff positions; the setting goes in inverted.
    Eigen::Matrix4d M = Eigen::Matrix4d::Identity();
    M.topLeftCorner<3, 3>() = setting.rotation;
    M.topRightCorner<3, 1>() = setting.translation;
    const Eigen::Matrix4d inv = M.inverse();
    return wyckoff::spaceGroupRecord(tables, key, inv.topLeftCorner<3, 3>(), inv.topRightCorner<3, 1>());
}

std::vector<WyckoffRow> wyckoffRows(MagneticSpaceGroups& tables, const QString& key, const Symmetry_operator& setting)
{
    MagneticSpaceGroups::MagneticSpaceGroup g = wyckoffGroup(tables, key, setting);
    std::vector<WyckoffRow> rows;
    for (MagneticSpaceGroups::WyckoffPosition& w : g.bnsWyckoffPositions) {
        w.makeTriples();
        rows.push_back({w.multiplicity, w.letter, w.coordinateTriples});
    }
    return rows;
}

QStringList superSpaceListItems(const MagneticSuperSpaceGroups& tables, const QString& system)
{
    QStringList items;
    const auto [first, last] = systemRange(system);
    for (auto it = tables.labelsByIndex.begin(); it != tables.labelsByIndex.end(); ++it) {
        const int parent = it.value().value(0).section('.', 0, 0).toInt();
        if (parent >= first && parent <= last) items << QStringLiteral("%1: %2").arg(it.value().value(0), it.value().value(1));
    }
    return items;
}

Symmetry_operator inverseSetting(const Symmetry_operator& s)
{
    if (isIdentity(s)) return Symmetry_operator();
    Symmetry_operator inverse = s.inverse();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (std::abs(inverse.rotation(i, j) - std::round(inverse.rotation(i, j) * 12) / 12) < 1e-12)
                inverse.rotation(i, j) = std::round(inverse.rotation(i, j) * 12) / 12 + 0.0;
    for (int i = 0; i < 3; ++i)
        if (std::abs(inverse.translation[i] - std::round(inverse.translation[i] * 24) / 24) < 1e-12)
            inverse.translation[i] = std::round(inverse.translation[i] * 24) / 24 + 0.0;
    return inverse;
}

Symmetry_operator basicSetting(const Symmetry_operator& s, const MagneticSuperSpaceGroups::MagneticSuperSpaceGroup& g)
{
    Eigen::Matrix4d A = Eigen::Matrix4d::Identity();
    A.topLeftCorner<3, 3>() = s.rotation4.topLeftCorner<3, 3>();
    A.topRightCorner<3, 1>() = s.translation4.head<3>();
    const Eigen::Matrix4d P = A * g.basicGroupTransformation;
    return Symmetry_operator(Eigen::Matrix3d(P.topLeftCorner<3, 3>()), Eigen::Vector3d(P.topRightCorner<3, 1>()), 1);
}

Listing superSpaceListing(const MagneticSuperSpaceGroups::MagneticSuperSpaceGroup& g, const Symmetry_operator& setting,
                          const QString& settingText)
{
    Listing out;
    const int n = int(g.operators.size());
    QString name = isSuperSpaceIdentity(setting) ? g.symbol : g.symbol + ' ' + settingText;
    name += QStringLiteral("  [basic MSG: ") + g.basicGroup.bnsSymbol;
    // Named by its basis text, as the magnetic tab names it; `setting` is the change of coordinates.
    const Symmetry_operator basic = inverseSetting(basicSetting(setting, g));
    if (!isIdentity(Symmetry_operator(basic.rotation, basic.translation, 1)))
        name += ' ' + MagneticSpaceGroups::conversionOperatorToString(basic);
    name += ']';
    out.title = QStringLiteral("%1 operators in space group %2:").arg(n).arg(name);
    if (n == 0) return out;
    const std::vector<std::pair<int, QString>> starts =
        centringBlocks(g.symbol.isEmpty() ? QChar('P') : g.symbol.front(), n, false);
    for (std::size_t b = 0; b < starts.size(); ++b) {
        Block block;
        block.heading = starts[b].second.isEmpty() ? QString() : starts[b].second.arg(QString());
        const int begin = starts[b].first, end = b + 1 < starts.size() ? starts[b + 1].first : n;
        for (int i = begin; i < end; ++i) {
            const Symmetry_operator& op = g.operators[i];
            QString text = describe(op);
            if (op.timeReversal == -1) text.insert(op.symbol.size(), QLatin1Char('\''));
            block.lines.push_back({i + 1 - begin, op.superspaceTriplet, text});
        }
        out.blocks.push_back(block);
    }
    return out;
}

std::vector<WyckoffRow> superSpaceWyckoffRows(const MagneticSuperSpaceGroups::MagneticSuperSpaceGroup& g)
{
    std::vector<WyckoffRow> rows;
    MagneticSpaceGroups::MagneticSpaceGroup basic = g.basicGroup;
    for (MagneticSpaceGroups::WyckoffPosition& w : basic.bnsWyckoffPositions) {
        w.makeTriples();
        rows.push_back({w.multiplicity, w.letter, w.coordinateTriples});
    }
    return rows;
}

bool isSuperSpaceIdentity(const Symmetry_operator& s)
{
    if (!s.superspace) return isIdentity(s);
    const Eigen::Matrix4d I = Eigen::Matrix4d::Identity();
    const double limit = 1e-12 * std::min(s.rotation4.squaredNorm(), I.squaredNorm());
    return (s.rotation4 - I).squaredNorm() <= limit && s.translation4 == Eigen::Vector4d::Zero();
}

QString superSpaceSettingText(const Symmetry_operator& s)
{
    return isSuperSpaceIdentity(s) || !s.superspace ? QStringLiteral("(a, b, c, t; 0, 0, 0, 0)")
                                                    : MagneticSpaceGroups::conversionOperatorToString(s);
}

bool isIdentity(const Symmetry_operator& setting)
{
    const Eigen::Matrix3d I = Eigen::Matrix3d::Identity();
    const double limit = 1e-12 * std::min(setting.rotation.squaredNorm(), I.squaredNorm());
    return (setting.rotation - I).squaredNorm() <= limit && setting.translation == Eigen::Vector3d::Zero();
}

QString settingText(const Symmetry_operator& setting)
{
    return isIdentity(setting) ? QStringLiteral("(a, b, c; 0, 0, 0)")
                               : MagneticSpaceGroups::conversionOperatorToString(setting);
}

Snapshot snapshotOf(const MagMode& p)
{
    Snapshot s;
    s.phaseId = p.id;
    s.useMSG = p.useMSG;
    s.useMSSG = p.useMSSG;
    s.useBasisVectors = p.useBasisVectors;
    s.useIrrepsBasisVectors = p.useIrrepsBasisVectors;
    s.inBrillouinZone = p.inBrillouinZone;
    s.a = p.a, s.b = p.b, s.c = p.c, s.alpha = p.alpha, s.beta = p.beta, s.gamma = p.gamma;
    s.spaceGroup = p.spaceGroup;
    s.crystalSystem = p.crystalSystem;
    s.propagationVectorSystem = p.propagationVectorSystem;
    s.operators = p.operators;
    s.sgTransformation = p.sgTransformation;
    s.msgTransformation = p.msgTransformation;
    s.mssgTransformation = p.mssgTransformation;
    s.magneticSpaceGroup = p.magneticSpaceGroup;
    s.magneticSuperSpaceGroup = p.magneticSuperSpaceGroup;
    for (const AtomInfo* site : p.sites)
        s.sites.push_back(site ? std::optional<AtomInfo>(*site) : std::nullopt);
    s.plotControls = p.plotControls;
    s.magneticSites = p.magneticSites;
    s.propagationVector = p.propagationVector;
    s.sphericalCoordinates = p.sphericalCoordinates;
    s.numberOfOperators = p.numberOfOperators;
    s.operatorRotations = p.operatorRotations;
    s.operatorMomentMatrices = p.operatorMomentMatrices;
    s.operatorTranslations = p.operatorTranslations;
    s.operatorPhases = p.operatorPhases;
    return s;
}

namespace {

bool near(double x, double y)
{
    return std::abs(x - y) <= 1e-9;
}

QString number(double v)
{
    return QString::number(v, 'g', 10);
}

bool sameDisplay(const ::plotControls& x, const ::plotControls& y)
{
    const bool sameBonds =
        x.bonds.rows() == y.bonds.rows() && x.bonds.cols() == y.bonds.cols() && x.bonds == y.bonds;
    return sameBonds && x.show == y.show && x.colors == y.colors && x.atomScale == y.atomScale &&
           x.spinScale == y.spinScale && x.guides.size() == y.guides.size();
}

bool sameMagnetic(const AtomInfo& x, const AtomInfo& y)
{
    const bool sameTerms = x.basisVectorTerms.rows() == y.basisVectorTerms.rows() &&
                           x.basisVectorTerms.cols() == y.basisVectorTerms.cols() &&
                           x.basisVectorTerms.isApprox(y.basisVectorTerms, 1e-12);
    return (x.moment - y.moment).norm() <= 1e-9 && (x.momentReal - y.momentReal).norm() <= 1e-9 &&
           (x.momentImag - y.momentImag).norm() <= 1e-9 && near(x.phase, y.phase) &&
           (sameTerms || (x.basisVectorTerms.size() == 0 && y.basisVectorTerms.size() == 0));
}

// What differs between two records of one site.
QStringList siteDifferences(const AtomInfo& x, const AtomInfo& y)
{
    const QString name = QString::fromStdString(y.label);
    QStringList d;
    if (x.label != y.label) d << QStringLiteral("site %1 -> %2").arg(QString::fromStdString(x.label), name);
    if ((x.position - y.position).norm() > 1e-9) d << QStringLiteral("%1 position").arg(name);
    if (!sameMagnetic(x, y)) d << QStringLiteral("%1 moment").arg(name);
    if (!near(x.occupancy, y.occupancy)) d << QStringLiteral("%1 occupancy").arg(name);
    if (!near(x.B, y.B) || x.aniso != y.aniso || !(*x.Baniso - *y.Baniso).isZero(1e-9))
        d << QStringLiteral("%1 displacement").arg(name);
    return d;
}

// Whether a transfer writes the phase in new axes: cell and positions both converted by a setting other
// than the identity, the same crystal described in other axes.
bool intoNewAxes(bool convertLattice, bool convertPositions, const Symmetry_operator& setting)
{
    return convertLattice && convertPositions && !isIdentity(setting);
}

// Positions converted by a move of the origin alone: the axes, and so the moments' components, stay.
bool originMovedOnly(bool convertPositions, const Symmetry_operator& setting)
{
    return convertPositions && !isIdentity(setting) &&
           (setting.rotation - Eigen::Matrix3d::Identity()).cwiseAbs().maxCoeff() < 1e-12;
}

// Positions carried into axes the cell is not given in, or the cell into axes the positions are not (a
// setting that turns or scales the axes, one of the two kept): the atoms would stand at the new fractions of
// the old cell or the old fractions of the new one, another crystal, and no moment, tensor or k can follow.
// Refused, with the reason in `why`. A setting that only moves the origin leaves the lattice as it is.
bool refusedHalfConversion(bool convertLattice, bool convertPositions, const Symmetry_operator& setting,
                           QString* why)
{
    if (convertLattice == convertPositions || isIdentity(setting) ||
        (setting.rotation - Eigen::Matrix3d::Identity()).cwiseAbs().maxCoeff() < 1e-12)
        return false;
    if (why)
        *why =
            convertPositions
                ? QStringLiteral(
                      "The setting %1 changes the axes: converting the atomic positions without the lattice "
                      "constants would put the atoms at the new coordinates in the old cell, another "
                      "crystal. "
                      "Tick \"convert lattice constants\" as well, or convert positions with a setting that "
                      "only moves the origin. The phase is unchanged.")
                      .arg(settingText(setting))
                : QStringLiteral(
                      "The setting %1 changes the axes: converting the lattice constants without the atomic "
                      "positions would leave the atoms at their old coordinates in the new cell, another "
                      "crystal. Tick \"convert atomic positions\" as well. The phase is unchanged.")
                      .arg(settingText(setting));
    return true;
}

// The lattice and positions move by the crystallographic setting while the group is converted by its own
// tab's change of coordinates (the 3-D part of a superspace one). Either alone is clear: the group written
// in the setting the atoms stand in (a group tab left at the identity is handed the crystallographic setting
// by the window, the group carried with the atoms); both the same, the crystal and the group carried
// together. Two different settings leave the group acting in other axes
// than the atoms stand in (and a reset, which undoes the group's setting, would not bring them back):
// refused naming both texts, in `why`.
bool refusedTwoSettings(bool convertLattice, bool convertPositions, const Symmetry_operator& sgSetting,
                        const Eigen::Matrix3d& coordinates, const Eigen::Vector3d& shift, const QString& tab,
                        const QString& parentText, const QString& groupText, QString* why)
{
    if (!convertLattice && !convertPositions) return false;
    if (isIdentity(sgSetting) ||
        ((coordinates - Eigen::Matrix3d::Identity()).cwiseAbs().maxCoeff() < 1e-12 && shift.isZero(1e-12)))
        return false;
    if (!(std::abs(sgSetting.rotation.determinant()) > 1e-12)) return false; // refused elsewhere
    const Eigen::Matrix3d Pi = sgSetting.rotation.inverse();
    const Eigen::Vector3d p = -Pi * sgSetting.translation;
    if ((Pi - coordinates).cwiseAbs().maxCoeff() < 1e-9 && (p - shift).cwiseAbs().maxCoeff() < 1e-9)
        return false;
    if (why)
        *why = QStringLiteral(
                   "The %1 tab's setting %2 is not the crystallographic tab's %3, by which the lattice "
                   "and the atomic positions are converted: the group would act in other axes than "
                   "the atoms stand in. Type the same setting on both tabs, or the identity on one "
                   "of them, or convert neither the lattice nor the positions. The phase is "
                   "unchanged.")
                   .arg(tab, groupText, parentText);
    return true;
}

// What the sites carried before, read before the group changes: for split copies in the same axes (the
// origin may move), and for every site of a phase written in new axes.
cellmoments::Cell cellBefore(MagMode& phase, bool splitSites, bool newAxes, bool convertPositions,
                             const Symmetry_operator& setting)
{
    const bool sameAxes = !convertPositions || isIdentity(setting) || originMovedOnly(convertPositions, setting);
    return newAxes || (splitSites && sameAxes) ? cellmoments::of(phase) : cellmoments::Cell();
}

// The sites take back, in the phase's axes as they are now, what the cell before gave them.
void giveBack(MagMode& phase, const cellmoments::Cell& before, bool newAxes, bool convertPositions,
              const Symmetry_operator& setting, const Eigen::Vector3d& oldLengths)
{
    if (!newAxes) {
        cellmoments::give(phase, before,
                          originMovedOnly(convertPositions, setting) ? setting : Symmetry_operator());
        return;
    }
    cellmoments::followAxes(phase, setting.rotation, oldLengths, before.empty());
    cellmoments::give(phase, before, setting);
}

Eigen::Vector3d lengthsOf(const MagMode& p)
{
    return Eigen::Vector3d(p.realBasisVectors[0].norm(), p.realBasisVectors[1].norm(),
                           p.realBasisVectors[2].norm());
}

} // namespace

QStringList differences(const Snapshot& was, const Snapshot& now)
{
    QStringList d;
    const char* const names[] = {"a", "b", "c", "alpha", "beta", "gamma"};
    const double x[] = {was.a, was.b, was.c, was.alpha, was.beta, was.gamma};
    const double y[] = {now.a, now.b, now.c, now.alpha, now.beta, now.gamma};
    for (int i = 0; i < 6; ++i)
        if (!near(x[i], y[i]))
            d << QStringLiteral("%1 %2 -> %3").arg(QLatin1String(names[i]), number(x[i]), number(y[i]));
    if (was.spaceGroup != now.spaceGroup)
        d << QStringLiteral("space group %1 -> %2").arg(was.spaceGroup, now.spaceGroup);
    if (was.useMSG != now.useMSG || was.magneticSpaceGroup.bnsNumber != now.magneticSpaceGroup.bnsNumber ||
        !(was.msgTransformation == now.msgTransformation))
        d << QStringLiteral("magnetic space group");
    if (was.useMSSG != now.useMSSG ||
        was.magneticSuperSpaceGroup.label != now.magneticSuperSpaceGroup.label ||
        !(was.mssgTransformation == now.mssgTransformation))
        d << QStringLiteral("superspace group");
    const bool sameOperators = was.operators.size() == now.operators.size() &&
                               std::equal(was.operators.begin(), was.operators.end(), now.operators.begin());
    if (!sameOperators || !(was.sgTransformation == now.sgTransformation))
        d << QStringLiteral("symmetry operations");
    if (was.sites.size() != now.sites.size()) {
        d << QStringLiteral("sites %1 -> %2").arg(was.sites.size()).arg(now.sites.size());
    } else {
        for (std::size_t i = 0; i < was.sites.size(); ++i) {
            if (bool(was.sites[i]) != bool(now.sites[i]))
                d << QStringLiteral("site %1").arg(i + 1);
            else if (was.sites[i])
                d << siteDifferences(*was.sites[i], *now.sites[i]);
        }
    }
    if (was.magneticSites != now.magneticSites) d << QStringLiteral("magnetic sites");
    if ((was.propagationVector - now.propagationVector).norm() > 1e-9 ||
        was.inBrillouinZone != now.inBrillouinZone)
        d << QStringLiteral("propagation vector");
    if (was.useBasisVectors != now.useBasisVectors || was.useIrrepsBasisVectors != now.useIrrepsBasisVectors)
        d << QStringLiteral("basis vectors in use");
    if (!sameDisplay(was.plotControls, now.plotControls)) d << QStringLiteral("display settings");
    d.removeDuplicates();
    return d;
}

void restore(MagMode& p, const Snapshot& s)
{
    p.useMSG = s.useMSG;
    p.useMSSG = s.useMSSG;
    p.spaceGroup = s.spaceGroup;
    p.magneticSpaceGroup = s.magneticSpaceGroup;
    p.magneticSuperSpaceGroup = s.magneticSuperSpaceGroup;
    p.operators = s.operators;
    p.sgTransformation = s.sgTransformation;
    p.msgTransformation = s.msgTransformation;
    p.mssgTransformation = s.mssgTransformation;
    p.setCell(s.a, s.b, s.c, s.alpha, s.beta, s.gamma);
    p.magneticSites = s.magneticSites;
    p.plotControls = s.plotControls;
    // The whole site list back, whatever a transfer made of it.
    for (AtomInfo* site : p.sites)
        delete site;
    p.sites.clear();
    for (const std::optional<AtomInfo>& site : s.sites)
        p.sites.push_back(site ? new AtomInfo(*site) : nullptr);
    p.propagationVector = s.propagationVector;
    p.inBrillouinZone = s.inBrillouinZone;
    p.setCenteringLabel();
    p.crystalSystem = s.crystalSystem;
    p.propagationVectorSystem = s.propagationVectorSystem;
    p.useBasisVectors = s.useBasisVectors;
    p.useIrrepsBasisVectors = s.useIrrepsBasisVectors;
    p.sphericalCoordinates = s.sphericalCoordinates;
    p.numberOfOperators = s.numberOfOperators;
    p.operatorRotations = s.operatorRotations;
    p.operatorMomentMatrices = s.operatorMomentMatrices;
    p.operatorTranslations = s.operatorTranslations;
    p.operatorPhases = s.operatorPhases;
}

bool transferSpaceGroup(MagMode& phase, const Transfer& t, QString* why)
{
    SpaceGroupSymbols check;
    if (check.getGenerators(t.symbol).isEmpty()) {
        if (why) *why = QStringLiteral("The tables hold no space group %1.").arg(t.symbol);
        return false;
    }
    if (t.operations.empty()) {
        if (why) *why = QStringLiteral("The space group %1 has no operations to transfer.").arg(t.symbol);
        return false;
    }
    if (refusedHalfConversion(t.convertLattice, t.convertPositions, t.setting, why)) return false;
    const bool newAxes = intoNewAxes(t.convertLattice, t.convertPositions, t.setting);
    // Converted positions stand in the new setting: a lost operation acts on them as S^-1 O S, so that each
    // copy stands at the image of its site, and the operator table follows the positions likewise.
    const bool movedPositions = t.convertPositions && !isIdentity(t.setting);
    std::vector<Symmetry_operator> lost;
    if (t.splitSites && !phase.operators.empty())
        for (const Symmetry_operator& op : phase.operators) {
            const Symmetry_operator o = movedPositions ? t.setting * op : op;
            if (std::none_of(t.operations.begin(), t.operations.end(), [&](const Symmetry_operator& g) { return g == o; }))
                lost.push_back(o);
        }
    // Basis vectors of a representation analysis belong to the group and cell they were found for.
    const std::string irreps = cellmoments::irrepsRefusal(phase);
    if (!irreps.empty() && !phase.useMSG && !phase.useMSSG && (newAxes || movedPositions || !lost.empty())) {
        if (why) *why = QStringLiteral("Nothing was transferred: %1.").arg(QString::fromStdString(irreps));
        return false;
    }
    const cellmoments::Cell before = cellBefore(phase, t.splitSites, newAxes, t.convertPositions, t.setting);
    const Eigen::Vector3d oldLengths = lengthsOf(phase);
    phase.useMSG = false;
    phase.useMSSG = false;
    phase.sgTransformation = t.setting;
    phase.operators = t.operations;
    phase.setCenteringLabel();
    phase.spaceGroup = t.symbol;
    // The operator table in the new axes, like the operations; the split copies carry the images the lost
    // operations gave (the table's rows of them where no cell before was read): once made, those rows would
    // give them a second time.
    if (newAxes || movedPositions) cellmoments::turnOperatorRows(phase, t.setting);
    const std::vector<AtomInfo> sites = phase.createSplitSites(lost, t.convertLattice, t.convertPositions, -1);
    if (t.splitSites && !lost.empty()) cellmoments::keepOperatorRowsOf(phase, t.operations);
    for (AtomInfo* site : phase.sites)
        delete site;
    phase.sites.clear();
    for (const AtomInfo& site : sites)
        phase.sites.push_back(new AtomInfo(site));
    if (!lost.empty() || newAxes) giveBack(phase, before, newAxes, t.convertPositions, t.setting, oldLengths);
    phase.crystalSystem = check.getSystem(t.symbol, t.setting.rotation);
    phase.propagationVectorSystem = phase.crystalSystem;
    return true;
}

namespace {

// The moment a site's parameters give, without its phase factors (the site keeps its own): six
// components, real then imaginary.
Eigen::Matrix<double, 6, 1> momentComponents(const MagMode& phase, const AtomInfo& site)
{
    Eigen::Matrix<double, 6, 1> m;
    if (phase.useBasisVectors || phase.localSusceptibility) {
        const std::complex<double> turn = std::exp(std::complex<double>(0, -2 * 3.141592653589793 * site.totalPhase));
        const Eigen::Vector3cd v = site.moment * turn;
        m << v.real(), v.imag();
    } else {
        m << site.momentReal, site.momentImag;
    }
    return m;
}

// The sites' moments written as components, the phase giving them so; a local susceptibility gives its
// moments itself and stays.
void takeMomentsAsComponents(MagMode& phase, const std::vector<Eigen::Matrix<double, 6, 1>>& moments)
{
    if (phase.localSusceptibility) return;
    for (std::size_t i = 0; i < phase.sites.size() && i < moments.size(); ++i)
        if (phase.sites[i]) momentcoefficients::setParameters(*phase.sites[i], moments[i]);
    phase.useBasisVectors = false;
    phase.useIrrepsBasisVectors = false;
    phase.sphericalCoordinates = false;
}

// The coefficients of the group's basis vectors at each site that give the moment it carried before, as
// near as the site's symmetry allows (the vectors are those the apply step makes: one of unit Cartesian
// length per free moment direction of the orbit member).
void takeMomentsAsCoefficients(MagMode& phase, const std::vector<Eigen::Matrix<double, 6, 1>>& moments,
                               const MagneticSpaceGroups::MagneticSpaceGroup& g)
{
    const auto& positions = g.bnsWyckoffPositions;
    if (positions.isEmpty()) return;
    Eigen::Matrix3d cell, axes;
    for (int i = 0; i < 3; ++i) {
        cell.col(i) = phase.realBasisVectors[std::size_t(i)];
        const double n = cell.col(i).norm();
        axes.col(i) = n > 0 ? Eigen::Vector3d(cell.col(i) / n) : Eigen::Vector3d::Zero();
    }
    const wyckoff::Matcher matcher(cell, phase.centringLetter, positions);
    for (std::size_t i = 0; i < phase.sites.size() && i < moments.size(); ++i) {
        AtomInfo* site = phase.sites[i];
        if (!site) continue;
        const Eigen::Vector3i index = matcher.identify(site->position).index;
        if (index[0] < 0 || index[0] >= positions.size()) continue;
        const MagneticSpaceGroups::WyckoffPosition& w = positions[index[0]];
        if (w.momentMatrices.isEmpty() || index[1] < 0 || index[1] >= w.momentMatrices.size()) continue;
        const Eigen::Matrix3d& first = w.momentMatrices.front();
        const Eigen::Matrix3d& own = w.momentMatrices[index[1]];
        Eigen::MatrixXd vectors(0, 6);
        for (int j = 0; j < 3; ++j) {
            if (!(first.row(j).norm() > 1e-6)) continue;
            const Eigen::Vector3d r = own.row(j).transpose();
            const double length = (axes * r).norm();
            if (!(length > 1e-12)) continue;
            vectors.conservativeResize(vectors.rows() + 1, 6);
            vectors.row(vectors.rows() - 1) << r.transpose() / length, 0, 0, 0;
        }
        momentcoefficients::setParameters(*site, momentcoefficients::coefficientsFor(vectors, moments[i], phase.realBasisVectors));
    }
}

// Every site's moment as six components, in site order.
std::vector<Eigen::Matrix<double, 6, 1>> siteMoments(const MagMode& phase)
{
    std::vector<Eigen::Matrix<double, 6, 1>> moments;
    for (const AtomInfo* site : phase.sites)
        moments.push_back(site ? momentComponents(phase, *site) : Eigen::Matrix<double, 6, 1>::Zero());
    return moments;
}

// The operations of a lower group that the phase's own group (the one it generates its atoms by now) has
// and `kept` has not, written in the setting when the positions move into it (S^-1 O S): each splits a
// site into another copy.
std::vector<Symmetry_operator> lostOperations(const MagMode& phase, const Symmetry_operator& setting,
                                              bool convertPositions, const QVector<Symmetry_operator>& kept)
{
    const bool movedPositions = convertPositions && !isIdentity(setting);
    std::vector<Symmetry_operator> lost;
    for (const Symmetry_operator* op : phase.activeOperators()) {
        const Symmetry_operator o = movedPositions ? setting * *op : *op;
        const auto same = [&](const Symmetry_operator& m) { return m == o; };
        if (std::none_of(kept.begin(), kept.end(), same) && std::none_of(lost.begin(), lost.end(), same))
            lost.push_back(o);
    }
    return lost;
}

} // namespace

bool transferMagneticGroup(MagMode& phase, const MagneticTransfer& t, QString* why)
{
    if (t.group.bnsSymbol.isEmpty() || t.group.bnsOperators.isEmpty()) {
        if (why) *why = QStringLiteral("The tables hold no such magnetic space group.");
        return false;
    }
    if (refusedHalfConversion(t.convertLattice, t.convertPositions, t.sgSetting, why)) return false;
    if (refusedTwoSettings(
            t.convertLattice, t.convertPositions, t.sgSetting, t.msgSetting.rotation,
            t.msgSetting.translation, QStringLiteral("magnetic"),
            t.parentSetting.isEmpty() ? settingText(t.sgSetting) : t.parentSetting,
            t.settingText.isEmpty() ? settingText(inverseSetting(t.msgSetting)) : t.settingText, why))
        return false;
    // The group's moments are given by coefficients of its basis vectors: the moments the sites carry
    // now become the coefficients that give them.
    std::vector<Eigen::Matrix<double, 6, 1>> moments = siteMoments(phase);
    const bool newAxes = intoNewAxes(t.convertLattice, t.convertPositions, t.sgSetting);
    const cellmoments::Cell before =
        cellBefore(phase, t.splitSites, newAxes, t.convertPositions, t.sgSetting);
    // Time reversal aside: the operations the phase's atoms come from now that the group has not.
    const std::vector<Symmetry_operator> lost =
        t.splitSites ? lostOperations(phase, t.sgSetting, t.convertPositions, t.group.bnsOperators)
                     : std::vector<Symmetry_operator>();
    const Eigen::Vector3d oldLengths = lengthsOf(phase);
    phase.useMSG = true;
    phase.useMSSG = false;
    // Split copies and new axes turn the moments as components; the group's coefficients are taken after.
    if (t.splitSites || newAxes) takeMomentsAsComponents(phase, moments);
    MagneticSpaceGroups::MagneticSpaceGroup g = t.group;
    g.spaceGroupLabel = t.parentLabel;
    g.spaceGroupNumber = t.parentNumber;
    g.propagationVector = phase.propagationVector;
    g.settingText = QStringLiteral("(a,b,c;0,0,0)");
    g.spaceGroupSettingText = t.parentSetting;
    phase.magneticSpaceGroup = g;
    phase.sgTransformation = t.sgSetting;
    phase.msgTransformation = t.msgSetting;
    phase.setCenteringLabel();
    const std::vector<AtomInfo> sites = phase.createSplitSites(lost, t.convertLattice, t.convertPositions, -1);
    for (AtomInfo* site : phase.sites)
        delete site;
    phase.sites.clear();
    for (const AtomInfo& site : sites)
        phase.sites.push_back(new AtomInfo(site));
    if (t.splitSites || newAxes) {
        if (!lost.empty() || newAxes) giveBack(phase, before, newAxes, t.convertPositions, t.sgSetting, oldLengths);
        moments = siteMoments(phase);
    }
    phase.useBasisVectors = true;
    phase.useIrrepsBasisVectors = false;
    takeMomentsAsCoefficients(phase, moments, g);
    phase.spaceGroup = g.bnsSymbol;
    phase.crystalSystem = g.system;
    phase.propagationVectorSystem = g.system;
    phase.propagationVector = Eigen::Vector3d::Zero();
    // k = 0 is its own negative: the moments are not halved between +k and -k.
    phase.inBrillouinZone = false;
    return true;
}

bool transferSuperSpaceGroup(MagMode& phase, const SuperSpaceTransfer& t, QString* why)
{
    if (t.group.symbol.isEmpty() || t.group.operators.isEmpty()) {
        if (why) *why = QStringLiteral("The table holds no such magnetic superspace group.");
        return false;
    }
    if (refusedHalfConversion(t.convertLattice, t.convertPositions, t.sgSetting, why)) return false;
    const bool fourD = t.mssgSetting.superspace;
    if (refusedTwoSettings(
            t.convertLattice, t.convertPositions, t.sgSetting,
            fourD ? Eigen::Matrix3d(t.mssgSetting.rotation4.topLeftCorner<3, 3>()) : t.mssgSetting.rotation,
            fourD ? Eigen::Vector3d(t.mssgSetting.translation4.head<3>()) : t.mssgSetting.translation,
            QStringLiteral("superspace"),
            t.parentSetting.isEmpty() ? settingText(t.sgSetting) : t.parentSetting,
            t.settingText.isEmpty() ? superSpaceSettingText(t.mssgSetting) : t.settingText, why))
        return false;
    // The superspace group generates the moments as they are given: they stay components, shown,
    // calculated and saved alike.
    std::vector<Eigen::Matrix<double, 6, 1>> moments = siteMoments(phase);
    const bool newAxes = intoNewAxes(t.convertLattice, t.convertPositions, t.sgSetting);
    const cellmoments::Cell before = cellBefore(phase, t.splitSites, newAxes, t.convertPositions, t.sgSetting);
    const Eigen::Vector3d oldLengths = lengthsOf(phase);
    const std::vector<Symmetry_operator> lost =
        t.splitSites ? lostOperations(phase, t.sgSetting, t.convertPositions, t.group.basicGroup.bnsOperators)
                     : std::vector<Symmetry_operator>();
    takeMomentsAsComponents(phase, moments);
    phase.useMSG = false;
    phase.useMSSG = true;
    phase.magneticSuperSpaceGroup = t.group;
    phase.sgTransformation = t.sgSetting;
    phase.mssgTransformation = t.mssgSetting;
    phase.setCenteringLabel(); // reads the superspace setting
    const std::vector<AtomInfo> sites = phase.createSplitSites(lost, t.convertLattice, t.convertPositions, -1);
    for (AtomInfo* site : phase.sites)
        delete site;
    phase.sites.clear();
    for (const AtomInfo& site : sites)
        phase.sites.push_back(new AtomInfo(site));
    // The superspace setting's fourth row (x4_new = q.x_old + eps x4_old + c4) relabels k, the group being
    // converted by it, before new axes turn it: x4 = k.x + t in both settings gives k_new = P^T (eps k + q).
    const Eigen::Matrix4d& C = t.mssgSetting.rotation4;
    const bool relabelled =
        t.mssgSetting.superspace && C.allFinite() && std::abs(std::abs(C(3, 3)) - 1) < 1e-9;
    if (relabelled) {
        const Eigen::Vector3d q = C.block<1, 3>(3, 0).transpose();
        phase.propagationVector = C(3, 3) * phase.propagationVector + q;
        for (Eigen::Vector3d& arm : phase.propagationVectorStar)
            arm = C(3, 3) * arm + q;
    }
    if (!lost.empty() || newAxes) giveBack(phase, before, newAxes, t.convertPositions, t.sgSetting, oldLengths);
    // eps = -1 describes the same modulation by -k: m = S e^(2 pi i k.L) + c.c. = S* e^(2 pi i (-k).L) + c.c.
    // The offset c4 moves the internal origin: the section x4_new = k_new.x the phase is calculated at is
    // x4_old = k.x - eps c4, where each amplitude carries e^(-2 pi i c4) (the operations' own t4 having taken
    // the offset): the same modulation, its satellites turned by one phase.
    if (relabelled) {
        const double c4 = t.mssgSetting.translation4[3];
        const std::complex<double> turn = std::exp(std::complex<double>(0, -2 * 3.141592653589793 * c4));
        const double phi0 = phase.operatorPhases.empty() ? 0.0 : phase.operatorPhases.front();
        for (AtomInfo* site : phase.sites) {
            if (!site) continue;
            if (C(3, 3) < 0) cellmoments::conjugateMoment(*site, phi0);
            if (c4 != 0) cellmoments::turnMoment(*site, turn);
        }
    }
    phase.spaceGroup = t.group.symbol;
    phase.crystalSystem = t.group.basicGroup.system;
    phase.propagationVectorSystem = t.group.basicGroup.system;
    return true;
}

namespace {

QString siteName(const AtomInfo& site)
{
    return QString::fromStdString(site.siteLabel.empty() ? site.label : site.siteLabel);
}

// A basis vector's six components to two decimals, halves away from zero, without negative zeros.
QString basisVectorText(const Eigen::MatrixXd& B, Eigen::Index row)
{
    auto r = [&](Eigen::Index c) { return c < B.cols() ? std::round(B(row, c) * 100.0) / 100.0 + 0.0 : 0.0; };
    return QStringLiteral("(%1 %2 %3) + i(%4 %5 %6)")
        .arg(r(0), 0, 'g', 6)
        .arg(r(1), 0, 'g', 6)
        .arg(r(2), 0, 'g', 6)
        .arg(r(3), 0, 'g', 6)
        .arg(r(4), 0, 'g', 6)
        .arg(r(5), 0, 'g', 6);
}

} // namespace

std::vector<ParameterRow> crystalParameters(const MagMode& phase)
{
    std::vector<ParameterRow> rows;
    for (std::size_t m = 0; m < phase.sites.size(); ++m) {
        const AtomInfo* site = phase.sites[m];
        if (!site) continue;
        for (int c = 0; c < 3; ++c) {
            const QChar letter = QLatin1Char("xyz"[c]);
            if (!site->wyckoffCoordinates.contains(letter)) continue;
            ParameterRow row;
            row.site = int(m);
            row.index = c;
            row.header = int(m) + 1;
            row.atom = siteName(*site);
            row.wyckoff = site->wyckoffSymbol;
            row.parameter = letter;
            row.value = site->position[c];
            rows.push_back(row);
        }
    }
    return rows;
}

double coefficient(const AtomInfo& site, int index)
{
    return index < 3 ? site.momentReal[index] : index < coefficientCount ? site.momentImag[index - 3] : 0.0;
}

void setCoefficient(AtomInfo& site, int index, double value)
{
    if (index < 0 || index >= coefficientCount) return;
    if (index < 3)
        site.momentReal[index] = value;
    else
        site.momentImag[index - 3] = value;
}

std::vector<ParameterRow> magneticParameters(const MagMode& phase)
{
    // The lists the moments are made from.
    const std::vector<Eigen::MatrixXd>& lists = (phase.useMSG || phase.useMSSG) ? phase.msgBasisVectors : phase.basisVectors;
    std::vector<ParameterRow> rows;
    for (std::size_t t = 0; t < lists.size() && t < phase.magneticSites.size(); ++t) {
        const int m = phase.magneticSites[t];
        if (m < 0 || std::size_t(m) >= phase.sites.size() || !phase.sites[std::size_t(m)]) continue;
        const AtomInfo& site = *phase.sites[std::size_t(m)];
        const Eigen::MatrixXd& B = lists[t];
        for (Eigen::Index u = 0; u < B.rows() && u < coefficientCount; ++u) {
            ParameterRow row;
            row.site = m;
            row.index = int(u);
            row.header = int(t) + 1;
            row.atom = siteName(site);
            row.wyckoff = site.wyckoffSymbol;
            row.parameter = QStringLiteral("C%1").arg(u + 1);
            row.tip = QStringLiteral("BV%1: %2").arg(u + 1).arg(basisVectorText(B, u));
            row.value = coefficient(site, int(u));
            rows.push_back(row);
        }
    }
    return rows;
}

void projectSites(MagMode& phase, const std::vector<AtomInfo>& reference,
                  const MagneticSpaceGroups::MagneticSpaceGroup& group, const std::vector<std::pair<int, int>>& free)
{
    const std::vector<Eigen::Vector3d> centrings =
        getCenteringTranslations(phase.centringLetter, Eigen::Matrix3d::Identity());
    const auto& positions = group.bnsWyckoffPositions;
    for (std::size_t i = 0; i < phase.sites.size() && i < reference.size(); ++i) {
        AtomInfo* site = phase.sites[i];
        const AtomInfo& ref = reference[i];
        if (!site || ref.wyckoffIndex < 0 || ref.wyckoffIndex >= positions.size()) continue;
        const MagneticSpaceGroups::WyckoffPosition& w = positions[ref.wyckoffIndex];
        const int member = ref.wyckoffOrbitIndex;
        if (member < 0 || member >= w.positionMatrices.size() || member >= w.offsets.size()) continue;
        // position = offset + A^T (x, y, z) + centring: the parameters are read off the site with its
        // centring translation taken away.
        const Eigen::Matrix3d At = w.positionMatrices[member].transpose();
        Eigen::Vector3d centring = Eigen::Vector3d::Zero();
        const int k = ref.wyckoffCentringIndex;
        if (k > 0 && std::size_t(k) < centrings.size()) centring = centrings[std::size_t(k)];
        Eigen::Vector3d base = w.offsets[member] + centring;
        bringToCell(base);
        // Indices from another group's lists (another origin choice) would move the site elsewhere: the
        // reference must lie on the member it names.
        Eigen::Vector3d d = At * (ref.position - centring) + base - ref.position;
        for (int c = 0; c < 3; ++c)
            d[c] -= std::round(d[c]);
        if (!(d.norm() < 5e-3)) continue;
        const Eigen::Vector3d old = site->position;
        Eigen::Vector3d moved = At * (old - centring) + base;
        for (const auto& [m, c] : free)
            if (m == int(i) && c >= 0 && c < 3) moved[c] = old[c];
        site->position = moved;
    }
}

} // namespace sginfo
