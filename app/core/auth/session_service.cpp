/*
 * Holds the process-wide session: its status, the signed-in user and the socket that reports on
 * the account. At startup the status is worked out from the stored tokens; later sign-ins,
 * sign-outs and socket events change it, and listeners follow the sessionStatus signal. Most work
 * is done in coroutines that may resume after the session has changed, so a sign-in or sign-out
 * raises m_generation and slower work compares its remembered number before it publishes or stores
 * a result. A second counter, m_deliberateDisconnects, lets a delayed connection check tell a
 * closed socket from a failed one.
 */
#include "session_service.h"

#include "config/app_config.h"
#include "core/catalogue/catalogue_cache.h"
#include "core/errors.h"
#include "session_ended_error.h"
#include "core/socketio/socket_io_client.h"
#include "core/utils/console.h"
#include "device_info_service.h"
#include "offline_recovery.h"
#include "core/net/http_client.h"
#include "core/utils/jwt.h"
#include "core/seams/notifier.h"
#include "token_storage.h"
#include "core/seams/ui_navigator.h"

#include <QCoro/QCoroSignal>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace mosswick {

namespace {
// Set by the first service constructed and cleared by that same one's destructor. It does not own
// the object.
SessionService *g_instance = nullptr;


// Names the type for the log line about an unexpected payload. The parser stores 5 as unsigned and
// -5 as integer, so both kinds map to "int"; kinds not listed use the library's own name.
QString typeName(const nlohmann::ordered_json &value)
{
    switch (value.type()) {
    case nlohmann::ordered_json::value_t::string:
        return QStringLiteral("String");
    case nlohmann::ordered_json::value_t::number_integer:
    case nlohmann::ordered_json::value_t::number_unsigned:
        return QStringLiteral("int");
    case nlohmann::ordered_json::value_t::number_float:
        return QStringLiteral("double");
    case nlohmann::ordered_json::value_t::boolean:
        return QStringLiteral("bool");
    case nlohmann::ordered_json::value_t::array:
        return QStringLiteral("List<dynamic>");
    case nlohmann::ordered_json::value_t::null:
        return QStringLiteral("Null");
    default:
        return QString::fromUtf8(value.type_name());
    }
}

// A string is returned without quotes, while dump() would add them: the JSON string "active" logs
// as active, and the number 3 as 3.
QString valueText(const nlohmann::ordered_json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString::fromStdString(value.dump());
}

QString stackTrace()
{
    return QStringLiteral("(not available)");
}

// Reasons other than unavailable share the second text.
QString notRememberedText(SecureStoreFailure reason)
{
    return reason == SecureStoreFailure::unavailable
               ? QStringLiteral("You are signed in, but only until Mosswick closes: no keyring is available to remember the sign-in.")
               : QStringLiteral("You are signed in, but only until Mosswick closes: the keyring refused to keep the sign-in.");
}

QString storeProblemText(SecureStoreFailure reason)
{
    return reason == SecureStoreFailure::unavailable
               ? QStringLiteral("No keyring is available: a sign-in cannot be remembered on this computer.")
               : QStringLiteral("The keyring refused access: a saved sign-in cannot be read.");
}
} // namespace

// OfflineRecovery makes itself a child of this service, so it is destroyed with it. It connects to
// sessionStatus while the service is being constructed, before the socket setup or the startup
// check can publish anything.
SessionService::SessionService(SocketIoOptions socketOptions, QObject *parent)
    : QObject(parent)
    , m_socketOptions(std::move(socketOptions))
    , m_offlineRecovery(new OfflineRecovery(*this))
{
    // A further service created while one is registered works on its own and does not replace it.
    if (!g_instance)
        g_instance = this;
    // Started, not awaited; from the event loop, so that whoever created the service can follow
    // the stream before the first publication, and the socket exists when the check needs it.
    QTimer::singleShot(0, this, [this] { initializeStatus(); });
    initializeSocket();
}

SessionService::~SessionService()
{
    if (g_instance == this)
        g_instance = nullptr;
}

SessionService &SessionService::instance()
{
    if (!g_instance)
        new SessionService(); // lives as long as the process; registers itself
    return *g_instance;
}

