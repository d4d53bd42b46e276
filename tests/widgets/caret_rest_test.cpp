#include "widgets/caret_rest.h"
#include "paint_count.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStyleHints>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

class CaretRest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QApplication::setCursorFlashTime(500);
        caretrest::install(restMs);
        auto* rows = new QVBoxLayout(&window);
        rows->addWidget(line);
        rows->addWidget(text);
        rows->addWidget(box);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override
    {
        caretrest::install(caretrest::defaultRestMs);
        QApplication::setCursorFlashTime(blinking);
    }
    static constexpr int restMs = 600;
    const int blinking = QGuiApplication::styleHints()->cursorFlashTime();
    QWidget window;
    QLineEdit* line = new QLineEdit;
    QPlainTextEdit* text = new QPlainTextEdit;
    QSpinBox* box = new QSpinBox;
};

// A box with the caret repaints while it blinks, and not at all once nobody has worked for the rest's
// delay; a key or a click wakes the caret up, and it rests again after the delay. In each kind of box.
TEST_F(CaretRest, AnIdleCaretStopsRepaintingItsBoxAndWakesAtTheNextInput)
{
    PaintCount count(window);
    QWidget* const boxes[] = {line, text, box};
    for (QWidget* w : boxes) {
        SCOPED_TRACE(w->metaObject()->className());
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        ASSERT_TRUE(w->hasFocus());
        EXPECT_FALSE(caretrest::resting());
        // Blinking: a repaint every 250 ms.
        EXPECT_GE(count.over(restMs / 2), 1);
        QTest::qWait(restMs);
        EXPECT_TRUE(caretrest::resting());
        EXPECT_EQ(count.over(700), 0);
        QTest::keyClick(w, Qt::Key_1);
        EXPECT_FALSE(caretrest::resting());
        EXPECT_GE(count.over(restMs / 2), 1);
        QTest::qWait(restMs);
        EXPECT_EQ(count.over(700), 0);
    }
    // The desktop's flash time comes back with the blinking.
    QTest::keyClick(line, Qt::Key_2);
    EXPECT_EQ(QGuiApplication::styleHints()->cursorFlashTime(), 500);
}

} // namespace
