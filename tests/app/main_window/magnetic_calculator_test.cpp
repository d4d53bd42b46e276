// The single-reflection calculator ("Go!") and its angle tools, driven through the Geometry dock: the
// nuclear structure factor of one iron atom, Bragg's law for the angles, the polarisation matrix of pure
// nuclear scattering, the arrows in the 3-D view, the refusals, the populations, and "calculate hkl"
// back from the angles in both geometries.
#include "app/document/phase_edit.h"
#include "app/main_window/reflection_calc.h"
#include "message_boxes.h"
#include "model/hklobs.h"
#include "model/magmode.h"
#include "symmetry/rotmats.h"
#include "tables/elementtables.h"
#include "tests/app/main_window/main_window_under_test.h"
#include "view3d/globject.h"
#include "view3d/glwidget.h"
#include "widget_test_support.h"

#include <Eigen/Geometry>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTextEdit>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <set>

namespace {

constexpr double kPi = 3.14159265358979323846;

double ironLength() { return ElementTables::_table.at("FE").scatteringLength.real(); }

// One iron atom at the origin of an orthorhombic cell (B = 0), its own site and cell atom; optionally
// magnetic with the moment m (cell-axis components) and a spherical form factor of 1.
MagMode* ironPhase(double a, double b, double c, const Eigen::Vector3d* m = nullptr, int domains = 1)
{
    auto* p = new MagMode();
    p->spaceGroup = QStringLiteral("P1");
    p->centringLetter = QStringLiteral("P");
    p->setCell(a, b, c, 90, 90, 90);
    p->propagationVectorStar = {Eigen::Vector3d::Zero()};
    AtomInfo atom("FE", Eigen::Vector3d::Zero(), ironLength(), 0.0, 1.0, 0.0);
    atom.name = "FE";
    atom.j0Coefficients.edit()(6) = 1.0; // <j0> = 1 at every Q
    p->sites.push_back(new AtomInfo(atom));
    p->cellAtoms.push_back(new AtomInfo(atom));
    p->sites.back()->cellAtomEnd = 1;
    p->scale = {1.0};
    p->lambdaHalf = {0.0};
    p->shelXtype = QStringLiteral("isotropic");
    if (m) {
        p->magneticDomains.assign(static_cast<size_t>(domains), p->magneticDomains.front());
        p->magneticSites = {0};
        p->sites[0]->momentReal = *m;
        p->sites[0]->moment = m->cast<std::complex<double>>();
        p->magneticCellAtoms.resize(static_cast<size_t>(domains));
        for (auto& list : p->magneticCellAtoms) {
            auto* copy = new AtomInfo(atom);
            copy->moment = m->cast<std::complex<double>>();
            list.push_back(copy);
        }
        p->sites[0]->magneticCellAtomEnd = 1;
    }
    return p;
}

// Busing & Levy B of an orthorhombic cell and a rotation U.
Eigen::Matrix3d orientation(double a, double b, double c)
{
    const Eigen::Matrix3d B = Eigen::Vector3d(1 / a, 1 / b, 1 / c).asDiagonal();
    return RotZ(20.0) * RotY(10.0) * B;
}

class Calculator : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        window = std::make_unique<MainWindowUnderTest>();
        output()->clear();
    }
    void usePhase(MagMode* p) { window->phases[0].reset(p); }
    template <class T = QDoubleSpinBox> T* box(const char* name) { return window->findChild<T*>(name); }
    QTextEdit* output() { return window->findChild<QTextEdit*>("output"); }
    void indices(int h, int k, int l)
    {
        box<QSpinBox>("h")->setValue(h);
        box<QSpinBox>("k")->setValue(k);
        box<QSpinBox>("l")->setValue(l);
    }
    std::vector<ShownBox> press()
    {
        return boxesShownBy([&] { window->on_pushButton_clicked(); });
    }
    void geometry(const char* g)
    {
        window->settings.instrument.scattGeom = QString::fromLatin1(g);
        window->settings.instrument.chisense = -1;
        window->settings.instrument.setTrans();
        window->instrumentSwitch(window->settings.instrument.scattGeom == QLatin1String("normal beam"));
    }
    int separators() { return output()->toPlainText().count(QStringLiteral("____________________")); }
    std::set<QString> arrowNames()
    {
        std::set<QString> names;
        for (const auto& entry : window->structureView->scene.labelActors)
            names.insert(entry.second->name);
        return names;
    }
    std::unique_ptr<MainWindowUnderTest> window;
};

double numberAfter(const QString& text, const QString& label)
{
    const int at = text.indexOf(label);
    if (at < 0) return std::nan("");
    const QRegularExpression number(QStringLiteral("-?\\d+(\\.\\d+)?"));
    return number.match(text, at + label.size()).captured(0).toDouble();
}

} // namespace

