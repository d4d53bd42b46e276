// The small dialogs of the main window, driven as a person would: open from the menu, edit, OK or Cancel,
// then look at the phases.
#include "app/about_window.h"
#include "app/color_window.h"
#include "app/ext_window.h"
#include "tests/app/main_window/main_window_under_test.h"
#include "app/scale_window.h"
#include "model/hkl.h"
#include "model/magmode.h"
#include "structure_fixture.h"
#include "widget_test_support.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Checks the main window's small dialogs from the outside: a test prepares the phases or site
// rows, opens a dialog by its action or a click on a colour cell, edits its widgets by object name
// and compares the model afterwards. The window holds the pointer to an open dialog, and the tests
// expect the scale, extinction and About pointers to be null once their dialog has closed. A
// pointer taken before closing is therefore at most compared, and the widgets of a reopened dialog
// are looked up anew. The second phase shows whether OK reaches phase one alone or all phases.
class Dialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before the window is built, so that nothing an earlier test stored is there
        // when the constructor runs.
        clearTestSettings();
        window = std::make_unique<MainWindowUnderTest>();
        window->phases.push_back(std::make_unique<MagMode>());
    }
    template <class T>
    T* child(QWidget* parent, const char* name)
    {
        T* w = parent->findChild<T*>(QLatin1String(name));
        // ASSERT_NE cannot be used in a function that returns a value, so a missing widget is
        // recorded under its name and null is still returned.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void trigger(const char* action)
    {
        QAction* a = window->findChild<QAction*>(QLatin1String(action));
        // ASSERT_NE leaves only this helper, not the calling test, which is why many callers check
        // the dialog pointer themselves after the trigger.
        ASSERT_NE(a, nullptr) << action;
        a->trigger();
    }
    void press(QDialogButtonBox* box, QDialogButtonBox::StandardButton which)
    {
        QTest::mouseClick(box->button(which), Qt::LeftButton);
    }
    std::unique_ptr<MainWindowUnderTest> window;
};

// The boxes hold what the fit window's and the sample file keep (a scale to 1e8); OK leaves a value the box
// still shows exact, however many digits a fit gave it, and writes a typed one.
TEST_F(Dialogs, ScaleShowsAndWritesPhaseOneOnly)
{
    // Both values have more digits than their boxes show, and the second scale entry is there to
    // prove that OK writes entry 0 only.
    window->phases[0]->scale = {2345678.123456789, 2.0};
    window->phases[0]->lambdaHalf = {0.123456789};
    window->phases[1]->scale = {3.0};
    trigger("actionScale");
    Scale_window* w = window->scaleWindow;
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(child<QLabel>(w, "label_L2")->text(), QString::fromUtf8("\u03bb/2 ratio:"));
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(w, "scale")->maximum(), 1e8);
    // The box rounds to five decimals: 2345678.123456789 is shown as 2345678.12346, and the ratio
    // 0.123456789 below as 0.12346.
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(w, "scale")->value(), 2345678.12346);
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(w, "L2")->value(), 0.12346);

    trigger("actionScale"); // only raises the open one
    EXPECT_EQ(window->scaleWindow, w);

    press(child<QDialogButtonBox>(w, "set_scale"), QDialogButtonBox::Ok);
    // An exact comparison on purpose: had OK copied the rounded box value, the phase would now
    // hold 2345678.12346.
    EXPECT_EQ(window->phases[0]->scale[0], 2345678.123456789);
    EXPECT_EQ(window->phases[0]->lambdaHalf[0], 0.123456789);
    EXPECT_EQ(window->scaleWindow, nullptr);

    trigger("actionScale");
    w = window->scaleWindow;
    ASSERT_NE(w, nullptr);
    // Only this box is changed, so OK has to decide for each box: the scale becomes 7.5 while the
    // untouched ratio keeps all its digits.
    child<QDoubleSpinBox>(w, "scale")->setValue(7.5);
    press(child<QDialogButtonBox>(w, "set_scale"), QDialogButtonBox::Ok);
    EXPECT_EQ(window->phases[0]->scale[0], 7.5);
    EXPECT_EQ(window->phases[0]->lambdaHalf[0], 0.123456789);
    EXPECT_DOUBLE_EQ(window->phases[0]->scale[1], 2.0);
    EXPECT_DOUBLE_EQ(window->phases[1]->scale[0], 3.0);
}

