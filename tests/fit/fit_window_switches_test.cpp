// The fit window's switches at opening over a stored setup, the three refine-nuclear boxes kept in
// step with the "Atoms" tab, and which parameters the loaded data and weights leave free: one scale
// row per intensity set, and the single-crystal parameters locked without single-crystal weight.
#include "data/fit_run_data.h"
#include "data/synthetic_patterns.h"
#include "fit/datasets/int_io.h"
#include "fit/datasets/savefile.h"
#include "fit/fit_session.h"
#include "fit_fixture.h"
#include "fit_test_host.h"
#include "tests/fit/support/fit_window_under_test.h"
#include "ui_fit_window.h"
#include "widget_test_support.h"

#include "widgets/customwidgets.h"
#include "model/atominfo.h"
#include "model/magmode.h"
#include "model/powderpattern.h"

#include <QMenu>
#include <QPointer>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Builds n records with indices (i, 1, 2), intensity 100 + i and sigma 3, all at one wavelength.
// intSet(4) thus runs from (0,1,2) with 100 to (3,1,2) with 103, and an n of 0 gives an empty set.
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

// Finds a page by its exact title and gives -1 when no tab bears it. The tests use a negative
// result to say that a page is not offered.
int tabAt(QTabWidget* tabs, const char* text)
{
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->tabText(i) == QLatin1String(text)) return i;
    return -1;
}

// The host is owned here, while `fit` is a plain pointer to a window that is closed through the
// host. Files written by a test live in `dir` and go with the fixture.
struct FitSwitches : ::testing::Test
{
    std::unique_ptr<FitTestHost> main;
    FitWindowUnderTest* fit = nullptr;
    QTemporaryDir dir;