TEST_F(Calculator, NuclearStructureFactorAndBraggAngleOfOneIronAtom)
{
    const double a = 4.0, b = 5.0, c = 6.0, lambda = 1.2;
    usePhase(ironPhase(a, b, c));
    geometry("4 circle");
    window->orientationMatrix = orientation(a, b, c);
    box("lambda")->setValue(lambda);
    window->findChild<QCheckBox*>("showaxes")->setChecked(true);
    for (const Eigen::Vector3i& H : {Eigen::Vector3i(1, 0, 0), Eigen::Vector3i(1, 2, 3), Eigen::Vector3i(0, 1, 2)}) {
        output()->clear();
        indices(H.x(), H.y(), H.z());
        EXPECT_TRUE(press().empty());
        // one atom at the origin with B = 0: F_N is its scattering length for every reflection
        EXPECT_NEAR(numberAfter(output()->toPlainText(), QStringLiteral("|FN| = ")), ironLength(), 0.0051); // two decimals
        // Bragg: lambda = 2 d sin(theta), 1/d^2 = h^2/a^2 + k^2/b^2 + l^2/c^2
        const double d = 1.0 / std::sqrt(std::pow(H.x() / a, 2) + std::pow(H.y() / b, 2) + std::pow(H.z() / c, 2));
        EXPECT_NEAR(std::abs(box("theta")->value()), 2.0 * std::asin(lambda / (2 * d)) * 180.0 / kPi, 0.01);
        EXPECT_EQ(separators(), 1);
    }
    // pure nuclear scattering leaves the polarisation as it is: P is the unit matrix
    const char* names[9] = {"P_xx", "P_xy", "P_xz", "P_yx", "P_yy", "P_yz", "P_zx", "P_zy", "P_zz"};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(box(names[i])->value(), i % 4 == 0 ? 1.0 : 0.0, 1e-3) << names[i];
    EXPECT_EQ(arrowNames(), (std::set<QString>{"x", "y", "z"}));
    // the vertical-axis boxes now hold the vertical of this setting in reciprocal components: in a
    // horizontal scattering plane it is perpendicular to the scattering vector
    const Eigen::Vector3d v(box("vert_x")->value(), box("vert_y")->value(), box("vert_z")->value());
    const Eigen::Matrix3d& UB = window->orientationMatrix;
    EXPECT_NEAR((UB * v).normalized().dot((UB * Eigen::Vector3d(0, 1, 2)).normalized()), 0.0, 1e-3);
}

TEST_F(Calculator, CalculateHklReturnsTheIndicesInBothGeometries)
{
    const double a = 4.0, b = 5.0, c = 6.0;
    usePhase(ironPhase(a, b, c));
    box("lambda")->setValue(1.2);
    window->orientationMatrix = orientation(a, b, c);
    for (const char* g : {"normal beam", "4 circle"}) {
        geometry(g);
        for (const Eigen::Vector3i& H : {Eigen::Vector3i(1, 0, 0), Eigen::Vector3i(-1, 2, 1)}) {
            indices(H.x(), H.y(), H.z());
            press();
            output()->clear();
            EXPECT_TRUE(boxesShownBy([&] { window->calcInv(); }).empty()) << g;
            const QString text = output()->toPlainText();
            EXPECT_TRUE(text.startsWith(QStringLiteral("h = %1  k = %2  l = %3").arg(H.x()).arg(H.y()).arg(H.z())))
                << g << " " << text.toStdString();
            EXPECT_EQ(text.contains(QStringLiteral("psi = ")), QString::fromLatin1(g) == QLatin1String("4 circle"));
        }
    }
}

TEST_F(Calculator, RefusalsChangeNothing)
{
    usePhase(ironPhase(4, 5, 6));
    geometry("4 circle");
    window->orientationMatrix = orientation(4, 5, 6);
    box("theta")->setValue(12.5);
    const struct
    {
        double lambda;
        Eigen::Vector3i H;
        bool singular;
    } cases[] = {{0.0, {1, 0, 0}, false}, {-1.0, {1, 0, 0}, false}, {1.2, {0, 0, 0}, false}, {1.2, {1, 0, 0}, true}};
    for (const auto& c : cases) {
        box("lambda")->setValue(c.lambda);
        indices(c.H.x(), c.H.y(), c.H.z());
        if (c.singular) window->orientationMatrix.row(2).setZero();
        const auto boxes = press();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, QStringLiteral("Warning"));
        EXPECT_DOUBLE_EQ(box("theta")->value(), 12.5);
        EXPECT_TRUE(output()->toPlainText().isEmpty());
    }
    // an unset orientation matrix in a four-circle geometry
    window->orientationMatrix.setZero();
    const auto boxes = press();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("4C/Cryocradle"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("UB matrix not set!"));
    // a +q arm outside the star
    window->orientationMatrix = orientation(4, 5, 6);
    window->phases[0]->propagationVectorStar = {Eigen::Vector3d(0, 0, 0.5), Eigen::Vector3d(0.5, 0, 0)};
    auto* pmk = window->findChild<QComboBox*>("pmk");
    pmk->addItem(QStringLiteral("+q3"));
    pmk->setCurrentText(QStringLiteral("+q3"));
    EXPECT_EQ(press().size(), 1u);
    EXPECT_TRUE(output()->toPlainText().isEmpty());
    // "calculate hkl" without a wavelength
    window->wavelength = 0;
    EXPECT_EQ(boxesShownBy([&] { window->calcInv(); }).size(), 1u);
}

