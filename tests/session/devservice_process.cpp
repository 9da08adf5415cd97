/*
 * Runs the Node.js development server as a child process for tests and talks to it over HTTP. The
 * address comes from the line the server prints once it listens, so start() must succeed before
 * port() or control() is used. Stopping waits for the process to end, and the destructor does it
 * as well.
 */
#include "devservice_process.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QUrl>

namespace mosswick::test {

DevService::~DevService()
{
    stop();
}

bool DevService::start(quint16 port)
{
    m_process.setProgram(QStringLiteral("node"));
    m_process.setArguments({QStringLiteral(MOSSWICK_SOURCE_DIR "/devservice/server.js"), QStringLiteral("--port"), QString::number(port)});
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(10000))
        return false;
    QByteArray output;
    while (!output.contains('\n')) {
        if (!m_process.waitForReadyRead(20000))
            return false;
        output += m_process.readAllStandardOutput();
    }
    const auto match = QRegularExpression(QStringLiteral("listening on (http://127\\.0\\.0\\.1:\\d+)")).match(QString::fromUtf8(output));
    m_baseUrl = match.captured(1);
    return match.hasMatch();
}

// Asks the process to end and kills it only after five seconds, whereas kill() gives it no chance
// to finish its work.
void DevService::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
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

// Read from the announced address, not from the argument of start().
quint16 DevService::port() const
{
    return static_cast<quint16>(QUrl(m_baseUrl).port());
}

// Waits in a local event loop, so the caller gets the answer directly. A null body sends no
// payload. Parsing runs without exceptions, and a reply that is not JSON, such as the empty one of
// a failed connection, gives a null value.
nlohmann::ordered_json DevService::control(const QByteArray &method, const QString &path, const nlohmann::ordered_json &body)
{
    static QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(m_baseUrl + QStringLiteral("/__control") + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QByteArray payload = body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump());
    QNetworkReply *reply = manager.sendCustomRequest(request, method, payload);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray text = reply->readAll();
    reply->deleteLater();
    auto json = nlohmann::ordered_json::parse(text.toStdString(), nullptr, false);
    return json.is_discarded() ? nlohmann::ordered_json() : json;
}

} // namespace mosswick::test
