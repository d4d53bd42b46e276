// The parameter tabs of the fit window over the fixture's three phases: tables filled from the shown
// phase, edits reaching the model, the change cycle writing every phase, the phase selectors, the
// constraint rows kept by name and their checks, and the model check of edited positions.
#include "fit_fixture.h"
#include "fit_test_host.h"
#include "tests/fit/support/fit_window_under_test.h"
#include "ui_fit_window.h"
#include "widget_test_support.h"

#include "widgets/app_settings.h"
#include "widgets/customwidgets.h"
#include "widgets/theme.h"
#include "model/atominfo.h"
#include "view3d/glwidget.h"
#include "model/magmode.h"
#include "parameters/constraint_apply.h"
#include "parameters/parameter_vector.h"

#include <QLabel>
#include <QMenu>
#include <QOpenGLContext>

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QStyle>
#include <QImage>
#include <QStandardItemModel>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Rows = std::vector<std::vector<QStringList>>;

QStringList row(const char* first, const char* rel, const char* factor, const char* second, const char* offset)
{
    return {first, rel, factor, second, "+", offset};
}

struct FitParameters : ::testing::Test
{
    std::unique_ptr<FitTestHost> main;
    FitWindowUnderTest* fit = nullptr;
    QStringList openingBoxes;
    void open(const Rows& constraints, const std::function<void(FitTestHost&)>& prepare = {})
    {
        clearTestSettings();
        main = fitfixture::host(true);
        main->fitConstraints = constraints;
        if (prepare) prepare(*main);
        fit = fitfixture::openFit(*main, &openingBoxes);
        ASSERT_NE(fit, nullptr);
    }
    void TearDown() override
    {
        if (main && main->fitWindow) fitfixture::answering([this] { main->fitWindow->close(); });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        main.reset();
    }
    MagMode& phase(int i) { return *fit->session->phases()[std::size_t(i)]; }
    AtomInfo& magnetic(int p, int m) { return *phase(p).sites[std::size_t(phase(p).magneticSites[std::size_t(m)])]; }
    // Form factors refined: the tab comes in, the models join the layout.
    void refineFormFactors()
    {
        fit->ui->useMPs->setChecked(true);
        fitfixture::answering([&] { fit->on_useMPs_clicked(true); });
    }
    // Nuclear refinement on, the shown phase shown again (as the data panel does when it is switched).
    void refineNuclear()
    {
        fit->ui->refinenuc->setChecked(true);
        fit->selectPhase(fit->currentPhase);
    }
    QStringList edit(QDoubleSpinBox* box, double v)
    {
        return fitfixture::answering([&] { box->setValue(v); });
    }
    // A person's edit of a cell of the atom or spin table (the dialogs it raises answered).
    QStringList edit(ParameterRows& rows, int row, int column, double v)
    {
        bool typed = false;
        const QStringList shown = fitfixture::answering(
            [&] { typed = fitfixture::typeIntoCell(rows.table, row, column, QString::number(v, 'g', 12)); });
        EXPECT_TRUE(typed) << "no editor at " << row << "," << column;
        return shown;
    }
    // A locked cell takes no edit: its number written through the rows, then the change cycle as an edit
    // runs it.
    QStringList write(ParameterRows& rows, int row, int column, double v)
    {
        EXPECT_FALSE(rows.enabled(row, column));
        rows.setValue(row, column, v);
        return fitfixture::answering([&] { fit->parameters_changed(); });
    }
    ParameterRows& atoms() { return fit->atomRows; }
    ParameterRows& spins() { return fit->spinRows; }
    QString storedText(int p, int r, int e) { return fit->session->setup().constraints[std::size_t(p)][std::size_t(r)][e]; }
};

