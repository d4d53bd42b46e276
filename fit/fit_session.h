#pragma once

// What the fit window refines, without widgets: deep copies of the main window's phases and powder
// patterns (the patterns' phase lists point at the copies), the copies' state as of the last accept, and
// the stored fit setup of the sample file (constraints, data sets, options).
//
// Calling order: construct from the main window's model and setup; let the window and the fit run edit
// phases(); an accept runs writeInto() inside the main window's model operation (it writes what the window
// changed since the opening or the last accept into the live phases, and leaves the rest as the main
// window has it), then takes handBack(); destroying the session drops the copies, so closing without an
// accept leaves the main window exactly as it was.

#include "fit/datasets/rawdata.h"
#include "fit/parameters/parameter_vector.h"
#include "model/errorpos.h"
#include "model/phase_view.h"

#include <Eigen/Dense>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

class AtomInfo;
class MagMode;
class PowderPattern;

namespace fitsession {

// The fit setup the main window keeps while no fit window is open.
struct StoredSetup
{
    std::vector<std::vector<QStringList>> constraints; // per phase, one row of texts per constraint
    QString fliFile, intFile;
    std::vector<Rawdata> fliFiles, intFiles; // one settings record per stored data set
    bool refineFlippingRatios = false, useMultipoles = false, refineNuclear = false, purelyMagnetic = false;
    double fitWeight = 50.0; // the intensities' weight, per cent
    // The three data-kind weights (polarisation, intensities, patterns) of the last accept; unknown
    // (negative) until a window hands them back.
    double weights[3] = {-1.0, -1.0, -1.0};
};

// The counts a restore of whole site records relies on: sites, cell atoms and magnetic atoms per domain.
struct PhaseShape
{
    std::vector<std::string> siteLabels;
    std::size_t cellAtoms = 0;
    std::vector<std::size_t> magneticAtoms;
    bool operator==(const PhaseShape& o) const
    {
        return siteLabels == o.siteLabels && cellAtoms == o.cellAtoms && magneticAtoms == o.magneticAtoms;
    }
};
PhaseShape shapeOf(const MagMode& phase);

// What accept() hands back to the main window besides the phase values it writes in place.
struct HandBack
{
    StoredSetup setup;
    // The patterns of the setup: the working ones copied onto the main window's phases, and the stored
    // ones that were not loaded, unchanged and in their place.
    std::vector<std::unique_ptr<PowderPattern>> patterns;
    QStringList untouchedPatterns; // file names of the patterns handed back unchanged
};

// A hand-back made before the session changes (the copies that become the accepted state with it), so
// that an accept whose edit of the main window's model is refused, or runs out of memory, leaves the
// session as it was.
struct PendingHandBack
{
    PendingHandBack() = default;
    PendingHandBack(PendingHandBack&& o) noexcept
        : handBack(std::move(o.handBack)), accepted(std::exchange(o.accepted, {}))
    {
    }
    PendingHandBack& operator=(PendingHandBack&& o) noexcept
    {
        std::swap(handBack, o.handBack);
        std::swap(accepted, o.accepted);
        return *this;
    }
    ~PendingHandBack();

    HandBack handBack;
    std::vector<MagMode*> accepted; // owned
};

struct AcceptResult
{
    bool ok = false;
    QString message; // why it was refused
    HandBack handBack;
};

class Session
{
public:
    // Copies `phases` and `patterns` (which must point at `phases`). A pattern whose index is in
    // `unloaded` is kept as it is and handed back unchanged.
    Session(PhaseView phases, const std::vector<const PowderPattern*>& patterns, StoredSetup setup,
            const std::vector<std::size_t>& unloaded = {});
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The working model: copies owned here.
    const std::vector<MagMode*>& phases() const { return workingPhases; }
    const std::vector<PowderPattern*>& patterns() const { return workingPatterns; }
    // A pattern loaded in the window joins the working ones (owned here; its phases become the copies).
    void addPattern(std::unique_ptr<PowderPattern> pattern);
    // A working pattern deleted in the window: destroyed; the stored ones not loaded keep their order.
    void removePattern(std::size_t index);
    StoredSetup& setup() { return storedSetup; }
    const StoredSetup& setup() const { return storedSetup; }

    // The copies as of the opening or the last accept.
    const std::vector<MagMode*>& acceptedPhases() const { return accepted; }

    // Writes into `live` (the main window's phases, edited in place) what the window changed since the
    // opening or the last accept: the values and flags of every parameter, matched by phase, site label and
    // name, and the model choices the window makes (extinction model, anisotropic B of a site, form-factor
    // model, mode constraints, applied field). Everything the window left alone keeps its live value.
    // Refused with the parameter named, `live` unchanged, where it lacks something to be written.
    bool writeInto(const std::vector<MagMode*>& live, QString* why) const;
    // After writeInto succeeded on `live`: the copies become the accepted state; the setup and the
    // patterns (onto `live`) to store are returned.
    HandBack handBack(const std::vector<MagMode*>& live);
    // Fresh copies of `live` become the working and the accepted phases (the working patterns are pointed
    // at them); the first phase keeps the window's scales and lambda/2 ratios, which go with the data sets
    // it holds. What the window changed in the old copies is dropped. Refused (nothing changed) when the
    // number of phases differs.
    bool takeUp(PhaseView live, QString* why);
    // handBack in two steps: everything that needs memory, with the session unchanged (it throws
    // std::bad_alloc with nothing changed), then the change of the session once the model took the edit.
    PendingHandBack prepareHandBack(const std::vector<MagMode*>& live) const;
    HandBack takeHandBack(PendingHandBack&& pending);
    // writeInto, the cells of `target` regenerated, and handBack: an accept without a main window.
    AcceptResult accept(const std::vector<MagMode*>& target);

private:
    void freeCopies();

    std::vector<MagMode*> workingPhases, accepted;         // owned
    std::vector<PowderPattern*> workingPatterns;           // owned
    std::vector<std::unique_ptr<PowderPattern>> untouched; // stored patterns not loaded, by index below
    std::vector<std::size_t> untouchedAt;
    StoredSetup storedSetup;
};

// The members of one phase that an undo restores, from `from` into `to` (same shape): the site, cell
// and magnetic atoms by value (`to`'s objects keep their addresses), then domains and twins (each only
// when `from`'s list is not empty), volume fraction, mode constraints, extinction, scale and lambda/2
// lists and the applied field.
void writeAcceptedMembers(const MagMode& from, MagMode& to);

// The layout options of an accept: every parameter a fit window can change (structure, form factors,
// one scale per data set the first phase of `phases` or `more` holds).
fitparams::LayoutOptions acceptLayout(PhaseView phases, PhaseView more);

// The unit cells and magnetic cells of `phases` generated again from their sites, in place.
void regenerateCells(const std::vector<MagMode*>& phases);

// Whether batch results were made with the flags of the last fit: the first batch result's refined
// flags equal `lastFlags` (same length, same entries; both empty counts as equal).
bool sameFitModelAsBatch(const Eigen::VectorXi& lastFlags, const std::vector<ErrorPos>& batchResults);

// A stored pattern whose file moved, read again from `fresh` (the file constructor's result): the file
// name and the measured data are taken, the model parameters stay.
void takeMeasuredData(PowderPattern& stored, const PowderPattern& fresh);

} // namespace fitsession
