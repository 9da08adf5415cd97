#include "token_storage.h"

#include "config/app_config.h"
#include "core/errors.h"
#include "session_ended_error.h"
#include "core/platform/secure_store.h"
#include "core/utils/console.h"
#include "core/net/api_envelope.h"
#include "core/net/http_client.h"
#include "core/utils/untrusted_json.h"
#include "core/utils/jwt.h"
#include "session_service.h"
#include "token_record.h"

#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>

namespace mosswick {

const QString TokenStorage::accessTokenKey = QStringLiteral("access_token");
const QString TokenStorage::refreshTokenKey = QStringLiteral("refresh_token");
const QString TokenStorage::userDataKey = QStringLiteral("user_data");
const QString TokenStorage::stateKey = QStringLiteral("oauth_state");

namespace {

TokenStorage::Durations g_tokenDurations;

// Tokens the secure store would not take: the sign-in holds for this run only.
struct MemoryTokens
{
    QString access;
    QString refresh;
    SecureStoreFailure reason;
};
std::optional<MemoryTokens> g_memoryTokens;
std::optional<SecureStoreFailure> g_readFailure;

// The API server's own refusal of a request; 408 and 429 only ask the client to come back later.
bool isRefusalStatus(int status)
{
    return status >= 400 && status < 500 && status != 408 && status != 429;
}

// A status that says the API server was not reached or could not answer now.
bool isUnreachedStatus(int status)
{
    return status >= 500 || status == 408 || status == 429;
}

// Whether the body is the API server's JSON (an object), not some other server's page.
bool isApiJson(const HttpReply &reply)
{
    const auto json = parseUntrustedJson(reply.text());
    return !json.is_discarded() && json.is_object();
}

// One refresh for withRetry, noting whether the server refused it.
QCoro::Task<std::optional<QString>> refreshNoting(std::shared_ptr<bool> refused)
{
    const TokenStorage::RefreshAttempt attempt = co_await TokenStorage::requestRefresh();
    *refused = attempt.refused;
    co_return attempt.accessToken;
}

// The retry waits are part of the contract: a precise timer, not a coarse one that may fire early.
QCoro::Task<> waitFor(std::chrono::milliseconds duration)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}
} // namespace

TokenStorage::Durations TokenStorage::durations()
{
    return g_tokenDurations;
}

void TokenStorage::setDurations(const Durations &durations)
{
    g_tokenDurations = durations;
}

QCoro::Task<std::optional<QString>> TokenStorage::getAccessToken()
{
    if (g_memoryTokens)
        co_return g_memoryTokens->access;
    try {
        auto token = co_await SecureStore::instance().read(accessTokenKey);
        g_readFailure.reset();
        co_return token;
    } catch (const SecureStoreError &error) {
        g_readFailure = SecureStore::failureOf(error);
        consoleLine(QStringLiteral("Error reading access token: ") + textOf(error));
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Error reading access token: ") + textOf(error));
    }
    co_return std::nullopt;
}

std::optional<SecureStoreFailure> TokenStorage::tokensOnlyInMemory()
{
    return g_memoryTokens ? std::optional(g_memoryTokens->reason) : std::nullopt;
}

std::optional<SecureStoreFailure> TokenStorage::lastReadFailure()
{
    return g_readFailure;
}

QCoro::Task<std::optional<QString>> TokenStorage::getRefreshToken()
{
    if (g_memoryTokens)
        co_return g_memoryTokens->refresh;
    try {
        co_return co_await SecureStore::instance().read(refreshTokenKey);
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Error reading refresh token: ") + textOf(error));
    }
    co_return std::nullopt;
}

