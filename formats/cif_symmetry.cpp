/*
 * Reads and writes symmetry operations as coordinate triplets, compares operation lists modulo
 * whole cells, and finds the space-group table key that a symbol, a number or a list of operations
 * stands for. Resolving a symbol goes from its written form to compact forms, from these to
 * candidate keys, and from each key to its operations, which are compared with the listed ones;
 * the number and then the whole table serve as fallbacks. The comparisons need lists that already
 * hold their centring copies. Operations per key and the ordered key list are kept in
 * function-local statics, so they are built once and shared by later calls.
 */
#include "cif_symmetry.h"

#include <Eigen/LU>
#include <algorithm>
#include <QMap>
#include <QRegularExpression>
#include <cmath>
#include <map>
#include <mutex>

#include "model/wyckoff_match.h"
#include "symmetry/spacegroupsymbols.h"

namespace cif {

namespace {

// Keys of the core table that are not the standard symbol of their number.
struct NonStandardKey
{
    // The symbol without any "_OC" or "_RH" suffix, since lookups compare it with baseOfKey() or
    // expand it through keysOfBase().
    const char* key;
    int number;
};
// Entries of one number are tried in the order they stand here, after the standard symbol, so
// moving a row can change which setting is found first.
const NonStandardKey kNonStandard[] = {
    {"P112", 3},     {"P1121", 4},    {"A121", 5},     {"I121", 5},     {"A112", 5},     {"B112", 5},
    {"I112", 5},     {"P11m", 6},     {"P1n1", 7},     {"P1a1", 7},     {"P11a", 7},     {"P11n", 7},
    {"P11b", 7},     {"A1m1", 8},     {"I1m1", 8},     {"A11m", 8},     {"B11m", 8},     {"I11m", 8},
    {"A1n1", 9},     {"I1a1", 9},     {"A11a", 9},     {"B11n", 9},     {"I11b", 9},     {"P112/m", 10},
    {"P1121/m", 11}, {"A12/m1", 12},  {"I12/m1", 12},  {"A112/m", 12},  {"B112/m", 12},  {"I112/m", 12},
    {"P12/n1", 13},  {"P12/a1", 13},  {"P112/a", 13},  {"P112/n", 13},  {"P112/b", 13},  {"P21/n", 14},
    {"P121/n1", 14}, {"P121/a1", 14}, {"P1121/a", 14}, {"P1121/n", 14}, {"P1121/b", 14}, {"A12/n1", 15},
    {"I12/a1", 15},  {"I2/c", 15},    {"A112/a", 15},  {"B112/n", 15},  {"I112/b", 15},  {"Pbn21", 33},
    {"Abm2", 39},    {"Aba2", 41},    {"Ibm2", 46},    {"Pcmn", 62},    {"Pnam", 62},    {"Pbnm", 62},
    {"Cmca", 64},    {"Bmab", 64},    {"Bmeb", 64},    {"Cmma", 67},    {"Ccca", 68},
};

// "R-3m_RH2" gives "R-3m"; a key without such an ending comes back unchanged. The copy is needed
// because remove() edits the string in place.
QString baseOfKey(const QString& key)
{
    static const QRegularExpression suffix(QStringLiteral("_(OC|RH)[12]$"));
    return QString(key).remove(suffix);
}

// The match is exact, suffix included: a symbol that the table holds only as "..._OC1" and
// "..._OC2" is no key by itself, which is what keysOfBase() builds on.
bool isKey(const QString& key)
{
    return SpaceGroupSymbols::_spaceGroupTables.contains(key.toLatin1());
}

double reduced(double t)
{
    t -= std::floor(t);
    // A tiny negative value such as -1e-12 becomes 1 - 1e-12 after the floor; without this step it
    // would stay just below 1 instead of counting as 0.
    if (t > 1.0 - 1e-9) t = 0.0;
    return t;
}

// One term of a triplet part: sign, coefficient (integer, fraction or decimal) and letter.
bool parsePart(const QString& part, const QString& letters, Eigen::RowVector3d& row, double& t, QString* why)
{
    // Terms add up in row and t, so their order is free. For "-x+1/2" the first pass finds no
    // digits and puts -1 in the x column, and the second reads 1, divides by 2 and adds 0.5 to t.
    row.setZero();
    t = 0.0;
    const QString s = part.toLower().remove(QLatin1Char(' '));
    if (s.isEmpty()) {
        if (why) *why = QStringLiteral("empty part");
        return false;
    }
    int i = 0;
    const int n = s.size();
    while (i < n) {
        double sign = 1.0;
        if (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')) {
            sign = s[i] == QLatin1Char('-') ? -1.0 : 1.0;
            ++i;
        } else if (i > 0) {
            // Each term after the first needs its own sign. Blanks are already removed, so "x y"
            // arrives here as "xy" and is refused instead of being read as a sum.
            if (why) *why = QStringLiteral("'%1' is not a coordinate term").arg(part);
            return false;
        }
        int j = i;
        while (j < n && (s[j].isDigit() || s[j] == QLatin1Char('.')))
            ++j;
        // A letter without digits has the coefficient 1; the flag "number" tells that case from a
        // written number, which may stand alone as a translation.
        double value = 1.0;
        bool number = j > i;
        if (number) {
            bool ok = false;
            value = s.mid(i, j - i).toDouble(&ok);
            if (!ok) {
                if (why) *why = QStringLiteral("'%1' holds an unreadable number").arg(part);
                return false;
            }
            if (j < n && s[j] == QLatin1Char('/')) {
                int k = j + 1;
                while (k < n && s[k].isDigit())
                    ++k;
                const double den = s.mid(j + 1, k - j - 1).toDouble(&ok);
                if (!ok || den == 0.0) {
                    if (why)
                        *why = QStringLiteral("'%1' holds a fraction without a valid denominator").arg(part);
                    return false;
                }
                value /= den;
                j = k;
            }
            if (j < n && s[j] == QLatin1Char('*')) ++j;
        }
        // The position in letters is the column of row, so letters may hold at most three
        // characters, in lower case because the part was lowered above.
        const int letter = j < n ? letters.indexOf(s[j]) : -1;
        if (letter >= 0) {
            row[letter] += sign * value;
            ++j;
        } else if (number) {
            t += sign * value;
        } else {
            // Reached by a sign with nothing usable after it, or by a foreign character. Refusing
            // here also ensures that j has moved past i whenever the loop goes round again.
            if (why) *why = QStringLiteral("'%1' is not a coordinate term").arg(part);
            return false;
        }
        i = j;
    }
    return true;
}

QString fractionText(double t)
{
    // Small denominators come first, so 0.75 stops at 4 with "3/4" and not at 8. The tolerance is
    // tight: 0.3333 times 3 misses 1 by 1e-4, no other denominator fits either, and the text stays
    // "0.3333".
    for (int d : {2, 3, 4, 6, 8, 12}) {
        const double n = t * d;
        if (std::abs(n - std::round(n)) < 1e-5) {
            int num = static_cast<int>(std::round(n));
            int den = d;
            // Matters for values next to a whole number: 0.999999 times 2 rounds to 2, and 2/2 is
            // cut down to 1, which is then written without a denominator.
            for (int g = den; g > 1; --g)
                if (num % g == 0 && den % g == 0) {
                    num /= g;
                    den /= g;
                }
            return den == 1 ? QString::number(num) : QStringLiteral("%1/%2").arg(num).arg(den);
        }
    }
    return QString::number(t, 'g', 6);
}

} // namespace

// op is written only on success, so a caller keeps its old value after a refusal. why may be null.
bool parseTriplet(const QString& text, bool magnetic, Symmetry_operator& op, QString* why)
{
    const QStringList parts = text.split(QLatin1Char(','));
    const int expected = magnetic ? 4 : 3;
    if (parts.size() != expected) {
        if (why)
            *why = QStringLiteral("operation '%1' has %2 parts, not %3")
                       .arg(text)
                       .arg(parts.size())
                       .arg(expected);
        return false;
    }
    Eigen::Matrix3d R;
    Eigen::Vector3d t;
    for (int r = 0; r < 3; ++r) {
        Eigen::RowVector3d row;
        QString reason;
        if (!parsePart(parts[r], QStringLiteral("xyz"), row, t[r], &reason)) {
            if (why) *why = QStringLiteral("operation '%1': %2").arg(text, reason);
            return false;
        }
        R.row(r) = row;
        // Brings "x-1/4" to a translation of 0.75.
        t[r] = reduced(t[r]);
    }
    // Coefficients can be sums of decimals, so they are checked against the nearest integer and
    // then replaced by it. The determinant and the later comparisons of rotations thus work on
    // exact whole numbers.
    for (int k = 0; k < 9; ++k) {
        const double v = R(k / 3, k % 3);
        if (std::abs(v - std::round(v)) > 1e-6) {
            if (why) *why = QStringLiteral("operation '%1' has a non-integral rotation").arg(text);
            return false;
        }
        R(k / 3, k % 3) = std::round(v);
    }
    // An integral matrix has an integral inverse only if its determinant is +1 or -1. "x,x,z" has
    // two equal rows, gives 0 and is refused here.
    const double det = R.determinant();
    if (std::abs(std::abs(det) - 1.0) > 1e-6) {
        if (why)
            *why = QStringLiteral("operation '%1' is not a symmetry operation (determinant %2)")
                       .arg(text)
                       .arg(det);
        return false;
    }
    int tau = 1;
    if (magnetic) {
        bool ok = false;
        const double v = parts[3].trimmed().toDouble(&ok);
        if (!ok || std::abs(std::abs(v) - 1.0) > 1e-9) {
            if (why) *why = QStringLiteral("operation '%1' has no time reversal +1 or -1").arg(text);
            return false;
        }
        tau = v > 0 ? 1 : -1;
    }
    op = Symmetry_operator(R, t, tau);
    return true;
}

// Rotation entries are rounded to integers, so a matrix with fractional entries would lose them in
// the text. The row (-1, 1, 0) with the translation -2/3 gives "-x+y+1/3".
QString tripletText(const Eigen::Matrix3d& R, const Eigen::Vector3d& t, int timeReversal, bool magnetic)
{
    static const char letters[] = "xyz";
    QStringList rows;
    for (int r = 0; r < 3; ++r) {
        QString s;
        for (int c = 0; c < 3; ++c) {
            const int v = static_cast<int>(std::lround(R(r, c)));
            if (v == 0) continue;
            if (v < 0)
                s += QLatin1Char('-');
            else if (!s.isEmpty())
                s += QLatin1Char('+');
            if (std::abs(v) != 1) s += QString::number(std::abs(v));
            s += QLatin1Char(letters[c]);
        }
        // The reduced value is never negative, so a plus sign is the only joiner needed; below
        // 1e-6 the translation is left out.
        const double tr = reduced(t[r]);
        if (std::abs(tr) > 1e-6) s += (s.isEmpty() ? QString() : QStringLiteral("+")) + fractionText(tr);
        // A row with neither letters nor translation is written as "0", which keeps the text at
        // three parts.
        rows << (s.isEmpty() ? QStringLiteral("0") : s);
    }
    QString out = rows.join(QLatin1Char(','));
    if (magnetic) out += timeReversal < 0 ? QStringLiteral(",-1") : QStringLiteral(",+1");
    return out;
}

Symmetry_operator invertedSetting(const Symmetry_operator& s)
{
    // Leaves before any arithmetic, so that no rounding residue can enter an identity setting.
    if (s.rotation.isIdentity(1e-12) && s.translation.isZero(1e-12)) return Symmetry_operator();
    Symmetry_operator inverse = s.inverse();
    // Only values within 1e-9 of a grid point move; others keep their computed value. Adding 0.0
    // turns a negative zero into a plain one.
    auto snap = [](double& v, double n) {
        if (std::abs(v - std::round(v * n) / n) < 1e-9) v = std::round(v * n) / n + 0.0;
    };
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            snap(inverse.rotation(i, j), 12);
        snap(inverse.translation[i], 24);
    }
    return Symmetry_operator(inverse.rotation, inverse.translation, s.timeReversal);
}

