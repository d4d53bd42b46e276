// A table kept to its header and one whole row: at every font, with or without a horizontal scroll bar,
// a window at its least size still shows a row below the header.
#include "widgets/row_in_view.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace {

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

TEST(RowInView, AWindowAtItsLeastSizeShowsTheHeaderAndAWholeRow)
{
    const QFont start = QApplication::font();
    for (int columns : {2, 40}) {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* table = new QTableWidget(3, columns);
        layout->addWidget(table);
        rowinview::keep(*table);
        window.show();
        for (int pixels : {13, 30, 60, 99}) {
            QFont f = start;
            f.setPixelSize(pixels);
            QApplication::setFont(f);
            settle();
            // Wide enough for two columns, too narrow for forty.
            window.resize(columns == 2 ? 800 : 300, window.minimumSizeHint().height());
            settle();
            const std::string what = std::to_string(columns) + " columns at " + std::to_string(pixels);
            EXPECT_EQ(window.height(), window.minimumSizeHint().height()) << what;
            EXPECT_EQ(table->horizontalScrollBar()->isVisible(), columns == 40) << what;
            EXPECT_GE(table->horizontalHeader()->height(), table->horizontalHeader()->sizeHint().height())
                << what;
            EXPECT_GE(table->viewport()->height(), table->rowHeight(0)) << what;
            // Every row holds a line of the font, also rows made at another size.
            for (int r = 0; r < table->rowCount(); ++r)
                EXPECT_GE(table->rowHeight(r), table->fontMetrics().height()) << what << ", row " << r;
        }
    }
    QApplication::setFont(start);
}

// Rows made at a large font come back to the start font's height once it is back.
TEST(RowInView, RowsFollowTheFontBothWays)
{
    const QFont start = QApplication::font();
    QTableWidget table(2, 2);
    rowinview::keep(table);
    table.show();
    settle();
    const int startRow = table.rowHeight(0);
    QFont large = start;
    large.setPixelSize(99);
    QApplication::setFont(large);
    settle();
    table.setRowCount(4); // rows made at the large font
    EXPECT_GE(table.rowHeight(3), table.fontMetrics().height());
    QApplication::setFont(start);
    settle();
    for (int r = 0; r < table.rowCount(); ++r) EXPECT_EQ(table.rowHeight(r), startRow) << "row " << r;
}

// The least height the form gave the table holds where it is more.
TEST(RowInView, TheFormsLeastHeightHolds)
{
    QTableWidget table(1, 2);
    table.setMinimumHeight(400);
    rowinview::keep(table);
    table.show();
    settle();
    EXPECT_EQ(table.minimumHeight(), 400);
}

} // namespace
