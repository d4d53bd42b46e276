#include "widgets/customwidgets.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <gtest/gtest.h>

namespace {

TEST(CustomWidgets, ComboListFitsTheWidestItemAndFollowsItsItems)
{
    CustomComboBox box;
    box.resize(60, 24);
    const int before = box.width();
    box.showPopup();
    EXPECT_EQ(box.view()->minimumWidth(), 30); // empty
    box.hidePopup();

    const QString longText = QStringLiteral("A rather long propagation-vector label that no box shows whole");
    box.addItems({QStringLiteral("a"), longText});
    box.showPopup();
    EXPECT_EQ(box.view()->minimumWidth(), QFontMetrics(QApplication::font()).horizontalAdvance(longText) + 30);
    EXPECT_EQ(box.width(), before);
    box.hidePopup();

    box.clear();
    box.addItem(QStringLiteral("b"));
    box.showPopup();
    EXPECT_EQ(box.view()->minimumWidth(), QFontMetrics(QApplication::font()).horizontalAdvance("b") + 30);
    box.hidePopup();
}

TEST(CustomWidgets, SettingsAndClassNames)
{
    CustomTableWidget table;
    EXPECT_EQ(table.focusPolicy(), Qt::NoFocus);
    CustomSpinBox spin;
    CustomDoubleSpinBox dspin;
    EXPECT_TRUE(spin.alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(dspin.alignment() & Qt::AlignHCenter);
    EXPECT_STREQ(dspin.metaObject()->className(), "CustomDoubleSpinBox");
    CustomTimeEdit time;
    EXPECT_STREQ(time.metaObject()->className(), "QTimeEdit");
}

} // namespace
