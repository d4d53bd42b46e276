#include "cif_import.h"

#include <Eigen/Dense>
#include <QHash>
#include <QLocale>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <new>

#include "app/document/phase_edit.h"
#include "app/document/spacegroup_entry.h"
#include "app/document/structure_calc.h"
#include "bns_setting.h"
#include "cif_symmetry.h"
#include "cif_tokenizer.h"
#include "model/magmode.h"
#include "model/magmode_budget.h"
#include "model/setting_ranges.h"
#include "model/site_symmetrise.h"
#include "model/wyckoff_match.h"
#include "tables/elementtables.h"
#include "tables/magneticspacegroups.h"
#include "tables/magneticsuperspacegroups.h"

namespace cif {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPiSq = 2.0 * kPi * kPi;
constexpr double kEightPiSq = 8.0 * kPi * kPi;
constexpr double kCoordinateBound = 1e9; // fractional; leaves some seven digits of the fraction

QString at(int line)
{
    return QStringLiteral("line %1: ").arg(line);
}

bool fail(QString* why, int line, const QString& message)
{
    if (why) *why = at(line) + message;
    return false;
}

// A value of ASCII bytes checked against the number form below and converted without a string or a
// pattern match per value (a large file holds millions). 1: a number in x; 0: no number; -1: not
// plain ASCII, left to the general way.
int asciiNumber(const Text& t, double& x)
{
    const char* s = t.data();
    int from = 0, to = t.size();
    for (int i = 0; i < to; ++i)
        if (static_cast<unsigned char>(s[i]) >= 0x80) return -1;
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }; // as QString::trimmed
    while (from < to && space(s[from]))
        ++from;
    while (to > from && space(s[to - 1]))
        --to;
    const auto digit = [s](int i) { return s[i] >= '0' && s[i] <= '9'; };
    int i = from;
    const bool negative = i < to && s[i] == '-';
    if (i < to && (s[i] == '+' || s[i] == '-')) ++i;
    const int unsignedFrom = i;
    int digits = 0;
    while (i < to && digit(i))
        ++i, ++digits;
    if (i < to && s[i] == '.') {
        ++i;
        while (i < to && digit(i))
            ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (i < to && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < to && (s[i] == '+' || s[i] == '-')) ++i;
        const int e = i;
        while (i < to && digit(i))
            ++i;
        if (i == e) return 0;
    }
    const int numberEnd = i;
    if (i < to && s[i] == '(') {
        ++i;
        const int u = i;
        while (i < to && digit(i))
            ++i;
        if (i == u || i >= to || s[i] != ')') return 0;
        ++i;
    }
    if (i != to) return 0;
    bool ok = false;
    const double magnitude = QByteArray(s + unsignedFrom, numberEnd - unsignedFrom).toDouble(&ok);
    x = negative ? -magnitude : magnitude;
    return ok && std::isfinite(x) ? 1 : 0;
}

// The shortest text that reads back as x: a message quotes the value whole (179.99999, not 180).
QString shortest(double x)
{
    return QString::number(x, 'g', QLocale::FloatingPointShortest);
}

// True when x lies in the range a panel holds, else false with "line N: `what` = x lies outside lo to hi".
bool inRange(double x, const settingranges::Range& range, int line, const QString& what, const QString& unit,
             QString* why)
{
    if (range.holds(x)) return true;
    return fail(why, line,
                QStringLiteral("%1 = %2%3 lies outside %4 to %5%3")
                    .arg(what, shortest(x), unit)
                    .arg(range.lo)
                    .arg(range.hi));
}

// A CIF number with an optional standard uncertainty in parentheses: 5.4321(3), -1.2e-3, .5(1).
bool numberOf(const Value& v, double& x)
{
    static const QRegularExpression re(
        QStringLiteral("^([+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?)(?:\\((\\d+)\\))?$"));
    if (v.isNull()) return false;
    const int plain = asciiNumber(v.text, x);
    if (plain >= 0) return plain == 1;
    const QRegularExpressionMatch m = re.match(v.text.trimmed());
    if (!m.hasMatch()) return false;
    bool ok = false;
    x = m.captured(1).toDouble(&ok);
    return ok && std::isfinite(x);
}

// A number that may be a fraction (k components): 1/2, -1/3, 0.5.
bool fractionOf(const QString& text, double& x)
{
    const QString s = text.trimmed();
    const int slash = s.indexOf(QLatin1Char('/'));
    bool ok = false, ok2 = false;
    if (slash < 0) {
        x = s.toDouble(&ok);
        return ok && std::isfinite(x);
    }
    const double n = s.left(slash).toDouble(&ok), d = s.mid(slash + 1).toDouble(&ok2);
    if (!ok || !ok2 || d == 0.0) return false;
    x = n / d;
    return std::isfinite(x);
}

const Value* firstItem(const Block& b, std::initializer_list<const char*> tags)
{
    for (const char* t : tags)
        if (const Value* v = b.item(QLatin1String(t))) return v;
    return nullptr;
}

const Loop* firstLoop(const Block& b, std::initializer_list<const char*> tags, int* column)
{
    for (const char* t : tags)
        if (const Loop* l = b.findLoop(QLatin1String(t))) {
            *column = l->column(QLatin1String(t));
            return l;
        }
    return nullptr;
}

QString unquotedText(const Value* v)
{
    return v && !v->isNull() ? v->text.trimmed() : QString();
}

bool isIdentityTransform(const QString& text)
{
    if (text.isEmpty()) return true;
    bool ok = false;
    const Symmetry_operator op = MagneticSpaceGroups::conversionStringToOperator(
        text.startsWith(QLatin1Char('(')) ? text : QLatin1Char('(') + text + QLatin1Char(')'), &ok);
    return ok && (op.rotation - Eigen::Matrix3d::Identity()).norm() < 1e-9 && op.translation.norm() < 1e-9;
}

bool readCell(const Block& b, Structure& s, QString* why)
{
    const char* names[6] = {"_cell_length_a",    "_cell_length_b",   "_cell_length_c",
                            "_cell_angle_alpha", "_cell_angle_beta", "_cell_angle_gamma"};
    double* targets[6] = {&s.a, &s.b, &s.c, &s.alpha, &s.beta, &s.gamma};
    int lines[6] = {};
    for (int i = 0; i < 6; ++i) {
        const Value* v = b.item(QLatin1String(names[i]));
        if (!v) return fail(why, b.line, QStringLiteral("the block has no %1").arg(QLatin1String(names[i])));
        lines[i] = v->line;
        if (!numberOf(*v, *targets[i]))
            return fail(why, v->line,
                        QStringLiteral("%1 holds no number ('%2')").arg(QLatin1String(names[i]), v->text));
    }
    for (int i = 0; i < 3; ++i)
        if (!(*targets[i] > 0))
            return fail(why, lines[i],
                        QStringLiteral("cell lengths must be positive (%1 = %2)")
                            .arg(QLatin1String(names[i]), shortest(*targets[i])));
    // The main window's boxes show no longer edge whole, and a sample file would not take it back.
    for (int i = 0; i < 3; ++i)
        if (!settingranges::cellLength.holds(*targets[i]))
            return fail(why, lines[i],
                        QStringLiteral("%1 = %2 \u00c5 lies beyond %3 \u00c5")
                            .arg(QLatin1String(names[i]), shortest(*targets[i]), shortest(settingranges::cellLength.hi)));
    for (int i = 3; i < 6; ++i)
        if (!(*targets[i] > 0 && *targets[i] < 180))
            return fail(why, lines[i],
                        QStringLiteral("cell angles must lie between 0 and 180 degrees (%1 = %2)")
                            .arg(QLatin1String(names[i]), shortest(*targets[i])));
    const double ca = std::cos(s.alpha * kPi / 180), cb = std::cos(s.beta * kPi / 180),
                 cg = std::cos(s.gamma * kPi / 180);
    const double v2 = 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg;
    // Three values are at fault together: the line of the last of them.
    if (!(v2 > 1e-8))
        return fail(why, *std::max_element(lines + 3, lines + 6),
                    QStringLiteral("the cell angles %1, %2, %3 span no volume")
                        .arg(shortest(s.alpha), shortest(s.beta), shortest(s.gamma)));
    return true;
}

// Direct metric G and reciprocal lengths of the cell.
void metric(const Structure& s, Eigen::Matrix3d& G, Eigen::Vector3d& recip)
{
    const double ca = std::cos(s.alpha * kPi / 180), cb = std::cos(s.beta * kPi / 180),
                 cg = std::cos(s.gamma * kPi / 180);
    G << s.a * s.a, s.a * s.b * cg, s.a * s.c * cb, s.a * s.b * cg, s.b * s.b, s.b * s.c * ca, s.a * s.c * cb,
        s.b * s.c * ca, s.c * s.c;
    const Eigen::Matrix3d Gi = G.inverse();
    recip = Eigen::Vector3d(std::sqrt(Gi(0, 0)), std::sqrt(Gi(1, 1)), std::sqrt(Gi(2, 2)));
}