    // Writes the bytes into the temporary folder and returns the path even when writing failed.
    // The failure is recorded with EXPECT, because the ASSERT macros need a function that returns
    // void.
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QString why;
        EXPECT_TRUE(datasets::saveBytes(path, bytes, &why)) << why.toStdString();
        return path;
    }
    // The fixture's model over a stored setup of one intensity list (or one flipping-ratio list).
    void open(bool flippingRatios, bool nuclear, bool multipoles, bool pureMagnetic,
              const std::function<void(FitTestHost&)>& prepare = {})
    {
        // The store is emptied before the host and the window are built, so that neither starts
        // from values an earlier test left there.
        clearTestSettings();
        main = fitfixture::host(true);
        // Runs on the finished host but before the file names and the four switches are set. What
        // `prepare` does to phases, patterns and intFiles therefore stays, while fliFile, intFile
        // and the switches are overwritten below.
        if (prepare) prepare(*main);
        // One empty entry per phase. It comes after `prepare`, so the list matches the phases even
        // if that step adds some.
        main->fitConstraints.assign(main->phases.size(), {});
        main->fliFile.clear();
        main->intFile.clear();
        if (flippingRatios) {
            // After the title come the format, a line that starts with the wavelength, and two
            // reflections, each of three indices and two reals as the format announces.
            main->fliFile = file(QStringLiteral("fr.int"), "TITLE fr\n(3i5,2f10.4)\n 1.2 0 0 0.95 -0.95 0 0 0\n"
                                                           " 1 0 0 1.30 0.02\n 0 1 1 0.85 0.03\n");
        } else {
            QByteArray bytes;
            EXPECT_TRUE(datasets::writeInt(intSet(4), nullptr, bytes).ok);
            main->intFile = file(QStringLiteral("a.int"), bytes);
        }
        // The switches go into the host before the window opens over it; a later change here would
        // test a switch in use, not a stored setup.
        main->refineFlippingRatios = flippingRatios;
        main->refineNuclear = nuclear;
        main->useMultipoles = multipoles;
        main->purelyMagnetic = pureMagnetic;
        fit = fitfixture::openFit(*main);
        ASSERT_NE(fit, nullptr);
    }
    void TearDown() override
    {
        // `main` is null if a test never opened a window or has already called TearDown itself, so
        // a second call does nothing.
        if (main && main->fitWindow) fitfixture::answering([this] { main->fitWindow->close(); });
        // No event loop runs between tests, so deferred deletions have to be delivered by hand.
        // They must come before the host is reset, or a closed window could outlive the host it
        // was opened on.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        main.reset();
    }
    // The one-phase ferromagnet of the run tests (moment at its true value), no data loaded.
    void openFerromagnet()
    {
        clearTestSettings();
        main = fitfixture::host(false);
        // Turns the host's first phase into the ferromagnet in place, with the moment that
        // ferromagnetSet() also uses. Data at factor 1.0 then belong to a scale of about 1.
        fitrundata::makeFerromagnet(*main->phases[0], fitrundata::kTrueMoment);
        fit = fitfixture::openFit(*main);
        ASSERT_NE(fit, nullptr);
    }
    // Intensities the ferromagnet gives, times `factor` (values and sigmas alike).
    static Dataset ferromagnetSet(double factor)
    {
        auto truth = fitrundata::ferromagnet(fitrundata::kTrueMoment);
        Dataset set = fitrundata::records(24, false);
        fitrundata::fillFromModel(*truth, set, false, 0.01, 7);
        for (Rawdata& r : set) {
            r.I *= factor;
            r.dI *= factor;
        }
        return set;
    }
    void addIntensitySet(const QString& name, const Dataset& set)
    {
        // The path just names the set: this helper writes no file there, the records are handed
        // over in memory. If the window refuses them, the reason it gives is printed with the
        // failed assertion.
        QString why;
        bool ok = false;
        fitfixture::answering([&] { ok = fit->addData(dir.filePath(name), set, true, -1, &why); });
        ASSERT_TRUE(ok) << why.toStdString();
    }
    // The data-set menu of `list`, entry `text` triggered.
    void menuEntry(QListWidget* list, const QString& text)
    {
        // Emitting the signal directly opens the menu without a mouse event. The menu is looked up
        // as the last QMenu child of the list, so it has to be a child of the list and the newest
        // one.
        emit list->customContextMenuRequested(QPoint(4, 4));
        QPointer<QMenu> menu = list->findChildren<QMenu*>().value(list->findChildren<QMenu*>().size() - 1);
        ASSERT_TRUE(menu);
        // A text that matches no entry triggers nothing, and the caller notices it in the counts
        // it checks afterwards.
        for (QAction* a : menu->actions())
            if (a->text() == text) fitfixture::answering([a] { a->trigger(); });
        // Deleted by hand so that menus don't pile up under the list. The QPointer is null if the
        // triggered action already led to the menu's deletion, and deleting null does nothing.
        delete menu.data();
    }
    // Keeps the order of the rows, since a test checks which entries stand next to each other.
    QStringList parameterNames() const
    {
        QStringList out;
        for (int i = 0; i < fit->parameterList->rowCount(); ++i)
            out << fit->parameterList->item(i)->text();
        return out;
    }
    // The phase the window's session works on, so the tests read what the window wrote there. It
    // needs at least one phase.
    MagMode& first() const { return *fit->session->phases().front(); }
    QTabWidget* tabs() const { return fit->ui->tabWidget; }
    // The order is intensities, powder, polarisation. Comparing all three at once shows at a
    // glance which box fell out of step.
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
    // isHidden() tells a widget's own state, even in a window that was never shown. isVisible()
    // would need the window and the page to be on screen as well.
    EXPECT_FALSE(fit->ui->refinenuc->isHidden());
    EXPECT_TRUE(fit->ui->refineNucSNP->isHidden());
    // Checked before the neighbour test: a missing tab gives -1, and -1 + 1 would match a
    // "Moments" tab at index 0.
    ASSERT_GE(tabAt(tabs(), "Atoms"), 0);
    EXPECT_EQ(tabAt(tabs(), "Atoms") + 1, tabAt(tabs(), "Moments"));
    EXPECT_EQ(std::size_t(fit->atomRows.count()), fit->session->phases().front()->sites.size());
    // The single set became purely magnetic; SNP mode without polarimetry sets is "none".
    EXPECT_TRUE(fit->ui->puremag->isChecked());
    // The magnetic flag is carried by the records of a set, so the first record of the first set
    // is looked at.
    EXPECT_TRUE(fit->intData.front().front().purelyMagnetic);
    EXPECT_TRUE(fit->ui->useMPs->isHidden());

    // A refine flag of the model survives the switch off and on (the hidden widgets are not read).
    AtomInfo& site = *fit->session->phases().front()->sites.front();
    // The flag is set in the model and then carried to the table by setValues(). The assertion
    // after it makes sure the cell really was ticked before the switching starts.
    site.BRefine = 1;
    fit->setValues(fit->currentPhase);
    ASSERT_TRUE(fit->atomRows.flag(0, paramtable::AtomB));

    // click() emits clicked() as a person's click does, whereas setChecked() would emit toggled()
    // alone and miss a slot connected to clicked().
    fitfixture::answering([&] { fit->ui->refinenuc->click(); });
    EXPECT_EQ(nuclearBoxes(), (std::vector<bool>{false, false, false}));
    EXPECT_LT(tabAt(tabs(), "Atoms"), 0);
    EXPECT_FALSE(fit->session->setup().refineNuclear);
    EXPECT_EQ(site.BRefine, 1);
    fit->atomRows.setFlag(0, paramtable::AtomB, false); // a stale cell while nuclear refinement is off

    // Switched on again through another box of the three, to show that each can lead. The model
    // still says 1 while the cell says unticked, so the page has to be filled from the model;
    // reading the cells first would turn BRefine to 0.
    fitfixture::answering([&] { fit->ui->refineNucPowder->click(); });
    EXPECT_EQ(nuclearBoxes(), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(tabAt(tabs(), "Atoms") + 1, tabAt(tabs(), "Moments"));
    EXPECT_TRUE(fit->session->setup().refineNuclear);
    EXPECT_EQ(site.BRefine, 1);
    EXPECT_TRUE(fit->atomRows.flag(0, paramtable::AtomB));
}

