/*
 * Checks how the stored access token decides between the login and the home screen, and how screen
 * changes are requested through the navigator. Small helpers assemble tokens from raw JSON, so a
 * payload can be wrong in one chosen way. The table test hands them straight to
 * ScreenChooser::chooseFor(). Two further tests put them into an in-memory store, which is
 * installed before the chooser is built, and then drive the chooser with reconsider() and watch
 * its signals. The last test uses the process-wide navigator and counts the requests it passes on.
 */
#include "core/auth/token_storage.h"
#include "event_waits.h"
#include "core/platform/memory_secure_store.h"
#include "pages/app_navigator.h"
#include "pages/screen_chooser.h"

#include <QSignalSpy>
#include <QTest>

using namespace mosswick;
using Screen = ScreenChooser::Screen;

namespace {

// Gives the form JWT parts use: "-" and "_" in place of "+" and "/", and no "=" padding. The
// output is plain ASCII, so Latin-1 loses nothing.
QString base64Url(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// An unsigned token whose payload is the given JSON text.
QString token(const QByteArray &payload)
{
    return base64Url("{\"alg\":\"HS256\",\"typ\":\"JWT\"}") + '.' + base64Url(payload) + '.' + base64Url("signature");
}

// The user argument is pasted in as raw JSON, which lets a row give it any type:
// payloadWith("\"Ann\"", 1000) yields {"exp":1000,"user":"Ann"}. A null array leaves the key out
// altogether. The default expiry is worked out anew at each call, one hour ahead.
QByteArray payloadWith(const QByteArray &user, qint64 exp = QDateTime::currentSecsSinceEpoch() + 3600)
{
    QByteArray payload = "{\"exp\":" + QByteArray::number(exp);
    if (!user.isNull())
        payload += ",\"user\":" + user;
    return payload + '}';
}

} // namespace

class TestMyApp : public QObject
{
    Q_OBJECT
private slots:
    void choice_data()
    {
        QTest::addColumn<QString>("accessToken");
        // The enum travels as an int, so that the table needs no metatype for it and a mismatch
        // prints as a number.
        QTest::addColumn<int>("screen");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("unusable");
        QTest::addColumn<bool>("offline");
        // A null string means that nothing is stored. The "empty text" row below uses QString(""),
        // which is not null and so counts as a stored but unusable token.
        QTest::newRow("no token") << QString() << int(Screen::Login) << "" << false << false;
        QTest::newRow("valid") << token(payloadWith("{\"name\":\"Ann Editor\",\"email\":\"ann@example.com\"}"))
                               << int(Screen::Home) << "Ann Editor" << false << false;
        QTest::newRow("non-ASCII name") << token(payloadWith("{\"name\":\"Chloé Nguyễn\",\"email\":\"c@x\"}"))
                                        << int(Screen::Home) << "Chloé Nguyễn" << false << false;
        // A missing name and a null name both fall back to "User"; only a name of another type
        // makes the token unusable.
        QTest::newRow("no name") << token(payloadWith("{\"email\":\"ann@example.com\"}")) << int(Screen::Home)
                                 << "User" << false << false;
        QTest::newRow("null name") << token(payloadWith("{\"name\":null}")) << int(Screen::Home) << "User" << false << false;
        // Second 1000 after the start of 1970 is long past. Expiry alone leads to the login screen
        // without a failure, unlike the malformed rows that follow.
        QTest::newRow("expired stays stored") << token(payloadWith("{\"name\":\"Ann\"}", 1000)) << int(Screen::Login)
                                              << "" << false << false;
        QTest::newRow("name is a number") << token(payloadWith("{\"name\":5,\"email\":\"a@x\"}")) << int(Screen::Login)
                                          << "" << true << false;
        // The email is checked for its type too, although the name alone is what gets displayed.
        QTest::newRow("email is a list") << token(payloadWith("{\"name\":\"Ann\",\"email\":[]}")) << int(Screen::Login)
                                         << "" << true << false;
        QTest::newRow("no user") << token(payloadWith(QByteArray())) << int(Screen::Login) << "" << true << false;
        QTest::newRow("user is text") << token(payloadWith("\"Ann\"")) << int(Screen::Login) << "" << true << false;
        QTest::newRow("no exp") << token("{\"user\":{\"name\":\"Ann\"}}") << int(Screen::Login) << "" << true << false;
        QTest::newRow("not a JWT") << QStringLiteral("not-a-token") << int(Screen::Login) << "" << true << false;
        QTest::newRow("empty text") << QString("") << int(Screen::Login) << "" << true << false;
        // Offline, an expired token still opens the home screen with its name. With no token at
        // all, being offline changes nothing.
        QTest::newRow("expired while offline") << token(payloadWith("{\"name\":\"Ann\"}", 1000)) << int(Screen::Home)
                                               << "Ann" << false << true;
        QTest::newRow("no token while offline") << QString() << int(Screen::Login) << "" << false << true;
    }
    void choice()
    {
        QFETCH(QString, accessToken);
        QFETCH(int, screen);
        QFETCH(QString, name);
        QFETCH(bool, unusable);
        QFETCH(bool, offline);
        // Turns the null string of the table into "no token"; an empty string stays a value.
        const auto stored = accessToken.isNull() ? std::nullopt : std::optional<QString>(accessToken);
        const ScreenChooser::Choice choice = ScreenChooser::chooseFor(stored, QDateTime::currentDateTimeUtc(), offline);
        QCOMPARE(int(choice.screen), screen);
        QCOMPARE(choice.displayName, name);
        // Only the presence of a failure is compared, which is what tells an unusable token from
        // an absent or expired one.
        QCOMPARE(choice.failure.has_value(), unusable);
    }

