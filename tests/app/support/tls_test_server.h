#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A throw-away certificate for 127.0.0.1 made by openssl in a temporary folder at test time.
struct TestCertificate
{
    QSslCertificate certificate;
    QSslKey key;
    QString why; // set when openssl failed
    bool ok() const { return !certificate.isNull() && !key.isNull(); }
};
TestCertificate makeTestCertificate(const QString& commonName = QStringLiteral("127.0.0.1"));

// An HTTPS server on loopback in the test's own thread: it answers every GET as `mode` says. It runs while
// the code under test processes events.
class TlsTestServer : public QTcpServer
{
    Q_OBJECT

public:
    enum class Mode {
        Answer,   // 200 with `body`
        Redirect, // 302 to another path of this server, with `body`
        Silent,   // completes the handshake, then never answers
        Stream,   // 200 with `body`, no length header, connection closed after it
        Late,     // 200 with `body`, sent 800 ms after the request
    };

    TlsTestServer(const TestCertificate& cert, Mode mode, QByteArray body = {});
    // The link of a file on this server; the server listens on 127.0.0.1 from construction on.
    QString link(const QString& path = QStringLiteral("/version.txt")) const;

    Mode mode;
    QByteArray body;
    int connections = 0; // TCP connections accepted
    int requests = 0;    // requests answered or left unanswered

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    TestCertificate cert;
};

// Fixture base of the tests that talk to a TlsTestServer: two throw-away certificates made once per suite,
// `trusted` (the one the client is told to trust) and `stranger`; skips where Qt has no TLS library.
class TlsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    static TestCertificate* trusted;
    static TestCertificate* stranger;
};
