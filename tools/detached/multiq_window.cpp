/*
 * Draws the moments of a multi-q structure into the frame's 3D view and adds a menu toggle for
 * cones. plot fills the view from the first phase; magplot has to follow it, since it reads the
 * cell and the outside atoms left there. magplot looks up the rotating phase of the sites, gets
 * the summed positions, and draws arrows, envelopes, cones, edges, multipoles and local references
 * as the toggles ask. The ellipse and cone are drawn at half the scaled moment lengths, so the
 * factors in those branches belong together.
 */
#include "multiq_window.h"
#include "ui_detached_frame.h"

#include "multik_calc.h"

#include "app/app_host.h"
#include "model/atominfo.h"
#include "model/magmode.h"
#include "view3d/glbond.h"
#include "view3d/gllocalref.h"
#include "view3d/glscene.h"
#include "view3d/glsphs.h"
#include "view3d/glspin.h"
#include "view3d/gltube.h"
#include "view3d/glwidget.h"
#include "view3d/scene_settings.h"
#include "view3d/scene_steps.h"
#include "widgets/app_settings.h"

#include <QAction>
#include <QMenu>
#include <complex>

namespace {

constexpr double kPi = 3.14159265358979323846;

Eigen::VectorXd multipoleCoefficients(const Multipoles& m)
{
    // The comma initializer needs the five blocks to fill the 26 entries exactly; Eigen asserts on
    // a mismatch when assertions are on.
    Eigen::VectorXd v(26);
    v << m.monopoles, m.dipoles, m.quadrupoles, m.octupoles, m.hexadecapoles;
    return v;
}

} // namespace

Multiq_window::Multiq_window(QWidget* parent)
    : DetachedFrame(parent, detachedgeometry::Window::MultiQ, tr("Multi-q unit cell plot"))
{
    hidePhaseNumber();
    cones = new QAction(tr("Cones"), this);
    cones->setObjectName(QStringLiteral("actionCones"));
    cones->setCheckable(true);
    // Without a host the toggle starts off. setChecked does not emit triggered, so the initial
    // state causes no redraw.
    cones->setChecked(host && host->preferences().plotCones);
    ui->menuObjects->insertAction(ui->actionMultipoles, cones);
    connect(cones, &QAction::triggered, this, [this] { refresh(); });
}

void Multiq_window::plot()
{
    if (!host || host->phaseList().empty()) return;
    const MagMode& first = *host->phaseList().front();
    if (first.cellAtoms.empty()) return;
    glWidget->fillBoxNuclear(first, structureSettings());
}

