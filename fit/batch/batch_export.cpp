/*
 * Formats the parameter table as fixed-width text, writes it to disk, and derives the PDF name for
 * each pattern. The text is built completely in memory before the file is replaced, so formatting
 * never leaves half a table behind.
 */
#include "batch_export.h"
#include "files/filewrite.h"

#include <QFileInfo>
#include <cstdio>

namespace batchfit {

namespace {
QByteArray field(const QString& text)
{
    // Padding counts UTF-8 bytes, not characters: a label with a two-byte letter looks one column
    // narrower.
    const QByteArray utf8 = text.toUtf8();
    // Right-aligned in 15 bytes; a longer text pushes the rest of the line.
    return utf8.size() >= 15 ? utf8 : QByteArray(15 - utf8.size(), ' ') + utf8;
}

QByteArray number(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%15.5f", v);
    return QByteArray(buf);
}

double at(const QVector<double>& v, int k)
{
    // Columns shorter than x are filled up with 0, which keeps every line at the same number of
    // fields.
    return k < v.size() ? v[k] : 0.0;
}
} // namespace

QByteArray asciiTable(const ParameterTable& t)
{
    QByteArray out = "// Quorvex batch refinement\n";
    out += field(t.xLabel);
    const size_t curves = t.y.size();
    for (size_t g = 0; g < curves; ++g)
        out += field(g < size_t(t.names.size()) ? t.names[int(g)] : QString()) + field(QStringLiteral("sigma"));
    out += '\n';
    if (curves == 0) return out; // nothing plotted: no data lines
    for (int k = 0; k < t.x.size(); ++k) {
        out += number(t.x[k]);
        for (size_t g = 0; g < curves; ++g)
            out += number(at(t.y[g], k)) + number(g < t.errors.size() ? at(t.errors[g], k) : 0.0);
        out += '\n';
    }
    return out;
}

bool writeAsciiTable(const QString& path, const ParameterTable& t, QString* why)
{
    QString reason;
    if (filewrite::replace(path, asciiTable(t), &reason)) return true;
    // The reason is optional; callers may pass null.
    if (why) *why = QString("Could not write %1: %2").arg(path, reason);
    return false;
}

QString patternPdfName(const QString& chosen, int index)
{
    const QString suffix = QString("_%1.pdf").arg(index + 1);
    // "scan.pdf" with index 0 gives "scan_1.pdf". The match is case-sensitive, so "scan.PDF"
    // becomes "scan.PDF_1.pdf".
    if (chosen.endsWith(QLatin1String(".pdf"))) return chosen.left(chosen.size() - 4) + suffix;
    return chosen + suffix;
}

QStringList existingPatternPdfs(const QString& chosen, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i) {
        const QString name = patternPdfName(chosen, i);
        if (QFileInfo::exists(name)) out << name;
    }
    return out;
}

} // namespace batchfit