TEST_F(Calculator, TheActiveDomainLeavesThePopulationsAndDrawsTheInteractionVector)
{
    const Eigen::Vector3d m(0, 0, 2);
    usePhase(ironPhase(4, 5, 6, &m, 2));
    window->phases[0]->magneticDomains[0].population = 0.7;
    window->phases[0]->magneticDomains[1].population = 0.3;
    geometry("4 circle");
    window->orientationMatrix = orientation(4, 5, 6);
    box("lambda")->setValue(1.2);
    indices(1, 0, 0);
    window->findChild<QCheckBox*>("activeDomain")->setChecked(true);
    for (int press_ = 1; press_ <= 2; ++press_) {
        EXPECT_TRUE(press().empty());
        EXPECT_DOUBLE_EQ(window->phases[0]->magneticDomains[0].population, 0.7);
        EXPECT_DOUBLE_EQ(window->phases[0]->magneticDomains[1].population, 0.3);
        EXPECT_EQ(separators(), press_);
    }
    // a real moment along c, perpendicular to Q = a*: Q_M is real, one arrow
    EXPECT_EQ(arrowNames(), (std::set<QString>{"Mr"}));
}

TEST_F(Calculator, PolarisationMatrixOfNuclearAndMagneticScatteringFollowsBlumeMaleev)
{
    // One iron atom (B = 0, form factor 1) with a moment along c; Q = a* is perpendicular to it.
    const double a = 4.0, b = 5.0, c = 6.0, p0 = 0.9, efficiency = 0.95;
    const Eigen::Vector3d m(0, 0, 2);
    usePhase(ironPhase(a, b, c, &m));
    geometry("4 circle");
    window->orientationMatrix = orientation(a, b, c);
    window->settings.p0 = p0;
    window->settings.celleff = efficiency;
    box("lambda")->setValue(1.2);
    indices(1, 0, 0);
    EXPECT_TRUE(press().empty());
    // The frame: x along Q, z the vertical of the setting (index components to Cartesian in this cell).
    const Eigen::Vector3d x(1, 0, 0);
    const Eigen::Vector3d z =
        Eigen::Vector3d(box("vert_x")->value() / a, box("vert_y")->value() / b, box("vert_z")->value() / c)
            .normalized();
    ASSERT_NEAR(z.dot(x), 0.0, 1e-9);
    const Eigen::Vector3d y = z.cross(x);
    // Real N and M with M perpendicular to Q (Blume 1963): I = N^2 + M^2 + 2N M.P and
    // P'I = (N^2 - M^2) P + 2N M + 2M (M.P), M = 0.2695 (10^-12 cm per Bohr magneton) times the moment.
    const double N = ironLength();
    const Eigen::Vector3d Mc = 0.2695420113693928 * m;
    const Eigen::Vector3d M(0.0, Mc.dot(y), Mc.dot(z));
    const char* names[9] = {"P_xx", "P_xy", "P_xz", "P_yx", "P_yy", "P_yz", "P_zx", "P_zy", "P_zz"};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const Eigen::Vector3d P = p0 * Eigen::Vector3d::Unit(i);
            const double I = N * N + M.squaredNorm() + 2 * N * M.dot(P);
            const Eigen::Vector3d PI = (N * N - M.squaredNorm()) * P + 2 * N * M + 2 * M * M.dot(P);
            EXPECT_NEAR(box(names[3 * i + j])->value(), efficiency * PI(j) / I, 1e-3) << names[3 * i + j];
        }
    // The moment changes the matrix: it is not the unit matrix of nuclear scattering.
    EXPECT_GT(std::abs(box("P_yy")->value() - efficiency * p0), 0.05);
}

// Normal beam without a matrix, the vertical axis c*: (1 1 1) leaves the horizontal plane, and its matrix is
// the Blume-Maleev one in the frame x along Q, z the part of c* perpendicular to Q, y = z x x; (0 0 2) lies
// along the vertical axis, where no frame exists: every box 0 and the output says why.
TEST_F(Calculator, APolarisationMatrixOutOfTheHorizontalPlaneAndAlongTheVerticalAxis)
{
    const double a = 4.0, b = 5.0, c = 6.0, p0 = 0.9, efficiency = 0.95;
    const Eigen::Vector3d m(1.5, -1.0, 2.0);
    usePhase(ironPhase(a, b, c, &m));
    geometry("normal beam");
    window->orientationMatrix.setZero();
    window->set_vertical(Eigen::Vector3d(0, 0, 1));
    window->settings.p0 = p0;
    window->settings.celleff = efficiency;
    window->findChild<QCheckBox*>("showaxes")->setChecked(true);
    box("lambda")->setValue(1.2);
    const char* names[9] = {"P_xx", "P_xy", "P_xz", "P_yx", "P_yy", "P_yz", "P_zx", "P_zy", "P_zz"};

    indices(1, 1, 1);
    EXPECT_TRUE(press().empty());
    const Eigen::Vector3d x = Eigen::Vector3d(1 / a, 1 / b, 1 / c).normalized(), v(0, 0, 1);
    ASSERT_GT(std::fabs(x.dot(v)), 0.4); // 27.5 degrees out of the plane
    const Eigen::Vector3d z = (v - x * x.dot(v)).normalized(), y = z.cross(x);
    // Real N and M (Blume 1963): I = N^2 + M^2 + 2N M.P, P'I = (N^2 - M^2) P + 2N M + 2M (M.P), M the part
    // of 0.2695 m perpendicular to Q.
    const double N = ironLength();
    const Eigen::Vector3d Mc = 0.2695420113693928 * m, Mperp = Mc - x * x.dot(Mc);
    const Eigen::Vector3d M(0.0, Mperp.dot(y), Mperp.dot(z));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const Eigen::Vector3d P = p0 * Eigen::Vector3d::Unit(i);
            const double I = N * N + M.squaredNorm() + 2 * N * M.dot(P);
            const Eigen::Vector3d PI = (N * N - M.squaredNorm()) * P + 2 * N * M + 2 * M * M.dot(P);
            EXPECT_NEAR(box(names[3 * i + j])->value(), efficiency * PI(j) / I, 6e-4) << names[3 * i + j];
        }
    EXPECT_FALSE(output()->toPlainText().contains(QStringLiteral("along the vertical axis")));

    output()->clear();
    indices(0, 0, 2);
    EXPECT_TRUE(press().empty());
    for (const char* name : names)
        EXPECT_EQ(box(name)->value(), 0.0) << name;
    const QString text = output()->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("The scattering vector lies along the vertical axis"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("intensity is zero"))) << text.toStdString();
}