TEST_F(FitParameters, TablesShowTheShownPhaseInItsMode)
{
    open({{}, {}, {}});
    ASSERT_EQ(fit->currentPhase, 0);
    const MagMode& p0 = phase(0);
    ASSERT_EQ(std::size_t(spins().count()), p0.magneticSites.size());
    EXPECT_EQ(fit->ui->spinFitTable->horizontalHeaderItem(1)->text(), QStringLiteral("C1"));
    EXPECT_DOUBLE_EQ(spins().value(0, 1), magnetic(0, 0).momentReal.x());
    EXPECT_DOUBLE_EQ(spins().value(0, paramtable::SpinPhase), magnetic(0, 0).phase);
    // Domains: the fixed first row, the second with its arm.
    ASSERT_EQ(fit->domainPopulation.size(), 2u);
    EXPECT_FALSE(fit->domainPopulation[0]->isEnabled());
    EXPECT_DOUBLE_EQ(fit->domainPopulation[1]->value(), 0.4);
    // Its population follows phase 3's (a mode link): locked, flag cleared.
    EXPECT_FALSE(fit->domainPopulation[1]->isEnabled());
    EXPECT_FALSE(fit->domainPopulationFit[1]->isChecked());
    EXPECT_TRUE(fit->domainTexts[1]->text().endsWith(QStringLiteral(", 1', chiral, q2")))
        << fit->domainTexts[1]->text().toStdString();
    EXPECT_EQ(fit->twinTexts[0]->text(), QStringLiteral("(1 0 0; 0 1 0; 0 0 1)"));

    // Phase 2 in local-susceptibility mode: tensor and field; the selectors move together.
    fitfixture::answering([&] { fit->ui->selectedPhase->setCurrentIndex(1); });
    EXPECT_EQ(fit->currentPhase, 1);
    EXPECT_EQ(fit->ui->patternPhase->currentIndex(), 1);
    EXPECT_EQ(fit->ui->spinFitTable->horizontalHeaderItem(1)->text(), QString(QChar(0x03c7)) + "11");
    EXPECT_EQ(fit->ui->spinFitTable->horizontalHeaderItem(7)->text(), QStringLiteral("H"));
    ASSERT_EQ(std::size_t(spins().count()), phase(1).magneticSites.size());
    EXPECT_DOUBLE_EQ(spins().value(0, 1), 1.0);
    EXPECT_DOUBLE_EQ(spins().value(0, 6), 0.3);
    EXPECT_DOUBLE_EQ(spins().value(0, paramtable::SpinPhase), 2.5);
    EXPECT_TRUE(spins().flag(0, 1));
    EXPECT_TRUE(spins().flag(0, paramtable::SpinPhase));
    EXPECT_EQ(fit->domainPopulation.size(), 1u);

    // Back through the other selector.
    fitfixture::answering([&] { fit->ui->patternPhase->setCurrentIndex(2); });
    EXPECT_EQ(fit->currentPhase, 2);
    EXPECT_EQ(fit->ui->selectedPhase->currentIndex(), 2);
    EXPECT_EQ(fit->ui->spinFitTable->horizontalHeaderItem(1)->text(), QStringLiteral("Rx"));
    EXPECT_EQ(std::size_t(spins().count()), phase(2).magneticSites.size());
}

TEST_F(FitParameters, EditsReachTheShownPhaseAndSurviveASwitch)
{
    open({{}, {}, {}});
    fitfixture::answering([&] { fit->ui->selectedPhase->setCurrentIndex(1); });
    edit(spins(), 0, 2, 2.25); // chi22
    edit(spins(), 0, paramtable::SpinPhase, 4.0); // the field's length, direction kept
    EXPECT_DOUBLE_EQ(magnetic(1, 0).localChi(1, 1), 2.25);
    EXPECT_TRUE(phase(1).appliedField.isApprox(Eigen::Vector3d(0, 0, 4.0)));
    fitfixture::answering([&] { fit->ui->selectedPhase->setCurrentIndex(0); });
    fitfixture::answering([&] { fit->ui->selectedPhase->setCurrentIndex(1); });
    EXPECT_DOUBLE_EQ(spins().value(0, 2), 2.25);
    EXPECT_DOUBLE_EQ(spins().value(0, paramtable::SpinPhase), 4.0);
    // A fit flag only reaches the model.
    ASSERT_TRUE(fitfixture::toggleCellCheck(fit->ui->spinFitTable, 0, 2));
    EXPECT_EQ(magnetic(1, 0).localChiRefine(1, 1), 1);
}

TEST_F(FitParameters, TheChangeCycleWritesEveryPhaseNotOnlyTheShownOne)
{
    // A row of the shown phase ties two moments of the hidden third phase.
    open({{row("M1rx_ph3", "=", "2", "M2rx_ph3", "0.5")}, {}, {}});
    ASSERT_EQ(fit->currentPhase, 0);
    magnetic(2, 1).momentReal.x() = 1.25;
    edit(spins(), 0, 1, 0.75);
    EXPECT_DOUBLE_EQ(magnetic(0, 0).momentReal.x(), 0.75);
    EXPECT_DOUBLE_EQ(magnetic(2, 0).momentReal.x(), 3.0);
    // The hidden phase shows the result when it is shown.
    fitfixture::answering([&] { fit->ui->selectedPhase->setCurrentIndex(2); });
    EXPECT_DOUBLE_EQ(spins().value(0, 1), 3.0);
    EXPECT_FALSE(spins().enabled(0, 1)); // constrained: locked
    EXPECT_FALSE(spins().flag(0, 1));
    EXPECT_TRUE(spins().enabled(1, 1));
}

