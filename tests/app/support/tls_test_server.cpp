/*
 * Runs a small HTTPS server inside the test process, with certificates made by the openssl
 * command. Each accepted connection gets its own socket, which collects a request up to the blank
 * line and then answers by mode. The fixture makes two certificates per suite, and everything runs
 * on the event loop, so a test must process events for an answer to arrive.
 */
#include "tls_test_server.h"

#include <QFile>
#include <QProcess>
#include <QSslSocket>
#include <QTimer>

TestCertificate makeTestCertificate(const QString& commonName)
{
    TestCertificate out;
    // The folder disappears when the function returns, so key and certificate are read into memory
    // first.
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("key.pem")), cert = dir.filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    // "-nodes" leaves the key without a passphrase, so QSslKey can read it directly. The name also
    // goes in as an IP entry, so commonName must be an IP address.
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "2",
                   "-subj", "/CN=" + commonName, "-addext", "subjectAltName=IP:" + commonName});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        out.why = QString::fromLocal8Bit(openssl.readAllStandardError()) + openssl.errorString();
        return out;
    }
    QFile k(key), c(cert);
    if (k.open(QIODevice::ReadOnly)) out.key = QSslKey(k.readAll(), QSsl::Rsa, QSsl::Pem);
    if (c.open(QIODevice::ReadOnly)) out.certificate = QSslCertificate(c.readAll(), QSsl::Pem);
    if (!out.ok()) out.why = QStringLiteral("openssl wrote no usable key or certificate");
    return out;
}

TlsTestServer::TlsTestServer(const TestCertificate& cert, Mode mode, QByteArray body)
    : mode(mode), body(std::move(body)), cert(cert)
{
    // Port 0 lets the system pick a free port, which link() then reads back.
    listen(QHostAddress::LocalHost, 0);
}

QString TlsTestServer::link(const QString& path) const
{
    return QStringLiteral("https://127.0.0.1:%1%2").arg(serverPort()).arg(path);
}

void TlsTestServer::incomingConnection(qintptr descriptor)
{
    ++connections;
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(cert.certificate);
    socket->setPrivateKey(cert.key);
    // Shared with the handler because a request may arrive in several pieces; nothing is answered
    // until the header's end is seen.
    auto request = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::readyRead, this, [this, socket, request] {
        *request += socket->readAll();
        if (!request->contains("\r\n\r\n")) return;
        request->clear();
        ++requests;
        QByteArray head;
        switch (mode) {
        case Mode::Silent: return;
        case Mode::Late:
            // With the socket as context, the timer is dropped if the client hangs up and the
            // socket is deleted within the 800 ms.
            QTimer::singleShot(800, socket, [this, socket] {
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                              "\r\nConnection: close\r\n\r\n" + body);
                socket->disconnectFromHost();
            });
            return;
        case Mode::Answer: head = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n"; break;
        case Mode::Redirect:
            // The mode holds for every path, so a client that follows the link is redirected
            // again.
            head = "HTTP/1.1 302 Found\r\nLocation: " + link(QStringLiteral("/moved.txt")).toLatin1() +
                   "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
            break;
        case Mode::Stream: head = "HTTP/1.1 200 OK\r\n"; break;
        }
        socket->write(head + "Content-Type: text/plain\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    });
    // Deletion is deferred because the signal comes from the socket itself.
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    socket->startServerEncryption();
}

TestCertificate* TlsTest::trusted = nullptr;
TestCertificate* TlsTest::stranger = nullptr;

void TlsTest::SetUpTestSuite()
{
    trusted = new TestCertificate(makeTestCertificate());
    // Same name but a separately generated key, so accepting one certificate does not cover the
    // other.
    stranger = new TestCertificate(makeTestCertificate());
}

void TlsTest::TearDownTestSuite()
{
    delete trusted;
    delete stranger;
    trusted = stranger = nullptr;
}

void TlsTest::SetUp()
{
    // The skip returns from SetUp, so the certificate checks below do not fail where TLS is
    // absent.
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS library";
    ASSERT_TRUE(trusted->ok()) << trusted->why.toStdString();
    ASSERT_TRUE(stranger->ok()) << stranger->why.toStdString();
}