TEST_F(Dialogs, EscapeActsAsCancelAndTheDialogOpensAgain)
{
    trigger("actionScale");
    Scale_window* w = window->scaleWindow;
    ASSERT_NE(w, nullptr);
    child<QDoubleSpinBox>(w, "scale")->setValue(7.0);
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_EQ(window->scaleWindow, nullptr);
    // The 7.0 typed above is dropped; 1.0 is the scale the phase had from the start, as this test
    // sets none.
    EXPECT_DOUBLE_EQ(window->phases[0]->scale[0], 1.0);
    trigger("actionScale");
    ASSERT_NE(window->scaleWindow, nullptr);
    // Only the address of the closed dialog is compared here; w is not dereferenced after Escape.
    EXPECT_NE(window->scaleWindow, w);
    EXPECT_TRUE(window->scaleWindow->isVisible());
}

TEST_F(Dialogs, ExtinctionIsotropicShowsOneBoxAndOkWritesEveryPhase)
{
    MagMode* p = window->phases[0].get();
    p->shelXtype = "isotropic";
    p->extinctionX = 0.25;
    p->extinctionTensor << 1, 2, 3, 4, 5, 6;
    // Phase two starts with the other model and another x, so the loop after OK can tell a written
    // phase from one that happened to match: true becomes false and 9.0 becomes 0.5.
    window->phases[1]->useBeckerCoppens = true;
    window->phases[1]->extinctionX = 9.0;
    trigger("actionExtinction");
    Ext_window* w = window->extWindow;
    ASSERT_NE(w, nullptr);
    // With the isotropic type this box stands for extinctionX (0.25), not for the first tensor
    // element, which is 1.
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(w, "x11")->value(), 0.25);
    EXPECT_EQ(child<QLabel>(w, "label_x11")->text(), "<b>x</b>");
    // isHidden() asks about the widget's own state, so the result does not depend on whether its
    // parents are on screen.
    EXPECT_TRUE(child<QDoubleSpinBox>(w, "x22")->isHidden());
    // No crystal shape: the model cannot be switched.
    EXPECT_FALSE(child<QCheckBox>(w, "bc")->isEnabled());

    child<QDoubleSpinBox>(w, "x11")->setValue(0.5);
    press(child<QDialogButtonBox>(w, "set_ext"), QDialogButtonBox::Ok);
    for (const std::unique_ptr<MagMode>& q : window->phases) {
        EXPECT_FALSE(q->useBeckerCoppens);
        EXPECT_EQ(q->shelXtype, "isotropic");
        EXPECT_DOUBLE_EQ(q->extinctionX, 0.5);
    }
    EXPECT_DOUBLE_EQ(window->phases[0]->extinctionTensor(2), 3.0); // the other set untouched
    EXPECT_EQ(window->extWindow, nullptr);
}

