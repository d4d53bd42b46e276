#include "fit_document_host.h"

#include "app/document/project.h"
#include "fit/datasets/rawdata.h"
#include "model/powderpattern.h"
#include "widgets/app_settings.h"

#include <algorithm>

namespace fitdocument {

namespace {

void replaceRecords(std::vector<Rawdata*>& list, const std::vector<Rawdata>& records)
{
    Project::clearOwned(list);
    for (const Rawdata& r : records)
        list.push_back(new Rawdata(r));
}

} // namespace

MainValues dataSetDefaults(const Project& document, const App_settings& preferences)
{
    MainValues v;
    v.wavelength = document.wavelength();
    v.orientationMatrix = document.orientationMatrix();
    v.verticalSampleAxis = document.verticalSampleAxis();
    if (!preferences.instrument.trans.isZero()) v.axisTransform = preferences.instrument.trans;
    return v;
}

fitsession::StoredSetup storedSetup(const Project& p)
{
    fitsession::StoredSetup s;
    s.constraints = p.fitConstraints();
    s.fliFile = p.fliFile();
    s.intFile = p.intFile();
    for (const Rawdata* r : p.fliFiles())
        if (r) s.fliFiles.push_back(*r);
    for (const Rawdata* r : p.intFiles())
        if (r) s.intFiles.push_back(*r);
    s.refineFlippingRatios = p.refineFlippingRatios();
    s.useMultipoles = p.useMultipoles();
    s.refineNuclear = p.refineNuclear();
    s.purelyMagnetic = p.purelyMagnetic();
    s.fitWeight = p.fitWeight();
    std::copy(std::begin(p.fitWeights()), std::end(p.fitWeights()), std::begin(s.weights));
    return s;
}

void takeFitSetup(Project& document, fitsession::HandBack back)
{
    document.edit(
        [&back](Project::Contents& m, ModelChange& change, QString*) {
            const fitsession::StoredSetup& s = back.setup;
            m.fitConstraints = s.constraints;
            m.fliFile = s.fliFile;
            m.intFile = s.intFile;
            replaceRecords(m.fliFiles, s.fliFiles);
            replaceRecords(m.intFiles, s.intFiles);
            m.refineFlippingRatios = s.refineFlippingRatios;
            m.useMultipoles = s.useMultipoles;
            m.refineNuclear = s.refineNuclear;
            m.purelyMagnetic = s.purelyMagnetic;
            m.fitWeight = s.fitWeight;
            std::copy(std::begin(s.weights), std::end(s.weights), std::begin(m.fitWeights));
            Project::clearOwned(m.powderPatterns);
            for (auto& p : back.patterns)
                m.powderPatterns.push_back(p.release());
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
    return [edit](std::vector<MagMode*>& phases, std::vector<int>& changed, QString* reason) {
        if (!edit(phases, reason)) return false;
        for (int i = 0; i < int(phases.size()); ++i)
            changed.push_back(i);
        return true;
    };
}

} // namespace fitdocument
