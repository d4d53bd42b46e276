// The sample windows' road through the main window: their launchers (one window at a time, raised on a
// second request, forgotten on close, the title naming the sample file, the domains window filled with the
// first phase's lists), the crystal-faces editor the main window hands the summary, the box and domains
// kept in the saved file, and File > Reset closing both. The windows themselves are tested on a document's
// host (tests/tools/sample).
#include "structure_fixture.h"
#include "widget_test_support.h"

#include "model/magmode.h"
#include "tools/sample/domain_window.h"
#include "tools/sample/faces_window.h"
#include "tools/sample/sampleinfo_window.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class SampleWindowsRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        s.typeBccIron();
        s.typeK(0.5, 0, 0);
        s.apply();
    }
    static SampleInfo_window* openSummary(MainWindowUnderTest& m)
    {
        m.findChild<QAction*>("actionSample_info")->trigger();
        return m.sampleInfoWindow;
    }
    SampleInfo_window* openSummary() { return openSummary(s.window()); }
    Domain_window* openDomains()
    {
        s.window().findChild<QAction*>("actionMagnetic_domains")->trigger();
        return s.window().domainWindow;
    }
    // UB of the cubic cell with a* along x: B = diag(1/a).
    void setOrientation()
    {
        const Eigen::Matrix3d UB = Eigen::Matrix3d::Identity() / 2.8665;
        ASSERT_TRUE(s.window().changeOrientation(nullptr, &UB));
    }
    template <class W> static W* part(QWidget* w, const char* name)
    {
        return w->findChild<W*>(QLatin1String(name));
    }
    static QString label(QWidget* w, const char* name) { return part<QLabel>(w, name)->text(); }
    static void click(QWidget* w, const char* name)
    {
        QTest::mouseClick(part<QPushButton>(w, name), Qt::LeftButton);
    }
    const MagMode& phase(int i) { return *s.window().phaseList()[std::size_t(i)]; }
    StructureWindow s;
};

TEST_F(SampleWindowsRoad, SummaryRaisesWhileOpenAndNamesTheSampleFile)
{
    EXPECT_TRUE(s.window().findChild<QAction*>("actionSample_info")->isEnabled());
    SampleInfo_window* w = openSummary();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Sample info");
    EXPECT_EQ(label(w, "label_spg"), "Space group: Im-3m");
    EXPECT_EQ(openSummary(), w);
    w->close();
    EXPECT_EQ(s.window().sampleInfoWindow, nullptr);
    s.window().sampleFileName = "/data/x.xml";
    EXPECT_EQ(openSummary()->windowTitle(), "Sample info (/data/x.xml)");
}

// A wavelength of 0 is "none given": typed into the box and applied, the model holds it, and what needs a
// wavelength says so instead of computing with it: the summary's absorption line, the reflection list.
// A wavelength typed again gives the coefficient back.
TEST_F(SampleWindowsRoad, AWavelengthOfZeroAppliedIsNoneGivenAndTheToolsSaySo)
{
    QDoubleSpinBox* lambda = s.number("lambda");
    const auto typeWavelength = [&](const char* text) {
        lambda->selectAll();
        QTest::keyClicks(lambda, QLatin1String(text));
        QTest::keyClick(lambda, Qt::Key_Tab);
        const QStringList shown = s.apply();
        EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
    };
    typeWavelength("0");
    EXPECT_EQ(s.window().wavelength, 0.0);
    SampleInfo_window* w = openSummary();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(label(w, "label_mu"),
              "Linear absorption coefficient: no wavelength given");
    w->close();
    EXPECT_EQ(texts(boxesShownBy([&] { s.window().findChild<QAction*>("actionReflection_list")->trigger(); })),
              QStringList{QStringLiteral("No wavelength given!")});
    typeWavelength("2.4");
    EXPECT_EQ(s.window().wavelength, 2.4);
    EXPECT_TRUE(label(openSummary(), "label_mu").startsWith("Linear absorption coefficient for "));
}

