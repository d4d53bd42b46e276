/*
 * Keeps fit constraints in step with the phases after an edit: constraint rows, whose text entries
 * name sites, magnetic sites, domains or twins, and the phases' link maps, whose keys end in a
 * number. update reads the counts of the phases, runs updateRows and then updateLinks, and adds up
 * their Counts, from which warningText builds a message. A row entry is parsed by parseReference,
 * judged by RowRules and acted on by walkRow; a link is rewritten or rejected by LinkRules.
 * Numbers in row entries count from 1, link indices and the positions in a Request from 0. For a
 * new cell the counts must describe the rebuilt phases, while a deleted phase must still hold its
 * place in the lists, because later phases are recognised by their index.
 */
#include "constraint_upkeep.h"

#include "model/magmode.h"
#include "parameters/parameter_vector.h"

namespace constraintupkeep {
namespace {

// ASCII digits only; QChar::isDigit would also accept the decimal digits of other scripts.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Gives 0 when from is at the end or on a non-digit, which parseReference takes as a prefix
// without a number.
int digitRunLength(const QString& s, int from)
{
    int n = 0;
    while (from + n < s.size() && isDigit(s[from + n]))
        ++n;
    return n;
}

// Swaps the digits alone, so what follows them survives: "A12x_ph2" with number 11 becomes
// "A11x_ph2". The reference must have been parsed from this same entry, since its offsets are used
// unchecked.
QString withNumber(const QString& entry, const Reference& r, int number)
{
    return entry.left(r.numberAt) + QString::number(number) + entry.mid(r.numberAt + r.numberLength);
}

// What the walk does with one entry of a row.
struct Step
{
    // Keep is the default, so the rules return an empty Step for an entry they leave alone.
    // Invalidate may cost a list row just that entry, while the two Drop actions delete the row
    // whatever its form and are counted separately.
    enum Action { Keep, Replace, Invalidate, DropDomain, DropTwin } action = Keep;
    QString text;
};

Step replaced(const QString& text)
{
    return {Step::Replace, text};
}

// Decides without changing anything; walkRow carries the steps out. It holds the shapes and the
// request by reference, so both must outlive it.
class RowRules
{
public:
    RowRules(const std::vector<PhaseShape>& shapes, int phaseEntries, const Request& r)
        : shapes_(shapes), entries_(phaseEntries), r_(r)
    {
    }

    Step apply(const QString& entry) const
    {
        const Reference ref = parseReference(entry);
        // A phase deletion takes precedence: the edit and the site positions of the request are
        // then not looked at.
        if (r_.deletedPhase >= 0) return forPhaseDeletion(entry, ref);
        switch (ref.kind) {
        case Reference::Site: return ownPhase(ref) ? forSite(entry, ref) : Step{};
        case Reference::MagneticSite: return ownPhase(ref) ? forMagneticSite(entry, ref) : Step{};
        case Reference::Domain: return forPopulation(ref, true);
        case Reference::Twin: return forPopulation(ref, false);
        case Reference::None: break;
        }
        return {};
    }

private:
    // With several phases only the edited phase's references follow a site edit.
    bool ownPhase(const Reference& ref) const { return entries_ <= 1 || (ref.hasSuffix && ref.phase == r_.phase); }
    // Null when the request names no existing phase; a new cell then invalidates no site
    // reference, as there is no count to compare with.
    const PhaseShape* edited() const
    {
        return r_.phase >= 0 && size_t(r_.phase) < shapes_.size() ? &shapes_[size_t(r_.phase)] : nullptr;
    }

    Step forSite(const QString& entry, const Reference& ref) const
    {
        // The entry's number counts from 1 and the request's site from 0. Deleting site index 2
        // invalidates "A3", turns "A4" into "A3" and leaves "A2"; inserting at index 2 turns "A3"
        // into "A4".
        const int j = ref.number - 1, s = r_.site;
        switch (r_.edit) {
        case Edit::DeleteSite:
            if (s >= 0 && j == s) return {Step::Invalidate, {}};
            if (s >= 0 && j > s) return replaced(withNumber(entry, ref, ref.number - 1));
            return {};
        case Edit::InsertSite:
            if (s >= 0 && j >= s) return replaced(withNumber(entry, ref, ref.number + 1));
            return {};
        case Edit::GenerateCell:
            if (edited() && j >= edited()->sites) return {Step::Invalidate, {}};
            return {};
        case Edit::SpinCoordinates: return {};
        }
        return {};
    }

