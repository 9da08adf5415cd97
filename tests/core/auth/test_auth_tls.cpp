// The whole session over TLS against the stand-in in its TLS mode: sign-in, catalogue, download
// and the live connection (https and wss) under the stand-in's throw-away CA, trusted through
// MOSSWICK_EXTRA_CA_FILE; and a server whose certificate that CA did not sign, to which nothing
// is sent at all.
#include "await_task.h"
#include "event_waits.h"
#include "console_capture.h"
#include "core/errors.h"
#include "core/net/extra_trust.h"
#include "core/net/http_client.h"
#include "core/auth/oauth_service.h"
#include "core/auth/session_service.h"
#include "core/auth/token_storage.h"
#include "core/install/download_service.h"
#include "core/auth/data_service.h"
#include "core/platform/deep_link_stream.h"
#include "core/platform/memory_secure_store.h"
#include "core/socketio/socket_io_client.h"
#include "devservice_process.h"
#include "fake_ui.h"
#include "session_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace mosswick;
using json = nlohmann::ordered_json;

// Runs a client session against two TLS servers whose certificates come from different throw-away
// CAs, one trusted and one not. The trusted server carries a sign-in through the browser page, the
// catalogue, a download, the live socket and the sign-out in one chain, where each step needs the
// state the previous one left. The other server is then tried with one kind of request per data
// row, and its own request log proves that nothing arrived. The environment, the fakes and the
// session are built once and shared by the tests, so a test that moves the API base has to put it
// back.
class TestSessionTls : public QObject
{
    Q_OBJECT
    test::DevService trusted;  // signed by the CA the client is told to trust
    // It runs the same service as the trusted one, so a failure against it comes from the
    // certificate and not from a server that is down.
    test::DevService stranger; // signed by another throw-away CA
    std::unique_ptr<test::SessionEnvironment> env;
    std::unique_ptr<test::ConsoleCapture> console;
    std::shared_ptr<test::FakeUi> ui = std::make_shared<test::FakeUi>();
    std::shared_ptr<test::FakeUrlOpener> opener = std::make_shared<test::FakeUrlOpener>();
    // Owned by this object as its QObject parent, yet deleted by hand in cleanupTestCase so that
    // it is gone before env is.
    SessionService *session = nullptr;

    // Plays the browser over https.
    QString signInInBrowser(const QString &authorizeAddress)
    {
        return test::signInOnAuthorizePage(authorizeAddress, "ann@example.com", "ann-password");
    }
    // Turns the outcome of a task into text: the message of the exception, or an empty string when
    // the task succeeds. A request that wrongly gets through therefore gives an empty error, which
    // fails the caller's check on the message.
    static QCoro::Task<QString> failureOf(QCoro::Task<> task)
    {
        try {
            co_await std::move(task);
        } catch (const std::exception &error) {
            co_return QString::fromUtf8(error.what());
        }
        co_return QString();
    }
    // The parameters are taken by value because a coroutine keeps its own copies in its frame,
    // while a reference could outlive the caller's temporary across the co_await.
    static QCoro::Task<> get(QUrl url, QByteArray bearer)
    {
        HttpClient::Headers headers;
        headers.append({QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + bearer});
        co_await HttpClient::get(url, headers, std::chrono::seconds(10));
    }
    static QCoro::Task<> exchange()
    {
        co_await OAuthService::exchangeCodeForToken(QStringLiteral("a-code"));
    }
    // The service is a local of the coroutine, so it lives until the download has ended. The file
    // is removed only on success, since a failed download throws past that line.
    static QCoro::Task<> download(QString link)
    {
        DownloadService downloads;
        const QString file = co_await downloads.download(link, std::make_shared<CancelToken>(), [](double) {});
        QFile::remove(file);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(trusted.start(0, true), "devservice --tls did not start (run npm ci in devservice/)");
        QVERIFY(stranger.start(0, true));
        QVERIFY(trusted.baseUrl().startsWith("https://127.0.0.1:"));
        // Were both servers to share one CA, the untrusted case would pass its handshake and test
        // nothing.
        QVERIFY(QFile::exists(trusted.caPath()) && trusted.caPath() != stranger.caPath());
        console = std::make_unique<test::ConsoleCapture>();
        // The variable has to be set before the trust call, and the trust has to be in place
        // before the session below makes its first check.
        qputenv("MOSSWICK_EXTRA_CA_FILE", trusted.caPath().toUtf8());
        QCOMPARE(extraCaFile(), trusted.caPath());
        QVERIFY(trustExtraCertificateAuthorities());
        env = std::make_unique<test::SessionEnvironment>(trusted.baseUrl());
        qputenv("MOSSWICK_IMAGE_BASE", trusted.baseUrl().toUtf8());
        UiNavigator::setInstance(ui);
        Notifier::setInstance(ui);
        UrlOpener::setInstance(opener);
        SocketIoOptions options = SessionService::defaultSocketOptions();
        options.reconnectionDelay = 200;
        options.reconnectionDelayMax = 1000;
        // The fakes are installed before the session exists, so whatever it opens, shows or
        // reports goes to them from the start.
        session = new SessionService(options, this);
        test::await(session->initialCheckDone());
        // Nothing stored: no connection until the sign-in gives it a token (wss, below).
        QVERIFY(!session->socket().opening() && !session->socket().connected());
    }
    // The tests compare the complete list of UI calls, so calls left from an earlier test or data
    // row would break the comparison.
    void init()
    {
        ui->calls.clear();
        OAuthService::forgetAutomaticStarts();
    }
    // Takes things down in reverse: the socket closes first, and the session goes before the
    // environment it was built on. Deleting the session by hand also takes it off its parent's
    // child list, so it is not deleted twice.
    void cleanupTestCase()
    {
        session->socket().disconnect();
        console.reset();
        UiNavigator::setInstance(nullptr);
        Notifier::setInstance(nullptr);
        UrlOpener::setInstance(nullptr);
        delete session;
        env.reset();
        qunsetenv("MOSSWICK_EXTRA_CA_FILE");
        qunsetenv("MOSSWICK_IMAGE_BASE");
        trusted.stop();
        stranger.stop();
        QVERIFY(!QFile::exists(trusted.caPath())); // the throw-away CA goes with its service
    }

