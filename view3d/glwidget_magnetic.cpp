// The magnetic scene builder of the structure view: moment arrows, envelopes, magnetisation densities,
// local axes and susceptibility ellipsoids of one magnetic domain.
#include "glellipsoid.h"
#include "gllocalref.h"
#include "glscene.h"
#include "glsphs.h"
#include "glspin.h"
#include "gltube.h"
#include "glwidget.h"
#include "scene_settings.h"
#include "scene_steps.h"

#include "model/atominfo.h"
#include "model/magmode.h"

using namespace scenebuild;

namespace {

// The 26 coefficients of a multipole expansion, by order.
Eigen::VectorXd multipoleCoefficients(const Multipoles& m)
{
    // Eigen's comma initialiser needs the five parts to fill the vector exactly, so together they
    // must hold 26 values.
    Eigen::VectorXd v(26);
    v << m.monopoles, m.dipoles, m.quadrupoles, m.octupoles, m.hexadecapoles;
    return v;
}

// One divisor for every order keeps their proportions, and so the shape. `f` must not be zero; the
// caller checks that it is positive.
void divideMultipoles(Multipoles& m, double f)
{
    m.monopoles /= f;
    m.dipoles /= f;
    m.quadrupoles /= f;
    m.octupoles /= f;
    m.hexadecapoles /= f;
}

// One copy of an atom to draw: T is the cell translation that sets the phase of its moment, P the
// scene position where its objects go.
struct Entry
{
    Eigen::Vector3d T, P;
};

} // namespace

