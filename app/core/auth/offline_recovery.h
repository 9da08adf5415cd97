#pragma once

#include "session_status.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>

namespace mosswick {

class SessionService;

// While the session is offline, asks again whether the API server can be reached, with a
// back-off, and publishes what the session then is: `authenticated` once a refresh works again,
// a sign-out when the server refuses the tokens. A change of the platform's reachability (where
// it reports one) and the user's Retry check at once.
class OfflineRecovery : public QObject
{
    Q_OBJECT
public:
    struct Timing
    {
        // The wait before each check while offline; the last one repeats.
        QList<std::chrono::milliseconds> steps{std::chrono::seconds(2), std::chrono::seconds(5),
                                               std::chrono::seconds(15), std::chrono::seconds(30),
                                               std::chrono::seconds(60)};
        // How long the light request to the API server may take.
        std::chrono::milliseconds probeLimit = std::chrono::seconds(5);
    };

    explicit OfflineRecovery(SessionService &session);

    void setTiming(Timing timing);
    const Timing &timing() const { return m_timing; }
    // A check is running now.
    bool checking() const { return m_checking; }
    // The number of checks started while offline; for diagnostics and tests.
    int checks() const { return m_checks; }

    // Checks now and starts the back-off again; nothing while the session is not offline.
    void retryNow();

Q_SIGNALS:
    void checkingChanged();

private:
    void onStatus(SessionStatus status);
    void scheduleNext();
    void watchReachability();
    void setChecking(bool value);
    QCoro::Task<> check();

    SessionService &m_session;
    Timing m_timing;
    QTimer m_timer;
    int m_step = 0;
    int m_checks = 0;
    bool m_checking = false;
    bool m_reachabilityWatched = false;
};

} // namespace mosswick