    Step forMagneticSite(const QString& entry, const Reference& ref) const
    {
        // Magnetic sites have a numbering of their own, so the position compared here is that
        // among the magnetic sites. When it is negative, a site deletion leaves these references
        // as they are.
        const int j = ref.number - 1, m = r_.magneticSite;
        switch (r_.edit) {
        case Edit::DeleteSite:
            if (m >= 0 && j == m) return {Step::Invalidate, {}};
            if (m >= 0 && j > m) return replaced(withNumber(entry, ref, ref.number - 1));
            return {};
        case Edit::InsertSite: return {};
        case Edit::GenerateCell:
            if (edited() && j >= edited()->magneticSites) return {Step::Invalidate, {}};
            return {};
        case Edit::SpinCoordinates: {
            // Components and coefficients change meaning with the representation; the phase does not.
            static const QString letters = QStringLiteral("Cxyzm") + QChar(0x03B8) + QChar(0x03D5);
            // The test is case-sensitive and covers the whole entry. The phase suffix "_ph"
            // contains none of these letters, so it cannot invalidate an entry by itself.
            for (QChar c : letters)
                if (entry.contains(c)) return {Step::Invalidate, {}};
            return {};
        }
        }
        return {};
    }

    // Domain and twin populations after a new cell: the reference must name a phase and one of its
    // domains (twins); a reference naming no phase is dropped like one past the end.
    Step forPopulation(const Reference& ref, bool domain) const
    {
        if (r_.edit != Edit::GenerateCell) return {};
        const int nPhases = int(shapes_.size());
        // With a single phase the suffix is ignored and phase 0 is meant. With several, a missing
        // or unreadable suffix gives -1 and so no named phase.
        const int p = nPhases == 1 ? 0 : (ref.hasSuffix ? ref.phase : -1);
        const bool named = p >= 0 && p < nPhases;
        const int count = named ? (domain ? shapes_[size_t(p)].domains : shapes_[size_t(p)].twins) : 0;
        // The number counts from 1, so with two domains "dom2" stays and "dom3" is dropped.
        if (named && ref.number >= 1 && ref.number <= count) return {};
        return {domain ? Step::DropDomain : Step::DropTwin, {}};
    }

    Step forPhaseDeletion(const QString& entry, const Reference& ref) const
    {
        if (!ref.hasSuffix || ref.phase < 0) return {};
        // Both numbers count from 1, as in the suffix. Deleting phase index 1 of three gives q =
        // 2: "_ph1" stays, "_ph2" is invalidated and "_ph3" becomes "_ph2".
        const int d = ref.phase + 1, q = r_.deletedPhase + 1;
        if (d == q) return {Step::Invalidate, {}};
        if (d < q) return {};
        // The entry count still includes the deleted phase, so 2 means that one phase remains and
        // its references need no suffix.
        if (entries_ == 2) return replaced(entry.left(ref.suffixAt));
        return replaced(entry.left(ref.suffixAt) + QStringLiteral("_ph") + QString::number(d - 1));
    }

