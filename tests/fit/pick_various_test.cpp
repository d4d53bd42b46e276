// The "Set various" picker: the names it offers, the stored entries read back into the selection, and
// the fit window's row written from the modal picker.
#include "fit/pick_various.h"
#include "fit/various_names.h"
#include "fit_fixture.h"
#include "fit_test_host.h"
#include "message_boxes.h"
#include "parameters/constraint_rows.h"
#include "tests/fit/support/fit_window_under_test.h"
#include "ui_pick_various.h"
#include "widget_test_support.h"

#include "../core/model/hkl_test_helpers.h"

#include <QApplication>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Gives the tests one phase whose names they can predict: the magnetic atom also counts as a cell
// atom, so the oxygen is A1, the iron is both A2 and M1. One magnetic domain yields dom1_pop and
// two twins yield twin2_pop.
std::unique_ptr<MagMode> magneticPhase()
{
    auto p = hkltest::makePhase(4, 4, 4);
    p->magneticDomains.assign(1, Domain(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()));
    hkltest::addCellAtom(*p, hkltest::elementAtom("O", Eigen::Vector3d(0.5, 0.5, 0.5), 1, 0));
    hkltest::addMagneticAtom(*p, hkltest::elementAtom("MFE3", Eigen::Vector3d::Zero(), 1, 0), Eigen::Vector3cd(1, 0, 0));
    p->twins.assign(2, Domain(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero()));
    return p;
}

} // namespace

TEST(VariousNames, OrderOfAPhase)
{
    auto p = magneticPhase();
    const QStringList names = variousnames::phaseNames(*p, true, false);
    EXPECT_EQ(names.mid(0, 5), QStringList({"A1x", "A1y", "A1z", "A1B", "A1occ"}));
    EXPECT_TRUE(names.contains("twin2_pop"));
    EXPECT_TRUE(names.contains("M1rx"));
    EXPECT_TRUE(names.contains("dom1_pop"));
    EXPECT_TRUE(names.contains("|Mi1|"));
    // The first flag governs the nuclear names: with it off A1x is gone.
    EXPECT_FALSE(variousnames::phaseNames(*p, false, false).contains("A1x"));
    // The form-factor names of M1 follow the expansion type held by sites[1], so it is set before
    // the list is asked for with the last flag on.
    p->sites[1]->multipoles.edit().expansionType = "multipole expansion";
    const QStringList ff = variousnames::phaseNames(*p, false, true);
    EXPECT_TRUE(ff.contains("M1C4-4"));
    EXPECT_TRUE(ff.contains("M1Z0"));
}

TEST(VariousNames, EntriesRoundTrip)
{
    EXPECT_EQ(variousnames::joinEntry("A1x", 2), "A1x_ph2");
    const auto e = variousnames::splitEntry("A1x_ph2");
    EXPECT_EQ(e.name, "A1x");
    EXPECT_EQ(e.phase, 2);
    // The name has an underscore but no _ph suffix, so it stays whole and the phase falls back to
    // 1.
    EXPECT_EQ(variousnames::splitEntry("twin1_pop").name, "twin1_pop");
    EXPECT_EQ(variousnames::splitEntry("twin1_pop").phase, 1);
    // A suffix that is not a number gives phase 0, which no real phase has, since they count from
    // 1.
    EXPECT_EQ(variousnames::splitEntry("M1rx_phX").phase, 0);
}

TEST(PickVarious, StoredEntriesArePreselectedAndReturned)
{
    auto a = magneticPhase(), b = magneticPhase();
    // No phase offers the third entry, so it is dropped and two remain selected, in stored order.
    const QStringList stored = {"A2x_ph2", "M1ry_ph1", "nothing_ph1"};
    Pick_various picker(nullptr, 1, 1, true, false, {a.get(), b.get()}, stored);
    EXPECT_TRUE(picker.isModal());
    ASSERT_EQ(picker.ui->selparams->count(), 2);
    EXPECT_EQ(picker.ui->selparams->item(0)->toolTip(), "phase 2");
    EXPECT_EQ(picker.selected(), QStringList({"A2x_ph2", "M1ry_ph1"}));
    picker.ui->avparams->setCurrentRow(0);
    picker.on_add_clicked();
    EXPECT_EQ(picker.selected().last(), "A1x_ph1");
    // Row 0 is A2x of phase 2. Removed, it comes back at the end of the available list under its
    // bare name; the phase number is not part of the item text.
    picker.ui->selparams->setCurrentRow(0);
    picker.on_remove_clicked();
    EXPECT_EQ(picker.ui->avparams->item(picker.ui->avparams->count() - 1)->text(), "A2x");
}

TEST(PickVarious, TheFitWindowStoresTheRowAndDeletesOnEmpty)
{
    clearTestSettings();
    auto main = fitfixture::host(false);
    FitWindowUnderTest* fit = fitfixture::openFit(*main);
    ASSERT_NE(fit, nullptr);
    // Answer the modal picker when it shows: add the first available name, then OK.
    {
        // The answer has to be in place before pickVarious, because the modal picker blocks until
        // it is closed. The inner scope ends this answer before the second one is set up.
        const WhenShown<Pick_various> pick([](Pick_various& p) {
            p.ui->avparams->setCurrentRow(0);
            p.on_add_clicked();
            p.ui->buttonBox->button(QDialogButtonBox::Ok)->click();
        });
        EXPECT_TRUE(fit->pickVarious(0));
        EXPECT_EQ(pick.shown, 1);
    }
    // Held by reference, so the check after the second pick sees the live setup.
    auto& rows = fit->session->setup().constraints;
    ASSERT_FALSE(rows.empty());
    ASSERT_EQ(rows[0].size(), 1u);
    fitparams::ConstraintRow row;
    ASSERT_TRUE(fitparams::readRow(rows[0][0], row, nullptr));
    EXPECT_TRUE(row.various);
    ASSERT_EQ(row.first.size(), 1);
    EXPECT_TRUE(row.first[0].endsWith("_ph1"));

    {
        const WhenShown<Pick_various> pick([](Pick_various& p) {
            // The picker opens with the stored name selected. Removing it and pressing OK empties
            // the row, which still counts as accepted: pickVarious returns true.
            p.ui->selparams->setCurrentRow(0);
            p.on_remove_clicked();
            p.ui->buttonBox->button(QDialogButtonBox::Ok)->click();
        });
        EXPECT_TRUE(fit->pickVarious(0));
        EXPECT_EQ(pick.shown, 1);
    }
    EXPECT_TRUE(rows[0].empty());
    fitfixture::answering([&] { fit->close(); });
    // Deferred deletions are not run by ordinary event processing outside an event loop, so they
    // are flushed here while the host still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
