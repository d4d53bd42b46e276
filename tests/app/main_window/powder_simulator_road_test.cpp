// The powder simulator's close and reset through the main window: a cell or a moment applied in the main
// window while a simulator is open stays when the simulator closes, whatever the answer; the simulator
// takes back only what its own sliders moved. The window itself is tested on a document's host
// (tests/tools/powder).
#include "tools/powder/powder_window.h"

#include "message_boxes.h"
#include "model/atominfo.h"
#include "model/magmode.h"
#include "structure_fixture.h"
#include "tests/fixture_path.h"

#include <QAction>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class PowderSimulatorRoad : public ::testing::Test
{
protected:
    Powder_window* open()
    {
        s.window().findChild<QAction*>(QStringLiteral("actionPowder_pattern"))->trigger();
        return s.window().findChild<Powder_window*>();
    }
    // The magnetic Mn of the file, its moment along a.
    const AtomInfo* manganese()
    {
        for (const AtomInfo* a : s.phase().sites)
            if (a && a->momentReal.norm() > 0) return a;
        return nullptr;
    }
    void openMcif()
    {
        ASSERT_TRUE(dir.isValid());
        const QString mcif = dir.filePath(QStringLiteral("lamno3.mcif"));
        ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("formats/data/lamno3_pnma.mcif")), mcif));
        s.window().askFileName = [mcif](const QString&, const QString&, const QString&, bool) {
            return mcif;
        };
        const std::vector<ShownBox> opened =
            boxesShownBy([&] { s.window().findChild<QAction*>(QStringLiteral("actionLoad"))->trigger(); });
        ASSERT_TRUE(opened.empty()) << opened.front().text.toStdString();
        ASSERT_NE(manganese(), nullptr);
        ASSERT_NEAR(manganese()->momentReal.norm(), 3.87, 1e-9);
    }
    QTemporaryDir dir;
    StructureWindow s;
};

// The roads: a cell a or a moment applied in the main window while the simulator is open, the
// simulator closed with its default answer (and with No): the main window's value stays, and nothing is
// asked, since the simulator changed nothing.
TEST_F(PowderSimulatorRoad, ACellAppliedInTheMainWindowSurvivesTheSimulatorsClose)
{
    s.typeLaMnO3();
    ASSERT_TRUE(s.apply().isEmpty());
    for (QMessageBox::StandardButton answer : {QMessageBox::Yes, QMessageBox::No}) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "Yes" : "No");
        QPointer<Powder_window> w = open();
        ASSERT_TRUE(w);
        s.number("cell_a")->setValue(answer == QMessageBox::Yes ? 6.5367 : 6.6367);
        ASSERT_TRUE(s.apply().isEmpty());
        const double a = s.phase().a;
        ASSERT_NE(a, 5.5367);
        EXPECT_DOUBLE_EQ(w->findChild<QDoubleSpinBox*>(QStringLiteral("cellA"))->value(), a);
        EXPECT_TRUE(texts(boxesShownBy([&] { w->close(); }, answer)).isEmpty());
        EXPECT_EQ(s.phase().a, a);
        // The closed window goes, so that the next round opens a new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(w);
    }
}

TEST_F(PowderSimulatorRoad, AMomentAppliedInTheMainWindowSurvivesTheSimulatorsClose)
{
    openMcif();
    ASSERT_FALSE(HasFailure());
    QPointer<Powder_window> w = open();
    ASSERT_TRUE(w);
    // The moment of the file's one magnetic row, 3.87 along a, typed 2.5 and applied.
    ASSERT_EQ(s.window().spinRows.count(), 1);
    ASSERT_NEAR(s.window().spinRows.value(0, 0), 3.87, 1e-9);
    s.window().spinRows.setValue(0, 0, 2.5);
    ASSERT_TRUE(s.apply().isEmpty());
    ASSERT_NEAR(manganese()->momentReal.x(), 2.5, 1e-9);
    EXPECT_TRUE(texts(boxesShownBy([&] { w->close(); }, QMessageBox::Yes)).isEmpty());
    EXPECT_NEAR(manganese()->momentReal.x(), 2.5, 1e-9);
    EXPECT_NEAR(s.phase().a, 5.7418, 1e-9);
}

// The simulator moved b; the main window then a. Closing asks about b alone and Yes takes back b only.
TEST_F(PowderSimulatorRoad, CloseTakesBackTheSimulatorsOwnMoveOnly)
{
    s.typeLaMnO3();
    ASSERT_TRUE(s.apply().isEmpty());
    QPointer<Powder_window> w = open();
    ASSERT_TRUE(w);
    EXPECT_TRUE(texts(boxesShownBy([&] {
                    w->findChild<QSlider*>(QStringLiteral("cellBSlider"))->setValue(600000);
                })).isEmpty());
    ASSERT_DOUBLE_EQ(s.phase().b, 6.0);
    s.number("cell_a")->setValue(6.5367);
    ASSERT_TRUE(s.apply().isEmpty());
    ASSERT_DOUBLE_EQ(s.phase().a, 6.5367);
    ASSERT_DOUBLE_EQ(s.phase().b, 6.0);
    const std::vector<ShownBox> boxes = boxesShownBy([&] { w->close(); }, QMessageBox::Yes);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("This window changed b of phase 1."));
    EXPECT_DOUBLE_EQ(s.phase().a, 6.5367);
    EXPECT_DOUBLE_EQ(s.phase().b, 5.7473);
    EXPECT_DOUBLE_EQ(s.phase().c, 7.6929);
}

} // namespace