TEST_F(FitSwitches, FlippingRatiosFollowTheStoredFormFactorChoice)
{
    for (const bool multipoles : {true, false}) {
        open(true, false, multipoles, false);
        ASSERT_EQ(fit->fliData.size(), 1u);
        EXPECT_TRUE(fit->flippingRatioMode);
        EXPECT_FALSE(fit->ui->useMPs->isHidden());
        EXPECT_EQ(fit->ui->useMPs->isChecked(), multipoles);
        // The page is there exactly when the box is ticked, so one comparison covers both rounds
        // of the loop.
        EXPECT_EQ(tabAt(tabs(), "Form factor") >= 0, multipoles);
        // Nuclear refinement stays off; its polarisation box is offered unticked.
        EXPECT_EQ(nuclearBoxes(), (std::vector<bool>{false, false, false}));
        EXPECT_FALSE(fit->ui->refineNucSNP->isHidden());
        EXPECT_LT(tabAt(tabs(), "Atoms"), 0);
        // Closes this round's window before the next open() replaces the host. The call gtest
        // makes after the test then finds no host.
        TearDown();
    }
}

// The name of the second set's λ/2 entry, the partner of "scale2" in the parameter list.
const QString kLambdaHalf2 = QString(QChar(0x03bb)) + QStringLiteral("/2ratio2");

