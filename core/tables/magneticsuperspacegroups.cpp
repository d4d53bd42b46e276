#include "magneticsuperspacegroups.h"

#include "symmetry/rotmats.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace {

using Tokens = QList<QByteArray>;

// The table's lines, read from memory one at a time.
class LineReader
{
public:
    explicit LineReader(QByteArray data) : data_(std::move(data)) {}
    // Next line split at runs of white space. False at the end of the data.
    bool next(Tokens& tokens)
    {
        tokens.clear();
        if (pos_ >= data_.size()) return false;
        int end = data_.indexOf('\n', pos_);
        if (end < 0) end = data_.size();
        const QByteArray simple = QByteArray::fromRawData(data_.constData() + pos_, end - pos_).simplified();
        pos_ = end + 1;
        if (!simple.isEmpty()) tokens = simple.split(' ');
        return true;
    }

private:
    QByteArray data_;
    int pos_ = 0;
};

bool toInts(const Tokens& tokens, int count, int* values)
{
    if (tokens.size() < count) return false;
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        values[i] = tokens[i].toInt(&ok, 10);
        if (!ok) return false;
    }
    return true;
}

bool toNumbers(const Tokens& tokens, int first, int count, double* values)
{
    if (tokens.size() < first + count) return false;
    for (int i = 0; i < count; ++i) {
        bool ok = false;
        values[i] = tokens[first + i].toDouble(&ok);
        if (!ok || !std::isfinite(values[i])) return false;
    }
    return true;
}

bool unquote(const QByteArray& token, QString& text)
{
    if (token.size() < 2 || !token.startsWith('"') || !token.endsWith('"')) return false;
    text = QString::fromLatin1(token.mid(1, token.size() - 2));
    return true;
}

// One operator line: time reversal, then the 5x5 augmented matrix times d, column by column.
bool parseOperator(const Tokens& tokens, Symmetry_operator& op)
{
    int timeReversal = 0;
    double m[25];
    if (!toInts(tokens, 1, &timeReversal) || (timeReversal != 1 && timeReversal != -1)) return false;
    if (!toNumbers(tokens, 1, 25, m) || m[24] == 0.0) return false;
    const double d = m[24];
    Eigen::Matrix4d rotation;
    Eigen::Vector4d translation;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            rotation(i, j) = m[i + 5 * j] / d;
    for (int i = 0; i < 4; ++i)
        translation(i) = m[20 + i] / d;
    op = Symmetry_operator(timeReversal, rotation, translation);
    return true;
}

// The setting line: the 4x4 augmented matrix times e, column by column.
bool parseSetting(const Tokens& tokens, Eigen::Matrix4d& setting)
{
    double m[16];
    if (!toNumbers(tokens, 0, 16, m) || m[15] == 0.0) return false;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            setting(i, j) = m[i + 4 * j] / m[15];
    return true;
}

bool parseRecord(LineReader& lines, MagneticSuperSpaceGroups::MagneticSuperSpaceGroup& group)
{
    Tokens tokens;
    int header[5];
    if (!lines.next(tokens) || !toInts(tokens, 5, header)) return false;
    group.index = header[0];
    group.superSpaceGroupNumber = header[1];
    group.spaceGroupNumber = header[2];
    group.modulationDimension = header[3];
    group.magneticGroupNumber = header[4];
    group.basicGroupLabel = QString("%1.%2").arg(group.spaceGroupNumber).arg(group.magneticGroupNumber);

    if (!lines.next(tokens) || tokens.size() < 2 || !unquote(tokens[0], group.label) ||
        !unquote(tokens[1], group.symbol))
        return false;

    int count = 0;
    if (!lines.next(tokens) || !toInts(tokens, 1, &count) || count < 0) return false;
    for (int i = 0; i < count; ++i) {
        Symmetry_operator op;
        if (!lines.next(tokens) || !parseOperator(tokens, op)) return false;
        group.operators.push_back(op);
    }
    return lines.next(tokens) && parseSetting(tokens, group.basicGroupTransformation);
}