std::vector<Symmetry_operator> recordOperations(const MagneticSpaceGroups::MagneticSpaceGroup& g)
{
    std::vector<Symmetry_operator> ops(g.bnsOperators.begin(), g.bnsOperators.end());
    if (g.type != 2) return ops;
    // The count is fixed before the loop because the list grows inside it; the appended copies
    // must not be visited themselves. Indices are used since push_back() may move the elements.
    const std::size_t n = ops.size();
    for (std::size_t i = 0; i < n; ++i) {
        // An operation whose partner with the opposite time reversal is already present gets no
        // second one, so a record that lists both halves keeps its size, while 8 operations
        // without partners become 16.
        const bool primed = std::any_of(ops.begin(), ops.end(), [&](const Symmetry_operator& o) {
            return o.timeReversal == -ops[i].timeReversal && sameOperation(o, ops[i], false);
        });
        if (!primed) ops.push_back(Symmetry_operator(ops[i].rotation, ops[i].translation, -ops[i].timeReversal));
    }
    return ops;
}

bool sameOperation(const Symmetry_operator& a, const Symmetry_operator& b, bool withTimeReversal)
{
    if (withTimeReversal && a.timeReversal != b.timeReversal) return false;
    if ((a.rotation - b.rotation).cwiseAbs().maxCoeff() > 1e-6) return false;
    for (int i = 0; i < 3; ++i) {
        // The difference is compared with its nearest integer, so the translations need not be
        // reduced first: 0.99995 and 0 differ by 5e-5 modulo a cell and count as equal. 0.3333
        // also matches 1/3, but 0.333 is off by 3.3e-4 and does not.
        const double d = a.translation[i] - b.translation[i];
        if (std::abs(d - std::round(d)) > 1e-4) return false;
    }
    return true;
}

