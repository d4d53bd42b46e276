// An open fit window over a phase described by basis vectors of the representation analysis: a
// transfer from the irreps window and the main window's apply step both make the fit window lock again
// the coefficients the phase's magnetic sites do not use, whatever state those widgets were left in.

#include "tools/irreps/irreps_window.h"

#include "widgets/customwidgets.h"
#include "tests/app/main_window/main_window_under_test.h"
#include "tests/fit/support/fit_window_under_test.h"
#include "irreps_test_phases.h"
#include "irreps_transfer_menu.h"
#include "message_boxes.h"
#include "widget_test_support.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QMenu>
#include <QSignalBlocker>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

class FitCoefficientsAfterTransfer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        window = std::make_unique<MainWindowUnderTest>();
        window->wavelength = 1.2;
        window->show();
        // One general site of P2/m at k = (0, 0.3, 0): two orbits, each with three basis vectors of G1.
        std::unique_ptr<MagMode> built = irreps_phases::splitting({{"MFE3", irreps_phases::general, true, 0.7, 0.9}});
        ASSERT_TRUE(window->changeContents([&built](Project::Contents& m, std::vector<int>& changed, QString*) {
            m.phases.front() = std::move(built);
            changed.push_back(0);
            return true;
        }));
        window->on_modnum_valueChanged(1); // the panels show it, as after loading it
    }
    void TearDown() override
    {
        if (window->fitWindow) boxesShownBy([this] { window->fitWindow->close(); });
        if (window->irrepsWindow) window->irrepsWindow->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window.reset();
    }
    // The irreps table's row-header menu on G1, its entry chosen.
    std::vector<ShownBox> transferFirstIrrep()
    {
        QAction* entry = firstIrrepTransferEntry(*window->irrepsWindow);
        if (!entry) return {};
        return boxesShownBy([entry] { entry->trigger(); });
    }
    // The coefficient columns C1 ... C6 of the fit window's spin table.
    ParameterRows& coefficients() const { return window->fitWindowUnderTest()->spinRows; }
    // The unused coefficients as a rule applied to an older description would leave them: free and flagged
    // (written through the rows, so the fit window's own change cycle does not lock them first).
    void unlockUnused()
    {
        for (int m = 0; m < coefficients().count(); ++m)
            for (int c = int(kUsed); c < 6; ++c) {
                coefficients().setEnabled(m, c + 1, true);
                coefficients().setFlag(m, c + 1, true);
            }
    }
    void expectOnlyUsedFree(const char* after)
    {
        ASSERT_EQ(coefficients().count(), 2) << after;
        for (int m = 0; m < 2; ++m)
            for (int c = 0; c < 6; ++c) {
                const bool used = c < int(kUsed);
                EXPECT_EQ(coefficients().enabled(m, c + 1), used) << after << ": atom " << m + 1 << " C" << c + 1;
                if (!used) {
                    EXPECT_FALSE(coefficients().flag(m, c + 1)) << after << ": atom " << m + 1 << " C" << c + 1;
                }
            }
    }
    static constexpr std::size_t kUsed = 3;
    std::unique_ptr<MainWindowUnderTest> window;
};

} // namespace

TEST_F(FitCoefficientsAfterTransfer, TransferAndApplyLockTheCoefficientsNoSiteUses)
{
    window->findChild<QAction*>(QStringLiteral("actionIrreps"))->trigger();
    ASSERT_NE(window->irrepsWindow, nullptr);
    EXPECT_TRUE(transferFirstIrrep().empty());
    ASSERT_EQ(window->phaseList().front()->magneticSites.size(), 2u);
    ASSERT_TRUE(window->phaseList().front()->useIrrepsBasisVectors);

    boxesShownBy([this] { window->findChild<QAction*>(QStringLiteral("actionFit"))->trigger(); });
    ASSERT_NE(window->fitWindow, nullptr);
    expectOnlyUsedFree("opening");

    // A second transfer from the same window replaces its split rows; the phase keeps its shape.
    unlockUnused();
    const std::vector<ShownBox> boxes = transferFirstIrrep();
    EXPECT_TRUE(boxes.empty()) << boxes.front().title.toStdString() << ": " << boxes.front().text.toStdString();
    ASSERT_NE(window->fitWindow, nullptr);
    expectOnlyUsedFree("transfer");

    // The apply step ("Unit cell" of the generate toolbar) reads the panels and ends with the same rule.
    unlockUnused();
    boxesShownBy([this] { window->findChild<QAction*>(QStringLiteral("actionTest_action"))->trigger(); });
    expectOnlyUsedFree("apply step");

    // Without a fit window both paths run as before.
    boxesShownBy([this] { window->fitWindow->close(); });
    ASSERT_EQ(window->fitWindow, nullptr);
    transferFirstIrrep();
    EXPECT_EQ(window->phaseList().front()->sites.size(), 2u);
}
