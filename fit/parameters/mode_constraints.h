#pragma once

// Mode constraints as the item-label menus of the parameter tables offer them: one group of parameters
// of an item (site, magnetic site, domain, twin) follows the same group of an item listed before it, in
// the same phase or an earlier one. Stored in the following phase's MagMode::constraintLinks as
// mode name + following index -> (followed phase, followed item); the constraint matrix reads them there.
//
// Calling order: menu() describes the menu for a clicked label; set() stores or removes the chosen
// entry; tidy() then merges or drops the keys of that item that say the same thing twice.

#include "model/phase_view.h"

#include <QString>
#include <QStringList>
#include <vector>

class MagMode;

namespace modeconstraints {

enum class Kind { Atom, Spin, Domain, Twin };

struct Entry
{
    QString text;
    bool checked = false;
    bool enabled = false;
};

struct PhaseMenu
{
    QString title; // "Phase 1" ...
    bool enabled = false;
    bool italic = false; // it holds the checked entry
    std::vector<Entry> entries;
};

struct ModeMenu
{
    QString mode;  // "position" ...
    QString title; // "Constrain position" ...
    bool italic = false;
    std::vector<PhaseMenu> phases;
};

// The mode names of a kind in menu order, for item `item` of the shown phase (its displacement kind and
// moment description choose among them).
QStringList modeNames(Kind kind, const MagMode& shown, int item);

// The menu for item `item` of phase `shown` of `phases`.
std::vector<ModeMenu> menu(PhaseView phases, int shown, Kind kind, int item);

// Checked: item `item` of `phase` follows item `followedItem` of phase `followedPhase` in `mode` (an
// earlier value is replaced); unchecked: the key is removed.
void set(MagMode& phase, const QString& mode, int item, int followedPhase, int followedItem, bool checked);

// Keys of item `item` that another key covers are removed; groups that follow one item in every part
// become the one key that says so (atom and spin kinds only).
void tidy(MagMode& phase, Kind kind, int item);

} // namespace modeconstraints
