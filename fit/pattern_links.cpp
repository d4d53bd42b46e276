/*
 * Rewrites in place the pattern indices held in each non-null pattern's own links and in its
 * per-phase links, so they match the list once one entry is gone.
 */
#include "pattern_links.h"

#include "model/powderpattern.h"

namespace patternlinks {

void dropPattern(const std::vector<PowderPattern*>& patterns, int removed)
{
    for (PowderPattern* p : patterns) {
        if (!p) continue;
        for (auto it = p->patternConstraints.begin(); it != p->patternConstraints.end();) {
            if (it.value() == removed) {
                it = p->patternConstraints.erase(it);
                continue;
            }
            // With removed = 1, a link to 3 becomes 2 and a link to 0 stays.
            if (it.value() > removed) --it.value();
            ++it;
        }
        for (auto& links : p->phaseConstraints)
            for (auto it = links.begin(); it != links.end();) {
                if (it.value().first == removed) {
                    it = links.erase(it);
                    continue;
                }
                if (it.value().first > removed) --it.value().first;
                ++it;
            }
    }
}

} // namespace patternlinks