    const std::vector<PhaseShape>& shapes_;
    int entries_;
    const Request& r_;
};

// One row; false when it is to be deleted. Sets *modified when a list row lost an entry.
bool walkRow(QStringList& row, const RowRules& rules, bool& modified, Counts& counts)
{
    // value(0) gives an empty string for an empty row, where indexing would be out of range.
    const bool list = row.value(0) == QLatin1String("*");
    const int size = row.size();
    for (int i = 0; i < size; ++i) {
        const Step step = rules.apply(row[i]);
        switch (step.action) {
        case Step::Keep: break;
        case Step::Replace: row[i] = step.text; break;
        case Step::Invalidate:
            // The entry third from the end of a list row is the parameter the listed ones follow.
            if (list && i != size - 3) {
                // Cleared rather than removed, because removal would shift the later entries and
                // the test for the third from the end would hit the wrong one.
                row[i].clear();
                modified = true;
                break;
            }
            return false;
        case Step::DropDomain: ++counts.domainsDeleted; return false;
        case Step::DropTwin: ++counts.twinsDeleted; return false;
        }
    }
    // Takes out the entries cleared above. A null string compares equal to an empty one in Qt, so
    // entries that were empty before go as well.
    row.removeAll(QString());
    return true;
}

struct LinkKey
{
    enum Class { Atomic, Magnetic, Domain, Twin } cls = Atomic;
    // Counts from 0, unlike the numbers in row entries: index 3 in a key is the site that a row
    // calls "A4".
    int index = -1;
    int digitAt = -1;
};

// The class by substrings, in this order; a key of none (the susceptibility tensor, "tensor<n>") is
// indexed by magnetic site, as the refinement reads it. false for a key without a number.
bool parseKey(const QString& key, LinkKey& out)
{
    int at = 0;
    while (at < key.size() && !isDigit(key[at]))
        ++at;
    // The first run of digits must reach the end of the key, so "position3" is accepted and a key
    // with text after its number is not.
    if (at >= key.size() || digitRunLength(key, at) != key.size() - at) return false;
    bool ok = false;
    out.index = key.mid(at).toInt(&ok);
    out.digitAt = at;
    if (!ok) return false;
    auto has = [&key](const char* word) { return key.contains(QLatin1String(word)); };
    // Order matters where a key contains several of these words: the first group that matches
    // wins. The tests are case-sensitive, so "B" means the capital letter.
    if (has("position") || has("B") || has("occupation") || has("atomic"))
        out.cls = LinkKey::Atomic;
    else if (has("part") || has("moment") || has("phase") || has("magnetic"))
        out.cls = LinkKey::Magnetic;
    else if (has("domain"))
        out.cls = LinkKey::Domain;
    else if (has("twin"))
        out.cls = LinkKey::Twin;
    else
        out.cls = LinkKey::Magnetic;
    return true;
}

struct Link
{
    QString key;
    QPair<int, int> value;
};

class LinkRules
{
public:
    LinkRules(const std::vector<PhaseShape>& shapes, const Request& r) : shapes_(shapes), r_(r) {}

    // false: drop the link. p is the phase that holds it.
    bool apply(int p, Link& link, Counts& counts) const
    {
        // The key indexes something inside the phase that holds the link, so only the phase named
        // by the value has to move down. With phase 1 deleted, a value naming phase 2 names phase
        // 1 afterwards.
        if (r_.deletedPhase >= 0) {
            int& vx = link.value.first;
            if (vx == r_.deletedPhase) return false;
            if (vx > r_.deletedPhase) {
                --vx;
                ++counts.modified;
            }
            return true;
        }
        LinkKey k;
        // A key that cannot be read is kept unchanged rather than dropped.
        if (!parseKey(link.key, k)) return true;
        switch (k.cls) {
        case LinkKey::Atomic: return followSite(p, link, k, r_.site, shape().sites);
        case LinkKey::Magnetic:
            return followSite(p, link, k, r_.magneticSite, shape().magneticSites);
        case LinkKey::Domain:
            if (r_.edit != Edit::GenerateCell || populationExists(p, link, k, true)) return true;
            ++counts.domainsDeleted;
            return false;
        case LinkKey::Twin:
            if (populationExists(p, link, k, false)) return true;
            ++counts.twinsDeleted;
            return false;
        }
        return true;
    }

private:
    PhaseShape shape() const
    {
        return r_.phase >= 0 && size_t(r_.phase) < shapes_.size() ? shapes_[size_t(r_.phase)] : PhaseShape{};
    }

