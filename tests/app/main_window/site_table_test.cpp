// The item-based site table as a person edits it: a cell holds its number in full and shows it rounded, an
// editor exists only while a cell is edited, a click anywhere in the plot cell toggles it.
#include "tests/app/main_window/main_window_under_test.h"
#include "model/atominfo.h"
#include "model/magmode.h"
#include "structure_fixture.h"
#include "widget_test_support.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace sitetable;

class SiteTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        window = std::make_unique<MainWindowUnderTest>();
        window->resize(1600, 900);
    }
    QTableWidget* table() { return window->findChild<QTableWidget*>(QStringLiteral("atomTable")); }
    QSpinBox* sitenum() { return window->findChild<QSpinBox*>(QStringLiteral("sitenum")); }
    QWidget* editorOf(int row, int column) { return table()->indexWidget(table()->model()->index(row, column)); }
    QString shown(int row, int column)
    {
        // What the delegate paints in the cell.
        QStyleOptionViewItem option;
        option.initFrom(table()->viewport());
        const QModelIndex index = table()->model()->index(row, column);
        const auto* delegate = qobject_cast<const Delegate*>(table()->itemDelegate(index));
        if (!delegate) return QStringLiteral("no delegate");
        delegate->initStyleOption(&option, index);
        return option.text;
    }
    std::unique_ptr<MainWindowUnderTest> window;
};

// Column, value set, text shown.
struct Shown
{
    int column;
    double value;
    const char* text;
};

TEST_F(SiteTable, CellsShowTheirNumbersInTheColumnsDecimalsAndKeepThemInFull)
{
    const Shown cases[] = {{X, 1.0 / 3.0, "0.33333"},   {Y, -0.125, "-0.12500"}, {Z, 2.0 / 3.0, "0.66667"},
                           {B, 18.0625, "18.063"},      {Occupancy, 0.5, "0.500"}, {AtomSize, 33, "33"},
                           {SpinSize, 2.26, "2.3"}};
    for (const Shown& c : cases) {
        SCOPED_TRACE(c.column);
        window->siteRows.setValue(0, c.column, c.value);
        EXPECT_EQ(shown(0, c.column), QString::fromLatin1(c.text));
        EXPECT_EQ(window->siteRows.value(0, c.column), c.value);
        // Opened and left with Return untouched, the cell keeps the number in full.
        table()->setCurrentCell(0, c.column);
        QTest::keyClick(table(), Qt::Key_F2);
        QWidget* editor = editorOf(0, c.column);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(qobject_cast<QAbstractSpinBox*>(editor)->text(), QString::fromLatin1(c.text));
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(editorOf(0, c.column), nullptr);
        EXPECT_EQ(window->siteRows.value(0, c.column), c.value);
    }
}

TEST_F(SiteTable, ATypedNumberCountsAndStaysInTheColumnsRange)
{
    window->siteRows.setValue(0, X, 1.0 / 3.0);
    ASSERT_TRUE(typeIntoCell(table(), 0, X, QStringLiteral("0.25")));
    EXPECT_EQ(window->siteRows.value(0, X), 0.25);
    // The box takes no more than the column holds (occupancy up to 9.9).
    ASSERT_TRUE(typeIntoCell(table(), 0, Occupancy, QStringLiteral("99")));
    EXPECT_LE(window->siteRows.value(0, Occupancy), 9.9);
    // A value set from outside is held within the range too.
    window->siteRows.setValue(0, B, 5000);
    EXPECT_EQ(window->siteRows.value(0, B), 999.999);
}

TEST_F(SiteTable, ATableOfManySitesHoldsNoWidgetPerRow)
{
    sitenum()->setValue(2000);
    ASSERT_EQ(table()->rowCount(), 2000);
    const auto widgets = [this] { return table()->viewport()->findChildren<QWidget*>().size(); };
    EXPECT_LT(widgets(), 5);
    table()->setCurrentCell(1500, Label);
    QTest::keyClick(table(), Qt::Key_F2);
    ASSERT_TRUE(qobject_cast<QLineEdit*>(editorOf(1500, Label)));
    QTest::keyClick(editorOf(1500, Label), Qt::Key_Escape);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(editorOf(1500, Label), nullptr);
    EXPECT_LT(widgets(), 5);
}

// A number column is as wide as its widest value in the table's font, whatever the rows hold; a larger
// font widens it (the measured width is not kept past a font change).
TEST_F(SiteTable, NumberCellsAreAsWideAsTheirWidestValueInTheCurrentFont)
{
    const auto hint = [this](int row, int column) {
        QStyleOptionViewItem option;
        option.initFrom(table()->viewport());
        option.font = table()->font();
        const QModelIndex index = table()->model()->index(row, column);
        return table()->itemDelegate(index)->sizeHint(option, index);
    };
    // A font of its own in points: what earlier tests left as the program's font (a size in pixels, say)
    // does not reach the measure.
    QFont base = table()->font();
    base.setPointSizeF(10);
    table()->setFont(base);
    sitenum()->setValue(2);
    window->siteRows.setValue(0, X, 0.0);
    window->siteRows.setValue(1, X, -0.99999);
    const QSize small = hint(0, X);
    EXPECT_EQ(hint(1, X), small);
    const QFontMetrics metrics(table()->font());
    EXPECT_GE(small.width(), metrics.horizontalAdvance(QStringLiteral("-1.00000")));
    QFont larger = table()->font();
    larger.setPointSizeF(20);
    table()->setFont(larger);
    const QSize large = hint(1, X);
    EXPECT_GE(large.width(), QFontMetrics(larger).horizontalAdvance(QStringLiteral("-1.00000")));
    EXPECT_GT(large.width(), small.width());
    EXPECT_GT(large.height(), small.height());
}

