/*
 * Builds a small phase, places its atoms as spheres in a shown view, and measures what the view
 * draws. A test takes a phase from tetragonalPhase, makes a ShownView and hands both to addAtoms,
 * whose result tells where each atom is in the scene. pixelOf then predicts an atom's pixel, to be
 * used for mouse events or compared with the picture that grab returns, and foreground finds the
 * centre of what was drawn there. The prediction uses the view's present box and rotation, so it
 * has to be made anew after either changes.
 */
#include "view_fixture.h"

#include "test_process.h"

#include "symmetry/spacegroupsymbols.h"
#include "symmetry/symmetry_operator.h"
#include "view3d/glsphere.h"

#include <QDir>
#include <QTest>
#include <cmath>
#include <map>

namespace viewtest {

// The cell, operators and sites are all in place before gencell runs. The order of the sites
// matters to addAtoms, which numbers equal labels as they come: the iron at (1/2 0 1/4) is Fe1
// because it is pushed first.
std::unique_ptr<MagMode> tetragonalPhase()
{
    auto p = std::make_unique<MagMode>();
    p->setCell(4.0, 4.0, 6.0, 90.0, 90.0, 90.0);
    SpaceGroupSymbols sg;
    // Has to run before sg.operators is copied below.
    sg.getGenerators(QStringLiteral("P4/mmm"));
    p->spaceGroup = QStringLiteral("P4/mmm");
    p->operators = sg.operators;
    p->setCenteringLabel();
    p->sites.push_back(new AtomInfo("FE", Eigen::Vector3d(0.5, 0, 0.25), 0.945, 0, 1, 0));
    p->sites.push_back(new AtomInfo("FE", Eigen::Vector3d(0, 0, 0), 0.945, 0, 1, 0));
    p->sites.push_back(new AtomInfo("O", Eigen::Vector3d(0, 0, 0.5), 0.5803, 0, 1, 0));
    p->rebuildCell = true;
    p->gencell();
    return p;
}

QString pickingText(const Eigen::Vector3d& f)
{
    // Rounding to five decimals takes off the noise of computed positions before the fraction is
    // written: 0.49999999 becomes 0.5.
    const auto five = [](double x) { return std::round(x * 1e5) / 1e5; };
    return QStringLiteral("(%1 %2 %3)")
        .arg(Symmetry_operator::writeFraction(five(f.x()), false),
             Symmetry_operator::writeFraction(five(f.y()), false),
             Symmetry_operator::writeFraction(five(f.z()), false));
}

std::vector<Placed> addAtoms(GLWidget& view, const MagMode& phase, double radius)
{
    // Goes first, because the scene positions below are made from the view's own cell vectors.
    view.setcell(phase.a, phase.b, phase.c, phase.alpha, phase.beta, phase.gamma);
    const QCPRange ra = view.cellBoundaryA, rb = view.cellBoundaryB, rc = view.cellBoundaryC;
    const Eigen::Vector3d centre = ((ra.lower + ra.upper) * view.cellA + (rb.lower + rb.upper) * view.cellB +
                                    (rc.lower + rc.upper) * view.cellC) /
                                   2;
    // Counted ahead of the placing, since whether the first site of a label gets a number depends
    // on the sites after it.
    std::map<std::string, int> count;
    for (const AtomInfo* s : phase.sites)
        ++count[s->label];
    std::map<std::string, int> seen;
    std::vector<Placed> placed;
    int first = 0;
    for (const AtomInfo* s : phase.sites) {
        // Keeps the first letter and lowers the rest: "FE" becomes "Fe".
        QString name = QString::fromStdString(s->label.substr(0, 1)) +
                       QString::fromStdString(s->label.substr(1)).toLower();
        const int k = ++seen[s->label];
        if (count[s->label] > 1) name += QString::number(k);
        Eigen::MatrixXd colour(4, 1);
        colour << (s->label == "O" ? 1.0 : 0.8), (s->label == "O" ? 0.1 : 0.3), 0.1, 1.0;
        // Sets the second site of a label apart by its blue channel: Fe1 is (0.8, 0.3, 0.1) and
        // Fe2 (0.8, 0.3, 0.9).
        if (k == 2) colour(2, 0) = 0.9;
        // One cell more than the floor, for an atom whose own fraction is at or near 1: with a
        // range from 0, the shift of -1 brings it to 0. Shifts that prove too many are dropped by
        // the test of the bounds.
        const auto from = [](const QCPRange& r) { return int(std::floor(r.lower)) - 1; };
        const auto to = [](const QCPRange& r) { return int(std::ceil(r.upper)); };
        // The atoms of a site are the run from the previous site's end up to its own cellAtomEnd,
        // which is exclusive; this holds only while the sites are walked in order.
        for (int i = first; i < s->cellAtomEnd; ++i)
            for (int x = from(ra); x <= to(ra); ++x)
                for (int y = from(rb); y <= to(rb); ++y)
                    for (int z = from(rc); z <= to(rc); ++z) {
                        const Eigen::Vector3d f =
                            phase.cellAtoms[size_t(i)]->position + Eigen::Vector3d(x, y, z);
                        // Keeps atoms lying on the block's faces despite rounding. With ranges of
                        // 0 to 1 an atom at the origin appears at all 8 corners, and one at (0 0
                        // 1/2) on 4 edges.
                        const double eps = 1e-6;
                        if (f.x() < ra.lower - eps || f.x() > ra.upper + eps || f.y() < rb.lower - eps ||
                            f.y() > rb.upper + eps || f.z() < rc.lower - eps || f.z() > rc.upper + eps)
                            continue;
                        const Eigen::Vector3d S =
                            f.x() * view.cellA + f.y() * view.cellB + f.z() * view.cellC - centre;
                        auto* sphere = new GLSphere(name, &view.scene, S, radius, colour, false, 40);
                        sphere->pickingText = pickingText(f);
                        sphere->labelOffset = Eigen::Vector3d::Constant(radius + 0.01);
                        view.scene.addActor(sphere);
                        // The same pointer that went to the scene, so an entry's sphere may be
                        // used only as long as that sphere lives.
                        placed.push_back({name, f, S, sphere});
                    }
        first = s->cellAtomEnd;
    }
    return placed;
}

// Waits until the window is exposed and keeps the outcome in `exposed` for the test to assert on,
// as GoogleTest's ASSERT macros cannot be used in a constructor.
ShownView::ShownView(int w, int h) : view(std::make_unique<OpenView>())
{
    view->statusBar = &bar;
    view->selectionEnabled = true;
    view->resize(w, h);
    view->show();
    exposed = QTest::qWaitForWindowExposed(view.get());
}

ShownView::~ShownView() = default;

// Depth plays no part, the projection being parallel. With a box of -10 to 10 over 400 pixels, x =
// 5 falls on column 300; y is measured down from boxTop.
QPoint pixelOf(const GLWidget& view, const Eigen::Vector3d& p)
{
    const Eigen::Vector3d v = view.trackball.getRotationMatrix().linear() * p;
    const double x = (v.x() - view.boxLeft) / (view.boxRight - view.boxLeft) * view.width();
    const double y = (view.boxTop - v.y()) / (view.boxTop - view.boxBottom) * view.height();
    // floor and not a plain cast, which would bring a point just left of the window, at -0.5, to
    // column 0 instead of -1.
    return QPoint(int(std::floor(x)), int(std::floor(y)));
}

// Without a name, or when neither the variable nor the run gives a folder, the picture is returned
// and nothing is written.
QImage grab(GLWidget& view, const QString& name)
{
    QImage image = view.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    const QByteArray asked = qgetenv("QUORVEX_SCREENSHOTS");
    const QString folder = asked.isEmpty() ? runFolder() : QString::fromLocal8Bit(asked);
    if (!name.isEmpty() && !folder.isEmpty()) image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
    return image;
}

QPointF foreground(const QImage& image, const QColor& colour, int tolerance, QRect within)
{
    if (within.isEmpty()) within = image.rect();
    // Clipping keeps pixelColor inside the image. A rectangle wholly outside becomes empty here,
    // after the test above, so the loops do nothing and the result is (-1, -1).
    within &= image.rect();
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // One channel is enough, and the tolerance itself still counts as background: against
            // 255 with 30, 225 is background and 224 is not.
            if (std::abs(c.red() - colour.red()) > tolerance ||
                std::abs(c.green() - colour.green()) > tolerance ||
                std::abs(c.blue() - colour.blue()) > tolerance) {
                sx += x;
                sy += y;
                ++n;
            }
        }
    return n ? QPointF(sx / n, sy / n) : QPointF(-1, -1);
}

} // namespace viewtest
