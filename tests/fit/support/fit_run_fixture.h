#pragma once

// The ferromagnet fit run the fit window's run tests share, on whatever holds the model (a document's
// host in tests/fit, a main window for its road): the phase at the start moment, its fit window with
// flipping ratios made at the true moment loaded.
#include "fit_fixture.h"
#include "tests/fit/data/fit_run_data.h"
#include "tests/fit/support/fit_window_under_test.h"
#include "ui_fit_window.h"
#include "widget_test_support.h"

#include "model/atominfo.h"
#include "model/magmode.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace fitfixture {

template <class Holder> struct FerromagnetFitRun : ::testing::Test
{
    std::unique_ptr<Holder> main;
    FitWindowUnderTest* fit = nullptr;

    // What holds the model, fresh, and its fit window opened as a person opens it.
    virtual std::unique_ptr<Holder> makeHolder() = 0;
    virtual FitWindowUnderTest* openFitOn(Holder& holder) = 0;

    void open(int records = 30)
    {
        clearTestSettings();
        main = makeHolder();
        fitrundata::makeFerromagnet(*main->phases[0], fitrundata::kStartMoment);
        fit = openFitOn(*main);
        ASSERT_NE(fit, nullptr);
        loadRecords(records);
    }
    // Flipping ratios made at the true moment, loaded into the open fit window.
    void loadRecords(int records = 30)
    {
        auto truth = fitrundata::ferromagnet(fitrundata::kTrueMoment);
        Dataset set = fitrundata::records(records, true);
        fitrundata::fillFromModel(*truth, set, true, 0.01, 5);
        fit->fliData = {set};
        fit->flippingRatioMode = true;
        polarisationOnly(*fit);
    }
    void TearDown() override
    {
        if (main && main->fitWindow) answering([this] { main->fitWindow->close(); }, QMessageBox::No);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        main.reset();
    }
    Eigen::Vector3d workingMoment() const { return fit->session->phases()[0]->sites[0]->momentReal; }
    // A click on Fit; every box it raises is answered and recorded.
    QStringList boxes;
    void clickFit()
    {
        boxes << answering([this] { QTest::mouseClick(fit->ui->fitButton, Qt::LeftButton); });
    }
};

} // namespace fitfixture
