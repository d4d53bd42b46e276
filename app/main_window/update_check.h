#pragma once

#include <QSslConfiguration>
#include <QString>
#include <QStringList>

// The update check without its window: where the version file comes from, how it is read and what the
// user is told. The version file is plain text read line by line (not XML): its second line holds the
// marker "quorvexVersionFile"; a line holding "newVersion" gives major, minor and patch as its first three
// double-quoted texts; "<title" the title; "<newFeatures" and "<bugFixes" a count in their first quoted
// text, followed by that many item lines. Everything read from the server is treated as plain text.
namespace updatecheck {

// Where the check asks: the link set when the program was built (empty: the check makes no request) and
// the TLS settings of the request.
struct Source
{
    QString link;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    QString productPage; // linked from the update message; empty: no link line
};
Source configuredSource();

// Only https links are asked; an empty link is refused too (the check is off in that build).
bool linkAcceptable(const QString& link, QString* why = nullptr);

constexpr int maxItems = 20;         // per list; further items are dropped
constexpr int maxTextLength = 500;   // characters kept of a title or an item

struct VersionFile
{
    bool hasVersion = false; // a newVersion line with three readable numbers was the last of its kind
    int major = 0, minor = 0, patch = 0;
    QString title;
    QStringList features, fixes;
};

// False (and why) when fewer than two lines arrived or the second line lacks the marker.
bool parseVersionFile(const QStringList& lines, VersionFile* out, QString* why = nullptr);

// A file without a readable version is never newer.
bool isNewer(const VersionFile& file, int major, int minor, int patch);

// The update message as rich text; every text from the server is escaped.
QString messageHtml(const VersionFile& file, const QString& productPage);

} // namespace updatecheck
