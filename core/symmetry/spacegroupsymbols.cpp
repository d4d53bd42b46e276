/*
 * Turns a space-group symbol into its full, ordered list of symmetry operations and answers
 * questions about that group. Static tables are filled at start-up from the arrays in
 * spacegroup_data; getGenerators looks a symbol up there, parses its text into operations,
 * multiplies these out to a group and appends the centring copies. getSubGroups runs getGenerators
 * itself and counts on the block order it leaves in `operators`. isForbidden and convertSG work on
 * `operators` as they stand, so a group has to be generated first, and after convertSG absences
 * are judged in the new setting. getSystem, getBasisString and the choice queries use no group
 * state.
 */
#include "spacegroupsymbols.h"

#include <Eigen/Dense>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>
#include <complex>

#include "rotmats.h"
#include "spacegroupsymbols_data.h"

namespace {

QHash<QByteArray, QByteArray> buildGeneratorTable()
{
    QHash<QByteArray, QByteArray> table;
    // insert replaces an existing entry, so a key listed twice keeps its later text.
    for (const auto& entry : spacegroup_data::generatorEntries)
        table.insert(QByteArray(entry.key), QByteArray(entry.text));
    return table;
}

QMap<int, QString> buildNumberTable()
{
    QMap<int, QString> table;
    for (const auto& entry : spacegroup_data::numberEntries)
        table.insert(entry.number, QString::fromLatin1(entry.symbol));
    return table;
}

// One builder serves all four subgroup tables: the member pointer picks which text column of
// SubgroupRow becomes the value, while the key column is shared.
QMap<QString, QString> buildSubgroupTable(const char* spacegroup_data::SubgroupRow::*row)
{
    QMap<QString, QString> table;
    for (const auto& entry : spacegroup_data::subgroupRows)
        table.insert(QString::fromLatin1(entry.key), QString::fromLatin1(entry.*row));
    return table;
}

// One reduction step of a generated translation component (inputs lie within one cell of [0, 1)).
double reduceOnce(double x)
{
    // The upper limit sits just below 1 so that a sum such as 1/3 + 2/3 that rounds to slightly
    // under 1 lands near 0, where it compares equal to an exact 0. Values down to -1e-6 are left
    // alone for the same reason. Examples: 1.25 gives 0.25, -0.25 gives 0.75. Only one cell is
    // removed, so 2.25 would still come out as 1.25.
    if (x >= 0.999999) return x - 1.0;
    if (x < -1e-6) return x + 1.0;
    return x;
}

Eigen::Vector3d reduceOnce(const Eigen::Vector3d& t)
{
    return Eigen::Vector3d(reduceOnce(t[0]), reduceOnce(t[1]), reduceOnce(t[2]));
}

// Splits a generator text into its items: runs between semicolons, leading blanks and semicolons skipped.
QList<QByteArray> splitItems(const QByteArray& text)
{
    QList<QByteArray> items;
    int pos = 0;
    const int n = text.size();
    while (true) {
        while (pos < n && (text[pos] == ' ' || text[pos] == ';'))
            ++pos;
        if (pos >= n) break;
        // The search may start at pos + 1 because text[pos] is known not to be a separator here.
        // For the same reason no item is ever empty; a last item without a semicolon runs to the
        // end of the text.
        int end = text.indexOf(';', pos + 1);
        if (end < 0) end = n;
        items.append(text.mid(pos, end - pos));
        pos = end + 1;
    }
    return items;
}

// Splits one item into its three components.
QStringList splitComponents(const QByteArray& item)
{
    QStringList components;
    int pos = 0;
    const int n = item.size();
    while (pos < n && (item[pos] == ' ' || item[pos] == ','))
        ++pos;
    // Three components are returned whatever the item holds: missing ones become empty strings,
    // since mid() past the end yields an empty array, and text after a third comma is dropped.
    for (int c = 0; c < 3; ++c) {
        int end = pos < n ? item.indexOf(',', pos + 1) : -1;
        if (end < 0) end = n;
        components.append(QString::fromLatin1(item.mid(pos, end - pos)));
        pos = end + 1;
        while (pos < n && item[pos] == ' ')
            ++pos;
    }
    return components;
}

// The tolerance is relative: vectors match when they differ by at most 1e-6 of the shorter one's
// length. A zero vector therefore matches only another exact zero vector, and a NaN component
// matches nothing.
bool relativelyEqual(const Eigen::Vector3d& a, const Eigen::Vector3d& b)
{
    return (a - b).squaredNorm() <= 1e-12 * std::min(a.squaredNorm(), b.squaredNorm());
}

// Coefficient of a basis letter in a basis text: whole numbers as integers, other values as fractions.
QString coefficientText(double v, bool plus)
{
    // `plus` asks for a leading sign on positive values only, because a negative number already
    // brings its own. With plus set, 2 gives "+2" and -2 gives "-2"; 0.5 is not whole and goes to
    // writeFraction.
    if (std::abs(v - std::round(v)) < 1e-6)
        return (plus && v > 0 ? QStringLiteral("+") : QString()) + QString::number(makeInt(v));
    return Symmetry_operator::writeFraction(v, plus && v > 0);
}

} // namespace

