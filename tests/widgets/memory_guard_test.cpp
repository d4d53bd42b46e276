// An allocation that fails while an event is handled ends that event, not the program: the delivery
// returns, and one box says memory ran out, however many deliveries failed before the event loop ran.
#include "widgets/memory_guard.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>
#include <new>

namespace {

// The texts of the boxes shown while the event loop runs once; each is closed as it opens.
QStringList boxesOfTheNextLoop()
{
    QStringList texts;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&texts] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                texts << box->text();
                box->done(QMessageBox::Ok);
            }
    });
    closer.start(0);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    return texts;
}

TEST(MemoryGuard, AFailedAllocationEndsTheEventAndOneBoxSaysSo)
{
    struct Case
    {
        int failures;
        int boxes;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{3, 1}}) {
        SCOPED_TRACE(c.failures);
        for (int i = 0; i < c.failures; ++i)
            EXPECT_FALSE(memoryguard::deliver([]() -> bool { throw std::bad_alloc(); }));
        EXPECT_TRUE(memoryguard::deliver([] { return true; }));
        const QStringList boxes = boxesOfTheNextLoop();
        ASSERT_EQ(boxes.size(), c.boxes) << boxes.join('|').toStdString();
        if (c.boxes) {
            EXPECT_EQ(boxes[0], memoryguard::outOfMemoryText());
        }
    }
}

// What a handler returns comes back unchanged, and an exception of another kind is not the guard's.
TEST(MemoryGuard, OtherOutcomesPassThrough)
{
    EXPECT_FALSE(memoryguard::deliver([] { return false; }));
    EXPECT_THROW(memoryguard::deliver([]() -> bool { throw std::runtime_error("other"); }), std::runtime_error);
    EXPECT_TRUE(boxesOfTheNextLoop().isEmpty());
}

} // namespace
