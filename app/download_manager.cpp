/*
 * Performs one GET inside a nested event loop and leaves the outcome in public members. execute
 * sends the request and waits; data goes through collect into body, and the manager's finished
 * signal leads to downloadFinished, which turns body into lines or records a reason through fail.
 * The pointer current marks the reply that counts, so a late signal is dropped once it is null. A
 * timeout sets timedOut but not hasError, so a caller has to look at both.
 */
#include "download_manager.h"
#include "answer_lines.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslSocket>
#include <QTimer>
#include <cstdio>

// Connected before execute connects the same signal to the loop's quit: Qt runs slots in
// connection order, so finished is already set when the loop ends.
DownloadManager::DownloadManager(const QUrl& link, int timeoutMs) : link(link), timeoutMs(timeoutMs)
{
    connect(&manager, &QNetworkAccessManager::finished, this, &DownloadManager::downloadFinished);
}

DownloadManager::~DownloadManager()
{
    // The reply belongs to the access manager, which abandons it; nothing of it may reach this object.
    manager.disconnect(this);
    if (current) current->disconnect(this);
}

QStringList DownloadManager::splitLines(const QByteArray& body)
{
    return answerLines(body);
}

void DownloadManager::fail(const QString& why)
{
    hasError = true;
    errorText = why;
}

void DownloadManager::execute()
{
    if (current) return; // one request at a time
    if (!link.isValid() || link.scheme() != QLatin1String("https")) {
        fail(tr("Only https links are fetched: \"%1\"").arg(link.toString()));
        return;
    }
    QNetworkRequest request(link);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QSslConfiguration verified = tls;
    verified.setPeerVerifyMode(QSslSocket::VerifyPeer); // whatever the caller's settings say
    request.setSslConfiguration(verified);

    finished = false;
    tooLarge = false;
    body.clear();
    QElapsedTimer clock; // monotonic
    clock.start();
    QNetworkReply* reply = manager.get(request);
    current = reply;
    connect(reply, &QNetworkReply::sslErrors, this, &DownloadManager::sslErrors);
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { collect(reply); });

    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(&manager, &QNetworkAccessManager::finished, &loop, &QEventLoop::quit);
    // downloadFinished sets `finished`; the reply itself may already be gone by deferred deletion.
    while (!finished && clock.elapsed() < timeoutMs) {
        // Sets the timer to what is left: with a limit of 5000 ms and 1200 ms gone, 3800 ms.
        limit.start(int(timeoutMs - clock.elapsed()));
        loop.exec();
    }
    if (!finished && current) {
        // Abandon the reply so that nothing of it is evaluated later.
        QNetworkReply* late = current;
        // Cleared before abort, which can finish the reply at once; downloadFinished would then
        // drop it instead of recording an error.
        current = nullptr;
        late->disconnect();
        late->abort();
        late->deleteLater();
        timedOut = true;
    }
}

void DownloadManager::collect(QNetworkReply* reply)
{
    if (tooLarge) return;
    // A missing length header converts to 0, which leaves the decision to the bytes received:
    // 65536 pass, 65537 do not.
    const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    body += reply->readAll();
    if (declared > maxBodyBytes || body.size() > maxBodyBytes) {
        // Set before abort, because abort also leaves an error on the reply and downloadFinished
        // tests this flag first.
        tooLarge = true;
        body.clear();
        reply->abort(); // finishes the reply; downloadFinished reports the size
    }
}

void DownloadManager::downloadFinished(QNetworkReply* reply)
{
    if (reply != current) return; // not ours, or already abandoned
    current = nullptr;
    finished = true;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (tooLarge)
        fail(tr("The answer is larger than %1 KiB").arg(maxBodyBytes / 1024));
    else if (reply->error() != QNetworkReply::NoError)
        fail(reply->errorString());
    else if (status != 200)
        fail(tr("The server answered with status %1").arg(status));
    else {
        // Takes bytes that came after the last readyRead; they can still push the body over the
        // limit, hence the second test.
        collect(reply);
        if (tooLarge)
            fail(tr("The answer is larger than %1 KiB").arg(maxBodyBytes / 1024));
        else
            lines = splitLines(body);
    }
    body.clear();
    reply->disconnect(this);
    reply->deleteLater();
}

void DownloadManager::sslErrors(const QList<QSslError>& errors)
{
    for (const QSslError& e : errors) {
        std::fprintf(stderr, "SSL error: %s\n", e.errorString().toLocal8Bit().constData());
        sslErrorTexts << e.errorString();
    }
}
