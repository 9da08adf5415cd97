#include "screen_chooser.h"

#include "core/errors.h"
#include "core/utils/jwt.h"
#include "core/auth/session_service.h"
#include "core/auth/token_storage.h"
#include "core/utils/console.h"

#include <QPointer>

namespace mosswick {

ScreenChooser::ScreenChooser(QObject *parent)
    : ScreenChooser(&SessionService::instance(), parent)
{
}

ScreenChooser::ScreenChooser(SessionService *session, QObject *parent)
    : QObject(parent)
    , m_session(session)
{
    if (session) {
        connect(session, &SessionService::sessionStatus, this, [this](SessionStatus status) {
            // Only the start's check publishes "unauthenticated": the stored refresh token was
            // refused. A sign-out deletes the tokens without it.
            if (status == SessionStatus::unauthenticated && m_sawStoredSession)
                m_refused = true;
            reconsider();
        });
    }
    reconsider();
}

ScreenChooser::Choice ScreenChooser::chooseFor(const std::optional<QString> &accessToken, const QDateTime &now,
                                                   bool offline)
{
    if (!accessToken)
        return {};
    try {
        if (Jwt::isExpired(*accessToken, now) && !offline)
            return {};
        const auto payload = Jwt::decodePayload(*accessToken);
        const auto user = payload.find("user");
        if (user == payload.end() || !user->is_object())
            throw FormatError(QStringLiteral("The token carries no user"));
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

void ScreenChooser::reconsider()
{
    decide(++m_generation);
}

QCoro::Task<> ScreenChooser::decide(quint64 generation)
{
    QPointer<ScreenChooser> self(this);
    const std::optional<QString> token = co_await TokenStorage::getAccessToken();
    if (!self || generation != m_generation)
        co_return; // a newer read decides
    // An expired token is not the end of a session the server could not be asked about: offline,
    // or while the home screen is shown and nothing said the session ended, it stays home.
    const SessionStatus status = m_session ? m_session->currentStatus() : SessionStatus::unauthenticated;
    const bool offline = status == SessionStatus::offline
                         || (m_screen == Screen::Home && status != SessionStatus::unauthenticated
                             && status != SessionStatus::deactivated);
    const Choice choice = chooseFor(token, QDateTime::currentDateTimeUtc(), offline);
    if (choice.failure) {
        consoleLine(*choice.failure);
        TokenStorage::deleteToken(); // not awaited: the login screen does not wait for it
    }
    const bool ended = choice.screen == Screen::Login && (choice.failure.has_value() || m_refused);
    m_sawStoredSession = token.has_value() && !ended;
    m_refused = false;
    show(choice.screen, choice.displayName);
    // Also after a sign-out that tells the user itself: this choice replaces the screen that
    // sign-out would have replaced, and that screen's request is dropped with it.
    if (ended)
        Q_EMIT sessionEnded(SessionService::sessionEndedNotice());
}

void ScreenChooser::show(Screen screen, const QString &displayName)
{
    // The same choice keeps the screen that is shown, with the state it has.
    if (screen == m_screen)
        return;
    m_screen = screen;
    m_displayName = displayName;
    Q_EMIT screenChanged();
}

} // namespace mosswick