// ||a - b||^2 <= eps^2 min(||a||^2, ||b||^2), squared sums of elements.
template <typename A, typename B> bool approxEqual(const A& a, const B& b, double eps2)
{
    return (a - b).squaredNorm() <= eps2 * std::min(a.squaredNorm(), b.squaredNorm());
}

Eigen::Matrix4d augmented(const Eigen::Matrix3d& m, const Eigen::Vector3d& v)
{
    Eigen::Matrix4d a = Eigen::Matrix4d::Identity();
    a.topLeftCorner<3, 3>() = m;
    a.topRightCorner<3, 1>() = v;
    return a;
}

using Group = MagneticSuperSpaceGroups::MagneticSuperSpaceGroup;

// A component within 1e-6 of an integer counts as that integer.
double wrapInternal(double v)
{
    v -= std::floor(v);
    return v > 1 - 1e-6 || v < 1e-6 ? 0.0 : v;
}

// The operation followed by the centring translation (c, c4): external part into the cell, internal
// part as it was when c4 is 0 (the table's own convention), else into [0, 1).
Symmetry_operator shifted(const Symmetry_operator& op, const Eigen::Vector4d& c)
{
    Eigen::Vector3d t = op.translation + c.head<3>();
    bringToCell(t);
    Eigen::Vector4d t4;
    t4 << t, c(3) == 0.0 ? op.translation4(3) : wrapInternal(op.translation4(3) + c(3));
    return Symmetry_operator(op.timeReversal, op.rotation4, t4);
}

bool sameModuloLattice(const Eigen::Vector3d& a, const Eigen::Vector3d& b)
{
    Eigen::Vector3d d = a - b;
    for (int i = 0; i < 3; ++i)
        d(i) -= std::round(d(i));
    return d.norm() < 1e-6;
}

// Internal part of the group's own pure translation (no time reversal) along c, 0 when it lists none.
double internalPartOf(const QVector<Symmetry_operator>& operators, const Eigen::Vector3d& c)
{
    for (const Symmetry_operator& op : operators)
        if (op.timeReversal == 1 && (op.rotation4 - Eigen::Matrix4d::Identity()).norm() < 1e-6 &&
            sameModuloLattice(op.translation, c))
            return wrapInternal(op.translation4(3));
    return 0.0;
}

// Zero vector first, then the centring translations of the symbol's lattice letter. A centring may
// carry an internal part, such as (1/2, 1/2, 0, 1/2); the letter cannot tell, the group's own listed
// translation can, and a copy made with the internal part 0 would join with it into (1 | 0, 0, 0, 1/2),
// which forbids every moment.
std::vector<Eigen::Vector4d> centringVectors(const Group& group)
{
    std::vector<Eigen::Vector4d> list;
    for (const Eigen::Vector3d& c :
         getCenteringTranslations(group.symbol.left(1), Eigen::Matrix3d::Identity())) {
        Eigen::Vector4d c4;
        c4 << c, c.isZero() ? 0.0 : internalPartOf(group.operators, c);
        list.push_back(c4);
    }
    if (list.empty()) list.push_back(Eigen::Vector4d::Zero());
    return list;
}

bool sameOperation(const Symmetry_operator& a, const Symmetry_operator& b)
{
    return a.timeReversal == b.timeReversal && (a.rotation4 - b.rotation4).norm() < 1e-6 &&
           sameModuloLattice(a.translation, b.translation) &&
           std::fabs(wrapInternal(a.translation4(3) - b.translation4(3))) < 1e-6;
}

// The centring blocks; a copy that the list already holds (a listed centring translation and its
// products) is not added twice, which would weigh those cosets twice in the basis projector.
void addCentredCopies(Group& group, const std::vector<Eigen::Vector4d>& centring)
{
    const int n = int(group.operators.size());
    for (int i = 1; i < int(centring.size()); ++i)
        for (int j = 0; j < n; ++j) {
            const Symmetry_operator copy = shifted(group.operators[j], centring[i]);
            bool present = false;
            for (const Symmetry_operator& op : group.operators)
                present = present || sameOperation(op, copy);
            if (!present) group.operators.push_back(copy);
        }
}

} // namespace

