// The update check of the main window against an HTTPS server on loopback with a throw-away certificate
// that the window trusts through its update source. Message boxes are read and closed as a person would.
#include "tests/app/main_window/main_window_under_test.h"
#include "app/window_life.h"
#include "first_pass.h"
#include "message_boxes.h"
#include "tls_test_server.h"
#include "widget_test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QSslSocket>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Runs the window's version check against a local TLS server and judges it by the message boxes
// shown and by the server's counts of requests and connections. versionFile() builds the reply,
// and check() points the window at a server and collects the boxes that appear while
// checkVersion() runs. The window's trust list holds the one certificate of `trusted`, so a server
// using `stranger` is refused in the handshake. The last two cases act from inside the check's
// wait and use a silent server to keep that wait open.
QByteArray versionFile(const char* version, const char* title = "Quorvex next")
{
    // Both arguments go in as they are. The version is a run of attributes such as a="5" b="3"
    // c="2", and the title stands between double quotes, so it may hold single quotes and tags but
    // no double quote.
    return QByteArray("<?xml version=\"1.0\"?>\n<quorvexVersionFile>\n<newVersion ") + version +
           "/>\n<title text=\"" + title + "\"/>\n<newFeatures count=\"1\">\n<item text=\"Faster\"/>\n</newFeatures>\n";
}

const QString noConnection = QStringLiteral("No connection to server.\nCould not check for updates!");

class UpdateCheck : public TlsTest
{
protected:
    void SetUp() override
    {
        TlsTest::SetUp();
        // A skip or fatal failure in the base SetUp() returns from that function alone, so it has
        // to be tested here before `trusted` is dereferenced below.
        if (IsSkipped() || HasFatalFailure()) return;
        clearTestSettings();
        window = std::make_unique<MainWindowUnderTest>();
        window->updateSource.tls = QSslConfiguration::defaultConfiguration();
        // Replaces the list of authorities instead of adding to it, so the system's own
        // certificates play no part.
        window->updateSource.tls.setCaCertificates({trusted->certificate});
    }
    // Runs the check against `server` and returns the boxes shown.
    std::vector<ShownBox> check(TlsTestServer& server, bool silent)
    {
        window->updateSource.link = server.link();
        return boxesShownBy([&] { window->checkVersion(silent); });
    }
    std::unique_ptr<MainWindowUnderTest> window;
};

TEST_F(UpdateCheck, NewerVersionShowsTheUpdateBoxAlsoWhenSilent)
{
    // The running version is 5.3.1, as the next case shows, and each of these raises a different
    // number. 5.4.0 and 6.0.0 have lower numbers after the raised one, so the first difference
    // must decide. A new program version needs new values here.
    for (const char* v : {"a=\"5\" b=\"3\" c=\"2\"", "a=\"5\" b=\"4\" c=\"0\"", "a=\"6\" b=\"0\" c=\"0\""}) {
        for (bool silent : {false, true}) {
            // A fresh server for each run keeps the request count at exactly 1.
            TlsTestServer server(*trusted, TlsTestServer::Mode::Answer, versionFile(v));
            const auto boxes = check(server, silent);
            ASSERT_EQ(boxes.size(), 1u) << v;
            EXPECT_EQ(boxes[0].icon, QMessageBox::Information);
            EXPECT_EQ(boxes[0].format, Qt::RichText);
            EXPECT_TRUE(boxes[0].shown().contains(QStringLiteral("Quorvex next"))) << boxes[0].text.toStdString();
            EXPECT_TRUE(boxes[0].shown().contains(QStringLiteral("Faster")));
            EXPECT_EQ(server.requests, 1);
        }
    }
}

TEST_F(UpdateCheck, SameVersionIsUpToDateUnlessSilent)
{
    TlsTestServer server(*trusted, TlsTestServer::Mode::Answer, versionFile("a=\"5\" b=\"3\" c=\"1\""));
    const auto loud = check(server, false);
    ASSERT_EQ(loud.size(), 1u);
    EXPECT_EQ(loud[0].shown(), QStringLiteral("Your Quorvex version is up to date!"));
    EXPECT_TRUE(check(server, true).empty());
    // Silence suppresses the box, not the request: both runs reached the server.
    EXPECT_EQ(server.requests, 2);
}

TEST_F(UpdateCheck, OlderVersionShowsNothingWhenSilent)
{
    // In 5.2.9 and 4.9.9 a later number is higher than in 5.3.1, yet the earlier, lower one must
    // decide.
    for (const char* v : {"a=\"5\" b=\"2\" c=\"9\"", "a=\"4\" b=\"9\" c=\"9\""}) {
        TlsTestServer server(*trusted, TlsTestServer::Mode::Answer, versionFile(v));
        EXPECT_TRUE(check(server, true).empty()) << v;
        const auto loud = check(server, false);
        ASSERT_EQ(loud.size(), 1u);
        EXPECT_EQ(loud[0].shown(), QStringLiteral("Your Quorvex version is up to date!"));
    }
}

TEST_F(UpdateCheck, MarkupFromTheServerShowsAsText)
{
    const char* title = "<b>Bold</b> <a href='https://elsewhere.example'>here</a>";
    TlsTestServer server(*trusted, TlsTestServer::Mode::Answer, versionFile("a=\"9\" b=\"0\" c=\"0\"", title));
    const auto boxes = check(server, true);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].shown().contains(QString::fromLatin1(title))) << boxes[0].shown().toStdString();
    // The box is rich text, so the title has to be escaped in its source: the characters of the
    // tag are readable in the box, but no link is made of them.
    EXPECT_FALSE(boxes[0].text.contains(QStringLiteral("<a href='https://elsewhere")));
}