bool sameOperationSet(const std::vector<Symmetry_operator>& a, const std::vector<Symmetry_operator>& b,
                      bool withTimeReversal)
{
    auto within = [withTimeReversal](const std::vector<Symmetry_operator>& x,
                                     const std::vector<Symmetry_operator>& y) {
        for (const Symmetry_operator& p : x) {
            bool found = false;
            for (const Symmetry_operator& q : y)
                if (sameOperation(p, q, withTimeReversal)) {
                    found = true;
                    break;
                }
            if (!found) return false;
        }
        return true;
    };
    // Both directions are needed, as a subgroup would pass the first one alone. An empty list
    // equals nothing, not even another empty one, so an unknown key with no operations can never
    // match.
    return !a.empty() && !b.empty() && within(a, b) && within(b, a);
}

std::vector<Symmetry_operator> withCentrings(const std::vector<Symmetry_operator>& ops,
                                             const std::vector<Symmetry_operator>& centrings)
{
    std::vector<Symmetry_operator> cent = centrings;
    // Put first so that the listed operations lead the result in their own order, followed by
    // their centred copies.
    cent.insert(cent.begin(), Symmetry_operator());
    std::vector<Symmetry_operator> all;
    for (const Symmetry_operator& c : cent)
        for (const Symmetry_operator& o : ops) {
            // Only the translation and time reversal of a centring are used. A centring of 1/2 on
            // a translation of 1/2 gives 1, which is reduced to 0.
            Eigen::Vector3d t = o.translation + c.translation;
            for (int i = 0; i < 3; ++i)
                t[i] = reduced(t[i]);
            const Symmetry_operator p(o.rotation, t, o.timeReversal * c.timeReversal);
            bool known = false;
            // Time reversal is part of this comparison, so an operation and its primed copy both
            // stay. Of equal ones the first is kept, which also absorbs an identity already among
            // the centrings.
            for (const Symmetry_operator& f : all)
                known = known || sameOperation(f, p, true);
            if (!known) all.push_back(p);
        }
    return all;
}

