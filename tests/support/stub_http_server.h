#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QTcpServer>

#include <functional>

namespace mosswick::test {

// A loopback HTTP/1.1 server that records requests and answers from a script: per path, a
// queue of replies (the last one repeats). A reply can also hang or drop the connection.
class StubHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray method;
        QByteArray target; // path and raw query as sent
        QList<QPair<QByteArray, QByteArray>> headers; // names in lower case, in order
        QByteArray body;
        QByteArray header(const QByteArray &name) const;
    };
    struct Reply
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json; charset=utf-8";
        bool hang = false;
        bool drop = false;
    };

    explicit StubHttpServer(QObject *parent = nullptr);

    QString baseUrl() const;
    void setReplies(const QString &path, QList<Reply> replies);
    void reset();
    QList<Request> requests() const { return m_requests; }
    QList<Request> requestsTo(const QString &path) const;
    // Called with each request as it arrives, before the reply.
    std::function<void(const Request &)> onRequest;

    static Reply json(int status, const QByteArray &body) { return Reply{status, body, "application/json; charset=utf-8", false, false}; }

private:
    void onConnection();
    void process(QTcpSocket *socket);

    QTcpServer m_server;
    QHash<QString, QQueue<Reply>> m_replies;
    QList<Request> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

} // namespace mosswick::test
