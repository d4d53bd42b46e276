#include "widgets/app_settings.h"
#include "widgets/customwidgets.h"
#include "widgets/stylesheet.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionSpinBox>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTest>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// The theme as the program applies it, taken off again after the test.
class AppliedTheme : public ::testing::Test
{
protected:
    void TearDown() override
    {
        qApp->setStyleSheet(QString());
        qApp->setFont(font);
    }
    const QFont font = QApplication::font();
};

// A page's first row starts below the tabs at every font, light and dark: the tab pane rises into the tab
// bar for its look, never its page with it (it covered the first boxes of a page by 5 px at 18, 24 px at 40).
TEST_F(AppliedTheme, TabsNeverCoverThePagesFirstRow)
{
    const App_settings p;
    for (bool dark : {false, true})
        for (int size : {13, 18, 24, 30, 40}) {
            theme::apply(p, QStringLiteral("Blue"), dark, size);
            QTabWidget tabs;
            auto* page = new QWidget;
            auto* rows = new QVBoxLayout(page);
            rows->setContentsMargins(0, 0, 0, 0);
            auto* first = new QLineEdit;
            rows->addWidget(first);
            rows->addStretch();
            tabs.addTab(page, QStringLiteral("Position 1"));
            tabs.addTab(new QWidget, QStringLiteral("Position 2"));
            tabs.resize(500, 300);
            tabs.show();
            QApplication::processEvents();
            const int barBottom = tabs.tabBar()->geometry().bottom();
            const int firstTop = first->mapTo(&tabs, QPoint(0, 0)).y();
            EXPECT_GT(firstTop, barBottom) << "font " << size << (dark ? " dark" : " light");
            // And not far below: what the pane rose, and no more, is given back.
            EXPECT_LE(firstTop, barBottom + 3) << "font " << size << (dark ? " dark" : " light");
        }
}

// A check box or radio button with the option it paints itself with (protected in Qt).
template <class Button>
struct Shown : Button
{
    using Button::Button;
    QStyleOptionButton option() const
    {
        QStyleOptionButton o;
        this->initStyleOption(&o);
        return o;
    }
};

// The rows of `image` within `rect` where a pixel differs from the one at `background`.
int paintedRows(const QImage& image, const QRect& rect, QPoint background)
{
    const QRgb plain = image.pixel(background);
    int top = -1, bottom = -1;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.pixel(x, y) != plain) {
                if (top < 0) top = y;
                bottom = y;
                break;
            }
    return top < 0 ? 0 : bottom - top + 1;
}

// The indicator of a check box and of a radio button is as high and wide as a line of the font at every
// font, light and dark, and is painted over most of that room; the label beside it reads whole, and a
// click still turns it on and off (at 40 the indicators stayed 16 px beside 47 px lines of text).
template <class Button>
void expectIndicatorFollowsTheFont(QStyle::SubElement indicator, QStyle::SubElement contents)
{
    const App_settings p;
    for (bool dark : {false, true})
        for (int size : {13, 18, 24, 40}) {
            theme::apply(p, QStringLiteral("Blue"), dark, size);
            const std::string what = std::string("font ") + std::to_string(size) + (dark ? " dark" : " light");
            QWidget window;
            auto* rows = new QVBoxLayout(&window);
            auto* box = new Shown<Button>(QStringLiteral("Refine the occupancy"));
            rows->addWidget(box);
            rows->addStretch();
            window.show();
            QApplication::processEvents();
            const QFontMetrics fm(box->font());
            const QStyleOptionButton option = box->option();
            const QRect mark = box->style()->subElementRect(indicator, &option, box);
            const QRect text = box->style()->subElementRect(contents, &option, box);
            EXPECT_GE(mark.height(), fm.height()) << what;
            EXPECT_GE(mark.width(), fm.height()) << what;
            EXPECT_TRUE(box->rect().contains(mark)) << what;
            EXPECT_GE(text.width(), fm.horizontalAdvance(box->text())) << what;
            EXPECT_GE(text.left(), mark.right()) << what << ": the label over the indicator";
            EXPECT_TRUE(box->rect().contains(text)) << what;
            const QImage drawn = box->grab().toImage();
            EXPECT_GE(paintedRows(drawn, mark, QPoint(box->width() - 1, box->height() - 1)), mark.height() * 3 / 4) << what;
            QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, mark.center());
            EXPECT_TRUE(box->isChecked()) << what;
        }
}