// An empty list passes. For any other, closure is enough to make it a group, because a finite set
// of invertible operations closed under products also holds the identity and the inverses.
bool closedUnderComposition(const std::vector<Symmetry_operator>& ops, bool withTimeReversal, QString* why)
{
    // Operations grouped by rotation: a product need only be compared with those of its own rotation. The
    // products are plain matrices (an operation made of them would make its texts too).
    std::map<std::vector<long>, std::vector<size_t>> byRotation;
    // Rounded integers make keys that compare exactly, where doubles with small residues could
    // split one rotation over several groups.
    auto rotationKey = [](const Eigen::Matrix3d& R) {
        std::vector<long> k(9);
        for (int i = 0; i < 9; ++i)
            k[static_cast<size_t>(i)] = std::lround(R(i / 3, i % 3));
        return k;
    };
    for (size_t i = 0; i < ops.size(); ++i)
        byRotation[rotationKey(ops[i].rotation)].push_back(i);
    static const std::vector<size_t> none;
    for (const Symmetry_operator& g : ops)
        for (const Symmetry_operator& h : ops) {
            const Eigen::Matrix3d R = g.rotation * h.rotation;
            // Applying h and then g to x gives Rg (Rh x + th) + tg, hence this translation.
            // "-x,y+1/2,-z" with itself gives the identity rotation and the shift (0,1,0), a whole
            // cell that the comparison below rounds away.
            const Eigen::Vector3d t = g.rotation * h.translation + g.translation;
            const int tau = g.timeReversal * h.timeReversal;
            // Translations written as decimals (0.3333) add up to within a few 1e-4 of the listed one
            // (0.6667); those of distinct operations differ by 1/12 at least.
            bool found = false;
            const auto same = byRotation.find(rotationKey(R));
            // The shared empty vector lets both branches be references, so the index list is not
            // copied for every product.
            for (size_t j : same == byRotation.end() ? none : same->second) {
                if (withTimeReversal && ops[j].timeReversal != tau) continue;
                const Eigen::Vector3d d = ops[j].translation - t;
                found = found || (d - d.array().round().matrix()).cwiseAbs().maxCoeff() < 1e-3;
            }
            if (found) continue;
            if (why)
                *why = QStringLiteral("'%1' after '%2' gives '%3', which is not among them")
                           .arg(tripletText(g.rotation, g.translation, g.timeReversal, withTimeReversal),
                                tripletText(h.rotation, h.translation, h.timeReversal, withTimeReversal),
                                tripletText(R, t - t.array().floor().matrix(), tau, withTimeReversal));
            return false;
        }
    return true;
}