TEST_F(FitSwitches, ASecondIntensitySetBringsItsOwnScaleRowWhichTheRunRefines)
{
    openFerromagnet();
    addIntensitySet(QStringLiteral("one.int"), ferromagnetSet(1.0));
    ASSERT_EQ(fit->scaleFactors.size(), 1u);
    // The box has to be off before this click, as the click turns it over; the assertion after it
    // confirms the new state.
    fitfixture::answering([&] { QTest::mouseClick(fit->ui->refinenuc, Qt::LeftButton); });
    ASSERT_TRUE(fit->ui->refinenuc->isChecked());
    EXPECT_FALSE(parameterNames().contains(QStringLiteral("scale2")));

    // The second set: a row of its own under the form's, at 1 and 0, unflagged; its pair in the lists
    // stands before the extinction entry.
    addIntensitySet(QStringLiteral("three.int"), ferromagnetSet(3.0));
    ASSERT_EQ(fit->scaleFactors.size(), 2u);
    ASSERT_EQ(fit->scaleFactorFits.size(), 2u);
    // The layout holds one item per set, so two sets give two.
    EXPECT_EQ(fit->ui->scaleLayout->count(), 2);
    EXPECT_DOUBLE_EQ(fit->scaleFactors[1]->value(), 1.0);
    EXPECT_DOUBLE_EQ(fit->lambdaHalfRatios[1]->value(), 0.0);
    EXPECT_FALSE(fit->scaleFactorFits[1]->isChecked());
    EXPECT_TRUE(fit->scaleFactors[1]->isEnabled());
    EXPECT_EQ(first().scale.size(), 2u);
    const QStringList names = parameterNames();
    // indexOf() gives -1 for a missing name, and the neighbour checks below could then agree by
    // accident. With "scale2" at row 10 they expect the λ/2 entry at 11 and "ext" at 12.
    ASSERT_TRUE(names.contains(QStringLiteral("scale2")));
    EXPECT_EQ(names.indexOf(kLambdaHalf2), names.indexOf(QStringLiteral("scale2")) + 1);
    EXPECT_EQ(names.indexOf(QStringLiteral("ext")), names.indexOf(kLambdaHalf2) + 1);

    // Both scales free: the run gives the second set its own, three times the first.
    for (QCheckBox* box : fit->scaleFactorFits)
        box->click();
    // One flag per set in the order of the sets, so both clicks must have reached the model before
    // the run starts.
    EXPECT_EQ(first().scaleRefine, (std::vector<int>{1, 1}));
    // Collects the texts of the message boxes raised during the run; they are printed if the count
    // of fits is not 1.
    const QStringList boxes =
        fitfixture::answering([&] { QTest::mouseClick(fit->ui->fitButton, Qt::LeftButton); });
    ASSERT_EQ(fit->fitCount(), 1) << boxes.join('\n').toStdString();
    ASSERT_EQ(first().scale.size(), 2u);
    // The scale itself is held to 0.02 because the data need not match the model exactly. The
    // ratio can be held to 1e-4, since both sets come from the same records and what moves one
    // scale moves the other alike.
    EXPECT_NEAR(first().scale[0], 1.0, 0.02);
    EXPECT_NEAR(first().scale[1] / first().scale[0], 3.0, 1e-4);
    EXPECT_NEAR(fit->scaleFactors[1]->value(), first().scale[1], 1e-5);
}

TEST_F(FitSwitches, RemovingTheFirstSetMovesTheLaterRowsUp)
{
    openFerromagnet();
    for (int i = 0; i < 3; ++i)
        addIntensitySet(QStringLiteral("set%1.int").arg(i), ferromagnetSet(1.0));
    fitfixture::answering([&] { QTest::mouseClick(fit->ui->refinenuc, Qt::LeftButton); });
    ASSERT_EQ(fit->scaleFactors.size(), 3u);
    fitfixture::answering([&] {
        // The three sets hold equal data, so these values are what tells them apart after a
        // removal. The first keeps its 1.0.
        fit->scaleFactors[1]->setValue(2.5);
        fit->scaleFactors[2]->setValue(3.5);
        fit->lambdaHalfRatios[2]->setValue(0.25);
        fit->lambdaHalfRatioFits[2]->setChecked(true);
    });
    EXPECT_EQ(first().scale, (std::vector<double>{1.0, 2.5, 3.5}));

    // Row 0 is made current and the menu is asked for near the top of the list, so both point at
    // the first set.
    fit->ui->loadedInts->setCurrentRow(0);
    menuEntry(fit->ui->loadedInts, QStringLiteral("Delete"));
    ASSERT_EQ(fit->intData.size(), 2u);
    ASSERT_EQ(fit->scaleFactors.size(), 2u);
    EXPECT_EQ(fit->ui->scaleLayout->count(), 2);
    // Traced by index: scales {1.0, 2.5, 3.5} lose their first entry and become {2.5, 3.5}, and
    // the ratio 0.25 moves with its tick from row 2 to row 1. If values stayed in their rows, the
    // remaining sets would be fitted with the scales of their neighbours.
    EXPECT_DOUBLE_EQ(fit->scaleFactors[0]->value(), 2.5);
    EXPECT_DOUBLE_EQ(fit->scaleFactors[1]->value(), 3.5);
    EXPECT_DOUBLE_EQ(fit->lambdaHalfRatios[1]->value(), 0.25);
    EXPECT_TRUE(fit->lambdaHalfRatioFits[1]->isChecked());
    EXPECT_FALSE(fit->lambdaHalfRatioFits[0]->isChecked());
    EXPECT_EQ(first().scale, (std::vector<double>{2.5, 3.5}));
    EXPECT_EQ(first().lambdaHalfRefine, (std::vector<int>{0, 1}));
    // Entries are numbered by position, so "scale3" goes although the set it stood for is still
    // loaded as the second.
    EXPECT_FALSE(parameterNames().contains(QStringLiteral("scale3")));
    EXPECT_TRUE(parameterNames().contains(kLambdaHalf2));

    // The last two: the form's row stays, with the values of the set that went last.
    menuEntry(fit->ui->loadedInts, QStringLiteral("Delete"));
    ASSERT_EQ(fit->scaleFactors.size(), 1u);
    EXPECT_DOUBLE_EQ(fit->scaleFactors[0]->value(), 3.5);
    menuEntry(fit->ui->loadedInts, QStringLiteral("Delete"));
    EXPECT_TRUE(fit->intData.empty());
    ASSERT_EQ(fit->scaleFactors.size(), 1u);
    // Compared by pointer: the row that stays with no data is the form's own widget, not a row
    // added for a set. Other code can go on using ui->scale.
    EXPECT_EQ(fit->scaleFactors[0], fit->ui->scale);
    EXPECT_DOUBLE_EQ(fit->ui->scale->value(), 3.5);
}

