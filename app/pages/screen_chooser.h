#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace mosswick {

class SessionService;

// The application root's choice of screen: the login screen without a usable access token, the
// home screen with the user's display name otherwise. The choice is made on creation and again on
// every published session status; only the newest token read decides. A repeated choice of the
// home screen keeps the one that is shown, so a failing server cannot cause a cycle of new home
// screens and new loads.
class ScreenChooser : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Screen screen READ screen NOTIFY screenChanged)
    Q_PROPERTY(QString displayName READ displayName NOTIFY screenChanged)

public:
    enum class Screen { Loading, Login, Home };
    Q_ENUM(Screen)

    struct Choice
    {
        Screen screen = Screen::Login;
        QString displayName;
        // The token cannot be used: why, and that it must be deleted.
        std::optional<QString> failure;
    };

    // Follows the process-wide session service.
    explicit ScreenChooser(QObject *parent = nullptr);
    // Follows `session` (none: only explicit calls of reconsider()).
    ScreenChooser(SessionService *session, QObject *parent);

    Screen screen() const { return m_screen; }
    QString displayName() const { return m_displayName; }

    // What a stored access token leads to at `now`. Offline, an expired token still leads home:
    // the session is not over, only the server is out of reach (the home screen shows offline).
    static Choice chooseFor(const std::optional<QString> &accessToken,
                            const QDateTime &now = QDateTime::currentDateTimeUtc(), bool offline = false);

public Q_SLOTS:
    // Reads the stored token again and decides afresh.
    void reconsider();

Q_SIGNALS:
    void screenChanged();
    // A stored session could not be used (its token unreadable, or its refresh refused by the
    // server): the login screen is shown, and the user is to be told `notice`.
    void sessionEnded(const QString &notice);

private:
    QCoro::Task<> decide(quint64 generation);
    void show(Screen screen, const QString &displayName);

    Screen m_screen = Screen::Loading;
    QString m_displayName;
    // The last read found a stored token; a refusal published after it ends that session.
    bool m_sawStoredSession = false;
    bool m_refused = false;
    quint64 m_generation = 0;
    SessionService *m_session = nullptr;
};

} // namespace mosswick
