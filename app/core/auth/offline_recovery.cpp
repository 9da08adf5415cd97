#include "offline_recovery.h"

#include "config/app_config.h"
#include "core/net/http_client.h"
#include "core/utils/console.h"
#include "session_service.h"
#include "token_storage.h"

#include <QNetworkInformation>
#include <QScopeGuard>

#include <algorithm>

namespace mosswick {

OfflineRecovery::OfflineRecovery(SessionService &session)
    : QObject(&session)
    , m_session(session)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { check(); });
    connect(&session, &SessionService::sessionStatus, this, &OfflineRecovery::onStatus);
}

void OfflineRecovery::setTiming(Timing timing)
{
    if (timing.steps.isEmpty())
        timing.steps = Timing().steps;
    m_timing = std::move(timing);
}

void OfflineRecovery::onStatus(SessionStatus status)
{
    m_step = 0;
    m_timer.stop();
    if (status != SessionStatus::offline)
        return;
    watchReachability();
    scheduleNext();
}

void OfflineRecovery::retryNow()
{
    if (m_session.currentStatus() != SessionStatus::offline)
        return;
    m_step = 0;
    m_timer.stop();
    check();
}

void OfflineRecovery::scheduleNext()
{
    const auto wait = m_timing.steps.at(std::min<qsizetype>(m_step, m_timing.steps.size() - 1));
    ++m_step;
    m_timer.start(wait);
}

void OfflineRecovery::watchReachability()
{
    // Loaded on the first time offline only: a platform backend can take a while to come up.
    if (m_reachabilityWatched)
        return;
    m_reachabilityWatched = true;
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    QNetworkInformation *information = QNetworkInformation::instance();
    if (!information)
        return;
    // Only a hint to check sooner: a platform that says "disconnected" may be wrong (a container,
    // a VPN), so the checks go on either way.
    connect(information, &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability reachability) {
                if (reachability == QNetworkInformation::Reachability::Online)
                    retryNow();
            });
}

void OfflineRecovery::setChecking(bool value)
{
    if (m_checking == value)
        return;
    m_checking = value;
    Q_EMIT checkingChanged();
}

QCoro::Task<> OfflineRecovery::check()
{
    if (m_checking)
        co_return;
    QPointer<OfflineRecovery> self(this);
    setChecking(true);
    ++m_checks;
    const auto done = qScopeGuard([self] {
        if (self)
            self->setChecking(false);
    });
    const auto stillOffline = [&self] { return self && self->m_session.currentStatus() == SessionStatus::offline; };

    // First a light request: while nothing answers there is no point in trying the refresh (whose
    // retries would take half a minute against a server that does not answer).
    bool answered = false;
    try {
        const HttpReply reply = co_await HttpClient::get(QUrl(AppConfig::apiBase()), {}, m_timing.probeLimit);
        answered = reply.status < 500 && reply.status != 408 && reply.status != 429;
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Still offline: ") + QString::fromUtf8(error.what()));
    }
    if (answered && stillOffline()) {
        // The session decides the rest: a working refresh publishes `authenticated` itself.
        switch (co_await TokenStorage::refreshSession()) {
        case TokenStorage::RefreshOutcome::refreshed:
        case TokenStorage::RefreshOutcome::superseded:
            co_return;
        case TokenStorage::RefreshOutcome::refused:
            if (!stillOffline())
                co_return;
            // Signed out first, so that whoever follows the status finds no tokens left.
            co_await self->m_session.logout(QPointer<QObject>());
            if (self)
                self->m_session.updateSessionStatus(SessionStatus::unauthenticated);
            co_return;
        case TokenStorage::RefreshOutcome::offline:
            break;
        }
    }
    if (stillOffline() && !self->m_timer.isActive())
        self->scheduleNext();
}

} // namespace mosswick
