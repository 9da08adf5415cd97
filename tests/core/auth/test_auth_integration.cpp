// Sign-in, refresh, catalogue and the live connection against the stand-in remote service.
#include "await_task.h"
#include "event_waits.h"
#include "console_capture.h"
#include "core/auth/oauth_service.h"
#include "core/auth/session_service.h"
#include "core/auth/token_storage.h"
#include "core/auth/data_service.h"
#include "core/platform/deep_link_stream.h"
#include "core/platform/memory_secure_store.h"
#include "core/socketio/socket_io_client.h"
#include "devservice_process.h"
#include "fake_ui.h"
#include "session_fixture.h"

#include <QScopeGuard>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace mosswick;
using json = nlohmann::ordered_json;

using test::statusesOf;

class TestSessionIntegration : public QObject
{
    Q_OBJECT
    test::DevService service;
    // Made once the service runs, since it needs the service's address, and released before the
    // service stops.
    std::unique_ptr<test::SessionEnvironment> env;
    // One capture covers the whole run and is not emptied between tests. A test that needs a fresh
    // line therefore counts the lines beforehand and waits for more.
    std::unique_ptr<test::ConsoleCapture> console;
    // Set as both navigator and notifier, so redirects and dialogs land in one `calls` list in the
    // order they happened.
    std::shared_ptr<test::FakeUi> ui = std::make_shared<test::FakeUi>();
    // `opened` is not emptied between tests. Only browserSignIn, the first test to start a flow,
    // can expect exactly one entry; the others use the last entry or a difference.
    std::shared_ptr<test::FakeUrlOpener> opener = std::make_shared<test::FakeUrlOpener>();
    QStringList secrets; // every token and code seen: none may reach the console
    // Deleted by hand in cleanupTestCase, while the store and the service it uses still exist.
    // Left to its parent, it would outlive both.
    SessionService *session = nullptr;

    void remember(const QString &secret)
    {
        // An empty text must stay out: every string contains it, so the final leak check would
        // fail.
        if (!secret.isEmpty() && !secrets.contains(secret))
            secrets << secret;
    }
    // Called after each step that may have replaced the tokens. A pair overwritten before this
    // runs is missing from the leak check.
    void rememberStored()
    {
        remember(env->store().value("access_token"));
        remember(env->store().value("refresh_token"));
    }
    // Plays the browser: submits the authorize page's form and returns the nameapp link.
    QString signInInBrowser(const QString &authorizeAddress, const QString &email, const QString &password)
    {
        const QString location = test::signInOnAuthorizePage(authorizeAddress, email, password);
        remember(QUrlQuery(QUrl(location)).queryItemValue("code"));
        return location;
    }
    void signInDirectly(const QString &email)
    {
        const json pair = service.control("POST", "/tokens", {{"email", email.toStdString()}});
        remember(QString::fromStdString(pair["accessToken"].get<std::string>()));
        remember(QString::fromStdString(pair["refreshToken"].get<std::string>()));
        test::await(TokenStorage::saveToken(QString::fromStdString(pair["accessToken"].get<std::string>()),
                                            QString::fromStdString(pair["refreshToken"].get<std::string>())));
    }
    // Meant to be started without awaiting it: it runs up to its first suspension and goes on from
    // the event loop. `finished` points into the calling test, which must not return before the
    // flag is set.
    static QCoro::Task<> refreshInBackground(bool *finished)
    {
        co_await TokenStorage::handleTokenRefresh();
        *finished = true;
    }
    static QCoro::Task<> fetchInBackground(QObject *screen, Catalogue *catalogue, bool *finished)
    {
        // Lives in the coroutine's frame, so the service object exists until the load is over.
        DataService data;
        *catalogue = co_await data.fetchPluginsAndPacks(screen);
        *finished = true;
    }
    json requestsTo(const QString &path)
    {
        return service.control("GET", "/requests?path=" + path)["requests"];
    }
    // Whether a Socket.IO request (polling or upgrade) reached the stand-in since the last reset.
    bool socketRequestArrived()
    {
        const json requests = service.control("GET", "/requests")["requests"];
        // The log holds all requests since it was last cleared, so the path is tested by its
        // prefix; the default empty text covers an entry without a path.
        for (const auto &request : requests) {
            if (request.value("path", std::string()).rfind("/socket.io/", 0) == 0)
                return true;
        }
        return false;
    }

private Q_SLOTS:
    // The order matters: the service gives the address for the environment, and the recorders are
    // in place before the session is made, so nothing it does at start can reach a real interface
    // or browser.
    void initTestCase()
    {
        QVERIFY2(service.start(), "devservice did not start (run npm ci in devservice/)");
        console = std::make_unique<test::ConsoleCapture>();
        env = std::make_unique<test::SessionEnvironment>(service.baseUrl());
        UiNavigator::setInstance(ui);
        Notifier::setInstance(ui);
        UrlOpener::setInstance(opener);
        SocketIoOptions options = SessionService::defaultSocketOptions();
        // Short delays let the tests that lose the connection see several attempts within their
        // time limits.
        options.reconnectionDelay = 200;
        options.reconnectionDelayMax = 1000;
        session = new SessionService(options, this);
        QCOMPARE(&SessionService::instance(), session);
        // The refresh's retry waits, shortened: the schedule stays, only its length changes.
        TokenStorage::Durations refresh;
        // Two waits mean three tries: one at once, one after 100 ms and one after another 200 ms.
        // refreshWithRetries counts on this number.
        refresh.retryWaits = {std::chrono::milliseconds(100), std::chrono::milliseconds(200)};
        TokenStorage::setDurations(refresh);
        // The check of the start must be over before a test sets a status, or its late result
        // could overwrite it.
        test::await(session->initialCheckDone());
        QCOMPARE(session->currentStatus(), SessionStatus::error); // nothing stored yet
        // Nothing stored: no connection is opened or kept, so the stand-in lists no socket.
        QVERIFY(!session->socket().opening() && !session->socket().connected());
        QVERIFY(service.control("GET", "/sockets")["sockets"].empty());
    }
    // Runs before every test function and every data row. Faults and the request log start empty,
    // which is why tests can take the first logged request or compare exact counts. Stored tokens
    // and the session status are not reset.
    void init()
    {
        ui->calls.clear();
        OAuthService::forgetAutomaticStarts();
        service.control("DELETE", "/faults");
        service.control("DELETE", "/requests");
    }
    void cleanupTestCase()
    {
        // Let a refresh still retrying after the last disconnect run out before the end: nothing
        // tells when a background refresh is over, so its (shortened) retry waits are run out.
        if (session)
            session->socket().disconnect();
        // Reads the two waits set in initTestCase, 100 + 200 = 300 ms, and must come before the
        // defaults are put back below.
        const auto waits = TokenStorage::durations().retryWaits;
        test::runPast(waits[0] + waits[1]);
        TokenStorage::setDurations({});
        // The tokens of the last test are still to be added before the text is searched.
        rememberStored();
        // Copied first, because the next step destroys the capture and its text with it.
        const QString captured = console->text();
        console.reset();
        for (const QString &secret : std::as_const(secrets))
            QVERIFY2(!captured.contains(secret), "a token or code reached the console");
        // Keeps the loop above from passing for want of anything to look for.
        QVERIFY(secrets.size() >= 4);
        UiNavigator::setInstance(nullptr);
        Notifier::setInstance(nullptr);
        UrlOpener::setInstance(nullptr);
        // Deleting a child takes it off its parent's list, so the test object does not delete it a
        // second time.
        delete session;
        env.reset();
        service.stop();
    }