TEST_F(AppliedTheme, CheckBoxIndicatorsFollowTheFont)
{
    expectIndicatorFollowsTheFont<QCheckBox>(QStyle::SE_CheckBoxIndicator, QStyle::SE_CheckBoxContents);
}

TEST_F(AppliedTheme, RadioButtonIndicatorsFollowTheFont)
{
    expectIndicatorFollowsTheFont<QRadioButton>(QStyle::SE_RadioButtonIndicator, QStyle::SE_RadioButtonContents);
}

// A table and its delegate with the options an item is painted with (protected in Qt).
struct ShownTable : QTableWidget
{
    using QTableWidget::QTableWidget;
    QStyleOptionViewItem options() const { return viewOptions(); }
};

struct ShownDelegate : QStyledItemDelegate
{
    using QStyledItemDelegate::initStyleOption;
    using QStyledItemDelegate::QStyledItemDelegate;
};

// The largest difference in grey between a pixel of `rect` and the one at `background`, 0 to 255.
int strongestContrast(const QImage& image, const QRect& rect, QPoint background)
{
    const int plain = qGray(image.pixel(background));
    int most = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            most = std::max(most, std::abs(qGray(image.pixel(x, y)) - plain));
    return most;
}

// The check box in a table cell (the fit window's refine columns, the site table's plot column) is as
// high and wide as a line of the font at every font, light and dark, stands out from the cell, and a click
// on it turns it on and off (it stayed at the style's 13 px at 40, and faint in the dark theme).
TEST_F(AppliedTheme, ItemViewCheckIndicatorsFollowTheFont)
{
    const App_settings p;
    for (bool dark : {false, true})
        for (int size : {13, 18, 24, 40}) {
            theme::apply(p, QStringLiteral("Blue"), dark, size);
            const std::string what = std::string("font ") + std::to_string(size) + (dark ? " dark" : " light");
            ShownTable table(2, 2);
            auto* delegate = new ShownDelegate(&table);
            table.setItemDelegate(delegate);
            auto* item = new QTableWidgetItem(QStringLiteral("Mx"));
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
            table.setItem(0, 0, item);
            table.resizeColumnsToContents();
            table.resizeRowsToContents();
            table.resize(500, 400);
            table.show();
            QApplication::processEvents();
            const QModelIndex index = table.model()->index(0, 0);
            QStyleOptionViewItem option = table.options();
            option.rect = table.visualRect(index);
            delegate->initStyleOption(&option, index);
            const QRect mark = table.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &table);
            const QFontMetrics fm(table.font());
            EXPECT_GE(mark.height(), fm.height()) << what;
            EXPECT_GE(mark.width(), fm.height()) << what;
            EXPECT_TRUE(table.visualRect(index).contains(mark)) << what << ": the row is lower than its box";
            const QImage drawn = table.viewport()->grab().toImage();
            const QPoint empty(table.viewport()->width() - 2, table.viewport()->height() - 2);
            EXPECT_GE(paintedRows(drawn, mark, empty), mark.height() * 3 / 4) << what;
            EXPECT_GE(strongestContrast(drawn, mark, empty), 90) << what << ": faint";
            QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::NoModifier, mark.center());
            EXPECT_EQ(item->checkState(), Qt::Checked) << what;
            table.clearSelection();
            table.setCurrentIndex(QModelIndex());
            const QImage checked = table.viewport()->grab().toImage();
            EXPECT_GE(paintedRows(checked, mark, empty), mark.height() * 3 / 4) << what << ", checked";
            EXPECT_GE(strongestContrast(checked, mark, empty), 90) << what << ": faint when checked";
            QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::NoModifier, mark.center());
            EXPECT_EQ(item->checkState(), Qt::Unchecked) << what;
        }
}

