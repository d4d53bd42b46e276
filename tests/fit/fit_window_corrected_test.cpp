// "Create corrected dataset" after a real run: intensities made from a known model (with absorption and
// half-wavelength contamination) are fitted through the window, and the set handed to the data-reduction
// window holds the intensities of the model without either.
#include "fit_fixture.h"
#include "fit_run_data.h"
#include "fit_test_host.h"
#include "tests/fit/support/fit_window_under_test.h"
#include "ui_fit_window.h"
#include "widget_test_support.h"

#include "model/absorptioncorrection.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using fitrundata::kStartMoment;
using fitrundata::kTrueMoment;

constexpr double kLambdaHalf = 0.05;        // half-wavelength fraction of the beam
constexpr double kLinearAbsorption = 300.0; // barn per cell

// A box crystal of the given edges (mm) as bounding planes.
std::vector<Plane> box(double lx, double ly, double lz)
{
    std::vector<Plane> p;
    const double half[3] = {lx / 2, ly / 2, lz / 2};
    for (int axis = 0; axis < 3; ++axis)
        for (int s : {1, -1}) {
            Eigen::Vector3d n = Eigen::Vector3d::Zero();
            n(axis) = s;
            p.emplace_back(n, half[axis]);
        }
    return AbsorptionCorrection::boundingPlanes(p);
}

// Cross sections that make kLinearAbsorption barn per cell at the records' 1.2 A (the iron site absorbs,
// nothing else scatters incoherently). The stored absorption is stale on purpose: a run works it out for
// its records' wavelength.
void absorbingCrystal(MagMode& phase)
{
    phase.lambdaHalf = {kLambdaHalf};
    for (auto* list : {&phase.sites, &phase.cellAtoms})
        for (AtomInfo* a : *list) {
            a->sigmaAbs = a == list->front() ? kLinearAbsorption * 1.798197 / 1.2 : 0.0;
            a->sigmaInc = 0.0;
        }
    phase.linearAbsorption = 0.0;
    phase.absorption.planes = box(0.8, 1.0, 1.2);
}

// The intensity of the ideal measurement: no absorption, no half-wavelength part.
double cleanIntensity(MagMode& phase, const Rawdata& r)
{
    phase.gencell(); // the cells of the sites, as a run makes them
    phase.genmagcell();
    hkl c(r.h, r.k, r.l, {&phase}, 1, Eigen::Vector3d(0, 0, 1), 0);
    c.setdata(Eigen::VectorXd::Zero(1), r.wavelength, 1.0, true, false, true);
    c.calcFn();
    c.calcFm();
    return c.nuclearIntensity + c.magneticIntensity;
}

struct FitCorrectedTest : ::testing::Test
{
    QTemporaryDir dir;
    std::unique_ptr<FitTestHost> main;
    FitWindowUnderTest* fit = nullptr;
    std::unique_ptr<MagMode> truth;
    Dataset measured;
    decltype(Fit_window::dataReductionFactory) savedFactory;
    struct HandOver
    {
        int calls = 0;
        QString kind, file;
        bool inNoFile = false;
        Dataset records;
    } got;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        clearTestSettings();
        savedFactory = Fit_window::dataReductionFactory;
        Fit_window::dataReductionFactory = [this](Fit_window* parent, const QString& kind,
                                                  const Dataset& records, const QString& file,
                                                  bool inNoFile) -> QWidget* {
            ++got.calls;
            got.kind = kind;
            got.file = file;
            got.inNoFile = inNoFile;
            got.records = records;
            return new QWidget(parent, Qt::Window);
        };
        main = fitfixture::host(false);
        fitrundata::makeFerromagnet(*main->phases[0], kStartMoment);
        absorbingCrystal(*main->phases[0]);
        fit = fitfixture::openFit(*main);
        ASSERT_NE(fit, nullptr);

        // Model-perfect intensities of the true moment, each record with its own mean beam path.
        truth = fitrundata::ferromagnet(kTrueMoment);
        absorbingCrystal(*truth);
        measured = fitrundata::records(12, false);
        for (std::size_t i = 0; i < measured.size(); ++i) {
            measured[i].Tbar = 0.6 + 0.05 * double(i);
            measured[i].path = dir.filePath(QStringLiteral("fe.int"));
        }
        fitrun::Input in;
        in.phases = {truth.get()};
        in.intSets = {measured};
        in.weights = fitrun::Weights{0, 1, 0};
        in.absorptionPaths = true;
        in.applyAbsorption = true;
        const Eigen::Matrix<int, 1, 7> refine = truth->sites[0]->momentRefine;
        truth->sites[0]->momentRefine.setZero();
        QString why;
        auto run = fitrun::prepare(in, &why);
        truth->sites[0]->momentRefine = refine;
        ASSERT_TRUE(run) << why.toStdString();
        const fitresults r = fitrun::execute(*run, nullptr);
        ASSERT_EQ(r.ycal.size(), Eigen::Index(measured.size()));
        for (std::size_t i = 0; i < measured.size(); ++i) {
            measured[i].I = r.ycal(Eigen::Index(i));
            measured[i].dI = 0.01 * measured[i].I;
        }

