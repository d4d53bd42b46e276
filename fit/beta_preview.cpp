#include "beta_preview.h"

#include "model/hkl.h"
#include "model/magmode.h"
#include "view3d/glellipsoid.h"
#include "view3d/glspin.h"
#include "view3d/glwidget.h"
#include "view3d/scene_build.h"

#include <cmath>

namespace betapreview {

Eigen::Matrix3d cellVectors(const MagMode& phase)
{
    // From the cell constants, as a reflection of the phase would set them (the stored vectors are only
    // current after the phase's own lattice step).
    Eigen::Matrix3d direct = Eigen::Matrix3d::Zero(), reciprocal;
    if (phase.a > 0 && phase.b > 0 && phase.c > 0)
        hklformula::cellBasis(phase.a, phase.b, phase.c, phase.alpha, phase.beta, phase.gamma, direct, reciprocal);
    return direct;
}

void draw(GLWidget& view, const Eigen::Matrix3d& beta, const MagMode& phase, int site, bool dark)
{
    // U = beta / (2 pi^2) along the crystal axes; 1.55 is the scale of the structure view's ellipsoids.
    const Eigen::Matrix3d T = beta * 0.5 / (M_PI * M_PI);
    const Eigen::Matrix3d A = cellVectors(phase);
    const Eigen::Vector3d a = A.col(0), b = A.col(1), c = A.col(2);
    view.scene.deleteAllActors();
    const Eigen::Vector4d colour = scenebuild::colorFraction(scenebuild::siteColor(phase.plotControls, site), 1.0);
    GLEllipsoid ellipsoid(QString(), &view.scene, a, b, c, Eigen::Vector3d::Zero(), T, 1.55,
                          Eigen::Matrix3d::Identity(), colour, 100);
    const double e = ellipsoid.size;
    const double s = e < 1e-12 ? 1.0 : e;
    view.setcell(1.5 * s, 1.5 * s, 1.5 * s, phase.alpha, phase.beta, phase.gamma);
    const double L = 1.3 * s;
    const Eigen::Vector3d axes[3] = {a, b, c};
    const char* names[3] = {"a ", "b ", "c "};
    const Eigen::Vector4d colours[3] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    for (int i = 0; i < 3; ++i) {
        const double n = axes[i].norm();
        if (n < 1e-12) continue; // a phase without a cell has no axes to show
        const Eigen::Vector3d u = axes[i] / n;
        GLSpin(QLatin1String(names[i]), &view.scene, 0.5 * L * u, L * u, 0.025 * L, 0.075 * L, 0.165 * L,
               colours[i], true, QString(), dark, 100);
    }
    view.update();
    if (e < 1e-12) view.resetView();
}

void initialize(GLWidget& view, const Eigen::Matrix3d& rotation, const Eigen::Matrix3d& beta,
                const MagMode& phase, int site, bool dark)
{
    view.setViewRotation(rotation);
    draw(view, beta, phase, site, dark);
    view.resetView();
}

} // namespace betapreview