    void wholeSessionOverTls()
    {
        test::await(OAuthService::startOAuthFlow());
        QVERIFY(opener->opened.last().startsWith(trusted.baseUrl() + "/oauth2/authorize?"));
        QObject screen;
        OAuthService oauth;
        oauth.handleInitialUri(&screen);
        const QString link = signInInBrowser(opener->opened.last());
        QVERIFY(link.startsWith("nameapp://callback?code="));
        // Delivers the callback link by hand, in the place of the operating system. The sign-in
        // then goes on in the event loop, hence the retrying comparison on the next line.
        DeepLinkStream::instance().deliver(link);
        QTRY_COMPARE(ui->calls, QStringList({"HomePage(Ann Editor)"}));

        DataService data;
        const Catalogue catalogue = test::await(data.fetchPluginsAndPacks(&screen));
        QCOMPARE(catalogue.plugins.size(), 4);
        QCOMPARE(session->currentStatus(), SessionStatus::authenticated);
        const Plugin &plugin = catalogue.plugins.first();
        QVERIFY(plugin.linkDownload.startsWith("https://"));
        DownloadService downloads;
        const QString file = test::await(downloads.download(plugin.linkDownload, std::make_shared<CancelToken>(), [](double) {}));
        QFile archive(file);
        QVERIFY(archive.open(QIODevice::ReadOnly));
        QVERIFY(archive.size() > 1000);
        // A ZIP archive begins with these four bytes. The length is passed explicitly and matches
        // the four bytes read.
        QCOMPARE(archive.read(4), QByteArray("PK\x03\x04", 4));
        archive.close();
        QFile::remove(file);

        test::await(session->connectSocket());
        QTRY_VERIFY(session->socket().connected());
        // Asks the server for its view of the socket, as being connected does not yet mean being
        // authenticated. The check retries because the two can come apart in time.
        QTRY_VERIFY(trusted.control("GET", "/sockets")["sockets"][0]["authenticated"] == json(true));
        // The account is changed on the server's side, with no client call in between, so the new
        // status has to reach the session by itself. The account is activated again before the
        // sign-out.
        trusted.control("POST", "/users/deactivate", {{"email", "ann@example.com"}});
        QTRY_COMPARE(session->currentStatus(), SessionStatus::deactivated);
        trusted.control("POST", "/users/activate", {{"email", "ann@example.com"}});

        test::await(session->logout(&screen));
        // The sign-out has to be seen at both ends: the server marks its latest session as
        // revoked, and the local store loses the refresh token.
        QVERIFY(!trusted.control("GET", "/sessions")["sessions"].back()["revokedAt"].is_null());
        QVERIFY(!env->store().contains("refresh_token"));
    }

