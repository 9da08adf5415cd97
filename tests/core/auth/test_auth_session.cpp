// The session service: statuses, the initial check, sign-in completion, sign-out, error handling.
#include "await_task.h"
#include "event_waits.h"
#include "console_capture.h"
#include "core/errors.h"
#include "core/auth/offline_recovery.h"
#include "core/auth/session_service.h"
#include "core/auth/token_storage.h"
#include "core/platform/memory_secure_store.h"
#include "core/socketio/socket_io_client.h"
#include "fake_device_sources.h"
#include "fake_socket_io_server.h"
#include "fake_ui.h"
#include "session_fixture.h"
#include "loopback_http_server.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace mosswick;
using json = nlohmann::ordered_json;
using Op = MemorySecureStore::Operation;

using test::statusesOf;

// Runs the real session service against a loopback API server, an in-memory secure store and a
// fake user interface, and judges it by its status signals, its console lines, the requests that
// arrived and the calls the interface recorded. The environment and the servers live for the whole
// class, while init clears their state before each test and each data row. A typical test fills
// the store, creates a service, waits for its initial check and only then acts. The order matters,
// because the check reads the store and publishes a status of its own.
class TestSessionService : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::SessionEnvironment> env;
    // Plays the API: replies are set per path, and the requests received can be read back by path.
    // Being shared, it keeps its onRequest handler until a test takes it away.
    test::LoopbackHttpServer server;
    QTcpServer silent; // accepts connections and never answers: a socket that stays "opening"
    std::shared_ptr<test::FakeUi> ui;

    // With reconnection off and a limit of 600000 ms, ten minutes, the client neither retries nor
    // gives up during a test. The port is known only once silent is listening, so this cannot be
    // called before initTestCase.
    SocketIoOptions silentSocket()
    {
        SocketIoOptions options;
        options.url = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()));
        options.reconnection = false;
        options.timeout = 600000;
        return options;
    }
    // Returns only after the initial check has finished, so a spy attached afterwards sees just
    // what the test itself causes. What the store holds at this moment decides the starting
    // status: error when it is empty, authenticated with a valid token.
    std::unique_ptr<SessionService> makeService()
    {
        auto service = std::make_unique<SessionService>(silentSocket());
        test::await(service->initialCheckDone());
        return service;
    }
    // Puts the traces of a sign-in in place: three store entries and the token file. The sign-out
    // tests call it after makeService, so the initial check still runs on an empty store. A
    // QVERIFY that fails in here leaves only this helper; the calling test is marked as failed but
    // goes on.
    void storeSignedIn()
    {
        env->store().set("access_token", test::userJwt(900));
        env->store().set("refresh_token", "refresh-1");
        env->store().set("user_data", "{}");
        QVERIFY(QDir().mkpath(QFileInfo(env->tokenFilePath()).absolutePath()));
        QFile file(env->tokenFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{}");
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Port 0 lets the system pick a free port, so parallel runs do not collide.
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        env = std::make_unique<test::SessionEnvironment>(server.baseUrl());
        DeviceSources::setInstance(std::make_shared<test::FakeDeviceSources>());
    }
    // Qt calls this before every test function and again for every data row. Injected store
    // failures, replies and a changed API address would otherwise carry over into the next test.
    void init()
    {
        ui = std::make_shared<test::FakeUi>();
        // One object serves as navigator and as notifier, so redirects and messages land in a
        // single list, calls, in the order they happened.
        UiNavigator::setInstance(ui);
        Notifier::setInstance(ui);
        env->store().clear();
        env->store().clearFailures();
        server.reset();
        env->setApiBase(server.baseUrl());
    }
    void cleanupTestCase()
    {
        UiNavigator::setInstance(nullptr);
        Notifier::setInstance(nullptr);
        env.reset();
    }

    void statusText()
    {
        QCOMPARE(sessionStatusText(SessionStatus::authenticated), QStringLiteral("SessionStatus.authenticated"));
        QCOMPARE(sessionStatusText(SessionStatus::unauthenticated), QStringLiteral("SessionStatus.unauthenticated"));
        QCOMPARE(sessionStatusText(SessionStatus::deactivated), QStringLiteral("SessionStatus.deactivated"));
        QCOMPARE(sessionStatusText(SessionStatus::offline), QStringLiteral("SessionStatus.offline"));
        QCOMPARE(sessionStatusText(SessionStatus::error), QStringLiteral("SessionStatus.error"));
    }

    // A status is signalled only when it changes, while the console line is written on every call:
    // two error updates give one signal and two lines.
    void updatesAreDeduplicated()
    {
        // With a valid token the service starts as authenticated. On an empty store it would start
        // as error, and the first update below would already be a repetition without a signal.
        env->store().set("access_token", test::userJwt(900));
        auto service = makeService();
        QSignalSpy spy(service.get(), &SessionService::sessionStatus);
        test::ConsoleCapture console;
        service->updateSessionStatus(SessionStatus::error);
        service->updateSessionStatus(SessionStatus::error);
        service->updateSessionStatus(SessionStatus::offline);
        QCOMPARE(statusesOf(spy), QList<SessionStatus>({SessionStatus::error, SessionStatus::offline}));
        QCOMPARE(console.count("Updating session status: SessionStatus.error"), 2);
        QCOMPARE(service->currentStatus(), SessionStatus::offline);
    }

    // Each row describes what the store holds, how the refresh endpoint answers and what the check
    // makes of it. An empty text means that the entry is not stored at all.
    void initialCheck_data()
    {
        QTest::addColumn<QString>("access");
        QTest::addColumn<QString>("refresh");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("disconnects");
        QTest::addColumn<int>("refreshStatus"); // 0: the refresh endpoint is not asked
        QTest::newRow("no token at all is an error") << "" << "" << int(SessionStatus::error) << false << 0;
        QTest::newRow("valid token") << test::userJwt(600) << "" << int(SessionStatus::authenticated) << false << 0;
        QTest::newRow("expired without refresh token") << test::userJwt(-60) << "" << int(SessionStatus::unauthenticated) << true << 0;
        // A token that cannot be read is an error, not an expired one: the stored refresh token is
        // not used and the endpoint is not asked.
        QTest::newRow("not a JWT") << "garbage" << "r" << int(SessionStatus::error) << false << 0;
        // Only the server's refusal signs out at start; a failing server is offline.
        QTest::newRow("expired, refresh refused") << test::userJwt(-60) << "r" << int(SessionStatus::unauthenticated) << true << 401;
        // A revoked or expired refresh token (OAuth invalid_grant) is the server's refusal too.
        QTest::newRow("expired, refresh 400 invalid_grant") << test::userJwt(-60) << "r" << int(SessionStatus::unauthenticated) << true << 400;
        QTest::newRow("expired, refresh 503") << test::userJwt(-60) << "r" << int(SessionStatus::offline) << false << 503;
        // A 200 whose body is not JSON brings no new token but is no refusal either, so it counts
        // like a failing server and the user is not signed out.
        QTest::newRow("expired, refresh 200 not JSON") << test::userJwt(-60) << "r" << int(SessionStatus::offline) << false << 200;
    }
    void initialCheck()
    {
        QFETCH(QString, access);
        QFETCH(QString, refresh);
        QFETCH(int, expected);
        QFETCH(bool, disconnects);
        QFETCH(int, refreshStatus);
        // Only the 400 carries a JSON reason; the other statuses get the same HTML body, so 401
        // and 503 are told apart by the status alone.
        if (refreshStatus)
            server.setReplies("/api/auth/refresh-token",
                              {test::LoopbackHttpServer::json(refreshStatus, refreshStatus == 400 ? R"({"error":"invalid_grant"})" : "<html>")});
        if (!access.isEmpty())
            env->store().set("access_token", access);
        if (!refresh.isEmpty())
            env->store().set("refresh_token", refresh);
        test::ConsoleCapture console;
        SessionService service(silentSocket());
        // Has to be attached before the wait below, which is why makeService is not used here: it
        // returns when the check's status has already been sent.
        QSignalSpy spy(&service, &SessionService::sessionStatus);
        test::await(service.initialCheckDone());
        // Published even when it equals the status the service started with.
        QCOMPARE(statusesOf(spy), QList<SessionStatus>({SessionStatus(expected)}));
        QVERIFY(console.hasLine("Current status: " + sessionStatusText(SessionStatus(expected))));
        QCOMPARE(console.hasLine("Socket disconnected successfully"), disconnects);
        // No connection without an access token to give it: none was opened at start.
        QVERIFY(!service.socket().opening() && !service.socket().connected());
        const QStringList lines = console.lines();
        // Takes two lines starting at the first match, so the completion line must follow
        // directly, with nothing logged in between.
        QCOMPARE(lines.mid(lines.indexOf(QRegularExpression("^Initializing socket.*")), 2),
                 QStringList({"Initializing socket connection to: " + silentSocket().url.toString(), "Socket initialization completed"}));
        QVERIFY(!console.hasLine("Socket connect() called"));
        // A refresh that brings no token is requested three times before the check decides, and
        // that holds for a refusal as much as for a failing server. The single reply set above
        // answers all three.
        QCOMPARE(server.requestsTo("/api/auth/refresh-token").size(), refreshStatus ? 3 : 0);
        QCOMPARE(env->store().value("refresh_token"), refresh); // the check itself never deletes
    }

    // A sign-out while the start-up check still waits for its refresh: the check's late result
    // is not published and stores nothing.
    void initialCheckDroppedBySignOut()
    {
        // The access token expired a minute ago, so the check cannot finish without a refresh, and
        // that gives the sign-out a moment to step in.
        env->store().set("access_token", test::userJwt(-60));
        env->store().set("refresh_token", "refresh-1");
        const QString fresh = test::userJwt(900);
        server.setReplies("/api/auth/refresh-token", {test::LoopbackHttpServer::json(200, QByteArray::fromStdString(json{{"success", true}, {"data", {{"accessToken", fresh.toStdString()}}}}.dump()))});
        server.setReplies("/api/oauth2/logout", {test::LoopbackHttpServer::json(200, "{}")});
        bool signedOut = false;
        // The handler must be in place before the service exists, because the check starts without
        // further calls. It therefore reaches the service through this pointer, which is set
        // before the event loop runs.
        SessionService *service = nullptr;
        QObject screen;
        // The sign-out starts when the refresh request reaches the server, before its reply.
        server.onRequest = [&](const test::LoopbackHttpServer::Request &request) {
            // The flag keeps it to one sign-out even if the refresh request is sent again.
            if (request.target.startsWith("/api/auth/refresh-token") && !signedOut) {
                signedOut = true;
                // Started but not waited for: this runs inside the server's handler, and the
                // refresh reply is still to be sent. That is why the checks further down poll for
                // its effects.
                service->logout(&screen);
            }
        };
        test::ConsoleCapture console;
        SessionService created(silentSocket());
        service = &created;
        QSignalSpy spy(&created, &SessionService::sessionStatus);
        test::await(created.initialCheckDone());
        // The handler refers to local variables of this test, while the server outlives them, so
        // it is removed before the first check that could return early.
        server.onRequest = nullptr;
        QVERIFY(signedOut);
        QTRY_VERIFY(!env->store().contains("refresh_token"));
        QTRY_VERIFY(ui->calls.contains("redirectToLogin(false,)")); // the sign-out's last step
        // Gives events already queued their turn, so a late status would reach the spy before it
        // is found empty.
        test::runQueued();
        QVERIFY(spy.isEmpty());
        QVERIFY(!env->store().contains("access_token"));
        QVERIFY(!QFile::exists(env->tokenFilePath()));
        QVERIFY(console.hasLine("Token refresh dropped: the session ended while its token was refreshed"));
        QVERIFY(console.hasLine("Initial status dropped: the session changed while it was read"));
    }

    // Both rows inject the same error name; the flag alone decides which message the user gets.
    void storeUnreadableAtStart_data()
    {
        QTest::addColumn<bool>("unavailable");
        QTest::addColumn<QString>("problem");
        QTest::newRow("no keyring") << true << "No keyring is available: a sign-in cannot be remembered on this computer.";
        QTest::newRow("keyring refuses") << false << "The keyring refused access: a saved sign-in cannot be read.";
    }
    void storeUnreadableAtStart()
    {
        QFETCH(bool, unavailable);
        QFETCH(QString, problem);
        env->store().set("access_token", test::userJwt(900));
        env->store().failAll("org.freedesktop.Secret.Error.IsLocked", unavailable);
        SessionService service(silentSocket());
        QSignalSpy told(&service, &SessionService::storeProblemChanged);
        test::await(service.initialCheckDone());
        // The stored token is valid, but it cannot be read. That is an error and not a missing
        // sign-in.
        QCOMPARE(service.currentStatus(), SessionStatus::error);
        QCOMPARE(service.storeProblem(), problem);
        QCOMPARE(told.size(), 1);
        env->store().clearFailures();
        // A second service on the same store, now working again, must report no problem: the
        // message belongs to the service that met the failure.
        SessionService working(silentSocket());
        test::await(working.initialCheckDone());
        QCOMPARE(working.storeProblem(), QString());
    }

    void expiredTokenRefreshedAtLaunch()
    {
        env->store().set("access_token", test::userJwt(-60));
        env->store().set("refresh_token", "refresh-1");
        const QString fresh = test::userJwt(900);
        server.setReplies("/api/auth/refresh-token", {test::LoopbackHttpServer::json(200, QByteArray::fromStdString(json{{"success", true}, {"data", {{"accessToken", fresh.toStdString()}}}}.dump()))});
        SessionService service(silentSocket());
        // The service that a test creates itself is also the one that instance() returns.
        QCOMPARE(&SessionService::instance(), &service);
        QSignalSpy spy(&service, &SessionService::sessionStatus);
        test::await(service.initialCheckDone());
        // The same status arrives twice, which is not a slip: updateSessionStatus drops
        // repetitions, but the initial check publishes its result even when nothing has changed.
        QCOMPARE(statusesOf(spy), QList<SessionStatus>({SessionStatus::authenticated, SessionStatus::authenticated}));
        QCOMPARE(env->store().value("access_token"), fresh);
    }

    void checkSessionAndRedirect()
    {
        auto service = makeService();
        QObject screen;
        // The tokens come as arguments and the store starts empty, so the user, the status and the
        // token file checked below all result from this call.
        test::await(service->checkSessionAndRedirect(&screen, test::userJwt(900), "refresh-1"));
        QCOMPARE(ui->calls, QStringList({"HomePage(Ann)"}));
        QCOMPARE(service->currentStatus(), SessionStatus::authenticated);
        QCOMPARE(service->currentUser()->id, QStringLiteral("7"));
        QVERIFY(QFile::exists(env->tokenFilePath()));
    }

    void checkSessionAndRedirectFailure_data()
    {
        QTest::addColumn<bool>("screenShown");
        QTest::newRow("screen shown") << true;
        QTest::newRow("screen gone") << false;
    }
    void checkSessionAndRedirectFailure()
    {
        QFETCH(bool, screenShown);
        auto service = makeService();
        auto screen = std::make_unique<QObject>();
        // A QPointer turns null when its object is destroyed, so in the second row the service
        // receives a null context, not a dangling one.
        QPointer<QObject> context(screen.get());
        if (!screenShown)
            screen.reset();
        test::ConsoleCapture console;
        test::await(service->checkSessionAndRedirect(context, "not-a-jwt", "refresh-1"));
        // The text has no dots and so is not the three parts of a JWT. The reader's message
        // "Invalid token" gains one prefix where the token is saved and another where the redirect
        // is handled.
        QVERIFY(console.hasLine("Error in checkSessionAndRedirect: Error saving token: Invalid token"));
        QCOMPARE(service->currentStatus(), SessionStatus::error);
        // The status becomes error in both rows, but the message and the redirect need a screen to
        // act on; without one the interface is left alone.
        QCOMPARE(ui->calls, screenShown ? QStringList({"error(Authentication error occurred)", "redirectToLogin(false,)"}) : QStringList());
    }

    void logoutSignsOut_data()
    {
        QTest::addColumn<bool>("deactivated");
        QTest::addColumn<QString>("redirect");
        QTest::newRow("plain") << false << "redirectToLogin(false,)";
        QTest::newRow("deactivated") << true << "redirectToLogin(true,Your account has been deactivated)";
    }
    // Follows a complete sign-out: the token file goes first, then the server is told, the store
    // entries are deleted and the user is redirected. The server's answer of 500 does not stop any
    // of it.
    void logoutSignsOut()
    {
        QFETCH(bool, deactivated);
        QFETCH(QString, redirect);
        auto service = makeService();
        storeSignedIn();
        // Not part of the signed-in session. It must survive, which shows that the sign-out
        // deletes its own entries one by one and does not clear the store.
        env->store().set("oauth_state", "s");
        // Kept now because the sign-out deletes it, and the request header and the console are
        // compared with it later.
        const QString access = env->store().value("access_token");
        server.setReplies("/api/oauth2/logout", {test::LoopbackHttpServer::json(500, "{}")}); // any status is accepted
        // The file is gone before the request is sent.
        bool fileGoneAtRequest = false;
        // Looks at the file at the moment the request arrives; a look after the sign-out could not
        // tell which of the two came first.
        server.onRequest = [&](const test::LoopbackHttpServer::Request &) { fileGoneAtRequest = !QFile::exists(env->tokenFilePath()); };
        QSignalSpy spy(service.get(), &SessionService::sessionStatus);
        QObject screen;
        test::ConsoleCapture console;
        test::await(service->logout(&screen, deactivated));
        server.onRequest = nullptr;
        // The redirect is queued for after the current event, so it may still be outstanding when
        // the awaited task has ended.
        QTRY_COMPARE(ui->calls, QStringList({redirect}));

        QVERIFY(fileGoneAtRequest);
        const auto requests = server.requestsTo("/api/oauth2/logout");
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().method, QByteArray("POST"));
        QCOMPARE(requests.first().header("authorization"), "Bearer " + access.toUtf8());
        QCOMPARE(requests.first().header("content-type"), QByteArray("application/json"));
        const json body = json::parse(requests.first().body.toStdString());
        // ordered_json keeps the order of the received text, so this checks that refreshToken is
        // sent as the first key.
        QCOMPARE(QString::fromStdString(body.begin().key()), QStringLiteral("refreshToken"));
        QCOMPARE(body.size(), 2u);
        QCOMPARE(body["refreshToken"].get<std::string>(), std::string("refresh-1"));
        QCOMPARE(body["deviceIp"].get<std::string>().size(), 64u);

        QVERIFY(!env->store().contains("access_token") && !env->store().contains("refresh_token") && !env->store().contains("user_data"));
        QVERIFY(env->store().contains("oauth_state"));
        QVERIFY(console.hasLine("Socket disconnected successfully"));
        QVERIFY(spy.isEmpty()); // logout leaves the status alone
        QVERIFY(!console.text().contains(access));
    }

    // Without a refresh token there is nothing to tell the server, so no request is sent, yet the
    // file and the access token are removed all the same.
    void logoutWithOnlyAccessToken()
    {
        auto service = makeService();
        storeSignedIn();
        // Empties only the store; the token file written by storeSignedIn stays, so its removal
        // can still be checked.
        env->store().clear();
        env->store().set("access_token", test::userJwt(900));
        QObject screen;
        test::await(service->logout(&screen));
        QTRY_COMPARE(ui->calls, QStringList({"redirectToLogin(false,)"}));
        QVERIFY(server.requests().isEmpty());
        QVERIFY(!QFile::exists(env->tokenFilePath()));
        QVERIFY(!env->store().contains("access_token"));
    }

    // The failed request is only logged. Signing out on this computer must not depend on the
    // server, so the tokens go and the redirect follows as usual.
    void logoutWhileServerUnreachable()
    {
        auto service = makeService();
        storeSignedIn();
        env->setApiBase("http://127.0.0.1:9");
        QObject screen;
        test::ConsoleCapture console;
        test::await(service->logout(&screen));
        QTRY_COMPARE(ui->calls, QStringList({"redirectToLogin(false,)"}));
        QVERIFY(console.anyLineStartsWith("API logout error: "));
        QVERIFY(!env->store().contains("refresh_token"));
    }

    void logoutScreenDisposedBeforeRedirect()
    {
        auto service = makeService();
        storeSignedIn();
        auto screen = std::make_unique<QObject>();
        // When this returns, the tokens are deleted but the redirect is still queued. Destroying
        // the screen in that gap must cancel the redirect and nothing else.
        test::await(service->logout(screen.get()));
        screen.reset(); // disposed before the step after the current event
        test::runQueued();
        QVERIFY(ui->calls.isEmpty());
        QVERIFY(!env->store().contains("access_token"));
    }

    void logoutFailureHandled()
    {
        auto service = makeService();
        storeSignedIn();
        // Makes the deletion of one entry fail, after the token file has already been removed; the
        // file check at the end relies on that order.
        env->store().failOn(Op::Remove, "refresh_token", "store locked");
        QObject screen;
        test::ConsoleCapture console;
        test::await(service->logout(&screen));
        QVERIFY(console.hasLine("Logout error: Error deleting tokens: store locked"));
        QVERIFY(console.hasLine("Redirecting to login"));
        // Compared at once, without polling: on failure the redirect is made before the awaited
        // task ends, and the message comes after it, so that it appears over the login screen.
        QCOMPARE(ui->calls, QStringList({"redirectToLogin(false,)", "error(Error occurred: Error deleting tokens: store locked)"}));
        QVERIFY(!QFile::exists(env->tokenFilePath()));
    }

    // The warning is shown once in the life of a service: the second identical network error adds
    // no call.
    void offlineWarningOncePerRun()
    {
        auto service = makeService();
        QObject screen;
        const auto offline = std::make_exception_ptr(NetworkSocketError(QStringLiteral("Connection refused")));
        service->handleError(&screen, offline);
        service->handleError(&screen, offline);
        QCOMPARE(ui->calls, QStringList({"warning()"}));
        QVERIFY(service->offlineWarningShown());
        // An ordinary error without a screen has nowhere to be shown, so the list must not grow.
        service->handleError(nullptr, std::make_exception_ptr(Error(QStringLiteral("x"))));
        QCOMPARE(ui->calls.size(), 1);
    }

    // A reconnect after a ping timeout (a machine back from sleep) reuses the old access token;
    // the server refuses it: one refresh, one more try with the new token. A second refusal stands.
    void refusedReconnectRefreshesOnce_data()
    {
        // One refusal is used up by the reconnect, so the try after the refresh succeeds. Five are
        // more than the service may use: the reconnect and the one further try are both refused
        // and the rest stay unused.
        QTest::addColumn<int>("refusals");
        QTest::addColumn<bool>("connectedAtEnd");
        QTest::newRow("refused once") << 1 << true;
        QTest::newRow("refused again after the refresh") << 5 << false;
    }
    void refusedReconnectRefreshesOnce()
    {
        QFETCH(int, refusals);
        QFETCH(bool, connectedAtEnd);
        test::FakeSocketIoServer sockets;
        SocketIoOptions options;
        options.url = QUrl(sockets.baseUrl());
        // Short delays keep the reconnect within the test's time limits; the longest, 200 ms, also
        // sets how long the end of the test waits.
        options.reconnectionDelay = 50;
        options.reconnectionDelayMax = 200;
        const QString old = test::userJwt(900);
        // The longer lifetime makes this token's text differ from the old one, so the checks can
        // tell which of the two was sent.
        const QString fresh = test::userJwt(1800);
        env->store().set("access_token", old);
        env->store().set("refresh_token", "refresh-1");
        server.setReplies("/api/auth/refresh-token", {test::LoopbackHttpServer::json(200, QByteArray::fromStdString(json{{"success", true}, {"data", {{"accessToken", fresh.toStdString()}}}}.dump()))});
        SessionService service(options);
        test::await(service.initialCheckDone());
        test::await(service.connectSocket());
        QTRY_VERIFY(service.socket().connected());
        // 40 opens a Socket.IO connect packet inside an Engine.IO message, and the token travels
        // in that packet. The last such frame therefore shows which token the newest attempt used.
        QVERIFY(sockets.received.filter("40").last().contains(old));

        // Set only now, after the first connection has been accepted, so that the refusals hit the
        // reconnect.
        sockets.refuseNext = refusals;
        sockets.sendPings = false; // the next ping never comes: "ping timeout"
        test::ConsoleCapture console;
        QTRY_VERIFY_WITH_TIMEOUT(console.hasLine("Socket disconnected. Reason: ping timeout"), 5000);
        // Without pings the new connection would time out as well, and a second disconnect would
        // blur the count of attempts.
        sockets.sendPings = true;
        QTRY_VERIFY_WITH_TIMEOUT(console.hasLine("Socket refused as unauthorised: refreshing the token once"), 5000);
        if (connectedAtEnd) {
            QTRY_VERIFY(service.socket().connected());
            QVERIFY(sockets.received.filter("40").last().contains(fresh));
        }
        // Past any reconnection still planned (twice the longest delay): nothing more is tried.
        test::runPast(std::chrono::milliseconds(2 * options.reconnectionDelayMax));
        QCOMPARE(service.socket().connected(), connectedAtEnd);
        // One refresh in both rows: a second refusal does not lead to another, which would
        // otherwise go on without end.
        QCOMPARE(server.requestsTo("/api/auth/refresh-token").size(), 1);
        QCOMPARE(console.count("Socket refused as unauthorised: refreshing the token once"), 1);
        QCOMPARE(env->store().value("access_token"), fresh);
        QVERIFY(!console.text().contains(fresh) && !console.text().contains(old));
    }

    // The login screen keeps no connection: without a token nothing is opened or kept, and the
    // first connectSocket with a token opens the one connection.
    void socketOnlyWithAToken()
    {
        // Its connections counter includes every connection ever made, so it also reveals one that
        // was opened and closed between two checks.
        test::FakeSocketIoServer sockets;
        SocketIoOptions options;
        options.url = QUrl(sockets.baseUrl());
        options.reconnectionDelay = 50;
        options.reconnectionDelayMax = 100;
        SessionService service(options);
        test::await(service.initialCheckDone());
        QCOMPARE(service.currentStatus(), SessionStatus::error); // no token stored at all
        test::ConsoleCapture console;
        // Ends normally without a token: the missing connection is a line in the console, not an
        // exception.
        test::await(service.connectSocket());
        QVERIFY(!service.socket().opening() && !service.socket().connected());
        QVERIFY(console.hasLine("Socket not connected: no access token"));

        const QString token = test::userJwt(900);
        env->store().set("access_token", token);
        test::await(service.connectSocket());
        QTRY_VERIFY(service.socket().connected());
        // Still the first connection, so neither the start nor the call without a token had opened
        // one.
        QCOMPARE(sockets.connections, 1);
        QVERIFY(sockets.received.filter("40").last().contains(token));

        // Signed out elsewhere: the next connectSocket closes the connection instead of keeping it.
        env->store().clear();
        // The service is not told about the cleared store. connectSocket reads the token anew each
        // time, finds none and closes what is open.
        test::await(service.connectSocket());
        QVERIFY(!service.socket().opening() && !service.socket().connected());
        QCOMPARE(sockets.connections, 1);
    }

    // A frame the client cannot decode: the status `error` (no stream error), the broken
    // connection closed, and a new one made within the back-off.
    void brokenFrameIsAStatusAndReconnects()
    {
        test::FakeSocketIoServer sockets;
        SocketIoOptions options;
        options.url = QUrl(sockets.baseUrl());
        options.reconnectionDelay = 50;
        options.reconnectionDelayMax = 100;
        env->store().set("access_token", test::userJwt(900));
        SessionService service(options);
        test::await(service.initialCheckDone());
        test::await(service.connectSocket());
        QTRY_VERIFY(service.socket().connected());
        // Attached once the connection stands, so the lists hold only what the broken frame causes
        // and not the statuses from the start.
        QSignalSpy statuses(&service, &SessionService::sessionStatus);
        QSignalSpy streamErrors(&service, &SessionService::sessionStatusError);
        test::ConsoleCapture console;
        // The 4 marks an Engine.IO message, but the g after it is no Socket.IO packet type, so the
        // client fails on the content and not on the transport.
        sockets.sendToAll(QStringLiteral("4garbage"));
        QTRY_COMPARE(statusesOf(statuses), QList<SessionStatus>({SessionStatus::error}));
        QVERIFY(console.hasLine("Socket error: parse error"));
        // Two in total: the one that was broken and its replacement.
        QTRY_COMPARE(sockets.connections, 2);
        QTRY_VERIFY(service.socket().connected());
        QVERIFY(streamErrors.isEmpty());
    }

    // Offline is not a dead end: while nothing answers the session keeps checking with its
    // back-off; once the API server answers, the refresh decides what the session is.
    void offlineRecovers_data()
    {
        QTest::addColumn<int>("refreshStatus");
        QTest::addColumn<int>("expected");
        // The same offline phase ends in two ways, depending only on how the refresh is answered
        // once the server can be reached.
        QTest::newRow("the service is back") << 200 << int(SessionStatus::authenticated);
        QTest::newRow("back, and the session was ended") << 400 << int(SessionStatus::unauthenticated);
    }
    void offlineRecovers()
    {
        QFETCH(int, refreshStatus);
        QFETCH(int, expected);
        const QString fresh = test::userJwt(1800);
        // Still valid for 900 seconds, so the initial check needs no refresh and the service
        // starts although its API cannot be reached.
        env->store().set("access_token", test::userJwt(900));
        env->store().set("refresh_token", "refresh-1");
        server.setReplies("/api/auth/refresh-token",
                          {test::LoopbackHttpServer::json(refreshStatus, refreshStatus == 200
                                                                         ? QByteArray::fromStdString(json{{"success", true}, {"data", {{"accessToken", fresh.toStdString()}}}}.dump())
                                                                         : QByteArray(R"({"error":"invalid_grant"})"))});
        env->setApiBase("http://127.0.0.1:9"); // nothing answers yet
        auto service = makeService();
        OfflineRecovery::Timing timing;
        // Two waits, 10 ms and 30 ms, take the place of the normal ones. They are set before the
        // status turns offline, since that is what starts the waiting.
        timing.steps = {std::chrono::milliseconds(10), std::chrono::milliseconds(30)};
        timing.probeLimit = std::chrono::seconds(5);
        service->offlineRecovery().setTiming(timing);
        service->updateSessionStatus(SessionStatus::offline);
        // Three checks with only two steps show that the checking goes on after the list of waits
        // has run out. The status must not change meanwhile.
        QTRY_VERIFY(service->offlineRecovery().checks() >= 3);
        QCOMPARE(service->currentStatus(), SessionStatus::offline);
        // The checks went to the dead address, so the working server has seen none of them.
        QVERIFY(server.requests().isEmpty());

        // The running service is not restarted or told: its next check has to pick up the new
        // address by itself.
        env->setApiBase(server.baseUrl());
        QTRY_COMPARE_WITH_TIMEOUT(int(service->currentStatus()), expected, 10000);
        QVERIFY(!server.requestsTo("/").isEmpty()); // the light request came first
        if (expected == int(SessionStatus::authenticated)) {
            QCOMPARE(env->store().value("access_token"), fresh);
        } else {
            // Here a refusal also deletes the stored tokens, unlike in the initial check, which
            // leaves them in place.
            QVERIFY(!env->store().contains("access_token") && !env->store().contains("refresh_token"));
        }
        // Not offline any more: no further checks.
        const int checks = service->offlineRecovery().checks();
        // A check may still be finishing when the status changes, so its end is awaited before the
        // counts are compared.
        QTRY_VERIFY(!service->offlineRecovery().checking());
        QCOMPARE(service->offlineRecovery().checks(), checks);
    }

    // Retry checks at once, however long the back-off's next wait.
    void offlineRetryChecksNow()
    {
        const QString fresh = test::userJwt(1800);
        env->store().set("access_token", test::userJwt(900));
        env->store().set("refresh_token", "refresh-1");
        server.setReplies("/api/auth/refresh-token",
                          {test::LoopbackHttpServer::json(200, QByteArray::fromStdString(json{{"success", true}, {"data", {{"accessToken", fresh.toStdString()}}}}.dump()))});
        auto service = makeService();
        OfflineRecovery::Timing timing;
        // With an hour until the first planned check, one that happens during the test can only
        // come from retryNow.
        timing.steps = {std::chrono::hours(1)};
        service->offlineRecovery().setTiming(timing);
        service->offlineRecovery().retryNow(); // not offline: nothing to do
        QCOMPARE(service->offlineRecovery().checks(), 0);
        service->updateSessionStatus(SessionStatus::offline);
        // Going offline only plans a check and does not make one at once, so the count of 1 at the
        // end belongs to the retry alone.
        QCOMPARE(service->offlineRecovery().checks(), 0);
        service->offlineRecovery().retryNow();
        QTRY_COMPARE(service->currentStatus(), SessionStatus::authenticated);
        QCOMPARE(service->offlineRecovery().checks(), 1);
    }

    // Other tests shorten these times, so the real values are fixed here. The console line says
    // "after 10 seconds" as a fixed text, which is true only while connectionCheck is 10000 ms.
    void durationsDefaults()
    {
        const SessionService::Durations durations;
        QCOMPARE(durations.connectionCheck, std::chrono::milliseconds(10000));
        QCOMPARE(durations.logoutRequest, std::chrono::milliseconds(10000));
    }

    // What counts is the state of the socket when the check falls due: still opening gives only
    // the console line, closed gives the status error as well, and a disconnect on purpose removes
    // the check beforehand.
    void connectCheckAfterTenSeconds_data()
    {
        QTest::addColumn<bool>("opening");
        QTest::addColumn<bool>("signedOut");
        QTest::newRow("still opening") << true << false;
        QTest::newRow("refused") << false << false;
        QTest::newRow("refused, then disconnected on purpose") << false << true;
    }
    // The row that is still opening uses the silent server; the two refused rows build a second
    // service whose address nothing listens on. Each refused branch returns early, so the lines at
    // the end belong to the opening row.
    void connectCheckAfterTenSeconds()
    {
        QFETCH(bool, opening);
        QFETCH(bool, signedOut);
        SessionService::Durations shortened;
        // The check comes after 300 ms, yet the console line expected below still says 10 seconds
        // because its text does not follow the setting.
        shortened.connectionCheck = std::chrono::milliseconds(300);
        env->store().set("access_token", test::userJwt(900));
        auto service = makeService();
        service->setDurations(shortened);
        if (!opening)
            service->socket().disconnect();
        QSignalSpy spy(service.get(), &SessionService::sessionStatus);
        test::ConsoleCapture console;
        if (!opening) {
            // Nothing listens there: the connection fails at once and stays closed.
            SocketIoOptions refused;
            refused.url = QUrl("http://127.0.0.1:9");
            refused.reconnection = false;
            auto other = std::make_unique<SessionService>(refused);
            other->setDurations(shortened);
            test::await(other->initialCheckDone());
            QSignalSpy otherSpy(other.get(), &SessionService::sessionStatus);
            test::await(other->connectSocket());
            // The check outlives the awaited call: connectSocket ends once the attempt has begun,
            // and the verdict comes later.
            QVERIFY(other->connectionCheckPending());
            if (signedOut) {
                // A sign-out disconnects on purpose: the pending check ends with nothing to report.
                QTRY_VERIFY(console.anyLineStartsWith("Socket connection error: "));
                test::await(other->disconnectSocket());
                QVERIFY(!other->connectionCheckPending());
                // Moves the status away from error, so a check that still fired would show as a
                // change back to it.
                other->updateSessionStatus(SessionStatus::unauthenticated);
                // Waits beyond the moment the check would have run; a shorter wait could not show
                // that it stays away.
                test::runPast(shortened.connectionCheck);
                QVERIFY(!console.hasLine("Socket connection timeout after 10 seconds"));
                QCOMPARE(other->currentStatus(), SessionStatus::unauthenticated);
                return;
            }
            QTRY_VERIFY(console.hasLine("Socket connection timeout after 10 seconds"));
            // The connection had already failed and reconnection is off, so the socket is closed
            // when the check looks, and that makes it an error.
            QCOMPARE(other->currentStatus(), SessionStatus::error);
            QVERIFY(console.anyLineStartsWith("Socket connection error: "));
            QVERIFY(!other->connectionCheckPending());
            return;
        }
        test::await(service->connectSocket());
        // The token read from the store is the only thing handed to the socket; an additional key
        // would make the comparison fail.
        QVERIFY(service->socket().auth().value() == json({{"accessToken", env->store().value("access_token").toStdString()}}));
        QTRY_VERIFY(console.hasLine("Socket connection timeout after 10 seconds"));
        QVERIFY(spy.isEmpty()); // still opening: no error status
    }

    // The check belongs to the screen that asked for the connection: it ends when the screen goes,
    // and a screen already gone when the token is read starts none.
    void connectCheckEndsWithItsScreen()
    {
        SessionService::Durations shortened;
        shortened.connectionCheck = std::chrono::milliseconds(300);
        env->store().set("access_token", test::userJwt(900));
        auto service = makeService();
        service->setDurations(shortened);
        test::ConsoleCapture console;
        auto screen = std::make_unique<QObject>();
        test::await(service->connectSocket(screen.get()));
        // Confirms that a check exists before the screen goes, or its absence afterwards would
        // prove nothing.
        QVERIFY(service->connectionCheckPending());
        screen.reset();
        // Holds straight after the destruction, with no event processed in between: the check ends
        // together with its screen.
        QVERIFY(!service->connectionCheckPending());
        test::runPast(shortened.connectionCheck);
        QVERIFY(!console.hasLine("Socket connection timeout after 10 seconds"));

        screen = std::make_unique<QObject>();
        // The task is kept, not awaited, so that the screen can be destroyed while the token is
        // still being read. The call then continues with its screen gone and must not start a
        // check.
        auto connecting = service->connectSocket(screen.get());
        screen.reset();
        test::await(std::move(connecting));
        QVERIFY(!service->connectionCheckPending());

        // Without a screen the check stays until the service ends it or goes.
        test::await(service->connectSocket());
        QVERIFY(service->connectionCheckPending());
        // Ends the check without touching the socket, which is how a check that has no screen can
        // be stopped early.
        service->cancelConnectionChecks();
        QVERIFY(!service->connectionCheckPending());
        test::runPast(shortened.connectionCheck);
        QVERIFY(!console.hasLine("Socket connection timeout after 10 seconds"));
    }
};

QTEST_GUILESS_MAIN(TestSessionService)
#include "test_auth_session.moc"