TEST_F(SiteTable, AClickAnywhereInThePlotCellTogglesIt)
{
    window->show();
    QApplication::processEvents();
    ASSERT_TRUE(window->siteRows.plotted(0));
    const QRect cell = table()->visualRect(table()->model()->index(0, Plot));
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, cell.topLeft() + QPoint(2, 2));
    EXPECT_FALSE(window->siteRows.plotted(0));
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_TRUE(window->siteRows.plotted(0));
    window->hide();
}



// ---- the spin table under the same delegate: one range per cell

class SpinTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s.typeGroup(QStringLiteral("P1"));
        s.typeCell(4, 4, 4, 90, 90, 90);
        s.typeSites({{QStringLiteral("MFE3"), Eigen::Vector3d(0.1, 0.2, 0.3)}});
        ASSERT_TRUE(s.apply().isEmpty());
        ASSERT_EQ(rows().count(), 1);
    }
    SpinRows& rows() { return s.window().spinRows; }
    QTableWidget* table() { return s.window().findChild<QTableWidget*>(QStringLiteral("spinTable")); }
    QWidget* editorOf(int row, int c) { return table()->indexWidget(table()->model()->index(row, c + 1)); }
    QString shown(int row, int c)
    {
        QStyleOptionViewItem option;
        option.initFrom(table()->viewport());
        const QModelIndex index = table()->model()->index(row, c + 1);
        const auto* delegate = qobject_cast<const Delegate*>(table()->itemDelegate(index));
        if (!delegate) return QStringLiteral("no delegate");
        delegate->initStyleOption(&option, index);
        return option.text;
    }
    StructureWindow s;
};

TEST_F(SpinTable, CellsShowThreeDecimalsAndKeepTheirValuesInFull)
{
    const struct
    {
        int c;
        double value;
        const char* text;
    } cases[] = {{0, 1.23456, "1.235"}, {4, -2.0 / 3.0, "-0.667"}, {6, 0.125, "0.125"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.c);
        rows().setValue(0, k.c, k.value);
        EXPECT_EQ(shown(0, k.c), QString::fromLatin1(k.text));
        table()->setCurrentCell(0, k.c + 1);
        QTest::keyClick(table(), Qt::Key_F2);
        QWidget* editor = editorOf(0, k.c);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(qobject_cast<QAbstractSpinBox*>(editor)->text(), QString::fromLatin1(k.text));
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(rows().value(0, k.c), k.value);
    }
    // The apply stores the kept value, not the shown one.
    ASSERT_TRUE(s.apply().isEmpty());
    EXPECT_EQ(s.phase().sites[0]->momentReal.x(), 1.23456);
}

TEST_F(SpinTable, EachCellTakesWhatItsOwnRangeHolds)
{
    // Moments -99.99 .. 99.99, the phase -10 .. 10; an angle cell -180 .. 180.
    ASSERT_TRUE(typeIntoCell(table(), 0, 1, QStringLiteral("150")));
    EXPECT_LE(rows().value(0, 0), 99.99);
    ASSERT_TRUE(typeIntoCell(table(), 0, 7, QStringLiteral("-12")));
    EXPECT_GE(rows().value(0, 6), -10);
    rows().setRange(0, 1, -180, 180);
    ASSERT_TRUE(typeIntoCell(table(), 0, 2, QStringLiteral("170")));
    EXPECT_EQ(rows().value(0, 1), 170);
    // A range that shrinks bounds the kept value, as does a value set from outside.
    rows().setRange(0, 1, 0, 99.99);
    EXPECT_EQ(rows().value(0, 1), 99.99);
    rows().setValue(0, 2, -500);
    EXPECT_EQ(rows().value(0, 2), -99.99);
    // A cell not enabled takes no edit.
    rows().setValue(0, 3, 1.5);
    rows().setEnabled(0, 3, false);
    EXPECT_FALSE(typeIntoCell(table(), 0, 4, QStringLiteral("7")));
    EXPECT_EQ(rows().value(0, 3), 1.5);
}

TEST_F(SpinTable, MomentCellsCarryTheirSitesToolTips)
{
    const QStringList tips = s.phase().getMomentToolTips(0);
    ASSERT_GE(tips.size(), 6);
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(rows().toolTip(0, c), tips[c]) << c;
    EXPECT_EQ(table()->item(0, 1)->toolTip(), tips[0]);
}

TEST_F(SpinTable, ManyRowsHoldNoWidgetPerRow)
{
    rows().resize(2000, false);
    ASSERT_EQ(table()->rowCount(), 2000);
    const auto widgets = [this] { return table()->viewport()->findChildren<QWidget*>().size(); };
    EXPECT_LT(widgets(), 5);
    table()->setCurrentCell(1500, 3);
    QTest::keyClick(table(), Qt::Key_F2);
    ASSERT_TRUE(qobject_cast<QAbstractSpinBox*>(editorOf(1500, 2)));
    QTest::keyClick(editorOf(1500, 2), Qt::Key_Escape);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(editorOf(1500, 2), nullptr);
    EXPECT_LT(widgets(), 5);
}

} // namespace
