// Token storage: the secure-store entries, the token file, the refresh request and its retries.
#include "await_task.h"
#include "console_capture.h"
#include "core/errors.h"
#include "core/auth/session_service.h"
#include "core/socketio/socket_io_client.h"
#include "core/auth/token_storage.h"
#include "core/platform/memory_secure_store.h"
#include "session_fixture.h"
#include "loopback_http_server.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using namespace mosswick;
using json = nlohmann::ordered_json;
using Op = MemorySecureStore::Operation;

// Checks how tokens are saved, read, deleted and refreshed, using an in-memory secure store that
// can be told to fail and a loopback HTTP server with prepared replies. A save goes to the store
// first and then to a token file that carries the user record without the tokens. The refresh
// tests go up in layers: a single request and its verdict, the retry wrapper, and the full refresh
// that stores the new token and publishes the session status. Token storage and the session
// service keep static state, so tests restore what they change, and init empties the store, the
// server and the file.
class TestSessionTokens : public QObject
{
    Q_OBJECT
    std::unique_ptr<test::SessionEnvironment> env;
    test::LoopbackHttpServer server;

private Q_SLOTS:
    void initTestCase()
    {
        // The API base is the loopback server, so refresh requests land in its log, where the
        // tests count them.
        env = std::make_unique<test::SessionEnvironment>(server.baseUrl());
        test::quietSessionService();
        test::await(SessionService::instance().initialCheckDone());
        // The session service makes a connection attempt of its own at the start. Waiting for its
        // end keeps a late request out of the counts that the tests make.
        QTRY_VERIFY(!SessionService::instance().socket().opening()); // its refused connection is over
        // The retry waits keep their order and their part in the schedule, shortened.
        TokenStorage::Durations shortened;
        // 20 and 40 ms stand in for the default 1000 and 2000 ms, so three attempts cost about 60
        // ms of waiting and not 3 seconds.
        shortened.retryWaits = {std::chrono::milliseconds(20), std::chrono::milliseconds(40)};
        TokenStorage::setDurations(shortened);
    }
    // Clears stored values and planned failures separately, as a failure left from one test would
    // hit the next. The API base and the tokens held in memory are not reset here; tests that
    // touch them clean up themselves.
    void init()
    {
        env->store().clear();
        env->store().clearFailures();
        server.reset();
        QFile::remove(env->tokenFilePath());
    }
    void cleanupTestCase()
    {
        // Default-constructed durations bring back the normal schedule, since the setting is
        // static and outlives this object.
        TokenStorage::setDurations({});
        env.reset();
    }

    // Looks at a freshly constructed object and not at the shortened setting in force, so it pins
    // the real defaults although initTestCase has changed the schedule.
    void durationsDefaults()
    {
        const TokenStorage::Durations durations;
        QCOMPARE(durations.refreshRequest, std::chrono::milliseconds(10000));
        QCOMPARE(durations.retryWaits[0], std::chrono::milliseconds(1000));
        QCOMPARE(durations.retryWaits[1], std::chrono::milliseconds(2000));
    }