TEST(ReflectionCalc, InteractionArrows)
{
    using cd = std::complex<double>;
    const Eigen::Matrix3d I = Eigen::Matrix3d::Identity();
    auto arrows = reflectioncalc::interactionArrows(Eigen::Vector3cd(cd(0, 0), cd(0, 0), cd(2, 1)), I);
    ASSERT_EQ(arrows.size(), 2u);
    EXPECT_NEAR(arrows[0].vector.norm(), 1.5, 1e-12);
    EXPECT_NEAR(arrows[1].vector.norm(), 0.75, 1e-12);
    EXPECT_TRUE(arrows[0].centre.isApprox(0.5 * arrows[0].vector));
    EXPECT_EQ(reflectioncalc::interactionArrows(Eigen::Vector3cd(cd(1, 0), 0, 0), I).size(), 1u);
    EXPECT_TRUE(reflectioncalc::interactionArrows(Eigen::Vector3cd(cd(1e-6, 1e-6), 0, 0), I).empty());
}

TEST(ReflectionCalc, SelectorArms)
{
    const std::vector<Eigen::Vector3d> star(12, Eigen::Vector3d(0, 0, 0.5));
    const struct
    {
        const char* text;
        int size;
        bool ok;
        int type, arm;
    } cases[] = {{"", 12, true, 1, 0},   {"-q", 1, true, 0, 0},    {"+q10", 12, true, 2, 9}, {"+q1", 12, true, 2, 0},
                 {"+q12", 12, true, 2, 11}, {"+q13", 12, false, 0, 0}, {"-q0", 12, false, 0, 0}, {"+q", 12, false, 0, 0}};
    for (const auto& c : cases) {
        reflectioncalc::Selection s;
        QString why;
        EXPECT_EQ(reflectioncalc::parseSelector(QString::fromLatin1(c.text), c.size, &s, &why), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_FALSE(why.isEmpty());
            continue;
        }
        EXPECT_EQ(s.type, c.type) << c.text;
        EXPECT_EQ(s.arm, c.arm) << c.text;
    }
    Eigen::Vector3d H;
    QString why;
    EXPECT_TRUE(reflectioncalc::scatteringVector({1, 0, 0}, {0, 0}, star, &H, &why));
    EXPECT_TRUE(H.isApprox(Eigen::Vector3d(1, 0, -0.5)));
    EXPECT_FALSE(reflectioncalc::scatteringVector({0, 0, 0}, {1, 0}, star, &H, &why));
    EXPECT_FALSE(reflectioncalc::scatteringVector({0, 0, 1}, {0, 0}, {Eigen::Vector3d(0, 0, 1)}, &H, &why));
}

