/*
 * Remembers which values a window moved, so that its reset takes back those moves and leaves later
 * changes alone. note records the differences between two lists, undo weighs the recorded entries
 * against the list as it is now, and forget drops a phase's entries. undo changes nothing in the
 * ledger, so the caller calls forget once the moves are done with.
 */
#include "own_edits.h"

#include <algorithm>
#include <cmath>

namespace ownedits {

void Ledger::note(unsigned long long phaseId, const std::vector<double>& before,
                  const std::vector<double>& after)
{
    const std::size_t n = std::min(before.size(), after.size());
    for (std::size_t f = 0; f < n; ++f) {
        // Negated so that a NaN difference is passed over too, as no move.
        if (!(std::abs(after[f] - before[f]) > sameValue)) continue;
        const auto at = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
            return e.phaseId == phaseId && e.field == int(f) &&
                   (int(f) < fixed || e.listSize == int(after.size()));
        });
        // 1 moved to 2 and then to 3 leaves before = 1 and written = 3, so an undo goes back to 1.
        if (at != entries.end()) {
            at->written = after[f];
            continue;
        }
        entries.push_back(Entry{phaseId, int(f), before[f], after[f], int(after.size())});
    }
}

Undo Ledger::undo(unsigned long long phaseId, const std::vector<double>& now) const
{
    Undo u;
    u.values = now;
    for (const Entry& e : entries) {
        if (e.phaseId != phaseId) continue;
        // With fixed = 3, field 5 noted at length 8 is lost once the list has 11 values: index 5
        // may now belong to another site.
        const bool inList = e.field < int(now.size()) && (e.field < fixed || e.listSize == int(now.size()));
        if (!inList) {
            u.lost.push_back(e.field);
            continue;
        }
        double& v = u.values[std::size_t(e.field)];
        if (std::abs(v - e.written) <= sameValue) {
            if (std::abs(e.before - e.written) <= sameValue) continue; // moved and moved back
            v = e.before;
            u.undone.push_back(e.field);
        } else {
            u.kept.push_back(e.field);
        }
    }
    return u;
}

void Ledger::forget(unsigned long long phaseId)
{
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [phaseId](const Entry& e) { return e.phaseId == phaseId; }),
                  entries.end());
}

bool Ledger::moved(unsigned long long phaseId) const
{
    return std::any_of(entries.begin(), entries.end(),
                       [phaseId](const Entry& e) { return e.phaseId == phaseId; });
}

std::vector<unsigned long long> Ledger::phases() const
{
    std::vector<unsigned long long> ids;
    for (const Entry& e : entries)
        if (std::find(ids.begin(), ids.end(), e.phaseId) == ids.end()) ids.push_back(e.phaseId);
    return ids;
}

QString listOfFields(const std::vector<int>& fields, const std::function<QString(int)>& nameOf, int most)
{
    QStringList names;
    for (int f : fields) {
        const QString name = nameOf(f);
        // Fields sharing a name are listed once, so "more" counts distinct names.
        if (!names.contains(name)) names << name;
    }
    if (names.size() > most) {
        const int more = int(names.size()) - most;
        names = names.mid(0, most);
        names << QStringLiteral("%1 more").arg(more);
    }
    // Seven names with most = 6 read "a, b, c, d, e, f and 1 more".
    if (names.size() <= 1) return names.join(QString());
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

} // namespace ownedits
