#include "document_host.h"

#include "model/magmode.h"

bool DocumentEdits::changePhaseWithId(unsigned long long phaseId, const std::function<void(MagMode&)>& change,
                                      bool* missing, QString* why)
{
    *missing = false;
    return changeModel(
        [&](std::vector<MagMode*>& phases, std::vector<int>& changed, QString*) {
            for (std::size_t i = 0; i < phases.size(); ++i)
                if (phases[i] && phases[i]->id == phaseId) {
                    change(*phases[i]);
                    changed.push_back(int(i));
                    return true;
                }
            *missing = true;
            return false;
        },
        why);
}
