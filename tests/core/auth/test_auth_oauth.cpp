// Browser sign-in: PKCE values, the authorize address and every branch of return-link handling.
#include "await_task.h"
#include "event_waits.h"
#include "console_capture.h"
#include "core/auth/oauth_service.h"
#include "core/auth/session_service.h"
#include "core/socketio/socket_io_client.h"
#include "core/auth/token_storage.h"
#include "core/platform/deep_link_stream.h"
#include "core/platform/memory_secure_store.h"
#include "fake_device_sources.h"
#include "fake_ui.h"
#include "session_fixture.h"
#include "loopback_http_server.h"

#include <QCoro/QCoroTask>
#include <QRegularExpression>
#include <QTest>
#include <QUrlQuery>

using namespace mosswick;
using json = nlohmann::ordered_json;

// Drives the browser sign-in from start to finish against a loopback HTTP server, an in-memory
// credential store and recording fakes for the interface and the URL opener. Most tests take the
// same path: a state is put in the store, an OAuthService subscribes to DeepLinkStream for a
// screen, a return link is delivered, and the test checks the dialogs, console lines, opened
// addresses, stored keys and token requests that follow. The service keeps some of its state
// static, and the environment is shared by all tests, so init() must reset both before each data
// row.
class TestSessionOAuth : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::SessionEnvironment> env;
    // The environment is built from this server's address, so cleanupTestCase() drops the
    // environment while the server still exists.
    test::LoopbackHttpServer server;
    // One object serves as both navigator and notifier, so page changes, dialogs and info messages
    // land in a single list, calls, in the order they happened.
    std::shared_ptr<test::FakeUi> ui;
    std::shared_ptr<test::FakeUrlOpener> opener;

    // Builds the body of a token reply. A null refresh leaves the refreshToken key out altogether
    // instead of writing a JSON null, which is what replyWithoutRefreshToken() relies on.
    QByteArray tokenReply(const QString &access, const char *refresh = "refresh-1")
    {
        json data = {{"accessToken", access.toStdString()}};
        if (refresh)
            data["refreshToken"] = refresh;
        return QByteArray::fromStdString(json{{"success", true}, {"data", data}}.dump());
    }