// Each failure says "No connection to server." within about the check's 2 s, and nothing when silent.
TEST_F(UpdateCheck, FailuresSayNoConnection)
{
    // Names a far newer version, so a reply wrongly accepted would bring up the update box instead
    // of the warning.
    const QByteArray good = versionFile("a=\"9\" b=\"0\" c=\"0\"");
    struct Case {
        const char* what;
        TlsTestServer::Mode mode;
        QByteArray body;
        bool strangeCertificate;
    };
    // Each row spoils one thing. The oversized body starts with the complete good reply and adds
    // 102400 spaces, so its content gives no reason to refuse it. The last row lacks the XML
    // declaration line that versionFile() puts before the marker.
    const Case cases[] = {
        {"untrusted certificate", TlsTestServer::Mode::Answer, good, true},
        {"redirect", TlsTestServer::Mode::Redirect, good, false},
        {"oversized body", TlsTestServer::Mode::Stream, good + QByteArray(100 * 1024, ' '), false},
        {"silent server", TlsTestServer::Mode::Silent, {}, false},
        {"marker on the first line", TlsTestServer::Mode::Answer, "<quorvexVersionFile>\n<newVersion \"9\" \"0\" \"0\">\n", false},
    };
    for (const Case& c : cases) {
        TlsTestServer server(c.strangeCertificate ? *stranger : *trusted, c.mode, c.body);
        QElapsedTimer clock;
        clock.start();
        const auto boxes = check(server, false);
        ASSERT_EQ(boxes.size(), 1u) << c.what;
        EXPECT_EQ(boxes[0].text, noConnection) << c.what;
        EXPECT_EQ(boxes[0].icon, QMessageBox::Warning) << c.what;
        EXPECT_LT(clock.elapsed(), 4000) << c.what; // the limit is 2 s; the box closes within one poll
        EXPECT_EQ(server.requests, c.strangeCertificate ? 0 : 1) << c.what; // no request past a failed handshake
    }
    TlsTestServer server(*stranger, TlsTestServer::Mode::Answer, good);
    EXPECT_TRUE(check(server, true).empty());
}

TEST_F(UpdateCheck, NoLinkOrAPlainLinkMakesNoRequest)
{
    TlsTestServer server(*trusted, TlsTestServer::Mode::Answer, versionFile("a=\"9\" b=\"0\" c=\"0\""));
    QString plain = server.link();
    // Host and port stay the same, so an attempt over plain HTTP would still arrive at this server
    // and be counted.
    plain.replace(QStringLiteral("https://"), QStringLiteral("http://"));
    for (const QString& link : {QString(), plain}) {
        window->updateSource.link = link;
        EXPECT_TRUE(boxesShownBy([&] { window->checkVersion(true); }).empty());
        const auto loud = boxesShownBy([&] { window->checkVersion(false); });
        ASSERT_EQ(loud.size(), 1u);
        // Nothing was tried, so the box must not claim that a connection failed.
        EXPECT_NE(loud[0].text, noConnection);
        // No link is how the build was made (information); a plain link is a fault of it (a warning).
        EXPECT_EQ(loud[0].icon, link.isEmpty() ? QMessageBox::Information : QMessageBox::Warning)
            << link.toStdString();
        // Gives a connection already under way the chance to arrive before the count is read.
        QCoreApplication::processEvents();
        // Counts connections, not requests, since a plain HTTP attempt would never complete the
        // TLS handshake and so would leave the request count at 0.
        EXPECT_EQ(server.connections, 0) << link.toStdString();
    }
}

// A second choice of the menu entry while the first check waits starts no second, nested check.
TEST_F(UpdateCheck, NoNestedCheck)
{
    TlsTestServer server(*trusted, TlsTestServer::Mode::Silent);
    window->updateSource.link = server.link();
    int nested = 0;
    // 300 ms falls well inside the 2 s wait, and the timer can fire there because the check lets
    // events through. It goes through the menu slot, as a second click would.
    QTimer::singleShot(300, window.get(), [&] {
        nested = int(boxesShownBy([&] { window->on_actionCheck_for_updates_triggered(); }).size());
    });
    const auto boxes = boxesShownBy([&] { window->checkVersion(false); });
    EXPECT_EQ(nested, 0);
    // One connection in all shows that the second choice did not reach the server either.
    EXPECT_EQ(server.connections, 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, noConnection);
}

// The wait lets events through: a close of the window given in it waits until the check has ended (with
// its word), and comes then.
TEST_F(UpdateCheck, ACloseGivenDuringTheWaitComesOnceTheCheckHasEnded)
{
    TlsTestServer server(*trusted, TlsTestServer::Mode::Silent);
    window->updateSource.link = server.link();
    // The window has to be visible first, or isVisible() could not tell a held close from one
    // carried out.
    window->show();
    // Starts as false, so the check below also fails if the close was never given.
    bool visibleAfterTheClose = false;
    std::vector<ShownBox> boxes;
    // The first function names the moment, the second gives the close at that moment, and the
    // third runs the check in which it occurs.
    ASSERT_TRUE(atFirstPassWhere([&] { return windowlife::calculating(*window); },
                                 [&] {
                                     windowEndings()[0].give(*window);
                                     visibleAfterTheClose = window->isVisible();
                                 },
                                 [&] { boxes = boxesShownBy([&] { window->checkVersion(false); }); }));
    EXPECT_TRUE(visibleAfterTheClose) << "closed under the check";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, noConnection);
    // Lets the held close take place, with any box it raises handled as well.
    boxesShownBy(settleEndings);
    EXPECT_FALSE(window->isVisible()) << "the held close did not come";
}

} // namespace
