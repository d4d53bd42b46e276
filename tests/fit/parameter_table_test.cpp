// The item tables of the fit window as a person edits them: a cell keeps its number in full and shows it
// rounded within its range, an editor exists only while a cell is edited, a typed number and a check reach
// the listener as edits, writes through the rows and locked cells do not.
#include "fit/parameter_table.h"
#include "fit_fixture.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using paramtable::Range;

struct Edit
{
    int row, column;
    bool flag;
};

class ParameterTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rows.attach(&table, 4, [this](int row, int column, bool flag) { edits.push_back({row, column, flag}); });
        rows.resize(3, {{-1, 1, 5}, {-99.999, 999.999, 3}, {-10, 10, 3}});
    }
    QString shown(int row, int column)
    {
        QStyleOptionViewItem option;
        option.initFrom(table.viewport());
        const QModelIndex index = table.model()->index(row, column);
        const auto* delegate = qobject_cast<const paramtable::Delegate*>(table.itemDelegate(index));
        if (!delegate) return QStringLiteral("no delegate");
        delegate->initStyleOption(&option, index);
        return option.text;
    }
    // The open editors (a closed one is deleted later).
    int editors() const
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return int(table.viewport()->findChildren<QAbstractSpinBox*>().size());
    }
    QTableWidget table;
    ParameterRows rows;
    std::vector<Edit> edits;
};

struct Shown
{
    int column;
    double value;
    const char* text;
};

TEST_F(ParameterTable, CellsShowTheirNumberRoundedWithinTheRangeAndKeepItInFull)
{
    const Shown cases[] = {{1, 1.0 / 3.0, "0.33333"}, {1, -0.125, "-0.12500"}, {1, 1.25, "1.00000"},
                           {2, 18.0626, "18.063"},    {2, 1500.0, "999.999"},  {3, -12.5, "-10.000"}};
    for (const Shown& c : cases) {
        SCOPED_TRACE(c.text);
        rows.setValue(0, c.column, c.value);
        EXPECT_EQ(shown(0, c.column), QString::fromLatin1(c.text));
        EXPECT_EQ(rows.value(0, c.column), c.value);
        EXPECT_EQ(rows.shown(0, c.column), QString::fromLatin1(c.text).toDouble());
    }
    // A range of its own per cell (spherical angles of one row).
    rows.setRange(1, 1, {-180, 180, 3});
    rows.setValue(1, 1, 135.0);
    EXPECT_EQ(shown(1, 1), QStringLiteral("135.000"));
    EXPECT_EQ(shown(2, 1), QStringLiteral("0.00000"));
    EXPECT_TRUE(edits.empty()); // writes are no edits
}

TEST_F(ParameterTable, ATypedNumberIsStoredWithinTheRangeAndAnUnchangedEditorKeepsTheFullNumber)
{
    rows.setValue(0, 1, 1.0 / 3.0);
    ASSERT_EQ(editors(), 0);
    // F2 and Return: the box showed the kept number, which stays in full and is no edit.
    table.setCurrentItem(table.item(0, 1));
    QTest::keyClick(&table, Qt::Key_F2);
    auto* box = qobject_cast<QAbstractSpinBox*>(table.indexWidget(table.model()->index(0, 1)));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(editors(), 1);
    QTest::keyClick(box, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(rows.value(0, 1), 1.0 / 3.0);
    EXPECT_TRUE(edits.empty());
    EXPECT_EQ(editors(), 0);

    ASSERT_TRUE(fitfixture::typeIntoCell(&table, 0, 2, "12.345"));
    EXPECT_EQ(rows.value(0, 2), 12.345);
    ASSERT_TRUE(fitfixture::typeIntoCell(&table, 1, 1, "0.5"));
    EXPECT_EQ(rows.value(1, 1), 0.5);
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(edits[0].row, 0);
    EXPECT_EQ(edits[0].column, 2);
    EXPECT_FALSE(edits[0].flag);
    EXPECT_EQ(edits[1].row, 1);
    EXPECT_EQ(edits[1].column, 1);
    EXPECT_EQ(editors(), 0);
}

TEST_F(ParameterTable, SpaceTogglesTheCheckAsAFlagEditAndALockedCellTakesNoEdit)
{
    ASSERT_TRUE(fitfixture::toggleCellCheck(&table, 2, 3));
    EXPECT_TRUE(rows.flag(2, 3));
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_TRUE(edits[0].flag);
    EXPECT_EQ(edits[0].row, 2);
    EXPECT_EQ(edits[0].column, 3);

    rows.lock(2, 3);
    EXPECT_FALSE(rows.enabled(2, 3));
    EXPECT_FALSE(rows.flag(2, 3));
    EXPECT_FALSE(fitfixture::toggleCellCheck(&table, 2, 3));
    EXPECT_FALSE(fitfixture::typeIntoCell(&table, 2, 3, "1"));
    EXPECT_EQ(rows.value(2, 3), 0.0);
    EXPECT_EQ(edits.size(), 1u);
    rows.setAllEnabled();
    EXPECT_TRUE(rows.enabled(2, 3));
    EXPECT_FALSE(rows.flag(2, 3)); // enabling ticks nothing
}

TEST_F(ParameterTable, ThousandsOfRowsHoldNoWidgets)
{
    rows.resize(2000, std::vector<Range>(3));
    for (int r = 0; r < rows.count(); ++r) {
        rows.setLabel(r, QStringLiteral(" Fe%1 ").arg(r + 1));
        rows.setValue(r, 1, r / 2000.0);
        rows.setFlag(r, 2, r % 2 == 0);
    }
    EXPECT_LT(int(table.findChildren<QWidget*>().size()), 30);
    EXPECT_EQ(rows.label(1999), QStringLiteral(" Fe2000 "));
    EXPECT_EQ(rows.value(1999, 1), 1999 / 2000.0);
    EXPECT_TRUE(rows.flag(1998, 2));
    EXPECT_FALSE(rows.flag(1999, 2));
    // Fewer rows drop the rest; more rows come fresh.
    rows.resize(2, std::vector<Range>(3));
    rows.resize(3, std::vector<Range>(3));
    EXPECT_EQ(rows.label(2), QString());
    EXPECT_EQ(rows.value(2, 1), 0.0);
    EXPECT_FALSE(rows.flag(2, 2));
    EXPECT_TRUE(edits.empty());
}

} // namespace