// The operations of the first of the tags present; *item and *line (optional) get the tag as written and
// the line of its loop or item, *lines (optional) the line of each operation.
bool readOperations(const Block& b, std::initializer_list<const char*> tags, bool magnetic,
                    std::vector<Symmetry_operator>& out, QString* why, QString* item = nullptr,
                    int* line = nullptr, std::vector<int>* lines = nullptr)
{
    int col = -1;
    const Loop* l = firstLoop(b, tags, &col);
    const Value* single = l ? nullptr : firstItem(b, tags);
    std::vector<Value> values;
    if (l)
        for (const auto& row : l->rows)
            values.push_back(row[static_cast<size_t>(col)]);
    else if (single)
        values.push_back(*single);
    if (item && l) *item = l->tags.value(col);
    if (line && l) *line = l->line;
    if (item && single)
        for (const char* t : tags)
            if (b.item(QLatin1String(t)) == single) *item = QLatin1String(t);
    if (line && single) *line = single->line;
    for (const Value& v : values) {
        Symmetry_operator op;
        QString reason;
        if (!parseTriplet(v.text, magnetic, op, &reason)) return fail(why, v.line, reason);
        out.push_back(op);
        if (lines) lines->push_back(v.line);
    }
    return true;
}

bool readKVector(const QString& text, Eigen::Vector3d& k)
{
    QString s = text;
    s.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    const QStringList parts = s.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
    if (parts.size() != 3) return false;
    for (int i = 0; i < 3; ++i)
        if (!fractionOf(parts[i], k[i])) return false;
    return true;
}

// A basis change as magnetic CIF writes it ("a,b,c;0,0,0"; with a1..a4 for superspace) must read as
// finite numbers and keep a volume: a singular or infinite one would give a cell that cannot be written
// or read back.
bool checkTransform(const QString& text, const QString& item, int line, QString* why)
{
    if (text.isEmpty()) return true;
    QString t = QString(text).remove(QLatin1Char(' '));
    const bool superspace = t.contains(QLatin1String("a4"));
    if (superspace) {
        t.replace(QLatin1String("a1"), QLatin1String("a")).replace(QLatin1String("a2"), QLatin1String("b"));
        t.replace(QLatin1String("a3"), QLatin1String("c")).replace(QLatin1String("a4"), QLatin1String("t"));
    }
    if (!t.contains(QLatin1Char(';'))) t += superspace ? QStringLiteral(";0,0,0,0") : QStringLiteral(";0,0,0");
    bool ok = false;
    const Symmetry_operator op =
        MagneticSpaceGroups::conversionStringToOperator(QLatin1Char('(') + t + QLatin1Char(')'), &ok);
    if (!ok)
        return fail(why, line,
                    QStringLiteral("%1 '%2' is not a basis change such as 'a,b,c;0,0,0'").arg(item, text));
    const bool finite = superspace ? op.rotation4.allFinite() && op.translation4.allFinite()
                                   : op.rotation.allFinite() && op.translation.allFinite();
    if (!finite)
        return fail(why, line, QStringLiteral("%1 '%2' holds a number that is not finite").arg(item, text));
    const double det = superspace ? op.rotation4.determinant() : op.rotation.determinant();
    if (!(std::abs(det) > 1e-9))
        return fail(why, line,
                    QStringLiteral("%1 '%2' is singular: its axes span no volume").arg(item, text));
    return true;
}

// The text of an item and, when it is a basis change, its check.
bool transformItem(const Block& b, const char* tag, QString& out, QString* why)
{
    const Value* v = b.item(QLatin1String(tag));
    out = unquotedText(v);
    return checkTransform(out, QLatin1String(tag), v ? v->line : b.line, why);
}

bool readMagneticItems(const Block& b, Structure& s, QString* why)
{
    // Tags are compared without "_" and ".", so the older names (_space_group.magn_number_BNS,
    // _space_group.magn_ssg_number, _parent_space_group_child.transform_Pp_abc ...) meet these.
    s.bnsNumber = unquotedText(b.item(QStringLiteral("_space_group_magn.number_BNS")));
    s.bnsName = unquotedText(b.item(QStringLiteral("_space_group_magn.name_BNS")));
    if (!transformItem(b, "_space_group_magn.transform_BNS_Pp_abc", s.bnsTransform, why) ||
        !transformItem(b, "_parent_space_group.transform_Pp_abc", s.parentTransform, why) ||
        !transformItem(b, "_parent_space_group.child_transform_Pp_abc", s.childTransform, why))
        return false;
    s.ssgNumber = unquotedText(b.item(QStringLiteral("_space_group_magn.ssg_number")));
    s.ssgName = unquotedText(b.item(QStringLiteral("_space_group_magn.ssg_name")));
    int col = -1;
    if (const Loop* l = firstLoop(b, {"_space_group_magn_ssg_transforms.Pp_superspace"}, &col)) {
        const int src = l->column(QStringLiteral("_space_group_magn_ssg_transforms.source"));
        for (const auto& row : l->rows) {
            const Value& v = row[static_cast<size_t>(col)];
            if (!checkTransform(v.text, l->tags.value(col), v.line, why)) return false;
            s.ssgTransforms << v.text;
            s.ssgSources << (src >= 0 ? row[static_cast<size_t>(src)].text : QString());
        }
    }
    if (const Loop* l = firstLoop(b, {"_space_group_symop_magn_ssg_operation.algebraic"}, &col)) {
        s.ssgOperationCount = static_cast<int>(l->rows.size());
        s.ssgOperationItem = l->tags.value(col);
        s.ssgOperationLine = l->line;
    }
    const auto kTags = {"_parent_propagation_vector.kxkykz", "_magnetic_propagation_vector.kxkykz"};
    int kLine = b.line;
    if (const Loop* l = firstLoop(b, kTags, &col)) {
        if (!l->rows.empty()) {
            const Value& v = l->rows.front()[static_cast<size_t>(col)];
            if (!readKVector(v.text, s.k))
                return fail(why, v.line,
                            QStringLiteral("propagation vector '%1' is not three numbers").arg(v.text));
            s.hasK = true;
            kLine = v.line;
            if (l->rows.size() > 1)
                s.warnings
                    << QStringLiteral("only the first of %1 propagation vectors is read").arg(l->rows.size());
        }
    } else if (const Value* v = firstItem(b, kTags)) {
        if (!readKVector(v->text, s.k))
            return fail(why, v->line,
                        QStringLiteral("propagation vector '%1' is not three numbers").arg(v->text));
        s.hasK = true;
        kLine = v->line;
    } else if (const Value* x = b.item(QStringLiteral("_cell_wave_vector_x"))) {
        // The modulation vector of a superspace description.
        const Value* yz[2] = {b.item(QStringLiteral("_cell_wave_vector_y")),
                              b.item(QStringLiteral("_cell_wave_vector_z"))};
        if (!yz[0] || !yz[1] || !numberOf(*x, s.k[0]) || !numberOf(*yz[0], s.k[1]) ||
            !numberOf(*yz[1], s.k[2]))
            return fail(why, x->line, QStringLiteral("the wave vector is not three numbers"));
        s.hasK = true;
        kLine = x->line;
    }
    for (int i = 0; i < 3 && s.hasK; ++i)
        if (!inRange(s.k[i], settingranges::propagation, kLine,
                     QStringLiteral("component %1 of the propagation vector").arg(i + 1), QString(), why))
            return false;
    if (!readOperations(
            b, {"_space_group_symop_magn_operation.xyz", "_magnetic_space_group_symop_operation_xyz"}, true,
            s.operations, why, &s.operationsItem, &s.operationsLine))
        return false;
    std::vector<Symmetry_operator> centrings;
    std::vector<int> centringLines;
    if (!readOperations(
            b, {"_space_group_symop_magn_centering.xyz", "_magnetic_space_group_symop_centering_xyz"}, true,
            centrings, why, nullptr, nullptr, &centringLines))
        return false;
    for (std::size_t i = 0; i < centrings.size(); ++i) {
        const Symmetry_operator& c = centrings[i];
        if ((c.rotation - Eigen::Matrix3d::Identity()).norm() > 1e-9)
            return fail(why, centringLines[i], QStringLiteral("centring '%1' has a rotation").arg(c.triplet));
        s.centrings.push_back(c);
    }
    QString reason;
    if (!s.operations.empty() && !closedUnderComposition(withCentrings(s.operations, s.centrings), true, &reason))
        return fail(why, s.operationsLine,
                    QStringLiteral("the operations of %1 with their centrings form no group: %2")
                        .arg(s.operationsItem, reason));
    return true;
}

double adpValue(const Value& v, bool& ok)
{
    double x = 0;
    ok = numberOf(v, x);
    return x;
}

// The bytes of a value as UTF-8, without a string when the file is UTF-8 already.
std::string_view utf8Of(const Text& t, QByteArray& converted)
{
    if (!t.isLatin1()) return std::string_view(t.data(), std::size_t(t.size()));
    converted = t.toString().toUtf8();
    return std::string_view(converted.constData(), std::size_t(converted.size()));
}

