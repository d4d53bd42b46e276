// Nuclear scene: atom spheres with split colouring and the thermal ellipsoids of the unit-cell atoms.
#include "glellipsoid.h"
#include "glscene.h"
#include "glsphere.h"
#include "scene_settings.h"
#include "scene_steps.h"

#include "model/atominfo.h"
#include "model/magmode.h"

using namespace scenebuild;

// Walks the copies that atomCopies picks for the two plot flags and places a sphere, an ellipsoid
// or both at the same centre. The budget goes to atomCopies; the loop itself does not charge it.
void scenesteps::drawAtoms(GLScene& scene, const MagMode& phase, const QMap<int, QString>& names,
                           const BlockFrame& frame, const SceneSettings& settings, Budget& budget)
{
    if (!settings.plotatoms && !settings.plotellipsoids) return;
    const plotControls& pc = phase.plotControls;
    const std::vector<Eigen::MatrixXd> colours = colourMatrices(phase, settings.plotSplitSites);
    const int res = settings.objectResolution;
    const Eigen::Vector3d a = frame.cell.col(0), b = frame.cell.col(1), c = frame.cell.col(2);
    for (const AtomCopy& copy : atomCopies(phase, frame, settings.plotatoms, settings.plotellipsoids, budget)) {
        // Two different indices: copy.site selects the site, its name, colour and scale, while
        // copy.cellAtom selects the atom of the unit cell.
        const AtomInfo& site = *phase.sites[size_t(copy.site)];
        const AtomInfo& atom = *phase.cellAtoms[size_t(copy.cellAtom)];
        const QString name = names.value(copy.site);
        if (settings.plotatoms) {
            // A site scale of 20 gives 20 * 0.25 / 10 = 0.5. drawBonds uses the same formula for
            // atoms outside the block, so a site keeps one size on both sides of the border.
            const double r = siteAtomScale(pc, copy.site) * 0.25 / 10;
            auto* sphere = new GLSphere(name, &scene, copy.scene, r, colours[size_t(copy.site)], false, res);
            // The offset applies to all three axes, which puts the label outside the sphere.
            sphere->labelOffset = Eigen::Vector3d::Constant(r + 0.01);
            sphere->pickingText = positionText(copy.fractional);
            scene.addActor(sphere);
        }
        if (settings.plotellipsoids && atom.aniso) {
            const EllipsoidInput e = thermalEllipsoid(phase, site, atom);
            scene.addActor(new GLEllipsoid(name, &scene, a, b, c, copy.scene, e.T, e.scale, e.R,
                                           colorFraction(siteColor(pc, copy.site), 1.0), res));
        }
    }
}