MagneticSuperSpaceGroups::MagneticSuperSpaceGroup::MagneticSuperSpaceGroup() = default;
MagneticSuperSpaceGroups::MagneticSuperSpaceGroup::MagneticSuperSpaceGroup(
    const MagneticSuperSpaceGroup& other) = default;
MagneticSuperSpaceGroups::MagneticSuperSpaceGroup&
MagneticSuperSpaceGroups::MagneticSuperSpaceGroup::operator=(const MagneticSuperSpaceGroup& other) = default;
MagneticSuperSpaceGroups::MagneticSuperSpaceGroup::~MagneticSuperSpaceGroup() = default;

MagneticSuperSpaceGroups::MagneticSuperSpaceGroups()
{
    QFile file(QStringLiteral(":/ssgmag_datafile_d1.txt"));
    read(file);
}

MagneticSuperSpaceGroups::MagneticSuperSpaceGroups(const QString& fileName)
{
    QFile file(fileName);
    read(file);
}

MagneticSuperSpaceGroups::MagneticSuperSpaceGroups(QIODevice* device)
{
    if (device) read(*device);
}

void MagneticSuperSpaceGroups::read(QIODevice& device)
{
    if (!device.isOpen() && !device.open(QIODevice::ReadOnly | QIODevice::Text)) return;
    if (!device.isReadable()) return;
    LineReader lines(device.readAll());

    Tokens tokens;
    for (int i = 0; i < 4; ++i)
        if (!lines.next(tokens)) return;
    int count = 0;
    if (!toInts(tokens, 1, &count)) return;

    // A damaged or short table keeps the complete records before the damage.
    for (int i = 0; i < count; ++i) {
        MagneticSuperSpaceGroup group;
        if (!parseRecord(lines, group)) break;
        groupsByIndex.insert(i + 1, group);
        groupsByLabel.insert(group.label, group);
        groupsBySymbol.insert(group.symbol, group);
        labelsByIndex.insert(i + 1, QStringList{group.label, group.symbol});
        symbolByLabel.insert(group.label, group.symbol);
    }
}

MagneticSuperSpaceGroups::MagneticSuperSpaceGroup
MagneticSuperSpaceGroups::getMSSG(int index, Eigen::Matrix4d transformation, Eigen::Vector4d origin)
{
    MagneticSuperSpaceGroup group = groupsByIndex.value(index);
    if (group.symbol.isEmpty()) return group;
    return complete(group, transformation, origin);
}

MagneticSuperSpaceGroups::MagneticSuperSpaceGroup
MagneticSuperSpaceGroups::getMSSG(QString label, Eigen::Matrix4d transformation, Eigen::Vector4d origin)
{
    // Number labels have five dots, symbols at most one.
    MagneticSuperSpaceGroup group =
        label.count(QLatin1Char('.')) >= 2 ? groupsByLabel.value(label) : groupsBySymbol.value(label);
    if (group.symbol.isEmpty()) return group;
    return complete(group, transformation, origin);
}

MagneticSuperSpaceGroups::MagneticSuperSpaceGroup
MagneticSuperSpaceGroups::complete(MagneticSuperSpaceGroup group, const Eigen::Matrix4d& transformation,
                                   const Eigen::Vector4d& origin)
{
    if (magneticSpaceGroups) {
        const Eigen::Matrix3d basis = group.basicGroupTransformation.topLeftCorner<3, 3>();
        const Eigen::Vector3d shift = group.basicGroupTransformation.topRightCorner<3, 1>();
        group.basicGroup = magneticSpaceGroups->getMSG(group.basicGroupLabel, basis, shift);
    }
    // Taken before the reordering, which keeps one operation per coset and so drops a listed centring.
    const std::vector<Eigen::Vector4d> centring = centringVectors(group);
    reorderOps(group);
    addCentredCopies(group, centring);

    const Eigen::Matrix4d identity = Eigen::Matrix4d::Identity();
    const bool isIdentity = (transformation - identity).squaredNorm() <=
                            1e-12 * std::min(transformation.squaredNorm(), identity.squaredNorm());
    if (isIdentity && origin == Eigen::Vector4d::Zero()) {
        // The table's monoclinic superspace groups have the unique axis c.
        if (group.basicGroup.system.contains(QLatin1String("monoclinic")))
            group.basicGroup.system = QStringLiteral("monoclinic_c");
        return group;
    }
    convertMSSG(group, transformation, origin);
    return group;
}