TEST_F(FitSwitches, WithoutSingleCrystalWeightItsParametersAreLockedAndUnflagged)
{
    // An intensity set and the fixture's patterns (pointed at a synthetic pattern), nuclear refinement on.
    open(false, true, false, false, [this](FitTestHost& m) {
        const QString path = dir.filePath(QStringLiteral("pattern.qvx"));
        ASSERT_TRUE(syntheticpatterns::writeConstantWavelength(path));
        // Read once and handed to each of the fixture's patterns, which keep everything else they
        // were set up with.
        const PowderPattern fresh(path, 0);
        for (PowderPattern* p : m.powderPatterns)
            fitsession::takeMeasuredData(*p, fresh);
    });
    ASSERT_EQ(fit->intData.size(), 1u);
    ASSERT_FALSE(fit->session->patterns().empty());
    // A precondition for the extinction checks: with crystal planes the model group could be
    // enabled for a reason other than the weight.
    ASSERT_TRUE(first().absorption.planes.empty());
    // A weight well above zero comes first, so that the two flags below can be ticked at all.
    fitfixture::answering([&] { fit->ui->weightInts->setValue(0.5); });
    fitfixture::answering([&] {
        fit->ui->scale_fit->setChecked(true);
        fit->ui->x11_fit->setChecked(true);
    });
    // Both flags must be 1 in the model here, or finding them 0 after the lock would prove
    // nothing.
    ASSERT_EQ(first().scaleRefine.front(), 1);
    ASSERT_EQ(first().extinctionXRefine, 1);
    QWidget* const modelGroup[] = {fit->ui->useShelX, fit->ui->useBC, fit->ui->domainRadius,
                                   fit->ui->mosaicity, fit->ui->distribution};
    auto modelGroupEnabled = [&] {
        int n = 0;
        for (QWidget* w : modelGroup)
            n += w->isEnabled() ? 1 : 0;
        return n;
    };
    EXPECT_EQ(modelGroupEnabled(), 0); // no crystal shape: the extinction model stays off

    // One weight for the intensities and whether the parameters should be free at it.
    struct Step
    {
        double ints;
        bool free;
    };
    // Locks, frees and locks again. 0.001 is the smallest weight taken as present, so the middle
    // step stands right on the limit.
    for (const Step& step : {Step{0.0, false}, Step{0.001, true}, Step{0.0, false}}) {
        fitfixture::answering([&] { fit->ui->weightInts->setValue(step.ints); });
        ASSERT_DOUBLE_EQ(fit->ui->weightInts->value(), step.ints);
        // The polarisation weight has to be below the limit too, so that the lock can be put down
        // to the intensities' weight alone.
        ASSERT_LT(fit->ui->weightPolar->value(), 0.001);
        // Each value box goes with its refine flag, and both have to be locked and freed together.
        const std::pair<QWidget*, QCheckBox*> pairs[] = {{fit->ui->scale, fit->ui->scale_fit},
                                                         {fit->ui->L2ratio, fit->ui->L2ratio_fit},
                                                         {fit->ui->x11, fit->ui->x11_fit},
                                                         {fit->ui->x33, fit->ui->x33_fit}};
        for (const auto& [box, flag] : pairs) {
            EXPECT_EQ(box->isEnabled(), step.free) << box->objectName().toStdString() << " at " << step.ints;
            EXPECT_EQ(flag->isEnabled(), step.free) << flag->objectName().toStdString();
            EXPECT_FALSE(flag->isChecked()) << flag->objectName().toStdString(); // never checked again
        }
        // The model is checked besides the boxes, because a flag left at 1 there would outlive the
        // locked box.
        EXPECT_EQ(first().scaleRefine.front(), 0);
        EXPECT_EQ(first().extinctionXRefine, 0);
        EXPECT_EQ(modelGroupEnabled(), 0);
    }
    // Offered again, a flag is the user's to set.
    fitfixture::answering([&] { fit->ui->weightInts->setValue(0.001); });
    fitfixture::answering([&] { fit->ui->scale_fit->click(); });
    EXPECT_EQ(first().scaleRefine.front(), 1);
}