TEST_F(FitParameters, RowsKeptByNameSurviveAnotherPhasesLayoutChange)
{
    open({{}, {}, {row("A1B_ph3", "=", "1", "A2B_ph3", "0")}},
         [](FitTestHost& m) { m.phases[2]->sites[1]->B = 0.7; });
    refineNuclear();
    edit(atoms(), 0, paramtable::AtomOcc, 0.9); // a cycle on phase 1
    EXPECT_DOUBLE_EQ(phase(2).sites[0]->B, 0.7);
    // Site 3 of phase 1 becomes anisotropic: six entries where one was; the row still names A1B of phase 3.
    phase(0).sites[2]->aniso = true;
    phase(2).sites[1]->B = 0.9;
    edit(atoms(), 0, paramtable::AtomOcc, 0.8);
    EXPECT_DOUBLE_EQ(phase(2).sites[0]->B, 0.9);
    EXPECT_EQ(storedText(2, 0, 0), QStringLiteral("A1B_ph3"));
    EXPECT_EQ(storedText(2, 0, 3), QStringLiteral("A2B_ph3"));
    // Shown again, the combos stand on the entries of those names.
    fitfixture::answering([&] { fit->ui->selectedPhase->setCurrentIndex(2); });
    ASSERT_EQ(fit->ui->num_const->value(), 1);
    const int i = fit->constraintP1[0]->currentIndex();
    ASSERT_GE(i, 0);
    EXPECT_EQ(fit->parameterList->item(i)->text(), QStringLiteral("A1B"));
    EXPECT_EQ(fit->parameterList->item(i)->data(Qt::ToolTipRole).toString(), QStringLiteral("phase 3"));
    EXPECT_EQ(fit->constraintP2[0]->currentText(), QStringLiteral("A2B"));
}

TEST_F(FitParameters, FortyCombosShareOneListAndNumbersKeepTheirDigits)
{
    open({{row("M2C1_ph1", "=", "123.45678", "M2C2_ph1", "0.000012345")}, {}, {}});
    const QAbstractItemModel* second = fit->constraintP2[0]->model();
    for (std::size_t i = 0; i < fit->constraintP1.size(); ++i) {
        EXPECT_EQ(fit->constraintP1[i]->model(), fit->parameterList);
        EXPECT_EQ(fit->constraintP2[i]->model(), second);
    }
    const int various = fit->parameterList->rowCount() - 1;
    EXPECT_EQ(fit->parameterList->item(various)->text(), QStringLiteral("various"));
    // The second parameter of a row is every parameter but "various", at the same row numbers: a key
    // press on a closed combo cannot choose it either.
    ASSERT_EQ(second->rowCount(), various);
    for (int r : {0, various - 1})
        EXPECT_EQ(second->index(r, 0).data().toString(), fit->parameterList->item(r)->text());
    EXPECT_EQ(fit->ui->num_const->value(), 1);
    EXPECT_FALSE(fit->constraintP1[0]->isHidden());
    EXPECT_TRUE(fit->constraintP1[1]->isHidden());
    fit->saveconstraints();
    EXPECT_EQ(storedText(0, 0, 2).toDouble(), 123.45678);
    EXPECT_EQ(storedText(0, 0, 5).toDouble(), 0.000012345);
    // A cycle: the coefficient follows with the stored factor, not the shown one, and is locked.
    ASSERT_GE(std::size_t(spins().count()), 2u);
    write(spins(), 1, 2, 0.01); // the basis rule locks it: the site's irrep flags are empty
    EXPECT_DOUBLE_EQ(magnetic(0, 1).momentReal.x(), 123.45678 * 0.01 + 0.000012345);
    EXPECT_FALSE(spins().enabled(1, 1));
    fitfixture::answering([&] { QTest::keyClick(fit->constraintP2[0], Qt::Key_End); });
    EXPECT_EQ(fit->constraintP2[0]->currentIndex(), various - 1);
    EXPECT_NE(fit->constraintP2[0]->currentText(), QStringLiteral("various"));
}

TEST_F(FitParameters, TheConstraintsTabReportsAFaultyRowAndKeepsItsName)
{
    open({{}, {row("A9z_ph2", "=", "1", "M1ph_ph2", "0")}, {}});
    fitfixture::answering([&] { fit->ui->selectedPhase->setCurrentIndex(1); });
    EXPECT_EQ(fit->constraintP1[0]->currentIndex(), -1);
    EXPECT_TRUE(fit->constraintP1[0]->toolTip().contains(QStringLiteral("A9z_ph2")));
    fit->ui->tabWidget->setCurrentWidget(fit->ui->tab_constraints);
    const QStringList shown = edit(fit->constraintMult[0], 2.0);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Constraints: Error in constraint 1 of phase 2!\n")))
        << shown[0].toStdString();
    EXPECT_EQ(storedText(1, 0, 0), QStringLiteral("A9z_ph2"));
    EXPECT_EQ(storedText(1, 0, 2).toDouble(), 2.0);
}

