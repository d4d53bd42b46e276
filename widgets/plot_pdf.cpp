#include "plot_pdf.h"
#include "files/filewrite.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace plotpdf {

bool save(QCustomPlot& plot, const QString& path, int width, int height, QCP::ExportPen pen, QString* why)
{
    const auto fail = [&](const QString& reason) {
        if (why) *why = QStringLiteral("%1 cannot be written: %2").arg(QDir::toNativeSeparators(path), reason);
        return false;
    };
    QTemporaryDir scratch;
    if (!scratch.isValid()) return fail(scratch.errorString());
    const QString part = scratch.filePath(QStringLiteral("plot.pdf"));
    if (!plot.savePdf(part, width, height, pen)) return fail(QStringLiteral("the plot could not be drawn as PDF"));
    QFile drawn(part);
    if (!drawn.open(QIODevice::ReadOnly)) return fail(drawn.errorString());
    // The temporary file has the owner's permissions only; the target is written anew with its own.
    const QByteArray bytes = drawn.readAll();
    if (drawn.error() != QFileDevice::NoError) return fail(drawn.errorString());
    // The plot does not say when its own file came out short (a full disk for temporary files): a whole
    // PDF ends in its end-of-file mark.
    if (!bytes.trimmed().endsWith("%%EOF"))
        return fail(QStringLiteral("the plot's PDF came out incomplete in the folder of temporary files (%1)")
                        .arg(QDir::toNativeSeparators(scratch.path())));
    QString reason;
    if (!filewrite::replace(path, bytes, &reason)) return fail(reason);
    return true;
}

} // namespace plotpdf
