/*
 * Plays a list of steps to a client over a loopback socket. The end of the request's header block
 * starts step 0, and each step runs from a timer that then calls the next, until a step closes the
 * connection, the list ends, or a step waits for release(). Steps are read from m_steps as they
 * run, so the script has to be set before the request arrives. m_socket and m_request are shared,
 * so a new connection takes over from the one before.
 */
#include "scripted_http_server.h"

#include <QTimer>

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

QByteArray ScriptedHttpServer::head(int status, std::optional<qint64> contentLength)
{
    QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Type: application/zip\r\n";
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
        // With the flag still set, runStep() would stall at the same step again.
        m_steps[index].waitForRelease = false;
        runStep(index);
    }
}

void ScriptedHttpServer::onConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        m_socket = socket;
        m_request.clear();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            // Taken before the new bytes are added, so a request body that arrives in later reads
            // does not start the script a second time.
            const bool complete = m_request.contains("\r\n\r\n");
            m_request += socket->readAll();
            if (!complete && m_request.contains("\r\n\r\n"))
                runStep(0);
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void ScriptedHttpServer::runStep(int index)
{
    if (index >= m_steps.size() || !m_socket)
        return;
    const Step &step = m_steps.at(index);
    if (step.waitForRelease) {
        m_stalledAt = index;
        return;
    }
    QTimer::singleShot(step.delayMs, this, [this, index] {
        if (!m_socket)
            return;
        const Step &current = m_steps.at(index);
        m_socket->write(current.data);
        if (current.close) {
            m_socket->disconnectFromHost();
            return;
        }
        m_socket->flush();
        runStep(index + 1);
    });
}

} // namespace mosswick::test
