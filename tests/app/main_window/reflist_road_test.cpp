// The reflection-list generator's road through the main window: "Reflection list" refused without a
// wavelength and warning without an orientation matrix (in the words of the geometry), the main window's
// list of generators, and Gather and Reset reaching every generator with its result window. The generator
// itself is tested on a document's host (tests/tools/maps).
#include "structure_fixture.h"
#include "widget_test_support.h"

#include "app/main_window/window_registry.h"
#include "widgets/window_place.h"
#include "tools/maps/reflist.h"
#include "tools/maps/reflistresult.h"

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class ReflistRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s.typeGroup(QStringLiteral("Pm-3m"));
        s.typeCell(5, 5, 5, 90, 90, 90);
        s.typeSites({{QStringLiteral("Fe"), {0, 0, 0}, 0, 1}});
        s.number("lambda")->setValue(1.5);
        ASSERT_TRUE(s.apply().isEmpty());
    }
    // Opens a generator from the action; the boxes it showed in *boxes.
    Reflist* open(QStringList* boxes = nullptr)
    {
        const QStringList shown = texts(boxesShownBy(
            [this] { s.window().findChild<QAction*>(QStringLiteral("actionReflection_list"))->trigger(); }));
        if (boxes) *boxes = shown;
        return s.window().reflist;
    }
    StructureWindow s;
};

} // namespace

// Without an orientation matrix the angles are unavailable, and said so; in a four-circle geometry the
// polarisation too. Each request opens a further generator; the last one is the one kept.
TEST_F(ReflistRoad, WarnsWithoutAMatrixAndKeepsTheLatestGenerator)
{
    QStringList boxes;
    Reflist* w = open(&boxes);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(s.window().settings.instrument.scattGeom, QStringLiteral("normal beam"));
    EXPECT_EQ(boxes, QStringList({QStringLiteral("UB matrix not set!\nInstrument angles are ignored!")}));
    s.window().settings.instrument.scattGeom = QStringLiteral("minimum tilt");
    QStringList second;
    Reflist* other = open(&second);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(second, QStringList({QStringLiteral("UB matrix not set!\nInstrument angles are ignored and "
                                                  "polarization values cannot be calculated!")}));
    EXPECT_EQ(s.window().reflist, other);
    other->close(); // gone, and the main window forgets it: the earlier one is the latest again
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(s.window().reflist, w);
    EXPECT_EQ(s.window().reflistWindows, std::vector<Reflist*>({w}));
    s.window().settings.instrument.scattGeom = QStringLiteral("normal beam");
}

TEST_F(ReflistRoad, NoWavelengthNoGenerator)
{
    s.number("lambda")->setValue(0);
    s.apply();
    QStringList boxes;
    EXPECT_EQ(open(&boxes), nullptr);
    EXPECT_EQ(boxes, QStringList({QStringLiteral("No wavelength given!")}));
}

// Every open generator is gathered over the main window and closed by the reset, with its result window.
TEST_F(ReflistRoad, GatherAndResetReachEveryGenerator)
{
    Reflist* first = open();
    Reflist* second = open();
    ASSERT_TRUE(first && second);
    ASSERT_EQ(s.window().reflistWindows, std::vector<Reflist*>({first, second}));
    QStringList boxes;
    boxes = texts(boxesShownBy(
        [first] { QTest::mouseClick(first->findChild<QPushButton*>("create"), Qt::LeftButton); }));
    QPointer<Reflistresult> result = first->resultWindow;
    ASSERT_NE(result, nullptr);
    first->move(1400, 900);
    second->move(1450, 950);
    s.window().gatherOpenWindows();
    const QRect below = windowplace::below(s.window().screen()->availableGeometry(), s.window().menuLine());
    for (Reflist* w : {first, second})
        EXPECT_TRUE(below.contains(w->frameGeometry()));
    EXPECT_NE(first->pos(), second->pos());

    const QPointer<Reflist> a(first), b(second);
    EXPECT_TRUE(texts(boxesShownBy([this] { s.window().on_actionReset_triggered(); })).isEmpty());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(b.isNull());
    EXPECT_TRUE(result.isNull());
    EXPECT_TRUE(s.window().reflistWindows.empty());
    EXPECT_EQ(s.window().reflist, nullptr);
}