const QHash<QByteArray, QByteArray> SpaceGroupSymbols::_spaceGroupTables = buildGeneratorTable();
const QMap<int, QString> SpaceGroupSymbols::_spaceGroupNumbers = buildNumberTable();
const QMap<QString, QString> SpaceGroupSymbols::_subGroupsI =
    buildSubgroupTable(&spacegroup_data::SubgroupRow::typeI);
const QMap<QString, QString> SpaceGroupSymbols::_subGroupsIIa =
    buildSubgroupTable(&spacegroup_data::SubgroupRow::typeIIa);
const QMap<QString, QString> SpaceGroupSymbols::_subGroupsIIb =
    buildSubgroupTable(&spacegroup_data::SubgroupRow::typeIIb);
const QMap<QString, QString> SpaceGroupSymbols::_subGroupsIIc =
    buildSubgroupTable(&spacegroup_data::SubgroupRow::typeIIc);

QByteArray SpaceGroupSymbols::getGenerators(const QString& newSymbol)
{
    // The symbol is stored before the lookup, so after an unknown symbol this member names the new
    // text while the operation lists still hold the previous group.
    symbol = newSymbol;
    const auto found = _spaceGroupTables.constFind(newSymbol.toUtf8());
    // This return has to stay ahead of the first clear(), as it is what keeps the previous group
    // intact for an unknown symbol.
    if (found == _spaceGroupTables.constEnd()) return QByteArray();

    const QByteArray text = found.value();
    generatorRotations.clear();
    generatorTranslations.clear();
    for (const QByteArray& item : splitItems(text)) {
        const Symmetry_operator op(splitComponents(item), QStringLiteral("xyz"));
        generatorRotations.push_back(op.rotation);
        generatorTranslations.push_back(op.translation);
    }

    // Centring operations first in the text, then the closure generators.
    struct Op
    {
        Eigen::Matrix3d rotation;
        Eigen::Vector3d translation;
    };
    std::vector<Op> centring;
    std::vector<Op> closure;
    const QChar first = newSymbol.isEmpty() ? QChar() : newSymbol.front();
    const QChar last = newSymbol.isEmpty() ? QChar() : newSymbol.back();
    // The last character tells the two rhombohedral settings apart: "R3_RH2" (hexagonal axes)
    // carries centring translations, "R3_RH1" (rhombohedral axes) does not.
    const bool hexagonalR = first == QLatin1Char('R') && last == QLatin1Char('2');
    // Number of leading items in the text that are centring operations. F needs two, as the third
    // face translation arises as their sum in the copying step below; P and the "_RH1" symbols
    // have none, so all their items are closure generators.
    std::size_t nCentring = 0;
    if (first == QLatin1Char('A') || first == QLatin1Char('B') || first == QLatin1Char('C') ||
        first == QLatin1Char('I') || hexagonalR)
        nCentring = 1;
    else if (first == QLatin1Char('F'))
        nCentring = 2;
    for (std::size_t i = 0; i < generatorRotations.size(); ++i) {
        const Op op{generatorRotations[i], generatorTranslations[i]};
        if (i < nCentring) {
            centring.push_back(op);
            // The second translation of the hexagonal R lattice is supplied here and not by the
            // text, so one text item yields two entries in `centring`.
            if (hexagonalR)
                centring.push_back({Eigen::Matrix3d::Identity(), Eigen::Vector3d(1.0 / 3, 2.0 / 3, 2.0 / 3)});
        } else {
            closure.push_back(op);
        }
    }
    // P1 consists of the identity alone, whatever items its text holds.
    if (newSymbol == QLatin1String("P1")) closure.clear();

    std::vector<Eigen::Vector3d> alternatives;
    if (first == QLatin1Char('F'))
        alternatives = {Eigen::Vector3d(0.5, 0.5, 0), Eigen::Vector3d(0.5, 0, 0.5),
                        Eigen::Vector3d(0, 0.5, 0.5)};
    else if (first == QLatin1Char('I'))
        alternatives = {Eigen::Vector3d(0.5, 0.5, 0.5)};

    std::vector<Op> group{{Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()}};
    // Each generator is applied only from its own turn onward; earlier generators are not tried
    // again on the products of later ones. The order of the items in the text thus decides both
    // which operations are found and their positions, which subgroup rows refer to by number.
    for (const Op& w : closure) {
        for (int pass = 0; pass < 2; ++pass) {
            // The bound is read afresh each time, so products appended here are multiplied by w in
            // turn. For a fourfold rotation the list grows from 1 to w, w², w³, and w⁴ is then
            // recognised as the identity. Access goes by index because push_back may move the
            // storage.
            for (std::size_t k = 0; k < group.size(); ++k) {
                const Eigen::Matrix3d rot = w.rotation * group[k].rotation;
                // Translation of the product "first group[k], then w". One reduction step is
                // enough for a row such as x-y: with all translations in [0, 1) the sum lies
                // between -1 and 2.
                const Eigen::Vector3d t =
                    reduceOnce(Eigen::Vector3d(w.rotation * group[k].translation + w.translation));
                std::vector<Eigen::Vector3d> candidates{t};
                for (const Eigen::Vector3d& alt : alternatives) {
                    // Same operation moved back by one centring translation and returned to the
                    // cell. For t = (0.25, 0.75, 0.5) and alt = (0.5, 0.5, 0) the difference
                    // (-0.25, 0.25, 0.5) becomes (0.75, 0.25, 0.5).
                    Eigen::Vector3d shifted = t - alt;
                    for (int c = 0; c < 3; ++c)
                        if (shifted[c] < -1e-6) shifted[c] += 1.0;
                    candidates.push_back(shifted);
                }
                bool present = false;
                for (const Op& m : group) {
                    // Exact comparison works as long as rotation entries are whole numbers, whose
                    // products carry no rounding. Translations hold thirds and sixths and need the
                    // tolerance below.
                    if (m.rotation != rot) continue;
                    for (const Eigen::Vector3d& cand : candidates)
                        if ((m.translation - cand).norm() < 1e-6) {
                            present = true;
                            break;
                        }
                    if (present) break;
                }
                if (!present) group.push_back({rot, t});
            }
        }
    }

    // Every centring operation appends a shifted copy of the list as a block in the same order, so
    // with N operations from the closure the copy of position k stands at k + N, k + 2N and so on.
    // getSubGroups computes positions from this layout.
    for (std::size_t c = 0; c < centring.size(); ++c) {
        std::size_t n = group.size();
        // After the first R translation the list holds 2N operations. The second one is applied to
        // the first N only, giving 3N; running over all 2N would give 4N, with operations
        // repeated. For F both steps do run over the whole list, N to 2N to 4N.
        if (hexagonalR && c == 1) n = group.size() / 2;
        for (std::size_t k = 0; k < n; ++k) {
            const Op shifted{centring[c].rotation * group[k].rotation,
                             reduceOnce(Eigen::Vector3d(centring[c].rotation * group[k].translation +
                                                        centring[c].translation))};
            group.push_back(shifted);
        }
    }

    // The three lists are parallel: one index addresses the same operation in each of them.
    rotations.clear();
    translations.clear();
    operators.clear();
    for (const Op& op : group) {
        rotations.push_back(op.rotation);
        translations.push_back(op.translation);
        operators.emplace_back(op.rotation, op.translation, 1);
    }
    return text;
}

