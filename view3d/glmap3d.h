#pragma once

#include "globject.h"

#include <Eigen/Core>
#include <vector>

class QCPColorMapData;
class QCPColorGradient;
struct QCPRange;

// A colour map as a height surface in the opaque mesh: grid point (i, j) at origin + kx u + ky v + h n
// (kx, ky its key and value over their ranges, n the unit normal of u x v, h its value over the colour
// range scaled to `height`), coloured by the gradient; flat-shaded triangles, no shared vertices. x and y,
// when at least as long as the grid, give the key and value coordinates per column and row. A zero colour
// range or a zero key or value range gives a flat surface in that direction.
class GLMap3d : public GLObject
{
public:
    GLMap3d(const QString& name, GLScene* scene, const Eigen::Vector3d& origin, const QCPColorMapData& data,
            const QCPRange& range, const QCPColorGradient& gradient, const Eigen::Vector3d& u,
            const Eigen::Vector3d& v, double height, const std::vector<double>& x, const std::vector<double>& y,
            int resolution);

    int pickableElements() override { return 1; }
    void setSelected(bool flag) override { selected = flag; }
    void deleteObjectData() override {}
    void GLCode() override {}
};