TEST_F(Calculator, TheVerticalAxisIsOneDirectionWithAndWithoutOrientationMatrix)
{
    // Orthorhombic with a != b != c: the vertical of an oriented crystal, typed as its reciprocal
    // components, gives the same direct-lattice direction and the same moment direction.
    const double a = 4.0, b = 5.0, c = 7.0;
    usePhase(ironPhase(a, b, c));
    // the vertical (1 0 2) in reciprocal components (what the boxes hold), and a U turning it up
    const Eigen::Vector3d v(1, 0, 2);
    const Eigen::Matrix3d B = Eigen::Vector3d(1 / a, 1 / b, 1 / c).asDiagonal();
    const Eigen::Matrix3d U = Eigen::Quaterniond::FromTwoVectors(B * v, Eigen::Vector3d::UnitZ()).toRotationMatrix();
    const Eigen::Matrix3d UB = U * B;
    window->set_vertical(v);
    EXPECT_TRUE(window->verticalSampleAxis.isApprox(v));
    const Eigen::Vector3d withUB = window->getDirectVerticalAxis(UB);
    const Eigen::Vector3d withoutUB = window->getDirectVerticalAxis(Eigen::Matrix3d::Zero());
    EXPECT_NEAR(withUB.norm(), 1.0, 1e-12);
    EXPECT_TRUE(withUB.isApprox(withoutUB, 1e-9)) << withUB.transpose() << " / " << withoutUB.transpose();
    // the direct components d point along A d = the Cartesian vertical B v = (1/a, 0, 2/c)
    const Eigen::Vector3d cart = Eigen::Vector3d(a * withUB.x(), b * withUB.y(), c * withUB.z()).normalized();
    EXPECT_TRUE(cart.isApprox(Eigen::Vector3d(1 / a, 0, 2 / c).normalized(), 1e-9));

    Eigen::Matrix3d A = Eigen::Vector3d(a, b, c).asDiagonal();
    const Eigen::Vector3d u = phaseedit::unitAxisComponents(A, withUB);
    const Eigen::Vector3d turned = phaseedit::momentAlong(A, Eigen::Vector3d(3, 0, 4), u);
    EXPECT_NEAR(turned.norm(), 5.0, 1e-12); // length kept
    EXPECT_TRUE(turned.normalized().isApprox(cart, 1e-9));
    EXPECT_NEAR(phaseedit::momentAlong(A, Eigen::Vector3d::Zero(), u).norm(), 1.0, 1e-12);

    window->set_vertical(Eigen::Vector3d::Zero());
    Eigen::Vector3d d;
    QString why;
    EXPECT_FALSE(window->directVerticalAxis(Eigen::Matrix3d::Zero(), &d, &why));
    EXPECT_FALSE(why.isEmpty());
}

TEST_F(Calculator, InstrumentSwitchRelabelsTheAngleBoxes)
{
    const QString chi(QChar(0x03c7)), phi(QChar(0x03c6)), theta(QChar(0x03b8));
    const auto label = [&](const char* n) { return window->findChild<QLabel*>(n); };
    geometry("normal beam");
    EXPECT_TRUE(box("psi")->isHidden());
    EXPECT_TRUE(box("cryo_phi")->isHidden());
    EXPECT_EQ(label("label_chi")->text(), QString(QChar(0x03bd)) + " =");
    EXPECT_EQ(label("label_theta")->text(), QString(QChar(0x03b3)) + " =");
    geometry("4 circle");
    EXPECT_FALSE(box("psi")->isHidden());
    EXPECT_FALSE(box("cryo_phi")->isHidden());
    EXPECT_EQ(label("label_chi")->text(), chi + " = ");
    EXPECT_EQ(label("label_phi")->text(), phi + " = ");
    EXPECT_EQ(label("label_theta")->text(), "2" + theta + " =");
    geometry("minimum tilt");
    EXPECT_TRUE(box("psi")->isHidden());
    EXPECT_EQ(label("label_chi")->text(), QStringLiteral("gl = "));
    EXPECT_EQ(label("label_phi")->text(), QStringLiteral("gu = "));
}

TEST_F(Calculator, SetMomentsParallelGivesOneDirectionWithAndWithoutOrientationMatrix)
{
    const double a = 4.0, b = 5.0, c = 7.0;
    // one magnetic iron site of a P1 phase typed and applied, its moment typed into the spin row
    window->findChild<QLineEdit*>("space_group")->setText(QStringLiteral("P1"));
    const std::pair<const char*, double> cell[] = {{"cell_a", a},       {"cell_b", b},
                                                   {"cell_c", c},       {"cell_alpha", 90.0},
                                                   {"cell_beta", 90.0}, {"cell_gamma", 90.0}};
    for (const auto& [name, value] : cell)
        box(name)->setValue(value);
    box<QSpinBox>("sitenum")->setValue(1);
    window->siteRows.setLabel(0, QStringLiteral("MFE3"));
    window->siteRows.setPosition(0, Eigen::Vector3d::Zero());
    window->buildSpinTable();
    ASSERT_TRUE(boxesShownBy([&] { window->on_actionTest_action_triggered(); }).empty());
    ASSERT_EQ(window->spinRows.count(), 1);
    const std::vector<double> typed = {3, 0, 4, 0, 0, 0};
    for (int j = 0; j < 6; ++j)
        window->spinRows.setValue(0, j, typed[std::size_t(j)]);
    const auto moment = [&] {
        return Eigen::Vector3d(window->spinRows.value(0, 0), window->spinRows.value(0, 1),
                               window->spinRows.value(0, 2));
    };
    const Eigen::Vector3d v(1, 0, 2);
    const Eigen::Matrix3d B = Eigen::Vector3d(1 / a, 1 / b, 1 / c).asDiagonal();
    const Eigen::Matrix3d UB = Eigen::Quaterniond::FromTwoVectors(B * v, Eigen::Vector3d::UnitZ()).toRotationMatrix() * B;
    window->set_vertical(v);

    window->orientationMatrix = UB;
    EXPECT_TRUE(boxesShownBy([&] { window->setMomentsVertical(); }).empty());
    const Eigen::Vector3d withUB = moment();
    EXPECT_TRUE(window->phases[0]->sites[0]->momentReal.isApprox(withUB, 1e-12));
    window->orientationMatrix.setZero();
    EXPECT_TRUE(boxesShownBy([&] { window->setMomentsVertical(); }).empty());
    const Eigen::Vector3d withoutUB = moment();
    EXPECT_TRUE(window->phases[0]->sites[0]->momentReal.isApprox(withoutUB, 1e-12));
    // moments are along the unit cell axes (orthogonal here): the Cartesian vertical B v, length 5 kept
    EXPECT_NEAR(withUB.norm(), 5.0, 1e-6);
    EXPECT_TRUE(withUB.isApprox(withoutUB, 1e-6)) << withUB.transpose() << " / " << withoutUB.transpose();
    EXPECT_TRUE(withUB.normalized().isApprox(Eigen::Vector3d(1 / a, 0, 2 / c).normalized(), 1e-6));
    for (int j = 3; j < 6; ++j)
        EXPECT_EQ(window->spinRows.value(0, j), 0.0);
    EXPECT_TRUE(window->phases[0]->sites[0]->momentImag.isZero(0.0));
}

