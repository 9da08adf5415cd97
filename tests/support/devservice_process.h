#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <nlohmann/json.hpp>

namespace mosswick::test {

// Plays the browser on the stand-in's authorize page: submits its form with `email` and
// `password` and answers the address it redirects to (the nameapp link).
QString signInOnAuthorizePage(const QString &authorizeAddress, const QString &email, const QString &password);

// The stand-in remote service (devservice/server.js) on an ephemeral loopback port.
class DevService
{
public:
    DevService() = default;
    ~DevService();

    // Starts it (on `port`, 0 for any; with `tls`, https and wss under a throw-away CA) and waits
    // for its "listening on" line.
    bool start(quint16 port = 0, bool tls = false);
    // The throw-away CA's certificate file of a TLS service.
    QString caPath() const { return m_caPath; }
    // The PEM public key that signs its update description (MOSSWICK_EXTRA_UPDATE_KEY_FILE).
    QString updateKeyPath() const { return m_updateKeyPath; }
    void stop();
    // Ends it at once, as a crash or a lost network would: connections just drop.
    void kill();
    QString baseUrl() const { return m_baseUrl; }
    quint16 port() const;

    // A control request under /__control; answers the reply's JSON (null when there is none).
    nlohmann::ordered_json control(const QByteArray &method, const QString &path, const nlohmann::ordered_json &body = nullptr);

private:
    QProcess m_process;
    QString m_baseUrl;
    QString m_caPath;
    QString m_updateKeyPath;
};

} // namespace mosswick::test
