// The fit window driven from the main window: Tools > Fit refuses without a wavelength or a matrix,
// raises an open window, and closing without an accept leaves the model as the sample file had it;
// Accept writes the refined values back, unless the main window's sites changed meanwhile.
#include "fit_fixture.h"
#include "fit_test_host.h"
#include "tests/fit/support/fit_window_under_test.h"
#include "ui_fit_window.h"
#include "widget_test_support.h"

#include "model/atominfo.h"
#include "model/magmode.h"
#include "model/powderpattern.h"

#include <QAction>
#include <gtest/gtest.h>
#include <limits>

namespace {

struct FitFlow : ::testing::Test
{
    std::unique_ptr<FitTestHost> main;
    void SetUp() override { clearTestSettings(); }
    void TearDown() override
    {
        if (main && main->fitWindow) fitfixture::answering([this] { main->fitWindow->close(); });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        main.reset();
    }
    void closeFit(int answer = 0)
    {
        fitfixture::answering([this] { main->fitWindow->close(); }, answer);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(FitFlow, RefusesWithoutAWavelengthOrWithoutAMatrixInBothGeometries)
{
    struct Case
    {
        double wavelength;
        const char* geometry;
        const char* shown;
    };
    const Case cases[] = {
        {0.0, "normal beam", "Warning: No wavelength given!"},
        {-1.0, "normal beam", "Warning: No wavelength given!"},
        {std::numeric_limits<double>::quiet_NaN(), "normal beam", "Warning: No wavelength given!"},
        {1.2, "4 circle", "4C/Cryocradle: UB matrix not set!"},
        {1.2, "Cryocradle", "4C/Cryocradle: UB matrix not set!"}};
    for (const Case& c : cases) {
        main = fitfixture::host(false);
        main->wavelength = c.wavelength;
        main->settings.instrument.scattGeom = QString::fromLatin1(c.geometry);
        QStringList shown;
        EXPECT_EQ(fitfixture::openFit(*main, &shown), nullptr) << c.shown;
        EXPECT_EQ(shown, QStringList{QString::fromUtf8(c.shown)});
        EXPECT_TRUE(main->findChildren<Fit_window*>().isEmpty());
    }
}

TEST_F(FitFlow, ASecondRequestRaisesTheOpenWindowAndAClosedOneIsGone)
{
    main = fitfixture::host(false);
    FitWindowUnderTest* first = fitfixture::openFit(*main);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(fitfixture::openFit(*main), first);
    EXPECT_EQ(main->findChildren<Fit_window*>().size(), 1);
    closeFit();
    EXPECT_EQ(main->fitWindow, nullptr);
    EXPECT_TRUE(main->findChildren<Fit_window*>().isEmpty()); // deleted after the hand-back
    EXPECT_NE(fitfixture::openFit(*main), nullptr);
}

TEST_F(FitFlow, ClosingWithoutAcceptLeavesTheSampleFileByteForByte)
{
    main = fitfixture::host(true);
    const QByteArray before = fitfixture::sampleBytes(*main);
    QStringList shown;
    FitWindowUnderTest* fit = fitfixture::openFit(*main, &shown);
    ASSERT_NE(fit, nullptr);
    // The four stored patterns' files are not there: each is asked for, and the cancelled ones stay.
    EXPECT_EQ(shown.count(QStringLiteral("file dialog: Open powder pattern")), 4);
    for (MagMode* p : fit->session->phases()) {
        for (AtomInfo* a : p->sites)
            a->position.x() += 0.01;
        p->appliedField = Eigen::Vector3d(1, 2, 3);
    }
    fit->resultsSaved = false; // as after a fit run
    closeFit(QMessageBox::No);
    EXPECT_EQ(fitfixture::sampleBytes(*main), before);
    EXPECT_EQ(main->powderPatterns.size(), 4u);
}

TEST_F(FitFlow, AcceptWritesTheRefinedValuesAndTheAppliedField)
{
    main = fitfixture::host(true);
    const QByteArray before = fitfixture::sampleBytes(*main);
    FitWindowUnderTest* fit = fitfixture::openFit(*main);
    ASSERT_NE(fit, nullptr);
    const AtomInfo* site = main->phases[1]->sites[0];
    const Eigen::Vector3d refined =
        fit->session->phases()[1]->sites[0]->position + Eigen::Vector3d(0.01, 0, 0);
    fit->session->phases()[1]->sites[0]->position = refined;
    fit->session->phases()[1]->appliedField = Eigen::Vector3d(0, 0, 2.5);
    fit->resultsSaved = false;
    closeFit(QMessageBox::Yes); // "Save changes": Yes accepts
    EXPECT_EQ(main->phases[1]->sites[0], site);
    EXPECT_EQ(main->phases[1]->sites[0]->position, refined);
    EXPECT_EQ(main->phases[1]->appliedField, Eigen::Vector3d(0, 0, 2.5));
    EXPECT_NE(fitfixture::sampleBytes(*main), before);
    // The stored patterns that were not found again are handed back as they were.
    ASSERT_EQ(main->powderPatterns.size(), 4u);
    for (PowderPattern* p : main->powderPatterns)
        EXPECT_EQ(p->phases.writable(), main->phasePointers());
}

// A site deleted in the main window while the fit window is open: Accept refuses only when the window
// changed a value of that site, and names it; other changes are accepted and the deletion stays.
TEST_F(FitFlow, ASiteDeletedInTheMainWindowRefusesOnlyTheEditsOfThatSite)
{
    for (const bool editsTheSite : {true, false}) {
        SCOPED_TRACE(editsTheSite ? "the site's occupancy edited" : "the volume fraction edited");
        main = fitfixture::host(true);
        FitWindowUnderTest* fit = fitfixture::openFit(*main);
        ASSERT_NE(fit, nullptr);
        MagMode& working = *fit->session->phases()[0];
        if (editsTheSite)
            working.sites.back()->occupancy = 0.123;
        else
            working.volumeFraction = 0.123;
        const QString label = QString::fromStdString(main->phases[0]->sites.back()->label);
        const std::size_t sites = main->phases[0]->sites.size();
        delete main->phases[0]->sites.back();
        main->phases[0]->sites.pop_back();
        const QByteArray before = fitfixture::sampleBytes(*main);
        bool accepted = !editsTheSite;
        const QStringList shown = fitfixture::answering([&] { accepted = fit->acceptResults(); });
        EXPECT_EQ(accepted, !editsTheSite);
        EXPECT_EQ(main->phases[0]->sites.size(), sites - 1);
        if (editsTheSite) {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Warning: "))) << shown[0].toStdString();
            EXPECT_TRUE(shown[0].contains(QStringLiteral("phase 1, site %1: occ").arg(label))) << shown[0].toStdString();
            EXPECT_EQ(fitfixture::sampleBytes(*main), before);
        } else {
            EXPECT_DOUBLE_EQ(main->phases[0]->volumeFraction, 0.123);
        }
        closeFit(QMessageBox::No);
        main.reset();
    }
}

} // namespace
