#pragma once

// Typing into a cell of an item table as a person does: a click and a double click on a shown table (F2
// on a hidden one) opens the cell's editor; the old text is selected and replaced, Return commits.
#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

namespace tablecells {

// False when the cell has no item or no editor opened.
inline bool typeInto(QTableWidget* table, int row, int column, const QString& text)
{
    QTableWidgetItem* item = table ? table->item(row, column) : nullptr;
    if (!item) return false;
    table->scrollToItem(item);
    const QPoint centre = table->visualItemRect(item).center();
    if (table->isVisible()) {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, centre);
    } else {
        table->setCurrentItem(item);
        QTest::keyClick(table, Qt::Key_F2);
    }
    QWidget* editor = table->indexWidget(table->model()->index(row, column));
    if (!editor) return false;
    if (auto* edit = qobject_cast<QLineEdit*>(editor))
        edit->selectAll();
    else if (auto* box = qobject_cast<QAbstractSpinBox*>(editor))
        box->selectAll();
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    return true;
}

} // namespace tablecells