TEST_F(FitParameters, MoreThanTwentyRowsAreKeptAndReportedAndARowIsDeleted)
{
    std::vector<QStringList> many;
    for (int i = 0; i < 21; ++i)
        many.push_back(row("M1C1_ph1", ">=", "1", "M1C2_ph1", QByteArray::number(i).constData()));
    open({many, {}, {}});
    EXPECT_TRUE(openingBoxes.join('\n').contains(QStringLiteral("holds 21 constraints"))) << openingBoxes.join('\n').toStdString();
    EXPECT_EQ(fit->ui->num_const->value(), 20);
    fit->saveconstraints();
    EXPECT_EQ(fit->session->setup().constraints[0].size(), 21u);
    fit->deleteConstraint(0);
    ASSERT_EQ(fit->session->setup().constraints[0].size(), 20u);
    EXPECT_EQ(storedText(0, 0, 5).toDouble(), 1.0);
    EXPECT_EQ(fit->constraintAdd[0]->value(), 1.0);
}

TEST_F(FitParameters, AnEditThatChangesTheCellIsRefusedAndThePositionReturns)
{
    // Phase 2 with an inversion centre at the origin: its first site sits on it (one atom in the cell).
    open({{}, {}, {}}, [](FitTestHost& m) {
        MagMode& p = *m.phases[1];
        p.operators = {Symmetry_operator(QStringList{"x", "y", "z"}, "xyz"),
                       Symmetry_operator(QStringList{"-x", "-y", "-z"}, "xyz")};
        p.rebuildCell = true;
        p.gencell();
        p.rebuildCell = false;
    });
    fitfixture::answering([&] { fit->ui->selectedPhase->setCurrentIndex(1); });
    refineNuclear();
    const Eigen::Vector3d before = phase(1).sites[0]->position;
    // On the centre still: accepted.
    EXPECT_TRUE(edit(atoms(), 1, paramtable::AtomZ, 0.5).filter(QStringLiteral("Model check")).isEmpty());
    EXPECT_DOUBLE_EQ(phase(1).sites[1]->position.z(), 0.5);
    const QStringList shown = write(atoms(), 0, paramtable::AtomX, 0.123).filter(QStringLiteral("Model check"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Model check: Number of (magnetic) atoms has changed!")));
    EXPECT_EQ(phase(1).sites[0]->position, before);
    EXPECT_DOUBLE_EQ(atoms().value(0, paramtable::AtomX), before.x());
}

TEST_F(FitParameters, AnisotropicSwitchRebuildsTheListsAndRelinksAndBEquivalentFollowsTheMetric)
{
    open({{}, {}, {}});
    refineNuclear();
    auto entries = [&](const QString& prefix) {
        QStringList out;
        for (int i = 0; i < fit->parameterList->rowCount(); ++i)
            if (fit->parameterList->item(i)->text().startsWith(prefix) &&
                fit->parameterList->item(i)->data(Qt::ToolTipRole).toString() == QLatin1String("phase 1"))
                out << fit->parameterList->item(i)->text();
        return out;
    };
    EXPECT_EQ(entries("A3B"), QStringList{"A3B"});
    fit->setaniso(2, true);
    EXPECT_EQ(entries("A3B"), (QStringList{"A3B11", "A3B22", "A3B33", "A3B12", "A3B13", "A3B23"}));
    EXPECT_FALSE(atoms().flag(2, paramtable::AtomB));
    // The switched site's "all atomic parameters" link becomes its position and occupation links.
    const auto& links = phase(0).constraintLinks;
    EXPECT_FALSE(links.contains(QStringLiteral("all atomic parameters2")));
    EXPECT_EQ(links.value(QStringLiteral("position2")), qMakePair(1, 0));
    EXPECT_EQ(links.value(QStringLiteral("occupation2")), qMakePair(1, 0));
    fit->setaniso(2, false);
    EXPECT_EQ(entries("A3B"), QStringList{"A3B"});

    // Orthorhombic phase 3: B_eq = 4/3 (a² beta11 + b² beta22 + c² beta33).
    fitfixture::answering([&] { fit->ui->selectedPhase->setCurrentIndex(2); });
    phase(2).sites[0]->aniso = true;
    phase(2).sites[0]->Baniso = Eigen::Matrix3d::Identity() * 0.01;
    fitfixture::answering([&] { fit->setBequivalent(0); });
    EXPECT_NEAR(atoms().value(0, paramtable::AtomB), 4.0 / 3.0 * 0.01 * (5.5 * 5.5 + 7.7 * 7.7 + 5.4 * 5.4), 0.0005);
    EXPECT_NEAR(phase(2).sites[0]->B, atoms().value(0, paramtable::AtomB), 1e-12);
}

TEST_F(FitParameters, TheFormFactorPanelEditsTheShownAtomsCopyAndExports)
{
    // The panel draws its density in a 3-D view.
    QOpenGLContext probe;
    if (!probe.create()) GTEST_SKIP() << "no OpenGL context on this platform";
    open({{}, {}, {}});
    refineFormFactors();
    EXPECT_GE(fit->ui->tabWidget->indexOf(fit->formFactorTab), 0);
    ASSERT_GE(fit->ui->magatom->count(), 2);
    // Magnetic site 1 of phase 1 carries a multipole model, site 2 an orbital one.
    EXPECT_EQ(fit->ui->expansionType->currentText(), QStringLiteral("multipole expansion"));
    EXPECT_EQ(fit->ui->tabWidget_2->currentIndex(), 1);
    EXPECT_DOUBLE_EQ(fit->ui->C00->value(), 0.13);
    edit(fit->ui->C10, 0.4);
    fitfixture::answering([&] { fit->ui->magatom->setCurrentIndex(1); });
    EXPECT_EQ(fit->ui->expansionType->currentText(), QStringLiteral("orbital expansion"));
    EXPECT_EQ(fit->ui->orbitalType->currentText(), QStringLiteral("3d"));
    EXPECT_FALSE(fit->ui->orbA->isVisible());
    EXPECT_DOUBLE_EQ(fit->multipoleModels[0].dipoles[1], 0.4);
    // Read into the model with every working copy.
    fit->getValues(0);
    EXPECT_DOUBLE_EQ(magnetic(0, 0).multipoles->dipoles[1], 0.4);

    // The table of phase 3's first atom (4f orbitals): s, <j0>, Re, Im and the modulus.
    fitfixture::answering([&] { fit->ui->selectedPhase->setCurrentIndex(2); });
    ASSERT_EQ(fit->ui->expansionType->currentText(), QStringLiteral("orbital expansion"));
    QTemporaryDir dir;
    QString why;
    const QString table = dir.filePath(QStringLiteral("ff.dat"));
    ASSERT_TRUE(fit->saveFormFactorTable(table, &why)) << why.toStdString();
    QFile f(table);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_GE(lines.size(), 103);
    EXPECT_TRUE(lines[1].startsWith("sin(theta)/lambda"));
    EXPECT_EQ(lines[2].size(), 77) << lines[2].constData();
    // A direction of no length is refused, nothing written.
    fit->ui->magffH->setValue(0);
    fit->ui->magffK->setValue(0);
    fit->ui->magffL->setValue(0);
    EXPECT_FALSE(fit->saveFormFactorTable(dir.filePath(QStringLiteral("none.dat")), &why));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none.dat"))));
    EXPECT_TRUE(why.contains(QStringLiteral("H = K = L = 0")));

    // The density picture is zoom times the view in each direction.
    fit->ui->tabWidget->setCurrentWidget(fit->formFactorTab);
    fit->show();
    QCoreApplication::processEvents();
    const QString png = dir.filePath(QStringLiteral("density.png"));
    ASSERT_TRUE(fit->exportDensityPicture(png, 2, &why)) << why.toStdString();
    const QImage image(png);
    const QImage tile = fit->multipoleView->grabFramebuffer();
    EXPECT_EQ(image.size(), tile.size() * 2);
}

TEST_F(FitParameters, TheFormFactorPanelKeepsEveryFitFlagAndLaysOutTheOrbitalRows)
{
    open({{}, {}, {}});
    refineFormFactors();
    ASSERT_GE(fit->ui->magatom->count(), 2);

    // Coefficient flags sit at row l + m, column l of the flag table (C00' in row 1 of column 0).
    Multipoles flagged = fit->multipoleModels[0];
    flagged.CsFlags.setZero();
    flagged.CsFlags(1, 0) = 1; // C00'
    flagged.CsFlags(3, 2) = 1; // C21
    flagged.CsFlags(0, 4) = 1; // C4-4
    flagged.radialWeightFlags = {0, 1, 0};
    flagged.ZFlags.setZero();
    flagged.ZFlags[3] = 1;
    flagged.orbitalZFlags = {1, 0};
    flagged.orbitalCoefficientFlags.setZero();
    flagged.orbitalCoefficientFlags[1] = 1;
    flagged.orbitalPhaseFlags.setZero();
    flagged.orbitalPhaseFlags[0] = 1;
    fitfixture::answering([&] {
        fit->connect_MPsignals(false);
        fit->showModel(flagged);
        fit->connect_MPsignals(true);
    });
    QStringList checked;
    for (QCheckBox* box : fit->formFactorTab->findChildren<QCheckBox*>())
        if (box->objectName().endsWith(QLatin1String("_fit")) && box->isChecked()) checked << box->objectName();
    checked.sort();
    EXPECT_EQ(checked.join(QLatin1Char(' ')).toStdString(),
              "C21_fit C4m4_fit Cp00_fit SZ2_fit orbF_fit orbPhG_fit orbSZ_fit wJ4_fit");
    Multipoles back = fit->multipoleModels[0];
    back.CsFlags.setZero();
    back.radialWeightFlags.setZero();
    back.ZFlags.setZero();
    back.orbitalZFlags.setZero();
    back.orbitalCoefficientFlags.setZero();
    back.orbitalPhaseFlags.setOnes();
    fitfixture::answering([&] { fit->readModel(back); });
    EXPECT_EQ(back.CsFlags, flagged.CsFlags);
    EXPECT_EQ(back.radialWeightFlags, flagged.radialWeightFlags);
    EXPECT_EQ(back.ZFlags, flagged.ZFlags);
    EXPECT_EQ(back.orbitalZFlags, flagged.orbitalZFlags);
    EXPECT_EQ(back.orbitalCoefficientFlags, flagged.orbitalCoefficientFlags);
    EXPECT_EQ(back.orbitalPhaseFlags, flagged.orbitalPhaseFlags);

    // The 3d site to sp: four rows (p, then s), the last p phase the 0 reference; hidden rows and the
    // reference lose their flags, the s shell's own Slater row comes in.
    fitfixture::answering([&] { fit->ui->magatom->setCurrentIndex(1); });
    ASSERT_EQ(fit->ui->orbitalType->currentText(), QStringLiteral("3d"));
    fitfixture::answering([&] {
        fit->ui->orbC_fit->setChecked(true);
        fit->ui->orbPhE->setValue(30);
        fit->ui->orbPhE_fit->setChecked(true);
    });
    fitfixture::answering([&] { fit->ui->orbitalType->setCurrentText(QStringLiteral("sp")); });
    EXPECT_FALSE(fit->ui->orbD->isHidden());
    EXPECT_TRUE(fit->ui->orbC->isHidden());
    EXPECT_FALSE(fit->ui->orbC_fit->isChecked());
    EXPECT_EQ(fit->ui->orbDlabel->text(), QStringLiteral("C<sub>0</sub><sup>0</sup>"));
    EXPECT_EQ(fit->ui->orbGlabel->text(), QStringLiteral("C<sub>1</sub><sup>-1</sup>"));
    EXPECT_EQ(fit->ui->orbPhE->value(), 0.0);
    EXPECT_FALSE(fit->ui->orbPhE->isEnabled());
    EXPECT_FALSE(fit->ui->orbPhE_fit->isEnabled());
    EXPECT_FALSE(fit->ui->orbPhE_fit->isChecked());
    EXPECT_TRUE(fit->ui->orbPhF->isEnabled());
    EXPECT_FALSE(fit->ui->orbSZsp->isHidden());
    EXPECT_FALSE(fit->ui->orbSZsp_fit->isHidden());
}

} // namespace

namespace {

// The widest number of a box's range, as the box's font draws it.
int widestNumber(const QDoubleSpinBox* box)
{
    const QFontMetrics fm(box->font());
    return std::max(fm.horizontalAdvance(box->textFromValue(box->minimum())),
                    fm.horizontalAdvance(box->textFromValue(box->maximum())));
}

// The Becker-Coppens pair as the extinction formula reads it: the mosaic parameter g (an inverse width, rad⁻¹)
// and the radius in µm.
TEST_F(FitParameters, TheBeckerCoppensBoxesNameGAndTheirUnits)
{
    open({{}, {}, {}});
    EXPECT_EQ(fit->ui->label_mosaicity->text(), QStringLiteral("<i>g</i>:"));
    EXPECT_TRUE(fit->ui->mosaicity->toolTip().contains(QString::fromUtf8("mosaic parameter g, in rad\u207b\u00b9")));
    EXPECT_TRUE(fit->ui->domainRadius->toolTip().contains(QString::fromUtf8("\u00b5m")));
}

TEST_F(FitParameters, TheAtomsPageUsesItsHeightAndShowsWholeNumbers)
{
    open({{}, {}, {}});
    refineNuclear();
    ASSERT_NE(fit->ui->tabWidget->indexOf(fit->atomsTab), -1);
    EXPECT_LE(fit->atomsTab->minimumSizeHint().width(), 1000);
    EXPECT_LE(fit->ui->tab_constraints->minimumSizeHint().width(), 1000);
    fit->resize(1280, 820); // the first-open size
    fit->show();
    fit->ui->tabWidget->setCurrentWidget(fit->atomsTab);
    QCoreApplication::processEvents();
    QTableWidget* table = fit->ui->atomFitTable;
    EXPECT_GT(table->height(), 600); // the page's height, not four rows
    EXPECT_FALSE(table->verticalScrollBar()->isVisible());
    EXPECT_GT(fit->ui->x11->width(), widestNumber(fit->ui->x11) + 8);
    // A number column holds its widest number beside its check.
    const QFontMetrics fm(table->font());
    const int check = table->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, table);
    for (int c : {paramtable::AtomX, paramtable::AtomB, paramtable::AtomOcc}) {
        const paramtable::Range r = atoms().range(0, c);
        const int widest = std::max(fm.horizontalAdvance(paramtable::shownText(r, r.lo)),
                                    fm.horizontalAdvance(paramtable::shownText(r, r.hi)));
        EXPECT_GT(table->columnWidth(c), widest + check + 8) << c;
    }
}

} // namespace