bool readSites(const Block& b, Structure& s, QString* why)
{
    const Loop* l = b.findLoop(QStringLiteral("_atom_site_fract_x"));
    if (!l) {
        if (b.findLoop(QStringLiteral("_atom_site_Cartn_x")))
            return fail(why, b.line, QStringLiteral("sites are given only in Cartesian coordinates"));
        return fail(why, b.line, QStringLiteral("the block has no atom-site loop with _atom_site_fract_x"));
    }
    const int cl = l->column(QStringLiteral("_atom_site_label"));
    const int ct = l->column(QStringLiteral("_atom_site_type_symbol"));
    const int cx = l->column(QStringLiteral("_atom_site_fract_x")),
              cy = l->column(QStringLiteral("_atom_site_fract_y")),
              cz = l->column(QStringLiteral("_atom_site_fract_z"));
    const int co = l->column(QStringLiteral("_atom_site_occupancy"));
    const int cu = l->column(QStringLiteral("_atom_site_U_iso_or_equiv"));
    const int cb = l->column(QStringLiteral("_atom_site_B_iso_or_equiv"));
    if (cl < 0 && ct < 0)
        return fail(why, l->line, QStringLiteral("the atom-site loop has neither labels nor type symbols"));
    if (cy < 0 || cz < 0)
        return fail(why, l->line, QStringLiteral("the atom-site loop lacks a fractional coordinate"));
    s.sites.reserve(l->rows.size()); // no growth copies of a large list
    // A type symbol's record, shared by its sites until the element texts are found.
    QHash<QString, QSharedDataPointer<SiteType>> types;
    QByteArray converted;
    for (const auto& row : l->rows) {
        Site site;
        site.line = row.front().line;
        site.setLabelUtf8(
            utf8Of((cl >= 0 ? row[static_cast<size_t>(cl)] : row[static_cast<size_t>(ct)]).text, converted));
        if (ct >= 0 && !row[static_cast<size_t>(ct)].isNull()) {
            const QString symbol = row[static_cast<size_t>(ct)].text;
            if (!symbol.isEmpty()) {
                auto it = types.find(symbol);
                if (it == types.end()) {
                    it = types.insert(symbol, QSharedDataPointer<SiteType>(new SiteType));
                    it->data()->typeSymbol = symbol;
                }
                site.setSharedType(*it);
            }
        }
        const int cols[3] = {cx, cy, cz};
        for (int i = 0; i < 3; ++i) {
            const Value& v = row[static_cast<size_t>(cols[i])];
            double x = 0;
            if (!numberOf(v, x))
                return fail(
                    why, v.line,
                    QStringLiteral("site %1: coordinate '%2' is not a number").arg(site.label(), v.text));
            // From 2^53 on a double holds no fraction at all, and well before it too few digits of one
            // remain: a coordinate of a billion cells or more wrapped into the cell would be noise.
            if (!std::isfinite(x) || std::abs(x) >= kCoordinateBound)
                return fail(why, v.line,
                            QStringLiteral("site %1: coordinate '%2' is too large to give a place in the cell "
                                           "(its size must stay below %3)")
                                .arg(site.label(), v.text)
                                .arg(kCoordinateBound));
            site.position[i] = x - std::floor(x);
            if (site.position[i] >= 1.0) site.position[i] = 0.0;
        }
        if (co >= 0) {
            const Value& v = row[static_cast<size_t>(co)];
            if (v.isNull()) {
                s.warnings << QStringLiteral("site %1: occupancy '%2' read as 1").arg(site.label(), v.text);
            } else if (!numberOf(v, site.occupancy) || site.occupancy < 0) {
                return fail(why, v.line,
                            QStringLiteral("site %1: occupancy '%2' is not a number of 0 or more")
                                .arg(site.label(), v.text));
            } else if (!inRange(site.occupancy, settingranges::siteOccupancy, v.line,
                                QStringLiteral("site %1: occupancy").arg(site.label()), QString(), why)) {
                return false;
            }
        }
        bool ok = false;
        if (cb >= 0 && !row[static_cast<size_t>(cb)].isNull()) {
            site.B = adpValue(row[static_cast<size_t>(cb)], ok);
            if (!ok)
                return fail(why, row[static_cast<size_t>(cb)].line,
                            QStringLiteral("site %1: B is not a number").arg(site.label()));
        } else if (cu >= 0 && !row[static_cast<size_t>(cu)].isNull()) {
            // B = 8 pi^2 U (Trueblood et al., Acta Cryst. A52 (1996) 770).
            site.B = kEightPiSq * adpValue(row[static_cast<size_t>(cu)], ok);
            if (!ok)
                return fail(why, row[static_cast<size_t>(cu)].line,
                            QStringLiteral("site %1: U is not a number").arg(site.label()));
        }
        if (ok &&
            !inRange(
                site.B, settingranges::siteB,
                row[static_cast<size_t>(cb >= 0 && !row[static_cast<size_t>(cb)].isNull() ? cb : cu)].line,
                QStringLiteral("site %1: B").arg(site.label()), QStringLiteral(" \u00c5\u00b2"), why))
            return false;
        s.sites.push_back(site);
    }
    if (s.sites.empty()) return fail(why, l->line, QStringLiteral("the atom-site loop has no rows"));
    return true;
}

// The sites by label, made once per loop that names them (a search per row would grow with the square
// of the sites): their indices sorted by label, four bytes a site. Holds pointers into s.sites, which
// must not change while it is used.
class SitesByLabel
{
public:
    explicit SitesByLabel(Structure& s) : sites_(s.sites)
    {
        order_.resize(sites_.size());
        for (std::size_t i = 0; i < order_.size(); ++i)
            order_[i] = std::uint32_t(i);
        // Equal labels stay in file order: the first of them is the one found.
        std::stable_sort(order_.begin(), order_.end(), [this](std::uint32_t x, std::uint32_t y) {
            return sites_[x].labelUtf8() < sites_[y].labelUtf8();
        });
    }
    // The first site of a label; nullptr when none has it, and *twice set when two do.
    Site* find(const Text& label, bool* twice) const
    {
        QByteArray converted;
        const std::string_view key = utf8Of(label, converted);
        const auto it =
            std::lower_bound(order_.begin(), order_.end(), key, [this](std::uint32_t i, std::string_view k) {
                return sites_[i].labelUtf8() < k;
            });
        const auto named = [&](decltype(it) at) {
            return at != order_.end() && sites_[*at].labelUtf8() == key;
        };
        *twice = named(it) && named(it + 1);
        return named(it) ? &sites_[*it] : nullptr;
    }

private:
    std::vector<Site>& sites_;
    std::vector<std::uint32_t> order_;
};

bool readAniso(const Block& b, Structure& s, QString* why)
{
    const char* uTags[6] = {"_atom_site_aniso_U_11", "_atom_site_aniso_U_22", "_atom_site_aniso_U_33",
                            "_atom_site_aniso_U_12", "_atom_site_aniso_U_13", "_atom_site_aniso_U_23"};
    const char* bTags[6] = {"_atom_site_aniso_B_11", "_atom_site_aniso_B_22", "_atom_site_aniso_B_33",
                            "_atom_site_aniso_B_12", "_atom_site_aniso_B_13", "_atom_site_aniso_B_23"};
    // beta_ij, the exponent's own coefficients (exp(-sum h_i h_j beta_ij)), as the program holds them.
    const char* betaTags[6] = {"_atom_site_aniso_beta_11", "_atom_site_aniso_beta_22",
                               "_atom_site_aniso_beta_33", "_atom_site_aniso_beta_12",
                               "_atom_site_aniso_beta_13", "_atom_site_aniso_beta_23"};
    enum Form { U, B, Beta };
    const Loop* l = b.findLoop(QLatin1String(uTags[0]));
    Form form = U;
    if (!l) {
        l = b.findLoop(QLatin1String(bTags[0]));
        form = B;
    }
    if (!l) {
        l = b.findLoop(QLatin1String(betaTags[0]));
        form = Beta;
    }
    if (!l) return true;
    const char* const* tags = form == U ? uTags : form == B ? bTags : betaTags;
    int cols[6];
    for (int i = 0; i < 6; ++i) {
        cols[i] = l->column(QLatin1String(tags[i]));
        if (cols[i] < 0)
            return fail(why, l->line,
                        QStringLiteral("the anisotropic loop lacks %1").arg(QLatin1String(tags[i])));
    }
    int cl = l->column(QStringLiteral("_atom_site_aniso_label"));
    if (cl < 0) cl = l->column(QStringLiteral("_atom_site_label"));
    if (cl < 0) return fail(why, l->line, QStringLiteral("the anisotropic loop has no labels"));
    Eigen::Matrix3d G;
    Eigen::Vector3d r;
    metric(s, G, r);
    static const int ij[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
    const SitesByLabel sites(s);
    for (const auto& row : l->rows) {
        const Value& lab = row[static_cast<size_t>(cl)];
        bool twice = false;
        Site* site = sites.find(lab.text, &twice);
        if (twice) return fail(why, lab.line, QStringLiteral("label %1 names two sites").arg(lab.text));
        if (!site) {
            s.warnings << QStringLiteral("anisotropic row '%1' (line %2) matches no site and is ignored")
                              .arg(lab.text)
                              .arg(lab.line);
            continue;
        }
        Eigen::Matrix3d X = Eigen::Matrix3d::Zero();
        bool complete = true;
        for (int i = 0; i < 6; ++i) {
            const Value& v = row[static_cast<size_t>(cols[i])];
            double x = 0;
            if (!numberOf(v, x)) {
                if (!v.isNull())
                    return fail(
                        why, v.line,
                        QStringLiteral("site %1: tensor entry '%2' is not a number").arg(lab.text, v.text));
                complete = false;
                break;
            }
            X(ij[i][0], ij[i][1]) = X(ij[i][1], ij[i][0]) = x;
        }
        if (!complete) {
            s.warnings << QStringLiteral("site %1: incomplete anisotropic row kept isotropic").arg(lab.text);
            continue;
        }
        const Eigen::Matrix3d given = X;
        if (form == B) X /= kEightPiSq; // B_ij = 8 pi^2 U_ij
        if (form == Beta)               // beta_ij = 2 pi^2 a*_i a*_j U_ij
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    X(i, j) /= kTwoPiSq * r[i] * r[j];
        // beta_ij = 2 pi^2 a*_i a*_j U_ij; U_eq = 1/3 sum U_ij a*_i a*_j (a_i . a_j) (Fischer & Tillmanns,
        // 1988).
        double ueq = 0;
        Eigen::Matrix3d beta;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                beta(i, j) = kTwoPiSq * r[i] * r[j] * X(i, j);
                ueq += X(i, j) * r[i] * r[j] * G(i, j) / 3.0;
            }
        if (form == Beta) beta = given; // the file's own numbers, to their last digit
        // The site table shows the equivalent B; the betas table any finite number.
        const QString what = QStringLiteral("site %1: equivalent B of the anisotropic row").arg(lab.text);
        if (!beta.allFinite() || !std::isfinite(kEightPiSq * ueq))
            return fail(why, lab.line, QStringLiteral("%1 is not a finite number").arg(what));
        if (!inRange(kEightPiSq * ueq, settingranges::siteB, lab.line, what, QStringLiteral(" \u00c5\u00b2"), why))
            return false;
        // And the betas the beta windows hold.
        for (int i = 0; i < 6; ++i)
            if (!inRange(
                    beta(ij[i][0], ij[i][1]), settingranges::siteBeta, lab.line,
                    QStringLiteral("site %1: beta%2%3").arg(lab.text).arg(ij[i][0] + 1).arg(ij[i][1] + 1),
                    QString(), why))
                return false;
        site->setBeta(beta);
        site->aniso = true;
        site->B = kEightPiSq * ueq;
    }
    return true;
}