QString SpaceGroupSymbols::getSpgByNumber(int number)
{
    return _spaceGroupNumbers.value(number);
}

QList<QByteArray> SpaceGroupSymbols::getGroups()
{
    QList<QByteArray> keys;
    for (auto it = _spaceGroupTables.constBegin(); it != _spaceGroupTables.constEnd(); ++it)
        keys.append(it.key());
    return keys;
}

bool SpaceGroupSymbols::isForbidden(int h, int k, int l) const
{
    if (operators.empty()) return true;
    for (const Symmetry_operator& op : operators)
        if (extinguishesReflection(op.rotation, op.translation, h, k, l)) return true;
    return false;
}

QList<QList<int>> SpaceGroupSymbols::getSubGroups(QString type, QString newSymbol, QList<int>& numbers,
                                                  QStringList& symbols, QStringList& bases)
{
    getGenerators(newSymbol);
    // Full order of the group, centring copies included; the block offsets below are fractions of
    // it.
    const int n = static_cast<int>(operators.size());

    QString row;
    if (type == QLatin1String("I"))
        row = _subGroupsI.value(newSymbol);
    else if (type == QLatin1String("IIa"))
        row = _subGroupsIIa.value(newSymbol);
    else if (type == QLatin1String("IIb"))
        row = _subGroupsIIb.value(newSymbol);
    else if (type == QLatin1String("IIc"))
        row = _subGroupsIIc.value(newSymbol);

    static const QRegularExpression semicolon(QStringLiteral(";"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QChar letter = newSymbol.isEmpty() ? QChar() : newSymbol.front();
    // Results are gathered in local lists and handed over at the end, so the three outputs are
    // replaced as a whole and nothing from an earlier call remains in them.
    QList<int> newNumbers;
    QStringList newSymbols, newBases;
    QList<QList<int>> result;
    for (const QString& part : row.split(semicolon, Qt::SkipEmptyParts)) {
        QStringList tokens = part.split(blanks, Qt::SkipEmptyParts);
        // A part of blanks only (around a separator or after the last one) is no entry.
        if (tokens.isEmpty()) continue;
        newSymbols.append(tokens[0]);
        // A missing number, or one that toInt cannot read, is recorded as 0, which is no
        // space-group number.
        newNumbers.append(tokens.size() > 1 ? tokens[1].toInt() : 0);
        // The transformation is the last token, never the symbol or the number.
        if (tokens.size() > 2 && tokens.last().contains(QLatin1Char('a'))) {
            // Inside a row the semicolon separates entries, so the origin is set off by "|" and is
            // turned back here: "(a,b,c|0,0,0)" becomes "(a,b,c;0,0,0)". takeLast also removes the
            // text from `tokens`, so the loop over positions below does not read it as a number.
            newBases.append(tokens.takeLast().replace(QLatin1Char('|'), QLatin1Char(';')));
        } else {
            newBases.append(QStringLiteral("(a,b,c;0,0,0)"));
        }
        // The other kinds give no positions, which leaves `result` empty for them.
        if (type != QLatin1String("I")) continue;
        QList<int> indices;
        for (int i = 2; i < tokens.size(); ++i) {
            QString token = tokens[i];
            // Positions in the table count from 1, those returned from 0. A trailing "+" stands
            // for the operation together with its centring copies.
            if (!token.endsWith(QLatin1Char('+'))) {
                indices.append(token.toInt() - 1);
                continue;
            }
            token.chop(1);
            const int k = token.toInt();
            indices.append(k - 1);
            if (letter == QLatin1Char('A') || letter == QLatin1Char('B') || letter == QLatin1Char('C') ||
                letter == QLatin1Char('I')) {
                // The copy lies half the list further on. With n = 16, "3+" gives positions 2 and
                // 10.
                indices.append(k + n / 2 - 1);
            } else if (letter == QLatin1Char('F')) {
                // F groups have four blocks of n / 4. With n = 16, "2+" gives 1, 5, 9 and 13.
                indices << k + n / 4 - 1 << k + n / 2 - 1 << k + 3 * (n / 4) - 1;
            } else if (letter == QLatin1Char('R') && !newSymbol.endsWith(QLatin1String("H1"))) {
                // Hexagonal R groups have three blocks: with n = 18, "2+" gives 1, 7 and 13.
                // Symbols ending in "H1" have no centring copies, so there "+" adds nothing.
                indices << k + n / 3 - 1 << k + 2 * (n / 3) - 1;
            }
        }
        result.append(indices);
    }
    numbers = newNumbers;
    symbols = newSymbols;
    bases = newBases;
    return result;
}

bool SpaceGroupSymbols::hasOriginChoice(const QString& symbol)
{
    // The names are listed without a suffix, so a symbol that already carries one, such as
    // "Pnnn_OC1", gives false.
    static const QStringList symbols = {
        "Pnnn",    "Pban",   "Pmmn",   "Ccca",   "Ccce",    "Fddd",    "P4/n",    "P42/n",   "I41/a",
        "P4/nbm",  "P4/nnc", "P4/nmm", "P4/ncc", "P42/nbc", "P42/nnm", "P42/nmc", "P42/ncm", "I41/amd",
        "I41/acd", "Pn-3",   "Fd-3",   "Pn-3n",  "Pn-3m",   "Fd-3m",   "Fd-3c"};
    return symbols.contains(symbol, Qt::CaseSensitive);
}

bool SpaceGroupSymbols::hasAxesChoice(const QString& symbol)
{
    static const QStringList symbols = {"R3", "R-3", "R32", "R3m", "R3c", "R-3m", "R-3c"};
    return symbols.contains(symbol, Qt::CaseSensitive);
}

std::vector<Eigen::Matrix3d> SpaceGroupSymbols::getTransformationMatrices(const QString& system,
                                                                          const QString&, const QString&)
{
    if (system != QLatin1String("orthorhombic")) return {};
    // The values are filled in row by row, but read by columns, as convertSG takes a basis, they
    // are (b, a, -c), (b, c, a), (c, b, -a), (c, a, b) and (a, c, -b). The minus signs keep each
    // determinant at +1, so the axes stay right-handed.
    std::vector<Eigen::Matrix3d> matrices(5);
    matrices[0] << 0, 1, 0, 1, 0, 0, 0, 0, -1;
    matrices[1] << 0, 0, 1, 1, 0, 0, 0, 1, 0;
    matrices[2] << 0, 0, -1, 0, 1, 0, 1, 0, 0;
    matrices[3] << 0, 1, 0, 0, 0, 1, 1, 0, 0;
    matrices[4] << 1, 0, 0, 0, 0, -1, 0, 1, 0;
    return matrices;
}

QString SpaceGroupSymbols::getBasisString(const Symmetry_operator& op)
{
    static const char* const labels[3] = {"a'=", "b'=", "c'="};
    static const char* const letters[3] = {"a", "b", "c"};
    QString text = QStringLiteral("  (");
    bool columnWritten = false;
    for (int j = 0; j < 3; ++j) {
        const Eigen::Vector3d column = op.rotation.col(j);
        // An axis that does not change is left out, so an identity rotation gives just "  ()".
        if (relativelyEqual(column, Eigen::Vector3d(Eigen::Vector3d::Unit(j)))) continue;
        if (columnWritten) text += QStringLiteral(", ");
        text += QLatin1String(labels[j]);
        columnWritten = true;
        bool termWritten = false;
        for (int i = 0; i < 3; ++i) {
            const double v = column[i];
            if (std::abs(v) <= 1e-6) continue;
            // A coefficient of 1 or -1 shows only as a sign, and a plus is written only after an
            // earlier term. The column (2, -1, 0) reads "2a-b" and (-1, 1, 0) reads "-a+b".
            if (std::abs(v - 1) < 1e-6)
                text += (termWritten ? QStringLiteral("+") : QString()) + QLatin1String(letters[i]);
            else if (std::abs(v + 1) < 1e-6)
                text += QStringLiteral("-") + QLatin1String(letters[i]);
            else
                text += coefficientText(v, termWritten) + QLatin1String(letters[i]);
            termWritten = true;
        }
    }
    return text + QStringLiteral(")");
}

void SpaceGroupSymbols::convertSG(const Eigen::Matrix3d& P, const Eigen::Vector3d& p)
{
    // The basis may differ from the identity by rounding, but the origin shift must be exactly
    // zero for the call to be skipped. A NaN in P makes this comparison false, so such a basis
    // goes on to the determinant test and is refused there.
    if ((P - Eigen::Matrix3d::Identity()).squaredNorm() <= 1e-12 * std::min(P.squaredNorm(), 3.0) &&
        p == Eigen::Vector3d::Zero())
        return;
    // A singular or non-finite basis has no inverse: leave the group as it is rather than fill it with
    // non-finite operations.
    // Likewise for a basis so thin that lattice vectors map far outside the range the cell reduction handles.
    const double det = P.determinant();
    if (!std::isfinite(det) || std::abs(det) < 1e-9 || !p.allFinite()) return;
    const Eigen::Matrix3d inverse = P.inverse();
    if (!inverse.allFinite() || inverse.cwiseAbs().maxCoeff() > 1e6 || p.cwiseAbs().maxCoeff() > 1e6) return;

    const Symmetry_operator T(P, p, 1);
    // Only `operators` is rewritten; `rotations` and `translations` keep the setting in which
    // getGenerators left them.
    for (Symmetry_operator& op : operators)
        op = T * op;
    // Size before centring copies are appended. The copies below are made from these first n
    // operations only, so the growing list is not copied again.
    const std::size_t n = operators.size();
    if (n == 0) return;

    // Translations of the old lattice can become fractions in a larger cell and are then centrings
    // of it. With a' = 2a the step (1, 0, 0) turns into (1/2, 0, 0) and doubles the list, while
    // (2, 0, 0) turns into a whole cell and adds nothing. Seven steps per axis cover up to a
    // sevenfold cell along one axis.
    for (int i = -3; i <= 3; ++i)
        for (int j = -3; j <= 3; ++j)
            for (int k = -3; k <= 3; ++k) {
                const Symmetry_operator lattice(Eigen::Matrix3d::Identity(), Eigen::Vector3d(i, j, k), 1);
                Symmetry_operator C = T * lattice;
                // Whole cells are dropped before comparing, so that 3/2 and 1/2 are recognised as
                // the same centring.
                bringToCell(C.translation);
                bool found = false;
                for (const Symmetry_operator& op : operators)
                    if (C == op) {
                        found = true;
                        break;
                    }
                if (found) continue;
                // With the identity at position 0, as getGenerators leaves it, the first operation
                // appended is the translation C itself. Later lattice vectors with the same image
                // are then found in the list and skipped.
                for (std::size_t b = 0; b < n; ++b) {
                    Eigen::Vector3d t = operators[b].translation + C.translation;
                    bringToCell(t);
                    // A copy and not a reference, because emplace_back may move the storage of the
                    // list it is read from.
                    const Eigen::Matrix3d rot = operators[b].rotation;
                    operators.emplace_back(rot, t, 1);
                }
            }
}

namespace {

struct SystemList
{
    const char* outcome; // keyword, or "b"/"c" for the monoclinic unique-axis lists
    QStringList symbols;
};

const std::vector<SystemList>& systemLists()
{
    // Symbols stand here with the suffix the generator table needs, so a bare "Pnnn" or "R3" is in
    // no list and getSystem answers "none". Monoclinic symbols are split by the axis that is
    // unique in their own setting, b or c.
    static const std::vector<SystemList> lists = {
        {"triclinic", {"P1", "P-1"}},
        {"b", {"P2",    "P121",    "P21",     "C2",      "A121",   "I121",   "Pm",     "Pc",     "P1n1",
               "P1a1",  "Cm",      "A1m1",    "I1m1",    "Cc",     "A1n1",   "I1a1",   "P2/m",   "P12/m1",
               "P21/m", "P121/m1", "C2/m",    "A12/m1",  "I12/m1", "P2/c",   "P12/c1", "P12/n1", "P12/a1",
               "P21/c", "P21/n",   "P121/n1", "P121/a1", "C2/c",   "A12/n1", "I12/a1", "I2/c"}},
        {"c", {"P112",    "P1121",   "A112",   "B112",   "I112",   "P11m",   "P11a",   "P11n",
               "P11b",    "A11m",    "B11m",   "I11m",   "A11a",   "B11n",   "I11b",   "P112/m",
               "P1121/m", "A112/m",  "B112/m", "I112/m", "P112/a", "P112/n", "P112/b", "P1121/a",
               "P1121/n", "P1121/b", "A112/a", "B112/n", "I112/b"}},
        {"orthorhombic",
         {"P222",     "P2221",    "P21212",   "P212121",  "C2221",    "C222",     "F222", "I222",
          "I212121",  "Pmm2",     "Pmc21",    "Pcc2",     "Pma2",     "Pca21",    "Pnc2", "Pmn21",
          "Pba2",     "Pna21",    "Pbn21",    "Pnn2",     "Cmm2",     "Cmc21",    "Ccc2", "Amm2",
          "Abm2",     "Aem2",     "Ama2",     "Aba2",     "Aea2",     "Fmm2",     "Fdd2", "Imm2",
          "Iba2",     "Ima2",     "Ibm2",     "Pmmm",     "Pnnn_OC1", "Pnnn_OC2", "Pccm", "Pban_OC1",
          "Pban_OC2", "Pmma",     "Pnna",     "Pmna",     "Pcca",     "Pbam",     "Pccn", "Pbcm",
          "Pnnm",     "Pmmn_OC1", "Pmmn_OC2", "Pbcn",     "Pbca",     "Pnma",     "Pnam", "Pbnm",
          "Pcmn",     "Cmcm",     "Cmca",     "Cmce",     "Bmab",     "Bmeb",     "Cmmm", "Cccm",
          "Cmma",     "Cmme",     "Ccca_OC1", "Ccca_OC2", "Ccce_OC1", "Ccce_OC2", "Fmmm", "Fddd_OC1",
          "Fddd_OC2", "Immm",     "Ibam",     "Ibca",     "Imma"}},
        {"tetragonal", {"P4",          "P41",         "P42",         "P43",       "I4",        "I41",
                        "P-4",         "I-4",         "P4/m",        "P42/m",     "P4/n_OC1",  "P4/n_OC2",
                        "P42/n_OC1",   "P42/n_OC2",   "I4/m",        "I41/a_OC1", "I41/a_OC2", "P422",
                        "P4212",       "P4122",       "P41212",      "P4222",     "P42212",    "P4322",
                        "P43212",      "I422",        "I4122",       "P4mm",      "P4bm",      "P42cm",
                        "P42nm",       "P4cc",        "P4nc",        "P42mc",     "P42bc",     "I4mm",
                        "I4cm",        "I41md",       "I41cd",       "P-42m",     "P-42c",     "P-421m",
                        "P-421c",      "P-4m2",       "P-4c2",       "P-4b2",     "P-4n2",     "I-4m2",
                        "I-4c2",       "I-42m",       "I-42d",       "P4/mmm",    "P4/mcc",    "P4/nbm_OC1",
                        "P4/nbm_OC2",  "P4/nnc_OC1",  "P4/nnc_OC2",  "P4/mbm",    "P4/mnc",    "P4/nmm_OC1",
                        "P4/nmm_OC2",  "P4/ncc_OC1",  "P4/ncc_OC2",  "P42/mmc",   "P42/mcm",   "P42/nbc_OC1",
                        "P42/nbc_OC2", "P42/nnm_OC1", "P42/nnm_OC2", "P42/mbc",   "P42/mnm",   "P42/nmc_OC1",
                        "P42/nmc_OC2", "P42/ncm_OC1", "P42/ncm_OC2", "I4/mmm",    "I4/mcm",    "I41/amd_OC1",
                        "I41/amd_OC2", "I41/acd_OC1", "I41/acd_OC2"}},
        {"trigonal_H",
         {"P3",      "P31",   "P32",   "R3_RH2",  "P-3",   "R-3_RH2",  "P312",    "P321", "P3112",
          "P3121",   "P3212", "P3221", "R32_RH2", "P3m1",  "P31m",     "P3c1",    "P31c", "R3m_RH2",
          "R3c_RH2", "P-31m", "P-31c", "P-3m1",   "P-3c1", "R-3m_RH2", "R-3c_RH2"}},
        {"trigonal_R", {"R3_RH1", "R-3_RH1", "R32_RH1", "R3m_RH1", "R3c_RH1", "R-3m_RH1", "R-3c_RH1"}},
        {"hexagonal",
         {"P6",    "P61",   "P65",   "P62",   "P64",   "P63",    "P-6",    "P6/m",    "P63/m",
          "P622",  "P6122", "P6522", "P6222", "P6422", "P6322",  "P6mm",   "P6cc",    "P63cm",
          "P63mc", "P-6m2", "P-6c2", "P-62m", "P-62c", "P6/mmm", "P6/mcc", "P63/mcm", "P63/mmc"}},
        {"cubic", {"P23",      "F23",       "I23",       "P213",      "I213",      "Pm-3",      "Pn-3_OC1",
                   "Pn-3_OC2", "Fm-3",      "Fd-3_OC1",  "Fd-3_OC2",  "Im-3",      "Pa-3",      "Ia-3",
                   "P432",     "P4232",     "F432",      "F4132",     "I432",      "P4332",     "P4132",
                   "I4132",    "P-43m",     "F-43m",     "I-43m",     "P-43n",     "F-43c",     "I-43d",
                   "Pm-3m",    "Pn-3n_OC1", "Pn-3n_OC2", "Pm-3n",     "Pn-3m_OC1", "Pn-3m_OC2", "Fm-3m",
                   "Fm-3c",    "Fd-3m_OC1", "Fd-3m_OC2", "Fd-3c_OC1", "Fd-3c_OC2", "Im-3m",     "Ia-3d"}},
    };
    return lists;
}

// Where the unique axis of a monoclinic symbol lies in the setting with basis matrix `basis`.
QString uniqueAxis(const Eigen::Matrix3d& basis, int ownAxis)
{
    // A basis without an inverse gives no direction for the unique axis, and the answer falls back
    // to "triclinic".
    const double det = basis.determinant();
    if (!std::isfinite(det) || det == 0.0) return QStringLiteral("triclinic");
    const Eigen::Matrix3d inv = basis.inverse();
    // The columns of `basis` are the new axes in terms of the old ones, so a column of the inverse
    // is an old axis in terms of the new ones; this one is the unique axis.
    const Eigen::Vector3d column = inv.col(ownAxis);
    const double length = column.norm();
    if (!std::isfinite(length) || length == 0.0) return QStringLiteral("triclinic");
    const Eigen::Vector3d u = column / length;
    // Own axis first, then a, then the remaining one.
    const int order[2][3] = {{1, 0, 2}, {2, 0, 1}};
    static const char* const names[3] = {"monoclinic_a", "monoclinic_b", "monoclinic_c"};
    // Either sense along an axis counts. For a symbol with b unique and new axes (a, c, -b), the
    // old b is (0, 0, -1) and the answer is "monoclinic_c". A unique axis between the new axes,
    // such as one along a'+b', matches none and gives "triclinic".
    for (int axis : order[ownAxis == 1 ? 0 : 1])
        for (double s : {1.0, -1.0}) {
            const Eigen::Vector3d e = s * Eigen::Vector3d::Unit(axis);
            if (relativelyEqual(u, e)) return QLatin1String(names[axis]);
        }
    return QStringLiteral("triclinic");
}

} // namespace

QString SpaceGroupSymbols::getSystem(QString symbolText, Eigen::Matrix3d basis) const
{
    for (const SystemList& list : systemLists()) {
        if (!list.symbols.contains(symbolText, Qt::CaseSensitive)) continue;
        // `basis` matters only for the two monoclinic lists; the other systems are returned
        // whatever the setting.
        if (qstrcmp(list.outcome, "b") == 0) return uniqueAxis(basis, 1);
        if (qstrcmp(list.outcome, "c") == 0) return uniqueAxis(basis, 2);
        return QLatin1String(list.outcome);
    }
    return QStringLiteral("none");
}
