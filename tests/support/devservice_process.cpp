/*
 * Runs the Node service as a child process and talks to it over HTTP. A successful start() comes
 * first: it reads the base address and file paths from the service's output, and port() and
 * control() build on them. Each network call blocks its caller by running a local event loop until
 * the reply finishes, so other queued events are still handled meanwhile.
 */
#include "devservice_process.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QUrl>
#include <QUrlQuery>

namespace mosswick::test {

QString signInOnAuthorizePage(const QString &authorizeAddress, const QString &email, const QString &password)
{
    QNetworkAccessManager manager;
    // The result is the Location header itself, so the redirect must not be followed.
    manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    const QUrl url(authorizeAddress);
    // The page's query parameters move into the form body: an address ending in "?state=abc" is
    // posted without its query, with the body "state=abc&email=...&password=...".
    QUrlQuery form(url.query());
    form.addQueryItem("email", email);
    form.addQueryItem("password", password);
    QNetworkRequest request(QUrl(url.toString(QUrl::RemoveQuery)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply *reply = manager.post(request, form.toString(QUrl::FullyEncoded).toUtf8());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Empty when the reply carries no redirect, for instance after a refused sign-in.
    const QString location = QString::fromUtf8(reply->rawHeader("Location"));
    reply->deleteLater();
    return location;
}

DevService::~DevService()
{
    stop();
}

bool DevService::start(quint16 port, bool tls)
{
    m_process.setProgram(QStringLiteral("node"));
    QStringList arguments{QStringLiteral(MOSSWICK_SOURCE_DIR "/devservice/server.js"), QStringLiteral("--port"), QString::number(port)};
    if (tls)
        arguments << QStringLiteral("--tls");
    m_process.setArguments(arguments);
    // Standard error goes straight to the test's own, while standard output stays readable for the
    // loop below.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(10000))
        return false;
    // The service names its update signing key and a TLS service its CA's certificate first;
    // "listening on" comes last, once ready.
    QByteArray output;
    while (!output.contains("listening on") || !output.endsWith('\n')) {
        if (!m_process.waitForReadyRead(20000))
            return false;
        output += m_process.readAllStandardOutput();
    }
    const QString text = QString::fromUtf8(output);
    // Without a match captured(1) is empty, so a service without TLS leaves the CA path empty and
    // control() then skips its TLS setup.
    m_caPath = QRegularExpression(QStringLiteral("ca certificate: (\\S+)")).match(text).captured(1);
    m_updateKeyPath = QRegularExpression(QStringLiteral("update signing key: (\\S+)")).match(text).captured(1);
    const auto match = QRegularExpression(QStringLiteral("listening on (https?://127\\.0\\.0\\.1:\\d+)")).match(text);
    m_baseUrl = match.captured(1);
    return match.hasMatch();
}

void DevService::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // A polite end gets five seconds before the process is killed; the last wait then lets
    // QProcess notice the end.
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(2000);
}

void DevService::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
}

quint16 DevService::port() const
{
    return static_cast<quint16>(QUrl(m_baseUrl).port());
}

nlohmann::ordered_json DevService::control(const QByteArray &method, const QString &path, const nlohmann::ordered_json &body)
{
    static QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(m_baseUrl + QStringLiteral("/__control") + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!m_caPath.isEmpty()) {
        // The controls always trust this service's own CA, whatever the code under test trusts.
        QSslConfiguration ssl = request.sslConfiguration();
        ssl.addCaCertificates(m_caPath);
        request.setSslConfiguration(ssl);
    }
    // A null body is sent as no bytes at all, not as the JSON text "null".
    const QByteArray payload = body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump());
    QNetworkReply *reply = manager.sendCustomRequest(request, method, payload);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray text = reply->readAll();
    reply->deleteLater();
    // With exceptions turned off, an empty or malformed reply parses to a discarded value, which
    // becomes null here.
    auto json = nlohmann::ordered_json::parse(text.toStdString(), nullptr, false);
    return json.is_discarded() ? nlohmann::ordered_json() : json;
}

} // namespace mosswick::test