// Null when no service exists; unlike instance(), this does not create one.
SessionService *SessionService::existingInstance()
{
    return g_instance;
}

SocketIoOptions SessionService::defaultSocketOptions()
{
    SocketIoOptions options;
    options.url = QUrl(AppConfig::socketEndpoint());
    return options;
}

void SessionService::updateSessionStatus(SessionStatus status)
{
    consoleLine(QStringLiteral("Updating session status: ") + sessionStatusText(status));
    // Listeners hear about changes, not repeats. A repeated offline would otherwise send
    // OfflineRecovery's back-off to its first step again.
    if (status == m_currentStatus)
        return;
    m_currentStatus = status;
    Q_EMIT sessionStatus(status);
}

QCoro::Task<> SessionService::initializeStatus()
{
    QPointer<SessionService> self(this);
    // Remembered before the tokens are read: if a sign-in or sign-out happens during the check,
    // its status is newer and this result is dropped.
    const quint64 generation = m_generation;
    const SessionStatus status = co_await isAuthenticated();
    if (!self)
        co_return;
    if (generation == m_generation) {
        // An error status can have other causes, so the text is set just when the token store also
        // reports a read failure. It is in place before sessionStatus goes out, so a listener can
        // already read it.
        if (const auto failure = TokenStorage::lastReadFailure(); status == SessionStatus::error && failure) {
            m_storeProblem = storeProblemText(*failure);
            Q_EMIT storeProblemChanged();
        }
        // Assigned directly instead of through updateSessionStatus, which would swallow the first
        // publication if the result equalled the initial value.
        m_currentStatus = status;
        if (status == SessionStatus::unauthenticated)
            co_await disconnectSocket();
        if (!self)
            co_return;
        consoleLine(QStringLiteral("Current status: ") + sessionStatusText(status));
        Q_EMIT sessionStatus(status);
    } else {
        consoleLine(QStringLiteral("Initial status dropped: the session changed while it was read"));
    }
    // Reached for a dropped result too, so that callers waiting in initialCheckDone are released
    // either way. The flag is set before the signal, so a caller asking from a slot does not wait.
    m_initialCheckDone = true;
    Q_EMIT initialCheckFinished();
}

QCoro::Task<> SessionService::initialCheckDone()
{
    // The signal is not repeated for latecomers; without the flag, a call after the startup check
    // would wait forever.
    if (!m_initialCheckDone)
        co_await qCoro(this, &SessionService::initialCheckFinished);
}

QCoro::Task<SessionStatus> SessionService::isAuthenticated()
{
    try {
        const QString token = (co_await TokenStorage::getAccessToken()).value_or(QString());
        // A token that has not expired is accepted without asking the server, so a start without a
        // network can still be authenticated.
        if (!Jwt::isExpired(token))
            co_return SessionStatus::authenticated;
        // Only a refused refresh token ends the session; a server out of reach means offline.
        switch (co_await TokenStorage::refreshSession()) {
        case TokenStorage::RefreshOutcome::refreshed:
            co_return SessionStatus::authenticated;
        case TokenStorage::RefreshOutcome::offline:
            co_return SessionStatus::offline;
        case TokenStorage::RefreshOutcome::refused:
        // A superseded refresh also reads as unauthenticated here; initializeStatus discards that
        // answer when the generation has moved on.
        case TokenStorage::RefreshOutcome::superseded:
            break;
        }
        co_return SessionStatus::unauthenticated;
    } catch (const std::exception &error) {
        consoleLine(textOf(error));
    }
    // Reached after an exception alone. A check that could not be carried out is reported as
    // error, not as signed out.
    co_return SessionStatus::error;
}

