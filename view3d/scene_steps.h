#pragma once

#include "scene_build.h"

#include "model/plotcontrols.h"

#include <QMap>
#include <QString>
#include <vector>

class GLScene;
class GLWidget;
class MagMode;
struct SceneSettings;

// The steps of the structure view's two builders, writing into a scene: the view's fillBoxNuclear and
// fillBoxMagnetic run them in order. Each step adds objects only; none clears the scene, and none changes
// the phase. Site names are those of scenebuild::siteNames.
namespace scenesteps {

// Lattice planes one "hkl plane" guide draws at most.
constexpr int kMaxLatticePlanes = 200;

// Atom spheres (split colouring) and thermal ellipsoids of every shown site's copies in the block.
void drawAtoms(GLScene& scene, const MagMode& phase, const QMap<int, QString>& names,
               const scenebuild::BlockFrame& frame, const SceneSettings& settings, scenebuild::Budget& budget);
// Bonds, coordination polyhedra and the atoms bonds reach outside the block, rule by rule. Returns the
// outside atoms of every rule (one list per rule), which the magnetic step draws moments on.
std::vector<plotControls::PositionList> drawBonds(GLScene& scene, const MagMode& phase,
                                                  const QMap<int, QString>& names,
                                                  const scenebuild::BlockFrame& frame,
                                                  const SceneSettings& settings, scenebuild::Budget& budget);
// The phase's guides to the eye.
void drawGuides(GLScene& scene, const MagMode& phase, const scenebuild::BlockFrame& frame,
                const SceneSettings& settings, bool dark, scenebuild::Budget& budget);
// Moment arrows, envelopes, densities, local axes and susceptibility ellipsoids of one magnetic domain;
// `extra` holds the bond rules' outside atoms of the nuclear step.
void drawMagnetic(GLScene& scene, const MagMode& phase, int domain,
                  const std::vector<plotControls::PositionList>& extra, const scenebuild::BlockFrame& frame,
                  const SceneSettings& settings, bool dark, scenebuild::Budget& budget);

// The view's cell vectors, reciprocal vectors and plotted block.
scenebuild::BlockFrame viewFrame(const GLWidget& view);
// Every warning of the budget to the log and the view's status bar.
void reportBudget(GLWidget& view, const scenebuild::Budget& budget);

} // namespace scenesteps