    void followsTheStoredToken()
    {
        auto store = std::make_shared<MemorySecureStore>();
        SecureStore::setInstance(store);
        ScreenChooser controller(nullptr, nullptr);
        QSignalSpy ended(&controller, &ScreenChooser::sessionEnded);
        QTRY_COMPARE(controller.screen(), Screen::Login);

        // Attached once the first decision has settled on Login, so the expected count of one
        // covers just the switch to Home.
        QSignalSpy changes(&controller, &ScreenChooser::screenChanged);
        store->set(TokenStorage::accessTokenKey, token(payloadWith("{\"name\":\"Ann\",\"email\":\"a@x\"}")));
        controller.reconsider();
        QTRY_COMPARE(controller.screen(), Screen::Home);
        QCOMPARE(controller.displayName(), QStringLiteral("Ann"));

        // Deciding the same again keeps the home screen that is shown.
        controller.reconsider();
        controller.reconsider();
        // The repeated decisions need their turn in the event loop before the count is read; an
        // earlier look could pass whatever they do.
        test::runQueued();
        QCOMPARE(changes.count(), 1);
        // No stored session was refused: nothing to tell.
        QCOMPARE(ended.count(), 0);
    }

    void unusableTokenIsDeleted()
    {
        auto store = std::make_shared<MemorySecureStore>();
        SecureStore::setInstance(store);
        // Stored before the chooser exists, so its first decision already meets the bad token,
        // without a call to reconsider().
        store->set(TokenStorage::accessTokenKey, token(payloadWith("{\"name\":5}")));
        ScreenChooser controller(nullptr, nullptr);
        QTRY_COMPARE(controller.screen(), Screen::Login);
        // Waited for separately, since the deletion may finish after the screen has been set.
        QTRY_VERIFY(!store->contains(TokenStorage::accessTokenKey));

        // The user is told why a stored session did not open the home screen.
        QSignalSpy ended(&controller, &ScreenChooser::sessionEnded);
        // The chooser already shows Login here, so no screen change could carry the news: the
        // refusal has to be announced by the signal. The spy was attached after the first deletion
        // and counts this token alone.
        store->set(TokenStorage::accessTokenKey, token(payloadWith("{\"name\":5}")));
        controller.reconsider();
        QTRY_COMPARE(ended.count(), 1);
        QTRY_VERIFY(!store->contains(TokenStorage::accessTokenKey));
    }

    void navigatorDropsRequestsOfScreensThatAreGone()
    {
        AppNavigator *navigator = AppNavigator::instance();
        // Code that knows only the UiNavigator base must reach the same object whose signals are
        // watched here.
        QCOMPARE(UiNavigator::instance(), static_cast<UiNavigator *>(navigator));
        QSignalSpy login(navigator, &AppNavigator::loginRequested);
        QSignalSpy home(navigator, &AppNavigator::homeRequested);
        QObject screen;
        UiNavigator::instance()->redirectToLogin(&screen, true, QStringLiteral("Your account has been deactivated"));
        // The null context plays the screen that is gone. The login request above has a living
        // object and goes through with its flag and message, while this one must raise no signal.
        UiNavigator::instance()->showHomePage(nullptr, QStringLiteral("Ann"));
        QCOMPARE(login.count(), 1);
        QCOMPARE(login.first().at(0).toBool(), true);
        QCOMPARE(login.first().at(1).toString(), QStringLiteral("Your account has been deactivated"));
        QCOMPARE(home.count(), 0);
    }
};

QTEST_MAIN(TestMyApp)
#include "test_my_app.moc"