TEST_F(FitSwitches, TheFirstDomainPopulationCompletesTheOthers)
{
    // Three domains; the third follows the first of its own phase.
    open(false, true, false, false, [](FitTestHost& m) {
        MagMode& p = *m.phases[0];
        // The indices used below, 1 for the existing second domain and 2 for the appended one,
        // count on this size.
        ASSERT_EQ(p.magneticDomains.size(), 2u);
        p.magneticDomains.push_back(p.magneticDomains[1]);
        p.magneticDomains[1].population = 0.3;
        p.magneticDomains[2].population = 0.2;
        // Takes away the second domain's link, so its population can be set freely, and ties the
        // third to phase 0, domain 0. All these indices count from zero.
        p.constraintLinks.remove(QStringLiteral("domain population1"));
        p.constraintLinks.insert(QStringLiteral("domain population2"), qMakePair(0, 0));
    });
    ASSERT_EQ(fit->domainPopulation.size(), 3u);
    // The first fills the sum up to 1 and the third equals it: 2p + 0.3 = 1 gives 0.35 for both.
    // The 0.2 stored for the third is overruled by its link.
    EXPECT_NEAR(fit->domainPopulation[0]->value(), 0.35, 1e-9);
    EXPECT_NEAR(fit->domainPopulation[2]->value(), 0.35, 1e-9);
    EXPECT_FALSE(fit->domainPopulation[2]->isEnabled()); // derived, never free
    fitfixture::answering([&] { fit->domainPopulation[1]->setValue(0.5); });
    // The same sum after the edit: (1 - 0.5) / 2 = 0.25, and the linked third follows in the same
    // step.
    EXPECT_NEAR(fit->domainPopulation[0]->value(), 0.25, 1e-9);
    EXPECT_NEAR(fit->domainPopulation[2]->value(), 0.25, 1e-9);
    // Beyond a sum of 1 the first shows its limit.
    fitfixture::answering([&] { fit->domainPopulation[1]->setValue(1.0); });
    EXPECT_DOUBLE_EQ(fit->domainPopulation[0]->value(), 0.0);
}