namespace {

TEST_F(FitParameters, ThePhaseVolumeBoxesShowEveryPhasesFractionAndTheFirstCompletesThem)
{
    open({{}, {}, {}}, [](FitTestHost& m) {
        m.phases[0]->volumeFraction = 0.3;
        m.phases[1]->volumeFraction = 0.45;
        m.phases[2]->volumeFraction = 0.25;
    });
    ASSERT_EQ(fit->phaseVolume.size(), 3u);
    EXPECT_DOUBLE_EQ(fit->phaseVolume[0]->value(), 0.3);
    EXPECT_DOUBLE_EQ(fit->phaseVolume[1]->value(), 0.45);
    EXPECT_DOUBLE_EQ(fit->phaseVolume[2]->value(), 0.25);
    // Another phase shown: the boxes stay.
    fit->ui->selectedPhase->setCurrentIndex(1);
    EXPECT_DOUBLE_EQ(fit->phaseVolume[0]->value(), 0.3);
    // An edit of a later fraction: the first one takes what is left, in the box and in the model.
    edit(fit->phaseVolume[1], 0.6);
    EXPECT_DOUBLE_EQ(phase(1).volumeFraction, 0.6);
    EXPECT_NEAR(phase(0).volumeFraction, 0.15, 1e-12);
    EXPECT_NEAR(fit->phaseVolume[0]->value(), 0.15, 1e-12);
    EXPECT_DOUBLE_EQ(fit->phaseVolume[2]->value(), 0.25);
}

} // namespace

