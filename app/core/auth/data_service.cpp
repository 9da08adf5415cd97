#include "data_service.h"

#include "config/app_config.h"
#include "core/errors.h"
#include "core/net/http_client.h"
#include "core/auth/session_service.h"
#include "core/auth/token_storage.h"
#include "core/utils/worker_call.h"
#include "core/utils/console.h"

#include <chrono>

namespace mosswick {

DataService::DataService()
    : m_session(SessionService::instance())
{
}

QUrl DataService::catalogueUrl()
{
    return QUrl(AppConfig::pluginsAndPacksEndpoint() + QStringLiteral("?type=Premiere Pro"));
}

QCoro::Task<Catalogue> DataService::fetchPluginsAndPacks(QPointer<QObject> context)
{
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
    if (refreshed != TokenStorage::RefreshOutcome::refreshed) {
        m_failed = true;
        // The server ended the session: the login screen says so. The sign-out starts first, so
        // that whoever follows the status knows the user is being told.
        QCoro::Task<> signOut = m_session.logout(context, false, SessionService::sessionEndedNotice());
        m_session.updateSessionStatus(SessionStatus::unauthenticated);
        co_await std::move(signOut);
        co_return emptyCatalogue();
    }
    co_return co_await request();
}

QCoro::Task<Catalogue> DataService::request()
{
    const QString token = (co_await TokenStorage::getAccessToken()).value_or(QString());
    try {
        HttpReply reply;
        try {
            HttpClient::Headers headers;
            headers.append({QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token.toUtf8()});
            reply = co_await HttpClient::get(catalogueUrl(), headers, m_durations.catalogueRequest);
        } catch (const TimeoutError &) {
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

Catalogue DataService::emptyCatalogue() const
{
    // A copy: a co_return of the member itself may be moved from.
    return m_emptyCatalogue;
}

} // namespace mosswick
