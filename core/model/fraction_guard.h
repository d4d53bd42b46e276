#pragma once

#include "magmode.h"

#include <vector>

// Keeps the phases' volume fractions and puts them back when it goes, whatever path leaves: for
// calculations that switch the other phases off for a while.
class FractionGuard
{
public:
    explicit FractionGuard(const std::vector<MagMode*>& phases) : list(phases)
    {
        for (const MagMode* p : list)
            saved.push_back(p->volumeFraction);
    }
    ~FractionGuard()
    {
        for (std::size_t i = 0; i < list.size(); ++i)
            list[i]->volumeFraction = saved[i];
    }
    FractionGuard(const FractionGuard&) = delete;
    FractionGuard& operator=(const FractionGuard&) = delete;

private:
    const std::vector<MagMode*>& list;
    std::vector<double> saved;
};