namespace {

// The menu a label opened last, and the entry reached through its submenu titles.
QAction* menuEntry(QWidget* label, const QStringList& path)
{
    const QList<QMenu*> menus = label->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    if (menus.isEmpty()) return nullptr;
    QMenu* menu = menus.last();
    QAction* found = nullptr;
    for (const QString& title : path) {
        found = nullptr;
        for (QAction* a : menu ? menu->actions() : QList<QAction*>())
            if (a->text() == title) found = a;
        if (!found) return nullptr;
        menu = found->menu();
    }
    return found;
}

// Entry j of a phase submenu (labels of sites may repeat).
QAction* entryAt(QWidget* label, const QString& mode, const QString& phase, int j)
{
    QAction* sub = menuEntry(label, {mode, phase});
    return sub && sub->menu() && j < sub->menu()->actions().size() ? sub->menu()->actions()[j] : nullptr;
}

TEST_F(FitParameters, ALabelMenuEntrySetsAModeConstraintThatReachesTheMatrixAndClearsAgain)
{
    open({{}, {}, {}}, [](FitTestHost& m) {
        m.phases[0]->sites[0]->occupancy = 0.9;
        m.phases[0]->sites[1]->occupancy = 0.5;
    });
    refineNuclear();
    ASSERT_GE(atoms().count(), 2);
    // The menus of the second label open on the table (a right click on its cell).
    QTableWidget* second = fit->ui->atomFitTable;
    const QPoint label = second->visualItemRect(second->item(1, paramtable::AtomLabel)).center();
    auto matrixRows = [this] {
        const fitparams::LayoutOptions o = fit->layoutOptions();
        const fitparams::ParameterVector v = fitparams::buildParameterVector(fit->session->phases(), o);
        const fitparams::ConstraintMatrix m =
            fitparams::buildConstraintMatrix(fit->session->phases(), fit->constraintRows, v, o);
        QStringList out;
        for (Eigen::Index r = 0; r < m.rows.rows(); ++r)
            out << v.names.value(int(m.rows(r, 0))) + "=" + v.names.value(int(m.rows(r, 3)));
        return out;
    };
    EXPECT_FALSE(matrixRows().contains("A2occ=A1occ"));

    emit second->customContextMenuRequested(label);
    QAction* first = entryAt(second, "Constrain occupation", "Phase 1", 0);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isEnabled());
    EXPECT_FALSE(first->isChecked());
    ASSERT_NE(entryAt(second, "Constrain occupation", "Phase 1", 1), nullptr);
    EXPECT_FALSE(entryAt(second, "Constrain occupation", "Phase 1", 1)->isEnabled()); // itself
    EXPECT_FALSE(menuEntry(second, {"Constrain occupation", "Phase 2"})->isEnabled());
    fitfixture::answering([&] { first->trigger(); });
    qDeleteAll(second->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)); // the popup, if still there

    EXPECT_EQ(phase(0).constraintLinks.value("occupation1"), qMakePair(0, 0));
    EXPECT_TRUE(matrixRows().contains("A2occ=A1occ"));
    EXPECT_DOUBLE_EQ(phase(0).sites[1]->occupancy, 0.9); // the change cycle copied the followed value
    EXPECT_DOUBLE_EQ(atoms().value(1, paramtable::AtomOcc), 0.9);
    EXPECT_FALSE(atoms().enabled(1, paramtable::AtomOcc));
    EXPECT_FALSE(atoms().enabled(1, paramtable::AtomOcc));

    // Open again: the entry is checked and in italics on its way; choosing it once more clears it.
    emit second->customContextMenuRequested(label);
    QAction* again = entryAt(second, "Constrain occupation", "Phase 1", 0);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isChecked());
    EXPECT_TRUE(again->font().italic());
    EXPECT_TRUE(menuEntry(second, {"Constrain occupation"})->font().italic());
    EXPECT_FALSE(menuEntry(second, {"Constrain position"})->font().italic());
    fitfixture::answering([&] { again->trigger(); });
    qDeleteAll(second->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)); // the popup, if still there
    EXPECT_FALSE(phase(0).constraintLinks.contains("occupation1"));
    EXPECT_FALSE(matrixRows().contains("A2occ=A1occ"));
    EXPECT_TRUE(atoms().enabled(1, paramtable::AtomOcc));
    EXPECT_DOUBLE_EQ(phase(0).sites[1]->occupancy, 0.9); // what it took stays: clearing reverts nothing
}

} // namespace

