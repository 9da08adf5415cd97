#pragma once

#include "user.h"
#include "core/socketio/socket_io_options.h"
#include "session_status.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <chrono>
#include <exception>
#include <optional>

namespace mosswick {

class OfflineRecovery;
class SocketIoClient;

// The process-wide authority on whether the user is signed in: decides the initial status,
// watches the account over Socket.IO, completes sign-ins and signs out. Every change of status
// is published on sessionStatus(). Nothing here raises to its callers.
class SessionService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(mosswick::SessionStatus currentStatus READ currentStatus NOTIFY sessionStatus)
public:
    // Creation starts the initial status check and sets the socket up; it connects only once
    // connectSocket has an access token to give it.
    explicit SessionService(SocketIoOptions socketOptions = defaultSocketOptions(), QObject *parent = nullptr);
    ~SessionService() override;

    // The service's own time limits; tests shorten them.
    struct Durations
    {
        // After connectSocket: a socket still not connected then is reported.
        std::chrono::milliseconds connectionCheck = std::chrono::seconds(10);
        // The sign-out request to the API server.
        std::chrono::milliseconds logoutRequest = std::chrono::seconds(10);
    };
    const Durations &durations() const { return m_durations; }
    // Applies to checks and requests started afterwards.
    void setDurations(const Durations &durations) { m_durations = durations; }

    // The one instance, made on first use. An instance created before that (an embedding or a
    // test) becomes the one instance, until it is destroyed.
    static SessionService &instance();
    // The one instance if it was made already, else none (screens that must not start one).
    static SessionService *existingInstance();
    static SocketIoOptions defaultSocketOptions();

    SessionStatus currentStatus() const { return m_currentStatus; }
    // Advanced by every sign-out and every completed sign-in. A refresh, code exchange or status
    // read that started under an older generation drops its result: a session that ended stays
    // ended, whatever was still on its way back from the server.
    quint64 generation() const { return m_generation; }
    std::optional<User> currentUser() const { return m_currentUser; }
    bool offlineWarningShown() const { return m_offlineWarningShown; }
    // Why the secure store could not be read at start, in words for the login screen; empty when
    // it could.
    QString storeProblem() const { return m_storeProblem; }
    SocketIoClient &socket() { return *m_socket; }
    // Checks again, with a back-off, while the status is `offline`.
    OfflineRecovery &offlineRecovery() { return *m_offlineRecovery; }

    void updateSessionStatus(SessionStatus status);
    QCoro::Task<SessionStatus> isAuthenticated();
    // Connects with the stored access token and checks the connection after
    // durations().connectionCheck. With a `screen`, the check ends when that screen goes.
    QCoro::Task<> connectSocket(QPointer<QObject> screen = {});
    // Whether a connection check is still to come; cancelConnectionChecks ends them unreported.
    bool connectionCheckPending() const;
    void cancelConnectionChecks();
    QCoro::Task<> disconnectSocket();
    QCoro::Task<> checkSessionAndRedirect(QPointer<QObject> context, QString accessToken, QString refreshToken);
    // `notice`, when given, is what the login screen tells the user (a deactivated account has
    // its own).
    QCoro::Task<> logout(QPointer<QObject> context, bool deactivated = false, QString notice = {});
    // Whether the latest sign-out tells the user why on the login screen it shows.
    bool signOutTold() const { return m_toldGeneration == m_generation; }
    // What the user is told when the server ends a saved session (a refused refresh).
    static QString sessionEndedNotice();

    // Completes when the initial status check has published its result.
    QCoro::Task<> initialCheckDone();
    // A failure seen by a screen: the offline warning (once per run) for a connection that could
    // not be made, otherwise a return to the login screen with the error.
    void handleError(QObject *context, std::exception_ptr error);

Q_SIGNALS:
    // The status stream: every published status, in order.
    void sessionStatus(mosswick::SessionStatus status);
    // The status stream's error channel, for a failure of the stream itself rather than of the
    // session (a broken socket is the status `error`, not this). Listeners treat it as standing
    // until the next published status.
    void sessionStatusError(const QString &error);
    void initialCheckFinished();
    void storeProblemChanged();

private:
    QCoro::Task<> initializeStatus();
    void initializeSocket();
    QCoro::Task<> refreshAndReconnect();
    void checkConnectionLater(QObject *screen);
    void onAccountStatus(const nlohmann::ordered_json &data);

    SessionStatus m_currentStatus = SessionStatus::unauthenticated;
    bool m_offlineWarningShown = false;
    bool m_initialCheckDone = false;
    quint64 m_generation = 0;
    std::optional<quint64> m_toldGeneration;
    quint64 m_deliberateDisconnects = 0;
    bool m_refreshedAfterRefusal = false;
    bool m_toldNotRemembered = false;
    QString m_storeProblem;
    std::optional<User> m_currentUser;
    SocketIoClient *m_socket = nullptr;
    SocketIoOptions m_socketOptions;
    OfflineRecovery *m_offlineRecovery = nullptr;
    Durations m_durations;
    // One timer per connectSocket, owned by the service so that it goes with it.
    QList<QPointer<QTimer>> m_connectionChecks;
};

} // namespace mosswick
