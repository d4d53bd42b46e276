#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslConfiguration>
#include <QSslError>
#include <QStringList>
#include <QUrl>

class QNetworkReply;

// Fetches one small text file over HTTPS and hands it back line by line: the program's only network
// client, used by the update check. Calling order: construct, execute() once, read the members, destroy.
//
// execute() blocks its caller in a local event loop, so the window stays responsive; it returns when the
// reply has finished or the time limit has passed. Only an answer with status 200 counts: redirects are
// not followed and count as failures, TLS errors are never ignored, and a body above maxBodyBytes aborts
// the request. Nothing received is stored anywhere but in `lines`.
class DownloadManager : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 maxBodyBytes = 64 * 1024;

    DownloadManager(const QUrl& link, int timeoutMs);
    ~DownloadManager() override;

    // The TLS settings of the request (certificate authorities, protocols); the system's by default.
    void setSslConfiguration(const QSslConfiguration& config) { tls = config; }

    QStringList lines;         // the body of a successful answer, one entry per line, line feeds kept
    bool hasError = false;     // the request failed (network, TLS, HTTP status, size, refused link)
    bool timedOut = false;     // the time limit passed before the answer was complete
    QString errorText;         // why it failed
    QStringList sslErrorTexts; // the TLS errors reported for the reply

    // Splits a body into lines as the version file is read: each entry ends with its line feed (the last
    // one may not), is cut at its first zero byte and decoded as UTF-8.
    static QStringList splitLines(const QByteArray& body);

public slots:
    void execute();
    void downloadFinished(QNetworkReply* reply);
    void sslErrors(const QList<QSslError>& errors);

private:
    void collect(QNetworkReply* reply);
    void fail(const QString& why);

    QNetworkAccessManager manager;
    QUrl link;
    int timeoutMs;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    QNetworkReply* current = nullptr; // the running reply; cleared when it finishes or is abandoned
    QByteArray body;
    bool finished = false;
    bool tooLarge = false;
};