TEST_F(Dialogs, ExtinctionTypeSwitchRefillsFromThePhaseAndModelBoxesExclude)
{
    MagMode* p = window->phases[0].get();
    p->shelXtype = "isotropic";
    p->extinctionTensor << 1, 2, 3, 4, 5, 6;
    // One face gives the phase a crystal shape, without which the model boxes stay disabled, as
    // the isotropic test checks.
    p->absorption.planes.emplace_back(Eigen::Vector3d(1, 0, 0), 1.0);
    trigger("actionExtinction");
    Ext_window* w = window->extWindow;
    child<QDoubleSpinBox>(w, "x11")->setValue(42.0);
    child<QComboBox>(w, "shelXtype")->setCurrentText("anisotropic");
    // The 42.0 typed for the isotropic type is not carried over: the boxes are filled from the
    // phase's tensor, whose first element 1 goes to x11 and whose last, 6, to x13.
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(w, "x11")->value(), 1.0);
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(w, "x13")->value(), 6.0);
    EXPECT_FALSE(child<QDoubleSpinBox>(w, "x33")->isHidden());

    auto* shelx = child<QCheckBox>(w, "shelx");
    auto* bc = child<QCheckBox>(w, "bc");
    ASSERT_TRUE(shelx->isChecked());
    // The click goes near the left edge because a check box reacts only on its indicator and
    // label, and its middle may lie in empty space when the layout stretches it. Unchecking one
    // model must check the other, in both directions.
    QTest::mouseClick(shelx, Qt::LeftButton, {}, QPoint(8, shelx->height() / 2));
    EXPECT_TRUE(bc->isChecked());
    QTest::mouseClick(bc, Qt::LeftButton, {}, QPoint(8, bc->height() / 2));
    EXPECT_TRUE(shelx->isChecked());

    press(child<QDialogButtonBox>(w, "set_ext"), QDialogButtonBox::Cancel);
    // The type chosen in the combo box lives in the dialog until OK, so Cancel leaves the phase
    // isotropic.
    EXPECT_EQ(p->shelXtype, "isotropic");
}

// The Becker-Coppens boxes name the units the extinction formula reads: the radius in µm (with the mean path
// in mm, F in 1e-12 cm, λ in Å and V in Å³, converted here to centimetres, x = (2/3)·Q·α·T̄ of the paper in
// the particle limit gives the program's y), and g as an inverse width in rad⁻¹ (a larger g, less spread,
// more extinction).
TEST_F(Dialogs, ExtinctionBoxesNameTheUnitsTheFormulaReads)
{
    trigger("actionExtinction");
    Ext_window* w = window->extWindow;
    ASSERT_NE(w, nullptr);
    const QString micro = QString::fromUtf8("\u00b5m");
    EXPECT_TRUE(child<QLabel>(w, "label_2")->text().contains(micro)) << child<QLabel>(w, "label_2")->text().toStdString();
    EXPECT_TRUE(child<QDoubleSpinBox>(w, "domainRadius")->toolTip().contains("micrometres"));
    const QString g = child<QLabel>(w, "label_4")->text();
    EXPECT_TRUE(g.contains("<i>g</i>") && g.contains("rad<sup>-1</sup>")) << g.toStdString();
    EXPECT_TRUE(child<QDoubleSpinBox>(w, "mosaicity")->toolTip().contains(QString::fromUtf8("rad\u207b\u00b9")));
    press(child<QDialogButtonBox>(w, "set_ext"), QDialogButtonBox::Cancel);

    const double pi = 3.141592653589793;
    const double r = 2.0, Tbar = 0.3, lambda = 1.2, V = 100.0, F2 = 50.0, theta = 30.0;
    const double tt = 2 * theta * pi / 180, c = std::cos(tt);
    // Everything in centimetres: r = 2 µm is 2e-4, the path of 0.3 mm is 0.03, λ = 1.2 Å is
    // 1.2e-8, V = 100 Å³ is 1e-22, and F² = 50 in units of (1e-12 cm)² is 5e-23.
    const double rCm = r * 1e-4, TCm = Tbar * 0.1, lCm = lambda * 1e-8, VCm = V * 1e-24, F2Cm = F2 * 1e-24;
    const double Q = lCm * lCm * lCm * F2Cm / (VCm * VCm * std::sin(tt));
    // The sine cancels between Q and the bracket, which leaves x = r·λ²·F²·T̄/V² = 4.32. With 2θ =
    // 60° the next line gives A = 0.1675 and B = 0.1375, so the expected y is about 0.294.
    const double x = (2.0 / 3.0) * Q * (1.5 * rCm * std::sin(tt) / lCm) * TCm;
    const double A = 0.025 + 0.285 * c, B = 0.15 - 0.2 * (0.75 - c) * (0.75 - c);
    Eigen::VectorXd p(3);
    // The huge g makes the mosaic spread negligible, so the radius alone limits the result and it
    // can be compared with the particle formula.
    p << r, 1e12, 1.0;
    EXPECT_NEAR(hklformula::extinction(p, Eigen::Vector3d(1, 0, 0), F2, lambda, theta, V, Tbar, false),
                1.0 / std::sqrt(1 + 2 * x + A * x * x / (1 + B * x)), 1e-9);
    // Starting from 1, meaning no extinction, even the smallest g has to reduce y, and each
    // tenfold step has to reduce it further.
    double last = 1.0;
    for (double gv : {0.001, 0.01, 0.1, 1.0}) {
        p << r, gv, 1.0;
        const double y = hklformula::extinction(p, Eigen::Vector3d(1, 0, 0), F2, lambda, theta, V, Tbar, false);
        EXPECT_LT(y, last) << gv;
        last = y;
    }
}

