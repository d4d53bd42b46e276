// The version text of the update check, split into lines as the download manager splits the answer
// (at line feeds, each line kept with its feed and cut at a zero byte): a verdict on every text, the
// lists and texts within their caps, and every received text escaped in the message.

#include "fuzz_input.h"

#include "app/answer_lines.h"
#include "app/main_window/update_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const QStringList lines = answerLines(body);
    updatecheck::VersionFile file;
    QString why;
    if (!updatecheck::parseVersionFile(lines, &file, &why)) {
        fuzz::require(!why.isEmpty(), "a refused answer says why");
        fuzz::require(!updatecheck::isNewer(file, 0, 0, 0), "a refused answer is never newer");
        return 0;
    }
    fuzz::require(file.features.size() <= updatecheck::maxItems && file.fixes.size() <= updatecheck::maxItems,
                  "lists stay within their cap");
    fuzz::require(file.title.size() <= updatecheck::maxTextLength, "the title stays within its cap");
    for (const QStringList* list : {&file.features, &file.fixes})
        for (const QString& item : *list)
            fuzz::require(item.size() <= updatecheck::maxTextLength, "items stay within their cap");
    if (!file.hasVersion) fuzz::require(!updatecheck::isNewer(file, 0, 0, 0), "no version is never newer");
    if (file.hasVersion)
        fuzz::require(file.major >= 0 && file.minor >= 0 && file.patch >= 0 &&
                          !updatecheck::isNewer(file, file.major, file.minor, file.patch),
                      "a version is not newer than itself");
    const QString html = updatecheck::messageHtml(file, QStringLiteral("https://quorvex.invalid/"));
    fuzz::require(html.contains(file.title.toHtmlEscaped()), "the title is shown escaped");
    for (const QStringList* list : {&file.features, &file.fixes})
        for (const QString& item : *list)
            fuzz::require(html.contains(item.toHtmlEscaped()), "every item is shown escaped");
    // Only the program's own markup: no received "<" survives unescaped.
    QString stripped = html;
    for (const char* own : {"<br>", "<span>", "</span>", "<a href=\"", "</a>"})
        stripped.remove(QLatin1String(own));
    fuzz::require(!stripped.contains(QLatin1Char('<')), "no received markup reaches the message");
    return 0;
}
