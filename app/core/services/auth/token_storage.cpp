/*
 * Keeps the session's tokens in the secure store and renews the access token with the API server.
 * A refresh reads the stored refresh token, posts it in up to three attempts, saves the new access
 * token beside the same refresh token and then marks the session authenticated. Reads turn a store
 * failure into an empty value, while saving and deleting log it and raise it again as Error. The
 * sign-in state is a separate entry that deleting the tokens leaves alone.
 */
#include "token_storage.h"

#include "config/app_config.h"
#include "core/errors.h"
#include "core/services/platform/secure_store.h"
#include "core/utils/console.h"
#include "api_envelope.h"
#include "http_client.h"
#include "jwt.h"
#include "session_service.h"
#include "token_record.h"

#include <QCoro/QCoroTimer>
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
QString textOf(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// Passed to each refresh request and not to the refresh as a whole: withRetry may send three of
// them, with 3 s of waits in between.
constexpr auto refreshLimit = std::chrono::seconds(10);

// The retry waits are part of the contract: a precise timer, not a coarse one that may fire early.
QCoro::Task<> waitSeconds(int seconds)
{
    // The timer lives in the coroutine frame, so it survives the suspension below and is destroyed
    // once the wait is over.
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(std::chrono::seconds(seconds));
    co_await timer;
}
} // namespace

