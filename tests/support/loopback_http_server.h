#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

namespace mosswick::test {

// A tiny HTTP/1.1 server on 127.0.0.1 that answers each path with a fixed reply and closes the
// connection. Enough for clients that GET a file or a JSON document.
class LoopbackHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Reply
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/octet-stream";
        qint64 announcedLength = -1; // the Content-Length sent, to cut a body short; -1: the body's size
    };

    explicit LoopbackHttpServer(QObject *parent = nullptr);
    void setReply(const QString &path, const Reply &reply) { m_replies.insert(path, reply); }
    QUrl url(const QString &path) const;
    // How many requests asked for path.
    int requestCount(const QString &path) const { return m_requested.value(path); }

private:
    void serve(QTcpSocket *socket);

    QTcpServer m_server;
    QHash<QString, Reply> m_replies;
    QHash<QString, int> m_requested;
};

} // namespace mosswick::test