// Creates the socket as a child of the service and connects its signals, but does not open it.
// Refusals and some disconnects lead to refreshAndReconnect, errors change the session status, and
// the reconnect signals are just logged.
void SessionService::initializeSocket()
{
    try {
        consoleLine(QStringLiteral("Initializing socket connection to: ") + m_socketOptions.url.toString());
        m_socket = new SocketIoClient(m_socketOptions, this);
        auto *socket = m_socket;
        connect(socket, &SocketIoClient::connectRefused, this, [this](int status) {
            // An access token the server no longer takes (a reconnect after sleep reuses the old
            // one): one refresh and one more try; a second refusal stands.
            if (status != 401 || m_refreshedAfterRefusal)
                return;
            // Set before the refresh starts, so a second 401 arriving while it runs does not start
            // another one.
            m_refreshedAfterRefusal = true;
            consoleLine(QStringLiteral("Socket refused as unauthorised: refreshing the token once"));
            refreshAndReconnect();
        });
        connect(socket, &SocketIoClient::connectedToServer, this, [this, socket] {
            // A working connection earns the next refusal a refresh of its own: 401, refresh,
            // connected, and a 401 hours later refreshes again.
            m_refreshedAfterRefusal = false;
            consoleLine(QStringLiteral("Socket connected successfully"));
            consoleLine(QStringLiteral("Socket ID: ") + socket->id());
            consoleLine(QStringLiteral("Socket connected: ") + (socket->connected() ? QStringLiteral("true") : QStringLiteral("false")));
        });
        connect(socket, &SocketIoClient::connectError, this, [this](const QString &error) {
            consoleLine(QStringLiteral("Socket connection error: ") + error);
            updateSessionStatus(SessionStatus::error);
        });
        connect(socket, &SocketIoClient::disconnected, this, [this](const QString &reason) {
            consoleLine(QStringLiteral("Socket disconnected. Reason: ") + reason);
            // These two reasons get a fresh token and a new connection. Other reasons are logged
            // and change nothing here, so a disconnect asked for by this side is not undone.
            if (reason == QLatin1String("io server disconnect") || reason == QLatin1String("transport close"))
                refreshAndReconnect();
        });
        connect(socket, &SocketIoClient::error, this, [this, socket](const QString &error) {
            consoleLine(QStringLiteral("Socket error: ") + error);
            consoleLine(QStringLiteral("Current socket state: ") + (socket->connected() ? QStringLiteral("true") : QStringLiteral("false")));
            // A status like any other: the screen stays usable, and the client closes the broken
            // connection and reconnects with its back-off.
            updateSessionStatus(SessionStatus::error);
        });
        connect(socket, &SocketIoClient::reconnected, this, [](int attempts) {
            consoleLine(QStringLiteral("Socket reconnected after attempt: ") + QString::number(attempts));
        });
        connect(socket, &SocketIoClient::reconnectError, this, [](const QString &error) {
            consoleLine(QStringLiteral("Socket reconnection error: ") + error);
        });
        connect(socket, &SocketIoClient::reconnectFailed, this, [] {
            consoleLine(QStringLiteral("Socket reconnection failed after all attempts"));
        });
        socket->on(QStringLiteral("account_status"), [this](const nlohmann::ordered_json &data) { onAccountStatus(data); });
        // Not connected yet: a connection without an access token only knocks at the server
        // (and, reconnecting, would knock forever). The first connectSocket with a token opens it.
        consoleLine(QStringLiteral("Socket initialization completed"));
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Error during socket initialization: ") + textOf(error));
        consoleLine(QStringLiteral("Stack trace: ") + stackTrace());
        updateSessionStatus(SessionStatus::error);
    }
}

// Handles the account_status event. An object with status "deactivated" changes the session
// status; other values are logged and leave it alone. Exceptions are caught here, so a malformed
// message does not reach the socket's event dispatch.
void SessionService::onAccountStatus(const nlohmann::ordered_json &data)
{
    try {
        consoleLine(QStringLiteral("Received raw account status data: ") + valueText(data));
        if (!data.is_object()) {
            consoleLine(QStringLiteral("Unexpected data format: ") + typeName(data));
            return;
        }
        QStringList keys;
        for (const auto &item : data.items())
            keys << QString::fromStdString(item.key());
        consoleLine(QStringLiteral("Data structure: (") + keys.join(QStringLiteral(", ")) + QLatin1Char(')'));
        const auto status = data.find("status");
        consoleLine(QStringLiteral("Parsed status: ") + (status == data.end() ? QStringLiteral("null") : valueText(*status)));
        // The type is tested before get, which throws on a value that is not a string. A payload
        // of {"status": 3} is therefore logged and ignored.
        if (status != data.end() && status->is_string() && status->get<std::string>() == "deactivated") {
            consoleLine(QStringLiteral("Account deactivated - updating session status"));
            updateSessionStatus(SessionStatus::deactivated);
        }
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Error processing account status: ") + textOf(error));
    }
}