TEST_F(FitSwitches, FormFactorRefinementIsDecidedAsTheRunDecidesAndItsBoxIsHandedBack)
{
    open(true, false, true, false);
    ASSERT_TRUE(fit->ui->useMPs->isChecked());
    // The preference is off first, so that unticking the box alone decides the outcome.
    main->settings.useMultipolesWithInts = false;
    fitfixture::answering([&] { fit->ui->useMPs->click(); });
    EXPECT_FALSE(fit->session->setup().useMultipoles);
    EXPECT_FALSE(fit->layoutOptions().formFactors);
    EXPECT_LT(tabAt(tabs(), "Form factor"), 0);
    // The preference alone refines form factors in the run: the lists and the page follow it too.
    main->settings.useMultipolesWithInts = true;
    EXPECT_TRUE(fit->layoutOptions().formFactors);
    // The lists and the run have to decide alike, or the window would offer parameters that the
    // run doesn't refine, or hide some that it does.
    EXPECT_EQ(fit->layoutOptions().formFactors, fit->runInput().formFactors);
    fitfixture::answering([&] { fit->ui->useMPs->click(); });
    EXPECT_TRUE(fit->session->setup().useMultipoles);
    EXPECT_GE(tabAt(tabs(), "Form factor"), 0);
    main->settings.useMultipolesWithInts = false;
    EXPECT_EQ(fit->layoutOptions().formFactors, fit->runInput().formFactors);
    // Accept hands the box's state back to the main window.
    main->useMultipoles = false;
    bool accepted = false;
    fitfixture::answering([&] { accepted = fit->acceptResults(); });
    ASSERT_TRUE(accepted);
    EXPECT_TRUE(main->useMultipoles);
}

TEST_F(FitSwitches, ReloadedSetsShowTheirStoredScalesAndTheTwinsFollowNuclearRefinement)
{
    open(false, true, false, false, [this](FitTestHost& m) {
        // The list holds plain pointers, so its entries are deleted before it is cleared. The two
        // new ones go in the same way.
        for (Rawdata* r : m.intFiles)
            delete r;
        m.intFiles.clear();
        for (int i = 0; i < 2; ++i) {
            QByteArray bytes;
            // The sets have 3 and 4 records, so they differ in length as well as in name.
            ASSERT_TRUE(datasets::writeInt(intSet(3 + i), nullptr, bytes).ok);
            auto* r = new Rawdata;
            r->path = file(QStringLiteral("stored%1.int").arg(i), bytes);
            r->source = QStringLiteral("neutron");
            m.intFiles.push_back(r);
        }
        m.intFile = m.intFiles.front()->path;
        MagMode& p = *m.phases[0];
        // Each of these lists has one entry per set, in the order of intFiles. The second set gets
        // its own scale, ratio and flag, so a mix-up of the rows would show.
        p.scale = {1.5, 2.25};
        p.lambdaHalf = {0.0, 0.125};
        p.scaleRefine = {0, 1};
        p.lambdaHalfRefine = {0, 0};
        // The patterns take the weight the intensities give up.
        const QString path = dir.filePath(QStringLiteral("pattern.qvx"));
        ASSERT_TRUE(syntheticpatterns::writeConstantWavelength(path));
        const PowderPattern fresh(path, 0);
        for (PowderPattern* q : m.powderPatterns)
            fitsession::takeMeasuredData(*q, fresh);
    });
    ASSERT_EQ(fit->intData.size(), 2u);
    ASSERT_EQ(fit->scaleFactors.size(), 2u);
    EXPECT_DOUBLE_EQ(fit->scaleFactors[0]->value(), 1.5);
    EXPECT_DOUBLE_EQ(fit->scaleFactors[1]->value(), 2.25);
    EXPECT_DOUBLE_EQ(fit->lambdaHalfRatios[1]->value(), 0.125);
    EXPECT_TRUE(fit->scaleFactorFits[1]->isChecked());
    EXPECT_EQ(first().scale, (std::vector<double>{1.5, 2.25}));

    // Twins: locked without single-crystal weight only while nuclear refinement is on.
    ASSERT_GE(first().twins.size(), 2u);
    ASSERT_GE(fit->twinPopulation.size(), 2u);
    fitfixture::answering([&] { fit->ui->weightInts->setValue(0.0); });
    ASSERT_LT(fit->ui->weightInts->value(), 0.001);
    EXPECT_FALSE(fit->twinPopulation[1]->isEnabled());
    EXPECT_FALSE(fit->twinPopulationFit[1]->isChecked());
    // The click turns nuclear refinement off while the weight stays at 0, so the twins are freed
    // by the switch and not by the weight.
    fitfixture::answering([&] { fit->ui->refinenuc->click(); });
    EXPECT_TRUE(fit->twinPopulation[1]->isEnabled());
}

} // namespace