namespace {

TEST_F(FitParameters, ATypedCellAndItsFlagReachAcceptAndTheBCellOpensTheDisplacementMenu)
{
    open({{}, {}, {}});
    refineNuclear();
    fit->show();
    fit->ui->tabWidget->setCurrentWidget(fit->atomsTab);
    QCoreApplication::processEvents();
    ASSERT_GE(atoms().count(), 2);
    ASSERT_TRUE(atoms().enabled(1, paramtable::AtomB));
    const bool flagged = atoms().flag(1, paramtable::AtomB);
    edit(atoms(), 1, paramtable::AtomB, 0.75);
    ASSERT_TRUE(fitfixture::toggleCellCheck(fit->ui->atomFitTable, 1, paramtable::AtomB));
    EXPECT_EQ(phase(0).sites[1]->B, 0.75);
    EXPECT_EQ(phase(0).sites[1]->BRefine, flagged ? 0 : 1);
    // The main window takes them with Accept; its other sites keep their numbers.
    const double otherB = main->phases[0]->sites[0]->B;
    fitfixture::answering([&] { EXPECT_TRUE(fit->acceptResults()); });
    EXPECT_EQ(main->phases[0]->sites[1]->B, 0.75);
    EXPECT_EQ(main->phases[0]->sites[1]->BRefine, flagged ? 0 : 1);
    EXPECT_EQ(main->phases[0]->sites[0]->B, otherB);

    // A right click on the B cell: the displacement menu of that site.
    QTableWidget* table = fit->ui->atomFitTable;
    const QList<QMenu*> before = fit->findChildren<QMenu*>();
    emit table->customContextMenuRequested(table->visualItemRect(table->item(1, paramtable::AtomB)).center());
    QMenu* menu = nullptr;
    for (QMenu* m : fit->findChildren<QMenu*>())
        if (!before.contains(m)) menu = m;
    ASSERT_NE(menu, nullptr);
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("anisotropic"));
    EXPECT_EQ(menu->actions()[0]->isChecked(), phase(0).sites[1]->aniso);
    delete menu;
}


