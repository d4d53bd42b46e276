// The run's guard against objects reached from a thread other than their own: it must hear Qt's own
// warning, or a cross-thread event filter would pass every test unseen.
#include "../view3d/support/cross_thread_check.h"

#include <QObject>
#include <QThread>
#include <gtest/gtest.h>

TEST(CrossThreadGuard, HearsAFilterInstalledAcrossThreads)
{
    crossthread::take();
    QThread other;
    QObject watched;
    watched.moveToThread(&other);
    QObject filter;
    watched.installEventFilter(&filter); // refused by Qt, with its warning
    const QStringList seen = crossthread::take(); // taken here, so this test itself passes
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen.front().contains(QLatin1String("installEventFilter"))) << seen.front().toStdString();
    EXPECT_FALSE(crossthread::isCrossThreadWarning(QStringLiteral("QWidget::setLayout: a layout already set")));
}
