#include "fit_session.h"

#include "model/atominfo.h"
#include "model/magmode.h"
#include "model/powderpattern.h"

#include <QCoreApplication>
#include <algorithm>
#include <map>

namespace fitsession {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Fit_window", text);
}

// A copy of every pattern whose phase list names phases of `from` now names the same positions of `to`.
std::unique_ptr<PowderPattern> copyOnto(const PowderPattern& p, const std::vector<MagMode*>& from,
                                        const std::vector<MagMode*>& to)
{
    auto copy = std::make_unique<PowderPattern>(p);
    for (MagMode*& phase : copy->phases) {
        const auto it = std::find(from.begin(), from.end(), phase);
        phase = it == from.end() ? nullptr : to[std::size_t(it - from.begin())];
    }
    copy->phases.erase(std::remove(copy->phases.begin(), copy->phases.end(), nullptr), copy->phases.end());
    return copy;
}

void assignAtoms(const std::vector<AtomInfo*>& from, const std::vector<AtomInfo*>& to)
{
    // Record-less rows (a new site row) have nothing to copy.
    for (std::size_t j = 0; j < from.size() && j < to.size(); ++j)
        if (from[j] && to[j]) *to[j] = *from[j];
}

std::vector<MagMode*> copyPhases(const std::vector<MagMode*>& phases)
{
    std::vector<MagMode*> out;
    out.reserve(phases.size());
    for (const MagMode* p : phases)
        out.push_back(new MagMode(*p));
    return out;
}

void deletePhases(std::vector<MagMode*>& phases)
{
    for (MagMode* p : phases)
        delete p;
    phases.clear();
}

QString shapeChange(const std::vector<PhaseShape>& opened, const std::vector<MagMode*>& target)
{
    if (opened.size() != target.size())
        return tr("The main window now holds %1 phases, the fit started with %2: the results were not "
                  "accepted.")
            .arg(target.size())
            .arg(opened.size());
    for (std::size_t i = 0; i < target.size(); ++i)
        if (!(shapeOf(*target[i]) == opened[i]))
            return tr("The sites of phase %1 changed in the main window while the fit was open: the results "
                      "were "
                      "not accepted.")
                .arg(i + 1);
    return {};
}

} // namespace

PhaseShape shapeOf(const MagMode& phase)
{
    PhaseShape s;
    for (const AtomInfo* a : phase.sites)
        s.siteLabels.push_back(a ? a->label : std::string()); // a row still without its record
    s.cellAtoms = phase.cellAtoms.size();
    for (const auto& list : phase.magneticCellAtoms)
        s.magneticAtoms.push_back(list.size());
    return s;
}

void writeAcceptedMembers(const MagMode& from, MagMode& to)
{
    assignAtoms(from.sites, to.sites);
    assignAtoms(from.cellAtoms, to.cellAtoms);
    for (std::size_t k = 0; k < from.magneticCellAtoms.size() && k < to.magneticCellAtoms.size(); ++k)
        assignAtoms(from.magneticCellAtoms[k], to.magneticCellAtoms[k]);
    if (!from.magneticDomains.empty()) to.magneticDomains = from.magneticDomains;
    if (!from.twins.empty()) to.twins = from.twins;
    to.volumeFraction = from.volumeFraction;
    to.volumeFractionRefine = from.volumeFractionRefine;
    to.constraintLinks = from.constraintLinks;
    to.useBeckerCoppens = from.useBeckerCoppens;
    to.shelXtype = from.shelXtype;
    to.distribution = from.distribution;
    to.extinctionX = from.extinctionX;
    to.extinctionXRefine = from.extinctionXRefine;
    to.extinctionTensor = from.extinctionTensor;
    to.extinctionTensorRefine = from.extinctionTensorRefine;
    to.domainRadius = from.domainRadius;
    to.mosaicSpread = from.mosaicSpread;
    to.domainRadiusRefine = from.domainRadiusRefine;
    to.mosaicSpreadRefine = from.mosaicSpreadRefine;
    to.scale = from.scale;
    to.scaleRefine = from.scaleRefine;
    to.lambdaHalf = from.lambdaHalf;
    to.lambdaHalfRefine = from.lambdaHalfRefine;
    // The polarisation-matrix fit of a local-susceptibility phase refines the field as well.
    to.appliedField = from.appliedField;
    to.appliedFieldRefine = from.appliedFieldRefine;
}

