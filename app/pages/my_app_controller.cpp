/*
 * Chooses between the login and home screens from the stored access token, once at construction
 * and again on every sessionStatus signal. reconsider numbers each attempt, decide reads the token
 * asynchronously and passes it to chooseFor, and show announces a change of screen. The numbering
 * lets only the latest attempt take effect, whatever order the reads finish in.
 */
#include "my_app_controller.h"

#include "core/errors.h"
#include "core/services/auth/jwt.h"
#include "core/services/auth/session_service.h"
#include "core/services/auth/token_storage.h"
#include "core/utils/console.h"

#include <QPointer>

namespace mosswick {

MyAppController::MyAppController(QObject *parent)
    : MyAppController(&SessionService::instance(), parent)
{
}

MyAppController::MyAppController(SessionService *session, QObject *parent)
    : QObject(parent)
{
    // A null session is accepted: no signal is connected, and the first choice is still made
    // below.
    if (session)
        connect(session, &SessionService::sessionStatus, this, &MyAppController::reconsider);
    reconsider();
}

// Decides from its arguments alone. A missing or expired token gives the default Choice, while a
// token that cannot be read gives Login with a failure text, which makes decide delete it.
MyAppController::Choice MyAppController::chooseFor(const std::optional<QString> &accessToken, const QDateTime &now)
{
    if (!accessToken)
        return {};
    try {
        if (Jwt::isExpired(*accessToken, now))
            return {};
        const auto payload = Jwt::decodePayload(*accessToken);
        const auto user = payload.find("user");
        if (user == payload.end() || !user->is_object())
            throw FormatError(QStringLiteral("The token carries no user"));
        // A missing or null field takes the fallback, but any other non-text value throws: a null
        // name becomes "User", and a name of 5 ends in the handler below.
        const auto textOf = [&](const char *key, const QString &absent) {
            const auto value = user->find(key);
            if (value == user->end() || value->is_null())
                return absent;
            if (!value->is_string())
                throw FormatError(QStringLiteral("The token's user %1 is not text").arg(QLatin1String(key)));
            return QString::fromStdString(value->get<std::string>());
        };
        const QString name = textOf("name", QStringLiteral("User"));
        textOf("email", QString()); // validated only
        return {Screen::Home, name, std::nullopt};
    } catch (const std::exception &error) {
        return {Screen::Login, QString(), QString::fromUtf8(error.what())};
    }
}

void MyAppController::reconsider()
{
    // If attempt 5 starts while attempt 4 is still reading, attempt 4 finds m_generation at 5 and
    // stops without touching the screen.
    decide(++m_generation);
}

QCoro::Task<> MyAppController::decide(quint64 generation)
{
    QPointer<MyAppController> self(this);
    const std::optional<QString> token = co_await TokenStorage::getAccessToken();
    // The controller may be destroyed during the wait, so self must be tested before m_generation,
    // which is a member.
    if (!self || generation != m_generation)
        co_return; // a newer read decides
    const Choice choice = chooseFor(token);
    if (choice.failure) {
        consoleLine(*choice.failure);
        TokenStorage::deleteToken(); // not awaited: the login screen does not wait for it
    }
    show(choice.screen, choice.displayName);
}

void MyAppController::show(Screen screen, const QString &displayName)
{
    // The same choice keeps the screen that is shown, with the state it has.
    if (screen == m_screen)
        return;
    // Both members are set before the signal, so that a slot reading them sees the new screen
    // together with its name.
    m_screen = screen;
    m_displayName = displayName;
    emit screenChanged();
}

} // namespace mosswick