TEST_F(Dialogs, ColourRoundTripsThroughTheDialog)
{
    window->siteRows.setColour(0, QColor(30, 144, 255));
    // A click on the site's colour cell opens the dialog on its colour.
    clickSiteCell(*window, 0, sitetable::Colour);
    ASSERT_NE(window->colorWindow, nullptr);
    Color_window& dialog = *window->colorWindow;
    EXPECT_EQ(child<QSpinBox>(&dialog, "R_val")->value(), 30);
    EXPECT_EQ(child<QSpinBox>(&dialog, "G_val")->value(), 144);
    EXPECT_EQ(child<QSlider>(&dialog, "B_slider")->value(), 255);
    // Moving one slider must reach its spin box and the preview while green and blue stay, hence
    // rgb(200,144,255).
    child<QSlider>(&dialog, "R_slider")->setValue(200);
    EXPECT_EQ(child<QSpinBox>(&dialog, "R_val")->value(), 200);
    EXPECT_TRUE(child<QFrame>(&dialog, "frame")->styleSheet().contains("background: rgb(200,144,255)"));
    press(child<QDialogButtonBox>(&dialog, "buttonBox"), QDialogButtonBox::Ok);
    // OK has to update both places that hold the colour, the window's list and the site row; the
    // Cancel below must leave both alone.
    EXPECT_EQ(window->colorList[0], QColor(200, 144, 255));
    EXPECT_EQ(window->siteRows.colour(0), QColor(200, 144, 255));

    clickSiteCell(*window, 0, sitetable::Colour);
    ASSERT_NE(window->colorWindow, &dialog);
    Color_window& again = *window->colorWindow;
    EXPECT_EQ(child<QSpinBox>(&again, "R_val")->value(), 200);
    child<QSpinBox>(&again, "G_val")->setValue(0);
    press(child<QDialogButtonBox>(&again, "buttonBox"), QDialogButtonBox::Cancel);
    EXPECT_EQ(window->colorList[0], QColor(200, 144, 255));
    EXPECT_EQ(window->siteRows.colour(0), QColor(200, 144, 255));
}