TEST(ReflectionCalc, BlindReflectionMessages)
{
    // Trial flags as Hklobs leaves them: tried, and whether the alternative stayed inside the limits.
    const struct
    {
        int action;
        bool friedelTried, friedelOk, highChiTried, highChiOk, bothTried, bothOk;
        const char* text;
    } cases[] = {
        {1, true, true, false, true, false, true, "(1 2 3) not reachable\n--> (-1 -2 -3)"},
        {1, true, false, false, true, false, true, "(1 2 3) or Friedel not reachable"},
        {1, false, true, false, true, false, true, ""},
        {2, false, true, true, true, false, true, "reachable in other chi quadrant"},
        {2, false, true, true, false, false, true, "not reachable in any chi quadrant"},
        {3, true, false, true, true, false, true, "reachable in other chi quadrant"},
        {3, true, false, true, false, true, true, "Friedel reachable in other chi quadrant"},
        {3, true, false, true, false, true, false, "(1 2 3) or Friedel not reachable in any chi quadrant"},
        {3, false, true, false, true, false, true, ""},
        {0, true, true, true, true, true, true, ""},
    };
    for (const auto& c : cases) {
        Hklobs r(1, 2, 3);
        r.friedelTried = c.friedelTried;
        r.friedelUndoPending = c.friedelOk;
        r.highChiTried = c.highChiTried;
        r.highChiUndoPending = c.highChiOk;
        r.friedelHighChiTried = c.bothTried;
        r.friedelHighChiUndoPending = c.bothOk;
        EXPECT_EQ(reflectioncalc::blindMessage(r, c.action, 1, 2, 3), QString::fromLatin1(c.text)) << c.text;
    }
}

namespace {

// A crystal of tangent planes at distance R around the origin, nearly a sphere: its transmission hardly
// depends on how it is turned, and for weak absorption its mean path is that of the sphere, twice the
// mean distance 3R/4 from an inner point to the surface along a fixed direction.
void sphereLikeCrystal(MagMode* p, MainWindowUnderTest& w, double R, int faces)
{
    AbsorptionCorrection& a = p->absorption;
    a.instrument = &w.settings.instrument;
    a.orientationMatrix = &w.orientationMatrix;
    a.frameRight = QStringLiteral("+x");
    a.frameUp = QStringLiteral("+y");
    Eigen::Matrix3d view;
    ASSERT_TRUE(AbsorptionCorrection::viewMatrixFromAxes(a.frameRight, a.frameUp, w.settings.instrument.chisense, view));
    const Eigen::Matrix3d toIndices = (w.settings.instrument.trans * w.orientationMatrix).inverse() * view;
    a.faces.resize(faces, 5);
    const double golden = kPi * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < faces; ++i) {
        const double z = 1.0 - 2.0 * (i + 0.5) / faces, rho = std::sqrt(1.0 - z * z);
        const Eigen::Vector3d hkl = toIndices * Eigen::Vector3d(rho * std::cos(golden * i), rho * std::sin(golden * i), z);
        a.faces.row(i) << hkl.x(), hkl.y(), hkl.z(), R, 0.0;
    }
    a.calculatePlanes();
    ASSERT_EQ(a.planes.size(), size_t(faces));
}

} // namespace