    // Site and magnetic-site links follow an insertion or deletion at s of the edited phase c, on the
    // key's side (p = c) and the value's side (vx = c) alike; a new cell drops what is past the end.
    bool followSite(int p, Link& link, const LinkKey& k, int s, int count) const
    {
        // The two sides are handled independently. With phase 0 edited and site index 2 deleted,
        // key "position3" held by phase 0 becomes "position2" and value (0, 5) becomes (0, 4),
        // while value (1, 5) stays. A link with either side on the deleted site is dropped first,
        // so no index can shift onto one still in use.
        const int c = r_.phase;
        int& vx = link.value.first;
        int& vy = link.value.second;
        int n = k.index;
        switch (r_.edit) {
        case Edit::DeleteSite:
            if (s < 0) return true;
            if ((p == c && n == s) || (vx == c && vy == s)) return false;
            if (p == c && n > s) --n;
            if (vx == c && vy > s) --vy;
            break;
        case Edit::InsertSite:
            if (s < 0) return true;
            if (p == c && n >= s) ++n;
            if (vx == c && vy >= s) ++vy;
            break;
        // Indices count from 0, so with four sites index 3 is the last one kept.
        case Edit::GenerateCell: return !((p == c && n >= count) || (vx == c && vy >= count));
        case Edit::SpinCoordinates: return true;
        }
        // The value was already changed through its references; only the key has to be rebuilt,
        // with the text before its digits preserved.
        if (n != k.index) link.key = link.key.left(k.digitAt) + QString::number(n);
        return true;
    }

    // The key's domain (twin) in its own phase and the value's in the phase it names must both exist.
    bool populationExists(int p, const Link& link, const LinkKey& k, bool domain) const
    {
        auto count = [&](int phase) {
            // With -1 as the count both comparisons below fail, so a link that involves a
            // nonexistent phase counts as broken.
            if (phase < 0 || size_t(phase) >= shapes_.size()) return -1;
            return domain ? shapes_[size_t(phase)].domains : shapes_[size_t(phase)].twins;
        };
        const int own = count(p), other = count(link.value.first);
        return k.index < own && link.value.second >= 0 && link.value.second < other;
    }

