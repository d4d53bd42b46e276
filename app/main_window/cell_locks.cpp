/*
 * Finds a crystal system's row in a constant table by its name and returns it by value; the three
 * predicates look up the same row and compare the kind of one input.
 */
#include "cell_locks.h"

#include <utility>

namespace celllocks {

namespace {

constexpr Input free_{Input::Free, 0}, right{Input::Fixed, 90}, hex{Input::Fixed, 120}, fromA{Input::FromA, 0},
    fromAlpha{Input::FromAlpha, 0};

// In trigonal_R only a and alpha stay open to typing: b and c follow a, beta and gamma follow
// alpha.
const std::pair<const char*, Row> rows[] = {
    //                   b      c      alpha  beta       gamma      a-link alpha-link
    {"monoclinic_b", {free_, free_, right, free_, right, false, false}},
    {"monoclinic_c", {free_, free_, right, right, free_, false, false}},
    {"monoclinic_a", {free_, free_, free_, right, right, false, false}},
    {"orthorhombic", {free_, free_, right, right, right, false, false}},
    {"tetragonal", {fromA, free_, right, right, right, true, false}},
    {"trigonal_H", {fromA, free_, right, right, hex, true, false}},
    {"trigonal_R", {fromA, fromA, free_, fromAlpha, fromAlpha, true, true}},
    {"hexagonal", {fromA, free_, right, right, hex, true, false}},
    {"cubic", {fromA, fromA, right, right, right, true, false}},
};

} // namespace

Row rowFor(const QString& system)
{
    // The whole name must match, case included: "Cubic" gets the default row, with every input
    // Free and no links.
    for (const auto& [name, row] : rows)
        if (system == QLatin1String(name)) return row;
    return Row{};
}

bool bTiedToA(const QString& system)
{
    return rowFor(system).b.kind == Input::FromA;
}

bool cTiedToA(const QString& system)
{
    return rowFor(system).c.kind == Input::FromA;
}

bool anglesTiedToAlpha(const QString& system)
{
    return rowFor(system).beta.kind == Input::FromAlpha;
}

} // namespace celllocks
