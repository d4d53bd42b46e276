#pragma once

// A shown structure view holding a phase built with the core, for the structure-view tests. The atoms are
// placed the way the nuclear scene builder places them (every copy of a unit-cell atom inside the plotted
// block, scene position p.a + p.b + p.c minus the block centre, picking text "(x y z)" of the copy's
// fractions), without the builder itself.

#include "model/magmode.h"
#include "view3d/glwidget.h"

#include <QImage>
#include <QStatusBar>
#include <QString>
#include <memory>
#include <ostream>
#include <vector>

// Readable texts in the test messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace viewtest {

// P4/mmm, a = b = 4, c = 6: Fe1 at (1/2 0 1/4), Fe2 at (0 0 0), O at (0 0 1/2).
std::unique_ptr<MagMode> tetragonalPhase();

// One placed atom.
struct Placed
{
    QString name;
    Eigen::Vector3d fractional, scene;
    GLSphere* sphere;
};

// setcell with the phase's cell, then one sphere per copy of each unit-cell atom in the block; names by
// element with a number when an element has several sites (Fe1, Fe2, O).
std::vector<Placed> addAtoms(GLWidget& view, const MagMode& phase, double radius = 0.4);

// The picking text of a fractional position, "(1/2 0 1/4)".
QString pickingText(const Eigen::Vector3d& f);

// A subclass that opens the protected GL entry points to the tests.
struct OpenView : GLWidget
{
    using GLWidget::resizeGL;
};

// A view shown as its own window of w x h pixels with a status bar beside it; clicks select.
struct ShownView
{
    ShownView(int w = 400, int h = 300);
    ~ShownView();
    std::unique_ptr<OpenView> view;
    QStatusBar bar;
    bool exposed = false;
};

// Pixel (column, row from the top) of a scene point under the view's box and rotation, computed from the
// box alone (not through the view's own matrices).
QPoint pixelOf(const GLWidget& view, const Eigen::Vector3d& scenePoint);

// The framebuffer as drawn, saved as <name>.png too when a name is given: into the folder that
// QUORVEX_SCREENSHOTS names, else into the run's temporary folder.
QImage grab(GLWidget& view, const QString& name = QString());

// Mean position of the pixels that differ from the background by more than `tolerance` in some channel,
// within the rectangle (the whole image when empty); (-1, -1) when none.
QPointF foreground(const QImage& image, const QColor& background, int tolerance = 30, QRect within = QRect());

} // namespace viewtest
