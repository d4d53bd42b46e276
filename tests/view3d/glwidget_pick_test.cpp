// Clicks on the structure view of a phase built with the core: the read-outs in the status bar against
// distances and angles computed from the fractional positions and the metric tensor of the cell.
#include "gl_test_support.h"
#include "view_fixture.h"

#include "view3d/glbond.h"
#include "view3d/glsphere.h"
#include "view3d/glspin.h"

#include <QLabel>
#include <QPalette>
#include <QSettings>
#include <QTest>
#include <QTextDocumentFragment>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

using namespace viewtest;

namespace {

class Pick : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!glTestDisplay()) GTEST_SKIP() << "no display: OpenGL is not available";
        QSettings().clear();
        shown = std::make_unique<ShownView>(400, 400);
        ASSERT_TRUE(shown->exposed);
        phase = tetragonalPhase();
        view().cellBoundaryA = QCPRange(0, 2);
        view().cellBoundaryB = QCPRange(0, 2);
        view().cellBoundaryC = QCPRange(0, 0.3); // Fe2 at z = 0 and Fe1 at z = 1/4; no atom covers another
        atoms = addAtoms(view(), *phase, 0.3);
        view().setbox(-5, 5, -5, 5, view().getbox()[4], view().getbox()[5]);
        grab(view(), "glwidget_pick_scene");
    }
    GLWidget& view() { return *shown->view; }
    const Placed& atom(const QString& name, const Eigen::Vector3d& f)
    {
        for (const Placed& p : atoms)
            if (p.name == name && (p.fractional - f).norm() < 1e-9) return p;
        ADD_FAILURE() << "no atom " << name.toStdString() << " at " << f.transpose();
        return atoms.front();
    }
    void click(const Eigen::Vector3d& scenePoint, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(&view(), Qt::LeftButton, modifiers, pixelOf(view(), scenePoint));
    }
    // The read-out beside its swatch, as the status bar shows it ("" while hidden).
    QLabel* readOut() const { return shown->bar.findChild<QLabel*>(QStringLiteral("readOut")); }
    QString message() const
    {
        const QLabel* label = readOut();
        if (!label || label->isHidden()) return QString();
        const QString shown = QTextDocumentFragment::fromHtml(label->text()).toPlainText();
        return shown.startsWith(swatchMark) ? shown.mid(2) : shown;
    }
    static constexpr QChar swatchMark = QChar(0x25A0); // a filled square before the text

    // Distance from fractional coordinates through the metric tensor G = A^T A of the phase's cell.
    double distance(const Eigen::Vector3d& f0, const Eigen::Vector3d& f1) const
    {
        const Eigen::Vector3d d = f0 - f1;
        const Eigen::Vector3d abc(phase->a, phase->b, phase->c);
        return std::sqrt((d.cwiseProduct(abc)).squaredNorm()); // orthogonal axes
    }

    std::unique_ptr<ShownView> shown;
    std::unique_ptr<MagMode> phase;
    std::vector<Placed> atoms;
};

const Eigen::Vector3d fe1a(0.5, 0, 0.25), fe1b(0, 0.5, 0.25), fe2o(0, 0, 0);

} // namespace

