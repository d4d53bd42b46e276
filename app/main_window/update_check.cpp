/*
 * Supplies the update link and product page fixed at compile time, checks a link, and turns the
 * lines of a version file into a VersionFile that can be compared and shown as HTML. Parsing goes
 * line by line: a keyword selects the field, and the values are the double-quoted texts on that
 * line or, for the two lists, on the lines after it. The functions share no state, so
 * parseVersionFile has to fill the record before isNewer or messageHtml has anything to work on.
 */
#include "update_check.h"

#include "update_link.h"

#include <tuple>

namespace updatecheck {

Source configuredSource()
{
    // QStringLiteral takes only string literals, so both macros must expand to quoted text.
    Source s;
    s.link = QStringLiteral(QUORVEX_UPDATE_LINK);
    s.productPage = QStringLiteral(QUORVEX_PRODUCT_PAGE);
    return s;
}

bool linkAcceptable(const QString& link, QString* why)
{
    if (link.isEmpty()) {
        if (why) *why = QStringLiteral("This build has no update link.");
        return false;
    }
    if (!link.startsWith(QLatin1String("https://"))) {
        if (why) *why = QStringLiteral("The update link \"%1\" is not an https link.").arg(link);
        return false;
    }
    return true;
}

namespace {

// The texts between the 1st and 2nd, 3rd and 4th, ... double quote of the line, at most `count`.
QStringList quoted(const QString& line, int count)
{
    QStringList out;
    int from = 0;
    while (out.size() < count) {
        const int open = line.indexOf(QLatin1Char('"'), from);
        if (open < 0) break;
        const int close = line.indexOf(QLatin1Char('"'), open + 1);
        // An opening quote without a partner ends the search; the pairs found before it are kept.
        if (close < 0) break;
        out << line.mid(open + 1, close - open - 1).left(maxTextLength);
        from = close + 1;
    }
    return out;
}

// A non-negative decimal integer, else -1.
int number(const QString& text)
{
    bool ok = false;
    // toInt also clears ok on overflow, so a number too large for int gives -1 like any other
    // unreadable text.
    const int v = text.trimmed().toInt(&ok, 10);
    return ok && v >= 0 ? v : -1;
}

// The items of a count line at `at`: the quoted texts of the lines that follow, as many as the count says
// and the file holds, up to the cap of the list.
void readItems(const QStringList& lines, int at, QStringList* list)
{
    const QStringList head = quoted(lines[at], 1);
    const int count = head.isEmpty() ? 0 : number(head[0]);
    // A line without a quoted text still uses up one of the count: with a count of 3 and no quotes
    // on the second line, two items are added.
    for (int k = 1; k <= count && at + k < lines.size() && list->size() < maxItems; ++k) {
        const QStringList item = quoted(lines[at + k], 1);
        if (!item.isEmpty()) *list << item[0];
    }
}

} // namespace

bool parseVersionFile(const QStringList& lines, VersionFile* out, QString* why)
{
    *out = VersionFile();
    // The marker must stand on the second line; a refused file leaves *out at its defaults.
    if (lines.size() < 2 || !lines[1].contains(QLatin1String("quorvexVersionFile"))) {
        if (why) *why = QStringLiteral("The answer is no version file.");
        return false;
    }
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.contains(QLatin1String("newVersion"))) {
            const QStringList v = quoted(line, 3);
            // A line with newVersion "2" "10" "3" gives 2, 10 and 3; with fewer than three quoted
            // texts all become -1 and hasVersion stays false.
            const int a = v.size() == 3 ? number(v[0]) : -1, b = v.size() == 3 ? number(v[1]) : -1,
                      c = v.size() == 3 ? number(v[2]) : -1;
            out->hasVersion = a >= 0 && b >= 0 && c >= 0;
            out->major = a, out->minor = b, out->patch = c;
        } else if (line.contains(QLatin1String("<title"))) {
            const QStringList t = quoted(line, 1);
            out->title = t.isEmpty() ? QString() : t[0];
        } else if (line.contains(QLatin1String("<newFeatures"))) {
            readItems(lines, i, &out->features);
        } else if (line.contains(QLatin1String("<bugFixes"))) {
            readItems(lines, i, &out->fixes);
        }
    }
    return true;
}

bool isNewer(const VersionFile& file, int major, int minor, int patch)
{
    // Tuples compare from the left as numbers: 2.10.0 is newer than 2.9.5, and an equal version is
    // not newer.
    return file.hasVersion && std::tie(file.major, file.minor, file.patch) > std::tie(major, minor, patch);
}

namespace {
QString section(const QString& heading, const QStringList& items)
{
    if (items.isEmpty()) return {};
    QString html = heading + QStringLiteral("<br>");
    // Escaping makes markup inside an item appear as plain text.
    for (const QString& item : items) html += QStringLiteral("<span>&#8226;</span> ") + item.toHtmlEscaped() + QStringLiteral("<br>");
    return html + QStringLiteral("<br>");
}
} // namespace

QString messageHtml(const VersionFile& file, const QString& productPage)
{
    QString html = file.title.toHtmlEscaped() + QStringLiteral("<br><br>");
    html += section(QStringLiteral("New features:"), file.features);
    html += section(QStringLiteral("Bugfixes:"), file.fixes);
    if (productPage.startsWith(QLatin1String("https://"))) {
        // The page lands inside a quoted attribute, where an unescaped double quote would end the
        // href early.
        const QString page = productPage.toHtmlEscaped();
        html += QStringLiteral("<a href=\"%1\">%1</a>").arg(page);
    }
    return html;
}

} // namespace updatecheck