TEST_F(SampleWindowsRoad, DomainsWindowOpensOnTheFirstPhasesListsAndOkCloses)
{
    EXPECT_TRUE(s.window().findChild<QAction*>("actionMagnetic_domains")->isEnabled());
    Domain_window* w = openDomains();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(openDomains(), w);
    QWidget* k = part<QTableWidget>(w, "kstarTable")->cellWidget(0, 1);
    auto* qx =
        qobject_cast<QDoubleSpinBox*>(k) ? qobject_cast<QDoubleSpinBox*>(k) : k->findChild<QDoubleSpinBox*>();
    ASSERT_NE(qx, nullptr);
    EXPECT_DOUBLE_EQ(qx->value(), 0.5);
    EXPECT_TRUE(boxesShownBy([&] {
                    QTest::mouseClick(part<QDialogButtonBox>(w, "buttonBox")->button(QDialogButtonBox::Ok),
                                      Qt::LeftButton);
                }).empty());
    EXPECT_EQ(s.window().domainWindow, nullptr);
}

// "Initialize" hands the new box to the main window's crystal-faces editor, a child of the summary.
TEST_F(SampleWindowsRoad, SummaryOpensTheMainWindowsFacesEditor)
{
    setOrientation();
    SampleInfo_window* w = openSummary();
    ASSERT_NE(w, nullptr);
    w->askDimensions = [](QWidget*) { return std::optional<QString>("2 2 2"); };
    click(w, "initOrClear");
    auto* editor = qobject_cast<Faces_window*>(w->facesWindow.data());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->parentWidget(), w);
    EXPECT_NEAR(phase(0).absorption.calculateVolume(), 8.0, 1e-9);
}

// A box started in the summary and a second domain with its arm are read back from the saved file.
TEST_F(SampleWindowsRoad, BoxAndDomainsKeptInTheSavedFile)
{
    setOrientation();
    SampleInfo_window* w = openSummary();
    ASSERT_NE(w, nullptr);
    w->askDimensions = [](QWidget*) { return std::optional<QString>("5 x 5 x 5"); };
    click(w, "initOrClear");
    ASSERT_EQ(phase(0).absorption.faces.rows(), 6);
    ASSERT_TRUE(
        s.window().changeModel([](std::vector<MagMode*>& phases, std::vector<int>& changed, QString*) {
            MagMode& p = *phases.front();
            p.propagationVectorStar = {Eigen::Vector3d(0.5, 0, 0), Eigen::Vector3d(0, 0.5, 0)};
            Domain second = p.magneticDomains.front();
            second.R << 0, -1, 0, 1, 0, 0, 0, 0, 1; // a 4-fold about c: the first arm onto the second
            second.timeInversion = true;
            second.kDomain = 1;
            second.population = 0.3;
            p.magneticDomains.front().population = 0.7;
            p.magneticDomains.push_back(second);
            changed.push_back(0);
            return true;
        }));

    QTemporaryDir dir;
    const QString path = dir.filePath("sample.xml");
    ASSERT_TRUE(s.window().saveSampleFile(path));
    StructureWindow reopened;
    ASSERT_TRUE(reopened.window().loadSampleFile(path));
    const MagMode& back = *reopened.window().phaseList().front();
    ASSERT_EQ(back.absorption.faces.rows(), 6);
    EXPECT_NEAR(back.absorption.calculateVolume(), 125.0, 1e-9);
    ASSERT_EQ(back.magneticDomains.size(), 2u);
    EXPECT_EQ(back.magneticDomains[1].R, (Eigen::Matrix3d() << 0, -1, 0, 1, 0, 0, 0, 0, 1).finished());
    EXPECT_TRUE(back.magneticDomains[1].timeInversion);
    EXPECT_EQ(back.magneticDomains[1].kDomain, 1);
    EXPECT_DOUBLE_EQ(back.magneticDomains[1].population, 0.3);
    SampleInfo_window* shown = openSummary(reopened.window());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(label(shown, "label_planes"), "Crystal defined by 6 planes,  V = 125 mm<sup>3</sup>");
    EXPECT_EQ(part<QPushButton>(shown, "initOrClear")->text(), "Clear");
}

// Reset closes both sample windows before the phases they show go; the next requests build new ones.
TEST_F(SampleWindowsRoad, ResetClosesTheSampleWindows)
{
    Domain_window* w = openDomains();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(openSummary(), nullptr);
    s.window().findChild<QAction*>("actionReset")->trigger();
    EXPECT_EQ(s.window().domainWindow, nullptr);
    EXPECT_EQ(s.window().sampleInfoWindow, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Domain_window* again = openDomains();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->copies().size(), 1u);
    EXPECT_EQ(again->copies().front().phaseId, phase(0).id);
}

} // namespace
