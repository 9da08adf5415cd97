#include "loopback_http_server.h"

#include <QTcpSocket>

namespace mosswick::test {

LoopbackHttpServer::LoopbackHttpServer(QObject *parent)
    : QObject(parent)
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            auto request = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
                *request += socket->readAll();
                if (!request->contains("\r\n\r\n"))
                    return;
                const QList<QByteArray> requestLine = request->left(request->indexOf("\r\n")).split(' ');
                const QString path = requestLine.size() > 1 ? QString::fromUtf8(requestLine.at(1)) : QString();
                ++m_requested[path];
                const Reply reply = m_replies.value(path, Reply{404, "not found", "text/plain"});
                const qint64 length = reply.announcedLength >= 0 ? reply.announcedLength : reply.body.size();
                socket->write("HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\nContent-Type: " +
                              reply.contentType + "\r\nContent-Length: " + QByteArray::number(length) +
                              "\r\nConnection: close\r\n\r\n" + reply.body);
                socket->disconnectFromHost();
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QUrl LoopbackHttpServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}

} // namespace mosswick::test
