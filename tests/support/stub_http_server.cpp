/*
 * Parses HTTP requests on a local port and answers each from the reply queue of its path. Bytes
 * collect per socket in m_buffers until process() sees a whole request, which it records and
 * passes to onRequest before choosing the reply. Replies are thus looked up after the callback,
 * which may still change them. It all runs on socket signals and needs an event loop.
 */
#include "stub_http_server.h"

#include <QTcpSocket>

namespace mosswick::test {

QByteArray StubHttpServer::Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        // Stored names are already in lower case, so this match ignores case; the first duplicate
        // wins.
        if (key == name.toLower())
            return value;
    }
    return QByteArray();
}

StubHttpServer::StubHttpServer(QObject *parent)
    : QObject(parent)
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &StubHttpServer::onConnection);
}

QString StubHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void StubHttpServer::setReplies(const QString &path, QList<Reply> replies)
{
    QQueue<Reply> queue;
    for (const Reply &reply : replies)
        queue.enqueue(reply);
    // A new list replaces the old queue rather than extending it.
    m_replies.insert(path, queue);
}

void StubHttpServer::reset()
{
    m_replies.clear();
    m_requests.clear();
}

QList<StubHttpServer::Request> StubHttpServer::requestsTo(const QString &path) const
{
    QList<Request> result;
    for (const Request &request : m_requests) {
        // The query is cut off before comparing, so a request for "/a?x=1" counts for "/a".
        if (QString::fromUtf8(request.target).section(QLatin1Char('?'), 0, 0) == path)
            result << request;
    }
    return result;
}

void StubHttpServer::onConnection()
{
    // One signal can stand for several waiting connections, so the queue is drained.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { process(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Dropped with the socket, so a later socket at the same address does not inherit old
            // bytes.
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void StubHttpServer::process(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    // A request may come in several pieces; each read adds to the buffer and parses it from the
    // start.
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    Request request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name == "content-length")
            length = value.toLongLong();
    }
    // Without a Content-Length the length is 0 and the request is complete at the blank line.
    if (buffer.size() < headerEnd + 4 + length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.clear();
    m_requests << request;
    if (onRequest)
        onRequest(request);

    const QString path = QString::fromUtf8(request.target).section(QLatin1Char('?'), 0, 0);
    Reply reply = json(404, R"({"success":false,"message":"no such stub"})");
    auto it = m_replies.find(path);
    // The last reply is read without being removed, so it repeats; an unknown path or an empty
    // queue keeps the 404.
    if (it != m_replies.end() && !it->isEmpty())
        reply = it->size() > 1 ? it->dequeue() : it->head();
    if (reply.hang)
        return;
    if (reply.drop) {
        // Discards the connection at once, while disconnectFromHost() below first lets the pending
        // response be written.
        socket->abort();
        return;
    }
    QByteArray response = "HTTP/1.1 " + QByteArray::number(reply.status) + " Stub\r\n";
    response += "Content-Type: " + reply.contentType + "\r\n";
    response += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    response += "Connection: close\r\n\r\n";
    response += reply.body;
    socket->write(response);
    socket->disconnectFromHost();
}

} // namespace mosswick::test