    void browserSignIn()
    {
        test::await(OAuthService::startOAuthFlow());
        QCOMPARE(opener->opened.size(), 1);
        QObject screen;
        OAuthService oauth;
        // Subscribes to the deep links and so has to come before the link is delivered. The screen
        // must live until the answer has been handled.
        oauth.handleInitialUri(&screen);
        const QString link = signInInBrowser(opener->opened.last(), "ann@example.com", "ann-password");
        QVERIFY(link.startsWith("nameapp://callback?code="));
        DeepLinkStream::instance().deliver(link);
        QTRY_COMPARE(ui->calls, QStringList({"HomePage(Ann Editor)"}));
        QCOMPARE(session->currentStatus(), SessionStatus::authenticated);
        rememberStored();
        const json sessions = service.control("GET", "/sessions")["sessions"];
        const json &last = sessions.back();
        QCOMPARE(last["email"].get<std::string>(), std::string("ann@example.com"));
        QCOMPARE(last["source"].get<std::string>(), std::string("sign-in"));
        // 64 characters show that the device fingerprint was sent, not an IP address.
        QCOMPARE(last["deviceIp"].get<std::string>().size(), 64u);
        QVERIFY(!last["deviceName"].get<std::string>().empty());
        const json exchange = requestsTo("/api/oauth2/token")[0];
        // Arrays compare by order as well as content: exactly these four keys, in this order.
        QVERIFY(exchange["bodyKeys"] == json({"authorizationCode", "codeVerifier", "deviceName", "deviceIp"}));
        QVERIFY(exchange["status"] == json(201));
    }