        fit->intData = {measured};
        fit->ui->ontheflyAbsorption->setEnabled(true);
        fit->ui->ontheflyAbsorption->setChecked(true);
        fit->ui->refinenuc->setChecked(false);
        fit->ui->weightPolar->setValue(0);
        fit->ui->weightInts->setMaximum(1);
        fit->ui->weightInts->setEnabled(true);
        fit->ui->weightInts->setValue(1);
        fit->ui->weightPatterns->setValue(0);
        fit->ui->fitButton->setEnabled(true);
    }
    void TearDown() override
    {
        Fit_window::dataReductionFactory = savedFactory;
        if (main && main->fitWindow)
            fitfixture::answering([this] { main->fitWindow->close(); }, QMessageBox::No);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        main.reset();
    }
    QStringList click(QAbstractButton* b)
    {
        return fitfixture::answering([b] { QTest::mouseClick(b, Qt::LeftButton); });
    }
};

} // namespace

TEST_F(FitCorrectedTest, AFitHandsTheCorrectedIntensitiesOfTheModel)
{
    // Before any fit the set cannot be made.
    QStringList shown = fitfixture::answering([this] { fit->on_viewCorrected_clicked(); });
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("run a fit first"))) << shown[0].toStdString();
    EXPECT_EQ(got.calls, 0);

    shown = click(fit->ui->fitButton);
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
    ASSERT_EQ(fit->fitCount(), 1);
    const Eigen::Vector3d refined = fit->session->phases()[0]->sites[0]->momentReal;
    EXPECT_TRUE(refined.isApprox(kTrueMoment, 1e-4)) << refined.transpose();

    // The run offers the corrected set, and the button makes it.
    EXPECT_FALSE(fit->ui->viewCorrected->isHidden());
    ASSERT_TRUE(fit->ui->viewCorrected->isEnabled());
    shown = click(fit->ui->viewCorrected);
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
    ASSERT_EQ(got.calls, 1);
    EXPECT_EQ(got.kind, QStringLiteral("INT"));
    EXPECT_EQ(got.file, dir.filePath(QStringLiteral("fe_corrected.int")));
    EXPECT_TRUE(got.inNoFile); // the name is proposed; nothing is written yet
    ASSERT_EQ(got.records.size(), measured.size());

    // Transmission by hand: mu in 1/mm from barn per cell over the cell volume (A^3).
    const MagMode& p = *truth;
    const double volume = p.a * p.b * p.c; // orthorhombic
    const double mu = kLinearAbsorption / volume / 10.0;
    int contaminated = 0;
    for (std::size_t i = 0; i < measured.size(); ++i) {
        const Rawdata& in = measured[i];
        const Rawdata& out = got.records[i];
        const double A = std::exp(-mu * in.Tbar);
        ASSERT_LT(A, 0.95) << i; // the correction matters
        const double ideal = cleanIntensity(*truth, in);
        EXPECT_NEAR(out.I, ideal, 1e-3 * ideal) << i;
        if (in.I / A - ideal > 0.01 * ideal) ++contaminated; // the measured lambda/2 part went
        EXPECT_NEAR(out.dI, in.dI / A, 1e-9 * out.dI) << i;  // no extinction: sigma / A
        EXPECT_EQ(out.hklVector(), in.hklVector());
        EXPECT_EQ(out.Tbar, in.Tbar); // the other fields as measured
    }
    EXPECT_GT(contaminated, 0);
    EXPECT_EQ(fit->intData[0][0].I, measured[0].I); // the window's set itself is untouched
    EXPECT_FALSE(fit->ui->loadcol->isEnabled());

    // Undo takes the run's reflections with it.
    click(fit->ui->undoButton);
    EXPECT_EQ(fit->fitCount(), 0);
    shown = fitfixture::answering([this] { fit->on_viewCorrected_clicked(); });
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("run a fit first"))) << shown[0].toStdString();
    EXPECT_EQ(got.calls, 1);
}