QCoro::Task<User> TokenStorage::saveToken(QString accessToken, QString refreshToken, std::function<bool()> sessionStillCurrent)
{
    const auto stillCurrent = [sessionStillCurrent] {
        if (sessionStillCurrent && !sessionStillCurrent())
            throw SessionEndedError(QStringLiteral("the session ended before its tokens were stored"));
    };
    try {
        auto &store = SecureStore::instance();
        std::optional<SecureStoreFailure> refusal;
        try {
            stillCurrent();
            co_await store.write(accessTokenKey, accessToken);
            stillCurrent();
            co_await store.write(refreshTokenKey, refreshToken);
        } catch (const SecureStoreError &error) {
            refusal = SecureStore::failureOf(error);
            consoleLine(QStringLiteral("Tokens kept for this run only: ") + textOf(error));
        }
        stillCurrent();
        if (refusal)
            g_memoryTokens = MemoryTokens{accessToken, refreshToken, *refusal};
        else
            g_memoryTokens.reset();
        const auto record = TokenRecord::build(accessToken, refreshToken, Jwt::decodePayload(accessToken),
                                               TokenRecord::timestampNow());
        const std::string text = record.dump();
        stillCurrent();
        writeTokenFile(QByteArray::fromStdString(TokenRecord::withoutTokens(record).dump()));
        stillCurrent();
        // A store that refused the tokens is not asked again (it may prompt the user once more).
        if (!refusal)
            co_await store.write(userDataKey, QString::fromStdString(text));
        co_return TokenRecord::userOf(record);
    } catch (const SessionEndedError &) {
        throw;
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Error saving token: ") + textOf(error));
        throw Error(QStringLiteral("Error saving token: ") + textOf(error));
    }
}

void TokenStorage::writeTokenFile(const QByteArray &text)
{
    const QString path = AppConfig::tokenFilePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw FileSystemError(QStringLiteral("cannot create the folder of ") + path);
    // The file names the user: only its owner may read it.
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, ownerOnly))
        throw FileSystemError(path + QStringLiteral(": ") + file.errorString());
    file.setPermissions(ownerOnly);
    if (file.write(text) != text.size() || !file.flush())
        throw FileSystemError(path + QStringLiteral(": ") + file.errorString());
}

QCoro::Task<> TokenStorage::deleteToken()
{
    const bool onlyInMemory = g_memoryTokens.has_value();
    g_memoryTokens.reset();
    try {
        auto &store = SecureStore::instance();
        co_await store.remove(accessTokenKey);
        co_await store.remove(refreshTokenKey);
        co_await store.remove(userDataKey);
    } catch (const SecureStoreError &error) {
        // Nothing of this run reached a store that refuses: the tokens are gone with the memory.
        if (onlyInMemory) {
            consoleLine(QStringLiteral("Tokens of this run forgotten; the store said: ") + textOf(error));
            co_return;
        }
        consoleLine(QStringLiteral("Error deleting tokens: ") + textOf(error));
        throw Error(QStringLiteral("Error deleting tokens: ") + textOf(error));
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Error deleting tokens: ") + textOf(error));
        throw Error(QStringLiteral("Error deleting tokens: ") + textOf(error));
    }
}

QCoro::Task<std::optional<QString>> TokenStorage::refreshToken()
{
    co_return (co_await requestRefresh()).accessToken;
}

QCoro::Task<TokenStorage::RefreshAttempt> TokenStorage::requestRefresh()
{
    RefreshAttempt attempt;
    const auto stored = co_await getRefreshToken();
    if (!stored) {
        attempt.refused = true; // nothing to trade: the session cannot go on
        co_return attempt;
    }
    HttpReply reply;
    try {
        nlohmann::ordered_json body = nlohmann::ordered_json::object();
        body["refreshToken"] = stored->toStdString();
        HttpClient::Headers headers;
        headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
        reply = co_await HttpClient::post(QUrl(AppConfig::refreshTokenEndpoint()), headers,
                                          QByteArray::fromStdString(body.dump()), g_tokenDurations.refreshRequest);
    } catch (const std::exception &error) {
        // No connection, the time limit, TLS: the server never answered.
        consoleLine(QStringLiteral("Error during token refresh: ") + textOf(error));
        co_return attempt;
    }
    if (reply.status == 401 || reply.status == 403) {
        attempt.refused = true;
        co_return attempt;
    }
    if (reply.status != 200) {
        consoleLine(QStringLiteral("Refresh token failed with status: ") + QString::number(reply.status));
        attempt.refused = isRefusalStatus(reply.status) || (!isUnreachedStatus(reply.status) && isApiJson(reply));
        co_return attempt;
    }
    try {
        // Parse errors are reported in our own words: the reply carries a token.
        const std::optional<nlohmann::ordered_json> data = successfulData(reply, QStringLiteral("refresh"));
        // From here on the reply is the API's own JSON: whatever it lacks, it will lack again.
        attempt.refused = true;
        if (!data) {
            consoleLine(QStringLiteral("Refresh token failed with status: ") + QString::number(reply.status));
            co_return attempt;
        }
        const auto token = data->find("accessToken");
        if (token == data->end() || token->is_null())
            co_return attempt;
        if (!token->is_string())
            throw FormatError(QStringLiteral("the refresh reply's accessToken is not a string"));
        attempt.accessToken = QString::fromStdString(token->get<std::string>());
        attempt.refused = false;
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Error during token refresh: ") + textOf(error));
        // A page that is not the API's JSON (a captive portal's) says nothing about the token.
        attempt.refused = isApiJson(reply);
    }
    co_return attempt;
}

