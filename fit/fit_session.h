#pragma once

// What the fit window refines, without widgets: deep copies of the main window's phases and powder
// patterns (the patterns' phase lists point at the copies), the copies' state as of the last accept, and
// the stored fit setup of the sample file (constraints, data sets, options).
//
// Calling order: construct from the main window's model and setup; let the window and the fit run edit
// working(); accept() writes the working model into the main window's phases in place and hands back the
// setup the sample file stores; destroying the session drops the copies, so closing without an accept
// leaves the main window exactly as it was.

#include "fit/datasets/rawdata.h"

#include <Eigen/Dense>
#include <QString>
#include <QStringList>
#include <memory>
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
    double fitWeight = 50.0;
};

// The counts accept() relies on: sites, cell atoms and magnetic atoms per domain of every phase.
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
    Session(const std::vector<MagMode*>& phases, const std::vector<PowderPattern*>& patterns,
            StoredSetup setup, const std::vector<std::size_t>& unloaded = {});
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

    // Checks that `target` (the main window's phases) still has the shape the copies were taken from;
    // then writes the accepted members (atoms by value, domains, twins, volume fraction, mode constraints,
    // extinction, scale and lambda/2 lists, applied field) into it in place and returns the setup to
    // store. A changed shape is refused with a message and changes nothing.
    AcceptResult accept(const std::vector<MagMode*>& target);

private:
    std::vector<MagMode*> workingPhases, accepted;         // owned
    std::vector<PowderPattern*> workingPatterns;           // owned
    std::vector<std::unique_ptr<PowderPattern>> untouched; // stored patterns not loaded, by index below
    std::vector<std::size_t> untouchedAt;
    std::vector<PhaseShape> shapes; // of the main window's phases at opening
    StoredSetup storedSetup;
};

// The members of one phase that an accept writes, from `from` into `to` (same shape): the site, cell
// and magnetic atoms by value (`to`'s objects keep their addresses), then domains and twins (each only
// when `from`'s list is not empty), volume fraction, mode constraints, extinction, scale and lambda/2
// lists and the applied field.
void writeAcceptedMembers(const MagMode& from, MagMode& to);

// A stored pattern whose file moved, read again from `fresh` (the file constructor's result): the file
// name and the measured data are taken, the model parameters stay.
void takeMeasuredData(PowderPattern& stored, const PowderPattern& fresh);

} // namespace fitsession
