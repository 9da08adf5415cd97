#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <optional>

namespace mosswick::test {

// An HTTP/1.1 server on 127.0.0.1 for the clients under test. It records every request and
// answers it in one of two ways:
// - canned replies per path (the query is ignored): a queue whose last reply repeats; a reply can
//   also announce another length than it sends, hang, or drop the connection; a path without
//   replies gets a 404;
// - a script of raw writes, pauses, stalls and an early close, so a test controls exactly which
//   chunks a client sees and when. Once a script is set (or a chooser), it answers every request.
class LoopbackHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray method;
        QByteArray target; // path and raw query as sent
        QList<QPair<QByteArray, QByteArray>> headers; // names in lower case, in order
        QByteArray body;
        QByteArray raw; // the request as received: request line, headers and body
        QByteArray header(const QByteArray &name) const;
        QString path() const;
    };
    struct Reply
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/octet-stream";
        bool hang = false; // never answer, keep the connection open
        bool drop = false; // abort the connection instead of answering
        qint64 announcedLength = -1; // the Content-Length sent, to cut a body short; -1: the body's size
    };
    struct Step
    {
        QByteArray data;
        int delayMs = 0;             // pause before writing
        bool waitForRelease = false; // stall until release() before writing
        bool close = false;          // close the connection after writing
    };

    explicit LoopbackHttpServer(QObject *parent = nullptr);

    QString baseUrl() const;
    QString url(const QString &path = QStringLiteral("/archive.zip")) const;

    // Canned replies.
    void setReply(const QString &path, const Reply &reply) { setReplies(path, {reply}); }
    void setReplies(const QString &path, QList<Reply> replies);
    static Reply json(int status, const QByteArray &body) { return Reply{status, body, "application/json; charset=utf-8"}; }

    // Scripts.
    void setScript(QList<Step> steps);
    // Picks each connection's script from its raw request (the HTTP client may repeat a request on
    // its own, so tests cannot rely on the order of connections).
    void setScriptChooser(std::function<QList<Step>(const QByteArray &request)> chooser) { m_chooser = std::move(chooser); }
    void release();
    bool stalled() const { return m_stalledAt >= 0; }
    static QByteArray head(int status, std::optional<qint64> contentLength, const QByteArray &extraHeaders = {});
    // A whole answer: status, length, body, then close.
    static QList<Step> answer(int status, const QByteArray &body);

    // Forgets the replies, the script and the requests.
    void reset();
    QList<Request> requests() const { return m_requests; }
    QList<Request> requestsTo(const QString &path) const;
    int requestCount(const QString &path) const { return int(requestsTo(path).size()); }
    // The last request's raw bytes.
    QByteArray lastRequest() const { return m_requests.isEmpty() ? QByteArray() : m_requests.last().raw; }
    // Called with each request as it arrives, before the answer.
    std::function<void(const Request &)> onRequest;

private:
    void onConnection();
    void process(QTcpSocket *socket);
    void answerWithReply(QTcpSocket *socket, const Request &request);
    void runStep(int index);

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<Request> m_requests;
    QHash<QString, QQueue<Reply>> m_replies;

    bool m_scripted = false;
    QList<Step> m_steps;
    std::function<QList<Step>(const QByteArray &)> m_chooser;
    QPointer<QTcpSocket> m_socket; // the connection the script runs on
    int m_stalledAt = -1;
};

} // namespace mosswick::test
