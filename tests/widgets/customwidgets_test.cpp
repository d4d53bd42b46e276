#include "widgets/customwidgets.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <gtest/gtest.h>

#include <algorithm>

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

// Sized as Qt sizes a combo of ten minimum characters with an icon, whatever its items, and as a plain
// combo again at 0.
TEST(CustomWidgets, ComboHeldToACountOfCharactersIsSizedAsTheMinimumContentsPolicy)
{
    const QStringList items = {QStringLiteral("M1rx"),
                               QStringLiteral("a parameter name far longer than ten characters")};
    QComboBox reference;
    reference.setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    reference.setMinimumContentsLength(10);
    reference.addItems(items);
    CustomComboBox box;
    box.setContentsWidth(10);
    EXPECT_EQ(box.sizeHint(), reference.sizeHint());
    box.addItems(items);
    EXPECT_EQ(box.sizeHint(), reference.sizeHint());
    EXPECT_EQ(box.minimumSizeHint(), reference.minimumSizeHint());

    QComboBox plain;
    plain.addItems(items);
    box.setContentsWidth(0);
    // At 0 sized as a plain combo, widened where its text field would cut the widest item's advance.
    EXPECT_GE(box.sizeHint().width(), plain.sizeHint().width());
    EXPECT_EQ(box.sizeHint().height(), plain.sizeHint().height());
    EXPECT_GT(box.sizeHint().width(), reference.sizeHint().width());
    box.resize(box.sizeHint());
    QStyleOptionComboBox option;
    option.initFrom(&box);
    option.rect = QRect(QPoint(0, 0), box.sizeHint());
    const QRect field = box.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &box);
    EXPECT_GE(field.width() - 2, box.fontMetrics().horizontalAdvance(items[1]));
}

