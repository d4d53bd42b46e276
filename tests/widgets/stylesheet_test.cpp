#include "widgets/app_settings.h"
#include "widgets/stylesheet.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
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

} // namespace
