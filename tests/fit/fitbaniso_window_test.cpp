// The fit window's anisotropic-B dialog over the fixture's phases: links and locks of a code, OK writing
// betas and flags into the atom of the phase it was opened for.
#include "fit/fitbaniso_window.h"
#include "fit_fixture.h"
#include "fit_test_host.h"
#include "model/atominfo.h"
#include "model/magmode.h"
#include "model/tensorrestriction.h"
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

// An atom on a 2-fold along b of hexagonal axes, (x, y, z) -> (-x, -x + y, -z): beta = R beta R^T holds
// B12 = B11 / 2 and B13 = 2 B23, a pattern no code names (the code is TensorRestriction::unnamedCode).
// The dialog locks B12 and B13 with their refinement flags and ties them to B11 and B23, so that what OK
// writes keeps the 2-fold (checked against R beta R^T): a typed B12 would otherwise be overwritten by the
// fit's ties without a word.
TEST(FitBaniso, APatternNoCodeNamesIsLockedAndTiedByTheAtomsOperations)
{
    clearTestSettings();
    auto main = fitfixture::host(true);
    FitWindowUnderTest* fit = fitfixture::openFit(*main);
    ASSERT_NE(fit, nullptr);
    MagMode* p = fit->session->phases()[std::size_t(fit->currentPhase)];
    ASSERT_FALSE(p->sites.empty());
    p->constraintLinks.remove("anisotropic B0");
    Eigen::Matrix3d R;
    R << -1, 0, 0, -1, 1, 0, 0, 0, -1;
    p->useMSG = p->useMSSG = false;
    p->operators = {Symmetry_operator(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero(), 1),
                    Symmetry_operator(R, Eigen::Vector3d::Zero(), 1)};
    p->setCell(5, 5, 6, 90, 90, 120);
    AtomInfo* a = p->sites[0];
    a->position = Eigen::Vector3d(0, 0.3, 0);
    a->betaConstraint = p->getBetaConstraint(a->position);
    ASSERT_EQ(a->betaConstraint, TensorRestriction::unnamedCode);
    a->Baniso = Eigen::Matrix3d::Zero();
    Fitbaniso_window* w = fit->openFitbanisoWindow(0);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->ui->B12->isEnabled());
    EXPECT_FALSE(w->ui->B13->isEnabled());
    EXPECT_FALSE(w->ui->fitB12->isEnabled());
    EXPECT_FALSE(w->ui->fitB13->isEnabled());
    for (QWidget* free : {static_cast<QWidget*>(w->ui->B11), static_cast<QWidget*>(w->ui->B22),
                          static_cast<QWidget*>(w->ui->B33), static_cast<QWidget*>(w->ui->B23)})
        EXPECT_TRUE(free->isEnabled());
    w->ui->B11->setValue(0.012);
    w->ui->B22->setValue(0.02);
    w->ui->B33->setValue(0.015);
    w->ui->B23->setValue(0.002);
    EXPECT_DOUBLE_EQ(w->ui->B12->value(), 0.006);
    EXPECT_DOUBLE_EQ(w->ui->B21->value(), 0.006);
    EXPECT_DOUBLE_EQ(w->ui->B13->value(), 0.004);
    EXPECT_DOUBLE_EQ(w->ui->B31->value(), 0.004);
    fitfixture::answering([w] { QTest::mouseClick(w->ui->buttonBox->button(QDialogButtonBox::Ok), Qt::LeftButton); });
    const Eigen::Matrix3d beta = *a->Baniso;
    EXPECT_LT((R * beta * R.transpose() - beta).cwiseAbs().maxCoeff(), 1e-12) << beta;
    EXPECT_NEAR(beta(1, 1), 0.02, 1e-12);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    fitfixture::answering([&] { fit->close(); });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
