// The table of tool-window kinds: looked up by the action's name, in the order the kinds were added, a
// second kind under one action replacing the first.
#include "app/tool_windows.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(ToolWindowKinds, FoundByTheActionInTheOrderAdded)
{
    toolwindows::Factories table;
    EXPECT_EQ(table.find(QStringLiteral("actionScale")), nullptr);
    EXPECT_EQ(table.order(QStringLiteral("actionScale")), -1);
    int made = 0;
    table.add({QStringLiteral("actionScale"), toolwindows::Instances::RaiseOpen,
               [&made](QWidget*, int) { ++made; return static_cast<QWidget*>(nullptr); }, {}});
    table.add({QStringLiteral("actionPowder_pattern"), toolwindows::Instances::NewEach,
               [](QWidget*, int open) { return open == 2 ? static_cast<QWidget*>(nullptr) : nullptr; }, {}});
    EXPECT_EQ(table.order(QStringLiteral("actionScale")), 0);
    EXPECT_EQ(table.order(QStringLiteral("actionPowder_pattern")), 1);
    const toolwindows::Kind* powder = table.find(QStringLiteral("actionPowder_pattern"));
    ASSERT_NE(powder, nullptr);
    EXPECT_EQ(powder->instances, toolwindows::Instances::NewEach);

    // A family that adds its kind again replaces it in its place.
    table.add({QStringLiteral("actionScale"), toolwindows::Instances::KeepOpen,
               [&made](QWidget*, int) { made += 10; return static_cast<QWidget*>(nullptr); }, {}});
    EXPECT_EQ(table.order(QStringLiteral("actionScale")), 0);
    const toolwindows::Kind* scale = table.find(QStringLiteral("actionScale"));
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->instances, toolwindows::Instances::KeepOpen);
    scale->make(nullptr, 0);
    EXPECT_EQ(made, 10);
}

} // namespace