// A store failure is logged and then looks the same to the caller as having no token.
QCoro::Task<std::optional<QString>> TokenStorage::getAccessToken()
{
    try {
        // The read is awaited inside the try, so an error raised while it runs reaches the handler
        // below.
        co_return co_await SecureStore::instance().read(accessTokenKey);
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Error reading access token: ") + textOf(error));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> TokenStorage::getRefreshToken()
{
    try {
        co_return co_await SecureStore::instance().read(refreshTokenKey);
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Error reading refresh token: ") + textOf(error));
    }
    co_return std::nullopt;
}

// The tokens are taken by value because the coroutine suspends several times and must not depend
// on the caller's strings. Both are stored before the record is built, so if decoding the access
// token raises, the new tokens are already in the store while the file and the user data are still
// the earlier ones.
QCoro::Task<User> TokenStorage::saveToken(QString accessToken, QString refreshToken)
{
    try {
        auto &store = SecureStore::instance();
        co_await store.write(accessTokenKey, accessToken);
        co_await store.write(refreshTokenKey, refreshToken);
        const auto record = TokenRecord::build(accessToken, refreshToken, Jwt::decodePayload(accessToken),
                                               TokenRecord::timestampNow());
        // One serialised text goes to both the token file and the user data entry, so the two hold
        // the same record.
        const std::string text = record.dump();
        writeTokenFile(QByteArray::fromStdString(text));
        co_await store.write(userDataKey, QString::fromStdString(text));
        co_return TokenRecord::userOf(record);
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
    // The file holds both tokens: only its owner may read it.
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, ownerOnly))
        throw FileSystemError(path + QStringLiteral(": ") + file.errorString());
    // The permissions given to open apply only to a file it creates. One left by an earlier save
    // keeps its old mode, so they are set again here, before any token text is written.
    file.setPermissions(ownerOnly);
    // Writes are buffered, so a full disk may show only at the flush; both results have to be
    // checked.
    if (file.write(text) != text.size() || !file.flush())
        throw FileSystemError(path + QStringLiteral(": ") + file.errorString());
}

QCoro::Task<> TokenStorage::deleteToken()
{
    try {
        auto &store = SecureStore::instance();
        co_await store.remove(accessTokenKey);
        co_await store.remove(refreshTokenKey);
        co_await store.remove(userDataKey);
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Error deleting tokens: ") + textOf(error));
        throw Error(QStringLiteral("Error deleting tokens: ") + textOf(error));
    }
}

QCoro::Task<std::optional<QString>> TokenStorage::refreshToken()
{
    // A single request without retries; the null pointer says that this caller does not ask why it
    // failed.
    co_return co_await requestRefresh(nullptr);
}

// Gives an empty value for a missing refresh token, a refusal, an unexpected status, an
// unsuccessful envelope and an error alike; only a NetworkSocketError also sets the flag. The flag
// is shared, so it stays alive for as long as this coroutine may write to it.
QCoro::Task<std::optional<QString>> TokenStorage::requestRefresh(std::shared_ptr<bool> unreachable)
{
    // Cleared on each attempt, so after several tries it describes the last one: two lost
    // connections followed by a 401 end as false.
    if (unreachable)
        *unreachable = false;
    const auto stored = co_await getRefreshToken();
    if (!stored)
        co_return std::nullopt;
    try {
        nlohmann::ordered_json body = nlohmann::ordered_json::object();
        body["refreshToken"] = stored->toStdString();
        HttpClient::Headers headers;
        headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
        const HttpReply reply = co_await HttpClient::post(QUrl(AppConfig::refreshTokenEndpoint()), headers,
                                                          QByteArray::fromStdString(body.dump()), refreshLimit);
        if (reply.status == 401 || reply.status == 403)
            co_return std::nullopt;
        if (reply.status != 200) {
            consoleLine(QStringLiteral("Refresh token failed with status: ") + QString::number(reply.status));
            co_return std::nullopt;
        }
        // Parse errors are reported in our own words: the reply carries a token.
        const std::optional<nlohmann::ordered_json> data = successfulData(reply, QStringLiteral("refresh"));
        if (!data) {
            consoleLine(QStringLiteral("Refresh token failed with status: ") + QString::number(reply.status));
            co_return std::nullopt;
        }
        const auto token = data->find("accessToken");
        if (token == data->end() || token->is_null())
            co_return std::nullopt;
        if (!token->is_string())
            throw FormatError(QStringLiteral("the refresh reply's accessToken is not a string"));
        co_return QString::fromStdString(token->get<std::string>());
    } catch (const NetworkSocketError &error) {
        // This handler has to stand before the std::exception one, which would otherwise take the
        // error and leave the flag false.
        if (unreachable)
            *unreachable = true;
        consoleLine(QStringLiteral("Error during token refresh: ") + textOf(error));
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Error during token refresh: ") + textOf(error));
    }
    co_return std::nullopt;
}

// An empty value and an exception both count as a failed attempt, and neither leaves this method.
// It cannot tell a refusal from a passing fault, so a 401 is tried again as well.
QCoro::Task<std::optional<QString>> TokenStorage::withRetry(Attempt operation)
{
    for (int attempt = 1; attempt <= 3; ++attempt) {
        try {
            auto value = co_await operation();
            if (value)
                co_return value;
            // One arg call fills both places: after attempt 2 the line reads "Attempt 2 failed,
            // retrying in 2 seconds...".
            if (attempt < 3)
                consoleLine(QStringLiteral("Attempt %1 failed, retrying in %1 seconds...").arg(attempt));
        } catch (const std::exception &error) {
            consoleLine(QStringLiteral("Operation failed attempt %1: ").arg(attempt) + textOf(error));
        }
        // The wait stands after the handler because C++ does not allow co_await inside a catch
        // block. The attempt number is also the wait in seconds, and nothing follows the third
        // attempt.
        if (attempt < 3)
            co_await waitSeconds(attempt);
    }
    co_return std::nullopt;
}

QCoro::Task<bool> TokenStorage::handleTokenRefresh()
{
    // co_await binds tighter than ==, so the awaited outcome is compared; refused and unreachable
    // both become false.
    co_return co_await refreshSession() == RefreshOutcome::refreshed;
}

// Turns the result of the retries into an outcome and raises nothing for std::exception failures.
// Without a stored refresh token it answers refused and sends no request.
QCoro::Task<TokenStorage::RefreshOutcome> TokenStorage::refreshSession()
{
    try {
        const auto refresh = co_await getRefreshToken();
        if (!refresh)
            co_return RefreshOutcome::refused;
        // Set by the last attempt: a server that cannot be reached has not refused the token.
        auto unreachable = std::make_shared<bool>(false);
        // Named, not a temporary in the co_await: GCC 12 destroys such temporaries twice.
        Attempt attempt = [unreachable] { return requestRefresh(unreachable); };
        const auto access = co_await withRetry(std::move(attempt));
        if (!access)
            co_return *unreachable ? RefreshOutcome::unreachable : RefreshOutcome::refused;
        // The reply supplies only an access token, so the refresh token read above is written back
        // with it. The session status changes after the save, so whoever reacts to it finds the
        // new token in the store.
        co_await saveToken(*access, *refresh);
        SessionService::instance().updateSessionStatus(SessionStatus::authenticated);
        co_return RefreshOutcome::refreshed;
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Error during token refresh: ") + textOf(error));
    }
    co_return RefreshOutcome::refused;
}

// Unlike saveToken, a failed write is only logged, so the caller does not learn of it from this
// call.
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