    void staleAndRepeatedLinks()
    {
        test::await(OAuthService::startOAuthFlow());
        const QString first = opener->opened.last();
        // The second start replaces the first attempt, so the link made from the first address is
        // no longer the expected one.
        test::await(OAuthService::startOAuthFlow());
        const QString second = opener->opened.last();
        QObject screen;
        OAuthService oauth;
        oauth.handleInitialUri(&screen);
        // A link of the older attempt is refused and starts another attempt.
        const QString stale = signInInBrowser(first, "bob@example.com", "bob-password");
        // Taken before the delivery, so that the extra browser start can be told from the two
        // above.
        const int opened = opener->opened.size();
        DeepLinkStream::instance().deliver(stale);
        QTRY_COMPARE(opener->opened.size(), opened + 1);
        QCOMPARE(ui->calls, QStringList({"dialog(Code: State)"}));
        // The link is refused inside the program: its code is never sent to the server.
        QVERIFY(requestsTo("/api/oauth2/token").empty());
        Q_UNUSED(second);
    }

    void refreshWithRetries()
    {
        signInDirectly("bob@example.com");
        // Three refusals use up all three tries, so the result is false.
        service.control("POST", "/faults", {{"path", "/api/auth/refresh-token"}, {"status", 401}, {"times", 3}});
        QVERIFY(!test::await(TokenStorage::handleTokenRefresh()));
        QCOMPARE(requestsTo("/api/auth/refresh-token").size(), 3u);

        service.control("DELETE", "/requests");
        // Now two tries are refused and the third reaches the real route. No new sign-in is needed
        // in between: the failed refresh above left the stored refresh token in place.
        service.control("POST", "/faults", {{"path", "/api/auth/refresh-token"}, {"status", 401}, {"times", 2}});
        const QString before = env->store().value("access_token");
        QVERIFY(test::await(TokenStorage::handleTokenRefresh()));
        QCOMPARE(requestsTo("/api/auth/refresh-token").size(), 3u);
        QVERIFY(env->store().value("access_token") != before);
        rememberStored();
        const json log = requestsTo("/api/auth/refresh-token").back(); // the one the route answered
        // json::array is spelled out because braces around a single string need not produce an
        // array.
        QVERIFY(log["bodyKeys"] == json::array({"refreshToken"}));
        QVERIFY(log["headerValues"]["content-type"] == json("application/json"));
    }

    void catalogue()
    {
        signInDirectly("ann@example.com");
        // No screen is passed: the load works without one.
        const Catalogue catalogue = test::await(DataService().fetchPluginsAndPacks(nullptr));
        QCOMPARE(catalogue.plugins.size(), 4);
        QCOMPARE(catalogue.packs.size(), 5);
        QCOMPARE(catalogue.inhousePacks.size(), 2);
        QCOMPARE(catalogue.plugins.first().id, 101);
        const json get = requestsTo("/plugins-and-packs")[0];
        // The blank in the type has to travel as "%20"; a "+" would not match.
        QVERIFY(get["query"] == json("type=Premiere%20Pro"));
        QVERIFY(get["authorization"] == json("Bearer"));
        rememberStored();
    }