// Suffixes are dropped before the search, so both origin choices of a symbol give the same number.
// A key that is in the table but in neither list also gives 0.
int itNumberOfKey(const QString& key)
{
    if (!isKey(key)) return 0;
    const QString base = baseOfKey(key);
    for (auto it = SpaceGroupSymbols::_spaceGroupNumbers.constBegin();
         it != SpaceGroupSymbols::_spaceGroupNumbers.constEnd(); ++it)
        if (it.value() == base) return it.key();
    for (const NonStandardKey& k : kNonStandard)
        if (base == QLatin1String(k.key)) return k.number;
    return 0;
}

// Works on the text alone without looking the key up. The pairs of endings must stay in step with
// keyWithSuffix(), which maps them the other way.
QString hermannMauguinOfKey(const QString& key)
{
    const QString base = baseOfKey(key);
    if (key.endsWith(QLatin1String("_OC1"))) return base + QStringLiteral(":1");
    if (key.endsWith(QLatin1String("_OC2"))) return base + QStringLiteral(":2");
    if (key.endsWith(QLatin1String("_RH1"))) return base + QStringLiteral(":R");
    if (key.endsWith(QLatin1String("_RH2"))) return base + QStringLiteral(":H");
    return base;
}

std::vector<Symmetry_operator> operationsOfKey(const QString& key)
{
    // Unknown keys leave before the cache, so arbitrary texts do not fill it.
    if (!isKey(key)) return {};
    // A setting search asks for the same few keys again and again, and the operations of a key never
    // change: each is made once per run.
    static std::mutex guard;
    static std::map<QString, std::vector<Symmetry_operator>> made;
    // Held while the operations are generated too, so two threads cannot build the same key at
    // once. The mutex is not recursive: nothing called below may come back into this function.
    const std::lock_guard<std::mutex> lock(guard);
    const auto known = made.find(key);
    // The caller receives a copy and may change it without touching the stored list.
    if (known != made.end()) return known->second;
    SpaceGroupSymbols sg;
    sg.getGenerators(key);
    return made.emplace(key, sg.operators).first->second;
}