    const std::vector<PhaseShape>& shapes_;
    const Request& r_;
};

} // namespace

// Matches the whole text exactly. On an unknown reason it returns false and leaves edit untouched.
bool editFromReason(const QString& reason, Edit& edit)
{
    static const std::pair<const char*, Edit> table[] = {{"insertAtom", Edit::InsertSite},
                                                         {"deleteAtom", Edit::DeleteSite},
                                                         {"generateCell", Edit::GenerateCell},
                                                         {"spinCoordinates", Edit::SpinCoordinates}};
    for (const auto& [text, e] : table)
        if (reason == QLatin1String(text)) {
            edit = e;
            return true;
        }
    return false;
}

// The values are given by position, so their order must match the fields of PhaseShape.
PhaseShape shapeOf(const MagMode& phase)
{
    return {int(phase.sites.size()), int(phase.magneticSites.size()), int(phase.magneticDomains.size()),
            int(phase.twins.size())};
}

Counts& Counts::operator+=(const Counts& o)
{
    deleted += o.deleted;
    modified += o.modified;
    domainsDeleted += o.domainsDeleted;
    twinsDeleted += o.twinsDeleted;
    return *this;
}

Reference parseReference(const QString& entry)
{
    Reference r;
    QString name;
    int phase = -1;
    const bool valid = fitparams::parseStoredName(entry, -1, name, phase);
    // A name shorter than the entry means that a suffix was split off. If the suffix was not
    // valid, the reference still records its place but gets phase -1. The offsets found in name
    // are later applied to the entry, which relies on name being its leading part.
    if (name.size() < entry.size()) {
        r.hasSuffix = true;
        r.suffixAt = name.size();
        r.phase = valid ? phase : -1;
    }
    struct Prefix
    {
        const char* text;
        Reference::Kind kind;
    };
    static const Prefix prefixes[] = {{"dom", Reference::Domain},     {"twin", Reference::Twin},
                                      {"A", Reference::Site},         {"|Mr", Reference::MagneticSite},
                                      {"|Mi", Reference::MagneticSite}, {"|M", Reference::MagneticSite},
                                      {"Mr", Reference::MagneticSite}, {"Mi", Reference::MagneticSite},
                                      {"M", Reference::MagneticSite}};
    for (const Prefix& p : prefixes) {
        const QLatin1String prefix(p.text);
        if (!name.startsWith(prefix)) continue;
        const int at = prefix.size(), length = digitRunLength(name, at);
        // The digits must follow the prefix directly. "Mr2" therefore does not match as "M", and a
        // name that merely begins with one of the letters ends as no reference.
        if (length == 0) continue;
        bool ok = false;
        const int number = name.mid(at, length).toInt(&ok);
        if (!ok) continue;
        r.kind = p.kind;
        r.number = number;
        r.numberAt = at;
        r.numberLength = length;
        return r;
    }
    return r;
}

// Rewrites the rows in place and returns what changed. Renumbering alone is not counted as
// modified; for a row that means losing a list entry.
Counts updateRows(std::vector<std::vector<QStringList>>& rows, const std::vector<PhaseShape>& shapes,
                  const Request& request)
{
    Counts counts;
    const RowRules rules(shapes, int(rows.size()), request);
    for (size_t g = 0; g < rows.size(); ++g) {
        // The deleted phase's own rows are left as they are and enter no count.
        if (int(g) == request.deletedPhase) continue;
        std::vector<QStringList> kept;
        // The row is copied because walkRow may already have altered entries when it decides to
        // delete it.
        for (QStringList row : rows[g]) {
            bool modified = false;
            if (walkRow(row, rules, modified, counts)) kept.push_back(row);
            if (modified) ++counts.modified;
        }
        // Includes rows dropped for a missing domain or twin, so those counts are a part of
        // deleted and not an addition to it.
        counts.deleted += int(rows[g].size() - kept.size());
        rows[g] = std::move(kept);
    }
    return counts;
}

Counts updateLinks(const std::vector<QMap<QString, QPair<int, int>>*>& links, const std::vector<PhaseShape>& shapes,
                   const Request& request)
{
    Counts counts;
    const LinkRules rules(shapes, request);
    for (size_t p = 0; p < links.size(); ++p) {
        if (!links[p] || int(p) == request.deletedPhase) continue;
        // Results go into a new map because renumbered keys could overwrite links not yet visited:
        // the map is sorted as text, where "position10" comes before "position2".
        QMap<QString, QPair<int, int>> kept;
        for (auto it = links[p]->constBegin(); it != links[p]->constEnd(); ++it) {
            Link link{it.key(), it.value()};
            if (rules.apply(int(p), link, counts)) kept.insert(link.key, link.value);
        }
        counts.deleted += links[p]->size() - kept.size();
        *links[p] = std::move(kept);
    }
    return counts;
}

QString warningText(Caller caller, const Counts& c)
{
    // No text when nothing was counted, so the caller can test for an empty string.
    if (c.total() <= 0) return {};
    const int populations = c.domainsDeleted + c.twinsDeleted;
    switch (caller) {
    case Caller::Apply:
        // After an apply, lost domains or twins take precedence and the number shown is theirs
        // alone: with five deletions, two of them populations, the text says 2. Without any, the
        // text about atoms below is used.
        if (populations > 0)
            return QStringLiteral("Number of domains or twins changed, %1 fit constraints deleted!").arg(populations);
        break;
    case Caller::PhaseDeletion:
        return QStringLiteral("Number of phases changed, %1 fit constraints deleted, %2 modified!").arg(c.deleted).arg(c.modified);
    case Caller::SpinCoordinates:
        return QStringLiteral("Spin coordinates changed, %1 fit constraints deleted, %2 modified!").arg(c.deleted).arg(c.modified);
    case Caller::SiteEdit: break;
    }
    return QStringLiteral("Number of atoms changed, %1 fit constraints deleted, %2 modified!").arg(c.deleted).arg(c.modified);
}

Counts update(std::vector<std::vector<QStringList>>& rows, const std::vector<MagMode*>& phases, const Request& request)
{
    std::vector<PhaseShape> shapes;
    std::vector<QMap<QString, QPair<int, int>>*> links;
    // A null phase still gets an empty shape and a null link map, so that the indices in both
    // lists stay equal to the phase numbers used in suffixes and link values.
    for (MagMode* p : phases) {
        shapes.push_back(p ? shapeOf(*p) : PhaseShape{});
        links.push_back(p ? &p->constraintLinks : nullptr);
    }
    Counts counts = updateRows(rows, shapes, request);
    counts += updateLinks(links, shapes, request);
    return counts;
}

} // namespace constraintupkeep