// The moments summed over the phases at every copy of the first phase's magnetic atoms (multik_calc.h);
// the structure drawing of the same pass has set the view's cell and the bond rules' outside atoms.
void Multiq_window::magplot()
{
    if (!host || host->phaseList().empty()) return;
    // Null entries are dropped first, so SiteRotation::phase indexes this vector and not the
    // host's list.
    std::vector<const MagMode*> phases;
    for (const MagMode* p : host->phaseList())
        if (p) phases.push_back(p);
    if (phases.empty() || phases.front()->cellAtoms.empty()) return;
    const MagMode& first = *phases.front();
    const scenebuild::BlockFrame frame = scenesteps::viewFrame(*glWidget);
    if (!frame.valid()) return;
    std::vector<multik::SiteRotation> rotations;
    for (std::size_t j = 0; j < first.magneticSites.size(); ++j)
        rotations.push_back(multik::rotatingPhase(phases, int(j), frame));
    const std::vector<multik::Position> drawn =
        multik::positions(phases, ui->domnum->value(), frame, glWidget->bondExtraAtoms, rotations);

    GLScene& scene = glWidget->scene;
    const QMap<int, QString> names = scenebuild::siteNames(first);
    const bool dark = host->preferences().darkMode;
    const bool spins = isOn(Toggle::Spins), envelopes = isOn(Toggle::Envelopes),
               edges = isOn(Toggle::EnvelopeEdges), withCones = cones->isChecked(),
               multipoles = isOn(Toggle::Multipoles), localRefs = isOn(Toggle::LocalReferences);
    const int res = resolution;
    const std::vector<AtomInfo*>& firstAtoms = first.magneticCellAtoms.front();

    for (const multik::Position& pos : drawn) {
        const int s = first.magneticSites[std::size_t(pos.site)];
        const Eigen::Vector4d opaque = scenebuild::colorFraction(scenebuild::siteColor(first.plotControls, s), 1.0);
        const Eigen::Vector4d half = scenebuild::colorFraction(scenebuild::siteColor(first.plotControls, s), 0.5);
        // The arrow takes the moment converted by the frame, while its label keeps the components
        // along a, b, c.
        const Eigen::Vector3d R = frame.alongAxes(pos.R);
        if (spins && R.norm() > 1e-6)
            GLSpin(names.value(s), &scene, pos.P, R, 0.07, 0.3, 0.55, opaque, false, multik::spinLabel(pos.R, pos.A),
                   dark, res);

        // rotations holds one entry per magnetic site of the first phase, in order, so the site
        // ordinal is a valid index.
        const multik::SiteRotation& r = rotations[std::size_t(pos.site)];
        // A rotating phase that adds nothing here (its site hidden, no atom) has no ellipse to draw.
        if (r.phase >= 0 && pos.rotatingContributes && (envelopes || edges)) {
            // Takes the atom's own phase, given in turns, out of the coefficient. For C = a + ib
            // and phi = 0.25 the factor is -i, so W = b - ia: W1 comes from b and W2 from -a.
            const Eigen::Vector3cd W = pos.C * std::exp(std::complex<double>(0, -2 * kPi * pos.phi));
            const Eigen::Vector3d W1 = frame.alongAxes(W.real()), W2 = frame.alongAxes(W.imag());
            const Eigen::Vector3d Rc = frame.alongAxes(pos.Rs);
            // Centre of the ellipse: the atom itself, or half the static part away from it when a
            // cone is drawn.
            Eigen::Vector3d Q = pos.P;
            if (Rc.norm() > 1e-6 && withCones) {
                // The cone's apex on the atom, its base the ellipse around the static part's tip.
                Q = pos.P + Rc / 2;
                // With |Rc| = 4 the ellipse lies 2 from the atom and the cone is 2 high. The shift
                // by 0.001 Rc keeps the cone's base out of the envelope's plane. Being inside this
                // branch, the cone is absent when envelopes and edges are both off.
                scene.addActor(new GLCone(QString(), &scene, Q + 0.001 * Rc, Rc, r.radius, 0.5 * Rc.norm(), half, res,
                                          r.E1, r.E2));
            }
            if (envelopes) scene.addActor(new GLEnvelope(QString(), &scene, Q, r.E1, r.E2, W1, W2, half, res));
            if (edges) {
                GLTorus(QString(), &scene, Q, r.E1, r.E2, W1, W2, opaque, res);
                // With a static part but no cone, a rod shows the rotating moment of this copy
                // inside the edge.
                if (Rc.norm() > 1e-6 && !withCones) {
                    const Eigen::Vector3d k = phases[std::size_t(r.phase)]->propagationVector;
                    // The phase factor is the one used in multik::positions, so w is what R has
                    // beyond Rs. A w of length 4 gives an offset of 1 and a rod vector of length
                    // 2, the same half as in SiteRotation::radius.
                    const Eigen::Vector3d w = frame.alongAxes(
                        r.scale * (pos.C * std::exp(std::complex<double>(0, 2 * kPi * k.dot(pos.T)))).real());
                    scene.addActor(
                        new GLBond(QString(), &scene, Q + w / 4, w / 2, 0.025 * r.scale, opaque, opaque, false, res));
                }
            }
        }

        if ((multipoles || localRefs) && std::size_t(pos.atom) < firstAtoms.size() && firstAtoms[std::size_t(pos.atom)]) {
            // Stays on the first domain's atom when the chosen domain has no list, a shorter one
            // or a null entry.
            const std::vector<AtomInfo*>* own = &firstAtoms;
            const int d = ui->domnum->value() - 1;
            if (d >= 0 && std::size_t(d) < first.magneticCellAtoms.size() &&
                std::size_t(pos.atom) < first.magneticCellAtoms[std::size_t(d)].size() &&
                first.magneticCellAtoms[std::size_t(d)][std::size_t(pos.atom)])
                own = &first.magneticCellAtoms[std::size_t(d)];
            Multipoles model = multipoleModel(*(*own)[std::size_t(pos.atom)]);
            // This skip and the one on the divisor end the pass for this position, which loses
            // nothing while the block is last; drawing added after it would be skipped too.
            if (model.expansionType != QLatin1String("multipole expansion")) continue;
            const double spinScale = scenebuild::siteSpinScale(first.plotControls, s);
            const double f = scenebuild::multipoleDivisor(multipoleCoefficients(model), spinScale);
            // Rejects NaN as well as zero and negative divisors.
            if (!(f > 0)) continue;
            model.monopoles /= f;
            model.dipoles /= f;
            model.quadrupoles /= f;
            model.octupoles /= f;
            model.hexadecapoles /= f;
            if (multipoles) {
                // buildCs runs on the scaled coefficients with the display mode set, so both steps
                // stay ahead of it.
                model.displayMode = QStringLiteral("wsum");
                model.buildCs();
                GLSphs(QString(), &scene, pos.P, model, frame.cell, 3, 3, opaque, res);
            }
            if (localRefs)
                GLLocalref(&scene, pos.P, model, frame.cell, 0.03, scenebuild::siteAtomScale(first.plotControls, s) * 3 / 10.0,
                           res);
        }
    }
}
