/*
 * Fetches the catalogue of plugins and packs for the signed-in user. Each fetch first refreshes
 * the session, then sends the request with the stored access token and decodes the reply on a
 * worker. The failures handled here end in an empty catalogue with m_failed set, which tells them
 * apart from a catalogue that really is empty. The outcome also drives the session status, and a
 * refused refresh signs the user out.
 */
#include "data_service.h"

#include "config/app_config.h"
#include "core/errors.h"
#include "core/services/auth/api_envelope.h"
#include "core/services/auth/http_client.h"
#include "core/services/auth/session_service.h"
#include "core/services/auth/token_storage.h"
#include "core/services/installation/worker_call.h"
#include "core/utils/console.h"

#include <chrono>

namespace mosswick {

namespace {
// A missing or null list counts as empty, but a value of another type raises. One element that is
// not an object raises too, and the records read before it are dropped.
template<typename Record>
QList<Record> recordsOf(const nlohmann::ordered_json &data, const char *key)
{
    QList<Record> records;
    const auto list = data.find(key);
    if (list == data.end() || list->is_null())
        return records;
    if (!list->is_array())
        throw TypeError(QStringLiteral("'%1' is not a list but %2").arg(QLatin1String(key), QString::fromUtf8(list->type_name())));
    for (const auto &element : *list) {
        if (!element.is_object())
            throw TypeError(QStringLiteral("an element of '%1' is not an object but %2")
                                .arg(QLatin1String(key), QString::fromUtf8(element.type_name())));
        records << Record::fromJson(element);
    }
    return records;
}
} // namespace

DataService::DataService()
    : m_session(SessionService::instance())
{
}

QUrl DataService::catalogueUrl()
{
    return QUrl(AppConfig::pluginsAndPacksEndpoint() + QStringLiteral("?type=Premiere Pro"));
}

// The context is a QPointer because the object may be destroyed while the refresh is awaited; the
// pointer then reads null instead of dangling.
QCoro::Task<Catalogue> DataService::fetchPluginsAndPacks(QPointer<QObject> context)
{
    // Reset at the start, so the flag speaks of the latest fetch only.
    m_failed = false;
    const TokenStorage::RefreshOutcome refreshed = co_await TokenStorage::refreshSession();
    if (refreshed == TokenStorage::RefreshOutcome::superseded) {
        m_failed = true; // signed out meanwhile: the sign-out has shown the login screen
        co_return emptyCatalogue();
    }
    if (refreshed == TokenStorage::RefreshOutcome::offline) {
        // The server did not refuse the token (no answer, a time-out, a fault): not signed out.
        m_failed = true;
        m_session.updateSessionStatus(SessionStatus::offline);
        co_return emptyCatalogue();
    }
    // Every outcome not handled above counts as a refusal and ends the session, so a new outcome
    // that should keep the user signed in needs its own branch before this one.
    if (refreshed != TokenStorage::RefreshOutcome::refreshed) {
        m_failed = true;
        m_session.updateSessionStatus(SessionStatus::unauthenticated);
        co_await m_session.logout(context);
        co_return emptyCatalogue();
    }
    co_return co_await request();
}

// Relies on fetchPluginsAndPacks having just refreshed the stored token, which it reads back from
// the store.
QCoro::Task<Catalogue> DataService::request()
{
    // A token that cannot be read becomes an empty string; the request still goes out and the
    // server's status decides.
    const QString token = (co_await TokenStorage::getAccessToken()).value_or(QString());
    try {
        HttpReply reply;
        try {
            HttpClient::Headers headers;
            headers.append({QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8()});
            reply = co_await HttpClient::get(catalogueUrl(), headers, std::chrono::seconds(10));
        } catch (const TimeoutError &) {
            // The inner try exists for this case: the rethrow skips the handlers beside it and
            // goes on to those of the outer try.
            consoleLine(QStringLiteral("Request timed out"));
            m_failed = true;
            m_session.updateSessionStatus(SessionStatus::error);
            throw;
        }
        if (reply.status != 200) {
            m_failed = true;
            m_session.updateSessionStatus(SessionStatus::error);
            co_return emptyCatalogue();
        }
        // A large catalogue takes a while to decode; the UI thread only receives the records.
        // A named lambda, moved in: GCC 12 destroys a temporary coroutine argument twice.
        auto parse = [reply] { return parseReply(reply); };
        std::optional<Catalogue> parsed = co_await runOnWorker(std::move(parse));
        // An unsuccessful envelope or unusable records mark the fetch as failed but leave the
        // session status as it was.
        if (!parsed)
            m_failed = true;
        co_return parsed ? std::move(*parsed) : emptyCatalogue();
    } catch (const NetworkSocketError &) {
        m_failed = true;
        m_session.updateSessionStatus(SessionStatus::offline);
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Error fetching data: ") + QString::fromUtf8(error.what()));
        consoleLine(QStringLiteral("Stack trace: (not available)"));
        m_failed = true;
        m_session.updateSessionStatus(SessionStatus::error);
    }
    co_return emptyCatalogue();
}

// Uses no member of the service, which is what lets it run away from the UI thread. An
// unsuccessful envelope and unreadable records both give no value, while a reply that is not JSON
// raises from successfulData.
std::optional<Catalogue> DataService::parseReply(const HttpReply &reply)
{
    const std::optional<nlohmann::ordered_json> data = successfulData(reply, QStringLiteral("catalogue"));
    if (!data)
        return std::nullopt;
    return tryRecordsFrom(*data);
}

Catalogue DataService::emptyCatalogue() const
{
    // A copy: a co_return of the member itself may be moved from.
    return m_emptyCatalogue;
}

Catalogue DataService::processSuccessResponse(const nlohmann::ordered_json &data) const
{
    return recordsFrom(data);
}

// Drops the difference between unreadable and empty data; parseReply calls tryRecordsFrom directly
// to keep it.
Catalogue DataService::recordsFrom(const nlohmann::ordered_json &data)
{
    return tryRecordsFrom(data).value_or(Catalogue());
}

// All or nothing: if the packs hold a bad element, the plugins already read are given up as well.
std::optional<Catalogue> DataService::tryRecordsFrom(const nlohmann::ordered_json &data)
{
    try {
        Catalogue catalogue;
        catalogue.plugins = recordsOf<Plugin>(data, "plugins");
        catalogue.packs = recordsOf<Pack>(data, "packs");
        catalogue.inhousePacks = recordsOf<Pack>(data, "inhousePacks");
        return catalogue;
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Error processing response data: ") + QString::fromUtf8(error.what()));
    }
    return std::nullopt;
}

} // namespace mosswick
