#pragma once

// What a tool window changed in the model itself, so that its reset or close takes back only that and
// leaves what was changed elsewhere meanwhile. A window lays the values it may move out as one list of
// numbers per phase (the first `fixedFields` of them always the same quantities, the rest tied to the
// phase's site list), notes the list before and after each edit of its own, and on reset asks for the list
// with its moves taken back on the phase as it is now.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace ownedits {

// One value the window moved: the value before its first move and the value it left there last.
struct Entry
{
    unsigned long long phaseId = 0;
    int field = 0;
    double before = 0, written = 0;
    int listSize = 0; // the length of the phase's list when noted: its site fields hold only at that length
};

// A value is the window's own as long as the phase holds what the window wrote, to this tolerance.
constexpr double sameValue = 1e-9;

struct Undo
{
    std::vector<double> values; // the list to write back
    std::vector<int> undone;    // fields put back to their value before the window moved them
    std::vector<int> kept;      // fields the window moved that were changed elsewhere since: left as they are
    std::vector<int> lost;      // site fields the window moved while the phase had another site list: left
    bool changes() const { return !undone.empty(); }
};

class Ledger
{
public:
    explicit Ledger(int fixedFields) : fixed(fixedFields) {}

    // One edit of the window's on phase `phaseId`: each field whose value differs between the two lists is
    // the window's now (a second move keeps the value before the first).
    void note(unsigned long long phaseId, const std::vector<double>& before,
              const std::vector<double>& after);
    // The list `now` of phase `phaseId` with the window's moves taken back where the phase still holds what
    // the window wrote; the other fields as they are.
    Undo undo(unsigned long long phaseId, const std::vector<double>& now) const;
    // The window's moves on this phase are done with (taken back, or the phase is gone).
    void forget(unsigned long long phaseId);

    bool empty() const { return entries.empty(); }
    bool moved(unsigned long long phaseId) const;
    // The phases with moves of the window's, in the order first moved.
    std::vector<unsigned long long> phases() const;
    const std::vector<Entry>& all() const { return entries; }

private:
    int fixed;
    std::vector<Entry> entries;
};

// "a, b and Mn Mx" from the names of the fields (at most `most`, then "and n more").
QString listOfFields(const std::vector<int>& fields, const std::function<QString(int)>& nameOf, int most = 6);

} // namespace ownedits