QCoro::Task<std::optional<QString>> TokenStorage::withRetry(Attempt operation)
{
    for (int attempt = 1; attempt <= 3; ++attempt) {
        try {
            auto value = co_await operation();
            if (value)
                co_return value;
            if (attempt < 3)
                consoleLine(QStringLiteral("Attempt %1 failed, retrying in %1 seconds...").arg(attempt));
        } catch (const std::exception &error) {
            consoleLine(QStringLiteral("Operation failed attempt %1: ").arg(attempt) + textOf(error));
        }
        if (attempt < 3)
            co_await waitFor(g_tokenDurations.retryWaits.at(attempt - 1));
    }
    co_return std::nullopt;
}

QCoro::Task<bool> TokenStorage::handleTokenRefresh()
{
    co_return co_await refreshSession() == RefreshOutcome::refreshed;
}

QCoro::Task<TokenStorage::RefreshOutcome> TokenStorage::refreshSession()
{
    QPointer<SessionService> session(&SessionService::instance());
    const quint64 generation = session->generation();
    const std::function<bool()> stillCurrent = [session, generation] { return session && session->generation() == generation; };
    try {
        const auto refresh = co_await getRefreshToken();
        if (!refresh)
            co_return RefreshOutcome::refused;
        // Set by the last attempt: only the server's own refusal ends the session.
        auto refused = std::make_shared<bool>(false);
        // Named, not a temporary in the co_await: GCC 12 destroys such temporaries twice.
        Attempt attempt = [refused] { return refreshNoting(refused); };
        const auto access = co_await withRetry(std::move(attempt));
        if (!stillCurrent())
            throw SessionEndedError(QStringLiteral("the session ended while its token was refreshed"));
        if (!access)
            co_return *refused ? RefreshOutcome::refused : RefreshOutcome::offline;
        // Named, not a temporary in the co_await (see above).
        std::function<bool()> current = stillCurrent;
        co_await saveToken(*access, *refresh, std::move(current));
        if (session)
            session->updateSessionStatus(SessionStatus::authenticated);
        co_return RefreshOutcome::refreshed;
    } catch (const SessionEndedError &error) {
        consoleLine(QStringLiteral("Token refresh dropped: ") + textOf(error));
        co_return RefreshOutcome::superseded;
    } catch (const std::exception &error) {
        // Not a refusal (a new token that could not be stored): the stored tokens stay usable.
        consoleLine(QStringLiteral("Error during token refresh: ") + textOf(error));
    }
    co_return RefreshOutcome::offline;
}

QCoro::Task<> TokenStorage::saveState(QString state)
{
    try {
        co_await SecureStore::instance().write(stateKey, state);
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("fail to store key ") + textOf(error));
    }
}

QCoro::Task<std::optional<QString>> TokenStorage::getState()
{
    try {
        co_return co_await SecureStore::instance().read(stateKey);
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("fail to read key ") + textOf(error));
    }
    co_return std::nullopt;
}

QCoro::Task<> TokenStorage::clearState()
{
    try {
        co_await SecureStore::instance().remove(stateKey);
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("fail to delete key ") + textOf(error));
    }
}

} // namespace mosswick