// Labelled in one change, the rows show the same labels and the header takes the same width as with
// QTableWidget's own call, also when longer labels replace shorter ones on the same rows.
TEST(CustomWidgets, VerticalLabelsInOneChangeLayOutAsQtsOwn)
{
    QTableWidget ours(3, 1), theirs(3, 1);
    auto label = [](int n, const QString& prefix) {
        QStringList labels;
        for (int i = 1; i <= n; ++i)
            labels << prefix + QString::number(i);
        return labels;
    };
    ours.show();
    theirs.show();
    for (const auto& [n, prefix] : {std::pair{3, QStringLiteral("A")}, std::pair{3, QStringLiteral("Atom ")},
                                   std::pair{2000, QStringLiteral("Atom ")}}) {
        ours.setRowCount(n);
        theirs.setRowCount(n);
        customwidgets::setVerticalHeaderLabels(&ours, label(n, prefix));
        theirs.setVerticalHeaderLabels(label(n, prefix));
        QTest::qWait(50);
        for (int r : {0, n - 1})
            EXPECT_EQ(ours.verticalHeaderItem(r)->text(), theirs.verticalHeaderItem(r)->text()) << n;
        EXPECT_EQ(ours.verticalHeader()->width(), theirs.verticalHeader()->width()) << n;
    }
    EXPECT_EQ(ours.verticalHeaderItem(1999)->text(), QStringLiteral("Atom 2000"));
    EXPECT_GT(ours.verticalHeader()->width(), QFontMetrics(ours.font()).horizontalAdvance(QStringLiteral("Atom 2000")));

    // As with Qt's call: a relabelled row keeps its tip, labels past the last row are left out.
    for (QTableWidget* t : {&ours, &theirs})
        t->verticalHeaderItem(7)->setToolTip(QStringLiteral("site 8"));
    ours.setRowCount(10);
    theirs.setRowCount(10);
    customwidgets::setVerticalHeaderLabels(&ours, label(12, QStringLiteral("M")));
    theirs.setVerticalHeaderLabels(label(12, QStringLiteral("M")));
    for (int r = 0; r < 10; ++r)
        EXPECT_EQ(ours.verticalHeaderItem(r)->text(), theirs.verticalHeaderItem(r)->text()) << r;
    EXPECT_EQ(ours.verticalHeaderItem(9)->text(), QStringLiteral("M10"));
    EXPECT_EQ(ours.verticalHeaderItem(7)->toolTip(), theirs.verticalHeaderItem(7)->toolTip());
    EXPECT_EQ(ours.verticalHeaderItem(7)->toolTip(), QStringLiteral("site 8"));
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

namespace {

// The window shown at `font` (a pixel size, else the font the test began with) and fitted to it, as the
// main window does after a change of font.
void fitAt(QWidget& window, const QFont& before, int pixels = 0)
{
    QFont font = before;
    if (pixels > 0) font.setPixelSize(pixels);
    QApplication::setFont(font);
    window.show();
    QApplication::processEvents();
    customwidgets::keepWholeWindow(window);
    QApplication::processEvents();
}

// After a live change to a larger font, a table row that holds a box grows to the box's height in that
// font (with the grid line below it), and its column to the box's width, as the box itself asks for them;
// back at the first font the rows are as high as they were (they kept the larger font's height). A row
// the table's own code sized is left as it is.
TEST(CustomWidgets, TableRowsOfBoxesGrowWithTheFont)
{
    const QFont before = QApplication::font();
    QWidget window;
    auto* rows = new QVBoxLayout(&window);
    auto* table = new QTableWidget(2, 2);
    rows->addWidget(table);
    auto* fraction = new QDoubleSpinBox;
    fraction->setDecimals(4);
    fraction->setValue(0.5);
    table->setCellWidget(0, 1, fraction);
    table->setCellWidget(1, 1, new QSpinBox);
    table->resizeRowsToContents();
    auto* own = new QTableWidget(2, 1);
    rows->addWidget(own);
    own->setRowHeight(1, 140);
    fitAt(window, before);
    const int start = table->rowHeight(0), startSecond = table->rowHeight(1), ownFirst = own->rowHeight(0);
    fitAt(window, before, 40);
    for (int r = 0; r < 2; ++r) {
        const QSize need = table->cellWidget(r, 1)->sizeHint();
        EXPECT_GE(table->rowHeight(r), need.height() + 1) << r;
        EXPECT_GE(table->columnWidth(1), need.width()) << r;
    }
    EXPECT_GT(table->rowHeight(0), start);
    EXPECT_EQ(own->rowHeight(1), 140);

    fitAt(window, before);
    EXPECT_EQ(table->rowHeight(0), start);
    EXPECT_EQ(table->rowHeight(1), startSecond);
    EXPECT_EQ(own->rowHeight(0), ownFirst);
    EXPECT_EQ(own->rowHeight(1), 140);
}

// A small table whose form caps its size (a 3 x 3 matrix) shows every cell at a large font, without scroll
// bars; back at the first font it gives the room back.
TEST(CustomWidgets, ASmallCappedTableShowsEveryCell)
{
    const QFont before = QApplication::font();
    QWidget window;
    auto* rows = new QVBoxLayout(&window);
    auto* matrix = new QTableWidget(3, 3);
    matrix->horizontalHeader()->hide();
    matrix->verticalHeader()->hide();
    matrix->setMaximumSize(300, 100);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            matrix->setItem(r, c, new QTableWidgetItem(QString::number(r == c ? 1 : 0)));
    rows->addWidget(matrix);
    fitAt(window, before);
    const QSize start = matrix->minimumSize();
    fitAt(window, before, 40);
    const QFont large = QApplication::font();
    int height = 2 * matrix->frameWidth(), width = 2 * matrix->frameWidth();
    for (int i = 0; i < 3; ++i) {
        height += std::max(matrix->rowHeight(i), QFontMetrics(large).height());
        width += matrix->columnWidth(i);
    }
    EXPECT_GE(matrix->height(), height);
    EXPECT_GE(matrix->width(), width);
    EXPECT_FALSE(matrix->verticalScrollBar()->isVisible());
    EXPECT_FALSE(matrix->horizontalScrollBar()->isVisible());
    fitAt(window, before);
    EXPECT_EQ(matrix->minimumSize(), start);
}

// Captions made anew in a followed window at 40 (a table's rows rebuilt for another phase) read whole
// after the next turn of the event loop, no change of font between: a caption capped for the start font
// alone in its cell and one inside a cell's pane, in stretched columns that share the table's width.
TEST(CustomWidgets, CaptionsOfRowsMadeAnewInAFollowedWindowReadWhole)
{
    const QFont before = QApplication::font();
    QWidget window;
    auto* rows = new QVBoxLayout(&window);
    auto* table = new QTableWidget(0, 2);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    rows->addWidget(table);
    fitAt(window, before, 40);
    customwidgets::followContents(window);
    const auto capped = [](const QString& text) {
        auto* label = new QLabel(text);
        label->setMinimumWidth(10);
        label->setMaximumWidth(50);
        return label;
    };
    table->setRowCount(2);
    for (int r = 0; r < 2; ++r) {
        table->setCellWidget(r, 0, capped(QStringLiteral(" MFE3 %1 ").arg(r)));
        auto* pane = new QWidget;
        auto* inPane = new QHBoxLayout(pane);
        inPane->setContentsMargins(0, 0, 0, 0);
        inPane->addWidget(capped(QStringLiteral("Domain %1").arg(r + 1)));
        table->setCellWidget(r, 1, pane);
    }
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    for (QLabel* label : table->findChildren<QLabel*>()) {
        const int need = QFontMetrics(label->font()).horizontalAdvance(label->text());
        EXPECT_GE(label->width(), need) << label->text().toStdString();
    }
    QApplication::setFont(before);
}

} // namespace