// Fetches a new access token and opens the socket with it. When the refresh fails or leaves no
// token, it returns without connecting and without touching the session status.
QCoro::Task<> SessionService::refreshAndReconnect()
{
    QPointer<SessionService> self(this);
    try {
        const bool refreshed = co_await TokenStorage::handleTokenRefresh();
        if (!refreshed || !self)
            co_return;
        const auto token = co_await TokenStorage::getAccessToken();
        if (!self || !token || token->isEmpty())
            co_return;
        // The token is handed over before connect, because the handshake carries it.
        m_socket->setAuth(nlohmann::ordered_json{{"accessToken", token->toStdString()}});
        m_socket->connect();
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Error during token refresh on disconnect: ") + textOf(error));
    }
}

QCoro::Task<> SessionService::connectSocket(QPointer<QObject> screen)
{
    QPointer<SessionService> self(this);
    // Noted before the first co_await: afterwards a null screen could mean either that none was
    // given or that it has been destroyed. The first case still gets a connection check, the
    // second does not.
    const bool forScreen = !screen.isNull();
    try {
        const auto token = co_await TokenStorage::getAccessToken();
        if (!self)
            co_return;
        // Opening counts too: a connection still on its way would otherwise finish with the old
        // token (or none) and never hear about the account.
        if (m_socket->connected() || m_socket->opening())
            m_socket->disconnect();
        if (!token || token->isEmpty()) {
            // Without a token the server can only refuse: no connection is kept or opened.
            ++m_deliberateDisconnects;
            consoleLine(QStringLiteral("Socket not connected: no access token"));
            co_return;
        }
        m_socket->setAuth(nlohmann::ordered_json{{"accessToken", token->toStdString()}});
        // A connection opened with a newly read token may again use its one refresh after a 401.
        m_refreshedAfterRefusal = false;
        m_socket->connect();
        // A screen that went meanwhile wants no check.
        if (!forScreen || screen)
            checkConnectionLater(screen);
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Error connecting socket: ") + textOf(error));
        consoleLine(QStringLiteral("Stack trace: ") + stackTrace());
        updateSessionStatus(SessionStatus::error);
    }
}

// Looks at the socket once after a delay and reports an error if it is neither connected nor still
// opening. The check is dropped when the screen it was made for is destroyed.
void SessionService::checkConnectionLater(QObject *screen)
{
    // A deliberate disconnect in the meantime (a sign-out) ends the check: a closed socket is then
    // no failure.
    const quint64 disconnects = m_deliberateDisconnects;
    auto *check = new QTimer(this);
    check->setSingleShot(true);
    // Qt's default coarse timers may be off by up to 5 percent; this one keeps to the millisecond
    // as far as the platform can.
    check->setTimerType(Qt::PreciseTimer);
    QObject::connect(check, &QTimer::timeout, this, [this, check, disconnects] {
        // Deferred, because the timer is still emitting its own signal and must not be deleted
        // inside it.
        check->deleteLater();
        // Example: the count was 2 when the check began and a sign-out made it 3, so the closed
        // socket is not taken for a failure.
        if (m_socket->connected() || m_deliberateDisconnects != disconnects)
            return;
        consoleLine(QStringLiteral("Socket connection timeout after 10 seconds"));
        // A connection still being opened gets the log line but no error status, since it may yet
        // succeed.
        if (!m_socket->opening())
            updateSessionStatus(SessionStatus::error);
    });
    if (screen) {
        QObject::connect(screen, &QObject::destroyed, check, [check] {
            check->stop();
            check->deleteLater();
        });
    }
    // Timers already deleted leave null pointers in the list; clearing them out here keeps it from
    // growing with each connection.
    m_connectionChecks.removeAll(nullptr);
    m_connectionChecks.append(check);
    check->start(m_durations.connectionCheck);
}

