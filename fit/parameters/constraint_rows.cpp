/*
 * Turns constraints into matrix rows of five numbers: dependent entry, relation code, factor,
 * reference entry, offset. User rows are read from text by readRow, can be tested with
 * checkConstraints and are resolved by name in appendUserRows; the phases' mode links are spelled
 * out as pairs of names and sorted in appendModeRows. Names are resolved through Entries to
 * indices into v.entries, so a matrix fits only the ParameterVector layout it was built from. Both
 * append functions add to the rows already in the matrix, and a row they cannot resolve is left
 * out with a message while the rest still goes in.
 */
#include "parameters/constraint_rows.h"

#include <QHash>
#include <QRegularExpression>
#include <QPair>
#include <cmath>
#include <map>

namespace fitparams {
namespace {

// 17 significant digits are enough for any finite double to read back exactly, so storing and
// reading a row does not change its numbers.
QString number17(double v)
{
    return QString::number(v, 'g', 17);
}

// The phase found by the parser is thrown away, which is why a plain 0 can stand for the own
// phase. Text that does not parse comes back unchanged.
QString bareName(const QString& stored)
{
    QString name;
    int phase = 0;
    return parseStoredName(stored, 0, name, phase) ? name : stored;
}

// Entry lookup by (phase, name), built once per call.
class Entries
{
public:
    // Keeps a reference to v, so v must outlive this object and its entries must not change
    // meanwhile. If a phase held the same name twice, the later entry would win.
    explicit Entries(const ParameterVector& v) : v_(v)
    {
        for (size_t i = 0; i < v.entries.size(); ++i)
            index_.insert(qMakePair(v.entries[i].phase, v.entries[i].name), static_cast<int>(i));
    }
    int find(int phase, const QString& name) const { return index_.value(qMakePair(phase, name), -1); }
    // A name that does not parse and a name that is not in the layout both give -1, so callers
    // need a single test.
    int findStored(const QString& stored, int ownPhase) const
    {
        QString name;
        int phase = -1;
        return parseStoredName(stored, ownPhase, name, phase) ? find(phase, name) : -1;
    }
    // Fit flag of an entry; pseudo-entries have none.
    int flag(int entry) const
    {
        if (entry < 0 || static_cast<size_t>(entry) >= v_.entries.size()) return 0;
        // The entry index and the position in the flags are different numbers; a pseudo-entry has
        // a negative position.
        const int p = v_.entries[static_cast<size_t>(entry)].position;
        return p >= 0 && p < v_.flags.size() ? v_.flags(p) : 0;
    }

private:
    const ParameterVector& v_;
    QHash<QPair<int, QString>, int> index_;
};

} // namespace

// The code goes into the second matrix column. Only the exact texts match, and -1 also lets
// readRow use this function to recognise the relation among the stored strings.
int relationCode(const QString& relation)
{
    if (relation == QLatin1String("=")) return 0;
    if (relation == QLatin1String(">=")) return 1;
    if (relation == QLatin1String("<=")) return 2;
    return -1;
}

// A1x tied to 2 times A2x plus 0.5 becomes "A1x", "=", "2", "A2x", "+", "0.5". A leading "*" marks
// a list of first parameters; readRow relies on this order.
QStringList storeRow(const ConstraintRow& row)
{
    QStringList out;
    if (row.various) out << QStringLiteral("*");
    out << row.first << row.relation << number17(row.factor) << row.second << QStringLiteral("+")
        << number17(row.offset);
    return out;
}

// The inverse of storeRow. row is assigned only after every test has passed, so a failure leaves
// it as it was.
bool readRow(const QStringList& stored, ConstraintRow& row, QString* why)
{
    auto fail = [&](const QString& text) {
        if (why) *why = text;
        return false;
    };
    int rel = -1;
    // Searched from the back because the part after the relation has a fixed length, while the
    // list before it does not. In "*", "A1x", "A2x", "=", "1", "A3x", "+", "0" the relation is at
    // 3, and the size 8 equals 3 + 5.
    for (int i = stored.size() - 1; i >= 0; --i)
        if (relationCode(stored[i]) >= 0) {
            rel = i;
            break;
        }
    if (rel < 0 || stored.size() != rel + 5)
        return fail(QStringLiteral("A constraint needs a relation (=, >= or <=), a factor, a second parameter, "
                                   "\"+\" and an offset."));
    const bool various = stored.value(0) == QLatin1String("*");
    const QStringList first = stored.mid(various ? 1 : 0, rel - (various ? 1 : 0));
    // A list after "*" is accepted at any length here; checkConstraints is what asks for at least
    // two names.
    if (!various && first.size() != 1)
        return fail(QStringLiteral("A constraint names one first parameter, or \"*\" and a list."));
    bool okF = false, okO = false;
    const double factor = stored[rel + 1].toDouble(&okF);
    const double offset = stored[rel + 4].toDouble(&okO);
    if (!okF || !okO || !std::isfinite(factor) || !std::isfinite(offset))
        return fail(QStringLiteral("The factor \"%1\" or the offset \"%2\" is not a number.")
                        .arg(stored[rel + 1], stored[rel + 4]));
    row.various = various;
    row.first = first;
    row.relation = stored[rel];
    row.factor = factor;
    row.second = stored[rel + 2];
    row.offset = offset;
    return true;
}

// True for names such as M3, Mr3 and Mi3, where nothing but a number follows the prefix. M3ph
// fails because toInt refuses the trailing letters, and |M3| fails on its first character.
bool isMomentName(const QString& name)
{
    const QString n = bareName(name);
    if (n.startsWith(QLatin1String("Mr")) || n.startsWith(QLatin1String("Mi"))) {
        bool ok = false;
        n.mid(2).toInt(&ok);
        return ok;
    }
    if (!n.startsWith(QLatin1Char('M'))) return false;
    bool ok = false;
    n.mid(1).toInt(&ok);
    return ok;
}

// Takes off the two bars and tests the rest as a moment name: |Mr2| leaves Mr2. The size test
// makes sure that something stands between the bars.
bool isModulusName(const QString& name)
{
    const QString n = bareName(name);
    return n.size() > 2 && n.startsWith(QLatin1Char('|')) && n.endsWith(QLatin1Char('|')) &&
           isMomentName(n.mid(1, n.size() - 2));
}

// Stops at the first failure. The row and phase it returns count from 0, while the phase in the
// text counts from 1. The names are looked up before the later tests, which can then rely on valid
// entries.
ConstraintCheck checkConstraints(const std::vector<std::vector<ConstraintRow>>& rows, const ParameterVector& v)
{
    const Entries entries(v);
    ConstraintCheck out;
    auto fail = [&](int r, int p, const QString& text) {
        out.ok = false;
        out.row = r;
        out.phase = p;
        out.message = text;
        return out;
    };
    for (size_t pi = 0; pi < rows.size(); ++pi) {
        const int p = static_cast<int>(pi);
        // The row reported is the first one beyond the limit, counted from 0.
        if (rows[pi].size() > static_cast<size_t>(kMaxConstraintRows))
            return fail(kMaxConstraintRows, p,
                        QStringLiteral("Phase %1 holds %2 constraints; at most %3 are possible.")
                            .arg(p + 1)
                            .arg(rows[pi].size())
                            .arg(kMaxConstraintRows));
        for (size_t ri = 0; ri < rows[pi].size(); ++ri) {
            const int r = static_cast<int>(ri);
            const ConstraintRow& row = rows[pi][ri];
            if (relationCode(row.relation) < 0)
                return fail(r, p, QStringLiteral("Unknown relation \"%1\"!").arg(row.relation));
            if (row.various && row.first.size() < 2)
                return fail(r, p, QStringLiteral("Define at least 2 various parameters!"));
            if (row.first.isEmpty()) return fail(r, p, QStringLiteral("No first parameter!"));
            for (const QString& n : row.first + QStringList{row.second})
                if (entries.findStored(n, p) < 0) return fail(r, p, QStringLiteral("Unknown parameter %1!").arg(n));
            const QString& head = row.first.front();
            // There are three kinds of parameter: moments, moduli and plain values. Comparing each
            // name with the first on two yes-or-no questions keeps a list to one kind, so M1
            // beside |M2| is refused.
            for (const QString& w : row.first) {
                if (isMomentName(w) != isMomentName(head))
                    return fail(r, p, QStringLiteral("Not all various parameters are moments!"));
                if (isModulusName(w) != isModulusName(head))
                    return fail(r, p, QStringLiteral("Not all various parameters are moment moduli!"));
            }
            if (isMomentName(head) != isMomentName(row.second))
                return fail(r, p, QStringLiteral("Both parameters should be moments!"));
            if (isModulusName(head) != isModulusName(row.second))
                return fail(r, p, QStringLiteral("Both parameters should be moment moduli!"));
            // Moments and moduli are pseudo-entries without a fit flag, so the flag rules below
            // cannot apply to them.
            if (isMomentName(row.second) || isModulusName(row.second)) continue;
            const int second = entries.findStored(row.second, p);
            for (const QString& w : row.first) {
                const int e = entries.findStored(w, p);
                if (e == second) return fail(r, p, QStringLiteral("A parameter cannot follow itself!"));
                // Equality and inequality ask for opposite flags: a parameter that follows another
                // must not be fitted, while >= and <= need both sides fitted. With a factor no
                // larger than 1e-6 in size the reference hardly counts, as in A1B >= 0 * A2B +
                // 0.1, and no flags are asked for.
                if (row.relation == QLatin1String("=")) {
                    if (entries.flag(e)) return fail(r, p, QStringLiteral("Remove fit flag from constrained parameter!"));
                } else if (!(entries.flag(e) && entries.flag(second)) && std::abs(row.factor) > 1e-6) {
                    return fail(r, p, QStringLiteral("Set fit flags on both parameters!"));
                }
            }
        }
    }
    return out;
}

// conservativeResize keeps the earlier rows, where a plain resize would not, and turns an empty
// matrix into one of 1 by 5. Entry 3 = 2 * entry 7 + 0.5 is stored as 3, 0, 2, 7, 0.5.
void appendRow(Eigen::MatrixXd& m, int dependent, int code, double factor, int reference, double offset)
{
    m.conservativeResize(m.rows() + 1, 5);
    m.row(m.rows() - 1) << dependent, code, factor, reference, offset;
}

// Resolves names and relations only; the flag and kind rules of checkConstraints are not applied
// here. A row with a list yields one matrix row per first parameter, all with the same factor,
// reference and offset.
void appendUserRows(const std::vector<std::vector<ConstraintRow>>& rows, const ParameterVector& v,
                    ConstraintMatrix& out)
{
    const Entries entries(v);
    for (size_t pi = 0; pi < rows.size(); ++pi) {
        const int p = static_cast<int>(pi);
        for (size_t ri = 0; ri < rows[pi].size(); ++ri) {
            const ConstraintRow& row = rows[pi][ri];
            const QString where = QStringLiteral("Constraint %1 of phase %2").arg(ri + 1).arg(p + 1);
            // Goes on instead of leaving the loop, so every surplus row gets its own message.
            if (ri >= static_cast<size_t>(kMaxConstraintRows)) {
                out.messages << where + QStringLiteral(" is beyond the %1 rows of a phase; not applied.")
                                            .arg(kMaxConstraintRows);
                continue;
            }
            const int code = relationCode(row.relation);
            const int reference = entries.findStored(row.second, p);
            if (code < 0 || reference < 0) {
                out.messages << where + (code < 0 ? QStringLiteral(" has no known relation; not applied.")
                                                  : QStringLiteral(" names the unknown parameter %1; not applied.")
                                                        .arg(row.second));
                continue;
            }
            for (const QString& w : row.first) {
                const int dependent = entries.findStored(w, p);
                // An unknown name costs only its own matrix row; the other names of the list are
                // still tied.
                if (dependent < 0) {
                    out.messages << where + QStringLiteral(" names the unknown parameter %1; not applied to it.").arg(w);
                    continue;
                }
                appendRow(out.rows, dependent, code, row.factor, reference, row.offset);
            }
        }
    }
}

namespace {

// One tie made from a mode link, held back until all links are read so that the ties can be
// sorted. dependent and reference are indices into v.entries; phase and key are used only for the
// message about a cycle.
struct ModeRow
{
    int dependent, reference;
    int phase;
    QString key;
};

// Identity of what a row writes or reads: the moment entries of a magnetic site (its seven values and
// its moment and modulus pseudo-entries) are one object, every other entry is its own.
long long objectOf(const ParameterVector& v, PhaseView phases, int entry)
{
    const ParameterEntry& e = v.entries[static_cast<size_t>(entry)];
    const MagMode& ph = *phases[static_cast<size_t>(e.phase)];
    int site = -1;
    if (e.position >= 0) {
        const int mag = ph.firstParameterIndex + ph.nuclearParameterCount;
        const int n = static_cast<int>(ph.magneticSites.size());
        // The magnetic block starts after the phase's nuclear parameters and holds seven values
        // per site. With a first index of 10 and 20 nuclear parameters it starts at 30, so
        // position 38 belongs to site (38 - 30) / 7 = 1, counted from 0.
        if (e.position >= mag && e.position < mag + 7 * n) site = (e.position - mag) / 7;
    } else {
        // A pseudo-entry has no position, so its site is read from the digits in its name: |Mr12|
        // gives site 11. A name without digits gives -1 and stays an object of its own.
        QString digits;
        for (QChar c : e.name)
            if (c.isDigit()) digits += c;
        site = digits.toInt() - 1;
    }
    if (site < 0) return entry;
    // Negative numbers keep sites apart from entry indices, which start at 0. Site 3 of phase 2
    // becomes -2000004; the added 1 keeps the first site of phase 0 from becoming 0, which is an
    // entry index.
    return -(static_cast<long long>(e.phase) * 1000000 + site + 1);
}

} // namespace

// Works in three stages: each link becomes pairs of names, the pairs become entry indices, and the
// resulting ties are sorted before any is written. The phases must not be null.
void appendModeRows(PhaseView phases, const ParameterVector& v, const LayoutOptions& o, ConstraintMatrix& out)
{
    const Entries entries(v);
    const QChar chi(0x03C7);
    std::vector<ModeRow> rows;
    for (size_t pi = 0; pi < phases.size(); ++pi) {
        const MagMode& ph = *phases[pi];
        const int p = static_cast<int>(pi);
        for (auto it = ph.constraintLinks.constBegin(); it != ph.constraintLinks.constEnd(); ++it) {
            const QString& key = it.key();
            // A key is a kind followed directly by an item number counted from 0, and the value
            // holds the phase and item to follow. "position0" with the value (1, 2) ties x, y and
            // z of A1 in phase 0 to those of A3 in phase 1. A key without a number, or starting
            // with one, is dropped below.
            const int digit = key.indexOf(QRegularExpression(QStringLiteral("[0-9]")));
            bool okN = false;
            const int n = digit > 0 ? key.mid(digit).toInt(&okN) : -1;
            const QString kind = digit > 0 ? key.left(digit) : key;
            const int q = it.value().first, m = it.value().second;
            auto drop = [&](const QString& why) {
                out.messages << QStringLiteral("Mode constraint \"%1\" of phase %2 %3; dropped.").arg(key).arg(p + 1).arg(why);
            };
            if (!okN || n < 0 || q < 0 || static_cast<size_t>(q) >= phases.size() || m < 0) {
                drop(QStringLiteral("names no item"));
                continue;
            }
            const MagMode& qh = *phases[static_cast<size_t>(q)];
            // Pairs of names (dependent in p, reference in q).
            QVector<QPair<QString, QString>> names;
            auto both = [&](const QString& d, const QString& r) { names << qMakePair(d, r); };
            auto siteName = [](int s, const char* suffix) { return QStringLiteral("A%1").arg(s + 1) + QLatin1String(suffix); };
            auto siteOk = [](const MagMode& x, int s) { return s < static_cast<int>(x.sites.size()) && x.sites[s]; };
            auto magOk = [](const MagMode& x, int s) { return s < static_cast<int>(x.magneticSites.size()); };
            auto mName = [](const char* f, int s) { return QString::fromLatin1(f).arg(s + 1); };
            const bool atomic = kind == QLatin1String("position") || kind == QLatin1String("anisotropic B") ||
                                kind == QLatin1String("B") || kind == QLatin1String("occupation") ||
                                kind == QLatin1String("all atomic parameters");
            if (atomic || kind == QLatin1String("twin population")) {
                if (!o.nuclear) continue; // not refined: nothing to tie
            }
            if (atomic) {
                if (!siteOk(ph, n) || !siteOk(qh, m)) {
                    drop(QStringLiteral("names a site that does not exist"));
                    continue;
                }
                const bool aniso = ph.sites[n]->aniso, qAniso = qh.sites[m]->aniso;
                const bool all = kind == QLatin1String("all atomic parameters");
                if (all || kind == QLatin1String("position"))
                    for (const char* c : {"x", "y", "z"})
                        both(siteName(n, c), siteName(m, c));
                const bool wantB = all || kind == QLatin1String("B") || kind == QLatin1String("anisotropic B");
                if (wantB) {
                    // Sites of different forms share no displacement parameters to pair up, so
                    // only that part is left out; a link of all atomic parameters still ties
                    // position and occupation.
                    if (aniso != qAniso) {
                        out.messages << QStringLiteral("Mode constraint \"%1\" of phase %2 ties sites of different "
                                                       "displacement forms; the displacement is not tied.")
                                            .arg(key)
                                            .arg(p + 1);
                    } else if ((kind == QLatin1String("B") && aniso) || (kind == QLatin1String("anisotropic B") && !aniso)) {
                        // Here both sites have the same form but the link asks for the other one,
                        // so the whole link is dropped.
                        drop(QStringLiteral("does not fit the sites' displacement form"));
                        continue;
                    } else if (aniso) {
                        for (const BetaElement& b : kBetaElements)
                            both(siteName(n, b.name), siteName(m, b.name));
                    } else {
                        both(siteName(n, "B"), siteName(m, "B"));
                    }
                }
                if (all || kind == QLatin1String("occupation")) both(siteName(n, "occ"), siteName(m, "occ"));
            } else if (kind == QLatin1String("domain population")) {
                both(QStringLiteral("dom%1_pop").arg(n + 1), QStringLiteral("dom%1_pop").arg(m + 1));
            } else if (kind == QLatin1String("twin population")) {
                both(QStringLiteral("twin%1_pop").arg(n + 1), QStringLiteral("twin%1_pop").arg(m + 1));
            } else {
                // Name patterns of the pseudo-entries; mName fills in the item number plus 1, so
                // "moment modulus" with item 0 gives |M1|.
                static const QMap<QString, const char*> pseudo{{"real part modulus", "|Mr%1|"},
                                                               {"imaginary part modulus", "|Mi%1|"},
                                                               {"moment modulus", "|M%1|"},
                                                               {"real part", "Mr%1"},
                                                               {"imaginary part", "Mi%1"},
                                                               {"moment", "M%1"}};
                const bool known = pseudo.contains(kind) || kind == QLatin1String("phase") ||
                                   kind == QLatin1String("tensor") || kind == QLatin1String("magnetic field") ||
                                   kind == QLatin1String("all magnetic parameters");
                if (!known) {
                    drop(QStringLiteral("is of no known kind"));
                    continue;
                }
                if (!magOk(ph, n) || !magOk(qh, m)) {
                    drop(QStringLiteral("names a magnetic site that does not exist"));
                    continue;
                }
                // What "all magnetic parameters" covers depends on the dependent phase: with local
                // susceptibility it is the six tensor components and the field, otherwise the
                // moment and its phase.
                const bool tensor = kind == QLatin1String("tensor") ||
                                    (kind == QLatin1String("all magnetic parameters") && ph.localSusceptibility);
                if (tensor && !(ph.localSusceptibility && qh.localSusceptibility)) {
                    drop(QStringLiteral("ties a susceptibility tensor of a phase without tensors"));
                    continue;
                }
                if (pseudo.contains(kind)) {
                    both(mName(pseudo.value(kind), n), mName(pseudo.value(kind), m));
                } else if (kind == QLatin1String("phase")) {
                    both(mName("M%1ph", n), mName("M%1ph", m));
                } else if (tensor) {
                    for (const char* c : {"11", "22", "33", "12", "13", "23"})
                        both(mName("M%1", n) + chi + QLatin1String(c), mName("M%1", m) + chi + QLatin1String(c));
                } else if (kind == QLatin1String("all magnetic parameters")) {
                    both(mName("M%1", n), mName("M%1", m));
                    both(mName("M%1ph", n), mName("M%1ph", m));
                }
                // The field is one per phase, read from the first site's seventh value.
                if (kind == QLatin1String("magnetic field") ||
                    (kind == QLatin1String("all magnetic parameters") && ph.localSusceptibility)) {
                    if (!(ph.localSusceptibility && qh.localSusceptibility)) {
                        drop(QStringLiteral("ties a field of a phase without susceptibility tensors"));
                        continue;
                    }
                    // Within one phase both names would be the same entry, and the row would tie
                    // the field to itself.
                    if (p != q) both(QStringLiteral("M1ph"), QStringLiteral("M1ph"));
                }
            }
            // Collected apart first, so a link is applied whole or not at all: if z of a position
            // cannot be found, x and y are not tied either.
            std::vector<ModeRow> made;
            bool resolved = true;
            for (const auto& pair : names) {
                const int d = entries.find(p, pair.first), r = entries.find(q, pair.second);
                if (d < 0 || r < 0) {
                    resolved = false;
                    break;
                }
                made.push_back({d, r, p, key});
            }
            if (!resolved) {
                drop(QStringLiteral("names a parameter that is not refined in this layout"));
                continue;
            }
            rows.insert(rows.end(), made.begin(), made.end());
        }
    }

    // Dependency order: a row that reads an object comes after every row that writes it.
    std::multimap<long long, size_t> writers;
    // Several rows can write the same object, for instance the moment and the phase of one site,
    // hence a multimap.
    for (size_t i = 0; i < rows.size(); ++i)
        writers.emplace(objectOf(v, phases, rows[i].dependent), i);
    std::vector<int> pending(rows.size(), 0);
    std::vector<std::vector<size_t>> after(rows.size());
    // Counts for each row how many others must come first. If A2x follows A1x and A3x follows A2x,
    // the second row waits for the first; the other way round A3x would take the value A2x had
    // before its own tie. A row that reads and writes the same site does not wait for itself.
    for (size_t i = 0; i < rows.size(); ++i) {
        const long long read = objectOf(v, phases, rows[i].reference);
        auto range = writers.equal_range(read);
        for (auto w = range.first; w != range.second; ++w)
            if (w->second != i) {
                after[w->second].push_back(i);
                ++pending[i];
            }
    }
    std::vector<size_t> ready, order;
    for (size_t i = 0; i < rows.size(); ++i)
        if (pending[i] == 0) ready.push_back(i);
    // ready grows while it is walked, so the loop uses an index; push_back can invalidate
    // iterators. A row is released when the last row it waits for has been placed.
    for (size_t k = 0; k < ready.size(); ++k) {
        const size_t i = ready[k];
        order.push_back(i);
        for (size_t j : after[i])
            if (--pending[j] == 0) ready.push_back(j);
    }
    QStringList cyclic;
    // The rows left over are in a cycle or wait for one that is, and they never reach the matrix.
    // One link can leave several rows, such as x, y and z of a position, so an identical message
    // is added only once.
    for (size_t i = 0; i < rows.size(); ++i)
        if (pending[i] > 0) {
            const QString text = QStringLiteral("Mode constraint \"%1\" of phase %2 follows itself in a cycle; dropped.")
                                     .arg(rows[i].key)
                                     .arg(rows[i].phase + 1);
            if (!cyclic.contains(text)) cyclic << text;
        }
    out.messages << cyclic;
    // Every mode tie is a plain equality: relation code 0, factor 1 and offset 0, so the dependent
    // takes the reference's value unchanged.
    for (size_t i : order)
        appendRow(out.rows, rows[i].dependent, 0, 1.0, rows[i].reference, 0.0);
}

} // namespace fitparams
