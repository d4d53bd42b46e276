#pragma once

// Promises every data-set reader keeps, checked on each fuzz input: a refusal says why and returns no
// record; a success returns records.

#include "fit/datasets/datasets_common.h"
#include "fuzz_input.h"
#include "model/magmode.h"

#include <memory>

namespace fuzz {

inline void checkOutcome(const Outcome& o, std::size_t records)
{
    if (o.ok) {
        require(records > 0, "a successful read has records");
    } else {
        require(!o.message.isEmpty(), "a refusal has a message");
        require(records == 0, "a refusal returns no record");
        require(o.line >= 0, "line numbers count from 1 (0: the file as a whole)");
    }
}

// A phase with a two-arm star, so that the star checks run.
inline const MagMode* starPhase()
{
    static const std::unique_ptr<MagMode> phase = [] {
        auto p = std::make_unique<MagMode>();
        p->setCell(5, 5, 5, 90, 90, 90);
        p->centringLetter = QStringLiteral("P");
        p->propagationVectorStar = {Eigen::Vector3d(0, 0, 0.5), Eigen::Vector3d(0.5, 0, 0)};
        return p;
    }();
    return phase.get();
}

} // namespace fuzz
