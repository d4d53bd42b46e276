#pragma once

#include "tables/magneticspacegroups.h"
#include "tables/magneticsuperspacegroups.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class MagMode;
class SpaceGroupSymbols;

// What the space-group entry makes of a typed text, without widgets. Calling order:
//   normalise (blanks, numbers)  ->  originChoice (suffix completion)  ->  read  ->  writeInto (only when
//   the reading was understood).
namespace spacegroupentry {

// The text without blanks; a number (1..230) becomes its standard symbol. "n#" does the same and asks for
// the entry to be rewritten with the symbol (`numbered`).
struct Normalised
{
    QString symbol;
    bool numbered = false;
};
Normalised normalise(const QString& text);

// The origin or axes choice of a symbol. A symbol with a choice but no suffix gets "_OC2" or "_RH2".
struct Choice
{
    enum Kind { None, Origin, Axes } kind = None;
    int index = -1;     // 0 or 1: the combo box's item
    QString symbol;     // the symbol with its suffix completed
    bool typedSuffix = false; // the text carried the suffix itself: the entry shows it without
    QString entryText;  // for typedSuffix: the symbol up to its last "_"
};
Choice originChoice(const QString& symbol);
// The two items of a kind, in index order ("Origin choice 1", ...); empty for None.
QStringList choiceItems(Choice::Kind kind);
// Suffix of a combo item: "_OC1", "_OC2", "_RH1", "_RH2".
QString choiceSuffix(const QString& itemText, int index);

struct Reading
{
    enum Kind { Unknown, SpaceGroup, SuperSpaceGroup, MagneticGroup } kind = Unknown;
    QString symbol;                   // what the phase stores as its group
    std::optional<QString> entryText; // the entry's new text when a number was typed
    QString system;                   // crystal-system name
    std::vector<Symmetry_operator> operators; // space group only: in the phase's setting
    MagneticSpaceGroups::MagneticSpaceGroup magneticGroup;
    MagneticSuperSpaceGroups::MagneticSuperSpaceGroup superSpaceGroup;
    bool listed = false; // the phase's own listed operations, under the name they go by
    bool understood() const { return kind != Unknown; }
};

// The name of a group given by its own list of operations (a file's group in a setting the tables do not
// hold): the file's symbol as written, else "N listed operations" - never P1's symbol, which the group is
// not. A symbol that would read as a magnetic label (an apostrophe) gives the count too.
QString listedGroupName(const QString& fileSymbol, std::size_t operations);

// A group of listed operations under its name, as a phase holds it or an entry showed it.
struct ListedGroup
{
    QString name;
    std::vector<Symmetry_operator> operators;
};
// The phase's group when it is one of listed operations (phaseedit::holdsListedOperations), else none.
ListedGroup listedGroupOf(const MagMode& phase);

// The name of the phase's own listed operations, or of `shown` (the group the entry showed before a person
// typed over it), is read as those operations. Else tries the symbol as a space group (generated into `shared`, which
// records the outcome in its `valid` and `symbol`), then as a superspace group (a text with "(" or five
// "."), then as a magnetic space group. The phase is only read (its settings and propagation vector).
Reading read(const QString& symbol, bool numbered, SpaceGroupSymbols& shared, MagneticSpaceGroups& magnetic,
             MagneticSuperSpaceGroups& superSpace, const MagMode& phase, const ListedGroup& shown = {});

// The text the entry reads as the magnetic label: marked by a trailing "_" where it has no apostrophe or "_"
// ("Pnnn_"), or ends in a setting suffix ("Pnnn_OC1_").
QString magneticEntryText(QString label);

// The group of an understood reading into the phase; a reading that was not understood changes nothing.
void writeInto(const Reading& reading, MagMode& phase);

// The phase after an origin or axes choice: the symbol with its suffix, generated into `shared` and
// brought into the phase's setting. False (phase unchanged) for a symbol the tables do not hold.
bool chooseOrigin(const QString& symbol, SpaceGroupSymbols& shared, MagMode& phase);

// The operations of a group generated into `shared` and brought into a setting, each once: a setting whose
// cell is primitive for a centred symbol turns the centring copies into repeats of the other operations.
std::vector<Symmetry_operator> distinctOperations(const std::vector<Symmetry_operator>& operations);

} // namespace spacegroupentry
