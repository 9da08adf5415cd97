/*
 * Builds test tokens and an isolated environment for code that uses the process-wide session
 * service. SessionEnvironment redirects folders, service addresses and the secure store through
 * global state, so it should exist before the service is created and outlive its use in the test.
 * startQuietSession() then creates the service and waits for its start-up work to settle.
 */
#include "session_fixture.h"

#include "config/app_config.h"
#include "core/auth/offline_recovery.h"
#include "core/auth/session_service.h"
#include "await_task.h"
#include "core/platform/memory_secure_store.h"
#include "core/socketio/socket_io_client.h"
#include "fake_device_sources.h"

#include <QByteArray>
#include <QTest>
#include <QtGlobal>

namespace mosswick::test {

QString makeJwt(const nlohmann::ordered_json &payload)
{
    const auto encode = [](const std::string &text) {
        return QByteArray::fromStdString(text).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    // JWT parts use the URL-safe Base64 alphabet without padding. The third part is a constant and
    // does not depend on the payload.
    return QString::fromLatin1(encode(R"({"alg":"HS256","typ":"JWT"})") + '.' + encode(payload.dump()) + ".c2lnbmF0dXJl");
}

QString userJwt(qint64 secondsFromNow, const nlohmann::ordered_json &user)
{
    // The expiry is in whole seconds since the epoch, so a negative offset such as -60 gives a
    // token that expired a minute ago.
    nlohmann::ordered_json payload = {{"sub", "7"}, {"user", user}, {"exp", QDateTime::currentSecsSinceEpoch() + secondsFromNow}};
    return makeJwt(payload);
}

SessionEnvironment::SessionEnvironment(const QString &apiBase)
    : m_store(std::make_shared<MemorySecureStore>())
{
    qputenv("APPDATA", m_dir.path().toUtf8());
    qputenv("XDG_CACHE_HOME", (m_dir.path() + QStringLiteral("/cache")).toUtf8());
    setApiBase(apiBase);
    SecureStore::setInstance(m_store);
}

SessionEnvironment::~SessionEnvironment()
{
    SecureStore::setInstance(nullptr);
    qunsetenv("APPDATA");
    qunsetenv("XDG_CACHE_HOME");
}

QString SessionEnvironment::tokenFilePath() const
{
    return AppConfig::tokenFilePath();
}

void SessionEnvironment::setApiBase(const QString &base)
{
    qputenv("MOSSWICK_API_BASE", base.toUtf8());
    qputenv("MOSSWICK_WEB_BASE", base.toUtf8());
}

SessionService &quietSessionService(const QString &socketBase)
{
    SocketIoOptions options;
    options.url = QUrl(socketBase);
    options.reconnection = false;
    // The initializer runs once per process: the first call's address is used, and later calls
    // return the same service whatever they pass.
    static SessionService *service = [&options] {
        auto *made = new SessionService(options);
        // Offline stays offline unless a test checks on purpose: no probe of its own reaches a
        // test's server.
        OfflineRecovery::Timing timing;
        timing.steps = {std::chrono::hours(24)};
        made->offlineRecovery().setTiming(timing);
        return made;
    }();
    return *service;
}

void startQuietSession()
{
    // The fakes go in first, so a service created by the next call finds them from its start.
    DeviceSources::setInstance(std::make_shared<FakeDeviceSources>());
    quietSessionService();
    await(SessionService::instance().initialCheckDone());
    // Keeps the event loop running while it polls. On a timeout it records a failure and returns
    // from this function, not from the calling test.
    QTRY_VERIFY(!SessionService::instance().socket().opening());
}

QList<SessionStatus> statusesOf(const QSignalSpy &spy)
{
    QList<SessionStatus> result;
    for (const auto &arguments : spy)
        result << arguments.first().value<SessionStatus>();
    return result;
}

} // namespace mosswick::test