// The dialog frames its preview and styles the button in the mode the window is drawn in, whatever the
// stored setting says (it lags behind an automatic switch).
TEST_F(Dialogs, ColourDialogFollowsTheWindowsMode)
{
    for (bool dark : {true, false}) {
        window->settings.darkMode = dark;
        // The stored setting is made the opposite of the window's mode, so a dialog that read it
        // would show the other frame colour.
        QSettings().setValue(QStringLiteral("Quorvex/view/darkMode"), !dark);
        clickSiteCell(*window, 0, sitetable::Colour);
        ASSERT_NE(window->colorWindow, nullptr);
        Color_window& dialog = *window->colorWindow;
        const QString frame = dark ? QStringLiteral("rgb(100,100,100)") : QStringLiteral("rgb(205,205,205)");
        EXPECT_TRUE(child<QFrame>(&dialog, "frame")->styleSheet().contains(frame)) << dark;
        press(child<QDialogButtonBox>(&dialog, "buttonBox"), QDialogButtonBox::Ok);
        QToolButton* button = nullptr; // the hidden button the site cell lends the dialog
        // An unset property gives an invalid QVariant, so only a button carrying siteRow matches;
        // if several do, the last one is taken.
        for (QToolButton* b : window->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
            if (b->property("siteRow").isValid()) button = b;
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->styleSheet(), Color_window::buttonStyle(window->colorList[0], dark)) << dark;
    }
}

TEST(ColorWindow, PowderTitleNamesThePhase)
{
    // Titles count phases from 1 and the index from 0. The two-digit 12 shows that the whole
    // number is read, and a title without a phase gives -1.
    EXPECT_EQ(Color_window::phaseIndexFromTitle("Set magnetic pattern color for phase 12"), 11);
    EXPECT_EQ(Color_window::phaseIndexFromTitle("Set pattern color for phase 1"), 0);
    EXPECT_EQ(Color_window::phaseIndexFromTitle("Set global pattern color"), -1);
}

TEST_F(Dialogs, AboutReadsTheVersionAndLicenceInBothModes)
{
    // A zero patch number is left out, while the running program's 5.3.1 below is shown in full.
    EXPECT_EQ(About_window::versionText(5, 3, 0), "Version 5.3");
    trigger("actionAbout_Quorvex");
    ASSERT_NE(window->aboutWindow, nullptr);
    EXPECT_EQ(child<QLabel>(window->aboutWindow, "labelSection0")->text(), "Version 5.3.1");
    auto* licence = child<QTextEdit>(window->aboutWindow, "textEdit");
    EXPECT_TRUE(licence->toPlainText().contains("GNU LESSER GENERAL PUBLIC LICENSE"));
    EXPECT_TRUE(licence->toHtml().contains("font-weight:600"));
    QTest::keyClick(window->aboutWindow, Qt::Key_Escape);
    EXPECT_EQ(window->aboutWindow, nullptr);

    // Set while no About window is open, so the next one is built in dark mode; its text must then
    // be white and without the weight 600 found in light mode.
    window->settings.darkMode = true;
    trigger("actionAbout_Quorvex");
    licence = child<QTextEdit>(window->aboutWindow, "textEdit");
    EXPECT_FALSE(licence->toHtml().contains("font-weight:600"));
    EXPECT_TRUE(licence->toHtml().contains("#ffffff"));
}

} // namespace

namespace {

// The site table may be rebuilt while the modeless dialog is open: OK then touches no deleted button.
TEST_F(Dialogs, ColourDialogOutlivesItsButton)
{
    // Four sites are needed for row 3 to exist and be clicked.
    window->findChild<QSpinBox*>(QStringLiteral("sitenum"))->setValue(4);
    const QColor before = window->colorList[3];
    clickSiteCell(*window, 3, sitetable::Colour);
    ASSERT_NE(window->colorWindow, nullptr);
    Color_window& dialog = *window->colorWindow;
    // Removes row 3 while its dialog is still open. The OK that follows, with red changed to 1,
    // must neither alter the stored colour of site 3 nor bring the row back.
    window->findChild<QSpinBox*>(QStringLiteral("sitenum"))->setValue(1);
    child<QSpinBox>(&dialog, "R_val")->setValue(1);
    press(child<QDialogButtonBox>(&dialog, "buttonBox"), QDialogButtonBox::Ok);
    EXPECT_EQ(window->colorList[3], before);
    EXPECT_EQ(window->siteRows.count(), 1);
}

} // namespace
