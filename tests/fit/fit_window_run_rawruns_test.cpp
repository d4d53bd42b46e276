// The fit window over polarimetry measured as raw runs, as a person drives it: Fit, then the result plot
// shows one curve per reflection against the angle of the incident polarisation, named in its legend.
#include "fit_fixture.h"
#include "fit_run_data.h"
#include "fit_test_host.h"
#include "tests/fit/support/fit_window_under_test.h"
#include "ui_fit_window.h"
#include "widget_test_support.h"

#include "widgets/customplotzoom.h"

#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Scans of (1 0 0) and (0 1 1) over the incident angle in the yz plane, analysed along the incident
// direction, with the values the model gives at the true moment.
Dataset scans()
{
    Dataset set;
    const double hkls[2][3] = {{1, 0, 0}, {0, 1, 1}};
    for (const auto& H : hkls)
        for (double angle : {-60.0, -30.0, 0.0, 30.0, 60.0}) {
            Rawdata r;
            r.h = H[0];
            r.k = H[1];
            r.l = H[2];
            r.wavelength = 1.2;
            r.verticalAxis = Eigen::Vector3d(0, 0, 1);
            r.polarization = 0.95;
            const double a = angle * M_PI / 180.0;
            r.Pin = Eigen::Vector3d(0, std::sin(a), std::cos(a));
            r.Pout = r.Pin;
            r.dpol = 0.01;
            set.push_back(r);
        }
    auto truth = fitrundata::ferromagnet(fitrundata::kTrueMoment);
    fitrun::Input in;
    in.phases = {truth.get()};
    in.polSets = {set};
    in.fromListFiles = false;
    in.weights = fitrun::Weights{1, 0, 0};
    truth->sites[0]->momentRefine.setZero();
    QString why;
    auto run = fitrun::prepare(in, &why);
    if (!run) return set;
    const fitresults r = fitrun::execute(*run, nullptr);
    for (std::size_t i = 0; i < set.size() && Eigen::Index(i) < r.ycal.size(); ++i)
        set[i].pol = r.ycal(Eigen::Index(i));
    return set;
}

} // namespace

TEST(FitWindowRawRuns, FitDrawsOneCurvePerReflectionAgainstTheAngle)
{
    clearTestSettings();
    auto main = fitfixture::host(false);
    fitrundata::makeFerromagnet(*main->phases[0], fitrundata::kStartMoment);
    FitWindowUnderTest* fit = fitfixture::openFit(*main);
    ASSERT_NE(fit, nullptr);
    fit->fliData = {scans()};
    fit->flippingRatioMode = false;
    fit->polarisationFromFile = false;
    fitfixture::polarisationOnly(*fit);
    const QStringList boxes =
        fitfixture::answering([fit] { QTest::mouseClick(fit->ui->fitButton, Qt::LeftButton); });
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    ASSERT_EQ(fit->fitCount(), 1);

    const ParameterState& entry = fit->parameterStates.back();
    ASSERT_EQ(entry.rawAngles.size(), 1);
    ASSERT_EQ(entry.rawAngles[0].size(), 2);
    EXPECT_EQ(entry.rawCalculated.value(0).value(1).size(), 5); // recorded by the run's steps

    QCustomPlot* plot = fit->ui->fitplot;
    ASSERT_EQ(plot->graphCount(), 4); // observed and calculated of each reflection
    EXPECT_EQ(plot->graph(0)->name(), QStringLiteral("(1 0 0)"));
    EXPECT_EQ(plot->graph(2)->name(), QStringLiteral("(0 1 1)"));
    EXPECT_EQ(plot->graph(0)->dataCount(), 5);
    EXPECT_EQ(plot->graph(1)->dataCount(), 5);
    EXPECT_NEAR(plot->graph(0)->data()->begin()->key, -60.0, 1e-9);
    EXPECT_TRUE(plot->legend->visible());
    EXPECT_EQ(plot->legend->itemCount(), 2); // the calculated curves stay out of it
    EXPECT_EQ(plot->xAxis->range(), QCPRange(-90, 90));
    EXPECT_EQ(plot->xAxis->label(), QStringLiteral("theta"));
    // The refinement comes back to the moment the values were made from.
    const Eigen::Vector3d m = fit->session->phases()[0]->sites[0]->momentReal;
    EXPECT_LT((m - fitrundata::kTrueMoment).norm(), 0.05) << m.transpose();

    fitfixture::answering([&main] { main->fitWindow->close(); }, QMessageBox::No);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
