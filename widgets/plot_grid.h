#pragma once

// The plot library's colour-map grid takes a failed allocation of its values silently and keeps none,
// which the next write into it goes through. These make or size one and throw std::bad_alloc instead,
// so that a map too large for the memory left is refused where it is asked for.
#include <qcustomplot.h>

#include <memory>
#include <new>

namespace plotgrid {

namespace detail {

struct Values : QCPColorMapData
{
    static bool held(const QCPColorMapData& grid) { return grid.*(&Values::mData) != nullptr; }
};

} // namespace detail

// True when the grid has its values (an empty grid needs none).
inline bool holdsValues(const QCPColorMapData& grid)
{
    return grid.isEmpty() || detail::Values::held(grid);
}

// The grid at keys x values, every value 0. Emptied first, so that a grid left without values by an
// earlier shortage (its size kept) is made again.
inline void resize(QCPColorMapData& grid, int keys, int values)
{
    grid.setSize(0, 0);
    grid.setSize(keys, values);
    if (holdsValues(grid)) return;
    grid.setSize(0, 0);
    throw std::bad_alloc();
}

inline std::unique_ptr<QCPColorMapData> make(int keys, int values, const QCPRange& keyRange,
                                             const QCPRange& valueRange)
{
    // Made empty (its constructor writes every value, also where it has none), then sized.
    auto grid = std::make_unique<QCPColorMapData>(0, 0, keyRange, valueRange);
    resize(*grid, keys, values);
    return grid;
}

} // namespace plotgrid