bool readMoments(const Block& b, Structure& s, QString* why)
{
    const Loop* l = b.findLoop(QStringLiteral("_atom_site_moment.label"));
    int cl = l ? l->column(QStringLiteral("_atom_site_moment.label")) : -1;
    bool old = false;
    if (!l) {
        l = b.findLoop(QStringLiteral("_magnetic_atom_site_moment_label"));
        cl = l ? l->column(QStringLiteral("_magnetic_atom_site_moment_label")) : -1;
        old = true;
    }
    if (!l) return true;
    int cols[3] = {-1, -1, -1};
    const char* axes[3] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i)
        cols[i] =
            old ? l->column(QStringLiteral("_magnetic_atom_site_moment_crystalaxis_m%1")
                                .arg(QLatin1String(axes[i])))
                : l->column(QStringLiteral("_atom_site_moment.crystalaxis_%1").arg(QLatin1String(axes[i])));
    if (cols[0] < 0 || cols[1] < 0 || cols[2] < 0)
        return fail(why, l->line, QStringLiteral("the moment loop gives no crystal-axis components"));
    const SitesByLabel sites(s);
    for (const auto& row : l->rows) {
        const Value& lab = row[static_cast<size_t>(cl)];
        bool twice = false;
        Site* site = sites.find(lab.text, &twice);
        if (twice) return fail(why, lab.line, QStringLiteral("label %1 names two sites").arg(lab.text));
        if (!site)
            return fail(why, lab.line, QStringLiteral("moment of '%1' matches no atom site").arg(lab.text));
        Eigen::Vector3d moment;
        for (int i = 0; i < 3; ++i) {
            const Value& v = row[static_cast<size_t>(cols[i])];
            if (!numberOf(v, moment[i]))
                return fail(why, v.line,
                            QStringLiteral("moment of %1: '%2' is not a number").arg(lab.text, v.text));
            if (!inRange(moment[i], settingranges::momentComponent, v.line,
                         QStringLiteral("moment of %1: %2").arg(lab.text, l->tags.value(cols[i])),
                         QStringLiteral(" \u03bcB"), why))
                return false;
        }
        site->setMoment(moment);
        site->hasMoment = true;
        s.magnetic = true;
    }
    return true;
}

// The element with the charge the file gives it, whether the table has that ion or not ("Te1+" for a TE
// entry, "Fe3+" from the atom-type loop), in the usual form; the element alone when no charge is given.
QString ownSymbolOf(const QString& elementKey, int charge, bool chargeKnown)
{
    QString element = elementKey;
    element.remove(QRegularExpression(QStringLiteral("\\d+$")));
    element = element.left(1).toUpper() + element.mid(1).toLower();
    if (!chargeKnown) return element;
    return element + QString::number(std::abs(charge)) + (charge < 0 ? QLatin1Char('-') : QLatin1Char('+'));
}

// Oxidation numbers of the atom-type loop, by type symbol.
QMap<QString, int> oxidationNumbers(const Block& b)
{
    QMap<QString, int> out;
    const Loop* l = b.findLoop(QStringLiteral("_atom_type_oxidation_number"));
    if (!l) return out;
    const int cs = l->column(QStringLiteral("_atom_type_symbol"));
    const int co = l->column(QStringLiteral("_atom_type_oxidation_number"));
    if (cs < 0) return out;
    for (const auto& row : l->rows) {
        double q = 0;
        if (numberOf(row[static_cast<size_t>(co)], q) && q == std::floor(q) && std::abs(q) < 10)
            out.insert(row[static_cast<size_t>(cs)].text, static_cast<int>(q));
    }
    return out;
}

bool readElements(const Block& b, Structure& s, QString* why)
{
    const QMap<QString, int> oxidation = oxidationNumbers(b);
    // What a type symbol (or, without one, the element a label names) gives: its key, charge and own
    // symbol, found once, and the record its sites share, one without and one with a moment.
    struct Kind
    {
        QString key, own, magneticKey, magneticWarning;
        int charge = 0;
        bool chargeKnown = false, magneticDone = false;
        QSharedDataPointer<SiteType> shared[2];
    };
    QHash<QString, Kind> ofType, ofLabelElement;
    QStringList unknown; // labels of the sites whose element is not known
    static const QRegularExpression digit(QStringLiteral("\\d"));
    for (Site& site : s.sites) {
        const QString typeSymbol = site.typeSymbol();
        const bool typed = !typeSymbol.isEmpty();
        Kind* kind = nullptr;
        if (typed) {
            auto it = ofType.find(typeSymbol);
            if (it == ofType.end()) {
                Kind t;
                t.key = elementKeyOf(typeSymbol, true, &t.charge);
                // The file's own charge: one the symbol writes ("3+", "+3", "-", not the "1" of a type
                // "O1"), else the atom-type loop's; kept apart from the charge that chooses a form factor.
                static const QRegularExpression written(
                    QStringLiteral("^[A-Za-z]{1,2}(?:\\d+[+-]|[+-]\\d*)$"));
                const bool chargeWritten = written.match(typeSymbol.trimmed()).hasMatch();
                const bool listed = !chargeWritten && oxidation.contains(typeSymbol);
                if (!t.key.isEmpty())
                    t.own = ownSymbolOf(t.key, listed ? oxidation.value(typeSymbol) : t.charge,
                                        chargeWritten || listed);
                t.chargeKnown = digit.match(typeSymbol).hasMatch();
                if (!t.chargeKnown && oxidation.contains(typeSymbol)) {
                    t.charge = oxidation.value(typeSymbol);
                    t.chargeKnown = true;
                }
                it = ofType.insert(typeSymbol, t);
            }
            kind = &*it;
        } else {
            int charge = 0;
            const QString key = elementKeyOf(site.label(), false, &charge);
            auto it = ofLabelElement.find(key + QLatin1Char(' ') + QString::number(charge));
            if (it == ofLabelElement.end()) {
                Kind t;
                t.key = key;
                t.charge = charge;
                it = ofLabelElement.insert(key + QLatin1Char(' ') + QString::number(charge), t);
            }
            kind = &*it;
        }
        // A site of no known element still opens: it scatters nothing until its element is chosen.
        if (kind->key.isEmpty() && site.hasMoment)
            return fail(why, site.line,
                        QStringLiteral("site %1 carries a moment but names no element").arg(site.label()));
        if (kind->key.isEmpty()) unknown << site.label();
        if (site.hasMoment) {
            if (!kind->magneticDone) {
                kind->magneticKey =
                    magneticKeyOf(kind->key, kind->charge, kind->chargeKnown, &kind->magneticWarning);
                kind->magneticDone = true;
            }
            if (!kind->magneticWarning.isEmpty())
                s.warnings << QStringLiteral("site %1: %2").arg(site.label(), kind->magneticWarning);
            if (kind->magneticKey.isEmpty())
                return fail(
                    why, site.line,
                    QStringLiteral("site %1 carries a moment but its element has no magnetic form factor")
                        .arg(site.label()));
        }
        QSharedDataPointer<SiteType>& shared = kind->shared[site.hasMoment ? 1 : 0];
        if (!shared) {
            shared = new SiteType;
            shared->typeSymbol = typeSymbol;
            shared->ownSymbol = kind->own;
            shared->elementKey = kind->key;
            if (site.hasMoment) shared->magneticKey = kind->magneticKey;
        }
        site.setSharedType(shared);
    }
    if (!unknown.isEmpty())
        s.warnings << (unknown.size() == 1
                           ? QStringLiteral("site %1 names no known element: it scatters nothing "
                                            "until an element is chosen in the site table")
                           : QStringLiteral("sites %1 name no known element: they scatter nothing "
                                            "until an element is chosen in the site table"))
                          .arg(unknown.join(QStringLiteral(", ")));
    return true;
}

