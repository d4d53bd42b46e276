#include "fit_session.h"

#include "model/atominfo.h"
#include "model/magmode.h"
#include "model/powderpattern.h"

#include <QCoreApplication>
#include <algorithm>
#include <map>
#include <new>
#include <utility>

namespace fitsession {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Fit_window", text);
}

// A copy of every pattern whose phase list names phases of `from` now names the same positions of `to`.
std::unique_ptr<PowderPattern> copyOnto(const PowderPattern& p, PhaseView from,
                                        const std::vector<MagMode*>& to)
{
    auto copy = std::make_unique<PowderPattern>(p);
    std::vector<MagMode*>& phases = copy->phases.writable();
    for (MagMode*& phase : phases) {
        const auto it = std::find(from.begin(), from.end(), phase);
        phase = it == from.end() ? nullptr : to[std::size_t(it - from.begin())];
    }
    phases.erase(std::remove(phases.begin(), phases.end(), nullptr), phases.end());
    return copy;
}

void assignAtoms(const std::vector<AtomInfo*>& from, const std::vector<AtomInfo*>& to)
{
    // Record-less rows (a new site row) have nothing to copy.
    for (std::size_t j = 0; j < from.size() && j < to.size(); ++j)
        if (from[j] && to[j]) *to[j] = *from[j];
}

void deletePhases(std::vector<MagMode*>& phases)
{
    for (MagMode* p : phases)
        delete p;
    phases.clear();
}

// Copies owned by the caller. A copy that runs out of memory (a large phase's cells) frees those made
// before it and passes std::bad_alloc on.
std::vector<MagMode*> copyPhases(PhaseView phases)
{
    std::vector<std::unique_ptr<MagMode>> copies;
    copies.reserve(phases.size());
    for (const MagMode* p : phases)
        copies.push_back(std::make_unique<MagMode>(*p));
    std::vector<MagMode*> out;
    out.reserve(copies.size());
    for (std::unique_ptr<MagMode>& c : copies)
        out.push_back(c.release());
    return out;
}

// Owns the phases of a list until released: the list's copies are freed when a later step throws.
struct OwnedPhases
{
    std::vector<MagMode*> list;
    ~OwnedPhases() { deletePhases(list); }
    std::vector<MagMode*> release() { return std::exchange(list, {}); }
};

// The k-th site of `phase` labelled `label` (labels may repeat), or null.
AtomInfo* siteLabelled(const MagMode& phase, const std::string& label, int k)
{
    for (AtomInfo* a : phase.sites)
        if (a && a->label == label && k-- == 0) return a;
    return nullptr;
}

// The model choices a fit window makes that are not parameters, from `edited` into `live` where they
// differ from `base`. Refused (naming the site) when `live` lacks a site whose choice changed.
bool writeChoices(const MagMode& base, const MagMode& edited, MagMode& live, int phase, QString* why)
{
    if (edited.useBeckerCoppens != base.useBeckerCoppens) live.useBeckerCoppens = edited.useBeckerCoppens;
    if (edited.shelXtype != base.shelXtype) live.shelXtype = edited.shelXtype;
    if (edited.distribution != base.distribution) live.distribution = edited.distribution;
    if (edited.constraintLinks != base.constraintLinks) live.constraintLinks = edited.constraintLinks;
    if (edited.appliedField != base.appliedField) live.appliedField = edited.appliedField;
    std::map<std::string, int> seen;
    for (std::size_t j = 0; j < edited.sites.size(); ++j) {
        const AtomInfo* e = edited.sites[j];
        const AtomInfo* b = j < base.sites.size() ? base.sites[j] : nullptr;
        if (!e) continue;
        const int k = seen[e->label]++;
        const bool aniso = !b || e->aniso != b->aniso;
        const bool formFactor = !b || e->multipoles->expansionType != b->multipoles->expansionType ||
                                e->multipoles->orbitalType != b->multipoles->orbitalType;
        if (!aniso && !formFactor) continue;
        AtomInfo* to = siteLabelled(live, e->label, k);
        if (!to) {
            if (why)
                *why = tr("The model no longer has phase %1, site %2.").arg(phase + 1).arg(QString::fromStdString(e->label));
            return false;
        }
        if (aniso) to->aniso = e->aniso;
        if (formFactor) to->multipoles = e->multipoles;
    }
    return true;
}

