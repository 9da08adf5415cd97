#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <optional>

namespace mosswick::test {

// A loopback HTTP server that answers each request with a script of raw writes, pauses, stalls and
// an early close, so tests control exactly which chunks a client sees and when.
class ScriptedHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Step
    {
        QByteArray data;
        int delayMs = 0;             // pause before writing
        bool waitForRelease = false; // stall until release() before writing
        bool close = false;          // close the connection after writing
    };

    ScriptedHttpServer();
    QString url(const QString &path = QStringLiteral("/archive.zip")) const;
    void setScript(QList<Step> steps) { m_steps = std::move(steps); }
    // Picks each connection's script from its request (the HTTP client may repeat a request on
    // its own, so tests cannot rely on the order of connections).
    void setScriptChooser(std::function<QList<Step>(const QByteArray &request)> chooser) { m_chooser = std::move(chooser); }
    void release();
    bool stalled() const { return m_stalledAt >= 0; }
    QByteArray lastRequest() const { return m_request; }
    QList<QByteArray> requests() const { return m_requests; }

    static QByteArray head(int status, std::optional<qint64> contentLength, const QByteArray &extraHeaders = {});
    // A whole answer: status, length, body, then close.
    static QList<Step> answer(int status, const QByteArray &body);

private:
    void onConnection();
    void runStep(int index);

    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    QList<Step> m_steps;
    QByteArray m_request;
    QList<QByteArray> m_requests;
    std::function<QList<Step>(const QByteArray &)> m_chooser;
    int m_stalledAt = -1;
};

} // namespace mosswick::test
