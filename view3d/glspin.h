#pragma once

#include "globject.h"

#include <Eigen/Core>
#include <QFont>

class GLCone;

// What an arrow stands for; it decides the label, its colour and where the head is registered.
enum class ArrowRole {
    Plain,              // a moment or a guide: label (the arrow colour) when showLabel; pickable
    InsetAxis,          // a, b, c of the coordinate-axes inset: drawn in the axes mesh, head in axisActors
    CartesianAxis,      // x, y, z
    Moment,             // Mr, Mi
    Reciprocal,         // h, k, l
    NegativeReciprocal, // -h, -k, -l
    CellAxis            // a*, a, b*, b, c*, c of the crystal calculator; pickable
};

// One arrow centred on a point, as long as the moment vector: a shaft with a cap at each end and a conical
// head of length coneLength, or only the head for a moment not longer than the head. The head is built on
// the heap and registered (see ArrowRole); shaft and caps stay in the scene's arrays (transparent ones are
// registered so that the depth ordering keeps them). A zero moment draws nothing.
class GLSpin
{
public:
    GLSpin(const QString& name, GLScene* scene, const Eigen::Vector3d& position, const Eigen::Vector3d& moment,
           double radius, double coneRadius, double coneLength, const Eigen::Vector4d& color, bool showLabel,
           const QString& description, bool darkBackground, int resolution, ArrowRole role = ArrowRole::Plain);

    QFont labelFont;
    bool showLabel;
    GLCone* head = nullptr; // the scene's, null when no head was drawn

private:
    void label(GLScene* scene, GLCone* cone, const Eigen::Vector3d& u, double coneRadius, double coneLength,
               bool darkBackground, const QString& description, ArrowRole role);
};
