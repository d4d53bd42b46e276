// Nuclear scene: the bonds and coordination polyhedra of the bond rules and the atoms bonds reach outside
// the plotted block.
#include "glbond.h"
#include "glplane.h"
#include "glscene.h"
#include "glsphere.h"
#include "scene_settings.h"
#include "scene_steps.h"

#include "model/magmode.h"

#include <algorithm>

using namespace scenebuild;

namespace {

// A rule row of 26 columns; rows stored shorter read as zeros beyond their end.
Eigen::RowVectorXd ruleRow(const Eigen::MatrixXd& rules, Eigen::Index r)
{
    // A stored row of 10 columns fills entries 0 to 9 and leaves the rest zero; columns beyond
    // BondColumnCount are dropped. The reads by column name in drawBonds rely on this fixed width.
    Eigen::RowVectorXd row = Eigen::RowVectorXd::Zero(plotControls::BondColumnCount);
    const Eigen::Index n = std::min<Eigen::Index>(rules.cols(), plotControls::BondColumnCount);
    row.head(n) = rules.row(r).head(n);
    return row;
}

} // namespace

// Runs one bond search per rule and draws up to three layers from it: bonds, polyhedra, and the
// atoms that lie outside the block. The search also runs when nothing is plotted, because the
// caller keeps the outside positions whatever the settings are.
std::vector<plotControls::PositionList> scenesteps::drawBonds(GLScene& scene, const MagMode& phase,
                                                              const QMap<int, QString>& names,
                                                              const BlockFrame& frame,
                                                              const SceneSettings& settings, Budget& budget)
{
    const plotControls& pc = phase.plotControls;
    const Eigen::MatrixXd& rules = pc.bonds;
    const int res = settings.objectResolution;
    const int sites = int(phase.sites.size());
    std::vector<plotControls::PositionList> allExtra;
    const Eigen::Vector3d& lo = frame.lower;
    const Eigen::Vector3d& hi = frame.upper;

    for (Eigen::Index r = 0; r < rules.rows(); ++r) {
        const Eigen::RowVectorXd rule = ruleRow(rules, r);
        const MagMode::BondSearch found = phase.findBonds(int(r), lo.x(), hi.x(), lo.y(), hi.y(), lo.z(), hi.z());
        // Stored before any drawing or budget check, so entry r belongs to rule r even if nothing
        // of that rule is drawn.
        allExtra.push_back(found.outside);
        const std::vector<Eigen::Vector4d>& centres = found.centres;
        const std::vector<plotControls::PositionList>& neighbours = found.neighbours;
        const QList<int>& open = found.open;

        if (flag(rule[plotControls::ShowBonds]) == 1 && settings.plotBonds) {
            std::vector<BondDraw> bonds = ruleBonds(phase, rule, centres, neighbours, names, frame);
            // Bonds are cut, not refused as a whole: with 500 bonds and room for 300, the first
            // 300 are drawn and 200 are reported as left out.
            if (static_cast<long long>(bonds.size()) > budget.remaining()) {
                const long long kept = budget.remaining();
                budget.leaveOut(QStringLiteral("%1 bonds").arg(static_cast<long long>(bonds.size()) - kept));
                bonds.resize(size_t(kept));
            }
            // Charged after the cut, so the count covers just the bonds that are drawn.
            budget.used += static_cast<long long>(bonds.size());
            for (const BondDraw& d : bonds) {
                auto* bond = new GLBond(QString(), &scene, d.centre, d.axis, d.radius, d.colours.a, d.colours.b,
                                        d.colours.split, res);
                bond->pickingText = d.text;
                scene.addActor(bond);
            }
        }

        if (flag(rule[plotControls::PolyhedronStyle]) > 0 && settings.plotPolyhedra) {
            // The lists are read in parallel; testing both lengths keeps neighbours[c] in range.
            for (size_t c = 0; c < centres.size() && c < neighbours.size(); ++c) {
                const plotControls::PositionList& rows = neighbours[c];
                // The open list holds indices into centres, and those centres get no polyhedron.
                // Three or fewer corners lie in one plane and enclose no volume.
                if (open.contains(int(c)) || rows.rows() <= 3) continue;
                // A convex polyhedron of n corners has at most 2n - 4 faces and 3n - 6 edges.
                const long long n = rows.rows();
                // The two bounds add up to 5n - 10, so 5n covers them: an octahedron with n = 6 is
                // charged 30 for its 8 faces and 12 edges. A refusal ends the polyhedra of this
                // rule only; the next rule tries again.
                if (!budget.take(5 * n, QStringLiteral("coordination polyhedra"))) break;
                const Eigen::Vector3d centre = centres[c].head<3>();
                std::vector<Eigen::Vector3d> offsets;
                // The corners become Cartesian vectors from the centre: the fractional difference
                // is taken first, then multiplied by the cell matrix. The place of the centre
                // itself goes to GLPolyhedron separately.
                for (Eigen::Index m = 0; m < rows.rows(); ++m)
                    offsets.push_back(frame.cell * (rows.row(m).head<3>().transpose() - centre));
                // Column 3 of a position is its site index. The neighbours' colour comes from the
                // first row, which exists because more than three rows are required above.
                const PolyhedronColours colours = polyhedronColours(rule, siteColor(pc, flag(centres[c][3])),
                                                                    siteColor(pc, flag(rows(0, 3))));
                GLPolyhedron(&scene, frame.scene(centre), frame.centre,
                             polyhedronFaces(offsets, rule[plotControls::FaceMinDistance]), colours.face,
                             rule[plotControls::FaceAlpha], rule[plotControls::FaceMinDistance], colours.edge,
                             rule[plotControls::EdgeAlpha], rule[plotControls::EdgeRadius], res);
            }
        }

        // These atoms are the far ends of bonds and the corners of polyhedra, so they appear only
        // when atoms are plotted along with at least one of the two.
        if (settings.plotatoms && (settings.plotBonds || settings.plotPolyhedra)) {
            const plotControls::PositionList& extra = allExtra.back();
            for (Eigen::Index e = 0; e < extra.rows(); ++e) {
                const int s = flag(extra(e, 3));
                // The index is checked against the site list before it reads a scale, colour or
                // name; sites that are not shown are skipped without a charge.
                if (s < 0 || s >= sites || !siteShown(pc, s)) continue;
                if (!budget.take(1, QStringLiteral("atoms outside the block"))) break;
                const double radius = siteAtomScale(pc, s) * 0.25 / 10;
                const Eigen::Vector3d x = extra.row(e).head<3>().transpose();
                // A single RGBA column gives the sphere one colour; the split colouring of
                // drawAtoms is not applied here.
                Eigen::MatrixXd colour(4, 1);
                colour.col(0) = colorFraction(siteColor(pc, s), 1.0);
                auto* sphere = new GLSphere(names.value(s), &scene, frame.scene(x), radius, colour, false, res);
                sphere->labelOffset = Eigen::Vector3d::Constant(radius + 0.01);
                sphere->pickingText = positionText(x);
                scene.addActor(sphere);
            }
        }
    }
    return allExtra;
}
