#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// A window's questions for file names, as the main window asks them: caption, start path, filter, `save`
// for the save dialog; an empty answer (an empty list) is a cancel. Unset, Qt's file dialogs ask; tests
// give the answers here rather than answer a real dialog behind its file-system model's back.
struct FileQuestion
{
    std::function<QString(const QString& caption, const QString& start, const QString& filter, bool save)>
        askFileName;
    // Several files to open; unset, `askFileName`'s one name (when it is set) stands for the list.
    std::function<QStringList(const QString& caption, const QString& start, const QString& filter)>
        askFileNames;

    QString open(QWidget* parent, const QString& caption, const QString& start, const QString& filter) const;
    QString save(QWidget* parent, const QString& caption, const QString& start, const QString& filter) const;
    QStringList openSeveral(QWidget* parent, const QString& caption, const QString& start,
                            const QString& filter) const;
};
