/*
 * Reads HTTP requests on a local port and answers them either from reply queues kept per path or
 * from one list of timed write steps. process() gathers each socket's bytes until the headers and
 * the declared body are in, records the request, shows it to onRequest and then picks one of the
 * two ways. The step list, the current socket and the stall index are shared by the connections,
 * so a newly scripted request takes the script over from an earlier one. Reading, delays and
 * writes are driven by signals and timers, so an event loop must be running.
 */
#include "loopback_http_server.h"

#include <QTimer>

namespace mosswick::test {

QByteArray LoopbackHttpServer::Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        // process() stores names in lower case, so lowering the wanted name makes the lookup
        // ignore case. With duplicates the first one wins.
        if (key == name.toLower())
            return value;
    }
    return QByteArray();
}

QString LoopbackHttpServer::Request::path() const
{
    return QString::fromUtf8(target).section(QLatin1Char('?'), 0, 0);
}

LoopbackHttpServer::LoopbackHttpServer(QObject *parent)
    : QObject(parent)
{
    // Port 0 lets the system pick a free port, which baseUrl() reads back.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackHttpServer::onConnection);
}

QString LoopbackHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

QString LoopbackHttpServer::url(const QString &path) const
{
    return baseUrl() + path;
}

void LoopbackHttpServer::setReplies(const QString &path, QList<Reply> replies)
{
    QQueue<Reply> queue;
    for (const Reply &reply : replies)
        queue.enqueue(reply);
    // Replaces what is left of an earlier queue; an empty list makes the path answer 404.
    m_replies.insert(path, queue);
}

void LoopbackHttpServer::setScript(QList<Step> steps)
{
    m_steps = std::move(steps);
    // Kept apart from m_steps so that an empty script still counts as one: requests then stay
    // unanswered instead of getting a 404.
    m_scripted = true;
}

void LoopbackHttpServer::reset()
{
    m_replies.clear();
    m_requests.clear();
    m_scripted = false;
    m_steps.clear();
    m_chooser = nullptr;
    // With no stall index, a later release() does nothing.
    m_stalledAt = -1;
}

QList<LoopbackHttpServer::Request> LoopbackHttpServer::requestsTo(const QString &path) const
{
    QList<Request> result;
    for (const Request &request : m_requests) {
        if (request.path() == path)
            result << request;
    }
    return result;
}

QByteArray LoopbackHttpServer::head(int status, std::optional<qint64> contentLength, const QByteArray &extraHeaders)
{
    // The extra headers are joined in as they are, so each must end with its own CRLF.
    QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Type: application/zip\r\n" + extraHeaders;
    if (contentLength)
        text += "Content-Length: " + QByteArray::number(*contentLength) + "\r\n";
    return text + "Connection: close\r\n\r\n";
}

QList<LoopbackHttpServer::Step> LoopbackHttpServer::answer(int status, const QByteArray &body)
{
    return {{head(status, body.size()) + body, 0, false, true}};
}

void LoopbackHttpServer::onConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // A pending socket starts as a child of m_server. As a child of this object it is
        // destroyed in ~QObject, after the connections to this object are cut, so the handler
        // below does not run on a destroyed m_buffers.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { process(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void LoopbackHttpServer::process(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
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
    // The 4 is the blank line's CRLFCRLF: with headerEnd 60 and length 5, parsing waits for 69
    // bytes and starts afresh on the next read.
    if (buffer.size() < headerEnd + 4 + length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    request.raw = buffer;
    buffer.clear();
    m_requests << request;
    if (onRequest)
        onRequest(request);

    // Checked after onRequest, so the callback can still set the replies or the script for this
    // very request.
    if (!m_scripted && !m_chooser) {
        answerWithReply(socket, request);
        return;
    }
    m_socket = socket;
    if (m_chooser)
        m_steps = m_chooser(request.raw);
    runStep(0);
}

void LoopbackHttpServer::answerWithReply(QTcpSocket *socket, const Request &request)
{
    Reply reply = json(404, R"({"success":false,"message":"no such stub"})");
    auto it = m_replies.find(request.path());
    // With two replies queued, the first request takes the first one off and later requests keep
    // getting the second.
    if (it != m_replies.end() && !it->isEmpty())
        reply = it->size() > 1 ? it->dequeue() : it->head();
    if (reply.hang)
        return;
    if (reply.drop) {
        socket->abort();
        return;
    }
    // A 10-byte body with announcedLength 100 promises 100 bytes, sends 10 and closes, so the
    // client sees a cut-off body.
    const qint64 length = reply.announcedLength >= 0 ? reply.announcedLength : reply.body.size();
    QByteArray response = "HTTP/1.1 " + QByteArray::number(reply.status) + " Stub\r\n";
    response += "Content-Type: " + reply.contentType + "\r\n";
    response += "Content-Length: " + QByteArray::number(length) + "\r\n";
    response += "Connection: close\r\n\r\n";
    response += reply.body;
    socket->write(response);
    socket->disconnectFromHost();
}

void LoopbackHttpServer::release()
{
    const int index = m_stalledAt;
    m_stalledAt = -1;
    if (index >= 0) {
        // Without clearing the flag, runStep() would stall on the same step again.
        m_steps[index].waitForRelease = false;
        runStep(index);
    }
}

void LoopbackHttpServer::runStep(int index)
{
    if (index >= m_steps.size() || !m_socket)
        return;
    const Step &step = m_steps.at(index);
    if (step.waitForRelease) {
        m_stalledAt = index;
        return;
    }
    // The step goes to the connection it was started for, even if another one comes in meanwhile.
    QTimer::singleShot(step.delayMs, this, [this, index, socket = m_socket, steps = m_steps] {
        if (!socket)
            return;
        // Read from the captured copy, since a newer request may have replaced m_steps during the
        // delay.
        const Step &current = steps.at(index);
        socket->write(current.data);
        if (current.close) {
            socket->disconnectFromHost();
            return;
        }
        socket->flush();
        // An older connection stops here, because m_steps and the index now serve the newer one.
        if (socket == m_socket)
            runStep(index + 1);
    });
}

} // namespace mosswick::test
