// The irreps table's row-header menu on the first irrep, as a right click opens it.
#pragma once

#include "tools/irreps/irreps_window.h"

#include <QHeaderView>
#include <QMenu>
#include <QPoint>
#include <QTableWidget>
#include <gtest/gtest.h>

// Its one entry (the transfer), or null with a failure when the menu is not that.
inline QAction* firstIrrepTransferEntry(Irreps_window& w)
{
    auto* table = w.findChild<QTableWidget*>(QStringLiteral("irrepsTable"));
    QHeaderView* header = table->verticalHeader();
    const QList<QMenu*> before = header->findChildren<QMenu*>();
    emit header->customContextMenuRequested(QPoint(2, header->sectionViewportPosition(0) + 2));
    QMenu* menu = nullptr;
    for (QMenu* m : header->findChildren<QMenu*>())
        if (!before.contains(m)) menu = m;
    if (!menu || menu->actions().size() != 1) {
        ADD_FAILURE() << "no transfer menu";
        return nullptr;
    }
    return menu->actions()[0];
}
