#pragma once

#include "model/atominfo.h"
#include "symmetry/symmetry_operator.h"

#include <QString>
#include <vector>

class MagMode;
class SpaceGroupSymbols;

// The maximal subgroups of a phase's space group and the conversion of the phase to one of them, without
// widgets. The main window's "Space group" menu lists `entries` for each kind and calls `convert` with the
// entry chosen; the conversion is checked whole before the phase changes.
namespace subgroups {

// One submenu: the type of the maximal-subgroup table, its title and tool tip.
struct Kind
{
    const char* type;
    const char* title;
    const char* toolTip;
};
const std::vector<Kind>& kinds();
// The kind whose title is given; null when none.
const Kind* kindOfTitle(const QString& title);

struct Entry
{
    int number = 0;
    QString tableSymbol;
    QString transformation; // "(basis;origin)", two back to back for some enlarged cells
    QString text;           // what the menu shows
};
// The subgroups of one type of a symbol (the table setting of that symbol); empty for an unknown one.
std::vector<Entry> entries(const QString& type, const QString& symbol);
// The subgroups of one type of the phase's group: those of its own symbol, or for a setting the tables
// list none of (Pbnm) those of the tabled group it is in other coordinates, which `convert` then takes.
std::vector<Entry> entries(const QString& type, const MagMode& phase);
// "P1121/n  (P21/c,  14)", "Pmmn  (59)"; types IIb and IIc put the new basis in between.
QString entryText(const QString& type, int number, const QString& tableSymbol, const QString& transformation);

// Symbol and number an entry text names; ok false when it names no number.
struct EntryName
{
    QString symbol;
    int number = 0;
    bool ok = false;
};
EntryName parseEntryText(const QString& text);

// The first transformation of a text and whatever follows it (cut after the first ")").
std::pair<QString, QString> splitTransformation(const QString& text);

// The setting in force: the magnetic group's, the superspace group's or the space group's.
bool isIdentitySetting(const MagMode& phase);

struct Result
{
    bool ok = false;
    QString message;              // why not, when !ok
    QString symbol;               // the subgroup's symbol with its suffix
    int choiceIndex = -1;         // origin or axes choice of the symbol (0 or 1), -1 when it has none
    std::vector<AtomInfo> sites;  // the split sites, one per new site row
};

// Lowers the phase's space group to entry `index` of the `type` table. Everything is checked first
// (a space group of the phase, the entry among its subgroups, a subgroup the tables hold, transformation
// texts that parse); a refusal changes nothing. On success the phase holds the subgroup's operations in the
// new setting, its symbol, setting, centring and crystal system, the display lists of the split sites and,
// for an enlarged cell, the new cell constants; its site list is filled up with copies of the split sites
// to the new count (the records the panels are shown from).
Result convert(MagMode& phase, const QString& type, int index, const QString& entryText);
// The same for a subgroup symbol and transformation text given directly (the table's entry already read).
Result lower(MagMode& phase, const QString& type, const QString& subgroup, const QString& transformation);

} // namespace subgroups
