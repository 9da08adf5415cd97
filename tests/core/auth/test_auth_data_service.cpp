// The catalogue fetch: the request, every failure row and the all-or-nothing conversion.
#include "await_task.h"
#include "event_waits.h"
#include "console_capture.h"
#include "core/auth/session_service.h"
#include "core/socketio/socket_io_client.h"
#include "config/app_config.h"
#include "core/catalogue/catalogue_cache.h"
#include "core/auth/data_service.h"
#include "core/net/http_reply.h"
#include "core/platform/memory_secure_store.h"
#include "fake_device_sources.h"
#include "fake_ui.h"
#include "session_fixture.h"
#include "loopback_http_server.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace mosswick;
using json = nlohmann::ordered_json;

using test::statusesOf;

namespace {
const char *fullCatalogue =
    R"({"success":true,"data":{"plugins":[{"id":101,"title":"Colour Match","imageDesc":"d","linkDownload":"http://x/p.zip","version":"1.4.2","bannerImage":"b","size":10,"type":"Premiere Pro"}],)"
    R"("packs":[{"id":201,"title":"LUTs","bannerImage":"images/l.png","imageDesc":"i","version":2.0,"linkDownload":"http://x/l.zip","size":3,"type":"Premiere Pro","sha256":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"},{"id":202,"title":"Caf\u00e9"}],)"
    R"("inhousePacks":[{"id":301,"title":"House"}]}})";
} // namespace