// What an accept writes, into `live`: the choices, then the parameters by key.
bool writeEdits(const std::vector<MagMode*>& base, const std::vector<MagMode*>& edited,
                const std::vector<MagMode*>& live, QString* why)
{
    for (std::size_t i = 0; i < edited.size() && i < base.size(); ++i) {
        if (i < live.size()) {
            if (!writeChoices(*base[i], *edited[i], *live[i], int(i), why)) return false;
        }
    }
    return fitparams::writeEdits(base, edited, live, acceptLayout(base, edited), why);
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

Session::Session(PhaseView phases, const std::vector<const PowderPattern*>& patterns, StoredSetup setup,
                 const std::vector<std::size_t>& unloaded)
    : storedSetup(std::move(setup))
{
    // A model too large to copy twice throws here, with whatever was copied freed: the main window's
    // model is only read.
    try {
        workingPhases = copyPhases(phases);
        accepted = copyPhases(phases);
        for (std::size_t i = 0; i < patterns.size(); ++i) {
            if (std::find(unloaded.begin(), unloaded.end(), i) != unloaded.end()) {
                untouched.push_back(std::make_unique<PowderPattern>(*patterns[i]));
                untouchedAt.push_back(i);
            } else {
                std::unique_ptr<PowderPattern> copy = copyOnto(*patterns[i], phases, workingPhases);
                workingPatterns.push_back(copy.get());
                copy.release();
            }
        }
    } catch (...) {
        freeCopies();
        throw;
    }
}

Session::~Session()
{
    freeCopies();
}

void Session::freeCopies()
{
    for (PowderPattern* p : workingPatterns)
        delete p;
    workingPatterns.clear();
    deletePhases(workingPhases);
    deletePhases(accepted);
}

void Session::addPattern(std::unique_ptr<PowderPattern> pattern)
{
    pattern->phases = workingPhases;
    workingPatterns.push_back(pattern.get());
    pattern.release();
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

bool Session::writeInto(const std::vector<MagMode*>& live, QString* why) const
{
    // A trial on copies first: a refusal found half-way leaves the live phases untouched.
    bool ok = false;
    {
        OwnedPhases trial{copyPhases(live)};
        ok = writeEdits(accepted, workingPhases, trial.list, why);
    }
    if (!ok && why) *why += tr(" The results were not accepted.");
    return ok && writeEdits(accepted, workingPhases, live, why);
}

PendingHandBack Session::prepareHandBack(const std::vector<MagMode*>& live) const
{
    PendingHandBack pending;
    OwnedPhases next{copyPhases(workingPhases)};
    HandBack& h = pending.handBack;
    h.setup = storedSetup;
    // The stored order: working patterns fill the places of the loaded ones, the others keep theirs.
    std::size_t w = 0, u = 0;
    const std::size_t total = workingPatterns.size() + untouched.size();
    for (std::size_t i = 0; i < total; ++i) {
        if (u < untouchedAt.size() && untouchedAt[u] == i) {
            h.patterns.push_back(std::make_unique<PowderPattern>(*untouched[u]));
            h.untouchedPatterns << untouched[u]->file;
            ++u;
        } else if (w < workingPatterns.size()) {
            std::unique_ptr<PowderPattern> p = copyOnto(*workingPatterns[w++], workingPhases, live);
            p->storedBackgroundX = p->backgroundX;
            p->storedBackgroundCounts = p->backgroundCounts;
            p->storedBackgroundFlags = p->backgroundFlags;
            p->storedExcludedRegions = p->excludedRegions;
            h.patterns.push_back(std::move(p));
        }
    }
    pending.accepted = next.release();
    return pending;
}

HandBack Session::takeHandBack(PendingHandBack&& pending)
{
    deletePhases(accepted);
    accepted = std::exchange(pending.accepted, {});
    // The working background points and excluded regions become the stored ones: the sample file writes
    // those, and the next opening rebuilds the working lists from them (shared lists: nothing allocates).
    for (PowderPattern* p : workingPatterns) {
        p->storedBackgroundX = p->backgroundX;
        p->storedBackgroundCounts = p->backgroundCounts;
        p->storedBackgroundFlags = p->backgroundFlags;
        p->storedExcludedRegions = p->excludedRegions;
    }
    return std::move(pending.handBack);
}

HandBack Session::handBack(const std::vector<MagMode*>& live)
{
    return takeHandBack(prepareHandBack(live));
}

PendingHandBack::~PendingHandBack()
{
    deletePhases(accepted);
}

bool Session::takeUp(PhaseView live, QString* why)
{
    if (live.size() != workingPhases.size()) {
        if (why)
            *why = tr("The model now has %1 phases where this window has %2: close the fit window and open it "
                      "again to work on the model as it is.")
                       .arg(live.size())
                       .arg(workingPhases.size());
        return false;
    }
    // Both copies are made before anything of the session changes: running out of memory leaves it whole.
    OwnedPhases made, again;
    try {
        made.list = copyPhases(live);
        again.list = copyPhases(live);
    } catch (const std::bad_alloc&) {
        if (why) *why = tr("There is not enough memory to take up the model: nothing was changed.");
        return false;
    }
    std::vector<MagMode*> fresh = made.release();
    if (!fresh.empty() && !workingPhases.empty()) {
        const MagMode& old = *workingPhases.front();
        MagMode& first = *fresh.front();
        first.scale = old.scale;
        first.scaleRefine = old.scaleRefine;
        first.lambdaHalf = old.lambdaHalf;
        first.lambdaHalfRefine = old.lambdaHalfRefine;
    }
    for (PowderPattern* p : workingPatterns)
        for (MagMode*& phase : p->phases.writable()) {
            const auto it = std::find(workingPhases.begin(), workingPhases.end(), phase);
            if (it != workingPhases.end()) phase = fresh[std::size_t(it - workingPhases.begin())];
        }
    deletePhases(workingPhases);
    deletePhases(accepted);
    workingPhases = std::move(fresh);
    accepted = again.release();
    return true;
}

AcceptResult Session::accept(const std::vector<MagMode*>& target)
{
    AcceptResult r;
    if (!writeInto(target, &r.message)) return r;
    regenerateCells(target);
    r.handBack = handBack(target);
    r.ok = true;
    return r;
}

fitparams::LayoutOptions acceptLayout(PhaseView phases, PhaseView more)
{
    fitparams::LayoutOptions o;
    o.nuclear = true;
    o.formFactors = true;
    for (const PhaseView& list : {phases, more})
        if (!list.empty()) o.dataSets = std::max(o.dataSets, int(list.front()->scale.size()));
    return o;
}

void regenerateCells(const std::vector<MagMode*>& phases)
{
    for (MagMode* p : phases) {
        p->gencell();
        p->genmagcell();
    }
}

bool sameFitModelAsBatch(const Eigen::VectorXi& lastFlags, const std::vector<ErrorPos>& batchResults)
{
    if (batchResults.empty()) return true;
    const Eigen::VectorXi& batch = batchResults.front().refined;
    return batch.size() == lastFlags.size() && batch == lastFlags;
}

} // namespace fitsession