    void catalogueFaults_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<int>("status");
        // The rows fall into two groups. A failed request or a body that is not JSON ends in
        // `error`. A 200 with valid JSON but unusable content, such as the id "7" given as text,
        // ends in `authenticated`. In both groups the catalogue is empty.
        QTest::newRow("500") << QByteArray(R"({"status":500})") << int(SessionStatus::error);
        QTest::newRow("401") << QByteArray(R"({"status":401})") << int(SessionStatus::error);
        QTest::newRow("truncated") << QByteArray(R"({"truncate":true})") << int(SessionStatus::error);
        QTest::newRow("not JSON") << QByteArray(R"({"status":200,"body":"<html>","contentType":"text/html"})") << int(SessionStatus::error);
        QTest::newRow("bad field") << QByteArray(R"({"status":200,"body":{"success":true,"data":{"plugins":[{"id":"7"}]}}})") << int(SessionStatus::authenticated);
        QTest::newRow("success false") << QByteArray(R"({"status":200,"body":{"success":false}})") << int(SessionStatus::authenticated);
        QTest::newRow("never answers") << QByteArray(R"({"hang":true})") << int(SessionStatus::error);
    }
    void catalogueFaults()
    {
        QFETCH(QByteArray, fault);
        QFETCH(int, status);
        signInDirectly("ann@example.com");
        json control = json::parse(fault.toStdString());
        control["path"] = "/plugins-and-packs";
        service.control("POST", "/faults", control);
        // Set before the load, so that `error` afterwards can only come from the load itself.
        session->updateSessionStatus(SessionStatus::authenticated);
        const Catalogue catalogue = test::await(DataService().fetchPluginsAndPacks(nullptr));
        QVERIFY(catalogue.isEmpty());
        QCOMPARE(session->currentStatus(), SessionStatus(status));
        rememberStored();
    }

    void liveConnection()
    {
        signInDirectly("bob@example.com");
        rememberStored();
        // Records each status change, so the deactivation can be checked as a signal as well as a
        // final value.
        QSignalSpy statuses(session, &SessionService::sessionStatus);
        session->updateSessionStatus(SessionStatus::authenticated);
        test::await(session->connectSocket());
        QTRY_VERIFY(session->socket().connected());
        // Being connected is not enough: the token is accepted in a separate step, and the
        // account's messages depend on it.
        QTRY_VERIFY(service.control("GET", "/sockets")["sockets"][0]["authenticated"] == json(true));

        // Anything but "deactivated" changes nothing.
        const int parsed = console->lines().filter(QStringLiteral("Parsed status: ")).size();
        service.control("POST", "/account-status", {{"email", "bob@example.com"}, {"status", "active"}});
        // The new line shows that the message has arrived and been read. Without this wait the
        // unchanged status below would prove nothing.
        QTRY_COMPARE(console->lines().filter(QStringLiteral("Parsed status: ")).size(), parsed + 1);
        test::runQueued();
        QCOMPARE(session->currentStatus(), SessionStatus::authenticated);

        // A server-side disconnect refreshes the token and connects again with it.
        const QString before = env->store().value("access_token");
        service.control("POST", "/sockets/disconnect", json::object());
        // A longer limit than the usual five seconds: the refresh may go through its retries, and
        // the connection is made again after it.
        QTRY_VERIFY_WITH_TIMEOUT(env->store().value("access_token") != before, 10000);
        rememberStored();
        QTRY_VERIFY_WITH_TIMEOUT(session->socket().connected(), 10000);
        QTRY_VERIFY(service.control("GET", "/sockets")["sockets"][0]["authenticated"] == json(true));
        QVERIFY(console->hasLine("Socket disconnected. Reason: io server disconnect"));

        service.control("POST", "/users/deactivate", {{"email", "bob@example.com"}});
        QTRY_COMPARE(session->currentStatus(), SessionStatus::deactivated);
        QVERIFY(console->hasLine("Account deactivated - updating session status"));
        QVERIFY(statusesOf(statuses).contains(SessionStatus::deactivated));
        // Accounts live in the service for the whole run, and later tests sign in as bob again.
        service.control("POST", "/users/activate", {{"email", "bob@example.com"}});
    }

    // connectSocket while the token-less connection of the start is still opening (or already
    // open): the connection that stands at the end carries the token and hears the account.
    void socketAlwaysCarriesTheToken_data()
    {
        QTest::addColumn<int>("upgradeDelay");
        QTest::addColumn<bool>("openFirst");
        QTest::newRow("first connection opening behind latency") << 1500 << false;
        QTest::newRow("first connection opening, short latency") << 600 << false;
        QTest::newRow("first connection open") << 0 << true;
    }
    void socketAlwaysCarriesTheToken()
    {
        QFETCH(int, upgradeDelay);
        QFETCH(bool, openFirst);
        signInDirectly("chloe@example.com");
        // Clears away any earlier connection and waits until the server has seen it go. Otherwise
        // the count of one socket at the end could include an old one.
        test::await(session->disconnectSocket());
        QTRY_VERIFY(service.control("GET", "/sockets")["sockets"].empty());
        // Has to be in force before connect() sends its first request.
        if (upgradeDelay)
            service.control("POST", "/faults", {{"path", "/socket.io/*"}, {"delayMs", upgradeDelay}});
        session->updateSessionStatus(SessionStatus::authenticated);
        session->socket().setAuth(std::nullopt); // as at start: no auth object yet
        session->socket().connect();
        if (openFirst)
            QTRY_VERIFY(session->socket().connected());
        else
            QTRY_VERIFY(socketRequestArrived()); // held by the stand-in for upgradeDelay
        // Makes sure the row really starts from the state it names: still opening, or already
        // open.
        QCOMPARE(session->socket().opening(), !openFirst);
        test::await(session->connectSocket());
        // The limit leaves room for an upgradeDelay of 1500 ms.
        QTRY_VERIFY_WITH_TIMEOUT(session->socket().connected(), 8000);
        // The stand-in holds the first connection for upgradeDelay in its own process and tells
        // nobody when it lets it go: the wait outlasts that hold, so that a first connection that
        // would still land has landed.
        QTest::qWait(upgradeDelay + 300);
        const json sockets = service.control("GET", "/sockets")["sockets"];
        // Exactly one connection may be left, and it must be the one with the token. A late
        // token-less one would show up as a second entry or as not authenticated.
        QCOMPARE(sockets.size(), 1u);
        QVERIFY(sockets[0]["authenticated"] == json(true));
        service.control("DELETE", "/faults");
        // The real use of the token: only a connection known to belong to chloe is told of her
        // deactivation.
        service.control("POST", "/users/deactivate", {{"email", "chloe@example.com"}});
        QTRY_COMPARE(session->currentStatus(), SessionStatus::deactivated);
        service.control("POST", "/users/activate", {{"email", "chloe@example.com"}});
    }

    // After a restart the account was deactivated while the program was away: the connection is
    // let in once and then told; the session follows.
    void deactivatedWhileAway()
    {
        signInDirectly("bob@example.com");
        // The socket is closed first, so the deactivation below cannot reach the program as a live
        // message.
        test::await(session->disconnectSocket());
        service.control("POST", "/users/deactivate", {{"email", "bob@example.com"}});
        // Lets the next connection in despite the deactivation, so the news has to come over that
        // connection.
        service.control("POST", "/users/admit-deactivated-once", {{"email", "bob@example.com"}});
        // Stands for the status after a restart with stored tokens. The later `deactivated` can
        // then only come from the connection.
        session->updateSessionStatus(SessionStatus::authenticated);
        test::await(session->connectSocket());
        QTRY_COMPARE_WITH_TIMEOUT(session->currentStatus(), SessionStatus::deactivated, 5000);
        QVERIFY(console->hasLine("Account deactivated - updating session status"));
        service.control("POST", "/users/activate", {{"email", "bob@example.com"}});
    }

    // A code that expired before the link came back is refused by the server: the dialog, no
    // sign-in, and the screen keeps listening.
    void expiredCode()
    {
        // Expired the moment it is issued.
        service.control("POST", "/token-lifetime", {{"authorizationCodeSeconds", -1}});
        // The lifetime above must be set before the code is issued, since the code's expiry is
        // fixed at that time.
        test::await(OAuthService::startOAuthFlow());
        QObject screen;
        OAuthService oauth;
        oauth.handleInitialUri(&screen);
        const QString link = signInInBrowser(opener->opened.last(), "ann@example.com", "ann-password");
        DeepLinkStream::instance().deliver(link);
        QTRY_COMPARE(ui->calls, QStringList({"dialog(Code: URI Error [1])"}));
        // Only the start of the server's answer is compared, up to the message.
        QVERIFY(console->anyLineStartsWith(R"(Error response: 400 {"success":false,"message":"Authorization code expired")"));
        QVERIFY(oauth.isSubscribed());
        // init does not reset lifetimes; left in place, this would make later sign-ins fail.
        service.control("DELETE", "/token-lifetime");
    }

    // An expired access token is refused; the refusal is told, the token refreshed once and the
    // connection made again with the new one.
    void refusedAuthRefreshesAndReconnects()
    {
        // Minus 60 seconds: the access token had run out a minute before it was issued.
        const json pair = service.control("POST", "/tokens", {{"email", "ann@example.com"}, {"accessTokenSeconds", -60}});
        env->store().set("access_token", QString::fromStdString(pair["accessToken"].get<std::string>()));
        remember(env->store().value("access_token"));
        remember(QString::fromStdString(pair["refreshToken"].get<std::string>()));
        session->updateSessionStatus(SessionStatus::authenticated);
        // The capture still holds the lines of earlier tests, among them successful connections.
        // `since` looks only at what was added from here on.
        const qsizetype before = console->lines().size();
        const auto since = [&] { return console->lines().mid(before); };
        test::await(session->connectSocket());
        // Waits for the refusal first, then for the success, so a connection accepted at the first
        // try would not pass.
        QTRY_VERIFY(!since().filter(QStringLiteral("Socket connection error: Unauthorized")).isEmpty());
        QTRY_VERIFY(since().contains(QStringLiteral("Socket connected successfully")));
        QTRY_COMPARE(session->currentStatus(), SessionStatus::authenticated);
        // The new connection came with another access token, not with the expired one sent again.
        QVERIFY(env->store().value("access_token") != QString::fromStdString(pair["accessToken"].get<std::string>()));
    }

    void logoutRevokesSession()
    {
        signInDirectly("ann@example.com");
        rememberStored();
        QObject screen;
        // The second argument selects the deactivated variant: it is passed on to the login screen
        // together with the message for it.
        test::await(session->logout(&screen, true));
        QTRY_COMPARE(ui->calls, QStringList({"redirectToLogin(true,Your account has been deactivated)"}));
        const json sessions = service.control("GET", "/sessions")["sessions"];
        QVERIFY(!sessions.back()["revokedAt"].is_null());
        // The server is told which device signed out, by the same 64-character fingerprint as at
        // sign-in.
        QCOMPARE(sessions.back()["logoutDeviceIp"].get<std::string>().size(), 64u);
        const json request = requestsTo("/api/oauth2/logout")[0];
        QVERIFY(request["status"] == json(200));
        QVERIFY(request["bodyKeys"] == json({"refreshToken", "deviceIp"}));
        // The local tokens go as well as the session on the server.
        QVERIFY(!env->store().contains("access_token"));
    }

    // A sign-out while a refresh, a catalogue load or a code exchange is still on its way: the
    // late reply must not bring the tokens, the token file or `authenticated` back.
    void signOutIsFinal_data()
    {
        QTest::addColumn<QString>("during");
        QTest::addColumn<QByteArray>("fault");
        // The delay of 1500 ms keeps the answer back long enough for the sign-out to fall between
        // request and reply.
        QTest::newRow("slow refresh") << "refresh" << QByteArray(R"({"path":"/api/auth/refresh-token","delayMs":1500})");
        QTest::newRow("throttled refresh") << "refresh" << QByteArray(R"({"path":"/api/auth/refresh-token","bytesPerSecond":80})");
        // Only the first try gets the delayed 503. The sign-out happens during it, so a retry that
        // still went ahead would meet a working server and could bring tokens back.
        QTest::newRow("503 then slow refresh") << "refresh" << QByteArray(R"({"path":"/api/auth/refresh-token","status":503,"delayMs":600,"times":1})");
        QTest::newRow("catalogue's slow refresh") << "catalogue" << QByteArray(R"({"path":"/api/auth/refresh-token","delayMs":1500})");
        QTest::newRow("slow code exchange") << "exchange" << QByteArray(R"({"path":"/api/oauth2/token","delayMs":1500})");
    }
    void signOutIsFinal()
    {
        QFETCH(QString, during);
        QFETCH(QByteArray, fault);
        QObject screen;
        OAuthService oauth;
        QString link;
        // An exchange needs a code that has not been used yet, so the flow is taken up to the link
        // but the link is not delivered. The other cases start from a stored token pair.
        if (during == "exchange") {
            test::await(OAuthService::startOAuthFlow());
            oauth.handleInitialUri(&screen);
            link = signInInBrowser(opener->opened.last(), "bob@example.com", "bob-password");
        } else {
            signInDirectly("bob@example.com");
        }
        service.control("POST", "/faults", json::parse(fault.toStdString()));
        // Set before the spy is created, so that any `authenticated` the spy records can only come
        // from the late reply.
        session->updateSessionStatus(SessionStatus::unauthenticated);
        QSignalSpy statuses(session, &SessionService::sessionStatus);
        bool finished = false;
        Catalogue catalogue;
        if (during == "refresh") {
            refreshInBackground(&finished);
        } else if (during == "catalogue") {
            fetchInBackground(&screen, &catalogue, &finished);
        } else {
            DeepLinkStream::instance().deliver(link);
        }
        QTRY_VERIFY(!service.control("GET", "/requests?path=" + QString(during == "exchange" ? "/api/oauth2/token" : "/api/auth/refresh-token"))["requests"].empty());
        test::await(session->logout(&screen));
        // The exchange runs inside OAuthService and gives the test no task to wait for, so its end
        // is known by its console line. The other two set `finished`.
        if (during == "exchange")
            QTRY_VERIFY_WITH_TIMEOUT(console->hasLine("Code exchange dropped: the session changed while it ran"), 8000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(finished, 15000);
        // Lets queued calls run first, so a late redirect or status change would show in the
        // checks below.
        test::runQueued();
        QVERIFY(!env->store().contains("access_token"));
        QVERIFY(!env->store().contains("refresh_token"));
        QVERIFY(!QFile::exists(env->tokenFilePath()));
        QVERIFY(!statusesOf(statuses).contains(SessionStatus::authenticated));
        QCOMPARE(ui->calls, QStringList({"redirectToLogin(false,)"})); // one sign-out, no home screen
        QVERIFY(catalogue.isEmpty());
        service.control("DELETE", "/faults");
    }

    // Sign-out ends within its limit whatever the server does, and always signs out locally.
    void logoutUnderFaults_data()
    {
        // `revoked` says whether the server ended the session. A slow or throttled answer still
        // comes from the real route; a request left hanging or answered with 503 never gets that
        // far.
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<bool>("revoked");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("limitMs"); // the sign-out request's limit, shortened; 0: as it is
        // Shortened to 500 ms, so this row does not have to wait out the normal limit.
        QTest::newRow("never answers") << QByteArray(R"({"hang":true})") << false << "API logout error: Request timed out" << 500;
        QTest::newRow("slow") << QByteArray(R"({"delayMs":1500})") << true << "" << 0;
        QTest::newRow("throttled") << QByteArray(R"({"bytesPerSecond":20})") << true << "" << 0;
        QTest::newRow("503") << QByteArray(R"({"status":503})") << false << "" << 0;
    }
    void logoutUnderFaults()
    {
        QFETCH(QByteArray, fault);
        QFETCH(bool, revoked);
        QFETCH(QString, line);
        QFETCH(int, limitMs);
        signInDirectly("ann@example.com");
        json control = json::parse(fault.toStdString());
        control["path"] = "/api/oauth2/logout";
        service.control("POST", "/faults", control);
        QObject screen;
        const SessionService::Durations before = session->durations();
        // A guard, because a failing check returns from the middle of the function and the
        // shortened limit would stay for later tests.
        const auto restore = qScopeGuard([&] { session->setDurations(before); });
        if (limitMs) {
            // Starts from the current values so that only this one limit changes.
            SessionService::Durations shortened = before;
            shortened.logoutRequest = std::chrono::milliseconds(limitMs);
            session->setDurations(shortened);
        }
        // Ends whatever the server does: a request that never ends would hang here.
        test::await(session->logout(&screen));
        QTRY_COMPARE(ui->calls, QStringList({"redirectToLogin(false,)"}));
        // These checks hold for every row: both tokens and the token file are gone even when the
        // server never heard of the sign-out.
        QVERIFY(!env->store().contains("access_token"));
        QVERIFY(!env->store().contains("refresh_token"));
        QVERIFY(!QFile::exists(env->tokenFilePath()));
        if (!line.isEmpty())
            QVERIFY(console->hasLine(line));
        // The newest session belongs to the sign-in at the top of this test; a set revokedAt means
        // the server ended it.
        QCOMPARE(!service.control("GET", "/sessions")["sessions"].back()["revokedAt"].is_null(), revoked);
    }

    void exchangeUnderFaults_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("limitMs"); // the code exchange's limit, shortened; 0: as it is
        // The expected lines are the program's own Vietnamese messages and hold letters outside
        // ASCII, hence fromUtf8. The row "truncated" gives only the common beginning, as the
        // comparison is by prefix.
        QTest::newRow("never answers") << QByteArray(R"({"hang":true})") << QString::fromUtf8("Lỗi xử lý URI: Request timed out") << 500;
        QTest::newRow("503") << QByteArray(R"({"status":503})") << QString::fromUtf8("Lỗi xử lý URI: Lỗi khi đổi mã!") << 0;
        QTest::newRow("truncated") << QByteArray(R"({"truncate":true})") << QString::fromUtf8("Lỗi xử lý URI: ") << 0;
    }
    void exchangeUnderFaults()
    {
        QFETCH(QByteArray, fault);
        QFETCH(QString, line);
        QFETCH(int, limitMs);
        test::await(OAuthService::startOAuthFlow());
        QObject screen;
        OAuthService oauth;
        oauth.handleInitialUri(&screen);
        const QString link = signInInBrowser(opener->opened.last(), "ann@example.com", "ann-password");
        json control = json::parse(fault.toStdString());
        control["path"] = "/api/oauth2/token";
        // Placed after the browser part: the code is issued normally, and only its exchange meets
        // the fault.
        service.control("POST", "/faults", control);
        // Going back to the defaults is enough here, since initTestCase does not change these
        // durations.
        const auto restore = qScopeGuard([] { OAuthService::setDurations({}); });
        if (limitMs) {
            OAuthService::Durations shortened;
            shortened.codeExchange = std::chrono::milliseconds(limitMs);
            OAuthService::setDurations(shortened);
        }
        DeepLinkStream::instance().deliver(link);
        // Waits for the dialog, which shows that the failed exchange has been handled; the checks
        // after it look at the state it left.
        QTRY_VERIFY(ui->calls.contains("dialog(Code: URI Error [1])"));
        QVERIFY(console->anyLineStartsWith(line));
        // The screen still listens, so the user can try again with another link.
        QVERIFY(oauth.isSubscribed());
        QVERIFY(!ui->calls.contains("HomePage(Ann Editor)"));
    }

    // Only a refused refresh token signs out; any other failure of the refresh is offline, keeps
    // the tokens, and the next load tries again.
    void refreshFailuresAreOffline_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<bool>("signsOut");
        QTest::addColumn<int>("limitMs"); // the refresh request's limit, shortened; 0: as it is
        QTest::newRow("503") << QByteArray(R"({"status":503})") << false << 0;
        QTest::newRow("500 after a delay") << QByteArray(R"({"status":500,"delayMs":300})") << false << 0;
        QTest::newRow("truncated") << QByteArray(R"({"truncate":true})") << false << 0;
        QTest::newRow("captive portal page") << QByteArray(R"({"status":200,"body":"<html>Sign in to the Wi-Fi</html>","contentType":"text/html"})") << false << 0;
        // The first try hangs until the shortened limit of 500 ms ends it, and the later tries get
        // 502. No try is refused with 401 or 403, so the session stays.
        QTest::newRow("never answers once, then 502") << QByteArray(R"([{"hang":true,"times":1},{"status":502}])") << false << 500;
        // Without "times" the fault applies to every try, so the retries are refused as well.
        QTest::newRow("401") << QByteArray(R"({"status":401})") << true << 0;
        QTest::newRow("403") << QByteArray(R"({"status":403})") << true << 0;
    }
    void refreshFailuresAreOffline()
    {
        QFETCH(QByteArray, fault);
        QFETCH(bool, signsOut);
        QFETCH(int, limitMs);
        // Put back as they were, not to the defaults: the short retry waits from initTestCase must
        // hold for the remaining tests.
        const TokenStorage::Durations before = TokenStorage::durations();
        const auto restore = qScopeGuard([before] { TokenStorage::setDurations(before); });
        if (limitMs) {
            TokenStorage::Durations shortened = before;
            shortened.refreshRequest = std::chrono::milliseconds(limitMs);
            TokenStorage::setDurations(shortened);
        }
        signInDirectly("ann@example.com");
        const QString access = env->store().value("access_token");
        json faults = json::parse(fault.toStdString());
        // A single fault is wrapped so that the loop handles both forms. For the hang and 502
        // pair, 502 is posted first and the hang last; the hang is used once, then 502 answers.
        if (!faults.is_array())
            faults = json::array({faults});
        // Added in reverse: the newest matching fault wins.
        for (auto it = faults.rbegin(); it != faults.rend(); ++it) {
            json control = *it;
            control["path"] = "/api/auth/refresh-token";
            service.control("POST", "/faults", control);
        }
        session->updateSessionStatus(SessionStatus::authenticated);
        QObject screen;
        DataService data;
        // The load refreshes the token itself, so a fault on the refresh path alone is enough to
        // make it fail.
        const Catalogue failed = test::await(data.fetchPluginsAndPacks(&screen));
        QVERIFY(failed.isEmpty());
        if (signsOut) {
            QCOMPARE(session->currentStatus(), SessionStatus::unauthenticated);
            // The login screen says that the server ended the session.
            QTRY_COMPARE(ui->calls, QStringList({"redirectToLogin(false,Your session has ended. Please log in again.)"}));
            // The refused token is of no further use and is removed with the sign-out.
            QVERIFY(!env->store().contains("refresh_token"));
            return;
        }
        QCOMPARE(session->currentStatus(), SessionStatus::offline);
        // A redirect might still be queued; it has to get its chance before the empty call list
        // means anything.
        test::runQueued();
        QVERIFY(ui->calls.isEmpty());
        // The very same access token is still stored, so nothing was replaced or half written.
        QCOMPARE(env->store().value("access_token"), access);
        QVERIFY(env->store().contains("refresh_token"));
        QVERIFY(QFile::exists(env->tokenFilePath()));

        service.control("DELETE", "/faults");
        // The same service object loads again without a new sign-in: the tokens that were kept are
        // enough to get from `offline` back to `authenticated`.
        const Catalogue loaded = test::await(data.fetchPluginsAndPacks(&screen));
        QCOMPARE(loaded.plugins.size(), 4);
        QCOMPARE(session->currentStatus(), SessionStatus::authenticated);
        rememberStored();
    }

    void serverGoesAwayAndComesBack()
    {
        signInDirectly("ann@example.com");
        rememberStored();
        test::await(session->connectSocket());
        QTRY_VERIFY(session->socket().connected());
        // Kept for the restart: the client goes on trying the address it knows, so the service
        // must come back on the same port.
        const quint16 port = service.port();
        service.kill(); // a graceful stop would say "io server disconnect" first
        QTRY_VERIFY(!session->socket().connected());
        // A reconnection tried while the server is away, and failed.
        const int failures = console->lines().filter(QStringLiteral("Socket reconnection error: ")).size();
        // Counts upwards from the number after the loss, so lines from earlier tests do not pass
        // for an attempt made while the server is down.
        QTRY_VERIFY_WITH_TIMEOUT(console->lines().filter(QStringLiteral("Socket reconnection error: ")).size() > failures, 10000);
        QVERIFY(service.start(port));
        // Attempts are at most about a second apart with the delays from initTestCase; the long
        // limit also covers the service becoming ready and the new handshake.
        QTRY_VERIFY_WITH_TIMEOUT(session->socket().connected(), 15000);
        // The reason tells this case from a disconnect ordered by the server, which liveConnection
        // covers and which is reported as "io server disconnect".
        QVERIFY(console->hasLine("Socket disconnected. Reason: transport close"));
        QVERIFY(console->anyLineStartsWith("Socket reconnected after attempt: "));
    }
};

// No display is needed: the screens are plain QObjects and the interface is recorded. The event
// loop drives the network replies, the socket and the QTRY waits.
QTEST_GUILESS_MAIN(TestSessionIntegration)
#include "test_auth_integration.moc"