// Runs the real DataService and SessionService against a loopback HTTP server, with a fake UI that
// records calls. A test scripts the server's replies, fetches, then checks four traces: the
// returned catalogue, the session statuses seen by a signal spy, the console lines and the UI
// calls. SessionService is a singleton that outlives each test, so init() has to put its status,
// the store and the API address back before every test and every data row.
class TestSessionCatalogue : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::SessionEnvironment> env;
    test::LoopbackHttpServer server;
    // One object serves as both navigator and notifier, so its call list shows redirects and
    // notices together.
    std::shared_ptr<test::FakeUi> ui;
    // Set by refreshWorks() and compared later with the bearer token of the catalogue request.
    QString freshToken;

    // Scripts a successful refresh. init() stores an access token that has already expired, so a
    // fetch asks for this one first; a test that expects the catalogue request to be sent must
    // call this beforehand.
    void refreshWorks()
    {
        freshToken = test::userJwt(900);
        server.setReplies("/api/auth/refresh-token",
                          {test::LoopbackHttpServer::json(200, QByteArray::fromStdString(json{{"success", true}, {"data", {{"accessToken", freshToken.toStdString()}}}}.dump()))});
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The environment is created from the server's address, so the server member has to exist
        // first.
        env = std::make_unique<test::SessionEnvironment>(server.baseUrl());
        test::startQuietSession();
    }
    void init()
    {
        ui = std::make_shared<test::FakeUi>();
        UiNavigator::setInstance(ui);
        Notifier::setInstance(ui);
        env->store().clear();
        // The negative lifetime makes the stored token expired, which sends the fetches below
        // through the refresh.
        env->store().set("access_token", test::userJwt(-10));
        env->store().set("refresh_token", "refresh-1");
        server.reset();
        // Some tests point the address at a port where nothing listens. Setting it back here
        // rather than at their end also covers a test that a failed check left early.
        env->setApiBase(server.baseUrl());
        // Runs before a test creates its spy, so this reset does not appear in the recorded
        // statuses.
        SessionService::instance().updateSessionStatus(SessionStatus::unauthenticated);
    }
    void cleanupTestCase()
    {
        // Both holders let go of the fake UI before the environment is torn down.
        UiNavigator::setInstance(nullptr);
        Notifier::setInstance(nullptr);
        env.reset();
    }

    void fetchesWithFreshToken()
    {
        refreshWorks();
        server.setReplies("/plugins-and-packs", {test::LoopbackHttpServer::json(200, fullCatalogue)});
        QSignalSpy spy(&SessionService::instance(), &SessionService::sessionStatus);
        DataService service;
        const Catalogue catalogue = test::await(service.fetchPluginsAndPacks(nullptr));
        QVERIFY(!service.failed());
        QCOMPARE(catalogue.plugins.size(), 1);
        QCOMPARE(catalogue.plugins.first().version, QStringLiteral("1.4.2"));
        QCOMPARE(catalogue.packs.size(), 2);
        // The reply gives this version as a number; the text must keep the decimal and read "2.0",
        // not "2".
        QCOMPARE(catalogue.packs.first().version, QStringLiteral("2.0"));
        QCOMPARE(catalogue.packs.at(1).title, QStringLiteral("Caf\u00e9"));
        // The digest is optional: stated for one pack, absent elsewhere.
        QCOMPARE(catalogue.packs.first().sha256, QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"));
        QCOMPARE(catalogue.packs.at(1).sha256, QString());
        QCOMPARE(catalogue.plugins.first().sha256, QString());
        QCOMPARE(catalogue.inhousePacks.size(), 1);
        // The one status comes from the refresh. A successful catalogue load adds none of its own.
        QCOMPARE(statusesOf(spy), QList<SessionStatus>({SessionStatus::authenticated}));

        const auto requests = server.requests();
        // Exactly two requests, in this order: the refresh, then the catalogue with the token the
        // refresh returned. The space in the type must arrive as %20.
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(0).target, QByteArray("/api/auth/refresh-token"));
        QCOMPARE(requests.at(1).method, QByteArray("GET"));
        QCOMPARE(requests.at(1).target, QByteArray("/plugins-and-packs?type=Premiere%20Pro"));
        QCOMPARE(requests.at(1).header("authorization"), "Bearer " + freshToken.toUtf8());
        // A GET without a body must not state a content type.
        QCOMPARE(requests.at(1).header("content-type"), QByteArray());
        QVERIFY(requests.at(1).body.isEmpty());
    }

    void replies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // setsError says whether the session status also turns to error, and line is the first
        // expected console line that begins with "Error" (empty for none). The two outcomes are
        // separate: a reply with success false, or with a record of the wrong type, fails the load
        // but leaves the session authenticated.
        QTest::addColumn<bool>("setsError");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("failed");
        // The reply has no inhousePacks at all, and the load still counts as successful.
        QTest::newRow("empty catalogue") << 200 << QByteArray(R"({"success":true,"data":{"plugins":[],"packs":[]}})") << false << "" << false;
        QTest::newRow("success false") << 200 << QByteArray(R"({"success":false,"data":{"plugins":[]}})") << false << "" << true;
        // The text "true" is not the boolean true, so the reply counts as refused.
        QTest::newRow("success as text") << 200 << QByteArray(R"({"success":"true","data":{}})") << false << "" << true;
        QTest::newRow("data null") << 200 << QByteArray(R"({"success":true,"data":null})") << false << "" << true;
        QTest::newRow("data missing") << 200 << QByteArray(R"({"success":true})") << false << "" << true;
        QTest::newRow("401") << 401 << QByteArray("{}") << true << "" << true;
        QTest::newRow("403") << 403 << QByteArray("{}") << true << "" << true;
        QTest::newRow("500") << 500 << QByteArray("{}") << true << "" << true;
        QTest::newRow("503") << 503 << QByteArray("") << true << "" << true;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << true << "Error fetching data: the catalogue reply is not JSON" << true;
        QTest::newRow("JSON array") << 200 << QByteArray("[1]") << true << "Error fetching data: the catalogue reply is not a JSON object" << true;
        // The brackets balance, so the depth alone is what makes this reply unacceptable. It must
        // be refused with the same line as text that is not JSON, rather than exhaust the stack.
        QTest::newRow("nested 20,000 deep") << 200 << QByteArray(R"({"success":true,"data":{"plugins":[{"id":1,"title":)") + QByteArray(20000, '[') + QByteArray(20000, ']') + "}]}}"
                                            << true << "Error fetching data: the catalogue reply is not JSON" << true;
        QTest::newRow("data not an object") << 200 << QByteArray(R"({"success":true,"data":[]})") << true << "Error fetching data: the catalogue reply's data is not an object" << true;
        // The first plugin is valid and the second is not. The test expects an empty catalogue, so
        // one bad record discards the good ones before it.
        QTest::newRow("id as text") << 200 << QByteArray(R"({"success":true,"data":{"plugins":[{"id":1},{"id":"7"}]}})") << false
                                    << "Error processing response data: type 'string' is not a subtype of type 'int' of 'id'" << true;
        // The bad record is in packs, yet the valid plugin is dropped too: the conversion is all
        // or nothing across the lists.
        QTest::newRow("type as number") << 200 << QByteArray(R"({"success":true,"data":{"plugins":[{"id":1}],"packs":[{"id":2,"type":3}]}})") << false
                                        << "Error processing response data: type 'number' is not a subtype of type 'String' of 'type'" << true;
    }
    void replies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, setsError);
        QFETCH(QString, line);
        QFETCH(bool, failed);
        refreshWorks();
        server.setReplies("/plugins-and-packs", {test::LoopbackHttpServer::json(status, body)});
        QSignalSpy spy(&SessionService::instance(), &SessionService::sessionStatus);
        // Capturing has to begin before the fetch, since the lines are written while it runs.
        test::ConsoleCapture console;
        DataService service;
        const Catalogue catalogue = test::await(service.fetchPluginsAndPacks(nullptr));
        QVERIFY(catalogue.isEmpty());
        // An empty catalogue and a failed load look alike; only the service can tell them apart.
        QCOMPARE(service.failed(), failed);
        // The refresh always succeeds in these rows, so authenticated comes first and error, where
        // expected, follows it.
        QList<SessionStatus> expected{SessionStatus::authenticated};
        if (setsError)
            expected << SessionStatus::error;
        QCOMPARE(statusesOf(spy), expected);
        const QStringList lines = console.lines().filter(QRegularExpression("^(Error|Stack)"));
        if (line.isEmpty())
            QVERIFY(lines.isEmpty());
        else
            QCOMPARE(lines.first(), line);
        // value(1) gives an empty string when there is no second line, so a missing stack trace
        // fails the check instead of reading past the list.
        if (line.startsWith("Error fetching data: "))
            QVERIFY(lines.value(1).startsWith("Stack trace: "));
        QVERIFY(ui->calls.isEmpty());
    }

    // The server's own refusal of the refresh token signs out, whatever form it takes.
    void failedRefreshSignsOut_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("401") << 401 << QByteArray("{}");
        QTest::newRow("400 invalid_grant") << 400 << QByteArray(R"({"error":"invalid_grant","error_description":"expired"})");
        // A refusal can come with status 200: the JSON body saying success false is enough to end
        // the session.
        QTest::newRow("200 success false") << 200 << QByteArray(R"({"success":false,"message":"session ended"})");
    }
    void failedRefreshSignsOut()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        server.setReplies("/api/auth/refresh-token", {test::LoopbackHttpServer::json(status, body)});
        env->store().set("user_data", "{}");
        QSignalSpy spy(&SessionService::instance(), &SessionService::sessionStatus);
        // The spy is already listening, so this is the first entry in its list. Starting from
        // authenticated also makes the sign-out a real change of status.
        SessionService::instance().updateSessionStatus(SessionStatus::authenticated);
        QObject screen;
        // The temporary service lives until the end of the full expression, and await returns only
        // when the task is done, so the task does not outlive it.
        const Catalogue catalogue = test::await(DataService().fetchPluginsAndPacks(&screen));
        QVERIFY(catalogue.isEmpty());
        QCOMPARE(statusesOf(spy), QList<SessionStatus>({SessionStatus::authenticated, SessionStatus::unauthenticated}));
        // The login screen says why: the server ended the session.
        QTRY_COMPARE(ui->calls, QStringList({"redirectToLogin(false,Your session has ended. Please log in again.)"}));
        QVERIFY(SessionService::instance().signOutTold());
        // With the refresh refused, the catalogue must not be requested with the expired token.
        QVERIFY(server.requestsTo("/plugins-and-packs").isEmpty());
        QVERIFY(!env->store().contains("access_token"));
    }

    // The account's stored catalogue goes with every sign-out, the user's own and a deactivation's.
    void signOutRemovesTheStoredCatalogue_data()
    {
        QTest::addColumn<bool>("deactivated");
        QTest::newRow("sign-out") << false;
        QTest::newRow("deactivation") << true;
    }
    void signOutRemovesTheStoredCatalogue()
    {
        QFETCH(bool, deactivated);
        const QString file = AppConfig::storedCatalogueFile();
        // Makes sure the file lies below the cache folder set in the environment before anything
        // is written or deleted there.
        QVERIFY(file.startsWith(QString::fromLocal8Bit(qgetenv("XDG_CACHE_HOME"))));
        CatalogueCache::write(file, *CatalogueCache::accountOf(test::userJwt(900)), Catalogue{}, CatalogueCache::removals());
        // Without this check the test would also pass if the file had never been written.
        QVERIFY(QFile::exists(file));
        QObject screen;
        test::await(SessionService::instance().logout(&screen, deactivated));
        QVERIFY(!QFile::exists(file));
        // Only the deactivation leaves the flag set; after the user's own sign-out it must be
        // false.
        QCOMPARE(SessionService::instance().signOutTold(), deactivated);
    }

    // A refresh whose answer is not the API's (a server fault, a captive portal's page) leaves the
    // user offline with the session kept.
    void unansweredRefreshIsOffline_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        // The body says success false, as in a row of failedRefreshSignsOut, but the status is
        // 503. The status decides: this is a server fault and not a refusal, so the session stays.
        QTest::newRow("503") << 503 << QByteArray(R"({"success":false})") << QByteArray("application/json");
        QTest::newRow("captive portal page") << 200 << QByteArray("<html>Log in to the Wi-Fi</html>") << QByteArray("text/html");
    }
    void unansweredRefreshIsOffline()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        // Both flags at the end are off, so the server answers normally.
        // droppedConnectionIsAnError sets the last one and silentServerTimesOut the one before it.
        server.setReplies("/api/auth/refresh-token", {test::LoopbackHttpServer::Reply{status, body, contentType, false, false}});
        QSignalSpy spy(&SessionService::instance(), &SessionService::sessionStatus);
        QObject screen;
        const Catalogue catalogue = test::await(DataService().fetchPluginsAndPacks(&screen));
        QVERIFY(catalogue.isEmpty());
        // Offline is the only status: authenticated must not be reported before a refresh has
        // succeeded.
        QCOMPARE(statusesOf(spy), QList<SessionStatus>({SessionStatus::offline}));
        QCOMPARE(env->store().value("refresh_token"), QStringLiteral("refresh-1"));
        QVERIFY(server.requestsTo("/plugins-and-packs").isEmpty());
        QVERIFY(ui->calls.isEmpty());
        SessionService::instance().updateSessionStatus(SessionStatus::unauthenticated);
    }

    void unreachableRefreshIsOfflineNotSignedOut()
    {
        refreshWorks();
        // Read before the fetch, to show afterwards that the refresh token was left untouched.
        const QString refresh = env->store().value("refresh_token");
        // No server at all: the refresh cannot be asked, which does not end the session.
        env->setApiBase("http://127.0.0.1:9");
        QSignalSpy spy(&SessionService::instance(), &SessionService::sessionStatus);
        QObject screen;
        const Catalogue catalogue = test::await(DataService().fetchPluginsAndPacks(&screen));
        QVERIFY(catalogue.isEmpty());
        QCOMPARE(statusesOf(spy).last(), SessionStatus::offline);
        QVERIFY(!statusesOf(spy).contains(SessionStatus::unauthenticated));
        QCOMPARE(env->store().value("refresh_token"), refresh);
        // A redirect to the login screen may arrive through the event loop, as the waiting check
        // in failedRefreshSignsOut allows for. Queued calls run first, so that an empty list means
        // none was made.
        test::runQueued();
        QVERIFY(ui->calls.isEmpty());
    }

    void networkUnreachableIsOffline()
    {
        refreshWorks();
        // The server goes away between the refresh and the catalogue request.
        server.onRequest = [this](const test::LoopbackHttpServer::Request &) { env->setApiBase("http://127.0.0.1:9"); };
        // The hook moves the API address while the refresh request is being served. That request
        // still gets its answer, which gives authenticated; the catalogue request then finds no
        // server, which gives offline.
        QSignalSpy spy(&SessionService::instance(), &SessionService::sessionStatus);
        test::ConsoleCapture console;
        const Catalogue catalogue = test::await(DataService().fetchPluginsAndPacks(nullptr));
        // The hook would otherwise stay on the shared server and move the address in later tests
        // as well.
        server.onRequest = nullptr;
        QVERIFY(catalogue.isEmpty());
        QCOMPARE(statusesOf(spy), QList<SessionStatus>({SessionStatus::authenticated, SessionStatus::offline}));
        // Being offline is an expected state and writes no error line, unlike a connection that
        // breaks midway.
        QVERIFY(!console.anyLineStartsWith("Error fetching data"));
    }

    void droppedConnectionIsAnError()
    {
        refreshWorks();
        server.setReplies("/plugins-and-packs", {test::LoopbackHttpServer::Reply{200, "", "", false, true}});
        QSignalSpy spy(&SessionService::instance(), &SessionService::sessionStatus);
        test::ConsoleCapture console;
        QVERIFY(test::await(DataService().fetchPluginsAndPacks(nullptr)).isEmpty());
        // The server was reached and then dropped the connection, so the status is error; offline
        // is kept for a server that cannot be reached at all.
        QCOMPARE(statusesOf(spy).last(), SessionStatus::error);
        QVERIFY(console.anyLineStartsWith("Error fetching data: "));
    }

    void silentServerTimesOut()
    {
        refreshWorks();
        server.setReplies("/plugins-and-packs", {test::LoopbackHttpServer::Reply{200, "", "", true, false}});
        QSignalSpy spy(&SessionService::instance(), &SessionService::sessionStatus);
        test::ConsoleCapture console;
        DataService service;
        // Checks the default of ten seconds before the next line shortens it; 300 ms keeps the
        // test quick while the server stays silent.
        QCOMPARE(service.durations().catalogueRequest, std::chrono::milliseconds(10000));
        service.setDurations({std::chrono::milliseconds(300)});
        QVERIFY(test::await(service.fetchPluginsAndPacks(nullptr)).isEmpty());
        QVERIFY(service.failed());
        QCOMPARE(statusesOf(spy), QList<SessionStatus>({SessionStatus::authenticated, SessionStatus::error}));
        // The filter also lets "Request" through here, because the timeout writes a line of its
        // own before the general error line.
        const QStringList lines = console.lines().filter(QRegularExpression("^(Request|Error|Stack)"));
        QCOMPARE(lines.mid(0, 2), QStringList({"Request timed out", "Error fetching data: Request timed out"}));
        QVERIFY(lines.value(2).startsWith("Stack trace: "));
    }

    // The reply's data as records; a malformed part refuses the whole reply (no sizes).
    void parseReplyData_data()
    {
        QTest::addColumn<QByteArray>("data");
        // The sizes are those of plugins, packs and inhousePacks, in that order. An empty list
        // means the reply is refused, which differs from {0, 0, 0}, an accepted reply without
        // records.
        QTest::addColumn<QList<int>>("sizes");
        QTest::newRow("only plugins") << QByteArray(R"({"plugins":[{"id":1},{"id":2}]})") << QList<int>{2, 0, 0};
        // A null list counts as an empty one, and a record without any fields is still accepted.
        QTest::newRow("null lists") << QByteArray(R"({"plugins":null,"packs":null,"inhousePacks":[{}]})") << QList<int>{0, 0, 1};
        QTest::newRow("empty object") << QByteArray("{}") << QList<int>{0, 0, 0};
        QTest::newRow("list not an array") << QByteArray(R"({"plugins":[{"id":1}],"packs":{"id":2}})") << QList<int>{};
        QTest::newRow("element not an object") << QByteArray(R"({"plugins":[{"id":1},5]})") << QList<int>{};
        // The fault is in the last list, after two valid ones, and still nothing of the reply may
        // be returned.
        QTest::newRow("bad title in the last list") << QByteArray(R"({"plugins":[{"id":1}],"packs":[{"id":2}],"inhousePacks":[{"title":false}]})") << QList<int>{};
    }
    void parseReplyData()
    {
        QFETCH(QByteArray, data);
        QFETCH(QList<int>, sizes);
        // Wraps the row's data in a successful envelope, so acceptance depends on the data alone.
        // parseReply is static and is called without the server or a session.
        const HttpReply reply{200, QByteArray(R"({"success":true,"data":)") + data + '}', QStringLiteral("application/json")};
        const std::optional<Catalogue> catalogue = DataService::parseReply(reply);
        QCOMPARE(catalogue.has_value(), !sizes.isEmpty());
        if (catalogue)
            QCOMPARE((QList<int>{int(catalogue->plugins.size()), int(catalogue->packs.size()),
                                 int(catalogue->inhousePacks.size())}),
                     sizes);
    }
};

// The fake UI stands in for the screens, so a QCoreApplication without Qt Gui is enough to run
// these tests.
QTEST_GUILESS_MAIN(TestSessionCatalogue)
#include "test_auth_data_service.moc"