namespace {

// Keys that a compact symbol may stand for, the default setting first.
QStringList keysOfBase(const QString& base)
{
    // The order matters to resolveSpaceGroup(), which takes the first fitting key and treats the
    // front one as the default: origin choice 1 before 2, but the "_RH2" axes before "_RH1". Only
    // the first key of a pair is looked up, so the table has to hold both.
    if (isKey(base)) return {base};
    if (isKey(base + QStringLiteral("_OC1")))
        return {base + QStringLiteral("_OC1"), base + QStringLiteral("_OC2")};
    if (isKey(base + QStringLiteral("_RH2")))
        return {base + QStringLiteral("_RH2"), base + QStringLiteral("_RH1")};
    return {};
}

// Compact forms of a written symbol: blanks and underscores dropped; monoclinic full symbols of the
// b-axis setting shortened ("P121/c1" -> "P21/c").
QStringList compactForms(QString s, QString& suffix)
{
    suffix.clear();
    s.remove(QLatin1Char(' ')).remove(QLatin1Char('_')).remove(QLatin1Char('\t'));
    const int colon = s.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        // Upper case lets ":h" and ":r" match as well as ":H" and ":R".
        suffix = s.mid(colon + 1).toUpper();
        s = s.left(colon);
    }
    // The forms are tried in this order and the first that names a key wins, so the text as
    // written stands first. "P121/n1" is therefore found under its own key before the shortened
    // "P21/n" is looked at.
    QStringList forms{s};
    static const QRegularExpression mono(QStringLiteral("^([PABCIF])1(.+)1$"));
    const QRegularExpressionMatch m = mono.match(s);
    if (m.hasMatch()) forms << m.captured(1) + m.captured(2);
    static const QRegularExpression fullAxes(QStringLiteral("2(1)?/"));
    // Full orthorhombic symbols lose their axes: "P21/n21/m21/a" becomes "Pnma". A 4 or 6 right
    // after the lattice letter rules this out, as "P42/mnm" would turn into "P4mnm". "P21/c" also
    // yields "Pc" here, so this form has to stay last.
    if (s.size() > 1 && !s.mid(1, 2).contains(QLatin1Char('4')) && !s.mid(1, 2).contains(QLatin1Char('6'))) {
        QString ortho = s;
        ortho.remove(fullAxes);
        if (ortho != s) forms << ortho;
    }
    return forms;
}

// An empty suffix matches no branch and gives an empty key, the same answer as an unknown suffix;
// the caller tells the two apart by the suffix itself.
QString keyWithSuffix(const QStringList& keys, const QString& suffix)
{
    for (const QString& k : keys) {
        if ((suffix == QLatin1String("1") && k.endsWith(QLatin1String("_OC1"))) ||
            (suffix == QLatin1String("2") && k.endsWith(QLatin1String("_OC2"))) ||
            (suffix == QLatin1String("R") && k.endsWith(QLatin1String("_RH1"))) ||
            (suffix == QLatin1String("H") && k.endsWith(QLatin1String("_RH2"))))
            return k;
    }
    return QString();
}

QStringList keysOfNumber(int number)
{
    QStringList keys;
    // Stops 0, the value for "no number given", and anything out of range before the table is
    // asked for a symbol.
    if (number < 1 || number > 230) return keys;
    keys << keysOfBase(SpaceGroupSymbols::getSpgByNumber(number));
    for (const NonStandardKey& k : kNonStandard)
        if (k.number == number) keys << keysOfBase(QLatin1String(k.key));
    return keys;
}

// Every key of the table in one order for every run: by number, the standard key of each number (its
// origin or axes choices in their default order) before the other settings; keys of no known number last,
// in text order. A group that sits under two keys (Cmme and Cmma) is then always found as the standard one.
const QStringList& keysByNumber()
{
    // Built on the first call; C++ makes the initialisation of a local static happen once even
    // when several threads arrive together.
    static const QStringList keys = [] {
        QStringList ordered;
        for (int number = 1; number <= 230; ++number)
            for (const QString& k : keysOfNumber(number))
                if (!ordered.contains(k)) ordered << k;
        QStringList rest;
        for (const QByteArray& raw : SpaceGroupSymbols::getGroups()) {
            const QString k = QString::fromLatin1(raw);
            if (!ordered.contains(k)) rest << k;
        }
        // Makes the tail independent of the order in which getGroups() hands out its keys.
        rest.sort();
        return ordered + rest;
    }();
    return keys;
}

} // namespace

QString tableGroupInOtherSetting(int itNumber, const std::vector<Symmetry_operator>& ops, QString* change)
{
    if (ops.empty()) return QString();
    // No number: the whole table, whose first fit is of the number the export writes.
    const QStringList keys = itNumber > 0 ? keysOfNumber(itNumber) : QStringList();
    // An empty key list means the whole table to the search below, so a number without keys must
    // leave here or it would match groups of other numbers.
    if (itNumber > 0 && keys.isEmpty()) return QString();
    const wyckoff::TableSetting found = wyckoff::tableSettingOf(ops, keys);
    // change is written only when a setting was found; otherwise the caller's text stays as it
    // was.
    if (!found.key.isEmpty() && change) *change = tripletText(found.P, found.p, 1, false);
    return found.key;
}

