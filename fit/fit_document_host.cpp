/*
 * Copies the fit setup out of the document and writes setups, results and batch clean-ups back
 * through Project::edit. Each of those edits merges a FitResults change and passes Mark::Keep. The
 * records travel as values in StoredSetup and become separately owned objects again on the way
 * back, whereas the patterns are handed over without copying. everyPhase wraps a phase edit for
 * the document's own edit interface.
 */
#include "fit_document_host.h"

#include "app/document/project.h"
#include "fit/datasets/rawdata.h"
#include "model/powderpattern.h"
#include "widgets/app_settings.h"

#include <algorithm>
#include <memory>

namespace fitdocument {

namespace {

// The records as owned copies, made before the list they replace is touched.
std::vector<std::unique_ptr<Rawdata>> ownedCopies(const std::vector<Rawdata>& records)
{
    std::vector<std::unique_ptr<Rawdata>> out;
    out.reserve(records.size());
    for (const Rawdata& r : records)
        out.push_back(std::make_unique<Rawdata>(r));
    return out;
}

// Puts `records` in the place of `list`'s (room for them was made beforehand: nothing allocates).
template <class T> void replaceOwned(std::vector<T*>& list, std::vector<std::unique_ptr<T>>& records)
{
    // The list holds raw owning pointers, so each release passes one record to it. The caller must
    // have reserved room: a push_back that threw after release would leak the object. The entries
    // of `records` are null afterwards.
    Project::clearOwned(list);
    for (std::unique_ptr<T>& r : records)
        list.push_back(r.release());
}

} // namespace

MainValues dataSetDefaults(const Project& document, const App_settings& preferences)
{
    MainValues v;
    v.wavelength = document.wavelength();
    v.orientationMatrix = document.orientationMatrix();
    v.verticalSampleAxis = document.verticalSampleAxis();
    // An all-zero transform counts as not set, and MainValues keeps its own default.
    if (!preferences.instrument.trans.isZero()) v.axisTransform = preferences.instrument.trans;
    return v;
}

fitsession::StoredSetup storedSetup(const Project& p)
{
    fitsession::StoredSetup s;
    s.constraints = p.fitConstraints();
    s.fliFile = p.fliFile();
    s.intFile = p.intFile();
    // Records are copied by value and null entries dropped, so later changes to the setup do not
    // reach the document's records.
    for (const Rawdata* r : p.fliFiles())
        if (r) s.fliFiles.push_back(*r);
    for (const Rawdata* r : p.intFiles())
        if (r) s.intFiles.push_back(*r);
    s.refineFlippingRatios = p.refineFlippingRatios();
    s.useMultipoles = p.useMultipoles();
    s.refineNuclear = p.refineNuclear();
    s.purelyMagnetic = p.purelyMagnetic();
    s.fitWeight = p.fitWeight();
    // Copies the whole range, so both weight arrays must keep the same length.
    std::copy(std::begin(p.fitWeights()), std::end(p.fitWeights()), std::begin(s.weights));
    return s;
}

void takeFitSetup(Project& document, fitsession::HandBack back)
{
    // The lambda refers to the local `back`, so it is valid only during this call; what it moves
    // out is not needed afterwards.
    document.edit(
        [&back](Project::Contents& m, ModelChange& change, QString*) {
            fitsession::StoredSetup& s = back.setup;
            // What needs memory first: running short there leaves the stored setup as it was.
            std::vector<std::unique_ptr<Rawdata>> fli = ownedCopies(s.fliFiles), ints = ownedCopies(s.intFiles);
            // Reserving up front is what lets replaceOwned push without allocating. A new owned
            // list needs its reserve here too, ahead of the first assignment to m.
            m.fliFiles.reserve(fli.size());
            m.intFiles.reserve(ints.size());
            m.powderPatterns.reserve(back.patterns.size());
            m.fitConstraints = std::move(s.constraints);
            m.fliFile = s.fliFile;
            m.intFile = s.intFile;
            replaceOwned(m.fliFiles, fli);
            replaceOwned(m.intFiles, ints);
            m.refineFlippingRatios = s.refineFlippingRatios;
            m.useMultipoles = s.useMultipoles;
            m.refineNuclear = s.refineNuclear;
            m.purelyMagnetic = s.purelyMagnetic;
            m.fitWeight = s.fitWeight;
            std::copy(std::begin(s.weights), std::end(s.weights), std::begin(m.fitWeights));
            // Takes over the pattern objects themselves, so pointers to them stay valid, unlike
            // the records, which were copied above.
            replaceOwned(m.powderPatterns, back.patterns);
            change.merge(ModelChange::of(ModelChange::FitResults));
            return true;
        },
        nullptr, Project::Mark::Keep);
}

void takeFitResults(Project& document, const ErrorPos& results,
                    const std::vector<fitparams::PhaseBlock>& layout)
{
    // The exports and the sample file read the record through the run's blocks: nothing of the phases
    // changes.
    document.edit(
        [&](Project::Contents& m, ModelChange& change, QString*) {
            // Values and layout are replaced in one edit because the blocks index these values;
            // either one alone would pair new numbers with old positions.
            m.fitResults = results;
            m.fitLayout = layout;
            change.merge(ModelChange::of(ModelChange::FitResults));
            return true;
        },
        nullptr, Project::Mark::Keep);
}

void clearBatchFitResults(Project& document)
{
    document.edit(
        [](Project::Contents& m, ModelChange& change, QString*) {
            m.batchFitResults.clear();
            change.merge(ModelChange::of(ModelChange::FitResults));
            return true;
        },
        nullptr, Project::Mark::Keep);
}

DocumentEdits::ModelEdit
everyPhase(const std::function<bool(std::vector<MagMode*>& phases, QString* why)>& edit)
{
    // The edit is captured by copy, so the returned function may outlive the argument.
    return [edit](std::vector<MagMode*>& phases, std::vector<int>& changed, QString* reason) {
        // A refusal returns before `changed` is filled, so no phase is reported.
        if (!edit(phases, reason)) return false;
        // Counted after the edit, so a changed number of phases is covered: three phases
        // afterwards report 0, 1 and 2.
        for (int i = 0; i < int(phases.size()); ++i)
            changed.push_back(i);
        return true;
    };
}

} // namespace fitdocument