    // Every request to a server the trusted CA did not sign fails on its certificate, before
    // anything is sent: the server's log holds no request at all, so no credential left.
    void untrustedServerGetsNothing_data()
    {
        QTest::addColumn<QString>("request");
        QTest::newRow("refresh") << "refresh";
        QTest::newRow("catalogue") << "catalogue";
        QTest::newRow("code exchange") << "exchange";
        QTest::newRow("sign-out") << "logout";
        QTest::newRow("download") << "download";
        QTest::newRow("socket") << "socket";
    }
    // Each row stores tokens that the untrusted server itself issued, points the API base at it
    // and fires one request. The outcome is read from the raised error or the console, and then
    // the server's log must be empty.
    void untrustedServerGetsNothing()
    {
        QFETCH(QString, request);
        const json pair = stranger.control("POST", "/tokens", {{"email", "bob@example.com"}});
        const QString access = QString::fromStdString(pair["accessToken"].get<std::string>());
        const QString refresh = QString::fromStdString(pair["refreshToken"].get<std::string>());
        env->store().set("access_token", access);
        env->store().set("refresh_token", refresh);
        // Emptied after the tokens were issued, so the count at the end covers this row's request
        // alone.
        stranger.control("DELETE", "/requests");
        env->setApiBase(stranger.baseUrl());
        const QString handshakeFailed = QStringLiteral("SSL handshake failed");
        QString error;
        if (request == "refresh") {
            // A refresh does not raise on a network failure but answers none, so its cause can
            // only be read from the console.
            QCOMPARE(test::await(TokenStorage::refreshToken()), std::optional<QString>());
            QVERIFY(console->anyLineStartsWith("Error during token refresh: " + handshakeFailed));
        } else if (request == "catalogue") {
            error = test::await(failureOf(get(DataService::catalogueUrl(), access.toUtf8())));
        } else if (request == "exchange") {
            error = test::await(failureOf(exchange()));
        } else if (request == "logout") {
            QObject screen;
            // The request to the server fails, but the local sign-out still goes through: the
            // tokens are removed and the user is sent to the login page.
            test::await(session->logout(&screen));
            QVERIFY(console->anyLineStartsWith("API logout error: " + handshakeFailed));
            QVERIFY(!env->store().contains("access_token")); // signed out all the same
            QTRY_COMPARE(ui->calls, QStringList({"redirectToLogin(false,)"}));
        } else if (request == "download") {
            error = test::await(failureOf(download(stranger.baseUrl() + "/downloads/101/1.4.2/com.example.colormatch.zip")));
        } else {
            SocketIoOptions options = SessionService::defaultSocketOptions();
            // With reconnection on, further attempts could raise more errors, and the comparison
            // with exactly one would become unstable.
            options.reconnection = false;
            SocketIoClient socket(options);
            QSignalSpy refused(&socket, &SocketIoClient::connectError);
            socket.setAuth(json{{"accessToken", access.toStdString()}});
            socket.connect();
            QTRY_COMPARE(refused.size(), 1);
            error = refused.first().first().toString();
            QVERIFY(!socket.connected());
        }
        // HTTP says "SSL handshake failed: <why>"; the socket names the certificate fault itself.
        if (request != "refresh" && request != "logout")
            QVERIFY2(error.contains(request == "socket" ? QStringLiteral("certificate") : handshakeFailed, Qt::CaseInsensitive),
                     qPrintable(error));
        // Put back before the checks, which leave the function when they fail; otherwise the rows
        // after a failure would run against the wrong server.
        env->setApiBase(trusted.baseUrl());
        test::runQueued();
        QCOMPARE(stranger.control("GET", "/requests")["requests"].size(), 0u);
        QVERIFY(stranger.control("GET", "/sockets")["sockets"].empty());
        QVERIFY(!console->text().contains(access) && !console->text().contains(refresh));
    }
};

// Runs the tests with an event loop but without a GUI. The moc include after it is needed because
// the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestSessionTls)
#include "test_auth_tls.moc"
