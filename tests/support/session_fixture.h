#pragma once

#include <QDateTime>
#include <QList>
#include <QSignalSpy>
#include <QString>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <memory>

#include "core/auth/session_status.h"

namespace mosswick {
class MemorySecureStore;
class SessionService;
} // namespace mosswick

namespace mosswick::test {

// An unsigned JWT carrying `payload` (the signature is never checked by the client).
QString makeJwt(const nlohmann::ordered_json &payload);
// A JWT for user 7, Ann, expiring `secondsFromNow` from now.
QString userJwt(qint64 secondsFromNow, const nlohmann::ordered_json &user = {{"id", 7}, {"name", "Ann"}, {"email", "ann@example.com"}, {"isInhouseEditer", 1}});

// Points the per-user folders at a temporary folder and the service base addresses at `apiBase`,
// installs an in-memory secure store, and makes the process-wide session service one whose
// socket goes nowhere (no reconnection) unless a test creates its own first.
class SessionEnvironment
{
public:
    explicit SessionEnvironment(const QString &apiBase = QStringLiteral("http://127.0.0.1:9"));
    ~SessionEnvironment();

    MemorySecureStore &store() { return *m_store; }
    QString tokenFilePath() const;
    void setApiBase(const QString &base);

private:
    QTemporaryDir m_dir;
    std::shared_ptr<MemorySecureStore> m_store;
};

// Creates the process-wide session service on a socket that does not reconnect and whose
// offline checks wait a day.
SessionService &quietSessionService(const QString &socketBase = QStringLiteral("http://127.0.0.1:9"));

// With fake device sources, makes the quiet session service and waits until its start-up check
// and its refused first connection are over.
void startQuietSession();

// The statuses a spy on SessionService::sessionStatus recorded, in order.
QList<SessionStatus> statusesOf(const QSignalSpy &spy);

} // namespace mosswick::test
