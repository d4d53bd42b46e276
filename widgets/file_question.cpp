/*
 * Each question goes first to the callback set for it and otherwise to Qt's static file dialog.
 * The parent widget serves only the real dialogs, since the callbacks take no parent.
 */
#include "file_question.h"

#include <QFileDialog>

QString FileQuestion::open(QWidget* parent, const QString& caption, const QString& start,
                           const QString& filter) const
{
    if (askFileName) return askFileName(caption, start, filter, false);
    return QFileDialog::getOpenFileName(parent, caption, start, filter);
}

QString FileQuestion::save(QWidget* parent, const QString& caption, const QString& start,
                           const QString& filter) const
{
    if (askFileName) return askFileName(caption, start, filter, true);
    return QFileDialog::getSaveFileName(parent, caption, start, filter);
}

QStringList FileQuestion::openSeveral(QWidget* parent, const QString& caption, const QString& start,
                                      const QString& filter) const
{
    if (askFileNames) return askFileNames(caption, start, filter);
    if (askFileName) {
        // A cancel comes back as an empty string and has to become an empty list, not a list
        // holding one empty name.
        const QString one = askFileName(caption, start, filter, false);
        return one.isEmpty() ? QStringList() : QStringList{one};
    }
    return QFileDialog::getOpenFileNames(parent, caption, start, filter);
}
