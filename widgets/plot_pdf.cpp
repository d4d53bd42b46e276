#include "plot_pdf.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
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
    // The temporary file has the owner's permissions only; a save file gives the target its own.
    QSaveFile target(path);
    if (!target.open(QIODevice::WriteOnly)) return fail(target.errorString());
    while (!drawn.atEnd()) {
        const QByteArray block = drawn.read(1 << 20);
        if (block.isEmpty() && drawn.error() != QFileDevice::NoError) {
            target.cancelWriting();
            return fail(drawn.errorString());
        }
        if (target.write(block) != block.size()) {
            target.cancelWriting();
            return fail(target.errorString());
        }
    }
    if (!target.commit()) return fail(target.errorString());
    return true;
}

} // namespace plotpdf