void MagneticSuperSpaceGroups::createCenteredSets(MagneticSuperSpaceGroup& group)
{
    addCentredCopies(group, centringVectors(group));
}

void MagneticSuperSpaceGroups::reorderOps(MagneticSuperSpaceGroup& group)
{
    const std::vector<Eigen::Vector4d> centring = centringVectors(group);
    const QVector<Symmetry_operator>& ops = group.operators;
    const int count = int(ops.size());
    const bool grey = count > 1 && ops[0] == ops[count / 2];
    const int n = grey ? count / 2 : count;

    QVector<Symmetry_operator> candidates, partners;
    for (const Eigen::Vector4d& c : centring)
        for (int j = 0; j < n; ++j) {
            candidates.push_back(shifted(ops[j], c));
            if (grey) partners.push_back(shifted(ops[n + j], c));
        }

    QList<int> matches;
    for (const Symmetry_operator& b : group.basicGroup.bnsOperators)
        for (int a = 0; a < candidates.size(); ++a)
            if (b == candidates[a]) {
                matches.push_back(a);
                break;
            }

    const int kept = int(matches.size()) / int(centring.size());
    QVector<Symmetry_operator> ordered;
    for (int i = 0; i < kept; ++i)
        ordered.push_back(candidates[matches[i]]);
    if (grey)
        for (int i = 0; i < kept; ++i)
            ordered.push_back(partners[matches[i]]);
    group.operators = ordered;
}

void MagneticSuperSpaceGroups::convertMSSG(MagneticSuperSpaceGroup& group, Eigen::Matrix4d transformation,
                                           Eigen::Vector4d origin)
{
    using Matrix5d = Eigen::Matrix<double, 5, 5>;
    Matrix5d m = Matrix5d::Identity();
    m.topLeftCorner<4, 4>() = transformation;
    m.topRightCorner<4, 1>() = origin;
    // A setting that is no basis change would leave non-finite operations behind: the record then
    // becomes the empty one, "no such group", rather than a group that looks valid.
    if (!m.allFinite() || !Eigen::FullPivLU<Matrix5d>(m).isInvertible()) {
        group = MagneticSuperSpaceGroup();
        return;
    }
    const Matrix5d inverse = m.partialPivLu().inverse();
    const Symmetry_operator toNew(1, inverse.topLeftCorner<4, 4>(), inverse.topRightCorner<4, 1>());
    for (Symmetry_operator& op : group.operators)
        op = toNew * op;
    // A larger cell holds lattice translations of the old one that are none of its own: each becomes a
    // centring (u, u4) of the new cell, u4 the internal part the change of coordinates gives it, and every
    // operation is listed once more after each (as the basic group gets them).
    const int n0 = int(group.operators.size());
    std::vector<Eigen::Vector4d> added;
    const auto onLattice = [](const Eigen::Vector3d& v) {
        return (v - v.array().round().matrix()).cwiseAbs().maxCoeff() < 1e-6;
    };
    for (int i = -3; i <= 3; ++i)
        for (int j = -3; j <= 3; ++j)
            for (int k = -3; k <= 3; ++k) {
                const Eigen::Vector4d u = transformation * Eigen::Vector4d(i, j, k, 0);
                Eigen::Vector4d c = u;
                for (int d = 0; d < 3; ++d)
                    c(d) -= std::floor(c(d) + 1e-9);
                c(3) = wrapInternal(c(3));
                if (onLattice(c.head<3>())) continue;
                const bool known = std::any_of(added.begin(), added.end(), [&](const Eigen::Vector4d& a) {
                    return onLattice(Eigen::Vector3d(a.head<3>() - c.head<3>()));
                });
                if (known) continue;
                added.push_back(c);
            }
    for (const Eigen::Vector4d& c : added)
        for (int o = 0; o < n0; ++o) {
            const Symmetry_operator copy = shifted(group.operators[o], c);
            const bool present = std::any_of(group.operators.begin(), group.operators.end(),
                                             [&](const Symmetry_operator& op) { return sameOperation(op, copy); });
            if (!present) group.operators.push_back(copy);
        }

    if (magneticSpaceGroups)
        magneticSpaceGroups->convertMSG(group.basicGroup, transformation.topLeftCorner<3, 3>(),
                                        origin.head<3>());

    // Superspace groups carry the unique axis in the third column.
    if (group.basicGroup.system.contains(QLatin1String("monoclinic"))) {
        const Eigen::Vector3d c = transformation.block<3, 1>(0, 2).normalized();
        const auto along = [&c](const Eigen::Vector3d& axis) {
            return approxEqual(c, axis, 1e-12) || approxEqual(c, Eigen::Vector3d(-axis), 1e-12);
        };
        if (along(Eigen::Vector3d::UnitY()))
            group.basicGroup.system = QStringLiteral("monoclinic_b");
        else if (along(Eigen::Vector3d::UnitX()))
            group.basicGroup.system = QStringLiteral("monoclinic_a");
        else if (along(Eigen::Vector3d::UnitZ()))
            group.basicGroup.system = QStringLiteral("monoclinic_c");
        else
            group.basicGroup.system = QStringLiteral("triclinic");
    }
}

