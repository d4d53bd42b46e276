#pragma once

#include <QCoreApplication>
#include <QString>
#include <cstddef>

class QTableWidget;

// Parameter tables of a few widgets per row (a label, a box and a slider per coordinate): a few hundred
// thousand widgets take minutes to make and to delete and gigabytes while they live. Past a limit such a
// table lists nothing and says why in its one row.
namespace widgetrows {

constexpr std::size_t kMostRows = 2000;

// "The phase has 180000 coordinates, more than this window lists (2000): change them in the main window.",
// or an empty text when `rows` rows are listed. `lister` names who lists them ("the simulator").
// Widget-free, so that the calculation libraries of the windows use it too.
inline QString unlistedReason(std::size_t rows, const QString& what, const QString& lister)
{
    if (rows <= kMostRows) return QString();
    return QCoreApplication::translate("widgetrows",
                                       "The phase has %1 %2, more than %3 lists (%4): change them in the main window.")
        .arg(rows)
        .arg(what, lister)
        .arg(kMostRows);
}

// `table` as one row over all its columns that says `reason`.
void showUnlisted(QTableWidget* table, const QString& reason);

} // namespace widgetrows