QString superspaceWithoutNumber(const Structure& s, bool withLine)
{
    const QString where = withLine ? QStringLiteral(" (line %1)").arg(s.ssgOperationLine) : QString();
    return QStringLiteral("the superspace group is given by the operations of %1%2 but not by its number "
                          "(_space_group_magn.ssg_number), from which it is read")
        .arg(s.ssgOperationItem, where);
}

bool readSymmetry(const Block& b, Structure& s, QString* why)
{
    const Value* symbolItem =
        firstItem(b, {"_space_group_name_H-M_alt", "_symmetry_space_group_name_H-M",
                      "_parent_space_group.name_H-M_alt", "_parent_space_group.name_H-M"});
    s.symbol = unquotedText(symbolItem);
    const Value* num = firstItem(
        b, {"_space_group_IT_number", "_symmetry_Int_Tables_number", "_parent_space_group.IT_number"});
    if (num && !num->isNull()) {
        double x = 0;
        if (!numberOf(*num, x) || x < 1 || x > 230 || x != std::floor(x))
            return fail(why, num->line, QStringLiteral("'%1' is not a space-group number").arg(num->text));
        s.itNumber = static_cast<int>(x);
    }
    std::vector<Symmetry_operator> symops;
    QString symopItem;
    int symopLine = b.line;
    if (!readOperations(b, {"_space_group_symop_operation_xyz", "_symmetry_equiv_pos_as_xyz"}, false, symops,
                        why, &symopItem, &symopLine))
        return false;
    QString reason;
    if (!symops.empty() && !closedUnderComposition(symops, false, &reason))
        return fail(why, symopLine,
                    QStringLiteral("the operations of %1 form no group: %2").arg(symopItem, reason));
    const bool magneticCell = s.magnetic && !isIdentityTransform(s.parentTransform);
    if (!s.magnetic) {
        s.operations = symops;
        QStringList notes;
        s.spaceGroupKey = resolveSpaceGroup(s.symbol, s.itNumber, symops, notes, &reason);
        if (!s.spaceGroupKey.isEmpty()) {
            s.warnings << notes;
            return true;
        }
        // The group is named by its symbol or number, which no table entry has: the line of that item.
        const int namedLine = !s.symbol.isEmpty()     ? symbolItem->line
                              : num && !num->isNull() ? num->line
                                                      : b.line;
        if (symops.empty()) return fail(why, namedLine, reason);
        // No table entry has these operations in this setting: they are the group, as listed.
        const QString named = s.symbol.isEmpty() ? QStringLiteral("no symbol")
                                                 : QStringLiteral("'%1'").arg(s.symbol);
        // A file of no number is told what its export, which writes the number, is told on reopening.
        QString change;
        const QString same = tableGroupInOtherSetting(s.itNumber, symops, &change);
        const int number = s.itNumber > 0 ? s.itNumber : same.isEmpty() ? 0 : itNumberOfKey(same);
        s.warnings << QStringLiteral("the space group (%1, number %2) is read by its %3 listed operations, "
                                     "which no table entry holds in this setting")
                          .arg(named, number > 0 ? QString::number(number) : QStringLiteral("?"))
                          .arg(symops.size());
        if (!same.isEmpty())
            s.warnings << QStringLiteral("they are those of %1 in the coordinates %2 of these")
                              .arg(hermannMauguinOfKey(same), change);
        return true;
    }
    // The parent group's symbol describes the parent cell; in a supercell only the operations count.
    std::vector<Symmetry_operator> family;
    std::vector<Symmetry_operator> cent = s.centrings;
    if (cent.empty()) cent.push_back(Symmetry_operator());
    for (const Symmetry_operator& c : cent)
        for (const Symmetry_operator& o : s.operations) {
            Symmetry_operator p(o.rotation, o.translation + c.translation, 1);
            Eigen::Vector3d t = p.translation;
            for (int i = 0; i < 3; ++i)
                t[i] -= std::floor(t[i] + 1e-9);
            p = Symmetry_operator(o.rotation, t, 1);
            bool known = false;
            for (const Symmetry_operator& f : family)
                known = known || sameOperation(f, p, false);
            if (!known) family.push_back(p);
        }
    if (s.operations.empty()) family = symops;
    QStringList quiet;
    s.spaceGroupKey = magneticCell ? resolveSpaceGroup(QString(), 0, family, quiet, &reason)
                                   : resolveSpaceGroup(s.symbol, s.itNumber, family, quiet, &reason);
    if (s.spaceGroupKey.isEmpty() && !family.empty())
        s.warnings << QStringLiteral("the nuclear operations of this cell form no space group of the table; "
                                     "they are kept as listed");
    if (magneticCell && !s.symbol.isEmpty())
        s.warnings << QStringLiteral(
                          "parent group '%1' belongs to the parent cell and is not applied to this "
                          "magnetic cell")
                          .arg(s.symbol);
    if (s.spaceGroupKey.isEmpty() && s.bnsNumber.isEmpty() && s.ssgNumber.isEmpty() && s.operations.empty() &&
        s.ssgOperationCount > 0)
        return fail(why, s.ssgOperationLine, superspaceWithoutNumber(s, false));
    if (s.spaceGroupKey.isEmpty() && s.bnsNumber.isEmpty() && s.ssgNumber.isEmpty() && s.operations.empty())
        return fail(why, b.line,
                    QStringLiteral("magnetic file without a group number or operations: %1").arg(reason));
    return true;
}

bool readWavelength(const Block& b, Structure& s, QString* why)
{
    const Value* w = b.item(QStringLiteral("_diffrn_radiation_wavelength"));
    if (w && numberOf(*w, s.wavelength)) {
        if (s.wavelength > settingranges::wavelength.hi)
            return fail(why, w->line,
                        QStringLiteral("_diffrn_radiation_wavelength = %1 \u00c5 lies beyond %2 \u00c5")
                            .arg(shortest(s.wavelength), shortest(settingranges::wavelength.hi)));
        // The model reads 0 as "none given", and the main window's box shows three decimals: a smaller
        // wavelength would be shown, and then applied, as none.
        constexpr double smallest = 0.001;
        if (!(s.wavelength >= smallest)) {
            s.warnings << QStringLiteral("line %1: _diffrn_radiation_wavelength = %2 \u00c5 is %3: it is not taken, "
                                         "and the model keeps its own wavelength")
                              .arg(w->line)
                              .arg(shortest(s.wavelength),
                                   s.wavelength > 0 ? QStringLiteral("below %1 \u00c5, the smallest the model shows")
                                                          .arg(shortest(smallest))
                                                    : QStringLiteral("no wavelength"));
            s.wavelength = 0.0;
        }
    }
    const QString type =
        unquotedText(firstItem(b, {"_diffrn_radiation_probe", "_diffrn_radiation_type"})).toLower();
    if (type.contains(QLatin1String("neutron")))
        s.radiation = QStringLiteral("neutron");
    else if (type.contains(QLatin1String("x-ray")) || type.contains(QLatin1String("xray")) ||
             type.contains(QLatin1String("x ray")) || type.contains(QLatin1String("k\\a")) ||
             type.contains(QLatin1String("ka")))
        s.radiation = QStringLiteral("xray");
    return true;
}

} // namespace