Eigen::Matrix<double, 3, 4> MagneticSuperSpaceGroups::getCenteredAtoms(QString letter,
                                                                       Eigen::Vector3d position, int factor)
{
    // Same centring vectors as the magnetic space-group table.
    return MagneticSpaceGroups::getCenteredAtoms(letter, position, factor);
}

void MagneticSuperSpaceGroups::MagneticSuperSpaceGroup::createBasisVectors(Eigen::Vector3d q)
{
    using cd = std::complex<double>;
    const double twoPi = 2.0 * M_PI;

    // Lattice letter from the pure translations (time-reversed ones do not count).
    QStringList translations;
    for (const Symmetry_operator& op : operators)
        if (op.magneticShortSymbol == QLatin1String("t") &&
            !translations.contains(op.intrinsicTranslationText))
            translations.push_back(op.intrinsicTranslationText);
    const bool ta = translations.contains(QLatin1String("(0,1/2,1/2)"));
    const bool tb = translations.contains(QLatin1String("(1/2,0,1/2)"));
    const bool tc = translations.contains(QLatin1String("(1/2,1/2,0)"));
    std::vector<Eigen::Vector3d> centring;
    if (ta && !tb && !tc)
        centring = {Eigen::Vector3d(0, 0.5, 0.5)};
    else if (tb && !ta && !tc)
        centring = {Eigen::Vector3d(0.5, 0, 0.5)};
    else if (tc && !ta && !tb)
        centring = {Eigen::Vector3d(0.5, 0.5, 0)};
    else if (translations.contains(QLatin1String("(1/2,1/2,1/2)")))
        centring = {Eigen::Vector3d(0.5, 0.5, 0.5)};
    else if (ta && tb && tc)
        centring = {Eigen::Vector3d(0.5, 0.5, 0), Eigen::Vector3d(0.5, 0, 0.5), Eigen::Vector3d(0, 0.5, 0.5)};
    else if (translations.contains(QLatin1String("(1/3,2/3,2/3)")) &&
             translations.contains(QLatin1String("(2/3,1/3,1/3)")))
        centring = {Eigen::Vector3d(1.0 / 3, 2.0 / 3, 2.0 / 3), Eigen::Vector3d(2.0 / 3, 1.0 / 3, 1.0 / 3)};

    // The internal part c4 of each centring translation (c, c4) the group lists, 0 for the letter's own.
    std::vector<double> centringInternal;
    for (const Eigen::Vector3d& centre : centring)
        centringInternal.push_back(internalPartOf(operators, centre));

    const std::vector<Eigen::Vector3cd> trials = {
        Eigen::Vector3cd(cd(1, 0), 0, 0), Eigen::Vector3cd(cd(0, 1), 0, 0), Eigen::Vector3cd(0, cd(1, 0), 0),
        Eigen::Vector3cd(0, cd(0, 1), 0), Eigen::Vector3cd(0, 0, cd(1, 0)), Eigen::Vector3cd(0, 0, cd(0, 1))};

    QVector<Eigen::MatrixXd> result;
    for (const MagneticSpaceGroups::WyckoffPosition& wyckoff : basicGroup.bnsWyckoffPositions) {
        // Site symmetry of the first listed member: for every operation the phase e^{2 pi i q.L} of the
        // lattice (and centring) shift L that brings its image back onto that member, or 0 when the
        // operation moves it to another member.
        std::vector<cd> sitePhase(operators.size(), cd(0, 0));
        if (!wyckoff.offsets.isEmpty() && !wyckoff.positionMatrices.isEmpty()) {
            const Eigen::Matrix3d c0 = wyckoff.positionMatrices[0].transpose();
            const Eigen::Matrix4d member = augmented(c0, wyckoff.offsets[0]);
            for (int gi = 0; gi < int(operators.size()); ++gi) {
                const Symmetry_operator& g = operators[gi];
                const Eigen::Matrix3d c = g.rotation * c0;
                Eigen::Vector3d p = g.rotation * wyckoff.offsets[0] + g.translation;
                Eigen::Vector3d lattice = Eigen::Vector3d::Zero();
                bringToCell2(p, lattice);
                bool found = false;
                for (size_t ci = 0; ci < centring.size(); ++ci) {
                    const Eigen::Vector3d& centre = centring[ci];
                    Eigen::Vector3d v = p - centre;
                    Eigen::Vector3d lift = Eigen::Vector3d::Zero();
                    bringToCell2(v, lift);
                    if (!approxEqual(augmented(c, v), member, 1e-12)) continue;
                    // The whole shift between image and member is the centring vector plus the lattice
                    // vector that bringing v into the cell added (p = v + centre - lift); counting the
                    // latter with its own sign keeps the phase right when v wraps across the cell edge.
                    // The site operation is the centring's inverse after g, so its internal translation
                    // is tau - c4: the factor e^{+2 pi i c4} on g's own e^{-2 pi i tau}.
                    sitePhase[gi] =
                        std::exp(cd(0, twoPi * (q.dot(lattice - (centre - lift)) + centringInternal[ci])));
                    found = true;
                    break;
                }
                if (!found && approxEqual(augmented(c, p), member, 1e-12))
                    sitePhase[gi] = std::exp(cd(0, twoPi * q.dot(lattice)));
            }
        }

        std::vector<Eigen::Vector3cd> accepted;
        for (const Eigen::Vector3cd& m : trials) {
            Eigen::Vector3cd s = Eigen::Vector3cd::Zero();
            for (int gi = 0; gi < int(operators.size()); ++gi) {
                if (std::abs(sitePhase[gi]) <= 1e-6) continue;
                const Symmetry_operator& g = operators[gi];
                s += std::exp(cd(0, twoPi * q.dot(g.translation))) * sitePhase[gi] * (g * m);
            }
            if (s.norm() <= 1e-6) continue;
            s /= s.norm();
            // Real independence, tested on (Re, Im) 6-vectors: a complex least-squares test cannot tell
            // once the list holds both v and i v, and would take real combinations of them again.
            Eigen::Matrix<double, 6, 1> s6;
            s6 << s.real(), s.imag();
            bool accept = accepted.empty();
            if (!accept) {
                Eigen::MatrixXd a(6, int(accepted.size()));
                for (int k = 0; k < int(accepted.size()); ++k)
                    a.col(k) << accepted[k].real(), accepted[k].imag();
                const Eigen::VectorXd x = a.colPivHouseholderQr().solve(s6);
                const Eigen::VectorXd r = a * x;
                accept = (r - s6).squaredNorm() > 1e-6 * std::min(s6.squaredNorm(), r.squaredNorm());
            }
            if (accept) accepted.push_back(s);
        }

        Eigen::MatrixXd basis(int(accepted.size()), 6);
        for (int k = 0; k < int(accepted.size()); ++k) {
            basis.block<1, 3>(k, 0) = accepted[k].real().transpose();
            basis.block<1, 3>(k, 3) = accepted[k].imag().transpose();
        }
        result.push_back(basis);
    }
    basisVectors = result;
}
