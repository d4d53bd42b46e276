/*
 * Copies a document under a fixed name into the caller's temporary folder; a check that fails
 * returns an empty path and stores its reason if `why` is given.
 */
#include "picking_rules.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace pickingrules {

QString copyInto(const QTemporaryDir& folder, QString* why, const QString& source)
{
    auto fail = [why](const QString& text) {
        if (why) *why = text;
        return QString();
    };
    if (!folder.isValid())
        return fail(QCoreApplication::translate("Fit_window", "No private folder for the picking rules: %1")
                        .arg(folder.errorString()));
    const QString target = QDir(folder.path()).filePath(QStringLiteral("Quorvex_picking_rules.pdf"));
    if (!QFile::exists(source))
        return fail(QCoreApplication::translate("Fit_window", "This build carries no picking rules (%1).")
                        .arg(source));
    // QFile::copy() does not overwrite, so an older copy has to go first.
    if (QFile::exists(target) && !QFile::remove(target))
        return fail(
            QCoreApplication::translate("Fit_window", "The old copy %1 could not be replaced.").arg(target));
    if (!QFile::copy(source, target))
        return fail(QCoreApplication::translate("Fit_window", "The picking rules could not be written to %1.")
                        .arg(target));
    // A file copied out of Qt's resources is read-only; this asks for write access for the owner
    // and none for group and others.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

} // namespace pickingrules