    // Follows one successful save through all its results: the returned user, the order of the
    // writes, the stored record, and the file with its permissions.
    void saveTokenWritesStoreFileAndUserData()
    {
        const QString access = test::userJwt(600);
        test::ConsoleCapture console;
        const User user = test::await(TokenStorage::saveToken(access, QStringLiteral("refresh-1")));
        QCOMPARE(user.id, QStringLiteral("7"));
        QCOMPARE(user.name, QStringLiteral("Ann"));
        QCOMPARE(user.email, QStringLiteral("ann@example.com"));
        const QStringList expectedOrder{"write access_token", "write refresh_token", "write user_data"};
        // Only the last three journal entries are compared, so earlier operations do not matter.
        // The order does: the tokens go in before the user data, which saveTokenFailures relies
        // on.
        QCOMPARE(env->store().journal().mid(env->store().journal().size() - 3), expectedOrder);
        QCOMPARE(env->store().value("access_token"), access);
        QCOMPARE(env->store().value("refresh_token"), QStringLiteral("refresh-1"));

        const json userData = json::parse(env->store().value("user_data").toStdString());
        QStringList keys;
        for (const auto &item : userData.items())
            keys << QString::fromStdString(item.key());
        // The ordered JSON type keeps the keys as they were written, so this checks the order of
        // the fields too. The default JSON type would sort them.
        QCOMPARE(keys, QStringList({"accessToken", "refreshToken", "name", "email", "id", "isInhouseEditor", "timestamp"}));

        // The file: the same record without the tokens, compact.
        QFile file(env->tokenFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // Qt can report the current user's rights in addition to the owner's, so those two flags
        // are masked out. What is left must be exactly read and write for the owner; a single
        // group or other flag fails the test.
        QCOMPARE(file.permissions() & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);
        json withoutTokens = userData;
        withoutTokens.erase("accessToken");
        withoutTokens.erase("refreshToken");
        // Compares bytes, not parsed values: erasing keeps the order of the remaining keys, and
        // dump() without an indent writes no whitespace.
        QCOMPARE(text, QByteArray::fromStdString(withoutTokens.dump()));
        QVERIFY(!text.contains(' '));
        QVERIFY(!console.text().contains(access));
    }

    // The token file is plain text for any program of the user: whether the secure store took the
    // tokens or they live in memory for this run, the file never holds either of them.
    void tokenFileHoldsNoToken_data()
    {
        QTest::addColumn<QString>("failingKey"); // "*": every key; empty: none
        QTest::addColumn<bool>("unavailable");
        QTest::newRow("store takes the tokens") << "" << false;
        QTest::newRow("refresh token refused") << "refresh_token" << false;
        QTest::newRow("store refuses everything") << "*" << false;
        QTest::newRow("no keyring") << "*" << true;
    }
    // Saves tokens under the store failure named by the row, then searches the raw file text for
    // them. The file has to exist in each case, even when the store takes nothing.
    void tokenFileHoldsNoToken()
    {
        QFETCH(QString, failingKey);
        QFETCH(bool, unavailable);
        if (failingKey == QLatin1String("*"))
            env->store().failAll("locked", unavailable);
        else if (!failingKey.isEmpty())
            env->store().failOn(Op::Write, failingKey, "locked", unavailable);
        const QString access = test::userJwt(600);
        const QString refresh = QStringLiteral("refresh-secret-1");
        test::await(TokenStorage::saveToken(access, refresh));
        QFile file(env->tokenFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(!text.contains(access.toUtf8()));
        // A JWT has three parts joined by dots, and section 2 is the last: "h.p.s" gives "s". This
        // finds a leaked signature even where the full token does not appear.
        QVERIFY(!text.contains(access.section(QLatin1Char('.'), 2).toUtf8())); // not even the signature
        QVERIFY(!text.contains(refresh.toUtf8()));
        // Catches the field names as well: accessToken and refreshToken both contain this text, so
        // even an empty field would be found.
        QVERIFY(!text.contains("Token"));
        const json record = json::parse(text.toStdString());
        QCOMPARE(QString::fromStdString(record.at("name").get<std::string>()), QStringLiteral("Ann"));
        // The file holds the id as a number, whereas the User returned by a save has it as the
        // text "7".
        QVERIFY(record.at("id") == json(7));
        // The failures go first, so that the delete meets a working store. The delete itself is
        // needed because tokens kept in memory would otherwise last into the next row.
        env->store().clearFailures();
        test::await(TokenStorage::deleteToken());
    }

    // Opening an existing file for writing does not change its permissions, so a save must narrow
    // them itself. The file is first made readable by others to show that it does.
    void saveTokenTightensAnExistingFile()
    {
        QVERIFY(QDir().mkpath(QFileInfo(env->tokenFilePath()).absolutePath()));
        QFile old(env->tokenFilePath());
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("a much longer previous content that must not survive the rewrite");
        old.close();
        old.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        test::await(TokenStorage::saveToken(test::userJwt(600), QStringLiteral("r")));
        QFile file(env->tokenFilePath());
        QVERIFY(!(file.permissions() & QFile::ReadOther));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(json::accept(file.readAll().toStdString()));
    }

    // The two rows fail at different depths: the first text is no JWT at all, while the second is
    // one that can be decoded but has no user in its payload.
    void saveTokenFailures_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a JWT") << "not-a-jwt" << "Error saving token: Invalid token";
        QTest::newRow("payload without user") << test::makeJwt({{"exp", 1}}) << "Error saving token: the token's payload has no user object";
    }
    void saveTokenFailures()
    {
        QFETCH(QString, token);
        QFETCH(QString, message);
        test::ConsoleCapture console;
        try {
            test::await(TokenStorage::saveToken(token, QStringLiteral("r")));
            // Reached only if nothing was thrown. QFAIL records the failure and leaves the test.
            QFAIL("saveToken succeeded");
        } catch (const Error &error) {
            QCOMPARE(error.text(), message);
        }
        // The same message is both raised to the caller and written to the console.
        QVERIFY(console.hasLine(message));
        // Both tokens were written before the failure; neither the file nor user_data.
        QCOMPARE(env->store().value("access_token"), token);
        QVERIFY(env->store().contains("refresh_token"));
        QVERIFY(!env->store().contains("user_data"));
        QVERIFY(!QFile::exists(env->tokenFilePath()));
    }

    // A store that refuses the tokens: the sign-in holds for this run, from memory, and is
    // forgotten at the next delete; a later save into a working store ends the memory copy.
    void saveTokenStoreRefuses_data()
    {
        QTest::addColumn<QString>("failingKey"); // empty: every key
        QTest::addColumn<bool>("unavailable");
        QTest::newRow("refresh token refused") << "refresh_token" << false;
        QTest::newRow("access token refused") << "access_token" << false;
        QTest::newRow("no keyring") << "" << true;
        QTest::newRow("keyring refuses everything") << "" << false;
    }
    // Here an empty key stands for a failure of the whole store, unlike the "*" used in
    // tokenFileHoldsNoToken. The save has to succeed in each row and return the user, with only
    // the console line and the status telling that the tokens will not last.
    void saveTokenStoreRefuses()
    {
        QFETCH(QString, failingKey);
        QFETCH(bool, unavailable);
        if (failingKey.isEmpty())
            env->store().failAll("locked", unavailable);
        else
            env->store().failOn(Op::Write, failingKey, "locked", unavailable);
        const QString access = test::userJwt(600);
        test::ConsoleCapture console;
        const User user = test::await(TokenStorage::saveToken(access, "r"));
        QCOMPARE(user.name, QStringLiteral("Ann"));
        QVERIFY(console.hasLine("Tokens kept for this run only: locked"));
        // The reason is kept along with the tokens: a missing keyring gives unavailable, and a
        // keyring that said no gives refused.
        QCOMPARE(TokenStorage::tokensOnlyInMemory(),
                 std::optional(unavailable ? SecureStoreFailure::unavailable : SecureStoreFailure::refused));
        // Both tokens can be read back even when only one write was refused, so the pair stays
        // complete.
        QCOMPARE(test::await(TokenStorage::getAccessToken()), std::optional(access));
        QCOMPARE(test::await(TokenStorage::getRefreshToken()), std::optional(QStringLiteral("r")));
        QVERIFY(QFile::exists(env->tokenFilePath()));
        // The user data record contains the tokens too, so it must not reach the store once they
        // are kept in memory, even in the rows where its own write would not fail.
        QVERIFY(!env->store().contains("user_data"));
        QVERIFY(!console.text().contains(access));

        test::await(TokenStorage::deleteToken()); // never raises for tokens that only lived here
        QVERIFY(!TokenStorage::tokensOnlyInMemory());
        env->store().clearFailures();
        // The store can be read again at this point, so an answer of none shows that neither a
        // memory copy nor a stored entry survived the delete.
        QCOMPARE(test::await(TokenStorage::getRefreshToken()), std::optional<QString>());

        // The store works again: a new save goes there and the memory copy ends.
        test::await(TokenStorage::saveToken(access, "r2"));
        QVERIFY(!TokenStorage::tokensOnlyInMemory());
        QCOMPARE(env->store().value("refresh_token"), QStringLiteral("r2"));
        // Leaves no tokens behind for the next row.
        test::await(TokenStorage::deleteToken());
    }

    void deleteTokenKeepsStateAndFile()
    {
        test::await(TokenStorage::saveToken(test::userJwt(600), "r"));
        test::await(TokenStorage::saveState("state-1"));
        // The journal also holds the writes of the two saves, so only what comes after this
        // position belongs to the delete.
        const qsizetype before = env->store().journal().size();
        test::await(TokenStorage::deleteToken());
        const QStringList removals = env->store().journal().mid(before).filter(QStringLiteral("remove"));
        QCOMPARE(removals, QStringList({"remove access_token", "remove refresh_token", "remove user_data"}));
        QVERIFY(!env->store().contains("access_token") && !env->store().contains("user_data"));
        // The OAuth state belongs to a sign-in under way and not to the tokens, so a delete leaves
        // it alone. The token file stays as well.
        QCOMPARE(env->store().value("oauth_state"), QStringLiteral("state-1"));
        QVERIFY(QFile::exists(env->tokenFilePath()));
    }

    // The entries are removed one after another, and the first failure stops the run. With the
    // second removal denied, access_token is already gone, while refresh_token and user_data
    // remain.
    void deleteTokenFailureLeavesLaterEntries()
    {
        env->store().set("access_token", "a");
        env->store().set("refresh_token", "r");
        env->store().set("user_data", "{}");
        env->store().failOn(Op::Remove, "refresh_token", "denied");
        test::ConsoleCapture console;
        try {
            test::await(TokenStorage::deleteToken());
            QFAIL("deleteToken succeeded");
        } catch (const Error &error) {
            QCOMPARE(error.text(), QStringLiteral("Error deleting tokens: denied"));
        }
        QVERIFY(console.hasLine("Error deleting tokens: denied"));
        QVERIFY(!env->store().contains("access_token"));
        QVERIFY(env->store().contains("refresh_token") && env->store().contains("user_data"));
    }

    // The operation travels through the table as an int and is turned back into the enum by the
    // test. Each row breaks one operation on one key and names the line it must log.
    void readAndStateFailures_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("line");
        QTest::newRow("access token") << int(Op::Read) << "access_token" << "Error reading access token: boom";
        QTest::newRow("refresh token") << int(Op::Read) << "refresh_token" << "Error reading refresh token: boom";
        QTest::newRow("save state") << int(Op::Write) << "oauth_state" << "fail to store key boom";
        QTest::newRow("get state") << int(Op::Read) << "oauth_state" << "fail to read key boom";
        QTest::newRow("clear state") << int(Op::Remove) << "oauth_state" << "fail to delete key boom";
    }
    // Each row runs all five calls, though only one of them meets the planned failure. This shows
    // that the others carry on and that the line is logged exactly once.
    void readAndStateFailures()
    {
        QFETCH(int, operation);
        QFETCH(QString, key);
        QFETCH(QString, line);
        // The entry exists before the failure is set, so a reader that answers none does so
        // because of the failure and not because the key is missing.
        env->store().set(key, "value");
        env->store().failOn(Op(operation), key, "boom");
        test::ConsoleCapture console;
        // None of these raise; a reader whose store fails answers none.
        const auto access = test::await(TokenStorage::getAccessToken());
        const auto refresh = test::await(TokenStorage::getRefreshToken());
        test::await(TokenStorage::saveState("s"));
        const auto state = test::await(TokenStorage::getState());
        test::await(TokenStorage::clearState());
        if (key == "access_token")
            QVERIFY(!access);
        if (key == "refresh_token")
            QVERIFY(!refresh);
        // saveState has just succeeded in this row, so a state would be there to read if the read
        // itself did not fail.
        if (line.startsWith("fail to read"))
            QVERIFY(!state);
        QCOMPARE(console.count(line), 1);
    }

