// The download manager against an HTTPS server on loopback with a throw-away certificate.
#include "app/download_manager.h"
#include "tls_test_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSslSocket>
#include <gtest/gtest.h>

namespace {

// Runs the download manager against a local TLS server whose mode decides how it answers, and
// reads the outcome from the manager's public fields. The server has to exist first, since the
// link comes from it; execute() then returns once the request has ended or the time limit has
// passed. A request ends with lines, with hasError and a text, or with timedOut, and a timeout
// does not count as an error. Some tests then run the event loop and the deferred deletions, to
// show that a reply left behind changes nothing.
class Download : public TlsTest
{
protected:
    // A manager that trusts only the test certificate.
    static std::unique_ptr<DownloadManager> manager(const QString& link, int timeoutMs = 2000)
    {
        auto m = std::make_unique<DownloadManager>(QUrl(link), timeoutMs);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // Replaces the default list of authorities instead of adding to it, so a server that shows
        // any other certificate fails verification.
        tls.setCaCertificates({trusted->certificate});
        m->setSslConfiguration(tls);
        return m;
    }
};

TEST(DownloadLines, SplitKeepsLineFeedsAndCutsAtZero)
{
    struct Case {
        QByteArray body;
        QStringList lines;
    };
    // A line keeps its line feed, and a last line without one stays without. A zero byte drops the
    // rest of its own line, line feed included, while the next line is whole again. That row gives
    // its length of 8 explicitly, because a QByteArray made from a plain literal would end at the
    // zero.
    const Case cases[] = {
        {"a\nb\nc\n", {"a\n", "b\n", "c\n"}},
        {"a\nb\nc", {"a\n", "b\n", "c"}},
        {"", {}},
        {"\n", {"\n"}},
        {QByteArray("ab\0cd\nx\n", 8), {"ab", "x\n"}},
        {"gr\xc3\xbc\xc3\x9f\n", {QString::fromUtf8("gr\xc3\xbc\xc3\x9f\n")}},
    };
    for (const Case& c : cases) EXPECT_EQ(DownloadManager::splitLines(c.body), c.lines) << c.body.constData();
}

TEST_F(Download, ThreeLinesArriveWithTheirLineFeeds)
{
    TlsTestServer server(*trusted, TlsTestServer::Mode::Answer, "one\ntwo\nthree");
    auto m = manager(server.link());
    m->execute();
    EXPECT_FALSE(m->hasError) << m->errorText.toStdString();
    EXPECT_FALSE(m->timedOut);
    EXPECT_EQ(m->lines, QStringList({"one\n", "two\n", "three"}));
    EXPECT_EQ(server.requests, 1);
    // The finished reply was handed to deferred deletion; running it must not touch the manager.
    QCoreApplication::processEvents();
    // Asked for by event type, so that the pending deletions run here and not in some later event
    // loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(m->lines.size(), 3);
}

// An empty answer is a success with an empty list, not with one empty line.
TEST_F(Download, EmptyBodyIsNoError)
{
    TlsTestServer server(*trusted, TlsTestServer::Mode::Answer, "");
    auto m = manager(server.link());
    m->execute();
    EXPECT_FALSE(m->hasError) << m->errorText.toStdString();
    EXPECT_TRUE(m->lines.isEmpty());
}

// The limit is inclusive: exactly maxBodyBytes is accepted, and one byte more is refused in the
// next test. The body has no line feed and so arrives as a single line.
TEST_F(Download, BodyUpToTheLimitIsTaken)
{
    TlsTestServer server(*trusted, TlsTestServer::Mode::Stream, QByteArray(DownloadManager::maxBodyBytes, 'x'));
    auto m = manager(server.link());
    m->execute();
    EXPECT_FALSE(m->hasError) << m->errorText.toStdString();
    ASSERT_EQ(m->lines.size(), 1);
    EXPECT_EQ(m->lines[0].size(), DownloadManager::maxBodyBytes);
}

// Every answer that must not be taken: the lines stay empty and the failure is said.
TEST_F(Download, RefusedAnswersLeaveNoLines)
{
    const QByteArray versionFile = "<?xml?>\n<quorvexVersionFile>\n";
    // One byte over the limit, the smallest body that must be refused; the streamed row sends it
    // twice.
    const QByteArray big(DownloadManager::maxBodyBytes + 1, 'y');
    struct Case {
        const char* what;
        TlsTestServer::Mode mode;
        QByteArray body;
        bool strangeCertificate;
    };
    const Case cases[] = {
        {"redirect", TlsTestServer::Mode::Redirect, versionFile, false},
        {"declared oversize", TlsTestServer::Mode::Answer, big, false},
        {"streamed oversize", TlsTestServer::Mode::Stream, big + big, false},
        {"untrusted certificate", TlsTestServer::Mode::Answer, versionFile, true},
    };
    for (const Case& c : cases) {
        // The stranger's certificate is not in the list set by manager(), which is the only thing
        // wrong with that row.
        TlsTestServer server(c.strangeCertificate ? *stranger : *trusted, c.mode, c.body);
        auto m = manager(server.link());
        m->execute();
        EXPECT_TRUE(m->hasError) << c.what;
        EXPECT_FALSE(m->errorText.isEmpty()) << c.what;
        EXPECT_TRUE(m->lines.isEmpty()) << c.what;
        EXPECT_FALSE(m->timedOut) << c.what;
        // Certificate errors must be listed for the untrusted row and must stay empty for the
        // other refusals.
        EXPECT_EQ(!m->sslErrorTexts.isEmpty(), c.strangeCertificate) << c.what;
    }
}

TEST_F(Download, VerificationCannotBeSwitchedOff)
{
    TlsTestServer server(*stranger, TlsTestServer::Mode::Answer, "a\nb\n");
    auto m = manager(server.link());
    QSslConfiguration lax = QSslConfiguration::defaultConfiguration();
    lax.setPeerVerifyMode(QSslSocket::VerifyNone);
    // Replaces the configuration made by manager(), including its list of authorities. The
    // download must still fail, so the manager cannot be relying on the verify mode it was given.
    m->setSslConfiguration(lax);
    m->execute();
    EXPECT_TRUE(m->hasError);
    EXPECT_TRUE(m->lines.isEmpty());
}

TEST_F(Download, SilentServerEndsTheWaitAtTheLimit)
{
    TlsTestServer server(*trusted, TlsTestServer::Mode::Silent);
    auto m = manager(server.link(), 300);
    QElapsedTimer clock;
    clock.start();
    m->execute();
    EXPECT_GE(clock.elapsed(), 300);
    // The upper bound is ten times the limit, which leaves room for a slow machine while still
    // catching a wait that does not end.
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_TRUE(m->timedOut);
    EXPECT_FALSE(m->hasError);
    EXPECT_TRUE(m->lines.isEmpty());
    // The abandoned reply reports nothing afterwards.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(m->hasError);
    EXPECT_EQ(server.requests, 1);
}

// An answer that arrives after the limit is not evaluated: the abandoned reply reports nothing.
TEST_F(Download, LateAnswerIsIgnored)
{
    TlsTestServer server(*trusted, TlsTestServer::Mode::Late, "a\nb\n");
    auto m = manager(server.link(), 300);
    m->execute();
    EXPECT_TRUE(m->timedOut);
    QElapsedTimer clock;
    // Keeps the event loop turning for another 1.5 s, so that an answer coming in during that time
    // really is delivered to whatever still listens.
    clock.start();
    while (clock.elapsed() < 1500) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(m->lines.isEmpty());
    EXPECT_FALSE(m->hasError);
    EXPECT_TRUE(m->errorText.isEmpty());
}

TEST_F(Download, OnlyHttpsIsAsked)
{
    TlsTestServer server(*trusted, TlsTestServer::Mode::Answer, "a\nb\n");
    QString link = server.link();
    link.replace(QStringLiteral("https://"), QStringLiteral("http://"));
    auto m = manager(link);
    m->execute();
    EXPECT_TRUE(m->hasError);
    EXPECT_TRUE(m->lines.isEmpty());
    // Gives the server a chance to notice a pending connection; without it the count of zero below
    // would prove little.
    QCoreApplication::processEvents();
    EXPECT_EQ(server.connections, 0);
}

TEST_F(Download, ClosedPortIsAnError)
{
    // The inner block destroys the server before the download starts, which leaves a port number
    // on which it no longer listens.
    quint16 port;
    {
        TlsTestServer server(*trusted, TlsTestServer::Mode::Answer);
        port = server.serverPort();
    }
    auto m = manager(QStringLiteral("https://127.0.0.1:%1/v.txt").arg(port));
    m->execute();
    EXPECT_TRUE(m->hasError);
    EXPECT_FALSE(m->errorText.isEmpty());
    EXPECT_TRUE(m->lines.isEmpty());
}

} // namespace