bool SessionService::connectionCheckPending() const
{
    // A timer that has fired can stay in the list until the event loop deletes it, so being
    // non-null is not enough; it must also be running.
    return std::any_of(m_connectionChecks.cbegin(), m_connectionChecks.cend(),
                       [](const QPointer<QTimer> &check) { return check && check->isActive(); });
}

void SessionService::cancelConnectionChecks()
{
    for (const QPointer<QTimer> &check : std::as_const(m_connectionChecks)) {
        if (check) {
            // Stopped at once, because deleteLater leaves the timer alive until the event loop
            // runs and it could still fire.
            check->stop();
            check->deleteLater();
        }
    }
    m_connectionChecks.clear();
}

// Closes the socket on purpose. The counter is raised and the pending checks are cancelled before
// the socket closes, so none of them reports the closing as an error. Nothing in the body
// suspends, so the work is finished when the call returns, awaited or not.
QCoro::Task<> SessionService::disconnectSocket()
{
    try {
        ++m_deliberateDisconnects;
        cancelConnectionChecks();
        m_socket->disconnect();
        consoleLine(QStringLiteral("Socket disconnected successfully"));
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Error disconnecting socket: ") + textOf(error));
    }
    co_return;
}

// Stores the tokens of a finished sign-in, publishes the result and moves the screen on. The
// parameters are taken by value because the coroutine still needs them after the caller has
// returned. Without a living screen the status changes, but no page or message is shown.
QCoro::Task<> SessionService::checkSessionAndRedirect(QPointer<QObject> context, QString accessToken, QString refreshToken)
{
    QPointer<SessionService> self(this);
    // A new session: whatever the previous one still had on its way (a refresh) is dropped.
    const quint64 generation = ++m_generation;
    // The exception is carried out of the try block, so that self can be tested once for both
    // outcomes before members are used.
    std::exception_ptr failure;
    try {
        // Named, not a temporary in the co_await: GCC 12 destroys such temporaries twice.
        std::function<bool()> stillCurrent = [self, generation] { return self && self->m_generation == generation; };
        // saveToken gets the means to ask whether this sign-in still counts. If it has number 7, a
        // sign-out makes the current number 8 and the function returns false.
        const User user = co_await TokenStorage::saveToken(accessToken, refreshToken, std::move(stillCurrent));
        if (!self)
            co_return;
        // Set before the status is published, so that a listener reacting to authenticated finds
        // the new user.
        m_currentUser = user;
        updateSessionStatus(SessionStatus::authenticated);
    } catch (const SessionEndedError &error) {
        // Signed out while the sign-in was being stored: that sign-out stands.
        consoleLine(QStringLiteral("Sign-in dropped: ") + textOf(error));
        // No error status and no redirect: the sign-out that ended this attempt handles the screen
        // itself.
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &error) {
            consoleLine(QStringLiteral("Error in checkSessionAndRedirect: ") + textOf(error));
        }
        updateSessionStatus(SessionStatus::error);
        if (context) {
            if (auto *notifier = Notifier::instance())
                notifier->showSnackBarError(context, QStringLiteral("Authentication error occurred"));
            if (auto *navigator = UiNavigator::instance())
                navigator->redirectToLogin(context);
        }
        co_return;
    }
    if (context) {
        if (auto *navigator = UiNavigator::instance())
            navigator->showHomePage(context, m_currentUser ? m_currentUser->name : QString());
        // Said once per run: every later sign-in would only repeat it.
        const auto onlyInMemory = TokenStorage::tokensOnlyInMemory();
        if (onlyInMemory && !m_toldNotRemembered) {
            m_toldNotRemembered = true;
            if (auto *notifier = Notifier::instance())
                notifier->showSnackBarInfo(context, notRememberedText(*onlyInMemory));
        }
    }
}

QString SessionService::sessionEndedNotice()
{
    // Passed to logout as its notice, this text reaches the login page. An empty notice would
    // count as a plain sign-out.
    return QStringLiteral("Your session has ended. Please log in again.");
}

