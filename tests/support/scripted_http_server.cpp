/*
 * Answers local HTTP requests by playing a list of write steps on the socket whose headers were
 * completed last. onConnection() gathers the headers, stores the request and starts runStep(),
 * which arms a timer for each step and goes on to the next after writing. A stalled step leaves
 * its index in m_stalledAt, and release() resumes from there.
 */
#include "scripted_http_server.h"

#include <QTimer>

#include <memory>

namespace mosswick::test {

ScriptedHttpServer::ScriptedHttpServer()
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedHttpServer::onConnection);
}

QString ScriptedHttpServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
}

QByteArray ScriptedHttpServer::head(int status, std::optional<qint64> contentLength, const QByteArray &extraHeaders)
{
    QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Type: application/zip\r\n" + extraHeaders;
    if (contentLength)
        text += "Content-Length: " + QByteArray::number(*contentLength) + "\r\n";
    return text + "Connection: close\r\n\r\n";
}

QList<ScriptedHttpServer::Step> ScriptedHttpServer::answer(int status, const QByteArray &body)
{
    return {{head(status, body.size()) + body, 0, false, true}};
}

void ScriptedHttpServer::release()
{
    const int index = m_stalledAt;
    m_stalledAt = -1;
    if (index >= 0) {
        m_steps[index].waitForRelease = false;
        runStep(index);
    }
}

void ScriptedHttpServer::onConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // Each connection reads its own request; the script runs on the one whose request is
        // complete last.
        auto request = std::make_shared<QByteArray>();
        // The captured shared pointer keeps this connection's buffer alive between reads.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, request] {
            const bool complete = request->contains("\r\n\r\n");
            *request += socket->readAll();
            // True only for the read that completes the headers, so body bytes arriving later do
            // not start the script again. The body itself is not waited for.
            if (!complete && request->contains("\r\n\r\n")) {
                m_socket = socket;
                m_request = *request;
                m_requests.append(m_request);
                // The chooser's list replaces m_steps for each request; without a chooser the same
                // script is played from its start.
                if (m_chooser)
                    m_steps = m_chooser(m_request);
                runStep(0);
            }
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void ScriptedHttpServer::runStep(int index)
{
    // After the last step nothing more is sent, and the connection stays open unless a step closed
    // it.
    if (index >= m_steps.size() || !m_socket)
        return;
    const Step &step = m_steps.at(index);
    if (step.waitForRelease) {
        m_stalledAt = index;
        return;
    }
    // The step goes to the connection it was started for, even if another one comes in meanwhile.
    QTimer::singleShot(step.delayMs, this, [this, index, socket = m_socket, steps = m_steps] {
        // The guarded pointer turns null if the socket was deleted during the delay.
        if (!socket)
            return;
        const Step &current = steps.at(index);
        socket->write(current.data);
        if (current.close) {
            socket->disconnectFromHost();
            return;
        }
        // Pushes the bytes out now, so they are less likely to merge with the next step's data.
        socket->flush();
        if (socket == m_socket)
            runStep(index + 1);
    });
}

} // namespace mosswick::test