// A spin box with the option it paints itself with (protected in Qt).
template <class Box>
struct ShownBox : Box
{
    using Box::Box;
    QStyleOptionSpinBox option() const
    {
        QStyleOptionSpinBox o;
        this->initStyleOption(&o);
        return o;
    }
};

// The up and down buttons of the themed spin boxes (the program's own and those of dialogs) grow with the
// font, at least three quarters of its size and never below 13 px, but stay narrower than a line (rows
// of boxes must fit the screen at 40), light and dark; they share the box's height, and a click on each
// steps the value (they stayed 13 px wide with 8 by 4 px arrows at 40).
template <class Box>
void expectButtonsFollowTheFont(bool inDialog)
{
    const App_settings p;
    for (bool dark : {false, true})
        for (int size : {13, 18, 24, 40}) {
            theme::apply(p, QStringLiteral("Blue"), dark, size);
            const std::string what = std::string("font ") + std::to_string(size) + (dark ? " dark" : " light");
            QDialog dialog;
            QWidget plain;
            QWidget& window = inDialog ? static_cast<QWidget&>(dialog) : plain;
            auto* rows = new QVBoxLayout(&window);
            auto* box = new ShownBox<Box>;
            box->setRange(0, 100);
            box->setValue(50);
            rows->addWidget(box);
            rows->addStretch();
            window.show();
            QApplication::processEvents();
            const QFontMetrics fm(box->font());
            const QStyleOptionSpinBox option = box->option();
            const QRect up = box->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, box);
            const QRect down = box->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown, box);
            for (const QRect& button : {up, down}) {
                EXPECT_GE(button.width(), std::max(13, size * 3 / 4)) << what;
                if (size >= 24) {
                    EXPECT_LT(button.width(), fm.height()) << what;
                }
                EXPECT_TRUE(box->rect().contains(button)) << what;
            }
            EXPECT_GE(up.height() + down.height(), fm.height()) << what;
            EXPECT_LE(up.bottom(), down.top()) << what;
            const QRect text = box->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, box);
            EXPECT_LE(text.right(), up.left()) << what << ": the buttons over the number";
            QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, up.center());
            EXPECT_EQ(box->value(), 51) << what;
            QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, down.center());
            QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, down.center());
            EXPECT_EQ(box->value(), 49) << what;
        }
}

TEST_F(AppliedTheme, SpinBoxButtonsFollowTheFont)
{
    expectButtonsFollowTheFont<CustomSpinBox>(false);
    expectButtonsFollowTheFont<CustomDoubleSpinBox>(false);
    expectButtonsFollowTheFont<QSpinBox>(true);
    expectButtonsFollowTheFont<QDoubleSpinBox>(true);
}


// A menu's icons grow with the font, a line of it high as the check boxes' indicators (they stayed at
// 16 px at font 40).
TEST_F(AppliedTheme, MenuIconsFollowTheFont)
{
    const App_settings p;
    int before = 0;
    for (int size : {13, 40}) {
        theme::apply(p, QStringLiteral("Blue"), false, size);
        QMenu menu;
        QPixmap square(64, 64);
        square.fill(Qt::red);
        menu.addAction(QIcon(square), QStringLiteral("Export"));
        menu.ensurePolished();
        const int side = menu.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &menu);
        EXPECT_EQ(side, QFontMetrics(menu.font()).height()) << size;
        QCheckBox box(QStringLiteral("x"));
        box.ensurePolished();
        QStyleOptionButton option;
        option.initFrom(&box);
        EXPECT_EQ(side, box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box).height()) << size;
        EXPECT_GE(menu.actionGeometry(menu.actions().front()).height(), side) << size;
        EXPECT_GT(side, before) << size;
        before = side;
    }
}

} // namespace