void takeMeasuredData(PowderPattern& stored, const PowderPattern& fresh)
{
    stored.file = fresh.file;
    stored.title = fresh.title;
    stored.constantWavelength = fresh.constantWavelength;
    stored.constantStep = fresh.constantStep;
    stored.stepSize = fresh.stepSize;
    stored.x = fresh.x;
    stored.y = fresh.y;
    stored.sigma = fresh.sigma;
    stored.xDataSets = fresh.xDataSets;
    stored.countsDataSets = fresh.countsDataSets;
    stored.sigmaDataSets = fresh.sigmaDataSets;
    stored.xVec = fresh.xVec;
    stored.yVec = fresh.yVec;
    stored.sigmaVec = fresh.sigmaVec;
    stored.fileError = false;
}

Session::Session(const std::vector<MagMode*>& phases, const std::vector<PowderPattern*>& patterns,
                 StoredSetup setup, const std::vector<std::size_t>& unloaded)
    : workingPhases(copyPhases(phases)), accepted(copyPhases(phases)), storedSetup(std::move(setup))
{
    for (const MagMode* p : phases)
        shapes.push_back(shapeOf(*p));
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        if (std::find(unloaded.begin(), unloaded.end(), i) != unloaded.end()) {
            untouched.push_back(std::make_unique<PowderPattern>(*patterns[i]));
            untouchedAt.push_back(i);
        } else {
            workingPatterns.push_back(copyOnto(*patterns[i], phases, workingPhases).release());
        }
    }
}

Session::~Session()
{
    for (PowderPattern* p : workingPatterns)
        delete p;
    deletePhases(workingPhases);
    deletePhases(accepted);
}

void Session::addPattern(std::unique_ptr<PowderPattern> pattern)
{
    pattern->phases = workingPhases;
    workingPatterns.push_back(pattern.release());
}

void Session::removePattern(std::size_t index)
{
    if (index >= workingPatterns.size()) return;
    // The stored place of working pattern `index`: the index-th place not held by an untouched one.
    std::size_t place = 0, seen = 0, u = 0;
    for (;; ++place) {
        if (u < untouchedAt.size() && untouchedAt[u] == place) {
            ++u;
            continue;
        }
        if (seen++ == index) break;
    }
    for (std::size_t& at : untouchedAt)
        if (at > place) --at;
    delete workingPatterns[index];
    workingPatterns.erase(workingPatterns.begin() + std::ptrdiff_t(index));
}

AcceptResult Session::accept(const std::vector<MagMode*>& target)
{
    AcceptResult r;
    r.message = shapeChange(shapes, target);
    if (!r.message.isEmpty()) return r;
    for (std::size_t i = 0; i < target.size(); ++i) {
        writeAcceptedMembers(*workingPhases[i], *accepted[i]);
        writeAcceptedMembers(*workingPhases[i], *target[i]);
    }
    // The working background points and excluded regions become the stored ones: the sample file writes
    // those, and the next opening rebuilds the working lists from them.
    for (PowderPattern* p : workingPatterns) {
        p->storedBackgroundX = p->backgroundX;
        p->storedBackgroundCounts = p->backgroundCounts;
        p->storedBackgroundFlags = p->backgroundFlags;
        p->storedExcludedRegions = p->excludedRegions;
    }
    r.handBack.setup = storedSetup;
    // The stored order: working patterns fill the places of the loaded ones, the others keep theirs.
    std::size_t w = 0, u = 0;
    const std::size_t total = workingPatterns.size() + untouched.size();
    for (std::size_t i = 0; i < total; ++i) {
        if (u < untouchedAt.size() && untouchedAt[u] == i) {
            r.handBack.patterns.push_back(std::make_unique<PowderPattern>(*untouched[u]));
            r.handBack.untouchedPatterns << untouched[u]->file;
            ++u;
        } else if (w < workingPatterns.size()) {
            r.handBack.patterns.push_back(copyOnto(*workingPatterns[w++], workingPhases, target));
        }
    }
    r.ok = true;
    return r;
}

} // namespace fitsession