TEST_F(Pick, ClickShowsTheAtomAndItsFractionalPosition)
{
    click(atom("Fe1", fe1a).scene);
    EXPECT_EQ(message(), QString("Fe1 at (1/2 0 1/4)"));
    EXPECT_EQ(view().selectionText(), message());
    ASSERT_EQ(view().selectedSpheres.size(), 1u);
    EXPECT_EQ(view().selectedSpheres.front(), atom("Fe1", fe1a).sphere);
    EXPECT_TRUE(atom("Fe1", fe1a).sphere->selected);
    // The atom's colour is the swatch; the text keeps the bar's own colour.
    const SceneColor& c = atom("Fe1", fe1a).sphere->color;
    EXPECT_TRUE(readOut()->text().contains(QColor::fromRgbF(double(c[0]), double(c[1]), double(c[2])).name()))
        << readOut()->text().toStdString();
    EXPECT_TRUE(shown->bar.styleSheet().isEmpty());
    EXPECT_TRUE(readOut()->styleSheet().isEmpty());
    click(atom("Fe2", Eigen::Vector3d(1, 1, 0)).scene);
    EXPECT_EQ(message(), QString("Fe2 at (1 1 0)"));
    EXPECT_FALSE(atom("Fe1", fe1a).sphere->selected);

    // Empty space clears everything.
    QTest::mouseClick(&view(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    EXPECT_TRUE(message().isEmpty());
    EXPECT_TRUE(view().selectedSpheres.empty());
    EXPECT_TRUE(shown->bar.styleSheet().isEmpty());

    // Ctrl alone pans, it never picks; a release away from the press picks nothing.
    click(atom("Fe1", fe1a).scene, Qt::ControlModifier);
    EXPECT_TRUE(view().selectedSpheres.empty());
    const QPoint p = pixelOf(view(), atom("Fe1", fe1a).scene);
    QTest::mousePress(&view(), Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseRelease(&view(), Qt::LeftButton, Qt::NoModifier, p + QPoint(2, 0));
    EXPECT_TRUE(view().selectedSpheres.empty());
    // Without selection enabled a click does nothing.
    view().selectionEnabled = false;
    click(atom("Fe1", fe1a).scene);
    EXPECT_TRUE(view().selectedSpheres.empty());
}

// On a dark bar (the dark theme's #363434) a pure blue atom reads in the bar's light text colour, its blue
// only in a swatch no wider than a line of text; a message of others hides the read-out.
TEST_F(Pick, DarkBarReadsInItsTextColourWithTheAtomColourAsASwatch)
{
    QPalette dark = shown->bar.palette();
    dark.setColor(QPalette::Window, QColor(0x36, 0x34, 0x34));
    dark.setColor(QPalette::WindowText, QColor(0xe0, 0xe0, 0xe0));
    shown->bar.setPalette(dark);
    shown->bar.resize(600, 30);
    shown->bar.show();
    GLSphere* fe = atom("Fe1", fe1a).sphere;
    fe->color = {{0.f, 0.f, 1.f, 1.f}};
    click(atom("Fe1", fe1a).scene);
    ASSERT_EQ(message(), QString("Fe1 at (1/2 0 1/4)"));
    const QImage image = readOut()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int light = 0, blue = 0, left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (p.lightness() > 170) ++light;
            if (p.blue() > 200 && p.red() < 60 && p.green() < 60) {
                ++blue;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    EXPECT_GT(light, 20); // the text, in the palette's light colour
    EXPECT_GT(blue, 4);   // the swatch
    const int lineHeight = readOut()->fontMetrics().height();
    EXPECT_LE(right - left, lineHeight) << "swatch from " << left << " to " << right;

    shown->bar.showMessage(QStringLiteral("another message"));
    EXPECT_TRUE(readOut()->isHidden());
    shown->bar.clearMessage();
    EXPECT_FALSE(readOut()->isHidden());
}

TEST_F(Pick, ShiftClicksGiveDistancesAndAngles)
{
    const Placed &A = atom("Fe1", fe1a), &B = atom("Fe1", fe1b), &C = atom("Fe2", fe2o);
    click(A.scene);
    click(B.scene, Qt::ShiftModifier);
    // sqrt(2^2 + 2^2) = 2.8284271 reads 2.828.
    EXPECT_NEAR(distance(fe1a, fe1b), 2.8284271, 1e-7);
    EXPECT_EQ(message(), QString("Fe1-Fe1 distance: 2.828 \u212B"));
    ASSERT_EQ(view().scene.extraObjects.size(), 1u); // no drawn bond joins them: a read-out bond
    auto* marker = dynamic_cast<GLBond*>(view().scene.extraObjects.at(0));
    ASSERT_TRUE(marker);
    EXPECT_TRUE(marker->position.isApprox((A.scene + B.scene) / 2));
    EXPECT_NEAR(marker->axisVector.norm(), (A.scene - B.scene).norm(), 1e-12);

    click(C.scene, Qt::ShiftModifier);
    // Angle Fe1(1/2 0 1/4) - Fe1(0 1/2 1/4) - Fe2(0 0 0) from the Cartesian vectors of the tetragonal cell.
    const Eigen::Vector3d u(2, -2, 0), w(0, -2, -1.5);
    const double expected = std::round(std::acos(u.dot(w) / (u.norm() * w.norm())) * 180 / M_PI * 100) / 100;
    EXPECT_EQ(message(), QString("Fe1-Fe1-Fe2 angle: %1 \u00B0").arg(QString::number(expected, 'g', 6)));
    EXPECT_EQ(view().scene.extraObjects.size(), 2u);

    // A second Shift-click on a listed atom changes nothing: no distance 0, no zero-length bond.
    click(C.scene, Qt::ShiftModifier);
    ASSERT_EQ(view().selectedSpheres.size(), 3u);
    EXPECT_EQ(view().selectedSpheres[2], C.sphere);
    EXPECT_EQ(message(), QString("Fe1-Fe1-Fe2 angle: %1 \u00B0").arg(QString::number(expected, 'g', 6)));
    for (const auto& e : view().scene.extraObjects)
        EXPECT_GT(dynamic_cast<GLBond*>(e.second)->axisVector.norm(), 0.1);

    // A fourth atom drops the oldest: B, C, D.
    const Placed& D = atom("Fe2", Eigen::Vector3d(1, 0, 0));
    click(D.scene, Qt::ShiftModifier);
    ASSERT_EQ(view().selectedSpheres.size(), 3u);
    EXPECT_EQ(view().selectedSpheres[0], B.sphere);
    EXPECT_FALSE(A.sphere->selected);
    EXPECT_TRUE(message().startsWith("Fe1-Fe2-Fe2 angle: "));
}

// Three atoms on one line read 180, never "nan" (the cosine of parallel vectors can round past -1).
TEST_F(Pick, CollinearAtomsRead180)
{
    const Eigen::Vector3d line[][3] = {{{0, 0, 0}, {1, 1, 0}, {2, 2, 0}},
                                       {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
                                       {{2, 0, 0}, {1, 1, 0}, {0, 2, 0}}};
    for (const auto& l : line) {
        click(atom("Fe2", l[0]).scene);
        click(atom("Fe2", l[1]).scene, Qt::ShiftModifier);
        click(atom("Fe2", l[2]).scene, Qt::ShiftModifier);
        EXPECT_EQ(message(), QString("Fe2-Fe2-Fe2 angle: 180 \u00B0"));
        EXPECT_FALSE(message().contains("nan"));
    }
}

// A drawn bond between the two atoms is selected instead of a read-out bond.
TEST_F(Pick, DrawnBondBetweenTwoAtomsIsSelected)
{
    // Along the face diagonal: no atom lies above its middle.
    const Placed &A = atom("Fe2", Eigen::Vector3d(0, 0, 0)), &B = atom("Fe2", Eigen::Vector3d(1, 1, 0));
    const Eigen::Vector4d grey(0.5, 0.5, 0.5, 1);
    auto* bond =
        new GLBond("", &view().scene, (A.scene + B.scene) / 2, B.scene - A.scene, 0.1, grey, grey, false, 20);
    bond->pickingText = "Fe2-Fe2 5.657 \u212B";
    view().scene.addActor(bond);
    click(A.scene);
    click(B.scene, Qt::ShiftModifier);
    EXPECT_EQ(message(), QString("Fe2-Fe2 distance: 5.657 \u212B")); // 4 sqrt 2 = 5.65685
    EXPECT_TRUE(view().scene.extraObjects.empty());
    ASSERT_EQ(view().selectedBonds.size(), 1u);
    EXPECT_EQ(view().selectedBonds.front(), bond);
    EXPECT_TRUE(bond->selected);
    // Clicking the bond itself shows its text.
    click((A.scene + B.scene) / 2);
    EXPECT_EQ(message(), bond->pickingText);
    EXPECT_TRUE(view().selectedSpheres.empty());
}

// Arrow heads: the angle between two moments, and selection by the arrow's centre for arrows with and
// without a shaft.
TEST_F(Pick, SpinAnglesAndSelectionByCentre)
{
    struct Arrow
    {
        Eigen::Vector3d fractional, moment;
    };
    const Arrow arrows[] = {{fe1a, {0, 0, 2.5}},
                            {fe1b, {0, 0, -2.5}},
                            {{0.5, 1, 0.25}, {2.5, 0, 0}},
                            {{1, 0.5, 0.25}, {0, 0, 0.3}}}; // the last is shorter than its head
    std::vector<GLCone*> heads;
    for (const Arrow& a : arrows) {
        const Placed& at = atom("Fe1", a.fractional);
        GLSpin spin("Fe1", &view().scene, at.scene, a.moment, 0.08, 0.2, 0.6,
                    Eigen::Vector4d(0.9, 0.1, 0.1, 1), false, "m", false, 30);
        ASSERT_TRUE(spin.head);
        spin.head->pickingText = QString("(%1 %2 %3)").arg(a.moment.x()).arg(a.moment.y()).arg(a.moment.z());
        heads.push_back(spin.head);
    }
    view().setViewRotation(Eigen::AngleAxisd(-M_PI / 2, Eigen::Vector3d::UnitX()).toRotationMatrix()); // c up
    grab(view(), "glwidget_pick_spins");
    const auto headPoint = [](const GLCone* h) {
        return Eigen::Vector3d(h->position - (h->length / 2) * h->direction.normalized());
    };
    // The atoms hide the heads' middles seen from the side only where they overlap; these do not.
    QTest::mouseClick(&view(), Qt::LeftButton, Qt::NoModifier, pixelOf(view(), headPoint(heads[0])));
    EXPECT_EQ(message(), QString("Fe1 spin: (0 0 2.5)"));
    QTest::mouseClick(&view(), Qt::LeftButton, Qt::ShiftModifier, pixelOf(view(), headPoint(heads[1])));
    EXPECT_EQ(message(), QString("Fe1-Fe1 spin angle: 180 \u00B0"));
    QTest::mouseClick(&view(), Qt::LeftButton, Qt::ShiftModifier, pixelOf(view(), headPoint(heads[2])));
    EXPECT_EQ(message(), QString("Fe1-Fe1 spin angle: 90 \u00B0"));
    ASSERT_EQ(view().selectedCones.size(), 2u);
    EXPECT_EQ(view().selectedCones.front(), heads[1]);

    for (size_t i = 0; i < heads.size(); ++i) {
        view().setSpinSelected(atom("Fe1", arrows[i].fractional).scene);
        ASSERT_EQ(view().selectedCones.size(), 1u) << i;
        EXPECT_EQ(view().selectedCones.front(), heads[i]) << i;
        EXPECT_TRUE(view().selectedSpheres.empty());
    }
    view().setAtomSelected(atom("Fe2", fe2o).scene);
    ASSERT_EQ(view().selectedSpheres.size(), 1u);
    EXPECT_EQ(message(), QString("Fe2 at (0 0 0)"));
    EXPECT_TRUE(view().selectedCones.empty());
}

// Rebuilds with read-out bonds in between leave nothing behind (checked by LeakSanitizer at the end of
// the program) and no selection list keeps a freed object.
TEST_F(Pick, RebuildsAndReadOutsLeakNothing)
{
    for (int round = 0; round < 6; ++round) {
        view().scene.deleteAllActors();
        view().reorderRequested = true;
        view().clearSelectionLists();
        atoms = addAtoms(view(), *phase, 0.3);
        click(atom("Fe1", fe1a).scene);
        click(atom("Fe1", fe1b).scene, Qt::ShiftModifier);
        click(atom("Fe2", fe2o).scene, Qt::ShiftModifier);
        EXPECT_EQ(view().scene.extraObjects.size(), 2u);
        grab(view());
        view().deleteExtraObjects();
        EXPECT_TRUE(view().scene.extraObjects.empty());
        for (GLBond* b : view().selectedBonds)
            EXPECT_TRUE(b->scene == &view().scene);
    }
}

// A read-out bond that found its way into a selection list is dropped from it when the read-out bonds are
// freed, so that the next click does not touch a freed object (AddressSanitizer would report it).
TEST_F(Pick, FreedReadOutBondsLeaveTheSelectionLists)
{
    click(atom("Fe1", fe1a).scene);
    click(atom("Fe1", fe1b).scene, Qt::ShiftModifier);
    ASSERT_EQ(view().scene.extraObjects.size(), 1u);
    auto* marker = dynamic_cast<GLBond*>(view().scene.extraObjects.at(0));
    ASSERT_TRUE(marker);
    view().selectedBonds.push_back(marker);
    view().deleteExtraObjects();
    EXPECT_TRUE(view().selectedBonds.empty());
    QTest::mouseClick(&view(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3)); // deselects every list
    EXPECT_TRUE(message().isEmpty());
}

// Random lines through three atoms: in about a quarter of them the cosine of the two bond vectors rounds
// past -1; every read-out must still be 180.
TEST_F(Pick, CollinearTriplesNeverReadNan)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> where(-2, 2), step(-1.2, 1.2);
    Eigen::MatrixXd grey(4, 1);
    grey << 0.5, 0.5, 0.5, 1;
    int checked = 0;
    while (checked < 30) {
        const Eigen::Vector3d p(where(random), where(random), where(random));
        const Eigen::Vector3d t(step(random), step(random), step(random));
        if (std::hypot(t.x(), t.y()) < 0.5) continue;
        view().scene.deleteAllActors();
        view().clearSelectionLists();
        const Eigen::Vector3d points[] = {p, p + t, p + 2 * t};
        for (int i = 0; i < 3; ++i)
            view().scene.addActor(
                new GLSphere(QString(QChar('A' + i)), &view().scene, points[i], 0.15, grey, false, 20));
        click(points[0]);
        click(points[1], Qt::ShiftModifier);
        click(points[2], Qt::ShiftModifier);
        ASSERT_EQ(message(), QString("A-B-C angle: 180 \u00B0")) << p.transpose() << " / " << t.transpose();
        ++checked;
    }
}
