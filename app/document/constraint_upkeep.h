#pragma once

// Upkeep of the stored fit constraints after an edit of the model: the user rows (texts naming
// parameters such as "A3x", "M2C1", "dom2_pop", "twin1_pop_ph3") and each phase's parameter links
// (MagMode::constraintLinks: kind + 0-based index -> (phase, index)). References that moved are
// renumbered, references whose parameter is gone are removed; the counts tell the caller what happened.
// Call after the edit (the shapes are the new ones) and, for a phase deletion, before the phase and its
// rows are removed. Without widgets.

#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <vector>

class MagMode;

namespace constraintupkeep {

enum class Edit { InsertSite, DeleteSite, GenerateCell, SpinCoordinates };

// "insertAtom", "deleteAtom", "generateCell", "spinCoordinates"; false (edit unchanged) for another text.
bool editFromReason(const QString& reason, Edit& edit);

// What the references are checked against, per phase (after the edit).
struct PhaseShape
{
    int sites = 0, magneticSites = 0, domains = 0, twins = 0;
};
PhaseShape shapeOf(const MagMode& phase);

struct Request
{
    Edit edit = Edit::GenerateCell;
    int phase = 0;         // the edited phase, 0-based
    int site = -1;         // site row inserted or deleted, -1 for none
    int magneticSite = -1; // magnetic-site index of a deleted site, -1 for none
    int deletedPhase = -1; // phase about to be deleted, -1 for none
};

struct Counts
{
    int deleted = 0;        // rows and links removed (those of the two counts below included)
    int modified = 0;       // rows that lost an entry, links re-pointed to another phase
    int domainsDeleted = 0; // removed because a domain is gone
    int twinsDeleted = 0;   // removed because a twin is gone
    int total() const { return deleted + modified + domainsDeleted + twinsDeleted; }
    Counts& operator+=(const Counts& o);
};

// A parameter reference in a row entry. Every digit of a number and of the phase suffix is read.
struct Reference
{
    enum Kind { None, Site, MagneticSite, Domain, Twin } kind = None;
    int number = 0;         // 1-based site, magnetic site, domain or twin
    int numberAt = -1;      // position and length of its digits in the entry
    int numberLength = 0;
    bool hasSuffix = false; // the entry ends in "_ph" and digits
    int phase = -1;         // 0-based phase of the suffix, -1 when it names none (also "_ph0")
    int suffixAt = -1;      // position of "_ph"
};
// Site "A<n>...", magnetic site "M<n>...", "Mr<n>", "Mi<n>" (also between bars, the modulus), domain
// "dom<n>...", twin "twin<n>..."; kind None for any other entry or one without digits after the prefix.
// The phase suffix is read for every entry, whatever its kind.
Reference parseReference(const QString& entry);

// One phase entry per phase, in phase order; shapes likewise.
Counts updateRows(std::vector<std::vector<QStringList>>& rows, const std::vector<PhaseShape>& shapes,
                  const Request& request);
// links[p] is phase p's map; a null entry is skipped.
Counts updateLinks(const std::vector<QMap<QString, QPair<int, int>>*>& links, const std::vector<PhaseShape>& shapes,
                   const Request& request);

// The warning a caller shows when counts.total() > 0 (empty otherwise): the apply step tells of vanished
// domains or twins first.
enum class Caller { Apply, PhaseDeletion, SiteEdit, SpinCoordinates };
QString warningText(Caller caller, const Counts& counts);

// Both, for the phases of the model.
Counts update(std::vector<std::vector<QStringList>>& rows, const std::vector<MagMode*>& phases, const Request& request);

} // namespace constraintupkeep