// The item tables' headers and row labels read whole at fonts 13 and 40 and after a live change either way:
// at 40 a spin's label was cut to "MM..." in a column capped for the small font.
TEST_F(FitParameters, ItemTablesReadWholeAtEveryFont)
{
    const QString sheet = qApp->styleSheet();
    const QFont font = QApplication::font();
    const App_settings p;
    theme::apply(p, QStringLiteral("Blue"), false, 13);
    open({{}, {}, {}}, [](FitTestHost& m) {
        MagMode& ph = *m.phases[0];
        ph.sites[std::size_t(ph.magneticSites[0])]->label = "MMN2";
    });
    fit->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fit));
    for (int i = 0; i < fit->ui->tabWidget->count(); ++i)
        if (fit->ui->tabWidget->tabText(i) == QStringLiteral("Moments")) fit->ui->tabWidget->setCurrentIndex(i);
    ASSERT_EQ(spins().label(0).trimmed(), QStringLiteral("MMN2"));
    for (int size : {13, 40, 13}) {
        theme::apply(p, QStringLiteral("Blue"), false, size);
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
        for (QTableWidget* table : {fit->ui->atomFitTable, fit->ui->spinFitTable}) {
            const std::string what = "font " + std::to_string(size) + " " + table->objectName().toStdString();
            const QHeaderView& across = *table->horizontalHeader();
            const QFontMetrics headerText(across.font()), cellText(table->font());
            const int headerMargin = 2 * across.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &across);
            const int cellMargin =
                2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
            for (int c = 0; c < table->columnCount(); ++c) {
                const QString header = table->horizontalHeaderItem(c)->text();
                EXPECT_GE(across.sectionSize(c), headerText.horizontalAdvance(header) + headerMargin)
                    << what << ": " << header.toStdString();
            }
            for (int r = 0; r < table->rowCount(); ++r) {
                const QString label = table->item(r, 0)->text();
                EXPECT_GE(across.sectionSize(0), cellText.horizontalAdvance(label) + cellMargin)
                    << what << ": " << label.toStdString();
            }
        }
    }
    qApp->setStyleSheet(sheet);
    QApplication::setFont(font);
}

} // namespace