TEST_F(Calculator, AbsorptionGivesTheMeanPathThroughTheCrystal)
{
    const double a = 4.0, b = 5.0, c = 6.0, lambda = 1.2, R = 0.5;
    MagMode* p = ironPhase(a, b, c);
    usePhase(p);
    geometry("4 circle");
    window->orientationMatrix = orientation(a, b, c);
    box("lambda")->setValue(lambda);
    p->volumeFraction = 1.0;
    // a strong absorber in place of iron: capture 100 barn at 1.798197 A, incoherent 0.4 barn
    p->cellAtoms[0]->sigmaAbs = 100.0;
    p->cellAtoms[0]->sigmaInc = 0.4;
    const double mu = (lambda * 100.0 / 1.798197 + 0.4) / (a * b * c) / 10.0; // barn / A^3 / 10 = 1/mm
    sphereLikeCrystal(p, *window, R, 40);
    for (const Eigen::Vector3i& H : {Eigen::Vector3i(1, 0, 0), Eigen::Vector3i(1, 2, 3)}) {
        output()->clear();
        indices(H.x(), H.y(), H.z());
        EXPECT_TRUE(press().empty());
        const QString text = output()->toPlainText();
        ASSERT_TRUE(text.contains(QStringLiteral("Absorption:"))) << text.toStdString();
        EXPECT_NEAR(numberAfter(text, QStringLiteral("Tbar = ")), 1.5 * R, 0.03 * 1.5 * R);
        const double tbar = numberAfter(text, QStringLiteral("Tbar = "));
        EXPECT_NEAR(numberAfter(text, QStringLiteral("Tbar) = ")), std::exp(-mu * tbar), 0.0011);
        EXPECT_EQ(separators(), 1);
    }
    // a grid the crystal cannot give: the output says why instead of showing no absorption
    p->absorption.nx = 0;
    output()->clear();
    EXPECT_TRUE(press().empty());
    const QString refused = output()->toPlainText();
    EXPECT_FALSE(refused.contains(QStringLiteral("Absorption:"))) << refused.toStdString();
    EXPECT_TRUE(refused.contains(QStringLiteral("No absorption correction: "))) << refused.toStdString();
    p->absorption.nx = 10;
    // three faces bound nothing: no absorption section
    p->absorption.planes.erase(p->absorption.planes.begin() + 3, p->absorption.planes.end());
    output()->clear();
    EXPECT_TRUE(press().empty());
    EXPECT_FALSE(output()->toPlainText().contains(QStringLiteral("Absorption:")));
    EXPECT_FALSE(output()->toPlainText().contains(QStringLiteral("No absorption correction")));
}

// Normal beam without an orientation matrix: the crystal's place is unknown, so no angles are shown (they
// read 180, 180, 360 for any reflection before); the structure factors and the polarisation matrix, which
// need only the vertical axis, are still given.
TEST_F(Calculator, NoOrientationMatrixShowsNoAnglesAndSaysWhy)
{
    usePhase(ironPhase(4, 5, 6));
    geometry("normal beam");
    window->orientationMatrix.setZero();
    box("lambda")->setValue(1.2);
    indices(1, 1, 1);
    box("theta")->setValue(33);
    EXPECT_TRUE(press().empty());
    for (const char* name : {"theta", "omega", "cryo_chi"}) {
        EXPECT_TRUE(box(name)->text().isEmpty()) << name << " " << box(name)->text().toStdString();
        EXPECT_EQ(box(name)->toolTip(), MainWindow::noAnglesText()) << name;
    }
    const QString text = output()->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("(1 1 1): ") + MainWindow::noAnglesText())) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("not reachable")));
    EXPECT_NEAR(numberAfter(text, QStringLiteral("|FN| = ")), ironLength(), 0.0051);
    EXPECT_NEAR(box("P_xx")->value(), 1.0, 1e-3);

    // With a matrix the angles come back, and with them Bragg's angle.
    window->orientationMatrix = orientation(4, 5, 6);
    output()->clear();
    EXPECT_TRUE(press().empty());
    EXPECT_FALSE(box("theta")->text().isEmpty());
    EXPECT_TRUE(box("theta")->toolTip().isEmpty());
    EXPECT_FALSE(output()->toPlainText().contains(MainWindow::noAnglesText()));
}

// A moment too large to compute with (its intensity overflows to infinity): the report says so in words,
// no "inf" or "nan" reaches the text or a box, and the note on the polarisation matrix is a paragraph of
// its own, not run into the next heading.
TEST_F(Calculator, AMomentTooLargeToComputeIsSaidAndShowsNoInfiniteNumber)
{
    const double a = 4.0, b = 5.0, c = 6.0;
    const Eigen::Vector3d m(0, 0, 1e308);
    usePhase(ironPhase(a, b, c, &m));
    geometry("4 circle");
    window->orientationMatrix = orientation(a, b, c);
    box("lambda")->setValue(1.2);
    indices(1, 0, 0);
    EXPECT_TRUE(press().empty());
    const QString text = output()->toPlainText();
    const QRegularExpression notANumber(QStringLiteral("\\b(inf|nan)\\b"),
                                        QRegularExpression::CaseInsensitiveOption);
    EXPECT_FALSE(notANumber.match(text).hasMatch()) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("too large to compute"))) << text.toStdString();
    // The intensity is infinite, not zero.
    EXPECT_FALSE(text.contains(QLatin1String("intensity is zero"))) << text.toStdString();
    const QString note = QStringLiteral("its row of the polarisation matrix is undefined and shown as 0.");
    const int at = text.indexOf(note);
    ASSERT_GE(at, 0) << text.toStdString();
    EXPECT_EQ(text.mid(at + note.size(), 1), QStringLiteral("\n")) << text.toStdString();
    for (const char* name : {"P_xx", "P_xy", "P_xz", "P_yx", "P_yy", "P_yz", "P_zx", "P_zy", "P_zz"}) {
        EXPECT_TRUE(std::isfinite(box(name)->value())) << name;
        EXPECT_FALSE(notANumber.match(box(name)->text()).hasMatch()) << name;
    }
    // The 3-D view is given no arrow of an infinite length.
    for (const auto& entry : window->structureView->scene.labelActors)
        EXPECT_NE(entry.second->name, QStringLiteral("Mr"));
}

