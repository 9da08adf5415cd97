#pragma once

#include "core/models/user.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace mosswick {

// The only keeper of the access token, the refresh token, the pending sign-in state and the
// signed-in user's record. Nothing here writes a token to the console.
class TokenStorage
{
public:
    using Attempt = std::function<QCoro::Task<std::optional<QString>>()>;

    TokenStorage() = delete;

    static const QString accessTokenKey;
    static const QString refreshTokenKey;
    static const QString userDataKey;
    static const QString stateKey;

    static QCoro::Task<std::optional<QString>> getAccessToken();
    static QCoro::Task<std::optional<QString>> getRefreshToken();
    // Raises Error "Error saving token: " + cause; what was written before the failure stays.
    static QCoro::Task<User> saveToken(QString accessToken, QString refreshToken);
    // Raises Error "Error deleting tokens: " + cause; the entries after the failing one stay.
    static QCoro::Task<> deleteToken();

    // A new access token from the API server, or none. Never raises and stores nothing.
    static QCoro::Task<std::optional<QString>> refreshToken();
    // Up to three attempts with waits of 1 s and 2 s between them.
    static QCoro::Task<std::optional<QString>> withRetry(Attempt operation);
    // Refreshes and stores the access token, then reports the session as authenticated.
    static QCoro::Task<bool> handleTokenRefresh();
    // The same, telling a refused refresh from one that never reached the server (no connection
    // on the last attempt): only the first means the session is over.
    enum class RefreshOutcome { refreshed, refused, unreachable };
    static QCoro::Task<RefreshOutcome> refreshSession();

    static QCoro::Task<> saveState(QString state);
    static QCoro::Task<std::optional<QString>> getState();
    static QCoro::Task<> clearState();

private:
    static void writeTokenFile(const QByteArray &text);
    // One refresh request; *unreachable (when given) tells whether it failed for want of a connection.
    static QCoro::Task<std::optional<QString>> requestRefresh(std::shared_ptr<bool> unreachable);
};

} // namespace mosswick
