#include "subgroup_conversion.h"

#include "model/cell_moments.h"
#include "model/magmode.h"
#include "model/wyckoff_match.h"
#include "spacegroup_entry.h"
#include "symmetry/rotmats.h"
#include "symmetry/spacegroupsymbols.h"
#include "tables/magneticspacegroups.h"

#include <Eigen/Dense>
#include <algorithm>
#include <optional>

namespace subgroups {

namespace {

using Matrix4 = Eigen::Matrix4d;

Matrix4 augmented(const Symmetry_operator& op)
{
    return Matrix4(makeAugmented(op.rotation, op.translation));
}

Symmetry_operator operation(const Matrix4& m)
{
    return Symmetry_operator(Eigen::Matrix3d(m.topLeftCorner<3, 3>()), Eigen::Vector3d(m.topRightCorner<3, 1>()),
                             1);
}

bool parse(const QString& text, Matrix4& m)
{
    bool ok = false;
    const Symmetry_operator op = MagneticSpaceGroups::conversionStringToOperator(text, &ok);
    if (ok) m = augmented(op);
    return ok;
}

Result refuse(const QString& why)
{
    Result r;
    r.message = why;
    return r;
}

bool identity(const Eigen::MatrixXd& m, double n, bool zeroTranslation)
{
    const Eigen::MatrixXd I = Eigen::MatrixXd::Identity(m.rows(), m.cols());
    return (m - I).squaredNorm() <= 1e-12 * std::min(m.squaredNorm(), n) && zeroTranslation;
}

// The symbol a subgroup entry converts to: a non-standard monoclinic or triclinic setting the tables hold
// keeps its name, any other the standard symbol of its number; origin and axes choices follow the parent.
QString subgroupSymbol(const EntryName& name, const QString& type, const QString& parent)
{
    QString n = name.number <= 15 && !SpaceGroupSymbols().getGenerators(name.symbol).isEmpty()
                    ? name.symbol
                    : SpaceGroupSymbols::getSpgByNumber(name.number);
    if (SpaceGroupSymbols::hasAxesChoice(n)) {
        if (parent.contains(QLatin1String("RH1")))
            n += QLatin1String("_RH1");
        else if (parent.contains(QLatin1String("RH2")) || type == QLatin1String("IIb"))
            n += QLatin1String("_RH2");
        else
            n += QLatin1String("_RH1");
    } else if (SpaceGroupSymbols::hasOriginChoice(n)) {
        n += parent.contains(QLatin1String("OC1")) ? QLatin1String("_OC1") : QLatin1String("_OC2");
    }
    return n;
}

bool holdsSubgroupTables(const QString& symbol)
{
    return SpaceGroupSymbols::_subGroupsI.contains(symbol) || SpaceGroupSymbols::_subGroupsIIa.contains(symbol) ||
           SpaceGroupSymbols::_subGroupsIIb.contains(symbol) || SpaceGroupSymbols::_subGroupsIIc.contains(symbol);
}

// The group whose maximal subgroups the phase's group has: the phase's own symbol and setting where the
// tables list its subgroups, else the tabled symbol whose operations, carried by some setting, are the
// phase's (Pbnm is Pnma with its axes turned), with that setting.
struct TabledGroup
{
    QString symbol;
    Symmetry_operator setting;
};

using Operations = std::vector<Symmetry_operator>;

bool holdsRotation(const Operations& ops, const Eigen::Matrix3d& R)
{
    return std::any_of(ops.begin(), ops.end(),
                       [&R](const Symmetry_operator& o) { return (o.rotation - R).cwiseAbs().maxCoeff() < 1e-6; });
}

bool holds(const Operations& ops, const Eigen::Matrix3d& R, const Eigen::Vector3d& t)
{
    return std::any_of(ops.begin(), ops.end(), [&](const Symmetry_operator& o) {
        const Eigen::Vector3d d = o.translation - t;
        return (o.rotation - R).cwiseAbs().maxCoeff() < 1e-6 &&
               (d - d.array().round().matrix()).cwiseAbs().maxCoeff() < 1e-6;
    });
}

// The bases of whole-number entries -1, 0, 1 and determinant +1: every change of axes, cell choice or
// centring between the settings of one group the tables name.
const std::vector<Eigen::Matrix3d>& unimodularBases()
{
    static const std::vector<Eigen::Matrix3d> list = [] {
        std::vector<Eigen::Matrix3d> out;
        for (int n = 0; n < 19683; ++n) {
            Eigen::Matrix3d P;
            int m = n;
            for (int i = 0; i < 9; ++i, m /= 3)
                P(i / 3, i % 3) = double(m % 3 - 1);
            if (std::abs(P.determinant() - 1.0) < 1e-9) out.push_back(P);
        }
        return out;
    }();
    return list;
}

// (det, trace) of each rotation, sorted: equal for the settings of one point group.
std::vector<std::pair<int, int>> rotationKinds(const Operations& ops)
{
    std::vector<std::pair<int, int>> kinds;
    for (const Symmetry_operator& o : ops)
        kinds.emplace_back(int(std::lround(o.rotation.determinant())), int(std::lround(o.rotation.trace())));
    std::sort(kinds.begin(), kinds.end());
    return kinds;
}

// A setting (P, p), P among unimodularBases and p on a grid of 1/8, in which the key's operations
// P^-1 (W x + w + (W - 1) p) are `ops` modulo the lattice; none where no setting gives them.
std::optional<Matrix4> settingOfKey(const Operations& ops, const Operations& keyOps)
{
    if (keyOps.size() != ops.size() || rotationKinds(keyOps) != rotationKinds(ops)) return std::nullopt;
    for (const Eigen::Matrix3d& P : unimodularBases()) {
        const Eigen::Matrix3d Pi = P.inverse().array().round().matrix();
        if (!std::all_of(keyOps.begin(), keyOps.end(),
                         [&](const Symmetry_operator& o) { return holdsRotation(ops, Pi * o.rotation * P); }))
            continue;
        for (int n = 0; n < 512; ++n) {
            const Eigen::Vector3d p(n % 8, (n / 8) % 8, n / 64);
            const Eigen::Vector3d origin = p / 8.0;
            const bool all = std::all_of(keyOps.begin(), keyOps.end(), [&](const Symmetry_operator& o) {
                return holds(ops, Pi * o.rotation * P,
                             Pi * (o.translation + (o.rotation - Eigen::Matrix3d::Identity()) * origin));
            });
            if (!all) continue;
            Matrix4 M = Matrix4::Identity();
            M.topLeftCorner<3, 3>() = P;
            M.topRightCorner<3, 1>() = origin;
            return M;
        }
    }
    return std::nullopt;
}

TabledGroup tabledGroupOf(const MagMode& phase)
{
    TabledGroup own{phase.spaceGroup, phase.sgTransformation};
    if (holdsSubgroupTables(phase.spaceGroup) || phase.operators.empty() || phase.useMSG || phase.useMSSG)
        return own;
    const Operations ops = spacegroupentry::distinctOperations(phase.operators);
    // The standard symbols first: a group of two tabled names (Cmce, Cmca) is offered under its standard one.
    QStringList keys;
    for (const QString& standard : SpaceGroupSymbols::_spaceGroupNumbers)
        if (SpaceGroupSymbols::_subGroupsI.contains(standard)) keys << standard;
    for (auto it = SpaceGroupSymbols::_subGroupsI.cbegin(); it != SpaceGroupSymbols::_subGroupsI.cend(); ++it)
        if (!keys.contains(it.key())) keys << it.key();
    for (const QString& key : keys) {
        SpaceGroupSymbols g;
        if (g.getGenerators(key).isEmpty()) continue;
        const Operations keyOps = spacegroupentry::distinctOperations(g.operators);
        const std::optional<Matrix4> M = settingOfKey(ops, keyOps);
        if (!M) continue;
        // The setting as the phase's own is given (the sense convertSG reads it in), checked whole.
        for (const Matrix4& T : {Matrix4(*M), Matrix4(M->inverse())}) {
            SpaceGroupSymbols t = g;
            t.convertSG(T.topLeftCorner<3, 3>(), T.topRightCorner<3, 1>());
            if (wyckoff::sameOperationSet(spacegroupentry::distinctOperations(t.operators), ops))
                return {key, operation(T)};
        }
    }
    return own;
}

} // namespace

const std::vector<Kind>& kinds()
{
    static const std::vector<Kind> list = {
        {"I", "convert to subgroup I", "Maximal translationengleiche subgroups"},
        {"IIa", "convert to subgroup IIa", "Maximal klassengleiche subgroups (loss of centering translations)"},
        {"IIb", "convert to subgroup IIb", "Maximal klassengleiche subgroups (enlarged unit cell)"},
        {"IIc", "convert to subgroup IIc", "Maximal klassengleiche subgroups (enlarged unit cell)"},
    };
    return list;
}

const Kind* kindOfTitle(const QString& title)
{
    for (const Kind& k : kinds())
        if (title == QLatin1String(k.title)) return &k;
    return nullptr;
}

std::pair<QString, QString> splitTransformation(const QString& text)
{
    const int close = text.indexOf(QLatin1Char(')'));
    if (close < 0) return {text, QString()};
    return {text.left(close + 1), text.mid(close + 1)};
}

QString entryText(const QString& type, int number, const QString& tableSymbol, const QString& transformation)
{
    QString text = tableSymbol;
    if (type == QLatin1String("IIb") || type == QLatin1String("IIc")) {
        bool ok = false;
        const QString first = splitTransformation(transformation).first;
        text += SpaceGroupSymbols::getBasisString(MagneticSpaceGroups::conversionStringToOperator(first, &ok));
    }
    const QString standard = SpaceGroupSymbols::getSpgByNumber(number);
    if (standard == tableSymbol)
        text += QStringLiteral("  (%1)").arg(number);
    else
        text += QStringLiteral("  (") + standard + QStringLiteral(",  %1)").arg(number);
    return text;
}

std::vector<Entry> entries(const QString& type, const QString& symbol)
{
    SpaceGroupSymbols group;
    QList<int> numbers;
    QStringList symbols, bases;
    group.getSubGroups(type, symbol, numbers, symbols, bases);
    std::vector<Entry> list;
    for (int i = 0; i < numbers.size() && i < symbols.size() && i < bases.size(); ++i)
        list.push_back({numbers[i], symbols[i], bases[i], entryText(type, numbers[i], symbols[i], bases[i])});
    return list;
}

std::vector<Entry> entries(const QString& type, const MagMode& phase)
{
    return entries(type, tabledGroupOf(phase).symbol);
}

EntryName parseEntryText(const QString& text)
{
    EntryName name;
    const int open = text.indexOf(QLatin1Char('('));
    const int last = text.lastIndexOf(QLatin1Char('('));
    if (open < 2 || !text.endsWith(QLatin1Char(')'))) return name;
    name.symbol = text.left(open - 2).trimmed();
    QString tail = text.mid(last + 1);
    tail.chop(1);
    const int comma = tail.indexOf(QLatin1Char(','));
    name.number = (comma >= 0 ? tail.mid(comma + 1) : tail).trimmed().toInt(&name.ok);
    return name;
}

bool isIdentitySetting(const MagMode& p)
{
    if (p.useMSG) return identity(p.msgTransformation.rotation, 3, p.msgTransformation.translation.isZero(0));
    if (p.useMSSG)
        return identity(p.mssgTransformation.rotation4, 4, p.mssgTransformation.translation4.isZero(0));
    return identity(p.sgTransformation.rotation, 3, p.sgTransformation.translation.isZero(0));
}

Result convert(MagMode& phase, const QString& type, int index, const QString& text)
{
    const bool enlarged = type == QLatin1String("IIb") || type == QLatin1String("IIc");
    if (!enlarged && type != QLatin1String("I") && type != QLatin1String("IIa"))
        return refuse(QStringLiteral("'%1' is no kind of maximal subgroup").arg(type));
    if (phase.useMSG || phase.useMSSG)
        return refuse(QStringLiteral("the phase uses a magnetic group, not a space group"));
    const TabledGroup tabled = tabledGroupOf(phase);
    const QString parent = tabled.symbol;
    const EntryName name = parseEntryText(text);
    if (!name.ok) return refuse(QStringLiteral("'%1' names no space-group number").arg(text));

    SpaceGroupSymbols parentGroup;
    QList<int> numbers;
    QStringList symbols, bases;
    parentGroup.getSubGroups(type, parent, numbers, symbols, bases);
    if (index < 0 || index >= numbers.size() || index >= bases.size())
        return refuse(QStringLiteral("%1 has no subgroup %2 of type %3").arg(parent).arg(index + 1).arg(type));
    if (numbers[index] != name.number)
        return refuse(QStringLiteral("subgroup %1 of type %2 of %3 is number %4, not %5")
                          .arg(index + 1)
                          .arg(type, parent)
                          .arg(numbers[index])
                          .arg(name.number));

    // A setting the tables list no subgroups of is lowered as the tabled group it is in other coordinates;
    // a refusal leaves the phase's own symbol and setting.
    const QString ownSymbol = phase.spaceGroup;
    const Symmetry_operator ownSetting = phase.sgTransformation;
    phase.spaceGroup = parent;
    phase.sgTransformation = tabled.setting;
    Result r = lower(phase, type, subgroupSymbol(name, type, parent), bases[index]);
    if (!r.ok) {
        phase.spaceGroup = ownSymbol;
        phase.sgTransformation = ownSetting;
    }
    return r;
}

Result lower(MagMode& phase, const QString& type, const QString& N, const QString& tr)
{
    const bool enlarged = type == QLatin1String("IIb") || type == QLatin1String("IIc");
    if (!enlarged && type != QLatin1String("I") && type != QLatin1String("IIa"))
        return refuse(QStringLiteral("'%1' is no kind of maximal subgroup").arg(type));
    if (phase.useMSG || phase.useMSSG)
        return refuse(QStringLiteral("the phase uses a magnetic group, not a space group"));
    const std::string irreps = cellmoments::irrepsRefusal(phase);
    if (!irreps.empty()) return refuse(QString::fromStdString(irreps));
    SpaceGroupSymbols parentGroup;
    if (parentGroup.getGenerators(phase.spaceGroup).isEmpty())
        return refuse(QStringLiteral("the tables do not hold the phase's group %1").arg(phase.spaceGroup));
    SpaceGroupSymbols H;
    if (H.getGenerators(N).isEmpty() || H.operators.empty())
        return refuse(QStringLiteral("the tables hold no operations for %1").arg(N));

    const Matrix4 C = augmented(phase.sgTransformation);
    Matrix4 T1 = Matrix4::Identity(), T2 = Matrix4::Identity();
    const auto [first, rest] = enlarged ? splitTransformation(tr) : std::pair<QString, QString>{tr, QString()};
    if (!parse(first, T1) || (!rest.trimmed().isEmpty() && !parse(rest, T2)))
        return refuse(QStringLiteral("the transformation %1 of %2 does not parse").arg(tr, N));

    // ITA convention: (P, p) takes the parent basis to the subgroup's; the subgroup's operations in the
    // parent frame are P W P^-1.
    std::vector<Symmetry_operator> parentOps = phase.operators;
    Matrix4 S, splitting;
    if (!enlarged) {
        S = T1.inverse() * C;
        splitting = T1.inverse();
    } else {
        const Matrix4 P = T1 * C;
        parentGroup.convertSG(P.topLeftCorner<3, 3>(), P.topRightCorner<3, 1>());
        parentOps = spacegroupentry::distinctOperations(parentGroup.operators);
        S = T2.inverse() * C;
        splitting = C.inverse() * T1 * C;
    }
    H.convertSG(S.topLeftCorner<3, 3>(), S.topRightCorner<3, 1>());
    H.operators = spacegroupentry::distinctOperations(H.operators);
    if (H.operators.empty()) return refuse(QStringLiteral("the tables hold no operations for %1").arg(N));

    std::vector<Symmetry_operator> lost;
    for (const Symmetry_operator& op : parentOps) {
        bool kept = false;
        for (const Symmetry_operator& h : H.operators)
            if (op == h) {
                kept = true;
                break;
            }
        if (!kept) lost.push_back(op);
    }

    // What the magnetic cell gives each atom now: every new site takes it back, in the new axes.
    const cellmoments::Cell before = cellmoments::of(phase);
    const Eigen::Vector3d oldLengths(phase.realBasisVectors[0].norm(), phase.realBasisVectors[1].norm(),
                                     phase.realBasisVectors[2].norm());

    // Checked: from here on the phase changes.
    const int perSite = enlarged ? int(parentOps.size() / H.operators.size()) : -1;
    // New coordinates to those before (the identity where the axes stay).
    const Symmetry_operator toBefore = enlarged ? operation(splitting) : Symmetry_operator();
    phase.sgTransformation = operation(splitting);
    phase.operators = H.operators;
    // The magnetic operator table in the new axes. The split copies carry what the lost operations gave
    // (their rows, where no cell before was read), so those rows go once the copies are made: kept, they
    // would give it a second time.
    if (enlarged) cellmoments::turnOperatorRows(phase, toBefore);
    Result r;
    r.ok = true;
    r.symbol = N;
    r.sites = phase.createSplitSites(lost, enlarged, enlarged, perSite);
    if (!lost.empty()) cellmoments::keepOperatorRowsOf(phase, H.operators);
    // The split sites become the phase's records, with everything no panel shows (the panels only show
    // them; the commit after rebuilds each from its row and this record).
    for (AtomInfo* site : phase.sites)
        delete site;
    phase.sites.clear();
    for (const AtomInfo& site : r.sites)
        phase.sites.push_back(new AtomInfo(site));
    // k' = P^T k; without a cell to read, the moments given as components follow the axes.
    if (enlarged) cellmoments::followAxes(phase, toBefore.rotation, oldLengths, before.empty());
    cellmoments::give(phase, before, toBefore);
    for (std::size_t i = 0; i < phase.sites.size() && i < r.sites.size(); ++i)
        r.sites[i] = *phase.sites[i];
    phase.spaceGroup = N;
    phase.sgTransformation = operation(S);
    phase.setCenteringLabel();
    phase.crystalSystem = H.getSystem(N, phase.sgTransformation.rotation);
    phase.propagationVectorSystem = phase.crystalSystem;
    const QString tag = N.right(4).left(3);
    if (tag == QLatin1String("_OC") || tag == QLatin1String("_RH")) r.choiceIndex = N.right(1).toInt() - 1;
    return r;
}

} // namespace subgroups