// Ends the session locally and tells the server if it can. The order matters: the generation is
// raised, files are removed, the socket is closed, the server is told while the tokens can still
// be read, and then the tokens are deleted. No status is published here; OfflineRecovery, for one,
// publishes unauthenticated itself once this returns.
QCoro::Task<> SessionService::logout(QPointer<QObject> context, bool deactivated, QString notice)
{
    QPointer<SessionService> self(this);
    // Before anything else: a refresh still on its way must not bring the tokens back.
    ++m_generation;
    // Notes which sign-out gave its screen a reason. A plain sign-out, or one without a screen,
    // leaves the earlier number as it was.
    if (context && (deactivated || !notice.isEmpty()))
        m_toldGeneration = m_generation;
    m_toldNotRemembered = false; // a later sign-in that cannot be kept is told again
    // The file goes first: whatever fails later, no copy of the tokens stays on disk.
    const QString tokenFile = AppConfig::tokenFilePath();
    if (QFile::exists(tokenFile))
        QFile::remove(tokenFile);
    // The account's last catalogue goes with it: the next user of this computer must not see it.
    CatalogueCache::remove(AppConfig::storedCatalogueFile());

    std::exception_ptr failure;
    try {
        co_await disconnectSocket();
        QString deviceId;
        {
            DeviceDetails device = co_await DeviceInfoService().getDeviceDetails();
            // The same identifier that exchangeCodeForToken sends at sign-in.
            deviceId = device.deviceIp;
        }
        const auto access = co_await TokenStorage::getAccessToken();
        const auto refresh = co_await TokenStorage::getRefreshToken();
        // The request needs both tokens, the access token in the header and the refresh token in
        // the body. If one is missing the server is not told, but the local deletion below still
        // runs.
        if (access && refresh) {
            try {
                nlohmann::ordered_json body = nlohmann::ordered_json::object();
                body["refreshToken"] = refresh->toStdString();
                body["deviceIp"] = deviceId.toStdString();
                HttpClient::Headers headers;
                headers.append({QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + access->toUtf8()});
                headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
                // Bounded: a server that never answers must not keep the tokens in the store.
                co_await HttpClient::post(QUrl(AppConfig::logoutEndpoint()), headers,
                                          QByteArray::fromStdString(body.dump()), m_durations.logoutRequest);
            } catch (const std::exception &error) {
                // A failed request is logged and goes no further, so deleteToken is still reached.
                // The server's reply is not examined either.
                consoleLine(QStringLiteral("API logout error: ") + textOf(error));
            }
        }
        co_await TokenStorage::deleteToken();
        if (context) {
            // After the current event, so that the calling screen finishes its own handling first.
            QTimer::singleShot(0, context, [context, deactivated, notice] {
                // The screen may be destroyed between queueing this call and running it.
                if (!context)
                    return;
                auto *navigator = UiNavigator::instance();
                if (!navigator)
                    return;
                // Deactivation takes precedence: its fixed text is shown even when a notice was
                // passed.
                if (deactivated)
                    navigator->redirectToLogin(context, true, QStringLiteral("Your account has been deactivated"));
                else
                    navigator->redirectToLogin(context, false, notice);
            });
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &error) {
            consoleLine(QStringLiteral("Logout error: ") + textOf(error));
        }
        // When a step above threw, the redirect had not been queued, so handleError decides what
        // the screen shows.
        if (context)
            handleError(context, failure);
    }
}

// Rethrows the stored exception to choose by its type. A network failure gives one warning and
// leaves the screen where it is; other errors lead to the login page with a message.
void SessionService::handleError(QObject *context, std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const NetworkSocketError &) {
        // The flag is set with the first warning and not cleared here, so later network failures
        // pass without a message.
        if (!m_offlineWarningShown && context) {
            m_offlineWarningShown = true;
            if (auto *notifier = Notifier::instance())
                notifier->showSnackBarWarning(context);
        }
    } catch (const std::exception &other) {
        if (!context)
            return;
        consoleLine(QStringLiteral("Redirecting to login"));
        if (auto *navigator = UiNavigator::instance())
            navigator->redirectToLogin(context);
        if (auto *notifier = Notifier::instance())
            notifier->showSnackBarError(context, QStringLiteral("Error occurred: ") + QString::fromUtf8(other.what()));
    }
}

} // namespace mosswick