    // With an empty store there is nothing to send: both calls answer at once, and the server's
    // log stays empty.
    void refreshWithoutTokenSendsNothing()
    {
        QCOMPARE(test::await(TokenStorage::refreshToken()), std::optional<QString>());
        QCOMPARE(test::await(TokenStorage::handleTokenRefresh()), false);
        QVERIFY(server.requests().isEmpty());
    }

    // The last column is the complete console output expected, so an empty text means that the
    // reply must be passed over in silence. Several bodies contain the word "secret", which the
    // test then looks for in the log.
    void refreshReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("line");
        QTest::newRow("success") << 200 << QByteArray(R"({"success":true,"data":{"accessToken":"new-token","refreshToken":"other"}})") << "new-token" << "";
        QTest::newRow("success false") << 200 << QByteArray(R"({"success":false,"data":{"accessToken":"x"}})") << "" << "Refresh token failed with status: 200";
        // Only the JSON value true counts as success; the text "true" is treated as a failure.
        QTest::newRow("success as text") << 200 << QByteArray(R"({"success":"true","data":{"accessToken":"x"}})") << "" << "Refresh token failed with status: 200";
        QTest::newRow("data null") << 200 << QByteArray(R"({"success":true,"data":null})") << "" << "Refresh token failed with status: 200";
        // Success without a token gives none and logs nothing, unlike the row above, where the
        // data is null.
        QTest::newRow("accessToken missing") << 200 << QByteArray(R"({"success":true,"data":{}})") << "" << "";
        QTest::newRow("401 is silent") << 401 << QByteArray(R"({"success":false})") << "" << "";
        QTest::newRow("403 is silent") << 403 << QByteArray("{}") << "" << "";
        QTest::newRow("500") << 500 << QByteArray("{}") << "" << "Refresh token failed with status: 500";
        QTest::newRow("not JSON") << 200 << QByteArray("secret-token-in-garbage <html>") << "" << "Error during token refresh: the refresh reply is not JSON";
        // The brackets are balanced and the final braces close data and the root, so this is
        // well-formed JSON. It is turned down for its depth, with the same message as a reply that
        // is no JSON at all.
        QTest::newRow("nested 20,000 deep") << 200 << QByteArray(R"({"success":true,"data":{"accessToken":"secret-token","x":)") + QByteArray(20000, '[') + QByteArray(20000, ']') + "}}" << "" << "Error during token refresh: the refresh reply is not JSON";
        QTest::newRow("data not an object") << 200 << QByteArray(R"({"success":true,"data":"secret-token"})") << "" << "Error during token refresh: the refresh reply's data is not an object";
        QTest::newRow("accessToken not text") << 200 << QByteArray(R"({"success":true,"data":{"accessToken":5}})") << "" << "Error during token refresh: the refresh reply's accessToken is not a string";
    }
    void refreshReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        QFETCH(QString, line);
        env->store().set("refresh_token", "refresh-secret");
        server.setReplies("/api/auth/refresh-token", {test::LoopbackHttpServer::json(status, body)});
        test::ConsoleCapture console;
        const auto token = test::await(TokenStorage::refreshToken());
        // An empty text in the row stands for no token, because value_or maps none to an empty
        // string.
        QCOMPARE(token.value_or(QString()), expected);
        QCOMPARE(console.text().trimmed(), line);
        // Messages about a bad reply may say what is wrong with it but must not quote it, nor the
        // refresh token that was sent.
        QVERIFY(!console.text().contains("secret"));

        // A single call makes a single request, even on a 500; repeating is the work of withRetry.
        QCOMPARE(server.requests().size(), 1);
        const auto request = server.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/api/auth/refresh-token"));
        QCOMPARE(request.header("content-type"), QByteArray("application/json"));
        // The access token is not sent along: the refresh token in the body is the sole
        // credential.
        QCOMPARE(request.header("authorization"), QByteArray());
        QCOMPARE(request.body, QByteArray(R"({"refreshToken":"refresh-secret"})"));
        QVERIFY(!env->store().contains("access_token")); // refreshToken stores nothing
    }

    // What one refresh reply says about the session: only the API server's own refusal ends it;
    // a reply that never came or is not the API's leaves the user offline with the tokens kept.
    void refreshVerdicts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<bool>("drop");
        // Client errors count as a refusal even with an HTML body, except 408 and 429, which are
        // temporary. With status 200, a JSON object without success or a token is a refusal,
        // whereas a page or an array is not the API's answer and means offline. Server errors mean
        // offline whatever the body says.
        QTest::addColumn<QString>("verdict"); // "token", "refused" or "offline"
        // This local name hides the json type alias inside the function, so the bodies below are
        // written as raw text.
        const QByteArray json = "application/json; charset=utf-8";
        const QByteArray html = "text/html; charset=utf-8";
        const QByteArray invalidGrant = R"({"error":"invalid_grant","error_description":"refresh token revoked"})";
        QTest::newRow("200 with a token") << 200 << QByteArray(R"({"success":true,"data":{"accessToken":"t"}})") << json << false << "token";
        QTest::newRow("400 invalid_grant") << 400 << invalidGrant << json << false << "refused";
        QTest::newRow("400 with a page") << 400 << QByteArray("<html>bad</html>") << html << false << "refused";
        QTest::newRow("401") << 401 << QByteArray("{}") << json << false << "refused";
        QTest::newRow("403") << 403 << QByteArray() << json << false << "refused";
        QTest::newRow("404") << 404 << QByteArray(R"({"success":false})") << json << false << "refused";
        QTest::newRow("410") << 410 << QByteArray() << json << false << "refused";
        QTest::newRow("200 success false") << 200 << QByteArray(R"({"success":false,"message":"session ended"})") << json << false << "refused";
        QTest::newRow("200 success missing") << 200 << QByteArray(R"({"data":{"accessToken":"t"}})") << json << false << "refused";
        QTest::newRow("200 data null") << 200 << QByteArray(R"({"success":true,"data":null})") << json << false << "refused";
        QTest::newRow("200 without accessToken") << 200 << QByteArray(R"({"success":true,"data":{}})") << json << false << "refused";
        QTest::newRow("201 success false") << 201 << QByteArray(R"({"success":false})") << json << false << "refused";
        QTest::newRow("408") << 408 << QByteArray(R"({"success":false})") << json << false << "offline";
        QTest::newRow("429") << 429 << QByteArray(R"({"success":false})") << json << false << "offline";
        QTest::newRow("500 JSON") << 500 << QByteArray(R"({"success":false})") << json << false << "offline";
        QTest::newRow("502 page") << 502 << QByteArray("<html>Bad gateway</html>") << html << false << "offline";
        QTest::newRow("503 empty") << 503 << QByteArray() << json << false << "offline";
        // A Wi-Fi login page answers 200 in the place of the API. Taking it for a refusal would
        // sign the user out for being on such a network.
        QTest::newRow("200 captive portal page") << 200 << QByteArray("<html>Sign in to the Wi-Fi</html>") << html << false << "offline";
        QTest::newRow("200 JSON that is not an object") << 200 << QByteArray("[1,2]") << json << false << "offline";
        QTest::newRow("204 no body") << 204 << QByteArray() << json << false << "offline";
        // The status in this row never counts, because the server drops the connection and no
        // complete reply arrives.
        QTest::newRow("connection dropped") << 200 << QByteArray() << json << true << "offline";
    }
    void refreshVerdicts()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(bool, drop);
        QFETCH(QString, verdict);
        env->store().set("refresh_token", "r");
        test::LoopbackHttpServer::Reply reply{status, body, contentType, false, drop};
        server.setReplies("/api/auth/refresh-token", {reply});
        test::ConsoleCapture console;
        const TokenStorage::RefreshAttempt attempt = test::await(TokenStorage::requestRefresh());
        // Reduces the attempt to one word. Offline is not a flag of its own but the case where
        // there is neither a token nor a refusal.
        const QString seen = attempt.accessToken ? QStringLiteral("token") : attempt.refused ? QStringLiteral("refused") : QStringLiteral("offline");
        QCOMPARE(seen, verdict);
        // The expression above would hide a refusal that came together with a token, so that
        // combination is ruled out separately.
        QVERIFY(!attempt.accessToken || !attempt.refused);
    }

    // The byte e9 is "é" in ISO-8859-1 but is not valid UTF-8 before a quotation mark. The token
    // comes out right only if the charset in the content type is used to decode the body.
    void refreshReplyCharset()
    {
        env->store().set("refresh_token", "r");
        // A reply that names its charset is read in it.
        test::LoopbackHttpServer::Reply reply{200, QByteArray("{\"success\":true,\"data\":{\"accessToken\":\"caf\xe9\"}}"), "application/json; charset=iso-8859-1"};
        server.setReplies("/api/auth/refresh-token", {reply});
        QCOMPARE(test::await(TokenStorage::refreshToken()).value_or(QString()), QStringLiteral("caf\u00e9"));
    }

    void refreshUnreachable()
    {
        env->store().set("refresh_token", "r");
        env->setApiBase("http://127.0.0.1:9");
        test::ConsoleCapture console;
        QCOMPARE(test::await(TokenStorage::refreshToken()), std::optional<QString>());
        // init does not restore the API base, so the following tests would otherwise still aim at
        // the dead address.
        env->setApiBase(server.baseUrl());
        // Only the start of the line is checked, as the rest is the network error text, which can
        // differ between systems.
        QVERIFY(console.anyLineStartsWith("Error during token refresh: "));
    }

    // Three attempts have two waits between them, so there are three requests but two console
    // lines: nothing is announced after the last attempt. The 401 itself adds no line.
    void withRetryAgainst401()
    {
        env->store().set("refresh_token", "r");
        server.setReplies("/api/auth/refresh-token", {test::LoopbackHttpServer::json(401, "{}")});
        test::ConsoleCapture console;
        // withRetry takes a function and not a task, because a coroutine runs once and each
        // attempt needs a new one.
        const auto token = test::await(TokenStorage::withRetry([] { return TokenStorage::refreshToken(); }));
        QVERIFY(!token);
        QCOMPARE(server.requests().size(), 3);
        // The text names the seconds of the default schedule, although the waits are shortened to
        // 20 and 40 ms here.
        QCOMPARE(console.lines(), QStringList({"Attempt 1 failed, retrying in 1 seconds...", "Attempt 2 failed, retrying in 2 seconds..."}));
    }

    // The first call raises and the second returns a value, which ends the loop: calls stays at 2
    // and there is no third attempt. A raised error is logged with its own wording and not with
    // the "retrying" line used for an empty result.
    void withRetryErrorsAndSuccess()
    {
        int calls = 0;
        test::ConsoleCapture console;
        // The lambda is a coroutine because of its co_return, so the exception is stored in the
        // task and appears when withRetry awaits it, not when it calls the lambda.
        const auto value = test::await(TokenStorage::withRetry([&calls]() -> QCoro::Task<std::optional<QString>> {
            ++calls;
            if (calls == 1)
                throw Error(QStringLiteral("first"));
            co_return calls == 2 ? std::optional<QString>(QStringLiteral("ok")) : std::nullopt;
        }));
        QCOMPARE(value.value_or(QString()), QStringLiteral("ok"));
        QCOMPARE(calls, 2);
        QCOMPARE(console.lines(), QStringList({"Operation failed attempt 1: first"}));
    }

    void withRetryThreeErrors()
    {
        int calls = 0;
        test::ConsoleCapture console;
        const auto value = test::await(TokenStorage::withRetry([&calls]() -> QCoro::Task<std::optional<QString>> {
            ++calls;
            throw Error(QStringLiteral("down"));
            // Never reached, but its presence makes the lambda a coroutine. Without it the
            // exception would leave the plain call before a task existed.
            co_return std::nullopt;
        }));
        // The last error is not passed on to the caller: after three failures the result is none,
        // and the causes are found only in the console.
        QVERIFY(!value);
        QCOMPARE(calls, 3);
        QCOMPARE(console.lines(), QStringList({"Operation failed attempt 1: down", "Operation failed attempt 2: down", "Operation failed attempt 3: down"}));
    }

    void handleTokenRefreshKeepsRefreshToken()
    {
        auto &session = SessionService::instance();
        // Sets a known status before the spy is attached, so this change is not counted and the
        // later one to authenticated is a real change.
        session.updateSessionStatus(SessionStatus::unauthenticated);
        QSignalSpy published(&session, &SessionService::sessionStatus);
        env->store().set("refresh_token", "old-refresh");
        const QString fresh = test::userJwt(900);
        server.setReplies("/api/auth/refresh-token",
                          {test::LoopbackHttpServer::json(200, QByteArray::fromStdString(json{{"success", true}, {"data", {{"accessToken", fresh.toStdString()}, {"refreshToken", "new-refresh"}}}}.dump()))});
        QVERIFY(test::await(TokenStorage::handleTokenRefresh()));
        QCOMPARE(env->store().value("access_token"), fresh);
        // The reply also offers "new-refresh", but only the access token is taken from it. The
        // stored refresh token stays as it was.
        QCOMPARE(env->store().value("refresh_token"), QStringLiteral("old-refresh"));
        // One refresh publishes the status exactly once, although it both stores a token and
        // updates the session.
        QCOMPARE(published.size(), 1);
        QCOMPARE(published.first().first().value<SessionStatus>(), SessionStatus::authenticated);
    }

    // The server's reply is a valid success, but the token in it cannot be decoded, so the save
    // fails. handleTokenRefresh turns that error into false, and its log line carries the save's
    // own message after the refresh prefix.
    void handleTokenRefreshWithUnusableToken()
    {
        env->store().set("refresh_token", "r");
        server.setReplies("/api/auth/refresh-token", {test::LoopbackHttpServer::json(200, R"({"success":true,"data":{"accessToken":"not-a-jwt"}})")});
        test::ConsoleCapture console;
        QVERIFY(!test::await(TokenStorage::handleTokenRefresh()));
        QVERIFY(console.hasLine("Error during token refresh: Error saving token: Invalid token"));
    }
};

QTEST_GUILESS_MAIN(TestSessionTokens)
#include "test_auth_tokens.moc"