// Which elements of the polarisation matrix the boxes show, and what the note says of the others.
TEST(ReflectionCalc, PolarisationShownTellsZeroFromNotFinite)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    const struct
    {
        double intensity, value;
        double shown;
        bool zero, tooLarge;
    } cases[] = {
        {2.0, 0.5, 0.5, false, false}, {1e-30, 0.5, 0.0, true, false}, {0.0, nan, 0.0, true, false},
        {inf, nan, 0.0, false, true},  {inf, 0.5, 0.0, false, true},   {nan, nan, 0.0, false, true},
        {2.0, nan, 0.0, false, true},  {2.0, -inf, 0.0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.intensity << " " << c.value);
        double values[9], intensities[9];
        for (int e = 0; e < 9; ++e) {
            values[e] = e == 4 ? c.value : 0.25;
            intensities[e] = e == 4 ? c.intensity : 1.0;
        }
        const reflectioncalc::PolarisationShown shown =
            reflectioncalc::polarisationShown(values, intensities, 1e-20);
        EXPECT_EQ(shown.values[4], c.shown);
        EXPECT_EQ(shown.values[0], 0.25);
        EXPECT_EQ(shown.note.contains(QLatin1String("is zero")), c.zero) << shown.note.toStdString();
        EXPECT_EQ(shown.note.contains(QLatin1String("too large")), c.tooLarge) << shown.note.toStdString();
        if (!shown.note.isEmpty()) {
            EXPECT_TRUE(shown.note.endsWith(QLatin1String("</p><br>")));
        }
    }
}

// bcc iron, Fe3+ with 2.2 Bohr magnetons along c, the vertical axis c, full polarisation (normal beam, no
// matrix): the calculator's flipping ratio against R = (N^2 + M^2 + 2 N M_z) / (N^2 + M^2 - 2 N M_z), M the
// interaction vector, and "no flipping ratio" at (1 0 0), where the two atoms cancel.
TEST_F(Calculator, FlippingRatiosOfIronAndNoneWhereNothingScatters)
{
    const double a = 2.8665, b = 0.945;
    auto* p = new MagMode();
    p->spaceGroup = QStringLiteral("P1");
    p->centringLetter = QStringLiteral("P");
    p->setCell(a, a, a, 90, 90, 90);
    p->propagationVectorStar = {Eigen::Vector3d::Zero()};
    p->scale = {1.0};
    p->lambdaHalf = {0.0};
    p->shelXtype = QStringLiteral("isotropic");
    const Element& fe3 = ElementTables::_table.at("MFE3");
    const Eigen::Vector3cd m(0, 0, 2.2);
    p->magneticCellAtoms.resize(1);
    for (const Eigen::Vector3d& x : {Eigen::Vector3d(0, 0, 0), Eigen::Vector3d(0.5, 0.5, 0.5)}) {
        AtomInfo atom("MFE3", x, b, 0.0, 1.0, 0.0);
        atom.name = "FE";
        atom.j0Coefficients = fe3.magneticFormFactor;
        atom.moment = m;
        p->sites.push_back(new AtomInfo(atom));
        p->cellAtoms.push_back(new AtomInfo(atom));
        p->sites.back()->cellAtomEnd = int(p->cellAtoms.size());
        p->magneticSites.push_back(int(p->sites.size()) - 1);
        p->magneticCellAtoms[0].push_back(new AtomInfo(atom));
        p->sites.back()->magneticCellAtomEnd = int(p->magneticCellAtoms[0].size());
    }
    usePhase(p);
    geometry("normal beam");
    window->orientationMatrix.setZero();
    window->set_vertical(Eigen::Vector3d(0, 0, 1));
    window->settings.p0 = 1.0;
    box("lambda")->setValue(1.2);
    // <j0> of Fe3+ (International Tables C, 4.4.5.2).
    const auto j0 = [](double s) {
        const double s2 = s * s;
        return 0.3972 * std::exp(-13.2442 * s2) + 0.6295 * std::exp(-4.9034 * s2) -
               0.0314 * std::exp(-0.3496 * s2) + 0.0044;
    };
    struct Case
    {
        Eigen::Vector3i H;
        double issue; // the flipping ratio the issue gives
    };
    for (const Case& c : {Case{{1, 1, 0}, 5.14}, Case{{2, 0, 0}, 2.79}, Case{{2, 1, 1}, 1.75}}) {
        output()->clear();
        indices(c.H.x(), c.H.y(), c.H.z());
        EXPECT_TRUE(press().empty());
        const Eigen::Vector3d q = c.H.cast<double>() / a;
        const double N = 2 * b, M = 2 * 0.2695420113693928 * 2.2 * j0(q.norm() / 2);
        const double sin2 = 1 - std::pow(q.normalized().z(), 2);
        const double Mz = M * sin2, M2 = M * M * sin2;
        const double R = (N * N + M2 + 2 * N * Mz) / (N * N + M2 - 2 * N * Mz);
        const QString text = output()->toPlainText();
        EXPECT_NEAR(numberAfter(text, QStringLiteral("R = ")), R, 0.00006) << c.H.transpose() << text.toStdString();
        EXPECT_NEAR(R, c.issue, 0.005);
    }
    output()->clear();
    indices(1, 0, 0);
    EXPECT_TRUE(press().empty());
    const QString text = output()->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("No scattering at this reflection in either beam state: no flipping "
                                             "ratio.")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("R = "))) << text.toStdString();
}
