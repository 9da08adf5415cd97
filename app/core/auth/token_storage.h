#pragma once

#include "core/platform/secure_store.h"
#include "user.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <array>
#include <chrono>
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

    // The refresh's time limits; tests shorten them.
    struct Durations
    {
        // The whole refresh request, reply included.
        std::chrono::milliseconds refreshRequest = std::chrono::seconds(10);
        // Between the first and second attempt, and between the second and third.
        std::array<std::chrono::milliseconds, 2> retryWaits{std::chrono::seconds(1), std::chrono::seconds(2)};
    };
    static Durations durations();
    // Applies to refreshes and waits started afterwards.
    static void setDurations(const Durations &durations);

    static const QString accessTokenKey;
    static const QString refreshTokenKey;
    static const QString userDataKey;
    static const QString stateKey;

    static QCoro::Task<std::optional<QString>> getAccessToken();
    static QCoro::Task<std::optional<QString>> getRefreshToken();
    // Raises Error "Error saving token: " + cause; what was written before the failure stays.
    // A secure store that refuses the tokens is no failure: they are kept in memory for this run
    // (tokensOnlyInMemory()) and the readers answer from there until the next save or delete.
    // With `sessionStillCurrent`, each write first asks it and, once the session it belongs to
    // has ended (a sign-out), stops with SessionEndedError.
    static QCoro::Task<User> saveToken(QString accessToken, QString refreshToken,
                                       std::function<bool()> sessionStillCurrent = {});
    // Raises Error "Error deleting tokens: " + cause; the entries after the failing one stay.
    static QCoro::Task<> deleteToken();

    // A new access token from the API server, or none. Never raises and stores nothing.
    static QCoro::Task<std::optional<QString>> refreshToken();
    // Up to three attempts with waits of durations().retryWaits (1 s and 2 s) between them.
    static QCoro::Task<std::optional<QString>> withRetry(Attempt operation);
    // Refreshes and stores the access token, then reports the session as authenticated.
    static QCoro::Task<bool> handleTokenRefresh();
    // The same, telling a refresh the API server refused (its last attempt, or no refresh token
    // stored) from one whose answer never came or was not the API's: only a refusal means the
    // session is over; otherwise the user is offline and keeps the tokens. `superseded`: the
    // session ended (a sign-out) while the refresh ran; its result was dropped.
    enum class RefreshOutcome { refreshed, refused, offline, superseded };
    static QCoro::Task<RefreshOutcome> refreshSession();

    // One refresh request and what it says. `refused` is the API server's own answer that the
    // refresh token no longer works: any 4xx but 408 and 429, or a JSON reply whose `success` is
    // not true. No connection, a time limit, a TLS failure, 5xx, 408, 429 or a body that is not
    // the API's JSON (a captive portal's page) is not a refusal: the server was not reached.
    struct RefreshAttempt
    {
        std::optional<QString> accessToken;
        bool refused = false;
    };
    static QCoro::Task<RefreshAttempt> requestRefresh();

    // Why the tokens of this run live in memory only (the store refused them), or none.
    static std::optional<SecureStoreFailure> tokensOnlyInMemory();
    // Why the last read of the access token from the store failed, or none when it worked.
    static std::optional<SecureStoreFailure> lastReadFailure();

    static QCoro::Task<> saveState(QString state);
    static QCoro::Task<std::optional<QString>> getState();
    static QCoro::Task<> clearState();

private:
    static void writeTokenFile(const QByteArray &text);
};

} // namespace mosswick
