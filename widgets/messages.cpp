/*
 * Shows modal message boxes and brings up the progress dialog of a long run. The box functions
 * return only once the person has closed the box, and fileNotShown() leaves opening the folder to
 * its caller.
 */
#include "messages.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

namespace messages {
void warn(QWidget* parent, const QString& text) { QMessageBox::warning(parent, QStringLiteral("Warning"), text); }
void error(QWidget* parent, const QString& text) { QMessageBox::critical(parent, QStringLiteral("Error"), text); }
void inform(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Information"), text, QMessageBox::Ok, parent);
    // Without this Qt guesses the format, and text that looks like markup would be rendered as
    // such.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
void note(QWidget* parent, const QString& richText)
{
    QMessageBox box(QMessageBox::Information, QString(), richText, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::RichText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    box.exec();
}
bool fileNotShown(QWidget* parent, const QString& text, const QString& path)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), text + QStringLiteral("\n\n") + QDir::toNativeSeparators(path),
                    QMessageBox::Close, parent);
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QPushButton* folder = box.addButton(QMessageBox::tr("Open folder"), QMessageBox::ActionRole);
    QPushButton* copy = box.addButton(QMessageBox::tr("Copy path"), QMessageBox::ActionRole);
    box.exec();
    // Either added button also closes the box, so the copy is made after exec() and the answer is
    // then false.
    if (box.clickedButton() == copy) QGuiApplication::clipboard()->setText(QDir::toNativeSeparators(path));
    return box.clickedButton() == folder;
}
void showProgress(QProgressDialog& dialog, int minimumWidth)
{
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumWidth(minimumWidth);
    // By default the dialog holds itself back for some seconds.
    dialog.setMinimumDuration(0);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    // Lets the dialog paint before the caller's work blocks the event loop; other pending events
    // are handled here too.
    QCoreApplication::processEvents();
}

} // namespace messages
