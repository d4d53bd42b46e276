#include "project.h"

#include "model/magmode.h"
#include "model/powderpattern.h"
#include "model/rawdata.h"

Project::Project()
{
    contents.phases.push_back(new MagMode());
    contents.fitConstraints.emplace_back();
}

Project::~Project()
{
    for (MagMode* p : contents.phases)
        delete p;
    clearOwned(contents.powderPatterns);
    clearOwned(contents.fliFiles);
    clearOwned(contents.intFiles);
}

bool Project::edit(const Edit& e, QString* why, Mark mark)
{
    ModelNotifier::Batch oneSignal(announcer);
    ModelChange change;
    QString reason;
    if (!e(contents, change, &reason)) {
        if (why) *why = reason;
        return false;
    }
    const unsigned viewOnly = ModelChange::ShownPhase | ModelChange::Preferences;
    if (mark == Mark::FollowChange && (change.parts & ~viewOnly) != 0) unsaved = true;
    announcer.announce(change);
    return true;
}

void Project::clearOwned(std::vector<PowderPattern*>& list)
{
    for (PowderPattern* p : list)
        delete p;
    list.clear();
}

void Project::clearOwned(std::vector<Rawdata*>& list)
{
    for (Rawdata* r : list)
        delete r;
    list.clear();
}
