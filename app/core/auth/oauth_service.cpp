/*
 * Runs a browser sign-in with PKCE up to the point where the session takes over. startOAuthFlow
 * makes a verifier and a state, keeps both in memory and opens the authorize page. The return link
 * arrives through the connections made by handleInitialUri and goes to handleLink, which compares
 * the state, has exchangeCodeForToken trade the code and passes the tokens to SessionService. The
 * verifier, the state, the time limits and the restart clock are file-level variables, so
 * instances share them and they outlive the login screen.
 */
#include "oauth_service.h"

#include "config/app_config.h"
#include "core/errors.h"
#include "core/platform/deep_link_stream.h"
#include "core/platform/url_opener.h"
#include "core/utils/console.h"
#include "core/net/api_envelope.h"
#include "core/utils/untrusted_json.h"
#include "device_info_service.h"
#include "core/net/http_client.h"
#include "session_service.h"
#include "token_storage.h"
#include "core/seams/ui_navigator.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

namespace mosswick {

namespace {
std::optional<QString> g_pendingCodeVerifier;
// The running attempt's state, beside the stored one: the link comes back to this same instance,
// so a store that failed to keep the state must not make a genuine link look forged.
std::optional<QString> g_pendingState;
OAuthService::Durations g_oauthDurations;
QElapsedTimer g_lastAutomaticStart; // invalid: none yet

// True, and counted, when a new automatic attempt may start now.
bool takeAutomaticStart()
{
    // With the default 10 s interval, links rejected at 0, 4 and 11 s give true, false, true. The
    // refusal at 4 s does not restart the clock, so a steady run of bad links cannot push the next
    // start back.
    if (g_lastAutomaticStart.isValid() && g_lastAutomaticStart.elapsed() < g_oauthDurations.automaticStartInterval.count())
        return false;
    g_lastAutomaticStart.start();
    return true;
}

QString base64Url(const QByteArray &bytes)
{
    // The URL-safe alphabet without padding goes into an address unescaped. 32 bytes become 43
    // characters, 16 bytes become 22.
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// QRandomGenerator::system() draws from the operating system's secure source.
QByteArray secureRandomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    for (int i = 0; i < count; ++i)
        bytes[i] = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return bytes;
}

std::optional<QString> queryValue(const QUrlQuery &query, const QString &name)
{
    // An absent item gives nullopt, while "code=" gives an empty string; handleLink relies on the
    // difference.
    if (!query.hasQueryItem(name))
        return std::nullopt;
    return query.queryItemValue(name, QUrl::FullyDecoded);
}
} // namespace

OAuthService::OAuthService(QObject *parent)
    : QObject(parent)
{
}

OAuthService::~OAuthService()
{
    cancelSubscription();
}

QString OAuthService::authEndpoint()
{
    return AppConfig::authorizeEndpoint();
}

QString OAuthService::tokenEndpoint()
{
    return AppConfig::tokenEndpoint();
}

QString OAuthService::generateCodeVerifier()
{
    return base64Url(secureRandomBytes(32));
}

QString OAuthService::generateCodeChallenge(const QString &verifier)
{
    // The hash is taken over the verifier's base64url text, not over the 32 random bytes behind
    // it, because that text is what the exchange later sends.
    return base64Url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

QString OAuthService::generateState()
{
    return base64Url(secureRandomBytes(16));
}

std::optional<QString> OAuthService::pendingCodeVerifier()
{
    return g_pendingCodeVerifier;
}

void OAuthService::setPendingCodeVerifier(std::optional<QString> verifier)
{
    g_pendingCodeVerifier = std::move(verifier);
}

OAuthService::Durations OAuthService::durations()
{
    return g_oauthDurations;
}

void OAuthService::setDurations(const Durations &durations)
{
    g_oauthDurations = durations;
}

void OAuthService::forgetAutomaticStarts()
{
    // An invalid timer counts as no earlier start, so the next automatic attempt passes whatever
    // the interval is.
    g_lastAutomaticStart.invalidate();
}

QCoro::Task<> OAuthService::startOAuthFlow()
{
    try {
        const QString verifier = generateCodeVerifier();
        // The verifier and state are in place before the browser opens, since the link may come
        // back at any time afterwards. A new attempt overwrites the values of the one before.
        g_pendingCodeVerifier = verifier;
        const QString challenge = generateCodeChallenge(verifier);
        const QString state = generateState();
        g_pendingState = state;
        consoleLine(QStringLiteral("Chay OAuthFlow"));
        co_await TokenStorage::saveState(state);
        // Plain concatenation works because the challenge and the state are base64url text; a
        // value with "&" or "+" in it would need escaping first.
        const QString address = authEndpoint() + QStringLiteral("?code_challenge=") + challenge
                                + QStringLiteral("&state=") + state;
        auto &opener = UrlOpener::instance();
        if (!co_await opener.canLaunch(address))
            throw Error(QStringLiteral("Không thể mở trình duyệt!"));
        co_await opener.launch(address);
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Error: ") + QString::fromUtf8(error.what()));
    }
}

void OAuthService::handleInitialUri(QObject *context)
{
    // Dropping the old connections first keeps a second call from handling one link twice.
    cancelSubscription();
    m_context = context;
    auto &stream = DeepLinkStream::instance();
    m_linkSubscription << connect(&stream, &DeepLinkStream::linkReceived, this, [this](const QString &link) {
        handleLink(link);
    });
    m_linkSubscription << connect(&stream, &DeepLinkStream::streamError, this, [this](const QString &error) {
        consoleLine(QStringLiteral("Error: ") + error);
        if (m_context)
            showErrorDialog(m_context, QStringLiteral("Code: URI Error [2]"));
    });
    m_linkSubscription << connect(&stream, &DeepLinkStream::finished, this, [this] {
        consoleLine(QStringLiteral("onDone"));
        cancelSubscription();
    });
}

void OAuthService::cancelSubscription()
{
    for (const auto &connection : std::as_const(m_linkSubscription))
        disconnect(connection);
    m_linkSubscription.clear();
}

void OAuthService::showErrorDialog(QObject *context, const QString &code)
{
    if (auto *navigator = UiNavigator::instance())
        navigator->showErrorDialog(context, code);
}

QCoro::Task<> OAuthService::handleLink(QString link)
{
    if (link.isEmpty())
        co_return;
    // The coroutine can outlive the login screen, as nobody waits for it. The context is copied
    // before the first co_await, and self is tested before members are used after one.
    QPointer<OAuthService> self(this);
    const QPointer<QObject> context = m_context;
    try {
        const QUrlQuery query(QUrl(link, QUrl::TolerantMode));
        const auto state = queryValue(query, QStringLiteral("state"));
        const auto stored = co_await TokenStorage::getState();
        // A match with either copy is enough. A link without a state fails at once, whatever is
        // stored.
        const bool known = state && ((stored && *state == *stored) || (g_pendingState && *state == *g_pendingState));
        if (!known) {
            // A link with register=true also lands here without a known state; it skips the dialog
            // but still goes through the start limit below. A missing register item compares
            // unequal to "true", so the dialog is shown.
            if (queryValue(query, QStringLiteral("register")) != QStringLiteral("true") && context && self)
                showErrorDialog(context, QStringLiteral("Code: State"));
            if (!takeAutomaticStart()) {
                consoleLine(QStringLiteral("Sign-in not restarted: a new attempt started less than %1 seconds ago")
                                .arg(g_oauthDurations.automaticStartInterval.count() / 1000.0));
                co_return;
            }
            co_await startOAuthFlow();
            co_return;
        }
        const auto code = queryValue(query, QStringLiteral("code"));
        // The state has not been cleared yet, so a later link with the same state and a code is
        // still accepted.
        if (!code) {
            consoleLine(QStringLiteral("Code: AuthCode"));
            if (context && self)
                showErrorDialog(context, QStringLiteral("Code: AuthCode"));
            co_return;
        }
        // Cleared before the exchange: a duplicate of this link arriving meanwhile is refused.
        g_pendingState.reset();
        co_await TokenStorage::clearState();
        // The number is read before the exchange and compared after it. If it was 4 and a sign-out
        // made it 5 in between, the new tokens are discarded.
        const quint64 generation = SessionService::instance().generation();
        const Tokens tokens = co_await exchangeCodeForToken(*code);
        if (SessionService::instance().generation() != generation) {
            // A sign-out (or another sign-in) happened meanwhile: this exchange's tokens are stale.
            consoleLine(QStringLiteral("Code exchange dropped: the session changed while it ran"));
            co_return;
        }
        // Listening stops once the tokens are here. A failed exchange jumps to the catch below and
        // leaves the subscription in place, so another link can still be handled.
        if (self)
            self->cancelSubscription();
        // Started, not awaited: storing the tokens, the redirect and the error messages are that
        // method's own work.
        SessionService::instance().checkSessionAndRedirect(context, tokens.accessToken, tokens.refreshToken);
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Lỗi xử lý URI: ") + QString::fromUtf8(error.what()));
        if (context && self)
            showErrorDialog(context, QStringLiteral("Code: URI Error [1]"));
    }
}

QCoro::Task<OAuthService::Tokens> OAuthService::exchangeCodeForToken(QString code)
{
    const DeviceDetails device = co_await DeviceInfoService().getDeviceDetails();
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["authorizationCode"] = code.toStdString();
    // The server hashes this verifier and compares it with the challenge from the browser address.
    // Without a pending verifier the field is left out rather than sent empty.
    if (g_pendingCodeVerifier)
        body["codeVerifier"] = g_pendingCodeVerifier->toStdString();
    body["deviceName"] = device.deviceName.toStdString();
    body["deviceIp"] = device.deviceIp.toStdString();

    HttpClient::Headers headers;
    headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    // Bounded like every other request: a server that never answers leaves the screen usable.
    const HttpReply reply = co_await HttpClient::post(QUrl(tokenEndpoint()), headers, QByteArray::fromStdString(body.dump()),
                                                      g_oauthDurations.codeExchange);
    // Success is 201 alone; even a 200 counts as a failed exchange.
    if (reply.status != 201) {
        // Never the body as it came: a reply with another status may still carry tokens.
        consoleLine(QStringLiteral("Error response: ") + redactedReply(reply));
        throw Error(QStringLiteral("Lỗi khi đổi mã!"));
    }
    const auto json = parseUntrustedJson(reply.text());
    // A discarded value is how the JSON library reports text it could not parse when exceptions
    // are off.
    if (json.is_discarded() || !json.is_object())
        throw FormatError(QStringLiteral("the token reply is not a JSON object"));
    const auto data = json.find("data");
    if (data == json.end() || !data->is_object())
        throw FormatError(QStringLiteral("the token reply has no data object"));
    // A missing or null token becomes a null QString, and a value of another type raises
    // FormatError. For a data object holding just accessToken "a", the result is "a" and an empty
    // refresh token.
    const auto text = [&](const char *key) -> QString {
        const auto it = data->find(key);
        if (it == data->end() || it->is_null())
            return QString();
        if (!it->is_string())
            throw FormatError(QStringLiteral("the token reply's %1 is not a string").arg(QLatin1String(key)));
        return QString::fromStdString(it->get<std::string>());
    };
    co_return Tokens{text("accessToken"), text("refreshToken")};
}

} // namespace mosswick