// Warnings are appended to the list, which is never cleared here, and may have been added even
// when the result is empty.
QString resolveSpaceGroup(const QString& symbol, int itNumber, const std::vector<Symmetry_operator>& ops,
                          QStringList& warnings, QString* why)
{
    // Without listed operations every key fits, so the first candidate wins. With them the sets
    // must be equal both ways, so ops needs its centring copies, as operationsOfKey() includes
    // them.
    auto fits = [&ops](const QString& key) {
        return ops.empty() || sameOperationSet(operationsOfKey(key), ops, false);
    };
    QString suffix;
    QStringList candidates;
    if (!symbol.trimmed().isEmpty()) {
        for (const QString& form : compactForms(symbol, suffix)) {
            candidates = keysOfBase(form);
            if (!candidates.isEmpty()) break;
        }
    }
    if (!candidates.isEmpty()) {
        const QString chosen = keyWithSuffix(candidates, suffix);
        // An unknown suffix is only reported; the search goes on as if the symbol had been written
        // without one.
        if (!suffix.isEmpty() && chosen.isEmpty())
            warnings << QStringLiteral("the setting ':%1' of '%2' is not known").arg(suffix, symbol);
        // The setting that was asked for, confirmed by the operations or with none to contradict
        // it, is the one suffix case that returns without a warning.
        if (!chosen.isEmpty() && fits(chosen)) return chosen;
        for (const QString& k : candidates) {
            if (!fits(k)) continue;
            // Warns when the operations overrule the written suffix or the default. "R -3 m:H"
            // listed with rhombohedral axes fails as "R-3m_RH2", fits "R-3m_RH1" and is reported
            // as "R-3m:R". A default key confirmed by operations passes silently, while "Pnnn"
            // with no operations is reported as assumed to be "Pnnn:1".
            if (!chosen.isEmpty() || (candidates.size() > 1 && !ops.empty() && k != candidates.front()))
                warnings << QStringLiteral("'%1' is taken in the setting %2 that its listed operations give")
                                .arg(symbol, hermannMauguinOfKey(k));
            else if (candidates.size() > 1 && ops.empty())
                warnings << QStringLiteral("'%1' names no setting; %2 is assumed")
                                .arg(symbol, hermannMauguinOfKey(k));
            return k;
        }
        warnings << QStringLiteral("the listed operations do not belong to '%1'").arg(symbol);
    } else if (!symbol.trimmed().isEmpty()) {
        warnings << QStringLiteral("space-group symbol '%1' is not known").arg(symbol);
    }
    // Reached when the symbol is empty, unknown or contradicted by the operations. With no
    // operations listed, the standard key of the number is taken.
    for (const QString& k : keysOfNumber(itNumber))
        if (fits(k)) {
            warnings << QStringLiteral("space group taken as %1 from its number %2")
                            .arg(hermannMauguinOfKey(k))
                            .arg(itNumber);
            return k;
        }
    if (!ops.empty()) {
        // The slowest path, since it may generate the operations of every key; the cache keeps
        // later searches cheap. The fixed key order makes the result repeatable where two keys
        // hold the same operations.
        for (const QString& k : keysByNumber()) {
            if (sameOperationSet(operationsOfKey(k), ops, false)) {
                warnings << QStringLiteral("space group taken as %1 from the listed operations")
                                .arg(hermannMauguinOfKey(k));
                return k;
            }
        }
    }
    // P1 is assumed only if symbol, number and operations are all absent. An unknown symbol on its
    // own ends in the failure below and is not quietly turned into P1.
    if (symbol.trimmed().isEmpty() && itNumber == 0 && ops.empty()) {
        warnings << QStringLiteral("no space group given; P1 is used");
        return QStringLiteral("P1");
    }
    if (why)
        *why = QStringLiteral(
                   "no space group of the table fits the symbol '%1', number %2 and %3 listed operations")
                   .arg(symbol)
                   .arg(itNumber)
                   .arg(ops.size());
    return QString();
}

} // namespace cif