QString elementKeyOf(const QString& text, bool typeSymbol, int* charge)
{
    if (charge) *charge = 0;
    static const QRegularExpression re(QStringLiteral("^([A-Za-z]+)(.*)$"));
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch()) return QString();
    const QString word = m.captured(1);
    const QString letters = word.left(2);
    const QString rest = word.mid(2) + m.captured(2);
    const auto& table = ElementTables::_table;
    auto has = [](const QString& k) { return ElementTables::_table.count(k.toStdString()) > 0; };
    // Case-blind, the two-letter symbol first, as other CIF readers match it ("CA1" is calcium, "CO1"
    // cobalt, "FE1" iron). One letter then stands when a serial letter follows it ("OW1", "H2A"); a longer
    // word whose first two letters are no symbol names no element ("Wat" is no tungsten, "Oxy2" no oxygen).
    QString element;
    const QString two = letters.toUpper();
    const QString one = letters.left(1).toUpper();
    if (letters.size() == 2 && has(two))
        element = two;
    else if (word.size() <= 2 && has(one))
        element = one;
    if (element.isEmpty()) return QString();
    if (!typeSymbol) return element;
    // Charge forms of a type symbol: 3+, +3, 2-, -2, +, 0+.
    static const QRegularExpression ch(QStringLiteral("^(?:(\\d+)([+-])|([+-])(\\d*))"));
    const QRegularExpressionMatch c =
        ch.match(letters.size() == 2 && element.size() == 1 ? letters.mid(1) + rest : rest);
    if (!c.hasMatch()) return element;
    const QString digits = c.captured(1).isEmpty() ? c.captured(4) : c.captured(1);
    const QString sign = c.captured(1).isEmpty() ? c.captured(3) : c.captured(2);
    const int q = (digits.isEmpty() ? 1 : digits.toInt()) * (sign == QLatin1String("-") ? -1 : 1);
    if (charge) *charge = q;
    if (q == 0) return element;
    const QString ion = element + QString::number(std::abs(q));
    if (!has(ion)) return element;
    // Table keys carry the size of the charge only ("O2" is O2-): the electrons of the ion's X-ray form
    // factor at zero angle (a1 + .. + a4 + c) tell the sign, so "O2+" does not take the oxide's entry.
    const Element& e = table.at(ion.toStdString());
    const auto& f = e.xrayFormFactor;
    const double electrons = f[0] + f[1] + f[2] + f[3] + f[8];
    return std::abs(electrons - (e.atomicNumber - q)) < 0.5 ? ion : element;
}

QString magneticKeyOf(const QString& elementKey, int charge, bool chargeKnown, QString* warning)
{
    if (warning) warning->clear();
    QString element = elementKey;
    element.remove(QRegularExpression(QStringLiteral("\\d+$")));
    auto magnetic = [](const QString& key) {
        const auto it = ElementTables::_table.find(key.toStdString());
        return it != ElementTables::_table.end() && it->second.magneticFormFactor.norm() > 0.001;
    };
    const QString own = QStringLiteral("M") + element + QString::number(std::abs(charge));
    if (chargeKnown && magnetic(own)) return own;
    for (int n : {2, 3, 4, 5, 1, 0}) {
        const QString key = QStringLiteral("M") + element + QString::number(n);
        if (magnetic(key)) {
            if (warning)
                *warning =
                    chargeKnown
                        ? QStringLiteral("no form factor for charge %1; %2 is used").arg(charge).arg(key)
                        : QStringLiteral("no charge given; the form factor of %1 is used").arg(key);
            return key;
        }
    }
    return QString();
}

bool readCif(const QByteArray& bytes, Structure& out, QString* why)
{
    out = Structure();
    Document doc;
    if (!parse(bytes, doc, why)) return false;
    // The first block with a cell and sites (a leading block with only a cell, as some refinement
    // programs write, is passed over); else the first with a cell, which the site check then refuses.
    const Block* block = nullptr;
    for (const Block& b : doc.blocks)
        if (b.item(QStringLiteral("_cell_length_a")) && b.findLoop(QStringLiteral("_atom_site_fract_x"))) {
            block = &b;
            break;
        }
    for (const Block& b : doc.blocks)
        if (!block && b.item(QStringLiteral("_cell_length_a"))) block = &b;
    for (const Block& b : doc.blocks)
        if (&b != block && b.item(QStringLiteral("_cell_length_a")))
            out.warnings << QStringLiteral("data block '%1' (line %2) is not read; only one structure is")
                                .arg(b.name)
                                .arg(b.line);
    if (!block) {
        if (why)
            *why = doc.blocks.empty() ? QStringLiteral("the file holds no data_ block")
                                      : QStringLiteral("no data block gives _cell_length_a");
        return false;
    }
    const Block& b = *block;
    out.blockName = b.name;
    if (!readCell(b, out, why) || !readSites(b, out, why) || !readAniso(b, out, why) ||
        !readMoments(b, out, why) || !readMagneticItems(b, out, why) || !readElements(b, out, why))
        return false;
    out.magnetic = out.magnetic || !out.bnsNumber.isEmpty() || !out.operations.empty() ||
                   !out.ssgNumber.isEmpty() || out.ssgOperationCount > 0;
    return readSymmetry(b, out, why) && readWavelength(b, out, why);
}

// ------------------------------------------------------------------------------------------------
// The phase

