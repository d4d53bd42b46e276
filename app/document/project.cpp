/*
 * Runs changes to the document as callbacks that get the writable contents and report what they
 * changed. A callback that declines, or runs out of memory, ends the call before the unsaved mark
 * and the announcement are reached. Phase edits nested inside such a callback work on a list of
 * plain pointers, while ownership stays with the contents.
 */
#include "project.h"

#include "model/magmode.h"
#include "model/powderpattern.h"
#include "model/rawdata.h"

#include <new>

std::unique_ptr<MagMode> Project::blankPhase()
{
    auto p = std::make_unique<MagMode>();
    p->alpha = p->beta = p->gamma = 90;
    return p;
}

Project::Project()
{
    contents.phases.push_back(blankPhase());
    contents.fitConstraints.emplace_back();
}

Project::~Project()
{
    // The body runs before the members are destroyed, so the phases that patterns point at still
    // exist here.
    clearOwned(contents.powderPatterns);
    clearOwned(contents.fliFiles);
    clearOwned(contents.intFiles);
}

bool Project::edit(const Edit& e, QString* why, Mark mark)
{
    ModelNotifier::Batch oneSignal(announcer);
    ModelChange change;
    QString reason;
    bool taken = false;
    try {
        // Only std::bad_alloc becomes a refusal; other exceptions pass on to the caller.
        taken = e(contents, change, &reason);
    } catch (const std::bad_alloc&) {
        // The edits build what needs memory before they write (cells on a copy of the phase): refused
        // rather than the program stopped.
        reason = QStringLiteral("There is not enough memory for this change: nothing was changed.");
    }
    if (!taken) {
        if (why) *why = reason;
        return false;
    }
    const unsigned viewOnly = ModelChange::ShownPhase | ModelChange::Preferences;
    // A change of ShownPhase alone masks to zero and leaves the mark as it was; one further bit
    // sets it. Nothing here clears it.
    if (mark == Mark::FollowChange && (change.parts & ~viewOnly) != 0) unsaved = true;
    announcer.announce(change);
    return true;
}

std::vector<MagMode*> Project::writablePhases(Contents& model)
{
    std::vector<MagMode*> out;
    out.reserve(model.phases.size());
    for (const std::unique_ptr<MagMode>& p : model.phases)
        out.push_back(p.get());
    return out;
}

bool Project::editPhases(Contents& model, const PhasesEdit& edit, std::vector<int>& changed, QString* why)
{
    std::vector<MagMode*> phases = writablePhases(model);
    if (!edit(phases, changed, why)) return false;
    // Compares addresses in order: {A, B} returned as {B, A} is refused, while changed contents
    // behind the same pointers pass.
    if (phases != writablePhases(model)) {
        if (why)
            *why = QStringLiteral("An edit of the phases changed their list: phases are added and removed "
                                  "by edits of the whole document.");
        return false;
    }
    return true;
}

void Project::clearOwned(std::vector<PowderPattern*>& list)
{
    for (PowderPattern* p : list)
        delete p;
    // Emptying the list drops the dangling pointers, so a second call deletes nothing twice.
    list.clear();
}

void Project::clearOwned(std::vector<Rawdata*>& list)
{
    for (Rawdata* r : list)
        delete r;
    list.clear();
}