// Works in two passes: the first counts the copies to draw so that the budget can be charged up
// front, the second builds the objects site by site and stops at the allowed number. An invalid
// frame or a domain index outside either per-domain list draws nothing.
void scenesteps::drawMagnetic(GLScene& scene, const MagMode& phase, int domain,
                              const std::vector<plotControls::PositionList>& extra, const BlockFrame& frame,
                              const SceneSettings& settings, bool dark, Budget& budget)
{
    if (!frame.valid() || domain < 0 || size_t(domain) >= phase.magneticDomains.size() ||
        size_t(domain) >= phase.magneticCellAtoms.size())
        return;
    const plotControls& pc = phase.plotControls;
    const Domain& D = phase.magneticDomains[size_t(domain)];
    const int arm = D.kDomain;
    // A negative or too large arm index falls back to the phase's single propagation vector.
    const Eigen::Vector3d k = arm >= 0 && size_t(arm) < phase.propagationVectorStar.size()
                                  ? phase.propagationVectorStar[size_t(arm)]
                                  : phase.propagationVector;
    // Only the envelope uses the product with the domain's matrix; the arrow's moment is computed
    // from k itself.
    const Eigen::Vector3d kD = D.R * k;
    const std::vector<AtomInfo*>& atoms = phase.magneticCellAtoms[size_t(domain)];
    const QMap<int, QString> names = siteNames(phase);
    const int res = settings.objectResolution;
    const Eigen::Vector3d a = frame.cell.col(0), b = frame.cell.col(1), c = frame.cell.col(2);
    const bool chi = settings.plotChiEllipsoids && phase.localSusceptibility;
    // The budget cost of one copy, at its upper limit: with envelopes and their edges on it is 3,
    // even for a site that has no envelope. The leading 1 is charged whether or not arrows are
    // shown.
    const long long perEntry = 1 + (settings.plotenvelopes ? 1 : 0) + (settings.plotEnvelopeEdges ? 1 : 0) +
                               (settings.plotmps ? 1 : 0) + (settings.plotlocalrefs ? 1 : 0) + (chi ? 1 : 0);

    // Count first: the copies of every shown site's atoms in the block and their extra positions.
    long long total = 0;
    for (size_t h = 0; h < phase.magneticSites.size(); ++h) {
        if (!siteShown(pc, phase.magneticSites[h])) continue;
        const auto range = magneticAtomRange(phase, domain, int(h));
        for (int i = range.first; i < range.second; ++i)
            if (atoms[size_t(i)]) {
                const Eigen::Vector3d& p = atoms[size_t(i)]->position;
                const long long n = frame.copyCount(p) + static_cast<long long>(matchingExtraPositions(p, extra).size());
                // The cap at 2^60 keeps the running sum away from overflow for huge blocks.
                total = std::min(total + n, (1LL << 60));
            }
    }
    // Whole copies only: with 1000 objects remaining and a cost of 3, 333 copies are allowed and
    // 999 objects charged; of 400 counted copies, 67 are then reported as left out.
    const long long allowed = std::min(total, budget.remaining() / perEntry);
    budget.used += allowed * perEntry;

    long long drawn = 0;
    std::vector<Entry> entries;
    for (size_t h = 0; h < phase.magneticSites.size() && drawn < allowed; ++h) {
        const int s = phase.magneticSites[h];
        if (s < 0 || size_t(s) >= phase.sites.size() || !siteShown(pc, s)) continue;
        // Moment shape, scale, colour and name depend on the site alone, so they are looked up
        // once and reused for all its atoms.
        const SiteMoment site = siteMoment(phase, int(h), frame);
        const double spinScale = siteSpinScale(pc, s);
        const RgbaColor colour = siteColor(pc, s);
        const QString name = names.value(s);
        const auto range = magneticAtomRange(phase, domain, int(h));
        for (int i = range.first; i < range.second && drawn < allowed; ++i) {
            const AtomInfo* atom = atoms[size_t(i)];
            if (!atom) continue;
            // Emptied for each atom so that no copy of the previous one is drawn again. An outside
            // atom gets its translation by rounding down: (1.25, -0.1, 0.5) gives (1, -1, 0). This
            // matches the translation of a block copy when the stored position lies in [0, 1).
            entries.clear();
            for (const Eigen::Vector3d& T : frame.copies(atom->position))
                entries.push_back({T, frame.scene(atom->position + T)});
            // The bond rules' outside atoms that are copies of this one, once per atom.
            for (const Eigen::Vector3d& x : matchingExtraPositions(atom->position, extra))
                entries.push_back({x.array().floor().matrix(), frame.scene(x)});
            for (const Entry& e : entries) {
                if (drawn >= allowed) break;
                ++drawn;
                // The moment is complex; its real part, converted to scene axes, is what the arrow
                // shows.
                const Eigen::Vector3cd cm = momentAt(atom->moment, k, e.T);
                const Eigen::Vector3d Mc = frame.alongAxes(cm.real());
                const Eigen::Vector3d arrow = spinScale * Mc;
                // The test is on the scaled length, so a zero moment or a zero scale gives no
                // arrow, which would have no direction. The description receives the unscaled
                // length: a moment of 2 at scale 0.5 draws an arrow of 1 but is described with 2.
                if (settings.plotspins && arrow.norm() > 1e-6)
                    GLSpin(name, &scene, e.P, arrow, 0.07, 0.3, 0.55, colorFraction(colour, 1.0), false,
                           momentDescription(cm, Mc.norm()), dark, res);
                if (site.elliptical && (settings.plotenvelopes || settings.plotEnvelopeEdges)) {
                    // Computed once for both objects, so the edge has the same axes as the filled
                    // envelope.
                    const EnvelopeDraw env = envelope(atom->moment, atom->totalPhase, k, kD, e.T, site, spinScale, e.P, frame);
                    if (settings.plotenvelopes)
                        scene.addActor(new GLEnvelope(QString(), &scene, e.P, env.A, env.B, env.u, env.v,
                                                      colorFraction(colour, 0.5), res));
                    if (settings.plotEnvelopeEdges)
                        GLTorus(QString(), &scene, e.P, env.A, env.B, env.u, env.v, colorFraction(colour, 1.0), res);
                }
                const double axisLength = siteAtomScale(pc, s) * 3 / 10.0;
                if (atom->multipoles->expansionType == QLatin1String("multipole expansion")) {
                    // A local model is scaled, since the phase is read only.
                    Multipoles model = multipoleModel(*atom);
                    const double f = multipoleDivisor(multipoleCoefficients(model), spinScale);
                    // Without a positive divisor neither the density nor the local axes of this
                    // atom are drawn.
                    if (f > 0) {
                        divideMultipoles(model, f);
                        if (settings.plotmps) {
                            model.displayMode = QStringLiteral("wsum");
                            model.buildCs();
                            GLSphs(QString(), &scene, e.P, model, frame.cell, 3, 3, colorFraction(colour, 1.0), res);
                        }
                        if (settings.plotlocalrefs) GLLocalref(&scene, e.P, model, frame.cell, 0.03, axisLength, res);
                    }
                } else if (atom->multipoles->expansionType == QLatin1String("orbital expansion")) {
                    Multipoles model = multipoleModel(*atom);
                    const double N = model.orbitalCoefficients.norm();
                    if (settings.plotmps && N > 0 && spinScale > 0) {
                        model.displayMode = QStringLiteral("orbitalwsum");
                        // Scales the coefficients to a norm of half the spin scale: norm 4 at
                        // scale 0.5 is divided by 16 and becomes 0.25. The checks above keep both
                        // divisions away from zero.
                        model.orbitalCoefficients /= 2 * N / spinScale;
                        model.buildOrbNormCs();
                        GLSphs(QString(), &scene, e.P, model, frame.cell, 3, 3, colorFraction(colour, 1.0), res);
                    }
                    // Tests the atom's own coefficients for exact zeros, independently of the
                    // density, so the axes can appear with densities switched off.
                    if (settings.plotlocalrefs && !atom->multipoles->orbitalCoefficients.isZero(0))
                        GLLocalref(&scene, e.P, model, frame.cell, 0.03, axisLength, res);
                }
                if (chi) {
                    // Drawn for any expansion type and even where the arrow was skipped. The size
                    // follows the strength of the applied field and the spin scale, so it is zero
                    // without a field.
                    const Eigen::Matrix3d T = phase.localChi2ADP(atom->localChi) / kTwoPiSquared;
                    scene.addActor(new GLEllipsoid(name, &scene, a, b, c, e.P, T,
                                                   phase.appliedField.norm() * 2.2 * spinScale,
                                                   Eigen::Matrix3d::Identity(), colorFraction(colour, 1.0), res));
                }
            }
        }
    }
    // Reported in atom copies, not in objects, although the budget counts objects.
    if (allowed < total) budget.leaveOut(QStringLiteral("%1 magnetic atom copies").arg(total - drawn));
}

// Uses the outside atoms stored by the last nuclear build, so that build has to come first. The
// budget is a fresh one from the settings, and it is reported after drawing, when what was left
// out is known.
void GLWidget::buildMagnetic(const MagMode& phase, int domain, const SceneSettings& settings)
{
    Budget budget(settings.objectBudget);
    scenesteps::drawMagnetic(scene, phase, domain, bondExtraAtoms, scenesteps::viewFrame(*this), settings,
                             settings.darkMode, budget);
    scenesteps::reportBudget(*this, budget);
}