private Q_SLOTS:
    // Runs once, before the first init(), which already needs env to clear the store.
    void initTestCase()
    {
        env = std::make_unique<test::SessionEnvironment>(server.baseUrl());
        test::startQuietSession();
    }
    // Qt Test calls this before every test function and again before every data row, so each row
    // starts with empty call lists, an empty store and no recorded requests.
    void init()
    {
        ui = std::make_shared<test::FakeUi>();
        opener = std::make_shared<test::FakeUrlOpener>();
        UiNavigator::setInstance(ui);
        Notifier::setInstance(ui);
        UrlOpener::setInstance(opener);
        env->store().clear();
        server.reset();
        // Automatic starts are limited to one per interval, 10 seconds by default. Without this
        // call the rows of rejectedLinks() that expect a new attempt would be held back by the
        // attempt of the row before.
        OAuthService::forgetAutomaticStarts();
    }
    void cleanupTestCase()
    {
        UiNavigator::setInstance(nullptr);
        Notifier::setInstance(nullptr);
        UrlOpener::setInstance(nullptr);
        env.reset();
    }

    // Unpadded base64url carries 6 bits per character, so 32 bytes (256 bits) take 43 characters
    // and 16 bytes (128 bits) take 22. A challenge is a SHA-256 digest of 32 bytes and therefore
    // also has 43. The alphabet check rules out '+', '/' and '=' padding, which would need
    // escaping in the authorize address. The last two checks on fresh values show that neither the
    // verifier nor the state is constant.
    void pkceValues()
    {
        const QRegularExpression alphabet(QStringLiteral("^[A-Za-z0-9_-]+$"));
        const QString verifier = OAuthService::generateCodeVerifier();
        QCOMPARE(verifier.size(), 43);
        QVERIFY(alphabet.match(verifier).hasMatch());
        QCOMPARE(OAuthService::generateCodeChallenge(verifier).size(), 43);
        QVERIFY(alphabet.match(OAuthService::generateCodeChallenge(verifier)).hasMatch());
        const QString state = OAuthService::generateState();
        QCOMPARE(state.size(), 22);
        QVERIFY(alphabet.match(state).hasMatch());
        QVERIFY(OAuthService::generateCodeVerifier() != verifier);
        QVERIFY(OAuthService::generateState() != state);
        // S256 of a fixed verifier, as computed by an independent SHA-256 and base64url.
        QCOMPARE(OAuthService::generateCodeChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFrFFWEjXk")),
                 QStringLiteral("qulX50vNlvOJCkcHrVOLVJsmoqK5cSECfnXMz0PS4vo"));
    }

    // The state is read back from the store and the challenge is recomputed from the verifier held
    // in memory, so the comparison proves that the address sent to the browser belongs to the
    // values kept for the return link. The address is compared as a whole, which also fixes the
    // order of its parameters.
    void startOAuthFlowOpensAuthorizePage()
    {
        test::ConsoleCapture console;
        test::await(OAuthService::startOAuthFlow());
        QCOMPARE(console.lines(), QStringList({"Chay OAuthFlow"}));
        QCOMPARE(opener->opened.size(), 1);
        const QString state = env->store().value("oauth_state");
        const QString challenge = OAuthService::generateCodeChallenge(OAuthService::pendingCodeVerifier().value());
        QCOMPARE(opener->opened.first(), server.baseUrl() + "/oauth2/authorize?code_challenge=" + challenge + "&state=" + state);
    }

    // A browser that cannot be launched yields a console line and no dialog. The state written for
    // the attempt stays in the store.
    void startOAuthFlowWithoutBrowser()
    {
        opener->launchable = false;
        test::ConsoleCapture console;
        test::await(OAuthService::startOAuthFlow());
        QCOMPARE(console.lines(), QStringList({"Chay OAuthFlow", QString::fromUtf8("Error: Không thể mở trình duyệt!")}));
        QVERIFY(opener->opened.isEmpty());
        QVERIFY(env->store().contains("oauth_state"));
    }

    // Each row gives a link, the stored state (empty means none), the expected interface calls,
    // the number of browser starts and the one console line. register=true is decided before the
    // state: it starts a new attempt without a dialog even when the state is OLD, while
    // register=yes counts as an ordinary link and fails for its missing state. A link with the
    // right state but no code gets its own dialog and starts nothing.
    void rejectedLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<int>("newAttempts");
        QTest::addColumn<QString>("line");
        QTest::newRow("no state") << "nameapp://callback?code=c1" << "S1" << QStringList{"dialog(Code: State)"} << 1 << "Chay OAuthFlow";
        QTest::newRow("wrong state") << "nameapp://callback?code=c1&state=OLD" << "S1" << QStringList{"dialog(Code: State)"} << 1 << "Chay OAuthFlow";
        QTest::newRow("nothing stored") << "nameapp://callback?code=c1&state=S1" << "" << QStringList{"dialog(Code: State)"} << 1 << "Chay OAuthFlow";
        QTest::newRow("registration return") << "nameapp://callback?register=true" << "S1" << QStringList{} << 1 << "Chay OAuthFlow";
        QTest::newRow("registration with wrong state") << "nameapp://x/y?register=true&state=OLD" << "S1" << QStringList{} << 1 << "Chay OAuthFlow";
        QTest::newRow("register not true") << "nameapp://callback?register=yes" << "S1" << QStringList{"dialog(Code: State)"} << 1 << "Chay OAuthFlow";
        QTest::newRow("no code") << "nameapp://callback?state=S1" << "S1" << QStringList{"dialog(Code: AuthCode)"} << 0 << "Code: AuthCode";
    }
    void rejectedLinks()
    {
        QFETCH(QString, link);
        QFETCH(QString, stored);
        QFETCH(QStringList, calls);
        QFETCH(int, newAttempts);
        QFETCH(QString, line);
        // An empty column must leave the key absent, not stored as an empty string.
        if (!stored.isEmpty())
            env->store().set("oauth_state", stored);
        QObject screen;
        OAuthService service;
        service.handleInitialUri(&screen);
        // Capturing starts after the subscription, so the single expected line can only come from
        // handling the link.
        test::ConsoleCapture console;
        DeepLinkStream::instance().deliver(link);
        QTRY_COMPARE(opener->opened.size(), newAttempts);
        QCOMPARE(ui->calls, calls);
        QCOMPARE(console.lines(), QStringList({line}));
        // A refused link must not reach the token endpoint, and the subscription has to survive so
        // that a later genuine link is still heard.
        QVERIFY(server.requests().isEmpty());
        QVERIFY(service.isSubscribed());
        // Only the row without a new attempt can expect the old state, because starting an attempt
        // replaces it with a fresh one.
        if (newAttempts == 0)
            QCOMPARE(env->store().value("oauth_state"), stored);
    }

    // A page that keeps sending rejected links opens the browser at most once per interval; the
    // later links only show their dialog.
    void rejectedLinksRestartAtMostOncePerInterval()
    {
        // The defaults are pinned here because the rest of the test runs with a shortened
        // interval.
        QCOMPARE(OAuthService::Durations().automaticStartInterval, std::chrono::milliseconds(10000));
        QCOMPARE(OAuthService::Durations().codeExchange, std::chrono::milliseconds(10000));
        OAuthService::Durations shortened;
        shortened.automaticStartInterval = std::chrono::milliseconds(1000);
        OAuthService::setDurations(shortened);
        // A failing QCOMPARE returns from the function at once. The guard still puts the defaults
        // back then, so the one-second interval does not leak into later tests.
        const auto restore = qScopeGuard([] { OAuthService::setDurations({}); });
        env->store().set("oauth_state", "S1");
        QObject screen;
        OAuthService service;
        service.handleInitialUri(&screen);
        test::ConsoleCapture console;
        // The first link opens the browser. The other two arrive within the same second and are
        // held back, hence two "not restarted" lines and one opened address. Three links give only
        // two dialogs because the registration return shows none.
        for (const char *link : {"nameapp://callback?code=c&state=BAD", "nameapp://callback?code=c", "nameapp://callback?register=true"})
            DeepLinkStream::instance().deliver(link);
        QTRY_COMPARE(console.count("Sign-in not restarted: a new attempt started less than 1 seconds ago"), 2);
        QCOMPARE(opener->opened.size(), 1);
        QCOMPARE(ui->calls, QStringList({"dialog(Code: State)", "dialog(Code: State)"}));
        // Once the interval has passed, the next rejected link may open the browser again,
        // bringing the count from 1 to 2.
        test::runPast(shortened.automaticStartInterval);
        DeepLinkStream::instance().deliver("nameapp://callback?state=BAD");
        QTRY_COMPARE(opener->opened.size(), 2);
        // The button is no automatic start: it always opens the browser.
        test::await(OAuthService::startOAuthFlow());
        QCOMPARE(opener->opened.size(), 3);
    }

    // A credential store that refuses (no keyring, a cancelled prompt): the genuine link is still
    // accepted from the attempt kept in memory, the user is signed in for this run and told once
    // why it will not be remembered, and nothing loops.
    void storeRefusesSignIn_data()
    {
        // The unavailable flag selects the wording of the message: no keyring at all, or a keyring
        // that refused. In the last row only the write of oauth_state fails, so the tokens are
        // stored normally and there is nothing to tell the user.
        QTest::addColumn<QString>("failure"); // "all" or the one key whose writes fail
        QTest::addColumn<bool>("unavailable");
        QTest::addColumn<QStringList>("told");
        QTest::newRow("no keyring") << "all" << true
                                    << QStringList{"HomePage(Ann)", "info(You are signed in, but only until Mosswick closes: no keyring is available to remember the sign-in.)"};
        QTest::newRow("keyring prompt cancelled") << "all" << false
                                                  << QStringList{"HomePage(Ann)", "info(You are signed in, but only until Mosswick closes: the keyring refused to keep the sign-in.)"};
        QTest::newRow("only the state refused") << "oauth_state" << false << QStringList{"HomePage(Ann)"};
    }
    void storeRefusesSignIn()
    {
        QFETCH(QString, failure);
        QFETCH(bool, unavailable);
        QFETCH(QStringList, told);
        if (failure == "all")
            env->store().failAll("Cancelled by user", unavailable);
        else
            env->store().failOn(MemorySecureStore::Operation::Write, failure, "Cancelled by user", unavailable);
        test::ConsoleCapture console;
        test::await(OAuthService::startOAuthFlow());
        QVERIFY(console.hasLine("fail to store key Cancelled by user"));
        QCOMPARE(opener->opened.size(), 1);
        // The state is taken from the opened address because the store refused to keep it. The
        // link can then match only the copy the service holds in memory.
        const QString state = QUrlQuery(QUrl(opener->opened.first())).queryItemValue("state");
        const QString access = test::userJwt(900);
        server.setReplies("/api/oauth2/token", {test::LoopbackHttpServer::json(201, tokenReply(access))});
        QObject screen;
        OAuthService service;
        service.handleInitialUri(&screen);
        DeepLinkStream::instance().deliver("nameapp://callback?code=the-code&state=" + state);
        QTRY_COMPARE(ui->calls, told);
        QCOMPARE(opener->opened.size(), 1); // no new attempt, no second prompt
        QCOMPARE(SessionService::instance().currentStatus(), SessionStatus::authenticated);
        // In the rows where every key fails, this value can come only from memory, which shows
        // that callers of TokenStorage get the token without knowing where it is kept.
        QCOMPARE(test::await(TokenStorage::getAccessToken()), std::optional(access));

        // Told once per run: a second sign-in says nothing more.
        ui->calls.clear();
        test::await(SessionService::instance().checkSessionAndRedirect(&screen, access, "refresh-2"));
        QCOMPARE(ui->calls, QStringList({"HomePage(Ann)"}));
        // Logging out has to drop the in-memory tokens as well. Otherwise getAccessToken() would
        // go on returning the old token although the store holds nothing.
        test::await(SessionService::instance().logout(&screen));
        QCOMPARE(test::await(TokenStorage::getAccessToken()), std::optional<QString>());
        QVERIFY(!TokenStorage::tokensOnlyInMemory());
        // The store outlives this row, so the injected failures have to be lifted for the tests
        // that follow.
        env->store().clearFailures();
    }

    // Follows a genuine sign-in through the start of the flow, the return link, the exchange and
    // the home page, then delivers the same link a second time.
    void acceptedLinkSignsIn()
    {
        test::await(OAuthService::startOAuthFlow());
        const QString state = env->store().value("oauth_state");
        const QString access = test::userJwt(900);
        server.setReplies("/api/oauth2/token", {test::LoopbackHttpServer::json(201, tokenReply(access))});
        QObject screen;
        OAuthService service;
        service.handleInitialUri(&screen);
        test::ConsoleCapture console;
        DeepLinkStream::instance().deliver("nameapp://callback?code=the-code&state=" + state);
        QTRY_COMPARE(ui->calls, QStringList({"HomePage(Ann)"}));
        // The state is good for one use: it is gone after the exchange, while both tokens are now
        // stored.
        QVERIFY(!env->store().contains("oauth_state"));
        QCOMPARE(env->store().value("access_token"), access);
        QCOMPARE(env->store().value("refresh_token"), QStringLiteral("refresh-1"));
        QCOMPARE(SessionService::instance().currentStatus(), SessionStatus::authenticated);
        // Success ends the subscription, unlike a rejected link or a failed exchange, which leave
        // it in place.
        QVERIFY(!service.isSubscribed());

        const auto requests = server.requestsTo("/api/oauth2/token");
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().header("content-type"), QByteArray("application/json"));
        const json body = json::parse(requests.first().body.toStdString());
        QStringList keys;
        for (const auto &item : body.items())
            keys << QString::fromStdString(item.key());
        // The body is parsed as ordered_json, so this comparison checks the order in which the
        // keys were sent as well as their names.
        QCOMPARE(keys, QStringList({"authorizationCode", "codeVerifier", "deviceName", "deviceIp"}));
        QCOMPARE(body["authorizationCode"].get<std::string>(), std::string("the-code"));
        QCOMPARE(QString::fromStdString(body["codeVerifier"].get<std::string>()), OAuthService::pendingCodeVerifier().value());
        QCOMPARE(body["deviceName"].get<std::string>(), std::string("test-pc"));
        // Only the length of the deviceIp value is fixed here, at 64 characters.
        QCOMPARE(body["deviceIp"].get<std::string>().size(), 64u);
        // Neither the authorization code nor the access token may appear in the console output of
        // a successful sign-in.
        QVERIFY(!console.text().contains("the-code"));
        QVERIFY(!console.text().contains(access));

        // The same link again reaches no handler of this screen.
        QVERIFY(!service.isSubscribed());
        DeepLinkStream::instance().deliver("nameapp://callback?code=the-code&state=" + state);
        // Nothing is expected to happen, so there is no condition to wait for. Queued work is run
        // first so that a late second request would show up in the count.
        test::runQueued();
        QCOMPARE(server.requestsTo("/api/oauth2/token").size(), 1);
    }

    // Only status 201 counts as success. Any other status logs the reply and then the general
    // exchange error, giving two lines, while a 201 with an unusable body logs one line naming
    // what is wrong with it.
    void exchangeFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("lines");
        const QString failed = QString::fromUtf8("Lỗi xử lý URI: Lỗi khi đổi mã!");
        QTest::newRow("200 is not 201") << 200 << QByteArray(R"({"success":false,"message":"nope"})")
                                        << QStringList{R"(Error response: 200 {"success":false,"message":"nope"})", failed};
        // A reply that carries tokens under another status: they never reach the console.
        QTest::newRow("200 with tokens") << 200 << tokenReply("ACCESS-SECRET", "REFRESH-SECRET")
                                         << QStringList{R"(Error response: 200 {"success":true})", failed};
        // Token keys are removed at every depth, whether spelled accessToken, refresh_token or
        // idToken. The array element that held only an idToken stays behind as an empty object,
        // and harmless fields such as error are kept for diagnosis.
        QTest::newRow("500 with tokens elsewhere")
            << 500 << QByteArray(R"({"error":"x","accessToken":"ACCESS-SECRET","detail":{"refresh_token":"REFRESH-SECRET","at":[{"idToken":"ACCESS-SECRET"}]}})")
            << QStringList{R"(Error response: 500 {"error":"x","detail":{"at":[{}]}})", failed};
        QTest::newRow("400") << 400 << QByteArray(R"({"error":"invalid_grant"})")
                             << QStringList{R"(Error response: 400 {"error":"invalid_grant"})", failed};
        // Text that is not JSON cannot be filtered by key, so only its size and content type are
        // logged: 6 + 12 + 13 + 7 = 38 bytes for the opening tag, "accessToken=", the value and
        // the closing tag.
        QTest::newRow("502 not JSON") << 502 << QByteArray("<html>accessToken=ACCESS-SECRET</html>")
                                      << QStringList{"Error response: 502 (38 bytes of application/json; charset=utf-8)", failed};
        QTest::newRow("201 not JSON") << 201 << QByteArray("<html>") << QStringList{QString::fromUtf8("Lỗi xử lý URI: the token reply is not a JSON object")};
        QTest::newRow("201 without data") << 201 << QByteArray(R"({"success":true})") << QStringList{QString::fromUtf8("Lỗi xử lý URI: the token reply has no data object")};
        QTest::newRow("201 data not object") << 201 << QByteArray(R"({"data":[1]})") << QStringList{QString::fromUtf8("Lỗi xử lý URI: the token reply has no data object")};
    }
    // Every failure ends in the same dialog, so the rows differ only in their console lines. The
    // service stays subscribed, and the state is already spent, which is why the same link
    // delivered again is treated as a wrong state and not exchanged twice.
    void exchangeFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QStringList, lines);
        env->store().set("oauth_state", "S1");
        server.setReplies("/api/oauth2/token", {test::LoopbackHttpServer::json(status, body)});
        QObject screen;
        OAuthService service;
        service.handleInitialUri(&screen);
        test::ConsoleCapture console;
        DeepLinkStream::instance().deliver("nameapp://callback?code=c&state=S1");
        QTRY_COMPARE(ui->calls, QStringList({"dialog(Code: URI Error [1])"}));
        QCOMPARE(console.lines(), lines);
        QVERIFY(!console.text().contains("ACCESS-SECRET"));
        QVERIFY(!console.text().contains("REFRESH-SECRET"));
        QVERIFY(!env->store().contains("oauth_state")); // cleared before the exchange
        QVERIFY(!env->store().contains("access_token"));
        QVERIFY(service.isSubscribed());

        // The repeated link is now refused and starts a new attempt.
        ui->calls.clear();
        DeepLinkStream::instance().deliver("nameapp://callback?code=c&state=S1");
        QTRY_COMPARE(opener->opened.size(), 1);
        QCOMPARE(ui->calls, QStringList({"dialog(Code: State)"}));
    }

    // A missing refresh token does not stop the sign-in. The key is written with an empty value,
    // and since value() alone does not show whether the key is there, contains() is checked too.
    void replyWithoutRefreshToken()
    {
        env->store().set("oauth_state", "S1");
        server.setReplies("/api/oauth2/token", {test::LoopbackHttpServer::json(201, tokenReply(test::userJwt(900), nullptr))});
        QObject screen;
        OAuthService service;
        service.handleInitialUri(&screen);
        DeepLinkStream::instance().deliver("nameapp://callback?code=c&state=S1");
        QTRY_COMPARE(ui->calls, QStringList({"HomePage(Ann)"}));
        QCOMPARE(env->store().value("refresh_token"), QString());
        QVERIFY(env->store().contains("refresh_token"));
    }

    // Calls the exchange directly, without a link or a state. With no pending verifier the
    // codeVerifier key is left out of the body, not sent as null or empty, so three of the usual
    // four keys remain.
    void exchangeWithoutVerifier()
    {
        OAuthService::setPendingCodeVerifier(std::nullopt);
        server.setReplies("/api/oauth2/token", {test::LoopbackHttpServer::json(201, tokenReply(test::userJwt(900)))});
        test::await(OAuthService::exchangeCodeForToken("c"));
        const json body = json::parse(server.requestsTo("/api/oauth2/token").first().body.toStdString());
        QVERIFY(!body.contains("codeVerifier"));
        QCOMPARE(body.size(), 3u);
    }

    // Both links are delivered before the test waits for anything. The first uses up the state, so
    // the second finds no match and is refused, leaving exactly one token request. The refusal and
    // the home page may be recorded in either order, so the calls are searched and counted instead
    // of compared as a list.
    void duplicateLinkDuringExchange()
    {
        env->store().set("oauth_state", "S1");
        server.setReplies("/api/oauth2/token", {test::LoopbackHttpServer::json(201, tokenReply(test::userJwt(900)))});
        QObject screen;
        OAuthService service;
        service.handleInitialUri(&screen);
        DeepLinkStream::instance().deliver("nameapp://callback?code=c&state=S1");
        DeepLinkStream::instance().deliver("nameapp://callback?code=c&state=S1");
        QTRY_VERIFY(ui->calls.contains("HomePage(Ann)"));
        QCOMPARE(ui->calls.count("dialog(Code: State)"), 1);
        QCOMPARE(server.requestsTo("/api/oauth2/token").size(), 1);
    }

    // An error on the stream shows a dialog but keeps the subscription, whereas the end of the
    // stream drops it. Both take effect before the deliver call returns, as the checks do not
    // wait.
    void streamErrorAndEnd()
    {
        QObject screen;
        OAuthService service;
        service.handleInitialUri(&screen);
        test::ConsoleCapture console;
        DeepLinkStream::instance().deliverError("pipe broken");
        QCOMPARE(ui->calls, QStringList({"dialog(Code: URI Error [2])"}));
        QVERIFY(service.isSubscribed());
        DeepLinkStream::instance().finish();
        QVERIFY(!service.isSubscribed());
        QCOMPARE(console.lines(), QStringList({"Error: pipe broken", "onDone"}));
    }

    void screenGoneShowsNoDialog()
    {
        env->store().set("oauth_state", "S1");
        auto screen = std::make_unique<QObject>();
        OAuthService service;
        service.handleInitialUri(screen.get());
        // The screen is destroyed while the service is still subscribed. The wrong state must
        // still start a new attempt, but neither that link nor the later stream error may show a
        // dialog for a screen that no longer exists.
        screen.reset();
        DeepLinkStream::instance().deliver("nameapp://callback?code=c&state=WRONG");
        QTRY_COMPARE(opener->opened.size(), 1);
        DeepLinkStream::instance().deliverError("e");
        QVERIFY(ui->calls.isEmpty());
    }

    // If the first subscription survived the second call, one link would be handled twice. The
    // link has a valid state but no code because that case leaves the stored state alone, so a
    // leftover handler would show the same dialog again.
    void resubscribingReplacesTheOldSubscription()
    {
        env->store().set("oauth_state", "S1");
        QObject screen;
        OAuthService service;
        service.handleInitialUri(&screen);
        service.handleInitialUri(&screen);
        DeepLinkStream::instance().deliver("nameapp://callback?state=S1");
        QTRY_COMPARE(ui->calls.size(), 1);
        // The wait above can end as soon as the first dialog appears. Running queued work
        // afterwards gives a second handler time to reveal itself before the final comparison.
        test::runQueued();
        QCOMPARE(ui->calls, QStringList({"dialog(Code: AuthCode)"}));
    }
};

// The guiless main creates a QCoreApplication, which provides the event loop without needing a
// display. The moc file is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestSessionOAuth)
#include "test_auth_oauth.moc"
