// The fit window's anisotropic-B dialog over the fixture's phases: links and locks of a code, OK writing
// betas and flags into the atom of the phase it was opened for.
#include "fit/fitbaniso_window.h"
#include "fit_fixture.h"
#include "fit_test_host.h"
#include "model/atominfo.h"
#include "model/magmode.h"
#include "tests/fit/support/fit_window_under_test.h"
#include "ui_fitbaniso_window.h"
#include "widget_test_support.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

TEST(FitBaniso, CodeSixteenLinksAndOkWritesTheAtom)
{
    clearTestSettings();
    auto main = fitfixture::host(true);
    FitWindowUnderTest* fit = fitfixture::openFit(*main);
    ASSERT_NE(fit, nullptr);
    MagMode* p = fit->session->phases()[std::size_t(fit->currentPhase)];
    ASSERT_FALSE(p->sites.empty());
    AtomInfo* a = p->sites[0];
    a->betaConstraint = 16;
    a->Baniso = Eigen::Matrix3d::Identity() * 0.004;
    // A mode constraint on the atom's anisotropic B locks all six.
    ASSERT_TRUE(p->constraintLinks.contains("anisotropic B0"));
    Fitbaniso_window* locked = fit->openFitbanisoWindow(0);
    ASSERT_NE(locked, nullptr);
    EXPECT_FALSE(locked->ui->B11->isEnabled());
    EXPECT_FALSE(locked->ui->B33->isEnabled());
    EXPECT_FALSE(locked->ui->fitB11->isEnabled());
    locked->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(fit->fitbanisoWindows.empty());

    p->constraintLinks.remove("anisotropic B0");
    Fitbaniso_window* w = fit->openFitbanisoWindow(0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(fit->fitbanisoWindows.size(), 1u);
    w->ui->B11->setValue(0.01);
    EXPECT_DOUBLE_EQ(w->ui->B22->value(), 0.01);
    EXPECT_DOUBLE_EQ(w->ui->B12->value(), 0.005);
    EXPECT_DOUBLE_EQ(w->ui->B21->value(), 0.005);
    EXPECT_FALSE(w->ui->B22->isEnabled());
    EXPECT_FALSE(w->ui->fitB12->isEnabled());
    EXPECT_TRUE(w->ui->B33->isEnabled());
    w->ui->fitB11->setChecked(true);
    fitfixture::answering([w] { QTest::mouseClick(w->ui->buttonBox->button(QDialogButtonBox::Ok), Qt::LeftButton); });
    EXPECT_DOUBLE_EQ(a->Baniso(0, 1), 0.005);
    EXPECT_DOUBLE_EQ(a->Baniso(1, 0), 0.005);
    EXPECT_DOUBLE_EQ(a->Baniso(1, 1), 0.01);
    EXPECT_EQ(a->BanisoRefine(0, 0), 1);
    EXPECT_EQ(a->BanisoRefine(0, 1), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(fit->fitbanisoWindows.empty());
    fitfixture::answering([&] { fit->close(); });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Opening the dialog and closing it leaves the working atom as it was (one without betas gets none);
// OK without an edit keeps the digits the boxes do not show, an edit is written.
TEST(FitBaniso, OpeningChangesNothingAndOkKeepsTheDigitsNotEdited)
{
    clearTestSettings();
    auto main = fitfixture::host(true);
    FitWindowUnderTest* fit = fitfixture::openFit(*main);
    ASSERT_NE(fit, nullptr);
    MagMode* p = fit->session->phases()[std::size_t(fit->currentPhase)];
    ASSERT_FALSE(p->sites.empty());
    p->constraintLinks.remove("anisotropic B0");
    AtomInfo* a = p->sites[0];
    a->betaConstraint = 0;
    auto bits = [](const Eigen::Matrix3d& m) {
        return QByteArray(reinterpret_cast<const char*>(m.data()), int(sizeof(double) * 9));
    };
    Eigen::Matrix3d refined;
    refined << 0.0123456789, 0.00123456789, 0, 0.00123456789, 0.0112233445566, 0, 0, 0, 0.0212345678901;
    for (const Eigen::Matrix3d& start : {Eigen::Matrix3d(Eigen::Matrix3d::Zero()), refined}) {
        a->Baniso = start;
        Fitbaniso_window* w = fit->openFitbanisoWindow(0);
        ASSERT_NE(w, nullptr);
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(bits(a->Baniso), bits(start));
    }
    Fitbaniso_window* w = fit->openFitbanisoWindow(0);
    ASSERT_NE(w, nullptr);
    EXPECT_DOUBLE_EQ(w->ui->B11->value(), 0.01235);
    w->ui->B33->setValue(0.03);
    fitfixture::answering([w] { QTest::mouseClick(w->ui->buttonBox->button(QDialogButtonBox::Ok), Qt::LeftButton); });
    Eigen::Matrix3d edited = refined;
    edited(2, 2) = 0.03;
    EXPECT_EQ(bits(a->Baniso), bits(edited));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    fitfixture::answering([&] { fit->close(); });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
