// The fit window's switches at opening over a stored setup, and the three refine-nuclear boxes kept in
// step with the "Atoms" tab.
#include "fit/datasets/int_io.h"
#include "fit/datasets/savefile.h"
#include "fit/fit_window.h"
#include "fit_fixture.h"
#include "ui_fit_window.h"
#include "widget_test_support.h"

#include "model/atominfo.h"
#include "model/magmode.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

Dataset intSet(int n)
{
    Dataset set;
    for (int i = 0; i < n; ++i) {
        Rawdata r;
        r.h = i;
        r.k = 1;
        r.l = 2;
        r.I = 100 + i;
        r.dI = 3;
        r.wavelength = 1.2;
        set.push_back(r);
    }
    return set;
}

int tabAt(QTabWidget* tabs, const char* text)
{
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == QLatin1String(text)) return i;
    return -1;
}

struct FitSwitches : ::testing::Test
{
    std::unique_ptr<MainWindow> main;
    Fit_window* fit = nullptr;
    QTemporaryDir dir;

    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QString why;
        EXPECT_TRUE(datasets::saveBytes(path, bytes, &why)) << why.toStdString();
        return path;
    }
    // The fixture's model over a stored setup of one intensity list (or one flipping-ratio list).
    void open(bool flippingRatios, bool nuclear, bool multipoles, bool pureMagnetic)
    {
        clearTestSettings();
        main = fitfixture::mainWindow(true);
        main->fitConstraints.assign(main->phases.size(), {});
        main->fliFile.clear();
        main->intFile.clear();
        if (flippingRatios) {
            main->fliFile = file(QStringLiteral("fr.int"), "TITLE fr\n(3i5,2f10.4)\n 1.2 0 0 0.95 -0.95 0 0 0\n"
                                                           " 1 0 0 1.30 0.02\n 0 1 1 0.85 0.03\n");
        } else {
            QByteArray bytes;
            EXPECT_TRUE(datasets::writeInt(intSet(4), nullptr, bytes).ok);
            main->intFile = file(QStringLiteral("a.int"), bytes);
        }
        main->refineFlippingRatios = flippingRatios;
        main->refineNuclear = nuclear;
        main->useMultipoles = multipoles;
        main->purelyMagnetic = pureMagnetic;
        fit = fitfixture::openFit(*main);
        ASSERT_NE(fit, nullptr);
    }
    void TearDown() override
    {
        if (main && main->fitWindow) fitfixture::answering([this] { main->fitWindow->close(); });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        main.reset();
    }
    QTabWidget* tabs() const { return fit->ui->tabWidget; }
    std::vector<bool> nuclearBoxes() const
    {
        return {fit->ui->refinenuc->isChecked(), fit->ui->refineNucPowder->isChecked(),
                fit->ui->refineNucSNP->isChecked()};
    }
};

TEST_F(FitSwitches, StoredNuclearRefinementTicksTheBoxesAndTheBoxesMoveTogether)
{
    open(false, true, false, true);
    ASSERT_EQ(fit->intData.size(), 1u);
    // Intensities only: their box is shown, the other two follow hidden; the tab stands before "Moments".
    EXPECT_EQ(nuclearBoxes(), (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(fit->ui->refinenuc->isHidden());
    EXPECT_TRUE(fit->ui->refineNucSNP->isHidden());
    ASSERT_GE(tabAt(tabs(), "Atoms"), 0);
    EXPECT_EQ(tabAt(tabs(), "Atoms") + 1, tabAt(tabs(), "Moments"));
    EXPECT_EQ(fit->atomX.size(), fit->session->phases().front()->sites.size());
    // The single set became purely magnetic; SNP mode without polarimetry sets is "none".
    EXPECT_TRUE(fit->ui->puremag->isChecked());
    EXPECT_TRUE(fit->intData.front().front().purelyMagnetic);
    EXPECT_TRUE(fit->ui->useMPs->isHidden());

    // A refine flag of the model survives the switch off and on (the hidden widgets are not read).
    AtomInfo& site = *fit->session->phases().front()->sites.front();
    site.BRefine = 1;
    fit->setValues(fit->currentPhase);
    ASSERT_TRUE(fit->atomBFit[0]->isChecked());

    fitfixture::answering([&] { fit->ui->refinenuc->click(); });
    EXPECT_EQ(nuclearBoxes(), (std::vector<bool>{false, false, false}));
    EXPECT_LT(tabAt(tabs(), "Atoms"), 0);
    EXPECT_FALSE(fit->session->setup().refineNuclear);
    EXPECT_EQ(site.BRefine, 1);
    fit->atomBFit[0]->setChecked(false); // a stale widget while nuclear refinement is off

    fitfixture::answering([&] { fit->ui->refineNucPowder->click(); });
    EXPECT_EQ(nuclearBoxes(), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(tabAt(tabs(), "Atoms") + 1, tabAt(tabs(), "Moments"));
    EXPECT_TRUE(fit->session->setup().refineNuclear);
    EXPECT_EQ(site.BRefine, 1);
    EXPECT_TRUE(fit->atomBFit[0]->isChecked());
}

TEST_F(FitSwitches, FlippingRatiosFollowTheStoredFormFactorChoice)
{
    for (const bool multipoles : {true, false}) {
        open(true, false, multipoles, false);
        ASSERT_EQ(fit->fliData.size(), 1u);
        EXPECT_TRUE(fit->flippingRatioMode);
        EXPECT_FALSE(fit->ui->useMPs->isHidden());
        EXPECT_EQ(fit->ui->useMPs->isChecked(), multipoles);
        EXPECT_EQ(tabAt(tabs(), "Form factor") >= 0, multipoles);
        // Nuclear refinement stays off; its polarisation box is offered unticked.
        EXPECT_EQ(nuclearBoxes(), (std::vector<bool>{false, false, false}));
        EXPECT_FALSE(fit->ui->refineNucSNP->isHidden());
        EXPECT_LT(tabAt(tabs(), "Atoms"), 0);
        TearDown();
    }
}

} // namespace