namespace {

const Element& elementOf(const QString& key, const Tables& tables)
{
    static const Element none;
    const std::string k = key.toUpper().toStdString();
    if (tables.userElements) {
        const auto it = tables.userElements->find(k);
        if (it != tables.userElements->end()) return it->second;
    }
    const auto it = ElementTables::_table.find(k);
    return it != ElementTables::_table.end() ? it->second : none;
}

AtomInfo* newSite(const Site& s, const Tables& tables)
{
    const QString key = s.magneticKey().isEmpty() ? s.elementKey() : s.magneticKey();
    const Element& e = elementOf(key, tables);
    auto* a = new AtomInfo(key.toUpper().toStdString(), s.position, e.scatteringLength.real(),
                           e.scatteringLength.imag(), s.occupancy, s.B);
    a->name = e.element;
    a->siteLabel = std::string(s.labelUtf8());
    // The file's own type and charge, whatever form factor the table gives for them.
    a->typeSymbol = s.ownSymbol().toStdString();
    a->sigmaAbs = e.absorptionCrossSection;
    a->sigmaInc = e.incScatteringCrossSection;
    a->j0Coefficients = e.magneticFormFactor;
    a->j2Coefficients = e.j2Coefficients;
    a->j4Coefficients = e.j4Coefficients;
    a->j6Coefficients = e.j6Coefficients;
    a->xrayCoefficients = e.xrayFormFactor;
    a->anomalousDispersion = e.getAnomalousDispersion();
    a->hasMagneticFormFactor = e.magneticFormFactor.norm() > 0.001;
    a->aniso = s.aniso;
    a->Baniso = s.beta();
    a->momentReal = s.moment();
    return a;
}

// The listed magnetic operations completed by the centrings.
std::vector<Symmetry_operator> fullMagneticSet(const Structure& s)
{
    return withCentrings(s.operations, s.centrings);
}

bool useMagneticSpaceGroup(MagMode& p, const Structure& s, const Tables& tables, QString* why,
                           QStringList& notes)
{
    MagneticSpaceGroups* msg = tables.magneticSpaceGroups;
    const std::vector<Symmetry_operator> listed = fullMagneticSet(s);
    MagneticSpaceGroups::MagneticSpaceGroup g;
    Symmetry_operator T;
    if (!s.bnsNumber.isEmpty()) {
        bool ok = false;
        const QString text = s.bnsTransform.isEmpty() ? QStringLiteral("(a,b,c;0,0,0)")
                                                      : QLatin1Char('(') + s.bnsTransform + QLatin1Char(')');
        // The file gives the setting's axes in the standard ones; the table converts by coordinates.
        T = MagneticSpaceGroups::conversionStringToOperator(text, &ok);
        T = ok ? invertedSetting(T) : Symmetry_operator();
        g = wyckoff::magneticGroupRecord(*msg, s.bnsNumber, T.rotation, T.translation);
        if (g.bnsSymbol.isEmpty()) {
            if (why)
                *why =
                    QStringLiteral("BNS number %1 is not in the magnetic space-group table").arg(s.bnsNumber);
            return false;
        }
        // A cell edge of the setting that is an anti-translation (or no translation) of the group: the
        // table's conversion would give another group under the number's name.
        if (!isCellOfGroup(*msg, s.bnsNumber, T)) {
            const QString bad = QStringLiteral("the setting '%1' of BNS %2 %3 is no cell of the group: one of its "
                                               "axes is not a translation of the group without time reversal")
                                    .arg(s.bnsTransform, s.bnsNumber, g.bnsSymbol);
            if (listed.empty()) {
                if (why) *why = bad;
            } else {
                notes << bad + QStringLiteral("; the magnetic cell is built from the file's operations");
            }
            return false;
        }
        if (!listed.empty() && !sameOperationSet(recordOperations(g), listed, true)) {
            // Not used (the listed operations rule), but kept with the file's setting of it, so that a save
            // stores the setting and the export and a reopening give the group in it again.
            p.magneticSpaceGroup = g;
            p.msgTransformation = T;
            QString note = QStringLiteral("BNS %1 %2 in the setting '%3' does not give the file's operations; the "
                                          "magnetic cell is built from its %4 operations and %5 centrings")
                               .arg(s.bnsNumber, g.bnsSymbol,
                                    s.bnsTransform.isEmpty() ? QStringLiteral("a,b,c;0,0,0") : s.bnsTransform)
                               .arg(s.operations.size())
                               .arg(s.centrings.size());
            // The group they form, which the export writes.
            Symmetry_operator formed;
            const QString number = bnsTypeOf(*msg, listed, formed);
            if (!number.isEmpty()) {
                QString setting = MagneticSpaceGroups::conversionOperatorToString(invertedSetting(formed));
                setting.remove(QLatin1Char(' '));
                setting.remove(QLatin1Char('('));
                setting.remove(QLatin1Char(')'));
                note += QStringLiteral(", which form BNS %1 %2 in the setting '%3'")
                            .arg(number, msg->groupsByNumber.value(number).bnsSymbol, setting);
            }
            notes << note;
            return false;
        }
    } else {
        bool found = false;
        for (int index : msg->findMatchingGroups(listed, Eigen::Vector3d::Zero())) {
            MagneticSpaceGroups::MagneticSpaceGroup c =
                msg->getMSG(index + 1, Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
            if (sameOperationSet(recordOperations(c), listed, true)) {
                g = c;
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    // A number in the setting of a label of another setting is the group typed by that label: named and
    // read by it again, so that a group's name survives its export and a file that reached the setting by
    // another transformation names it as well.
    const QString label = wyckoff::labelOfSetting(*msg, g);
    if (!label.isEmpty()) {
        T = Symmetry_operator();
        g = wyckoff::magneticGroupRecord(*msg, label, T.rotation, T.translation);
    }
    // The record's parent fields: symbol and number of the parent group, the parent setting
    // (transform_Pp_abc) and the child transform, written back by the magnetic export.
    g.spaceGroupLabel = s.symbol;
    g.spaceGroupNumber = s.itNumber;
    g.spaceGroupSettingText = s.parentTransform;
    g.settingText = s.childTransform;
    g.propagationVector = s.k;
    p.useMSG = true;
    p.msgTransformation = T;
    p.magneticSpaceGroup = g;
    p.spaceGroup = label.isEmpty() ? g.bnsSymbol : label;
    notes << QStringLiteral("the magnetic cell is built from BNS %1 %2 of the table, which gives the file's "
                            "operations")
                 .arg(g.bnsNumber, g.bnsSymbol);
    return true;
}

// The operator table of the listed operations times the centrings, the identity first: the whole
// group, so that the magnetic cell is the file's. A group longer than the operator table's rows is
// given by the fewer operations, centrings among them, that make the same magnetic atoms with the same
// moments.
void useOperatorTable(MagMode& p, const Structure& s)
{
    constexpr std::size_t kOperatorTableRows = 20;
    std::vector<Symmetry_operator> gens = fullMagneticSet(s);
    for (size_t i = 0; i < gens.size(); ++i)
        if (sameOperation(gens[i], Symmetry_operator(), true)) {
            std::swap(gens[0], gens[i]);
            break;
        }
    if (gens.size() > kOperatorTableRows) {
        bool complete = false;
        std::vector<Symmetry_operator> few = getGenerators(gens, &p, &complete);
        // A commit adds a centring row, without time reversal, for each translation of the lattice letter
        // the table does not hold. The group's own operation of each such translation stays a row, so that
        // an anti-translation among them is not contradicted; the other translations follow from the
        // generators.
        for (const QString& letter : QStringList{"A", "B", "C", "I", "R", "F"})
            for (const Eigen::Vector3d& t : structurecalc::operatorTableCentrings(letter))
                for (const Symmetry_operator& o : gens) {
                    const Eigen::Vector3d d = o.translation - t;
                    if ((o.rotation - Eigen::Matrix3d::Identity()).cwiseAbs().maxCoeff() > 1e-9 ||
                        (d - d.array().round().matrix()).cwiseAbs().maxCoeff() > 1e-6)
                        continue;
                    if (std::none_of(few.begin(), few.end(),
                                     [&o](const Symmetry_operator& f) { return sameOperation(f, o, true); }))
                        few.push_back(o);
                }
        // Time reversal alone (a grey group) stays a row too: the moments, which it makes vanish, do not need
        // it, and without it the table would no longer be the group of the file.
        for (const Symmetry_operator& o : gens)
            if (sameOperation(o, Symmetry_operator(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero(), -1), true) &&
                std::none_of(few.begin(), few.end(), [&o](const Symmetry_operator& f) { return sameOperation(f, o, true); }))
                few.push_back(o);
        if (complete && few.size() <= kOperatorTableRows) gens = std::move(few);
    }
    for (const Symmetry_operator& o : gens) {
        p.operatorRotations.push_back(o.rotation);
        p.operatorTranslations.push_back(o.translation);
        p.operatorMomentMatrices.push_back(o.timeReversal * o.rotation.determinant() * o.rotation);
        p.operatorPhases.push_back(0.0);
    }
    p.numberOfIrreps = 1;
    p.numberOfOperators = static_cast<int>(gens.size());
}

// The setting step of a superspace file: the phase keeps S's three-dimensional part as its setting and,
// when asked, is re-expressed in it. With P the basis matrix (columns: new axes in old ones) and p the
// origin, positions become P^-1 (x - p), moment vectors and displacement tensors follow the axes, and
// the propagation vector, a reciprocal vector, becomes P^T k.
void useSuperspaceSetting(MagMode& p, const Symmetry_operator& S, bool convert)
{
    const Eigen::Matrix3d P = S.rotation4.topLeftCorner<3, 3>();
    p.sgTransformation = Symmetry_operator(P, Eigen::Vector3d(S.translation4.head<3>()), 1);
    if (convert) {
        const Eigen::Vector3d oldLengths(p.a, p.b, p.c);
        const std::vector<AtomInfo> moved = p.createSplitSites({}, true, true, -1); // sets the new cell
        const Eigen::Vector3d newLengths(p.a, p.b, p.c);
        const Eigen::Matrix3d Pi = P.inverse();
        // Components along a/|a|, b/|b|, c/|c|: lattice coefficients m_i / |a_i| carried by P^-1.
        const Eigen::Matrix3d momentMap =
            newLengths.asDiagonal() * Pi * oldLengths.cwiseInverse().asDiagonal();
        for (size_t i = 0; i < moved.size() && i < p.sites.size(); ++i) {
            AtomInfo& a = *p.sites[i];
            a = moved[i];
            a.momentReal = momentMap * a.momentReal;
            a.momentImag = momentMap * a.momentImag; // the splitting carried the tensors
        }
    }
    p.propagationVector = P.transpose() * p.propagationVector;
}

bool useSuperspaceGroup(MagMode& p, const Structure& s, const Tables& tables, const SettingChoice& choose,
                        QString* why)
{
    if (!tables.magneticSuperSpaceGroups) {
        if (why) *why = QStringLiteral("no superspace-group table");
        return false;
    }
    const QStringList items{QStringLiteral("ISO(3+d)D"), QStringLiteral("ISOMAG-ISO(3+d)D")};
    QString chosen = items.front();
    if (choose && !choose(items, &chosen)) {
        if (why) *why = QStringLiteral("loading cancelled");
        return false;
    }
    // The export writes the ISOMAG row first; such a file is already in the setting it names.
    const bool isomagFirstRow = s.ssgTransforms.value(0).contains(QLatin1String("ISOMAG-ISO")) ||
                                s.ssgSources.value(0).contains(QLatin1String("ISOMAG-ISO"));
    const bool isomagChosen = chosen == items[1];
    const int row = isomagChosen && s.ssgTransforms.size() > 1 ? 1 : 0;
    QString text = s.ssgTransforms.value(row, QStringLiteral("a1,a2,a3,a4;0,0,0,0"));
    text.replace(QLatin1String("a1"), QLatin1String("a")).replace(QLatin1String("a2"), QLatin1String("b"));
    text.replace(QLatin1String("a3"), QLatin1String("c")).replace(QLatin1String("a4"), QLatin1String("t"));
    bool ok = false;
    const Symmetry_operator S =
        MagneticSpaceGroups::conversionStringToOperator(QLatin1Char('(') + text + QLatin1Char(')'), &ok);
    if (!ok) {
        if (why)
            *why = QStringLiteral("superspace transform '%1' is malformed").arg(s.ssgTransforms.value(row));
        return false;
    }
    const double det = S.rotation4.determinant();
    if (!std::isfinite(det) || !(std::fabs(det) > 1e-9) || !S.translation4.allFinite()) {
        if (why)
            *why = QStringLiteral("superspace transform '%1' has no inverse").arg(s.ssgTransforms.value(row));
        return false;
    }
    // The text names the file's axes and origin in the table's (x_table = S x_file + s); the table converts
    // by the change of coordinates, its inverse (S^-1, -S^-1 s).
    const Eigen::Matrix4d Si = S.rotation4.inverse();
    const Symmetry_operator M(1, Si, Eigen::Vector4d(-Si * S.translation4));
    auto g = tables.magneticSuperSpaceGroups->getMSSG(s.ssgNumber, M.rotation4, M.translation4);
    if (g.label.isEmpty()) {
        if (why)
            *why = tables.magneticSuperSpaceGroups->groupsByIndex.isEmpty()
                       ? QStringLiteral("this build holds no superspace-group table to read group %1 from")
                             .arg(s.ssgNumber)
                       : QStringLiteral("superspace group %1 is not in the table").arg(s.ssgNumber);
        return false;
    }
    g.basicGroup.spaceGroupLabel = s.symbol;
    g.basicGroup.spaceGroupNumber = s.itNumber;
    p.useMSSG = true;
    p.mssgTransformation = M;
    p.magneticSuperSpaceGroup = g;
    p.spaceGroup = g.label;
    p.propagationVector = s.k;
    if (!g.basicGroup.system.isEmpty()) {
        p.crystalSystem = g.basicGroup.system;
        p.propagationVectorSystem = g.basicGroup.system;
    }
    if (isomagChosen || isomagFirstRow) useSuperspaceSetting(p, S, !isomagFirstRow);
    return true;
}

// Displacement tensors and moments that break the symmetry of their site are averaged over the operations
// that keep it (a tensor as cctbx's site symmetry averages it, a moment projected onto the directions the
// site's magnetic point group allows): otherwise each copy of the site would take whichever tensor or
// moment the operation that made it gives, and reflections the group makes equivalent would differ. The
// average is said where it differs from the file by more than the digits a file gives (1e-4 A^2 in U_ij,
// 0.005 muB in a component); below that it only completes what the file rounded.
void symmetriseSites(MagMode& p, const std::vector<Symmetry_operator>& magnetic, QStringList& notes)
{
    notes << sitesymmetry::symmetriseTensors(p);
    const Eigen::Matrix3d G = sitesymmetry::metricOf(p.a, p.b, p.c, p.alpha, p.beta, p.gamma);
    const Eigen::Vector3d lengths(p.a, p.b, p.c);
    for (AtomInfo* site : p.sites) {
        if (!site) continue;
        const QString label = QString::fromStdString(site->siteLabel.empty() ? site->label : site->siteLabel);
        if (!magnetic.empty() && site->momentReal.squaredNorm() > 0) {
            const std::vector<Symmetry_operator> own =
                sitesymmetry::siteOperations(magnetic, G, site->position);
            Eigen::Vector3d m = sitesymmetry::averagedMoment(own, lengths, site->momentReal);
            if ((m - site->momentReal).cwiseAbs().maxCoeff() > 5e-3)
                notes << QStringLiteral(
                             "site %1: its moment (%2, %3, %4) breaks the magnetic symmetry of its "
                             "site (%5 operations keep it) and is projected onto the directions the "
                             "site allows: (%6, %7, %8)")
                             .arg(label)
                             .arg(site->momentReal[0], 0, 'g', 5)
                             .arg(site->momentReal[1], 0, 'g', 5)
                             .arg(site->momentReal[2], 0, 'g', 5)
                             .arg(own.size())
                             .arg(std::abs(m[0]) < 1e-12 ? 0.0 : m[0], 0, 'g', 5)
                             .arg(std::abs(m[1]) < 1e-12 ? 0.0 : m[1], 0, 'g', 5)
                             .arg(std::abs(m[2]) < 1e-12 ? 0.0 : m[2], 0, 'g', 5);
            for (int i = 0; i < 3; ++i)
                if (std::abs(m[i]) < 1e-12) m[i] = 0;
            // A moment that keeps the symmetry to its last digits keeps them.
            if ((m - site->momentReal).cwiseAbs().maxCoeff() > 1e-12 * (1 + site->momentReal.norm()))
                site->momentReal = m;
        }
    }
}

} // namespace

std::unique_ptr<MagMode> buildPhase(const Structure& s, const Tables& tables, const SettingChoice& choose,
                                    QString* why, QStringList* notesOut)
{
    QStringList notes;
    auto p = std::make_unique<MagMode>();
    p->setCell(s.a, s.b, s.c, s.alpha, s.beta, s.gamma);
    const QString key = s.spaceGroupKey;
    if (!key.isEmpty()) {
        SpaceGroupSymbols sg;
        sg.getGenerators(key);
        p->operators = sg.operators;
        p->spaceGroup = key;
        p->crystalSystem = sg.getSystem(key, Eigen::Matrix3d::Identity());
    } else {
        // A magnetic cell whose nuclear operations (centring translations included) form no group of
        // the table keeps them as listed, so that the nuclear cell is complete.
        p->spaceGroup = QStringLiteral("P1");
        p->operators = {Symmetry_operator()};
        for (const Symmetry_operator& o : fullMagneticSet(s)) {
            const Symmetry_operator n(o.rotation, o.translation, 1);
            bool known = false;
            for (const Symmetry_operator& k : p->operators)
                known = known || sameOperation(k, n, false);
            if (!known) p->operators.push_back(n);
        }
        // The system of the operations themselves, as every later road (Apply, a reopened save) derives it.
        p->crystalSystem = wyckoff::systemOfOperations(p->operators);
        // Named as the file names the group (a magnetic file's symbol is its parent cell's); P1 only
        // where it is P1.
        if (p->operators.size() > 1)
            p->spaceGroup = spacegroupentry::listedGroupName(s.magnetic ? QString() : s.symbol, p->operators.size());
    }
    for (const Site& site : s.sites) {
        p->sites.push_back(newSite(site, tables));
        // The row the cell atoms, the bonds by site and the sample information name it by.
        p->sites.back()->siteIndex = static_cast<int>(p->sites.size() - 1);
    }
    for (size_t i = 0; i < p->sites.size(); ++i)
        if (p->sites[i]->hasMagneticFormFactor) p->magneticSites.push_back(static_cast<int>(i));
    p->basisVectors.assign(p->magneticSites.size(), Eigen::MatrixXd(0, 6));
    p->msgBasisVectors = p->basisVectors;
    p->irrepOfComponent = Eigen::MatrixXi::Zero(static_cast<Eigen::Index>(p->magneticSites.size()), 6);

    if (s.magnetic) {
        if (!tables.magneticSpaceGroups) {
            if (why) *why = QStringLiteral("no magnetic space-group table");
            return nullptr;
        }
        const bool haveGroup = !s.bnsNumber.isEmpty() || !s.operations.empty();
        bool done = haveGroup && useMagneticSpaceGroup(*p, s, tables, why, notes);
        if (!done && !s.bnsNumber.isEmpty() && s.operations.empty()) return nullptr;
        if (!done && !s.ssgNumber.isEmpty() && s.operations.empty()) {
            if (!useSuperspaceGroup(*p, s, tables, choose, why)) return nullptr;
            done = true;
        }
        if (!done) {
            if (s.operations.empty() && s.ssgOperationCount > 0) {
                if (why)
                    *why = superspaceWithoutNumber(s, true) +
                           (!tables.magneticSuperSpaceGroups ||
                                    tables.magneticSuperSpaceGroups->groupsByIndex.isEmpty()
                                ? QStringLiteral("; this build holds no superspace-group table either")
                                : QString());
                return nullptr;
            }
            if (s.operations.empty()) {
                if (why) *why = QStringLiteral("magnetic file without a group or operations");
                return nullptr;
            }
            useOperatorTable(*p, s);
            if (s.bnsNumber.isEmpty())
                notes << QStringLiteral("the magnetic cell is built from the file's %1 operations and %2 "
                                        "centrings, which form no magnetic group of the table")
                             .arg(s.operations.size())
                             .arg(s.centrings.size());
        }
    } else {
        p->propagationVector = Eigen::Vector3d::Zero();
    }
    if (p->useMSG && s.operations.empty()) {
        // A group given by its number alone: the system of its operations, as Apply and a reopened save
        // derive it, not the triclinic one of the identity the file lists.
        std::vector<Symmetry_operator> family;
        for (const Symmetry_operator& o : recordOperations(p->magneticSpaceGroup)) {
            const Symmetry_operator n(o.rotation, o.translation, 1);
            if (std::none_of(family.begin(), family.end(), [&n](const Symmetry_operator& f) { return sameOperation(f, n, false); }))
                family.push_back(n);
        }
        p->crystalSystem = wyckoff::systemOfOperations(family);
    }
    p->setCenteringLabel();
    p->propagationVectorStar = {p->propagationVector};
    {
        std::vector<Symmetry_operator> magnetic;
        if (p->useMSG)
            magnetic.assign(p->magneticSpaceGroup.bnsOperators.begin(),
                            p->magneticSpaceGroup.bnsOperators.end());
        else if (s.magnetic && !p->useMSSG && !s.operations.empty())
            magnetic = fullMagneticSet(s);
        symmetriseSites(*p, magnetic, notes);
    }
    if (const QString large = cellbudget::problem(cellbudget::ofPhase(*p), cellbudget::freeMemory());
        !large.isEmpty()) {
        if (why) *why = large;
        return nullptr;
    }
    // Below the budget the machine (or a per-process limit) may still run short: the file is refused
    // rather than the program stopped.
    try {
        // Named here too, before the cells copy the sites: a phase whose sites wait for their elements is not
        // committed until they are chosen.
        if (tables.magneticSpaceGroups) phaseedit::nameWyckoffPositions(*p, {}, *tables.magneticSpaceGroups);
        p->rebuildCell = true;
        p->gencell();
        for (size_t j = 0; j < p->magneticSites.size(); ++j)
            p->calcMoment(static_cast<int>(j));
        if (!p->magneticSites.empty()) p->genmagcell();
    } catch (const std::bad_alloc&) {
        if (why)
            *why = QStringLiteral("there is not enough memory to build the cells of its %1 sites")
                       .arg(p->sites.size());
        return nullptr;
    }
    if (notesOut) *notesOut << notes;
    return p;
}

} // namespace cif
