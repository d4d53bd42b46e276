#include "widgets/app_settings.h"
#include "widgets/stylesheet.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QLineEdit>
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

} // namespace
